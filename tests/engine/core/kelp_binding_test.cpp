// KelpMainTask with the real framework: boot, commands turned into framework
// events, orderly stop. The engine's applications are replaced by recorders.

#include "engine_test_support.h"

#include "engine/core/kelp_binding.h"

#include "doreriv/code/source/mfcdevices.h"
#include "doreriv/code/source/mfcfilesys.h"
#include "doreriv/code/source/mfckernel.h"
#include "platform/device_paths.h"

#include <atomic>
#include <filesystem>
#include <chrono>
#include <thread>

using namespace zav::test;

namespace {

// The boot module's starts and power starts in this case's run (it sets them
// to 0 first: a repeat of the case runs in the same process).
std::atomic<int> g_bootStarts{0};
std::atomic<int> g_powerStarts{0};

int32_t recordBoot(int32_t event, intptr_t, intptr_t)
{
    if (event == 1)
        ++g_bootStarts;
    if (event == 111)
        ++g_powerStarts;
    return 0;
}

int32_t ignore(int32_t, intptr_t, intptr_t)
{
    return 0;
}

}  // namespace

// The applications' event entries (the log engine, ECU update, policy and
// measurement applications are not part of this test).
int32_t mxfEventEntry_BootModule(int32_t e, intptr_t a, intptr_t b)
{
    return recordBoot(e, a, b);
}
int32_t mxfEventEntry__LogEngine(int32_t e, intptr_t a, intptr_t b)
{
    return ignore(e, a, b);
}
int32_t mxfEventEntry__EcuUpdateEngine(int32_t e, intptr_t a, intptr_t b)
{
    return ignore(e, a, b);
}
int32_t mxfEventEntry__PolicyEngine(int32_t e, intptr_t a, intptr_t b)
{
    return ignore(e, a, b);
}
int32_t mxfEventEntry_VUT_CCP(int32_t e, intptr_t a, intptr_t b)
{
    return ignore(e, a, b);
}
int32_t mxfEventEntry_VUT_DIAG(int32_t e, intptr_t a, intptr_t b)
{
    return ignore(e, a, b);
}
int32_t mxfEventEntry_VUT_J1979(int32_t e, intptr_t a, intptr_t b)
{
    return ignore(e, a, b);
}

class KelpBinding : public EngineTest {};

TEST_F(KelpBinding, MainTaskBootsTheFrameworkAndDeliversViewerCommands)
{
    g_bootStarts = 0;
    g_powerStarts = 0;
    engine_useKelplib();
    EngineOptions options;
    options.startCanSim = false;
    options.startDelayMs = 0;
    ASSERT_EQ(engine_startWith(options), 0);
    // The checks below say what came.
    if (sleepUntil([] { return g_bootStarts.load() != 0; })) {
        KelpTask_postData(KELP_MODULE_VIEWER, EVENT_POWER_START, nullptr, 0);
        sleepUntil([] { return g_powerStarts.load() != 0; });
    }
    engine_stop();
    engine_setFramework(EngineFramework{});
    EXPECT_EQ(g_bootStarts.load(), 1);
    EXPECT_EQ(g_powerStarts.load(), 1);
    EXPECT_TRUE(logged("KelpMainTask"));
    EXPECT_TRUE(logged("MD_EVENT_VIDEO"));
}

