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

// The hold a test takes before it changes a medium behind the task's back
// waits out the work under way (here the stop's write-out, held at its
// first write): when the hold returns, that write-out is whole.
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
    std::atomic<bool> held{false};
    bool writtenWhenHeld = false;
    std::thread holder([&] {
        DataSave_hold();
        writtenWhenHeld = !internalFiles().empty();
        held = true;
    });
    EXPECT_FALSE(held.load()) << "the write-out still waits at its first write";
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.open = true;
    }
    gate.changed.notify_all();
    holder.join();
    task.join();
    EXPECT_TRUE(writtenWhenHeld);
    DataSave_release();
    DataSave_clearStop();
    msFile_setWriteGate(nullptr);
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
