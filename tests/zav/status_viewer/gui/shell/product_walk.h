#pragma once

// The times and lines of the product walk: the driver preloaded into the
// product (product_walk_driver.cpp) pauses and waits by them, and the test
// that runs it (product_walk_test.cpp) waits as long as the walk may take by
// them and reads the walk's lines by them.

#include "support/event_wait.h"

#include <QtGlobal>

#include <algorithm>

namespace zav::walk {

// Between two looks at what a step waits for.
inline constexpr int kPollMs = 100;
// The demo streams before the walk begins, and the launched chart draws
// (both go on for the rest of the walk: these are times on screen, not waits
// for something to happen).
inline constexpr int kStreamMs = 2000;
inline constexpr int kChartMs = 2000;
// The power chart's time on screen, unless ZAV_WALK_POWER_CHART_MS says
// otherwise (scripts/tsan.sh asks for a minute).
inline constexpr int kDefaultPowerChartMs = 3000;

// The driver's waits, each for an event that must come: each step of the
// product's start (the window's pages built one by one, the window shown, its
// menu page current), a display tick (1 s) of the window while a page is
// shown, the paint of a page or popup just shown, the ECU reprogramming run's
// line in its package's history. Each waits with the tests' one limit
// (zav::test::kEventWaitMs). One that runs out is a failure
// of the walk: the driver names what never came on a line that begins with
// kFailureLine, and the walk stops there with kStoppedLine, since every later
// step waits on the product as that one did and would only add noise and
// time. A step that finds no widget it needs says so on such a line too, and
// the walk goes on.
inline constexpr char kFailureLine[] = "walk: failed: ";
inline constexpr char kStoppedLine[] = "walk: stopped";

inline int powerChartMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("ZAV_WALK_POWER_CHART_MS", &ok);
    return ok && ms >= 0 ? ms : kDefaultPowerChartMs;
}

// The longest the walk may go without a "walk: " line: each wait above and
// each time on screen begins right after a line and ends right before one (a
// wait that runs out ends with its failure); the first line, that the
// application was created, comes at the start of the product's own code.
inline int quietLimitMs()
{
    return std::max({zav::test::kEventWaitMs, powerChartMs(), kStreamMs, kChartMs});
}

}  // namespace zav::walk
