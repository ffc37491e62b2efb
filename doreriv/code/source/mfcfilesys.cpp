#include "doreriv/code/source/mfcfilesys.h"

#include "doreriv/code/source/mfckernel.h"

namespace {
const char kSourceModule[] = "mfcfilesys";

struct FileContext {
    MD_WCHAR szCurrentDrive[2];
};
}  // namespace

void mfcFileSys_init() {}

void mfcFileSys_term() {}

void* mfcFile_createContext()
{
    auto* ctx = static_cast<FileContext*>(mfcKernel_alloc(sizeof(FileContext)));
    if (ctx) {
        ctx->szCurrentDrive[0] = u'C';
        ctx->szCurrentDrive[1] = 0;
    }
    return ctx;
}

void mfcFile_destroyContext(void* pContext)
{
    mfcKernel_free(pContext);
}

void* mfcFile_open(const MD_WCHAR* pcszFilePath, int32_t)
{
    if (!pcszFilePath) {
        MFC_REPORT("pcszFilePath is NULL", MD_ERR_INVALID_PARAM);
        return nullptr;
    }
    MFC_REPORT("Could not open file", MD_ERR_DEVICE_ERROR);
    return nullptr;
}

int mfcFile_close(void*)
{
    return 0;
}

int32_t mfcFile_seek(void*, int32_t, int32_t)
{
    return -1;
}

int32_t mfcFile_read(void*, void*, int32_t)
{
    return -1;
}

int32_t mfcFile_write(void*, const void*, int32_t)
{
    return -1;
}
