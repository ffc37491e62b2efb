#pragma once

// A clock for the log limiters that moves only when a test moves it. Header
// only: engine, framework and viewer tests all use it.

#include "platform/log_limiter.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace zav::test {

class FakeLogClock {
public:
    // Starts a day after where the last fake clock stopped, far past any
    // reading of the steady clock: every limiter sees a long quiet and
    // begins with a fresh burst.
    FakeLogClock() : m_swap(&FakeLogClock::read)
    {
        constexpr long long kBaseMs = 1'000'000'000'000'000;  // about 31,700 years
        constexpr long long kDayMs = 24LL * 3600 * 1000;
        s_ms.store(std::max(s_ms.load(), kBaseMs) + kDayMs);
    }

    void advance(std::chrono::milliseconds by) { s_ms.fetch_add(by.count()); }

private:
    static zav::platform::LogLimiter::TimePoint read()
    {
        return zav::platform::LogLimiter::TimePoint(std::chrono::milliseconds(s_ms.load()));
    }

    static inline std::atomic<long long> s_ms{0};
    zav::platform::ScopedLogLimiterClock m_swap;
};

}  // namespace zav::test
