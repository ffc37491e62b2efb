#include "doreriv/code/source/mfcheap.h"

#include "doreriv/code/device/mpsys.h"
#include "doreriv/code/source/mfchandle.h"
#include "doreriv/code/source/mfckernel.h"
#include "doreriv/code/source/mfcobjlink.h"
#include "doreriv/code/source/mfcprocess.h"
#include "doreriv/code/source/mfcstring.h"

#include <cstring>

namespace {
const char kSourceModule[] = "mfcheapmgr";

constexpr size_t kBlockHeader = alignof(std::max_align_t);
static_assert(kBlockHeader >= sizeof(size_t), "header holds the length");
constexpr size_t kInitialTotal = 32;

// Heap manager state.
int g_systemAllocator = 1;
size_t g_total = kInitialTotal;
size_t g_peak = kInitialTotal;
MD_HEAP g_sysHeap = nullptr;

size_t& lengthOf(void* payload)
{
    return *reinterpret_cast<size_t*>(static_cast<char*>(payload) - kBlockHeader);
}

void* passAlloc(size_t nSize)
{
    if (nSize > SIZE_MAX - kBlockHeader)
        return nullptr;
    char* raw = static_cast<char*>(mpSys_alloc(nSize + kBlockHeader));
    if (!raw)
        return nullptr;
    *reinterpret_cast<size_t*>(raw) = nSize;
    return raw + kBlockHeader;
}

void passFree(void* payload)
{
    if (payload)
        mpSys_free(static_cast<char*>(payload) - kBlockHeader);
}

// Only the pass-through heap exists in this system; any other handle is
// treated as it (the port layer never lets another kind be made).
bool isHeap(MD_HEAP hHeap)
{
    return hHeap == MD_HEAP_PASSTHROUGH || hHeap == nullptr;
}

MD_HEAP procHeap()
{
    return static_cast<MD_HEAP>(mfcProcess_getResource(0, kProcResourceHeap));
}
}  // namespace

void mfcHeapMgr_init()
{
    g_systemAllocator = mpSys_useSystemAllocator();
    g_total = kInitialTotal;
    g_peak = kInitialTotal;
}

void mfcHeapMgr_term()
{
}

void mfcSysHeap_init()
{
    g_sysHeap = mfcHeap_create(nullptr, 0xFFE0);
    mfcHeap_setName(g_sysHeap, u"SysHeap");
}

void mfcSysHeap_term()
{
    mfcHeap_destroy(g_sysHeap);
    g_sysHeap = nullptr;
}

MD_HEAP mfcSysHeap_get()
{
    return g_sysHeap ? g_sysHeap : MD_HEAP_PASSTHROUGH;
}

MD_HEAP mfcHeap_create(void*, uint32_t)
{
    // The port layer of this system asks for the system allocator: every heap
    // is the pass-through heap.
    return MD_HEAP_PASSTHROUGH;
}

void mfcHeap_destroy(MD_HEAP)
{
}

void* mfcHeap_alloc(MD_HEAP hHeap, size_t nSize)
{
    if (!isHeap(hHeap))
        return nullptr;
    return passAlloc(nSize);
}

void* mfcHeap_calloc(MD_HEAP hHeap, size_t nSize)
{
    void* block = mfcHeap_alloc(hHeap, nSize);
    if (block)
        std::memset(block, 0, nSize);
    return block;
}

void* mfcHeap_realloc(MD_HEAP hHeap, void* pBlock, size_t nSize)
{
    if (!pBlock)
        return mfcHeap_alloc(hHeap, nSize);
    size_t old = lengthOf(pBlock);
    if (old == nSize)
        return pBlock;
    void* fresh = mfcHeap_alloc(hHeap, nSize);
    if (!fresh)
        return nullptr;
    std::memcpy(fresh, pBlock, old < nSize ? old : nSize);
    passFree(pBlock);
    return fresh;
}

