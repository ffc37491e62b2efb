#pragma once

// The engine's log output. Every engine line goes through engLog(), which
// prints it with util_print (one whole line, never interleaved) and, when an
// observer is installed, hands the same text to it. The observer exists so
// that tests can check the lines a behaviour produces.

#include <functional>
#include <string>

void engLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

using EngineLogObserver = std::function<void(const std::string& line)>;

// Installs (or, with an empty function, removes) the observer. The observer is
// called on the logging thread, outside any engine lock.
void engLog_setObserver(EngineLogObserver observer);

// Turns the printing of engine lines on or off (benchmarks silence it).
void engLog_setPrinting(bool on);
