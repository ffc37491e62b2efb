// BootModule, _LogEngine and _EcuUpdateEngine on the real framework. The
// measurement applications are recorders here, and the framework's CAN layer
// is replaced (its functions are weak) so the local event records can be read.

#include "engine_test_support.h"

#include "doreriv/code/device/mfcgps.h"
#include "doreriv/code/device/mpgps.h"
#include "doreriv/code/source/mfcapplication.h"
#include "doreriv/code/source/mfcevent.h"
#include "doreriv/code/source/mfckernel.h"
#include "doreriv/code/source/mfctimer.h"
#include "engine/apps/engine_apps.h"

#include <chrono>
#include <thread>

using namespace zav::test;

namespace {

// One call to the replacement mfcCan_send. The payload bytes are copied, so the checks do not
// depend on the caller's buffer.
struct CanSend {
    int32_t channel;
    int32_t id;
    std::vector<uint8_t> data;
};

// KelpMainTask stand-in: this test's thread only.
std::vector<CanSend> g_sends;
// Commands given to mfcCan_control, in call order.
std::vector<int32_t> g_controls;
std::map<int, std::vector<int32_t>> g_appEvents;  // application id -> events received

// Stands in for a measurement application's event entry. Only START and TERMINATE are recorded
// under id, and only they are answered with 1; any other event returns 0.
int32_t record(int id, int32_t event)
{
    if (event == MD_EVENT_START || event == MD_EVENT_TERMINATE)
        g_appEvents[id].push_back(event);
    return event == MD_EVENT_START || event == MD_EVENT_TERMINATE ? 1 : 0;
}

}  // namespace

// Replaces the framework's send: it records the channel, the identifier and the size bytes at
// data, and always reports success.
int mfcCan_send(int32_t channel, int32_t id, const void* data, int32_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    g_sends.push_back({channel, id, std::vector<uint8_t>(bytes, bytes + size)});
    return 1;
}

// Keeps only the command. Both other arguments are ignored and the result is always 1.
int mfcCan_control(int32_t command, intptr_t, intptr_t)
{
    g_controls.push_back(command);
    return 1;
}

// The three entries record under ids 4, 5 and 6, the keys the tests read from g_appEvents.
int32_t mxfEventEntry_VUT_CCP(int32_t e, intptr_t, intptr_t)
{
    return record(4, e);
}
int32_t mxfEventEntry_VUT_DIAG(int32_t e, intptr_t, intptr_t)
{
    return record(5, e);
}
int32_t mxfEventEntry_VUT_J1979(int32_t e, intptr_t, intptr_t)
{
    return record(6, e);
}

namespace {

class EngineApps : public EngineTest {
protected:
    // The globals are cleared before the kernel boots because boot already issues a CAN control.
    // The final dispatch runs what boot posted, so each test starts after the boot module has
    // started the log engine and terminated.
    void SetUp() override
    {
        EngineTest::SetUp();
        g_sends.clear();
        g_controls.clear();
        g_appEvents.clear();
        _LogEngine_reset();
        GpsReaderTiming timing;
        timing.warmupMs = 600000;  // the reader stays in its warm-up
        mhGps_setTiming(timing);
        mpFile_init();
        mfcKernel_init();
        mfcKernel_boot();
        mfcEvent_dispatch(0, 0, 0);
    }
    void TearDown() override
    {
        // Runs SetUp's steps in reverse. The default timing is restored so later tests see a
        // normal GPS reader.
        mfcKernel_term();
        mpFile_term();
        _LogEngine_reset();
        mhGps_setTiming(GpsReaderTiming{});
        EngineTest::TearDown();
    }
    // Broadcasts to every process and dispatches once, so the event's effects are visible when
    // post returns.
    static void post(int32_t event, intptr_t data, intptr_t length, uint32_t flags = 0)
    {
        mfcEvent_post(MD_PROC_ALL, event, data, length, flags);
        mfcEvent_dispatch(0, 0, 0);
    }
    // Ticks the framework's timer every millisecond until condition() holds;
    // false when kEventWaitMs passed first.
    template <typename Condition>
    static bool tickUntil(Condition condition)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventWaitMs);
        while (!condition() && std::chrono::steady_clock::now() < limit) {
            mfcTimer_idleTick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The condition is checked again after the loop, so a condition met on the last tick still
        // counts.
        return condition();
    }
};

