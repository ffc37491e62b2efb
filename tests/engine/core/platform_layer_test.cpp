// The engine platform layer: log lines, hex dumps, CRC, flag semaphores,
// locks, sockets, the clock and the framework's file ports.

#include "engine_test_support.h"

#include "engine/core/platform_layer.h"
#include "platform/clock.h"
#include "platform/device_paths.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using namespace zav::test;

class PlatformLayer : public EngineTest {};

TEST_F(PlatformLayer, FrameworkLogLines)
{
    mhSys_printLog(kLogLevelError, "Proc", "text", "ERR_NAME", "file.cpp", 12);
    mhSys_printLog(kLogLevelWarning, "Proc", "warn", nullptr, nullptr, 0);
    mhSys_printLog(0x20000000u, "Proc", "msg", nullptr, nullptr, 0);
    const std::vector<std::string> lines = log();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "[ERR][Proc]text(file.cpp:12)");
    EXPECT_EQ(lines[1], "[WAR][Proc]warn");
    EXPECT_EQ(lines[2], "[MSG][Proc]msg");
}

TEST_F(PlatformLayer, HexDumpLinesAndLimit)
{
    uint8_t bytes[400];
    for (int i = 0; i < 400; ++i)
        bytes[i] = static_cast<uint8_t>(i);
    char text[2048];
    const int n16 = util_formatHexDump(bytes, 16, text, sizeof text);
    EXPECT_EQ(n16, 50);
    EXPECT_EQ(std::string(text, 6), "00 01 ");
    EXPECT_EQ(std::string(text + 48, 2), "\n\n");
    util_formatHexDump(bytes, 400, text, sizeof text);
    const std::string all(text);
    EXPECT_LE(all.size(), 1022u);
    EXPECT_EQ(std::count(all.begin(), all.end(), ' '), 334);  // bytes 0-333 shown
    EXPECT_EQ(all.substr(all.size() - 3), "4D ");
}

TEST_F(PlatformLayer, CrcMatchesZlib)
{
    const char data[] = "123456789";
    EXPECT_EQ(util_crc32(9, data), 0xCBF43926u);
    EXPECT_EQ(util_checkCrc(9, data, 0xCBF43926u), 1);
    EXPECT_EQ(util_checkCrc(9, data, 0), 0);
}

TEST_F(PlatformLayer, SemaphoresAreFlags)
{
    std::atomic<int> flag{0};
    msSys_semWait(&flag);
    EXPECT_EQ(flag.load(), 1);
    msSys_semDestroy(&flag);
    EXPECT_EQ(flag.load(), 0);
    msSys_semPost(&flag);
    EXPECT_EQ(flag.load(), 1);
    msSys_semPost(nullptr);
    EXPECT_TRUE(logged("msSys_semPost(116) value is NULL"));
    static MS_LOCK_s lazy;  // never initialised: the first lock sets it up
    EXPECT_EQ(msSys_lock(&lazy), 0);
    EXPECT_EQ(msSys_unlock(&lazy), 0);
}

// The framework's wake-up timer is a deadline: re-arming it is a store, the
// waiter is woken only when another thread moves the deadline earlier, and a
// deadline that passes unanswered comes round again after whole periods.
std::atomic<int> g_timerWakes{0};
void countTimerWake()
{
    ++g_timerWakes;
}

