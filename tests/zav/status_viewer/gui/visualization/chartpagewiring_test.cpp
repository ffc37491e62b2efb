// The chart pages' time-bar range (setTimeBarRange), also for a chart that
// holds no point yet and reports INT_MIN as its newest time.
#include "gui/visualization/chartpagewiring.h"

#include "gui/chartLib/cwtimeaxisscrollbar.h"

#include <gtest/gtest.h>

#include <limits>

TEST(ChartTimeBarRange, Table)
{
    constexpr int kWindowMs = 600000;
    constexpr int kNoPoint = std::numeric_limits<int>::min();
    struct Case {
        const char* name;
        int lastLiveMs;
        int span;
        int newest;
        int minimum;
        int maximum;
        int value;
    };
    // The rows fit minimum = lastLiveMs − window, floored at 0 (700000 − 600000 = 100000), and
    // maximum and value = newest − span (40000 − 30000 = 10000). A newest of INT_MIN puts maximum
    // and value on the minimum instead.
    const Case kCases[] = {
        {"inside the first window", 5000, 30000, 40000, 0, 10000, 10000},
        {"past the first window", 700000, 30000, 700000, 100000, 670000, 670000},
        {"no point yet", 0, 30000, kNoPoint, 0, 0, 0},
        {"no point yet, after a live sample", 700000, 30000, kNoPoint, 100000, 100000, 100000},
    };
    for (const Case& c : kCases) {
        CWTimeAxisScrollBar bar;
        setTimeBarRange(&bar, c.lastLiveMs, kWindowMs, c.span, c.newest);
        EXPECT_EQ(bar.minimum(), c.minimum) << c.name;
        EXPECT_EQ(bar.maximum(), c.maximum) << c.name;
        EXPECT_EQ(bar.value(), c.value) << c.name;
        // The page step equals the span in every row.
        EXPECT_EQ(bar.pageStep(), c.span) << c.name;
    }
}
