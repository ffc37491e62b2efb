// The start-up the engine's framework main task performs: init, boot, then
// commands turned into framework calls and idle steps, as the engine's
// applications use the framework.

#include "kelp_fixture.h"

#include "doreriv/code/source/mfcapplication.h"
#include "doreriv/code/source/mfcdevices.h"
#include "doreriv/code/source/mfcevent.h"
#include "doreriv/code/source/mfcprocess.h"
#include "doreriv/code/source/mfcstring.h"
#include "doreriv/code/source/mfctimer.h"

namespace {

using StartupTest = KelpTest;

TEST_F(StartupTest, BootStartsTheLogEngineWhichRunsMeasurementApplications)
{
    std::vector<std::string> trace;
    static MD_HANDLE s_ccpApp;
    static MD_HANDLE s_pollTimer;
    s_ccpApp = 0;
    s_pollTimer = 0;
    hooks().apps[-1] = [&](int32_t e, intptr_t, intptr_t) {
        if (e == MD_EVENT_START) {
            trace.push_back("boot start");
            mfcStr_setCodePage(101);
            mfcApp_create(1, 0, 0, 0);
            mfcApp_terminate(0, 0, 0);
        } else if (e == MD_EVENT_TERMINATE) {
            trace.push_back("boot end");
        }
        return 1;
    };
    hooks().apps[1] = [&](int32_t e, intptr_t p1, intptr_t) {
        switch (e) {
        case MD_EVENT_START:
            trace.push_back("log engine start");
            mfcGps_power(0, 1);
            mfcCan_control(2001, 0, 0);
            s_pollTimer = mfcTimer_create(1000, 1, nullptr, 0);
            mfcTimer_setMode(s_pollTimer, 1);
            return 1;
        case MD_EVENT_TIMER:
            trace.push_back("poll");
            return 1;
        case 501:
            if (p1 == 2) {
                s_ccpApp = mfcApp_create(4, 0, 0, 0);
                trace.push_back("ccp requested");
            }
            return 1;
        default:
            return 0;
        }
    };
    hooks().apps[4] = [&](int32_t e, intptr_t p1, intptr_t p2) {
        if (e == MD_EVENT_START)
            trace.push_back("ccp start");
        if (e == MD_EVENT_CAN_DATA)
            trace.push_back("ccp data " + std::to_string(p2) + " " +
                            std::to_string(reinterpret_cast<const uint8_t*>(p1)[0]));
        return 1;
    };

    ASSERT_EQ(mfcKernel_boot(), 1);
    EXPECT_EQ(mfcStr_getCodePage(), 101);
    EXPECT_EQ(mfcGps_getPower(0), 1);
    EXPECT_EQ(mfcWStr_cmp(mfcApp_getName(mfcProcess_getApp(mfcProcess_find(0, 0))), u"_LogEngine"), 0);

    // A command from the engine's queue: start CCP (user event 501 to all).
    mfcEvent_post(MD_PROC_ALL, 501, 2, 1, 0);
    mfcEvent_dispatch(0, 0, 0);
    // CAN data for the measurement application, copied by the framework.
    uint8_t frame[8] = {0x42};
    mfcEvent_post(mfcApp_getProcess(s_ccpApp, 0), MD_EVENT_CAN_DATA, reinterpret_cast<intptr_t>(frame), 8,
                  kEventFlagCopy);
    frame[0] = 0;
    hooks().tick = 1000;
    mfcTimer_idleTick();  // the log engine is in the background now; its mode-1 timer still runs
    EXPECT_EQ(trace, (std::vector<std::string>{"boot start", "log engine start", "boot end", "ccp requested",
                                               "ccp start", "ccp data 8 66", "poll"}));
    EXPECT_EQ(mfcProcess_getState(mfcApp_getProcess(s_ccpApp, 0)), kProcStateActive);
    // The GPS reader thread announces itself with a message line whenever it
    // gets to run; powering the receiver off joins it, so the log is complete.
    mfcGps_power(0, 0);
    for (size_t i = 0; i < log().size(); ++i)
        EXPECT_EQ(hooks().logLevels[i], 0x20000000u) << log()[i];  // MSG level only
}

}  // namespace
