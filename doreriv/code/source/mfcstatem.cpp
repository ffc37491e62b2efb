#include "doreriv/code/source/mfcstatem.h"

#include "doreriv/code/source/mfckernel.h"

namespace {
const char kSourceModule[] = "mfcstatem";

// The state manager of one process: no forms and no states yet.
struct StateManager {
    void* pTop;
};
}  // namespace

void mfcMessage_init()
{
}

void mfcMessage_term()
{
}

void mfcStatem_init()
{
}

void mfcStatem_term()
{
}

void* mfcState_createManager()
{
    auto* mgr = static_cast<StateManager*>(mfcKernel_alloc(sizeof(StateManager)));
    if (!mgr) {
        MFC_REPORT("No more available state manager", MD_ERR_MEMORY_FULL);
        return nullptr;
    }
    mgr->pTop = nullptr;
    return mgr;
}

int mfcState_destroyManager(void* pManager)
{
    if (!pManager) {
        MFC_REPORT("hStateMgr is not valid handle", MD_ERR_INVALID_HANDLE);
        return 0;
    }
    mfcKernel_free(pManager);
    return 1;
}
