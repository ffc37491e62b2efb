/*
 * Hands out 32-bit handles for object pointers from blocks of 256 entries reached through
 * g_byPosition. A handle's low byte is the entry index, the next byte is the block position, and
 * the bits from 16 up are a generation count. mfcHandle_alloc reuses the first free entry it
 * finds, scanning each block from just after its cursor, and adds a block from the pool only when
 * no block has a free entry. mfcHandle_free clears the object but keeps the old handle in the
 * entry, so the next use of that entry gets a higher generation and the old handle no longer
 * matches. get, free and peek decode the position, then compare the stored handle before using the
 * entry.
 */
#include "doreriv/code/source/mfchandle.h"

#include "doreriv/code/source/mfckernel.h"
#include "doreriv/code/source/mfcobjlink.h"

#include <cstring>

namespace {
const char kSourceModule[] = "mfchandle";

// Generations start at 1 and rise by one on each reuse. Once the stored handle reaches
// kGenerationLimit, the next reuse starts again at generation 1, so handles stay below 0x80000000
// and are never 0.
constexpr MD_HANDLE kGenerationStep = 0x10000;
constexpr MD_HANDLE kGenerationLimit = 0x7FFF0000;
constexpr uint32_t kStaticBlocks = 4;

// One block of 256 handle entries; a node of the block list.
struct HandleBlock {
    MD_OBJ_NODE link;
    // mfcHandle_free clears this again, so a full block is searched only after one of its entries
    // was freed.
    uint32_t bFull;    // 1 when a search found no free entry
    uint32_t nCursor;  // index of the entry handed out last
    MD_HANDLE_ENTRY entries[kHandlesPerBlock];
};

HandleBlock g_staticBlocks[kStaticBlocks];
MD_OBJ_POOL g_blockPool;
MD_OBJ_LINK g_blocks;
// Blocks by their position in the list, so a lookup is one index step.
HandleBlock* g_byPosition[kMaxHandleBlocks];
int g_blockCount;

// Checks only the position byte against the blocks in use; each caller compares the generation
// itself.
MD_HANDLE_ENTRY* entryOf(MD_HANDLE hHandle)
{
    uint32_t position = (hHandle >> 8) & 0xFF;
    if (static_cast<int>(position) >= g_blockCount) {
        MFC_REPORT("Invalid handle", MD_ERR_INVALID_HANDLE);
        return nullptr;
    }
    return &g_byPosition[position]->entries[hHandle & 0xFF];
}
}  // namespace

void mfcHandle_init()
{
    std::memset(g_byPosition, 0, sizeof g_byPosition);
    g_blockCount = 0;
    mfcObjPool_init(&g_blockPool, g_staticBlocks, sizeof(HandleBlock), kStaticBlocks);
    mfcObjLink_init(&g_blocks, 0);
    mfcObjLink_setPool(&g_blocks, &g_blockPool);
}

void mfcHandle_term()
{
    mfcObjLink_term(&g_blocks);
    mfcObjPool_term(&g_blockPool);
    std::memset(g_byPosition, 0, sizeof g_byPosition);
    g_blockCount = 0;
}