void* mfcHeap_resize(MD_HEAP hHeap, void* pBlock, intptr_t nDelta)
{
    if (!pBlock)
        return nullptr;
    intptr_t size = static_cast<intptr_t>(lengthOf(pBlock)) + nDelta;
    if (size < 0)
        return nullptr;
    return mfcHeap_realloc(hHeap, pBlock, static_cast<size_t>(size));
}

void mfcHeap_free(MD_HEAP, void* pBlock)
{
    passFree(pBlock);
}

size_t mfcHeap_getSize(MD_HEAP, const void* pBlock)
{
    if (!pBlock)
        return static_cast<size_t>(-1);
    return lengthOf(const_cast<void*>(pBlock));
}

// The pass-through heap holds no regions of its own.
size_t mfcHeap_getTotal(MD_HEAP)
{
    return 0;
}
size_t mfcHeap_getUsed(MD_HEAP)
{
    return 0;
}
size_t mfcHeap_getFree(MD_HEAP)
{
    return 0;
}
size_t mfcHeap_getLargestFree(MD_HEAP)
{
    return 0;
}
size_t mfcHeap_getRoom(MD_HEAP, const void*)
{
    return 0;
}

void* mfcHeap_dupMem(MD_HEAP hHeap, const void* pSource, size_t nSize)
{
    void* block = mfcHeap_alloc(hHeap, nSize);
    if (block && pSource)
        std::memcpy(block, pSource, nSize);
    return block;
}

MD_WCHAR* mfcHeap_dupString16(MD_HEAP hHeap, const MD_WCHAR* pcszString)
{
    if (!pcszString)
        return nullptr;
    size_t bytes = (static_cast<size_t>(mfcWStr_len(pcszString)) + 1) * sizeof(MD_WCHAR);
    return static_cast<MD_WCHAR*>(mfcHeap_dupMem(hHeap, pcszString, bytes));
}

char* mfcHeap_dupString8(MD_HEAP hHeap, const char* pcszString)
{
    if (!pcszString)
        return nullptr;
    return static_cast<char*>(mfcHeap_dupMem(hHeap, pcszString, std::strlen(pcszString) + 1));
}

void* mfcHeap_loadFile(MD_HEAP, const MD_WCHAR*, size_t)
{
    // Needs the framework's file system, which is not part of this build yet.
    return nullptr;
}

// Marks only mean something for heaps that manage their own blocks.
void mfcHeap_mark(MD_HEAP)
{
}
int mfcHeap_checkMarks(MD_HEAP)
{
    return 0;
}

size_t mfcHeap_getPeak()
{
    return g_systemAllocator ? 0 : g_peak;
}

void* mfcHeap_allocDirect(const char*, size_t nSize)
{
    void* block = passAlloc(nSize);
    if (block) {
        g_total += nSize;
        if (g_total > g_peak)
            g_peak = g_total;
    }
    return block;
}

void mfcHeap_freeDirect(void* pBlock)
{
    if (!pBlock)
        return;
    g_total -= lengthOf(pBlock);
    passFree(pBlock);
}

void* mfcHeap_fill(MD_HEAP, void* pBlock, int nValue, size_t nSize)
{
    if (pBlock)
        std::memset(pBlock, nValue, nSize);
    return pBlock;
}

void mfcHeap_setName(MD_HEAP, const MD_WCHAR*)
{
    // The pass-through heap has no region header to carry a name.
}

void mfcHeap_releaseEmptyRegions(MD_HEAP)
{
}

// ---- System heap ----------------------------------------------------------------

