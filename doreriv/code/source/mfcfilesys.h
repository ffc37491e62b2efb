#pragma once

// File system over drive devices. Only its start-up, its per-process context
// and the calls other modules make are in place yet; with no drive device
// behind them the file calls fail (open answers null, read and seek -1).

#include "doreriv/code/source/mfctypes.h"

#include <cstdint>

void mfcFileSys_init();
void mfcFileSys_term();

// Per-process file context (current drive and folder), created on first use.
void* mfcFile_createContext();
void mfcFile_destroyContext(void* pContext);

// mode 1 read, 2 write, 3 both. Null on failure.
void* mfcFile_open(const MD_WCHAR* pcszFilePath, int32_t nMode);
int mfcFile_close(void* hFile);
int32_t mfcFile_seek(void* hFile, int32_t nOffset, int32_t nOrigin);
int32_t mfcFile_read(void* hFile, void* pBuf, int32_t nSize);
int32_t mfcFile_write(void* hFile, const void* pData, int32_t nSize);
