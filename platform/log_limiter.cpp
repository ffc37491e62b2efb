/*
 * Rate-limits a repeated log line: note() counts each occurrence, lets the first burst through,
 * then writes at most one line per interval and carries the count left out onto that line.
 * closeSeries() hands over a final skipped count once the series is quiet or ended, and every
 * limiter reads one shared clock that tests may replace.
 */
#include "platform/log_limiter.h"

namespace zav::platform {

namespace {

// A null pointer means the steady clock; the atomic lets tests swap clocks while other threads
// read it.
std::atomic<LogLimiter::ClockFunction> g_clock{nullptr};

}  // namespace

std::string LogLimiter::Verdict::suffix() const
{
    if (skipped == 0)
        return std::string();
    return " (" + std::to_string(skipped) + " more since the last line)";
}

LogLimiter::TimePoint LogLimiter::now()
{
    if (ClockFunction clock = g_clock.load(std::memory_order_acquire))
        return clock();
    return std::chrono::steady_clock::now();
}

LogLimiter::ClockFunction LogLimiter::setClock(ClockFunction clock)
{
    return g_clock.exchange(clock, std::memory_order_acq_rel);
}

LogLimiter::Verdict LogLimiter::note()
{
    const TimePoint at = now();
    std::lock_guard<std::mutex> lock(m_mutex);
    // The fault was away long enough (or the clock was swapped for one that
    // reads earlier): a new burst.
    if (m_occurrences > 0 && (at < m_lastOccurrence || at - m_lastOccurrence >= m_policy.quiet))
        m_burstLines = 0;
    ++m_occurrences;
    m_lastOccurrence = at;
    Verdict verdict;
    if (m_burstLines < m_policy.burst) {
        ++m_burstLines;
        verdict.log = true;
    } else {
        // With the default policy the sixth occurrence within a minute is written only once 10
        // seconds have passed since the last written line; until then each one adds to m_skipped.
        verdict.log = at - m_lastLine >= m_policy.interval;
    }
    if (!verdict.log) {
        ++m_skipped;
        return verdict;
    }
    verdict.skipped = m_skipped;
    m_skipped = 0;
    m_lastLine = at;
    return verdict;
}

std::uint64_t LogLimiter::closeSeries(bool ending)
{
    const TimePoint at = now();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_skipped == 0)
        return 0;
    // Without ending, the count is handed over only after quiet time without an occurrence, or
    // once the clock reads earlier than the last one.
    if (!ending && at >= m_lastOccurrence && at - m_lastOccurrence < m_policy.quiet)
        return 0;
    const std::uint64_t skipped = m_skipped;
    m_skipped = 0;
    return skipped;
}

void LogLimiter::reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_occurrences = 0;
    m_skipped = 0;
    m_burstLines = 0;
    m_lastLine = TimePoint{};
    m_lastOccurrence = TimePoint{};
}

std::uint64_t LogLimiter::occurrences() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_occurrences;
}

}  // namespace zav::platform
