#pragma once

// The engine's log output. Every engine line goes through engLog(), which
// prints it with util_print (one whole line, never interleaved) and, when an
// observer is installed, hands the same text to it. The observer exists so
// that tests can check the lines a behaviour produces.
//
// A line equal to the one printed just before is not printed again but
// counted: "last message repeated N times" follows when a different line
// comes, and after every kEngLogRepeatSummaryEvery repeats. The observer
// still sees every line.

#include <functional>
#include <string>

#include <cstdint>

inline constexpr std::uint64_t kEngLogRepeatSummaryEvery = 100000;

void engLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace zav::platform {
class LogLimiter;
}

// engLog for a fault line that repeats: counts the occurrence in lines and
// prints the line only when the limiter lets it, followed by the count of
// the occurrences left out since the last one printed.
void engLogLimited(zav::platform::LogLimiter& lines, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The word a count takes in a log line: one for a count of 1, else many
// ("1 record", "7 records"; "waits", "wait").
inline const char* engLog_plural(std::uint64_t count, const char* one, const char* many)
{
    return count == 1 ? one : many;
}

using EngineLogObserver = std::function<void(const std::string& line)>;

// Installs (or, with an empty function, removes) the observer. The observer is
// called on the logging thread, outside any engine lock.
void engLog_setObserver(EngineLogObserver observer);

// Turns the printing of engine lines on or off (benchmarks silence it).
void engLog_setPrinting(bool on);
