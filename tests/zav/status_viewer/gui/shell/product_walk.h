#pragma once

// The times of the product walk: the driver preloaded into the product
// (product_walk_driver.cpp) pauses and waits by them, and the test that runs
// it (product_walk_test.cpp) waits as long as the walk may take by them.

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

// The driver's waits, each for an event, each with a deadline after which
// the walk says what never came and goes on:
// the main window's menu page after the product's start,
inline constexpr int kStartDeadlineMs = 120000;
// a display tick (1 s) of the window while a page is shown,
inline constexpr int kTickDeadlineMs = 10000;
// the paint of a page or popup just shown,
inline constexpr int kPaintDeadlineMs = 10000;
// the ECU reprogramming run's line in its package's history.
inline constexpr int kEcuRunDeadlineMs = 30000;

inline int powerChartMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("ZAV_WALK_POWER_CHART_MS", &ok);
    return ok && ms >= 0 ? ms : kDefaultPowerChartMs;
}

// The longest the walk may go without a "walk: " line: each wait above and
// each time on screen ends right before a line, but for the paint of the
// last page's last popup, which the menu page's display tick follows.
inline int quietLimitMs()
{
    return std::max(
        {kStartDeadlineMs, kEcuRunDeadlineMs, powerChartMs(), kStreamMs, kChartMs, kPaintDeadlineMs + kTickDeadlineMs});
}

}  // namespace zav::walk
