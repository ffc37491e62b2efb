// Event entries of the three measurement applications: CCP/XCP (VUT_CCP),
// diagnostics (VUT_DIAG) and OBD-II (VUT_J1979).
//
// This build carries no measurement protocol yet: each application starts
// and ends when the log engine asks for it, publishes no state and accepts no
// user event, so nothing is sent on the CAN bus. The file holds only the
// three entries, so a program that brings its own entries (a test) never
// links these.
#include "doreriv/code/device/mh_hooks.h"
#include "doreriv/code/source/mfctypes.h"

namespace {

int32_t handleEvent(int32_t event)
{
    // Process events are taken; user events are not.
    return event == MD_EVENT_START || event == MD_EVENT_TERMINATE ? 1 : 0;
}

}  // namespace

int32_t mxfEventEntry_VUT_CCP(int32_t event, intptr_t, intptr_t)
{
    return handleEvent(event);
}

int32_t mxfEventEntry_VUT_J1979(int32_t event, intptr_t, intptr_t)
{
    return handleEvent(event);
}

int32_t mxfEventEntry_VUT_DIAG(int32_t event, intptr_t, intptr_t)
{
    return handleEvent(event);
}
