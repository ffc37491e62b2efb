/*
 * Keeps one process-wide clock and converts between LocalDateTime, std::tm and epoch seconds.
 * instance() creates a DeviceClock or DesktopClock on first use, depending on ZAV_DEVICE_BUILD,
 * and setInstance() swaps in another clock. DesktopClock applies a seconds offset to every read,
 * while DeviceClock sets the system clock itself.
 */
#include "platform/clock.h"

#include "platform/util_io.h"

#include <ctime>
#include <sys/time.h>
#include <time.h>

namespace zav::platform {

namespace {

// The clock in force and its guard live as long as the process: threads
// still running while it ends (an end that did not stop the engine first,
// such as Qt's exit when its X server goes away) go on reading the clock.
std::mutex& instanceMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::shared_ptr<Clock>& instanceSlot()  // guarded by instanceMutex()
{
    static auto* slot = new std::shared_ptr<Clock>;
    return *slot;
}

LocalDateTime fromTm(const std::tm& tm)
{
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::tm toTm(const LocalDateTime& t)
{
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    // A tm_isdst of -1 lets mktime decide whether daylight saving applies to that local time.
    tm.tm_isdst = -1;
    return tm;
}

LocalDateTime localFromEpoch(std::time_t seconds)
{
    std::tm tm{};
    localtime_r(&seconds, &tm);
    return fromTm(tm);
}

constexpr int64_t kMicrosPerSecond = 1000000;

int64_t micros(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    // Nanoseconds are truncated to whole microseconds: tv_sec 2 and tv_nsec 1500 give 2000001.
    return int64_t{now.tv_sec} * kMicrosPerSecond + now.tv_nsec / 1000;
}

}  // namespace

bool LocalDateTime::isValid() const
{
    // February holds 29 here; isValid drops it to 28 in a non-leap year.
    static constexpr int kDaysInMonth[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1970 || year > 2105 || month < 1 || month > 12 || day < 1)
        return false;
    // Gregorian rule: 2000 is a leap year, 2100 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int days = month == 2 && !leap ? 28 : kDaysInMonth[month - 1];
    return day <= days && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60;
}

int64_t Clock::wallMicros() const
{
    return micros(CLOCK_REALTIME);
}

int64_t Clock::bootMicros() const
{
    return micros(CLOCK_BOOTTIME);
}

Clock& Clock::instance()
{
    std::lock_guard<std::mutex> lock(instanceMutex());
    std::shared_ptr<Clock>& instance = instanceSlot();
    // A default clock is made lazily, and again after setInstance(nullptr) has emptied the slot.
    if (!instance) {
#ifdef ZAV_DEVICE_BUILD
        instance = std::make_shared<DeviceClock>();
#else
        instance = std::make_shared<DesktopClock>();
#endif
    }
    return *instance;
}

std::shared_ptr<Clock> Clock::setInstance(std::shared_ptr<Clock> clock)
{
    std::lock_guard<std::mutex> lock(instanceMutex());
    // The old clock is moved out and returned, so the caller decides how long it lives.
    std::shared_ptr<Clock> previous = std::move(instanceSlot());
    instanceSlot() = std::move(clock);
    return previous;
}

LocalDateTime DesktopClock::now() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return localFromEpoch(std::time(nullptr) + m_offsetSeconds);
}

int64_t DesktopClock::wallMicros() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return micros(CLOCK_REALTIME) + m_offsetSeconds * kMicrosPerSecond;
}

bool DesktopClock::setNow(const LocalDateTime& time)
{
    if (!time.isValid())
        return false;
    std::tm tm = toTm(time);
    const std::time_t wanted = std::mktime(&tm);
    // mktime returns -1 when the local time cannot be represented.
    if (wanted == static_cast<std::time_t>(-1))
        return false;
    util_print("would set the clock to %04d-%02d-%02d %02d:%02d:%02d", time.year, time.month, time.day, time.hour,
               time.minute, time.second);
    std::lock_guard<std::mutex> lock(m_mutex);
    // The offset is measured from the real clock each time, so a later setNow replaces it rather
    // than adding to it: wanted 1000 with the clock at 990 gives 10, which each later read adds.
    m_offsetSeconds = static_cast<int64_t>(wanted) - static_cast<int64_t>(std::time(nullptr));
    m_requests.push_back(time);
    return true;
}

std::vector<LocalDateTime> DesktopClock::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

LocalDateTime DeviceClock::now() const
{
    return localFromEpoch(std::time(nullptr));
}

bool DeviceClock::setNow(const LocalDateTime& time)
{
    if (!time.isValid())
        return false;
    std::tm tm = toTm(time);
    const std::time_t wanted = std::mktime(&tm);
    if (wanted == static_cast<std::time_t>(-1))
        return false;
    // Only whole seconds are set, with microseconds at zero; settimeofday fails without the needed
    // privilege, and then false is returned.
    timeval tv{wanted, 0};
    return settimeofday(&tv, nullptr) == 0;
}

}  // namespace zav::platform
