#pragma once

// A device clock whose two clocks only a test moves: advance() moves both, as
// time passing does; stepWall() moves the wall clock alone, as the product's
// time sync, a network time service or a user setting the clock does. Header
// only; ScopedDeviceClock puts one in the platform's place for a scope.

#include "platform/clock.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>

namespace zav::test {

class SteppedClock : public platform::Clock {
public:
    SteppedClock(int64_t wallUs, int64_t bootUs) : m_wallUs(wallUs), m_bootUs(bootUs) {}

    platform::LocalDateTime now() const override
    {
        const std::time_t seconds = static_cast<std::time_t>(m_wallUs.load() / 1000000);
        std::tm tm{};
        localtime_r(&seconds, &tm);
        return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    }
    bool setNow(const platform::LocalDateTime&) override { return false; }
    int64_t wallMicros() const override { return m_wallUs.load(); }
    int64_t bootMicros() const override { return m_bootUs.load(); }

    void advance(int64_t us)
    {
        m_wallUs.fetch_add(us);
        m_bootUs.fetch_add(us);
    }
    void stepWall(int64_t us) { m_wallUs.fetch_add(us); }

private:
    std::atomic<int64_t> m_wallUs;
    std::atomic<int64_t> m_bootUs;
};

class ScopedDeviceClock {
public:
    explicit ScopedDeviceClock(std::shared_ptr<platform::Clock> clock)
        : m_previous(platform::Clock::setInstance(std::move(clock)))
    {}
    ~ScopedDeviceClock() { platform::Clock::setInstance(m_previous); }
    ScopedDeviceClock(const ScopedDeviceClock&) = delete;
    ScopedDeviceClock& operator=(const ScopedDeviceClock&) = delete;

private:
    std::shared_ptr<platform::Clock> m_previous;
};

}  // namespace zav::test
