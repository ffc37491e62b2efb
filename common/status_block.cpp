/*
 * Keeps the status block in process memory: openSharedMemory allocates it once and resets it under
 * the lock on each call, getSharedMemory returns that same pointer, and StatusBlockLock takes the
 * one mutex that guards it.
 */
#include "common/status_block.h"

#include "platform/util_io.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<SHARED_STATUS_s*> g_statusBlock{nullptr};
std::mutex g_statusBlockMutex;  // guards every byte of *g_statusBlock
}  // namespace

StatusBlockLock::StatusBlockLock() : m_guard(g_statusBlockMutex) {}

SHARED_STATUS_s* openSharedMemory()
{
    SHARED_STATUS_s* block = g_statusBlock.load();
    if (!block) {
        block = static_cast<SHARED_STATUS_s*>(std::malloc(sizeof(SHARED_STATUS_s)));
        if (!block) {
            util_print("%s(%d): Error: malloc error", __func__, __LINE__);
            return nullptr;
        }
        // The pointer is published before the reset runs, so getSharedMemory can hand it out while
        // the locked reset below is still under way.
        g_statusBlock.store(block);
    }
    const StatusBlockLock lock;
    std::memset(block, 0, sizeof *block);
    block->powerInputs = kPowerInputsUnknown;
    block->pcEcuFileId = kNoPcEcuFileId;
    return block;
}

SHARED_STATUS_s* getSharedMemory()
{
    return g_statusBlock.load();
}
