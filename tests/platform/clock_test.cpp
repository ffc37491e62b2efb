#include "platform/clock.h"
#include "support/event_wait.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include <ctime>

using zav::platform::DesktopClock;
using zav::platform::LocalDateTime;

TEST(LocalDateTime, Validity)
{
    struct Case {
        LocalDateTime time;
        bool valid;
    };
    const Case cases[] = {
        {{2024, 2, 29, 23, 59, 59}, true}, {{2023, 2, 29, 0, 0, 0}, false},  {{2100, 2, 29, 0, 0, 0}, false},
        {{2000, 2, 29, 0, 0, 0}, true},    {{2024, 4, 31, 0, 0, 0}, false},  {{2024, 13, 1, 0, 0, 0}, false},
        {{2024, 1, 1, 24, 0, 0}, false},   {{1969, 12, 31, 0, 0, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.time.isValid(), c.valid) << c.time.year << "-" << c.time.month << "-" << c.time.day;
}

TEST(DesktopClock, SettingTheClockIsRecordedAndSeenWithoutTouchingTheHost)
{
    DesktopClock clock;
    const std::time_t hostBefore = std::time(nullptr);
    const LocalDateTime wanted{2031, 7, 15, 10, 20, 30};

    ASSERT_TRUE(clock.setNow(wanted));
    const LocalDateTime now = clock.now();
    EXPECT_EQ(now.year, 2031);
    EXPECT_EQ(now.month, 7);
    EXPECT_EQ(now.day, 15);
    EXPECT_EQ(now.hour, 10);
    EXPECT_LE(now.second + 60 * now.minute - (30 + 60 * 20), 5);

    ASSERT_EQ(clock.requests().size(), 1u);
    EXPECT_EQ(clock.requests().front(), wanted);
    EXPECT_LT(std::time(nullptr) - hostBefore, 3600);  // the host clock did not move

    EXPECT_FALSE(clock.setNow({2031, 2, 30, 0, 0, 0}));
    EXPECT_EQ(clock.requests().size(), 1u);
}

// The two clocks of the engine's time: the wall clock follows the time set
// (on the desktop, as the offset now() reads); the boot clock does not.
TEST(DesktopClock, TheWallClockFollowsTheTimeSetAndTheBootClockDoesNot)
{
    DesktopClock clock;
    const int64_t bootBefore = clock.bootMicros();
    ASSERT_TRUE(clock.setNow({2031, 7, 15, 10, 20, 30}));
    std::tm wanted{};
    wanted.tm_year = 2031 - 1900;
    wanted.tm_mon = 6;
    wanted.tm_mday = 15;
    wanted.tm_hour = 10;
    wanted.tm_min = 20;
    wanted.tm_sec = 30;
    wanted.tm_isdst = -1;
    const int64_t wantedUs = int64_t{std::mktime(&wanted)} * 1000000;
    EXPECT_GE(clock.wallMicros(), wantedUs);
    EXPECT_LT(clock.wallMicros() - wantedUs, int64_t{3600} * 1000000);
    const int64_t bootAfter = clock.bootMicros();
    EXPECT_GE(bootAfter, bootBefore);
    EXPECT_LT(bootAfter - bootBefore, int64_t{3600} * 1000000);  // the years set are not on it
}

// A process that ends while a thread still reads the clock (the engine's bus
// when Qt exits because its X server went away) ends cleanly: the clock
// outlives the process's static objects. Run in a child, whose end the
// sanitizers of this tree would report.
TEST(Clock, AThreadReadingItWhileTheProcessEndsFindsItThere)
{
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        std::atomic<bool> reading{false};
        std::thread reader([&reading] {
            for (;;) {
                volatile int64_t now = zav::platform::Clock::instance().bootMicros();
                (void)now;
                reading.store(true);
            }
        });
        reader.detach();
        while (!reading.load())
            std::this_thread::yield();
        std::exit(0);  // the static objects go while the reader runs
    }
    // A child whose end goes wrong may also hang there.
    int status = 0;
    pid_t ended = 0;
    zav::test::sleepUntil([&] { return (ended = ::waitpid(child, &status, WNOHANG)) != 0; });
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the process did not end";
    }
    ASSERT_EQ(ended, child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
