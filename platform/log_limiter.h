#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace zav::platform {

// Limits a log line that a fault repeats (a write that fails on every retry,
// a neighbour that connects without end): the first `burst` occurrences are
// logged as they come; after them at most one per `interval`, and that line
// carries the count of the occurrences left out since the line before it.
// An occurrence after `quiet` without any starts afresh with a new burst, so
// a fault that comes back hours later shows its first lines again.
//
// Lines written over any stretch of time T: at most burst + T / interval
// while the fault lasts. The count of the occurrences left out rides on the
// next line written; when the fault stops, closeSeries() hands over the last
// count for a closing line once the series is over (`quiet` without an
// occurrence, or its owner ends it), so every occurrence is counted in a
// line.
//
// One limiter per kind of line, kept at the place that logs it (a static
// there, or a member of the object that logs). Every limiter reads the time
// from one clock, the steady clock unless a test put another in its place.
// Safe to call from any thread.
class LogLimiter {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using ClockFunction = TimePoint (*)();

    struct Policy {
        std::uint32_t burst = 5;
        std::chrono::milliseconds interval{10'000};
        std::chrono::milliseconds quiet{60'000};
    };

    // What to do with one occurrence.
    struct Verdict {
        bool log = false;           // write this occurrence's line
        std::uint64_t skipped = 0;  // occurrences left out since the last line written (when log)

        // " (N more since the last line)" when occurrences were left out,
        // else empty: appended to the line written.
        std::string suffix() const;
    };

    // Constant-initialised, so a limiter at namespace scope is ready before
    // any code runs.
    constexpr LogLimiter() = default;
    constexpr explicit LogLimiter(Policy policy) : m_policy(policy) {}

    // Counts one occurrence and says whether its line is written.
    Verdict note();
    // The count of the occurrences left out since the last line written,
    // once their series is over: no occurrence for the policy's quiet time,
    // or `ending` (the owner stops, e.g. its task ends). Handed over once,
    // for a closing line; 0 while the series goes on or when it left
    // nothing out.
    std::uint64_t closeSeries(bool ending = false);
    // Occurrences counted since construction or the last reset.
    std::uint64_t occurrences() const;
    // Forgets every occurrence: the next one starts a new burst (an engine
    // restart in one process).
    void reset();

    // The time every limiter reads.
    static TimePoint now();
    // Puts another clock in the steady clock's place (null: the steady
    // clock again); returns the one it replaces.
    static ClockFunction setClock(ClockFunction clock);

private:
    const Policy m_policy{};
    mutable std::mutex m_mutex;
    std::uint64_t m_occurrences = 0;  // guarded by m_mutex
    std::uint64_t m_skipped = 0;      // guarded by m_mutex
    std::uint32_t m_burstLines = 0;   // guarded by m_mutex; lines of the current burst
    TimePoint m_lastLine{};           // guarded by m_mutex
    TimePoint m_lastOccurrence{};     // guarded by m_mutex
};

// Puts a clock in the limiters' place for one scope (tests).
class ScopedLogLimiterClock {
public:
    explicit ScopedLogLimiterClock(LogLimiter::ClockFunction clock) : m_previous(LogLimiter::setClock(clock)) {}
    ~ScopedLogLimiterClock() { LogLimiter::setClock(m_previous); }
    ScopedLogLimiterClock(const ScopedLogLimiterClock&) = delete;
    ScopedLogLimiterClock& operator=(const ScopedLogLimiterClock&) = delete;

private:
    LogLimiter::ClockFunction m_previous;
};

}  // namespace zav::platform