// With the framework bound, drive C is a host-file drive rooted at the
// working folder that DevicePaths names (the test's own root), and it works.
TEST_F(KelpBinding, DriveCIsAHostDriveInTheWorkingFolder)
{
    engine_useKelplib();
    mpFile_init();
    MD_DRIVE_INFO drive{};
    ASSERT_EQ(mpFile_getDriveInfo(0, &drive), 1);
    ASSERT_NE(drive.pDevice, nullptr);
    const std::string work = zav::platform::DevicePaths::workDir() + "/";
    EXPECT_EQ(std::u16string(drive.pcszRootPath), std::u16string(work.begin(), work.end()));

    drive.pDevice->pcszRootPath = drive.pcszRootPath;  // what the drive table does
    intptr_t file = drive.pDevice->create(drive.pDevice, u"C:/port_probe.bin", 0, 3);
    ASSERT_NE(file, 0);
    EXPECT_EQ(drive.pDevice->close(drive.pDevice, file), 1);
    EXPECT_EQ(std::filesystem::file_size(work + "port_probe.bin"), 3u);
    EXPECT_EQ(drive.pDevice->remove(drive.pDevice, u"C:/port_probe.bin"), 1);
    EXPECT_FALSE(std::filesystem::exists(work + "port_probe.bin"));
    mpFile_term();
    engine_setFramework(EngineFramework{});
}

// An application's send of a local event answers what the hub did with it:
// a reported failure only for one the hub refuses or cannot store (a record
// longer than its length field holds, a negative length, a channel without
// local events, no session base yet), whether collection is paused or not.
// One dropped while collection is paused (a format, an erase, the sync
// before power-off) is a drop the design intends: the send succeeds,
// nothing is stored and nothing is reported.
TEST_F(KelpBinding, ALocalEventFailsOnlyWhenTheHubRefusesIt)
{
    enginePolicy_set(basicPolicy());
    const std::vector<uint8_t> record(300, 0x5A);
    struct Case {
        const char* name;
        bool base;  // a power record has set the session base
        bool paused;
        int channel;
        int size;
        int answer;
        bool stored;
    };
    const Case cases[] = {
        {"a trigger", true, false, kCanPowerChannel, 8, 1, true},
        {"a record key as long as a record holds", true, false, kCanGpsChannel, 255, 1, true},
        {"a trigger while paused", true, true, kCanPowerChannel, 8, 1, false},
        {"a record key while paused", true, true, kCanGpsChannel, 255, 1, false},
        {"longer than a record holds", true, false, kCanGpsChannel, 256, 0, false},
        {"longer than a record holds, while paused", true, true, kCanGpsChannel, 256, 0, false},
        {"a negative length", true, false, kCanPowerChannel, -1, 0, false},
        {"a channel without local events", true, false, 5, 8, 0, false},
        {"a channel without local events, while paused", true, true, 5, 8, 0, false},
        {"before the session base", false, false, kCanPowerChannel, 8, 0, false},
        {"before the session base, while paused", false, true, kCanPowerChannel, 8, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mhCan_reset();
        mhSys_setValue(SYSVAL_COLLECT_PAUSE, 0, 0);
        const uint8_t base[4] = {};
        if (c.base) {
            ASSERT_EQ(mhCan_updateEvent(CAN_INFO_STANDARD, kCanPowerChannel, 0, 4, base, 1000, 0, 0, 0), 1);
        }
        mhSys_setValue(SYSVAL_COLLECT_PAUSE, 0, c.paused ? 1 : 0);
        const size_t queued = FS_queueLength(0);
        clearLog();
        mfcKernel_reportError("", MD_ERR_NONE, "test", __LINE__);
        EXPECT_EQ(mfcCan_send(c.channel, kCanLocalEventId, record.data(), c.size), c.answer);
        EXPECT_EQ(mfcKernel_getLastError(), c.answer ? MD_ERR_NONE : MD_ERR_DEVICE_ERROR);
        EXPECT_EQ(logCount("[ERR]"), c.answer ? 0 : 1);
        EXPECT_EQ(logCount("Could not send Diagnostic Trable Code"), c.answer ? 0 : 1);
        if (c.answer && !c.stored) {
            EXPECT_EQ(log(), std::vector<std::string>{});  // the pause is no fault
        }
        EXPECT_EQ(FS_queueLength(0), queued + (c.stored ? 1 : 0));
    }
    mhSys_setValue(SYSVAL_COLLECT_PAUSE, 0, 0);
}
