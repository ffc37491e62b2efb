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
class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalDateTime now() const = 0;
    // Returns false for an invalid date or when the clock refused it.
    virtual bool setNow(const LocalDateTime& time) = 0;

    static Clock& instance();
    static std::shared_ptr<Clock> setInstance(std::shared_ptr<Clock> clock);
};

class DesktopClock : public Clock {
public:
    LocalDateTime now() const override;
    bool setNow(const LocalDateTime& time) override;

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
