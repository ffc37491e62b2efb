// The engine command queue and the commands KelpTask_process carries out.

#include "engine_test_support.h"

#include "common/storage_mode.h"
#include "engine/core/engine_link.h"

#include <cstdlib>
#include <cstring>
#include <chrono>
#include <thread>

using namespace zav::test;

namespace {

// One recorded call to the framework's eventPost hook, with its arguments copied as they came so a
// test can check target, event, data, length and flags once a command has run.
struct Posted {
    MD_HANDLE target;
    int32_t event;
    intptr_t data;
    intptr_t length;
    uint32_t flags;
};
// recordPost fills this list. SetUp clears it, and the tests that count posts clear it again
// before each case, so a size check only counts the posts of one command.
std::vector<Posted> g_posted;
// A text trace of the dispatch, create and terminate hooks in the order they were called.
// EcuMenuCommand compares its first entry to an exact string, and
// UnknownModuleIsLoggedAndDispatchStillRuns compares the whole list.
std::vector<std::string> g_calls;

// Returns 1 for every post and keeps no other state, so the engine's handling of a post's result
// is only ever tried with this one value.
int recordPost(MD_HANDLE target, int32_t event, intptr_t data, intptr_t length, uint32_t flags)
{
    g_posted.push_back({target, event, data, length, flags});
    return 1;
}
void recordDispatch(int32_t, intptr_t, intptr_t)
{
    g_calls.push_back("dispatch");
}
// Reads data as a NUL-terminated string, so it only holds for creates whose data points at text.
// It always returns handle 77, which EcuMenuCommand then expects under SYSVAL_APP_HANDLE index 5
// and later passed to terminate.
MD_HANDLE recordCreate(int32_t id, int32_t, intptr_t data, int32_t length)
{
    g_calls.push_back("create " + std::to_string(id) + " " + reinterpret_cast<const char*>(data) + " " +
                      std::to_string(length));
    return 77;
}
int recordTerminate(MD_HANDLE app, intptr_t, int32_t)
{
    g_calls.push_back("terminate " + std::to_string(app));
    return 1;
}
// Offsets the handle by 1000 so a post aimed at an application's process can be told from the
// application handle. For example, app handle 5 gives target 1005.
MD_HANDLE recordProcess(MD_HANDLE app, int32_t)
{
    return app + 1000;
}

}  // namespace

class KelpTask : public EngineTest {
protected:
    // Installs the recording hooks after the base SetUp and empties both traces, so every test
    // starts with no posts and no calls recorded.
    void SetUp() override
    {
        EngineTest::SetUp();
        g_posted.clear();
        g_calls.clear();
        EngineFramework fw;
        fw.eventPost = recordPost;
        fw.eventDispatch = recordDispatch;
        fw.appCreate = recordCreate;
        fw.appTerminate = recordTerminate;
        fw.appGetProcess = recordProcess;
        engine_setFramework(fw);
    }
    // Puts back a default-constructed EngineFramework before the base TearDown, so nothing run
    // later calls into these recorders.
    void TearDown() override
    {
        engine_setFramework(EngineFramework{});
        EngineTest::TearDown();
    }
    // Runs one command at once through KelpTask_process, without the queue. Module, id, length and
    // data are taken as given, and the trailing pair is zeroed.
    static void process(int module, int id, void* data = nullptr, int len = 0)
    {
        KELP_COMMAND_s record{module, id, len, data, {0, 0}};
        KelpTask_process(&record);
    }
    // A heap copy made with strdup, in the same form as the malloc'd blocks other commands carry.
    // The tests never free it themselves.
    static void* text(const char* t) { return strdup(t); }
};