TEST_F(EngineApps, BootStartsTheLogEngineWhichPowersTheGps)
{
    EXPECT_TRUE(logged("==== _BootModule_start() ===="));
    EXPECT_TRUE(logged("==== _LogEngine_start() ===="));
    EXPECT_TRUE(logged("==== _BootModule_terminate() ===="));
    EXPECT_EQ(mfcGps_getPower(0), 1);
    EXPECT_TRUE(mhGps_running());
    // Boot issues exactly one control, 2001; the CAN-control event then adds 2003.
    EXPECT_EQ(g_controls, (std::vector<int32_t>{2001}));
    post(LOGENGINE_EVENT_CAN_CONTROL, 0, 0);
    EXPECT_EQ(g_controls, (std::vector<int32_t>{2001, 2003}));
}

TEST_F(EngineApps, MeasurementApplicationsStartAndStop)
{
    // Application 2 is started twice. The second request only logs, so the entry sees one START.
    post(LOGENGINE_EVENT_APP_STARTSTOP, 2, 1);
    post(LOGENGINE_EVENT_APP_STARTSTOP, 2, 1);
    EXPECT_EQ(logCount("_LogEngine_appStart(108) already start"), 1);
    EXPECT_EQ(g_appEvents[4], (std::vector<int32_t>{MD_EVENT_START}));
    EXPECT_EQ(int{m_status->ccpRunning}, 1);
    EXPECT_NE(mhSys_getValue(SYSVAL_APP_HANDLE, 2), 0);

    post(LOGENGINE_EVENT_APP_STARTSTOP, 5, 1);
    EXPECT_TRUE(logged("_LogEngine_appStart(101) appPath is NULL"));

    // Forced to 0 so the stop request below finds application 3 not running.
    m_status->j1979Running = 0;
    post(LOGENGINE_EVENT_APP_STARTSTOP, 3, 0);  // not running: nothing changes
    EXPECT_EQ(int{m_status->j1979Running}, 0);
    EXPECT_TRUE(g_appEvents[6].empty());

    // A stop sends TERMINATE, clears the running flag and zeroes the stored handle.
    post(LOGENGINE_EVENT_APP_STARTSTOP, 2, 0);
    EXPECT_EQ(g_appEvents[4], (std::vector<int32_t>{MD_EVENT_START, MD_EVENT_TERMINATE}));
    EXPECT_EQ(int{m_status->ccpRunning}, 0);
    EXPECT_EQ(mhSys_getValue(SYSVAL_APP_HANDLE, 2), 0);
}

