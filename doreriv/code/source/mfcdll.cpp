#include "doreriv/code/source/mfcdll.h"

#include "doreriv/code/source/mfckernel.h"

void mfcDll_init() {}

void mfcDll_term() {}

int mfcProgram_load(const MD_WCHAR*, MD_PROGRAM*)
{
    return 0;
}

int mfcProgram_unload(MD_PROGRAM* pProgram)
{
    if (!pProgram)
        return 0;
    mfcKernel_free(pProgram->pCode);
    mfcKernel_free(pProgram->pData);
    pProgram->pCode = pProgram->pData = nullptr;
    return 1;
}