MD_HANDLE mfcHandle_alloc(void* pObj)
{
    if (!pObj) {
        MFC_REPORT("pObj is null", MD_ERR_INVALID_PARAM);
        return 0;
    }
    MD_HANDLE_ENTRY* entry = nullptr;
    uint32_t slot = 0;
    // Blocks are tried in position order, so entries in lower blocks are reused before a new block
    // is made.
    for (int position = 0; position < g_blockCount && !entry; ++position) {
        HandleBlock* block = g_byPosition[position];
        if (block->bFull)
            continue;
        // Search after the cursor first, then wrap around up to it.
        for (uint32_t step = 1; step <= kHandlesPerBlock; ++step) {
            // Because step runs up to kHandlesPerBlock, the last index tried is the cursor itself;
            // cursor 5 tries 6 to 255, then 0 to 5.
            uint32_t index = (block->nCursor + step) % kHandlesPerBlock;
            if (!block->entries[index].pObject) {
                block->nCursor = index;
                entry = &block->entries[index];
                slot = static_cast<uint32_t>(position) * kHandlesPerBlock + index;
                break;
            }
        }
        if (!entry)
            block->bFull = 1;
    }
    if (!entry) {
        // A block position has 8 bits: the 257th block could not be addressed.
        if (g_blockCount >= kMaxHandleBlocks) {
            MFC_REPORT("No more available handle", MD_ERR_MEMORY_FULL);
            return 0;
        }
        auto* block = static_cast<HandleBlock*>(mfcObjPool_alloc(&g_blockPool));
        if (!block) {
            MFC_REPORT("No more available handle", MD_ERR_MEMORY_FULL);
            return 0;
        }
        // Fresh entries are zeroed, so their first handle takes generation 1 through the old == 0
        // case.
        std::memset(block->entries, 0, sizeof block->entries);
        block->bFull = 0;
        block->nCursor = 0;
        mfcObjLink_addTail(&g_blocks, block);
        g_byPosition[g_blockCount] = block;
        entry = &block->entries[0];
        slot = static_cast<uint32_t>(g_blockCount) * kHandlesPerBlock;
        ++g_blockCount;
    }
    MD_HANDLE old = entry->hHandle;
    // Example: entry 5 of block 2 gives slot 0x205 and a first handle of 0x10205; after a free and
    // a reuse the handle is 0x20205.
    MD_HANDLE handle = (old == 0 || old >= kGenerationLimit) ? slot + kGenerationStep : old + kGenerationStep;
    entry->hHandle = handle;
    entry->pObject = pObj;
    return handle;
}

int mfcHandle_free(MD_HANDLE hHandle)
{
    MD_HANDLE_ENTRY* entry = entryOf(hHandle);
    if (!entry)
        return 0;
    if (entry->hHandle != hHandle) {
        MFC_REPORT("Handle is no more valid handle", MD_ERR_INVALID_HANDLE);
        return 0;
    }
    // hHandle is left in place so the generation survives the free; a later mfcHandle_get of this
    // handle finds pObject null and returns null.
    entry->pObject = nullptr;
    // The block has a free entry again, so the next alloc searches it.
    g_byPosition[(hHandle >> 8) & 0xFF]->bFull = 0;
    return 1;
}

void* mfcHandle_get(MD_HANDLE hHandle)
{
    if (hHandle == 0)
        return nullptr;
    MD_HANDLE_ENTRY* entry = entryOf(hHandle);
    if (!entry)
        return nullptr;
    if (entry->hHandle != hHandle) {
        MFC_REPORT("Handle is no more valid handle", MD_ERR_INVALID_HANDLE);
        return nullptr;
    }
    return entry->pObject;
}

MD_HANDLE_ENTRY* mfcHandle_find(void* pObj)
{
    if (!pObj) {
        MFC_REPORT("pObj is null", MD_ERR_INVALID_PARAM);
        return nullptr;
    }
    // Linear scan over every entry of every block. A miss is not an error, so the error state is
    // cleared.
    for (int position = 0; position < g_blockCount; ++position) {
        HandleBlock* block = g_byPosition[position];
        for (auto& entry : block->entries)
            if (entry.pObject == pObj)
                return &entry;
    }
    MFC_CLEAR_ERROR();
    return nullptr;
}

void* mfcHandle_peek(MD_HANDLE hHandle)
{
    uint32_t position = (hHandle >> 8) & 0xFF;
    if (hHandle == 0 || static_cast<int>(position) >= g_blockCount)
        return nullptr;
    // The same lookup as mfcHandle_get, without the reports.
    const MD_HANDLE_ENTRY& entry = g_byPosition[position]->entries[hHandle & 0xFF];
    return entry.hHandle == hHandle ? entry.pObject : nullptr;
}