void* mfcSysHeap_alloc(size_t nSize)
{
    return mfcHeap_alloc(mfcSysHeap_get(), nSize);
}
void* mfcSysHeap_calloc(size_t nSize)
{
    return mfcHeap_calloc(mfcSysHeap_get(), nSize);
}
void* mfcSysHeap_realloc(void* pBlock, size_t nSize)
{
    return mfcHeap_realloc(mfcSysHeap_get(), pBlock, nSize);
}
void* mfcSysHeap_resize(void* pBlock, intptr_t nDelta)
{
    return mfcHeap_resize(mfcSysHeap_get(), pBlock, nDelta);
}
void mfcSysHeap_free(void* pBlock)
{
    mfcHeap_free(mfcSysHeap_get(), pBlock);
}
size_t mfcSysHeap_getSize(const void* pBlock)
{
    return mfcHeap_getSize(mfcSysHeap_get(), pBlock);
}
size_t mfcSysHeap_getTotal()
{
    return mfcHeap_getTotal(mfcSysHeap_get());
}
size_t mfcSysHeap_getUsed()
{
    return mfcHeap_getUsed(mfcSysHeap_get());
}
size_t mfcSysHeap_getFree()
{
    return mfcHeap_getFree(mfcSysHeap_get());
}
size_t mfcSysHeap_getLargestFree()
{
    return mfcHeap_getLargestFree(mfcSysHeap_get());
}
size_t mfcSysHeap_getRoom(const void* pBlock)
{
    return mfcHeap_getRoom(mfcSysHeap_get(), pBlock);
}
void* mfcSysHeap_dupMem(const void* pSource, size_t nSize)
{
    return mfcHeap_dupMem(mfcSysHeap_get(), pSource, nSize);
}
MD_WCHAR* mfcSysHeap_dupString16(const MD_WCHAR* pcszString)
{
    return mfcHeap_dupString16(mfcSysHeap_get(), pcszString);
}
void* mfcSysHeap_loadFile(const MD_WCHAR* pcszPath, size_t nExtra)
{
    return mfcHeap_loadFile(mfcSysHeap_get(), pcszPath, nExtra);
}
void mfcSysHeap_mark()
{
    mfcHeap_mark(mfcSysHeap_get());
}
int mfcSysHeap_checkMarks()
{
    return mfcHeap_checkMarks(mfcSysHeap_get());
}

// ---- Process heap ----------------------------------------------------------------

void* mfcProcHeap_alloc(size_t nSize)
{
    return mfcHeap_alloc(procHeap(), nSize);
}
void* mfcProcHeap_calloc(size_t nSize)
{
    return mfcHeap_calloc(procHeap(), nSize);
}
void* mfcProcHeap_realloc(void* pBlock, size_t nSize)
{
    return mfcHeap_realloc(procHeap(), pBlock, nSize);
}
void mfcProcHeap_free(void* pBlock)
{
    mfcHeap_free(procHeap(), pBlock);
}
size_t mfcProcHeap_getSize(const void* pBlock)
{
    return mfcHeap_getSize(procHeap(), pBlock);
}
void* mfcProcHeap_dupMem(const void* pSource, size_t nSize)
{
    return mfcHeap_dupMem(procHeap(), pSource, nSize);
}
MD_WCHAR* mfcProcHeap_dupString16(const MD_WCHAR* pcszString)
{
    return mfcHeap_dupString16(procHeap(), pcszString);
}
char* mfcProcHeap_dupString8(const char* pcszString)
{
    return mfcHeap_dupString8(procHeap(), pcszString);
}

// ---- Shared memory ------------------------------------------------------------------

namespace {
const char kShMemSource[] = "mfcshmem";
constexpr uint32_t kShMemMagic = 0x53484D4D;  // "SHMM"

struct ShMem {
    MD_OBJ_NODE link;
    uint32_t nMagic;
    MD_HANDLE hHandle;
    MD_WCHAR* pName;
    void* pMemory;
    uint32_t nSize;
};

ShMem g_shMemStatic[1];
MD_OBJ_POOL g_shMemPool;
MD_OBJ_LINK g_shMemList;

ShMem* findByName(const MD_WCHAR* name)
{
    for (auto* n = static_cast<ShMem*>(mfcObjLink_next(&g_shMemList, nullptr)); n;
         n = static_cast<ShMem*>(static_cast<void*>(n->link.pNext)))
        if (mfcWStr_cmp(n->pName, name) == 0)
            return n;
    return nullptr;
}

ShMem* shMemOf(MD_HANDLE h)
{
    auto* shm = static_cast<ShMem*>(mfcHandle_get(h));
    return (shm && shm->nMagic == kShMemMagic) ? shm : nullptr;
}

void releaseShMem(ShMem* shm)
{
    mfcKernel_free(shm->pMemory);
    mfcKernel_free(shm->pName);
    shm->nMagic = 0;
    mfcHandle_free(shm->hHandle);
    mfcObjPool_free(&g_shMemPool, shm);
}
}  // namespace

