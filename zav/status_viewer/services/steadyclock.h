#pragma once

// Milliseconds of the steady clock, which never steps back: the time base
// the command link's connection time and the data hub's signal-list marks
// share.

#include <QtGlobal>

#include <chrono>

namespace zav::viewer {

inline qint64 steadyMs()
{
    using namespace std::chrono;
    return static_cast<qint64>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace zav::viewer
