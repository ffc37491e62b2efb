#include "doreriv/code/source/mfcdevices.h"

#include "doreriv/code/device/mpsys.h"
#include "doreriv/code/source/mfckernel.h"

namespace {
const char kSourceModule[] = "mfccan";
int refused(int result)
{
    if (!result)
        MFC_REPORT("Could not send Diagnostic Trable Code", MD_ERR_DEVICE_ERROR);
    return result ? 1 : 0;
}
}  // namespace

// Serial ports and GPS: device/mfcserial.cpp and device/mfcgps.cpp.

// The CAN layer is weak so that the engine's own build of it, where it has
// one, takes its place at link time.
__attribute__((weak)) void mfcCan_init() {}

__attribute__((weak)) void mfcCan_term() {}

__attribute__((weak)) int mfcCan_send(int32_t nChannel, int32_t nId, const void* pData, int32_t nSize)
{
    return refused(mhCan_send(nChannel, nId, pData, nSize));
}

__attribute__((weak)) int mfcCan_control(int32_t nCommand, intptr_t a, intptr_t b)
{
    return mhCan_control(nCommand, a, b);
}

__attribute__((weak)) int mfcCan_setFilter(int32_t nType, const MD_CAN_FILTER* pFilter)
{
    return refused(mhCan_setFilter(nType, pFilter));
}

__attribute__((weak)) int mfcCan_clearFilter(int32_t nType, int32_t nFlags)
{
    return refused(mhCan_clearFilter(nType, nFlags));
}

__attribute__((weak)) int mfcCan_saveRecord(void* pRecord)
{
    mhCan_saveRecord(pRecord);
    return 1;
}

__attribute__((weak)) int mfcCan_ioControl(intptr_t a, intptr_t b, intptr_t c, intptr_t d)
{
    return mhCan_ioControl(a, b, c, d);
}

__attribute__((weak)) int mfcCan_setFilterList(int32_t nKind, const MD_CAN_FILTER_ITEM* pItems, int32_t nCount)
{
    return refused(mhCan_setFilterList(nKind, pItems, nCount));
}

__attribute__((weak)) int mfcCan_clearFilterList()
{
    return refused(mhCan_clearFilterList());
}