// KelpTask_pop returns the queue size before it takes an entry, and 0 when the queue is empty.
// After two posts it returns 2 and then 1, and the ids come out in the order they were posted.
TEST_F(KelpTask, QueueIsFirstInFirstOut)
{
    KELP_COMMAND_s out{};
    EXPECT_EQ(KelpTask_pop(&out), 0u);
    KelpTask_postData(2, 514, nullptr, 0);
    KelpTask_postData(2, 520, nullptr, 0);
    EXPECT_EQ(KelpTask_signalled(), 1);
    EXPECT_EQ(KelpTask_pop(&out), 2u);
    EXPECT_EQ(out.id, 514);
    EXPECT_EQ(KelpTask_pop(&out), 1u);
    EXPECT_EQ(out.id, 520);
}

// A producer that holds its wake-ups (the bus delivering a batch) raises the
// framework task's signal once, when its outermost batch ends; other
// consumers' wake functions are each called once with it.
int g_liveViewWakes = 0;
// The wake function the batch test defers; each call it receives adds one.
void countLiveViewWake()
{
    ++g_liveViewWakes;
}

// Inside the outer batch there are 100 posts and 200 defers of the same function, and none of them
// fires. When the batch ends, the signal reads 1 and the function has run once, so repeated defers
// of one function are merged.
TEST_F(KelpTask, PostsInsideABatchRaiseTheSignalOnceWhenItEnds)
{
    KelpTask_clear();
    g_liveViewWakes = 0;
    {
        EngineWakeBatch batch;
        for (int i = 0; i < 100; ++i) {
            KelpTask_postData(2, 514, nullptr, 0);
            engineWake_defer(countLiveViewWake);
            EngineWakeBatch nested;
            engineWake_defer(countLiveViewWake);
        }
        EXPECT_EQ(KelpTask_signalled(), 0);
        EXPECT_EQ(g_liveViewWakes, 0);
    }
    EXPECT_EQ(KelpTask_signalled(), 1);
    EXPECT_EQ(g_liveViewWakes, 1);
    engineWake_defer(countLiveViewWake);  // outside a batch: at once
    EXPECT_EQ(g_liveViewWakes, 2);
    KelpTask_clear();
}