TEST_F(PlatformLayer, WakeUpTimerIsADeadlineThatWakesOnlyWhenItMovesEarlier)
{
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    g_timerWakes = 0;
    mpSys_setTimerWaiter(std::this_thread::get_id());
    mhSys_setTimerFunction(countTimerWake);
    // The waiter's own re-arms (the framework runs on it) never wake it.
    const Clock::time_point before = Clock::now();
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(mhSys_setTimer(3000), 0);
    const Clock::time_point deadline = mpSys_timerDeadline();
    EXPECT_GE(deadline, before + milliseconds(3000));
    EXPECT_LE(deadline, Clock::now() + milliseconds(3000));
    EXPECT_EQ(g_timerWakes.load(), 0);
    // Another thread: a later deadline is a store, an earlier one wakes.
    std::thread other([] {
        mhSys_setTimer(5000);
        mhSys_setTimer(6000);
        mhSys_setTimer(100);
    });
    other.join();
    EXPECT_EQ(g_timerWakes.load(), 1);
    // Not yet due: nothing expires. Past it: it moves on by whole periods.
    const Clock::time_point due = mpSys_timerDeadline();
    EXPECT_FALSE(mpSys_timerExpire(due - milliseconds(1)));
    EXPECT_TRUE(mpSys_timerExpire(due + milliseconds(250)));
    EXPECT_EQ(mpSys_timerDeadline(), due + milliseconds(300));
    mpSys_deleteTimer();
    EXPECT_EQ(mpSys_timerDeadline(), Clock::time_point::max());
    EXPECT_FALSE(mpSys_timerExpire(Clock::now()));
    mhSys_setTimerFunction(nullptr);
    mpSys_setTimerWaiter(std::thread::id());
}

TEST_F(PlatformLayer, ConnectToAClosedPortFailsQuietly)
{
    const int listener = msNet_socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(msNet_bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    msNet_close(listener);  // the port is now closed
    clearLog();
    const int socket = msNet_socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(msNet_connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address, 1), -1);
    msNet_close(socket);
    EXPECT_TRUE(log().empty());
}

TEST_F(PlatformLayer, LocalTimeGoesThroughThePlatformClock)
{
    auto clock = std::make_shared<zav::platform::DesktopClock>();
    auto previous = zav::platform::Clock::setInstance(clock);
    EXPECT_EQ(mhSys_setLocalTime(2031, 2, 3, 4, 5, 6), 1);
    MD_DATETIME now{};
    EXPECT_EQ(mhSys_getLocalTime(&now), 1);
    EXPECT_EQ(now.nYear, 2031);
    EXPECT_EQ(now.nMonth, 2);
    EXPECT_EQ(clock->requests().size(), 1u);
    EXPECT_EQ(mhSys_setLocalTime(2031, 13, 3, 4, 5, 6), 0);
    zav::platform::Clock::setInstance(previous);
}

TEST_F(PlatformLayer, HardwareStubsOnlyLog)
{
    mhSys_reboot();
    mhSys_kickDog();
    EXPECT_EQ(mhSys_setClock(1), 0);
    EXPECT_TRUE(logged("call mhSys_reboot"));
    EXPECT_TRUE(logged("call mhSys_kickDog"));
    EXPECT_TRUE(logged("call mhSys_setClock"));
    EXPECT_EQ(mhSys_getTickPeriod(), 1u);
}

TEST_F(PlatformLayer, FilePorts)
{
    // Drive C is rooted at the working folder DevicePaths names (a test's own
    // root here), not at the process's current folder.
    mpFile_init();
    MD_DRIVE_INFO drive{};
    EXPECT_EQ(mpFile_getDriveCount(), 1);
    ASSERT_EQ(mpFile_getDriveInfo(0, &drive), 1);
    EXPECT_EQ(drive.nCapacityKiB, 0x400000u);
    EXPECT_STREQ(drive.szName, "C");
    const std::string work = zav::platform::DevicePaths::workDir() + "/";
    EXPECT_EQ(std::u16string(drive.pcszRootPath), std::u16string(work.begin(), work.end()));
    EXPECT_EQ(drive.pDevice, nullptr);  // the engine alone links no framework device
    mpFile_term();
    EXPECT_EQ(mpFile_getDriveInfo(1, &drive), 0);
    EXPECT_TRUE(logged("mpFile_getDriveInfo"));
    MD_ROFS_INFO rofs{};
    ASSERT_EQ(mpFile_getRofsInfo(0, &rofs), 1);
    EXPECT_EQ(rofs.nSize, 0x2C0000u);
    EXPECT_EQ(mpFile_readRofs(0, nullptr, 0, 0), -1);
    EXPECT_EQ(std::u16string(mpFile_getDbRoot()), u"C:/DB/");
}
