#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace zav::platform {

// A local date and time as the device clock keeps it.
struct LocalDateTime {
    int year = 1970;
    int month = 1;  // 1-12
    int day = 1;    // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool isValid() const;
    bool operator==(const LocalDateTime& o) const
    {
        return year == o.year && month == o.month && day == o.day && hour == o.hour && minute == o.minute &&
               second == o.second;
    }
};

// The device clock. Reading is always real; setting it changes the system
// clock only on the device. The desktop clock keeps the difference to the
// requested time as an offset, so the product sees the time it set while the
// machine's own clock stays untouched.
//
// Two clocks make the engine's time: the wall clock, which steps whenever it
// is set (setNow, a network time service, a user), and the boot clock, which
// never steps and also counts a machine asleep. Time stamps count on the
// boot clock; the wall clock is read once, for a session's base.
class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalDateTime now() const = 0;
    // Returns false for an invalid date or when the clock refused it.
    virtual bool setNow(const LocalDateTime& time) = 0;
    // Microseconds since 1970 on the wall clock, as now() reads it.
    virtual int64_t wallMicros() const;
    // Microseconds since the machine started, time asleep included
    // (CLOCK_BOOTTIME): never steps back, nor when the wall clock is set.
    virtual int64_t bootMicros() const;

    static Clock& instance();
    static std::shared_ptr<Clock> setInstance(std::shared_ptr<Clock> clock);
};

class DesktopClock : public Clock {
public:
    LocalDateTime now() const override;
    bool setNow(const LocalDateTime& time) override;
    int64_t wallMicros() const override;

    // Every accepted setNow() request, oldest first.
    std::vector<LocalDateTime> requests() const;

private:
    mutable std::mutex m_mutex;
    int64_t m_offsetSeconds = 0;            // guarded by m_mutex
    std::vector<LocalDateTime> m_requests;  // guarded by m_mutex
};

class DeviceClock : public Clock {
public:
    LocalDateTime now() const override;
    bool setNow(const LocalDateTime& time) override;
};

}  // namespace zav::platform
