/*
 * Hands out fixed-size objects, first from one array and then from the kernel heap once the
 * array's free list is empty. The free list is threaded through each object's first word. alloc
 * stamps that word with a tag saying where the object came from, and free reads the tag to either
 * push the object back on the free list or return it to the heap. init must run before alloc or
 * free, and term releases the array only if init allocated it.
 */
#include "doreriv/code/source/mfcobjpool.h"

#include "doreriv/code/source/mfckernel.h"

namespace {
const char kSourceModule[] = "mfcobjpool";

// The free link lives in the object's first word.
void*& freeLink(void* pObj)
{
    return *static_cast<void**>(pObj);
}
// This is the same first word as freeLink, read as the tag while the object is in use.
uintptr_t& tagOf(void* pObj)
{
    return *static_cast<uintptr_t*>(pObj);
}
}  // namespace

int mfcObjPool_init(MD_OBJ_POOL* pPool, void* pMemory, uint32_t nObjSize, uint32_t nObjCount)
{
    if (!pPool) {
        MFC_REPORT("Handle of ObjPool is NULL", MD_ERR_INVALID_HANDLE);
        return 0;
    }
    if (nObjSize == 0) {
        MFC_REPORT("Size of object should be greater than zero", MD_ERR_INVALID_PARAM);
        return 0;
    }
    if (pMemory && nObjCount == 0) {
        MFC_REPORT("ObjNum could not be zero if pMemPool is not NULL", MD_ERR_INVALID_PARAM);
        return 0;
    }
    // An object must hold at least its pointer-wide first word.
    if (nObjSize < sizeof(void*))
        nObjSize = sizeof(void*);
    // A caller-supplied array stays the caller's; bOwnsMemory is set only below, when the pool
    // allocates its own array.
    pPool->bOwnsMemory = 0;
    pPool->pMemory = pMemory;
    pPool->nObjSize = nObjSize;
    pPool->nObjCount = nObjCount;
    pPool->pFree = nullptr;
    // With no memory and a count of 0 nothing is allocated and pFree stays null, so every alloc
    // goes to the heap.
    if (!pMemory && nObjCount > 0) {
        pPool->pMemory = mfcKernel_alloc(static_cast<size_t>(nObjSize) * nObjCount);
        if (!pPool->pMemory) {
            pPool->nObjCount = 0;
            MFC_REPORT("Fail to alloc memory for ObjPool", MD_ERR_MEMORY_FULL);
            return 0;
        }
        pPool->bOwnsMemory = 1;
    }
    // Thread the free list through the array in address order.
    char* base = static_cast<char*>(pPool->pMemory);
    // Example: size 8 and count 3 link base to base+8, base+8 to base+16, and base+16 to null.
    for (uint32_t i = 0; i < pPool->nObjCount; ++i) {
        void* obj = base + static_cast<size_t>(i) * nObjSize;
        freeLink(obj) = (i + 1 < pPool->nObjCount) ? base + static_cast<size_t>(i + 1) * nObjSize : nullptr;
    }
    pPool->pFree = pPool->nObjCount ? pPool->pMemory : nullptr;
    return 1;
}

int mfcObjPool_term(MD_OBJ_POOL* pPool)
{
    if (!pPool) {
        MFC_REPORT("Invalid ObjPool handle", MD_ERR_INVALID_HANDLE);
        return 0;
    }
    if (pPool->bOwnsMemory)
        mfcKernel_free(pPool->pMemory);
    pPool->bOwnsMemory = 0;
    pPool->pMemory = nullptr;
    pPool->nObjCount = 0;
    pPool->pFree = nullptr;
    return 1;
}

void* mfcObjPool_alloc(MD_OBJ_POOL* pPool)
{
    if (!pPool) {
        MFC_REPORT("Invalid ObjPool handle", MD_ERR_INVALID_HANDLE);
        return nullptr;
    }
    void* obj = pPool->pFree;
    if (obj) {
        // The free list is popped before the tag overwrites the link word.
        pPool->pFree = freeLink(obj);
        tagOf(obj) = kPoolTagArray;
        return obj;
    }
    obj = mfcKernel_alloc(pPool->nObjSize);
    if (!obj) {
        MFC_REPORT("Fail to allocate memory", MD_ERR_MEMORY_FULL);
        return nullptr;
    }
    // Heap objects never join the free list; free hands them back to the kernel.
    tagOf(obj) = kPoolTagHeap;
    return obj;
}

int mfcObjPool_free(MD_OBJ_POOL* pPool, void* pObj)
{
    if (!pPool) {
        MFC_REPORT("Invalid ObjPool handle", MD_ERR_INVALID_HANDLE);
        return 0;
    }
    if (!pObj) {
        MFC_REPORT("Could not free NULL Object", MD_ERR_INVALID_PARAM);
        return 0;
    }
    switch (tagOf(pObj)) {
    case kPoolTagArray:
        freeLink(pObj) = pPool->pFree;
        pPool->pFree = pObj;
        return 1;
    case kPoolTagHeap:
        // The tag is cleared before the heap block is freed.
        tagOf(pObj) = 0;
        mfcKernel_free(pObj);
        return 1;
    default:
        MFC_REPORT("pObj is not valid object", MD_ERR_INVALID_PARAM);
        return 0;
    }
}
