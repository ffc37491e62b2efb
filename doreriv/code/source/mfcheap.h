#pragma once

// Heaps and shared memory.
//
// The port layer of this system selects the system-allocator mode, so every
// heap is the pass-through heap (handle value 1): its blocks come straight
// from the platform's general-purpose allocator. A pass-through block carries
// a header of alignof(max_align_t) bytes holding the requested length, so the
// payload keeps the platform's fundamental alignment:
//   +0   size_t  requested length
//   +16  payload (16 = alignof(max_align_t) on this platform)
// With the mode off (mpSys_setUseSystemAllocator(0) before start-up) heaps
// manage boundary-tagged blocks in regions of their own; the layout is
// described in mfcheap.cpp. Payloads keep max_align_t alignment there too.

#include "doreriv/code/source/mfctypes.h"

#include <cstddef>
#include <cstdint>

typedef void* MD_HEAP;
// The handle of the pass-through heap.
#define MD_HEAP_PASSTHROUGH (reinterpret_cast<MD_HEAP>(static_cast<uintptr_t>(1)))

void mfcHeapMgr_init();
void mfcHeapMgr_term();
void mfcSysHeap_init();
void mfcSysHeap_term();
MD_HEAP mfcSysHeap_get();

MD_HEAP mfcHeap_create(void* pMemory, uint32_t nSize);
void mfcHeap_destroy(MD_HEAP hHeap);
void* mfcHeap_alloc(MD_HEAP hHeap, size_t nSize);
void* mfcHeap_calloc(MD_HEAP hHeap, size_t nSize);
void* mfcHeap_realloc(MD_HEAP hHeap, void* pBlock, size_t nSize);
void* mfcHeap_resize(MD_HEAP hHeap, void* pBlock, intptr_t nDelta);
void mfcHeap_free(MD_HEAP hHeap, void* pBlock);
// Usable size, or (size_t)-1 when the block is not in the heap.
size_t mfcHeap_getSize(MD_HEAP hHeap, const void* pBlock);
size_t mfcHeap_getTotal(MD_HEAP hHeap);
size_t mfcHeap_getUsed(MD_HEAP hHeap);
size_t mfcHeap_getFree(MD_HEAP hHeap);
size_t mfcHeap_getLargestFree(MD_HEAP hHeap);
size_t mfcHeap_getRoom(MD_HEAP hHeap, const void* pBlock);
void* mfcHeap_dupMem(MD_HEAP hHeap, const void* pSource, size_t nSize);
MD_WCHAR* mfcHeap_dupString16(MD_HEAP hHeap, const MD_WCHAR* pcszString);
char* mfcHeap_dupString8(MD_HEAP hHeap, const char* pcszString);
// The whole file plus nExtra zero bytes; null when it cannot be read.
void* mfcHeap_loadFile(MD_HEAP hHeap, const MD_WCHAR* pcszPath, size_t nExtra);
void mfcHeap_mark(MD_HEAP hHeap);
int mfcHeap_checkMarks(MD_HEAP hHeap);
size_t mfcHeap_getPeak();
void* mfcHeap_allocDirect(const char* pcszName, size_t nSize);
void mfcHeap_freeDirect(void* pBlock);
void* mfcHeap_fill(MD_HEAP hHeap, void* pBlock, int nValue, size_t nSize);
void mfcHeap_setName(MD_HEAP hHeap, const MD_WCHAR* pcszName);
void mfcHeap_releaseEmptyRegions(MD_HEAP hHeap);

// The system heap (the framework's own records).
void* mfcSysHeap_alloc(size_t nSize);
void* mfcSysHeap_calloc(size_t nSize);
void* mfcSysHeap_realloc(void* pBlock, size_t nSize);
void* mfcSysHeap_resize(void* pBlock, intptr_t nDelta);
void mfcSysHeap_free(void* pBlock);
size_t mfcSysHeap_getSize(const void* pBlock);
size_t mfcSysHeap_getTotal();
size_t mfcSysHeap_getUsed();
size_t mfcSysHeap_getFree();
size_t mfcSysHeap_getLargestFree();
size_t mfcSysHeap_getRoom(const void* pBlock);
void* mfcSysHeap_dupMem(const void* pSource, size_t nSize);
MD_WCHAR* mfcSysHeap_dupString16(const MD_WCHAR* pcszString);
void* mfcSysHeap_loadFile(const MD_WCHAR* pcszPath, size_t nExtra);
void mfcSysHeap_mark();
int mfcSysHeap_checkMarks();

// The current process's heap (created on first use).
void* mfcProcHeap_alloc(size_t nSize);
void* mfcProcHeap_calloc(size_t nSize);
void* mfcProcHeap_realloc(void* pBlock, size_t nSize);
void mfcProcHeap_free(void* pBlock);
size_t mfcProcHeap_getSize(const void* pBlock);
void* mfcProcHeap_dupMem(const void* pSource, size_t nSize);
MD_WCHAR* mfcProcHeap_dupString16(const MD_WCHAR* pcszString);
char* mfcProcHeap_dupString8(const char* pcszString);
void* mfcProcHeap_resize(void* pBlock, intptr_t nDelta);
size_t mfcProcHeap_getTotal();
size_t mfcProcHeap_getUsed();
size_t mfcProcHeap_getFree();
size_t mfcProcHeap_getLargestFree();
size_t mfcProcHeap_getRoom(const void* pBlock);
void* mfcProcHeap_loadFile(const MD_WCHAR* pcszPath, size_t nExtra);
void mfcProcHeap_mark();
int mfcProcHeap_checkMarks();
void* mfcProcHeap_fill(void* pBlock, int nValue, size_t nSize);

// Shared memory: named blocks in the system heap.
void mfcShMem_init();
void mfcShMem_term();
// An existing block of that name is returned when it is at least nSize bytes;
// a smaller existing block is refused (it could not hold what the caller
// will write).
MD_HANDLE mfcShMem_create(const MD_WCHAR* pcszName, uint32_t nSize);
int mfcShMem_destroy(MD_HANDLE hShMem);
MD_HANDLE mfcShMem_find(const MD_WCHAR* pcszName);
void* mfcShMem_getMemory(MD_HANDLE hShMem);
int32_t mfcShMem_getSize(MD_HANDLE hShMem);
