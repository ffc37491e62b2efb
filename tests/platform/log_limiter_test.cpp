#include "platform/log_limiter.h"

#include "support/fake_log_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using zav::platform::LogLimiter;
using namespace std::chrono_literals;

namespace {

// A burst of occurrences, all at one moment, after the clock moved on.
struct Burst {
    long long afterMs;
    int occurrences;
};

struct Case {
    const char* name;
    LogLimiter::Policy policy;
    std::vector<Burst> bursts;
    // One entry per line written, in order: the count of occurrences left
    // out before it.
    std::vector<std::uint64_t> lines;
};

const LogLimiter::Policy kDefault{};                      // 5 lines, then one per 10 s, fresh after 60 s
const LogLimiter::Policy kMinute{1, 60'000ms, 60'000ms};  // one line, then one a minute

const Case kCases[] = {
    {"a single fault writes its line", kDefault, {{0, 1}}, {0}},
    {"a few lines as they come", kDefault, {{0, 5}}, {0, 0, 0, 0, 0}},
    {"then nothing within the interval", kDefault, {{0, 1000}}, {0, 0, 0, 0, 0}},
    {"then one line per interval with the count", kDefault, {{0, 1000}, {10'000, 1}}, {0, 0, 0, 0, 0, 995}},
    {"not before the interval is over", kDefault, {{0, 6}, {9'999, 1}, {1, 1}}, {0, 0, 0, 0, 0, 2}},
    // A retry every second for a minute and a half: 5 + one per 10 s, each
    // carrying the 9 retries in between.
    {"a retry every second",
     kDefault,
     [] {
         std::vector<Burst> bursts{{0, 1}};
         for (int i = 1; i < 90; ++i)
             bursts.push_back({1000, 1});
         return bursts;
     }(),
     {0, 0, 0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9}},
    // 2,000 connections a second for 30 s: 5 lines, then one at 10 s and
    // one at 20 s.
    {"a flood of connections",
     kDefault,
     [] {
         std::vector<Burst> bursts{{0, 2000}};
         for (int i = 1; i < 30; ++i)
             bursts.push_back({1000, 2000});
         return bursts;
     }(),
     {0, 0, 0, 0, 0, 1995 + 9 * 2000, 1999 + 9 * 2000}},
    {"a fault back after a quiet minute starts a new burst", kDefault, {{0, 7}, {60'000, 3}}, {0, 0, 0, 0, 0, 2, 0, 0}},
    {"occurrences keep the quiet from starting", kDefault, {{0, 5}, {59'000, 3}, {59'000, 3}}, {0, 0, 0, 0, 0, 0, 2}},
    {"one line, then one a minute", kMinute, {{0, 24}, {30'000, 24}, {30'000, 1}, {59'999, 3}}, {0, 47}},
    {"without a burst, one line per interval", {0, 10'000ms, 60'000ms}, {{0, 3}, {10'000, 1}}, {0, 2}},
};

TEST(LogLimiter, BurstsAgainstAFakeClock)
{
    for (const Case& c : kCases) {
        zav::test::FakeLogClock clock;
        LogLimiter limiter(c.policy);
        std::vector<std::uint64_t> lines;
        int occurrences = 0;
        for (const Burst& burst : c.bursts) {
            clock.advance(std::chrono::milliseconds(burst.afterMs));
            for (int i = 0; i < burst.occurrences; ++i) {
                const LogLimiter::Verdict verdict = limiter.note();
                if (verdict.log)
                    lines.push_back(verdict.skipped);
                else
                    EXPECT_EQ(verdict.skipped, 0u) << c.name;
            }
            occurrences += burst.occurrences;
        }
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(limiter.occurrences(), std::uint64_t(occurrences)) << c.name;
    }
}

// The occurrences left out after the last line of a series are handed over
// once the series is over, for a closing line: every occurrence is counted
// in a line, the last ones too.
TEST(LogLimiter, TheLastCountOfASeriesIsHandedOverOnceItIsOver)
{
    struct SeriesCase {
        const char* name;
        std::vector<Burst> bursts;  // with the default policy
        long long afterMs;          // then the clock moves on
        bool ending;                // and the owner ends the series
        std::uint64_t closing;      // what closeSeries hands over
    };
    const SeriesCase kSeries[] = {
        {"nothing left out", {{0, 5}}, 60'000, false, 0},
        {"a series still going", {{0, 8}}, 59'999, false, 0},
        {"a quiet minute ends it", {{0, 8}}, 60'000, false, 3},
        {"its owner ends it", {{0, 8}}, 0, true, 3},
        {"the count went out on a line", {{0, 7}, {10'000, 1}}, 60'000, false, 0},
        {"what came after that line", {{0, 7}, {10'000, 1}, {1'000, 4}}, 60'000, false, 4},
    };
    for (const SeriesCase& c : kSeries) {
        zav::test::FakeLogClock clock;
        LogLimiter limiter;
        for (const Burst& burst : c.bursts) {
            clock.advance(std::chrono::milliseconds(burst.afterMs));
            for (int i = 0; i < burst.occurrences; ++i)
                limiter.note();
        }
        clock.advance(std::chrono::milliseconds(c.afterMs));
        const std::uint64_t closing = limiter.closeSeries(c.ending);
        EXPECT_EQ(closing, c.closing) << c.name;
        if (closing) {
            EXPECT_EQ(limiter.closeSeries(true), 0u) << c.name;  // handed over once
        }
    }
}

TEST(LogLimiter, TheSuffixCarriesTheCountLeftOut)
{
    const LogLimiter::Verdict none{true, 0};
    const LogLimiter::Verdict some{true, 995};
    EXPECT_EQ(none.suffix(), "");
    EXPECT_EQ(some.suffix(), " (995 more since the last line)");
}

TEST(LogLimiter, AnHourOfAFaultEverySecondWritesAboutOneLineInTen)
{
    zav::test::FakeLogClock clock;
    LogLimiter limiter;
    int written = 0;
    for (int second = 0; second < 3600; ++second) {
        // Three failing write-outs retried each second.
        for (int i = 0; i < 3; ++i)
            written += limiter.note().log ? 1 : 0;
        clock.advance(1s);
    }
    // Five lines in the first two seconds, then one every 10 s from the
    // 11th second on.
    EXPECT_EQ(written, 5 + 359);
}

TEST(LogLimiter, ACounterSharedByThreadsLosesNoOccurrence)
{
    zav::test::FakeLogClock clock;
    LogLimiter limiter;
    constexpr int kThreads = 4;
    constexpr int kEach = 5000;
    std::atomic<std::uint64_t> reported{0};
    std::atomic<int> lines{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                const LogLimiter::Verdict verdict = limiter.note();
                if (verdict.log) {
                    ++lines;
                    reported += 1 + verdict.skipped;
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(limiter.occurrences(), std::uint64_t(kThreads * kEach));
    EXPECT_EQ(lines.load(), 5);
    // One more line after the interval accounts for every occurrence.
    clock.advance(10s);
    const LogLimiter::Verdict last = limiter.note();
    ASSERT_TRUE(last.log);
    EXPECT_EQ(reported.load() + 1 + last.skipped, std::uint64_t(kThreads * kEach + 1));
}

TEST(LogLimiter, TheSteadyClockIsBackWhenTheFakeOneGoes)
{
    const auto before = std::chrono::steady_clock::now();
    {
        zav::test::FakeLogClock clock;
        EXPECT_GT(LogLimiter::now(), before + 24h);
    }
    const auto now = LogLimiter::now();
    EXPECT_GE(now, before);
    EXPECT_LE(now, std::chrono::steady_clock::now());
    // A limiter that saw the fake clock starts afresh on the real one.
    LogLimiter limiter;
    {
        zav::test::FakeLogClock clock;
        for (int i = 0; i < 6; ++i)
            limiter.note();
    }
    EXPECT_TRUE(limiter.note().log);
}

}  // namespace
