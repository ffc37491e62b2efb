/*
 * Formats engine log lines, prints them with runs of one line collapsed into counts, and hands
 * each line to an optional observer. Printing and observing are independent, so a silenced print
 * still reaches the observer. The observer lives in a shared_ptr: a call already under way keeps
 * its copy alive while another thread replaces or removes it. An atomic flag lets engLog skip the
 * observer lock when none is installed.
 */
#include "engine/core/engine_log.h"

#include "platform/log_limiter.h"
#include "platform/util_io.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace {

std::mutex g_observerMutex;
std::shared_ptr<EngineLogObserver> g_observer;  // guarded by g_observerMutex
std::atomic<bool> g_hasObserver{false};
std::atomic<bool> g_printing{true};

// A line printed again right after itself is counted instead: a flood of one
// failure writes one line and a count, not millions of lines.
std::mutex g_printMutex;
std::string g_lastPrinted;  // guarded by g_printMutex
uint64_t g_repeats = 0;     // guarded by g_printMutex

void printCounted(const char* line)
{
    std::lock_guard<std::mutex> lock(g_printMutex);
    if (g_lastPrinted == line) {
        // A line repeated 250000 times gives summaries at 100000 and 200000, then one for the
        // remaining 50000 when a different line comes.
        if (++g_repeats == kEngLogRepeatSummaryEvery) {
            util_print("last message repeated %llu times", static_cast<unsigned long long>(g_repeats));
            g_repeats = 0;
        }
        return;
    }
    // The repeats since the last summary are reported before the new line.
    if (g_repeats > 0)
        util_print("last message repeated %llu times", static_cast<unsigned long long>(g_repeats));
    g_repeats = 0;
    g_lastPrinted = line;
    util_print("%s", line);
}

}  // namespace

void engLog(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    // A line longer than 1023 characters is cut short; only a formatting error (a negative result)
    // drops it.
    int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length < 0)
        return;
    if (g_printing.load(std::memory_order_relaxed))
        printCounted(line);
    if (!g_hasObserver.load(std::memory_order_acquire))
        return;
    std::shared_ptr<EngineLogObserver> observer;
    {
        std::lock_guard<std::mutex> lock(g_observerMutex);
        observer = g_observer;
    }
    // The null check covers an observer removed between the flag load and the copy.
    if (observer && *observer)
        (*observer)(line);
}

void engLogLimited(zav::platform::LogLimiter& lines, const char* format, ...)
{
    // The occurrence is counted before formatting, so a suppressed line is never formatted.
    const zav::platform::LogLimiter::Verdict verdict = lines.note();
    if (!verdict.log)
        return;
    char line[1024];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length < 0)
        return;
    engLog("%s%s", line, verdict.suffix().c_str());
}

void engLog_setObserver(EngineLogObserver observer)
{
    std::lock_guard<std::mutex> lock(g_observerMutex);
    if (observer)
        g_observer = std::make_shared<EngineLogObserver>(std::move(observer));
    else
        g_observer.reset();
    // The release store pairs with the acquire load in engLog, so a seen flag implies a visible
    // observer.
    g_hasObserver.store(g_observer != nullptr, std::memory_order_release);
}

void engLog_setPrinting(bool on)
{
    g_printing.store(on, std::memory_order_relaxed);
}