void mfcShMem_init()
{
    mfcObjPool_init(&g_shMemPool, g_shMemStatic, sizeof(ShMem), 1);
    mfcObjLink_init(&g_shMemList, 0);
}

void mfcShMem_term()
{
    while (auto* shm = static_cast<ShMem*>(mfcObjLink_removeHead(&g_shMemList)))
        releaseShMem(shm);
    mfcObjPool_term(&g_shMemPool);
}

MD_HANDLE mfcShMem_create(const MD_WCHAR* pcszName, uint32_t nSize)
{
    const char* kSourceModule = kShMemSource;
    if (!pcszName) {
        MFC_REPORT("pcszName is NULL", MD_ERR_INVALID_PARAM);
        return 0;
    }
    if (ShMem* existing = findByName(pcszName)) {
        if (existing->nSize < nSize) {
            MFC_REPORT("ShMem of this name is smaller than requested", MD_ERR_MISMATCH_INFO);
            return 0;
        }
        return existing->hHandle;
    }
    auto* shm = static_cast<ShMem*>(mfcObjPool_alloc(&g_shMemPool));
    if (!shm) {
        MFC_REPORT("Could not create ShMem", MD_ERR_MEMORY_FULL);
        return 0;
    }
    shm->nMagic = kShMemMagic;
    shm->pName = nullptr;
    shm->pMemory = nullptr;
    shm->nSize = nSize;
    shm->hHandle = mfcHandle_alloc(shm);
    if (!shm->hHandle) {
        mfcObjPool_free(&g_shMemPool, shm);
        MFC_REPORT("No more available ShMem handle", MD_ERR_MEMORY_FULL);
        return 0;
    }
    shm->pName = mfcSysHeap_dupString16(pcszName);
    if (!shm->pName) {
        releaseShMem(shm);
        MFC_REPORT("Could not save pcszName", MD_ERR_MEMORY_FULL);
        return 0;
    }
    shm->pMemory = mfcKernel_alloc(nSize);
    if (!shm->pMemory) {
        releaseShMem(shm);
        MFC_REPORT("Could not allocate shared memory", MD_ERR_MEMORY_FULL);
        return 0;
    }
    mfcObjLink_addHead(&g_shMemList, shm);
    return shm->hHandle;
}

int mfcShMem_destroy(MD_HANDLE hShMem)
{
    const char* kSourceModule = kShMemSource;
    void* obj = mfcHandle_get(hShMem);
    if (!obj) {
        MFC_REPORT("hShMem is not a valid handle", MD_ERR_INVALID_HANDLE);
        return 0;
    }
    auto* shm = static_cast<ShMem*>(obj);
    if (shm->nMagic != kShMemMagic || mfcObjLink_indexOf(&g_shMemList, shm) < 0) {
        MFC_REPORT("hShMem is not a shared memory handle", MD_ERR_INVALID_HANDLE);
        return 0;
    }
    mfcObjLink_remove(&g_shMemList, shm);
    releaseShMem(shm);
    return 1;
}

MD_HANDLE mfcShMem_find(const MD_WCHAR* pcszName)
{
    if (!pcszName)
        return 0;
    ShMem* shm = findByName(pcszName);
    return shm ? shm->hHandle : 0;
}

void* mfcShMem_getMemory(MD_HANDLE hShMem)
{
    ShMem* shm = shMemOf(hShMem);
    return shm ? shm->pMemory : nullptr;
}

int32_t mfcShMem_getSize(MD_HANDLE hShMem)
{
    ShMem* shm = shMemOf(hShMem);
    return shm ? static_cast<int32_t>(shm->nSize) : -1;
}
