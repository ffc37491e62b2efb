// The data-saving task's control: the hold a test takes between two passes,
// a policy update, a power-off.

#include "data_save_fixtures.h"

#include "platform/command_runner.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace zav::test;

namespace {

// Checks that the hold does NOT let something happen wait out these
// periods: a hold that did not wait for the work under way returns at once,
// and a pass woken while no hold stands begins at once, both well within
// them.
constexpr std::chrono::milliseconds kHoldStaysWaiting{200};
constexpr std::chrono::milliseconds kWokenPassWouldHaveBegun{200};

}  // namespace

// The hold a test takes before it changes a medium behind the task's back
// waits out the work under way (here the stop's write-out, held at its
// first write): it does not return while that write-out waits, and when it
// returns, that write-out is whole.
TEST_F(Storage, AHoldReturnsOnceTheWorkUnderWayIsDone)
{
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;  // guarded by mutex
        bool open = false;     // guarded by mutex
    };
    static Gate gate;
    gate.entered = false;
    gate.open = false;
    msFile_setWriteGate([](const char*, size_t) {
        std::unique_lock<std::mutex> lock(gate.mutex);
        gate.entered = true;
        gate.changed.notify_all();
        gate.changed.wait(lock, [] { return gate.open; });
        return true;
    });
    FS_fileWrite(makeRecord(1, 100, 0, 0, 1, {1}));
    DataSave_requestStop();
    std::thread task([] { DataSaveTask(nullptr); });
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        ASSERT_TRUE(gate.changed.wait_for(lock, std::chrono::milliseconds(zav::test::kEventWaitMs),
                                          [] { return gate.entered; }));
    }
    std::atomic<bool> asking{false};
    std::atomic<bool> held{false};
    bool writtenWhenHeld = false;
    std::thread holder([&] {
        asking = true;
        DataSave_hold();
        writtenWhenHeld = !internalFiles().empty();
        held = true;
    });
    EXPECT_TRUE(sleepUntil([&] { return asking.load(); }));
    std::this_thread::sleep_for(kHoldStaysWaiting);
    EXPECT_FALSE(held.load()) << "the hold returned while the write-out waited at its first write";
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.open = true;
    }
    gate.changed.notify_all();
    holder.join();
    task.join();
    EXPECT_TRUE(held.load());
    EXPECT_TRUE(writtenWhenHeld);
    DataSave_release();
    DataSave_clearStop();
    msFile_setWriteGate(nullptr);
}

// While a hold stands, no pass begins, however the task is woken; its
// release lets the pass run. A hold left standing ends at the engine's stop:
// the task of the engine's next start in the process passes without a
// release (a test that held the task and failed before releasing it leaves
// the storage of the next one running).
TEST_F(Storage, NoPassBeginsWhileAHoldStandsAndTheStopEndsTheHold)
{
    // Passes come only when woken; each takes a policy update, which writes
    // every record out.
    FS_setConfig(DataSaveConfig{24 * 3600 * 1000, kCarLogMaxAgeMs});
    enginePolicy_setLoader([](const std::string&, EnginePolicy* out) {
        *out = basicPolicy();
        return true;
    });
    const auto askForAPassThatWritesOut = [](uint32_t id) {
        FS_fileWrite(makeRecord(1, 100, id, 0, id, {1}));
        FS_policyUpdated();
        DataSave_wake();
    };
    const auto stopTask = [](std::thread& task) {
        DataSave_requestStop();
        task.join();
        DataSave_clearStop();
    };
    std::thread task([] { DataSaveTask(nullptr); });
    DataSave_hold();
    askForAPassThatWritesOut(1);
    std::this_thread::sleep_for(kWokenPassWouldHaveBegun);
    EXPECT_TRUE(internalFiles().empty()) << "a pass ran while the hold stood";
    DataSave_release();
    EXPECT_TRUE(sleepUntil([&] { return internalFiles().size() == 1; })) << "the release let no pass run";

    // Held again, and the hold left standing through the engine's stop.
    DataSave_hold();
    stopTask(task);
    task = std::thread([] { DataSaveTask(nullptr); });
    askForAPassThatWritesOut(2);
    EXPECT_TRUE(sleepUntil([&] { return internalFiles().size() == 2; })) << "the hold outlived the engine's stop";
    stopTask(task);
    EXPECT_EQ(recordsIn(internalFiles()), 2u);
}

TEST_F(Storage, PolicyUpdateFlushesAndRaisesTheVersionFlag)
{
    EnginePolicy next = basicPolicy();
    next.policyVersion = 8;
    enginePolicy_setLoader([next](const std::string&, EnginePolicy* out) {
        *out = next;
        return true;
    });
    FS_fileWrite(makeRecord(1, 100, 0, 0, 1, {1}));
    FS_policyUpdated();
    FS_processPolicyUpdate();
    EXPECT_EQ(recordsIn(internalFiles()), 1u);
    EXPECT_EQ(FIELD(m_status->eventFlags[5]), 1);
    EXPECT_EQ(FIELD(m_status->policyUpdated), 1);
    m_status->eventFlags[5] = 0;
    FS_policyUpdated();
    FS_processPolicyUpdate();
    EXPECT_EQ(FIELD(m_status->eventFlags[5]), 0);
}

TEST_F(Storage, PowerOffFlushesEverythingUnmountsOnceAndPauses)
{
    auto runner = std::make_shared<zav::platform::RecordingRunner>();
    zav::platform::ScopedCommandRunner scoped(runner);
    insertSdCard();
    for (int i = 0; i < 50; ++i)
        FS_fileWrite(makeRecord(1, 100, i, 0, 1, {1}));
    FS_setPowerOffRequest(1);
    EXPECT_TRUE(sysValues_collectPaused());
    FS_processPowerOff();
    FS_processPowerOff();
    EXPECT_EQ(recordsIn(internalFiles()), 50u);
    ASSERT_EQ(runner->commands().size(), 1u);
    EXPECT_EQ(runner->commands()[0].program, "/bin/umount");
    EXPECT_EQ(runner->commands()[0].args.at(0), "-l");
}

TEST_F(Storage, PowerOffWithAnEmptyMountPointRunsNoUnmount)
{
    auto runner = std::make_shared<zav::platform::RecordingRunner>();
    zav::platform::ScopedCommandRunner scoped(runner);
    std::filesystem::create_directories(host("/media/mmc-mmcblk1p1"));
    FS_setPowerOffRequest(1);
    FS_processPowerOff();
    EXPECT_TRUE(runner->commands().empty());
}