TEST_F(KelpTask, ViewerCommands)
{
    // id is the viewer command; data is passed as the pointer value itself, not as a block. event,
    // eventData and eventLength are the single post expected, and line is the log text to find,
    // where null means no log check.
    struct Case {
        int id;
        intptr_t data;
        int32_t event;
        intptr_t eventData;
        intptr_t eventLength;
        const char* line;
    };
    // Every row expects exactly one post to target 1. For id 515 the data 9 comes back as event
    // data, while 514 posts the same event 1002 with data 0. In the 513 and 517 rows, data 1 gives
    // event length 1, and for 516 data 0 gives length 0.
    const Case cases[] = {{513, 1, 501, 2, 1, "EVENT_CCP_STARTSTOP"},
                          {516, 0, 501, 3, 0, "EVENT_J1979_STARTSTOP"},
                          {517, 1, 501, 4, 1, "EVENT_DIAG_STARTSTOP"},
                          {514, 0, 1002, 0, 0, "C_TRGGR"},
                          {515, 9, 1002, 9, 0, "E_TRGGR"},
                          {520, 0, 111, 0, 0, "MD_EVENT_VIDEO"},
                          {521, 0, 110, 0, 0, "MD_EVENT_AUDIO"},
                          {522, 0, 115, 0, 0, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        g_posted.clear();
        clearLog();
        process(2, c.id, reinterpret_cast<void*>(c.data));
        ASSERT_EQ(g_posted.size(), 1u);
        EXPECT_EQ(g_posted[0].target, 1u);
        EXPECT_EQ(g_posted[0].event, c.event);
        EXPECT_EQ(g_posted[0].data, c.eventData);
        EXPECT_EQ(g_posted[0].length, c.eventLength);
        if (c.line) {
            EXPECT_TRUE(logged(c.line));
        }
    }
    // The storage mode's word goes to the store as the parser made it: the
    // mode, and a pull the viewer tells of counted with it.
    const auto pulls = [] { return mhSys_getValue(SYSVAL_SDCARD_STATE, SDCARD_STATE_WITH_PULLS) >> 8; };
    // The word read at SDCARD_STATE_WITH_PULLS holds the pull count from bit 8 up, so the shift
    // leaves only the count.
    const SysValue pullsBefore = pulls();
    // A word whose reason is kStorageModeChosen only sets the mode; the pull count stays where it
    // was.
    process(2, 512, reinterpret_cast<void*>(storageModeWord(kStorageModeAlsoCard, kStorageModeChosen)));
    EXPECT_EQ(mhSys_getValue(SYSVAL_SDCARD_STATE, 0), kStorageModeAlsoCard);
    EXPECT_EQ(pulls(), pullsBefore);
    // A word whose reason is kStorageModeCardAway both sets the mode and adds one pull.
    process(2, 512, reinterpret_cast<void*>(storageModeWord(kStorageModeInternal, kStorageModeCardAway)));
    EXPECT_EQ(mhSys_getValue(SYSVAL_SDCARD_STATE, 0), kStorageModeInternal);
    EXPECT_EQ(pulls(), pullsBefore + 1);
    g_posted.clear();
    // Command 519 takes no data and posts event 1003 with length 0.
    process(2, 519);
    ASSERT_EQ(g_posted.size(), 1u);
    EXPECT_EQ(g_posted[0].event, 1003);
    EXPECT_EQ(g_posted[0].length, 0);
}

// The power page's START and STOP reach the demo's power-sensing module.
TEST_F(KelpTask, PowerStartAndStopReachThePowerModule)
{
    // A STOP sent before any START leaves measuring off, so STOP is harmless in any state.
    process(2, 521);
    EXPECT_FALSE(CanSim_powerMeasuring());
    process(2, 520);
    EXPECT_TRUE(CanSim_powerMeasuring());
    process(2, 521);
    EXPECT_FALSE(CanSim_powerMeasuring());
}

// Under module 3, command 516 makes the one post, with event data 3, but writes no viewer log
// line. Command 514, which the viewer turns into a post, posts nothing here.
TEST_F(KelpTask, PolicyModuleStartsAndStopsOnlyApplications)
{
    process(3, 516, reinterpret_cast<void*>(1));
    process(3, 514);
    ASSERT_EQ(g_posted.size(), 1u);
    EXPECT_EQ(g_posted[0].data, 3);
    EXPECT_FALSE(logged("EVENT_J1979_STARTSTOP"));
}

// The unknown module is logged, but the framework's dispatch hook still runs once, so the trace
// holds "dispatch" and nothing else.
TEST_F(KelpTask, UnknownModuleIsLoggedAndDispatchStillRuns)
{
    process(7, 1);
    EXPECT_TRUE(logged("KelpTask_process(249): unknown module"));
    EXPECT_EQ(g_calls, std::vector<std::string>{"dispatch"});
}

// No running application is set, so the block is dropped. Once SYSVAL_APP_HANDLE index 2 holds 5,
// the same command posts event 116 with flags 1 to the process handle, 5 + 1000 = 1005.
TEST_F(KelpTask, ApplicationDataGoesToTheRunningApplicationOnly)
{
    auto* block = static_cast<uint8_t*>(std::malloc(7));
    process(1, 2, block, 7);  // CCP not running: freed, no event
    EXPECT_TRUE(g_posted.empty());
    mhSys_setValue(SYSVAL_APP_HANDLE, 2, 5);
    process(1, 2, std::malloc(7), 7);
    ASSERT_EQ(g_posted.size(), 1u);
    EXPECT_EQ(g_posted[0].target, 1005u);
    EXPECT_EQ(g_posted[0].event, 116);
    EXPECT_EQ(g_posted[0].flags, 1u);
}

// The command's text is a folder, a space and a menu id. The engine creates application 2 for it,
// keeps the returned handle 77 under SYSVAL_APP_HANDLE index 5 and keeps the menu id under
// SYSVAL_ECU_LOG index 8.
TEST_F(KelpTask, EcuMenuCommand)
{
    // The folder is a package folder of the reprogramming store.
    const std::string folder = zav::platform::DevicePaths::appDir() + "/reprogram/server/7";
    std::filesystem::create_directories(folder);
    process(2, 518, text((folder + " 42").c_str()));
    EXPECT_TRUE(logged("[Recv ECU menu id] 42"));
    EXPECT_EQ(mhSys_getValue(SYSVAL_APP_HANDLE, 5), 77);
    EXPECT_EQ(mhSys_getValue(SYSVAL_ECU_LOG, 8), 42);
    ASSERT_FALSE(g_calls.empty());
    // The recorded create shows application id 2, the folder text as data, and the menu id 42
    // passed as the length argument.
    EXPECT_EQ(g_calls[0], "create 2 /home/orva/reprogram/server/7 42");
    g_calls.clear();
    // This one-byte text ends the running application: terminate receives the stored handle 77,
    // and the package's 42.log gains a Cancel line.
    process(2, 518, text("\xFF"));
    EXPECT_EQ(g_calls[0], "terminate 77");
    EXPECT_NE(readFile(folder + "/42.log").find("Cancel"), std::string::npos);
    g_calls.clear();
    process(2, 518, text("../../etc 5"));  // outside the store: refused
    process(2, 518, text("server/7"));     // no menu id: refused
    // rfind(..., 0) only matches at position 0, so this checks that no recorded call starts with
    // create.
    for (const std::string& call : g_calls)
        EXPECT_EQ(call.rfind("create", 0), std::string::npos) << call;
    EXPECT_EQ(logCount("ECU menu refused"), 2);
}

// Two commands are queued before the engine starts. The main task runs both (two C_TRGGR lines),
// warns once about the queue growing, and after engine_stop it is no longer running.
TEST_F(KelpTask, MainTaskWarnsOnGrowingQueueAndStops)
{
    KelpTask_postData(2, 514, nullptr, 0);
    KelpTask_postData(2, 514, nullptr, 0);
    // The CAN simulator is off and the start delay is zero, so the main task begins at once. The
    // save pass runs every 10 ms.
    EngineOptions options;
    options.startCanSim = false;
    options.startDelayMs = 0;
    options.savePassIntervalMs = 10;
    engine_startWith(options);
    sleepUntil([this] { return logCount("C_TRGGR") >= 2; });  // the checks below say what came
    engine_stop();
    EXPECT_EQ(logCount("Warning: continual increase of queue size"), 1);
    EXPECT_EQ(logCount("C_TRGGR"), 2);
    EXPECT_FALSE(engine_running());
}

// Filling the queue to kKelpQueueCapacity accepts every post and drops none. The next two posts,
// one of which carries a malloc'd block, are both dropped and counted.
TEST_F(KelpTask, AFullQueueDropsAndCountsFurtherCommands)
{
    const uint64_t before = KelpTask_droppedCount();
    for (size_t i = 0; i < kKelpQueueCapacity; ++i)
        ASSERT_EQ(KelpTask_postData(KELP_MODULE_VIEWER, EVENT_POWER_START, nullptr, 0), 1);
    EXPECT_EQ(KelpTask_droppedCount(), before);
    // The dropped command's block is freed (the sanitizer stages see a leak otherwise).
    KelpTask_postData(KELP_MODULE_APP_DATA, CARLOG_CXCP, std::malloc(8), 8);
    KelpTask_postData(KELP_MODULE_VIEWER, EVENT_POWER_STOP, nullptr, 0);
    EXPECT_EQ(KelpTask_droppedCount() - before, 2u);
    KELP_COMMAND_s out{};
    // Pop reports the size before it takes an entry, so kKelpQueueCapacity here shows that nothing
    // past capacity was stored. The oldest entry comes out first.
    EXPECT_EQ(KelpTask_pop(&out), kKelpQueueCapacity);
    EXPECT_EQ(out.id, EVENT_POWER_START);
    // Empties the rest of the full queue so that later tests start with an empty queue.
    KelpTask_clear();
}
