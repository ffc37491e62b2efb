#include "doreriv/code/source/mfcdb.h"

#include "doreriv/code/source/mfckernel.h"

namespace {
// Open databases of one process (none can be opened yet).
struct DbContext {
    int32_t nOpen;
};
}  // namespace

void mfcDb_init() {}

void mfcDb_term() {}

void* mfcDb_createContext()
{
    auto* ctx = static_cast<DbContext*>(mfcKernel_alloc(sizeof(DbContext)));
    if (ctx)
        ctx->nOpen = 0;
    return ctx;
}

void mfcDb_destroyContext(void* pContext)
{
    mfcKernel_free(pContext);
}

void mfcRecSet_init() {}

void mfcRecSet_term() {}