TEST_F(EngineApps, TriggerAndRecordKeyRecords)
{
    // 0x1FF arrives as one byte 0xFF followed by seven zeros, so only the low byte of the trigger
    // is sent. Every send is eight bytes.
    post(LOGENGINE_EVENT_TRIGGER, 0x1FF, 0);
    post(LOGENGINE_EVENT_TRIGGER, 0, 0);
    const uint8_t keys[3] = {0xAA, 0xBB, 0xCC};
    // Three key bytes are padded with zeros to eight. A null key with length 0 sends eight zeros.
    post(LOGENGINE_EVENT_RECORD_KEY, reinterpret_cast<intptr_t>(keys), 3, 1);
    post(LOGENGINE_EVENT_RECORD_KEY, 0, 0);
    ASSERT_EQ(g_sends.size(), 4u);
    EXPECT_EQ(g_sends[0].channel, 7);
    EXPECT_EQ(g_sends[0].id, -1);
    EXPECT_EQ(g_sends[0].data, (std::vector<uint8_t>{0xFF, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(g_sends[1].data, std::vector<uint8_t>(8, 0));
    EXPECT_EQ(g_sends[2].channel, 6);
    EXPECT_EQ(g_sends[2].data, (std::vector<uint8_t>{0xAA, 0xBB, 0xCC, 0, 0, 0, 0, 0}));
    EXPECT_EQ(g_sends[3].data, std::vector<uint8_t>(8, 0));
}

TEST_F(EngineApps, IgnitionEdgeRestartsTheAutoStartList)
{
    // The value is stored as a pointer to this array, which stays alive for the whole test.
    const int32_t autoStart[3] = {2, 0, 0};
    mhSys_setValue(SYSVAL_AUTO_START, 0, reinterpret_cast<SysValue>(autoStart));
    m_status->powerInputs = 0xFFFF;  // preset by the viewer: ignition 1 reads as on
    post(LOGENGINE_EVENT_APP_STARTSTOP, 2, 1);
    ASSERT_EQ(g_appEvents[4], (std::vector<int32_t>{MD_EVENT_START}));
    // The first watch tick sees the ignition switch on: stop, and start again a second later.
    ASSERT_TRUE(tickUntil([] { return g_appEvents[4].size() >= 3; }));
    EXPECT_EQ(g_appEvents[4], (std::vector<int32_t>{MD_EVENT_START, MD_EVENT_TERMINATE, MD_EVENT_START}));
    EXPECT_EQ(int{m_status->ccpRunning}, 1);
}

TEST_F(EngineApps, EcuUpdateRun)
{
    const std::string folder = "/home/orva/reprogram/server/7";
    std::filesystem::create_directories(host(folder));
    // Slot 7 holds a pointer into folder and slot 8 holds 42. The update's log file is named after
    // that number, as 42.log below.
    mhSys_setValue(SYSVAL_ECU_LOG, 7, reinterpret_cast<SysValue>(folder.c_str()));
    mhSys_setValue(SYSVAL_ECU_LOG, 8, 42);
    // Preset to 4, so reading 0 after the start shows that the start reset the state.
    m_status->ecuReprogram.state = 4;
    const MD_HANDLE app = mfcApp_create(2, 0, reinterpret_cast<intptr_t>(folder.c_str()), 42);
    ASSERT_NE(app, 0u);
    mfcEvent_dispatch(0, 0, 0);
    EXPECT_EQ(uint32_t{m_status->ecuReprogram.totalKB}, 100u);  // packed fields: read by value
    EXPECT_EQ(uint32_t{m_status->ecuReprogram.state}, 0u);
    EXPECT_TRUE(logged("==== _EcuUpdateEngine_start() ===="));
    const uint8_t data[4] = {1, 2, 3, 4};
    // Four bytes of CAN data go straight to the update's process. After dispatch the test expects
    // 1 KB done, state 9 and a completed log.
    mfcEvent_post(mfcApp_getProcess(app, 0), MD_EVENT_CAN_DATA, reinterpret_cast<intptr_t>(data), 4, 1);
    mfcEvent_dispatch(0, 0, 0);
    EXPECT_EQ(uint32_t{m_status->ecuReprogram.doneKB}, 1u);
    EXPECT_EQ(uint32_t{m_status->ecuReprogram.state}, 9u);
    EXPECT_STREQ(m_status->ecuReprogram.message, "msg2");
    EXPECT_NE(readFile(host(folder + "/42.log")).find("Complete"), std::string::npos);
    // Terminate reports 1; the dispatch after it runs the engine's terminate, which logs its line.
    EXPECT_EQ(mfcApp_terminate(app, 0, 0), 1);
    mfcEvent_dispatch(0, 0, 0);
    EXPECT_TRUE(logged("==== _EcuUpdateEngine_terminate() ===="));
}

}  // namespace
