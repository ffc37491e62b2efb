#pragma once

// Program loader and modules. Program files are ELF32 for a 32-bit ARM target,
// which cannot run on this platform; only start-up and the loader's interface
// are in place, and a load fails.

#include "doreriv/code/source/mfctypes.h"

struct MD_PROGRAM {
    void* pCode;
    void* pData;
    MD_APP_INIT pfnInit;
};

void mfcDll_init();
void mfcDll_term();
int mfcProgram_load(const MD_WCHAR* pcszPath, MD_PROGRAM* pOut);
int mfcProgram_unload(MD_PROGRAM* pProgram);
