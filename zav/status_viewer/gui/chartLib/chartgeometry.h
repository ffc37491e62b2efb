#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cmath>

// The column geometry that the graph and the time axis share, so every
// sample column of a graph lines up with the same x on the axis below it.
//
// columns = timeSpan / timeStep sample columns are laid right to left from
// x = width - 1. With at least one pixel per column, each column gets
// pxPerCol pixels (step 1); otherwise `step` consecutive samples share one
// pixel column. A geometry is invalid (nothing is drawn) for a time step or
// span that gives no column, or a widget under 2 pixels wide.
struct ChartColumns {
    int columns = 0;
    int pxPerCol = 0;
    int step = 1;
    bool valid = false;
};

inline ChartColumns chartColumns(int timeSpan, int timeStep, int width)
{
    ChartColumns g;
    if (timeStep <= 0 || timeSpan < timeStep || width < 2)
        return g;
    g.columns = timeSpan / timeStep;
    g.pxPerCol = int(std::floor(double(width - 1) / g.columns));
    g.step = 1;
    if (g.pxPerCol < 1) {
        g.step = int(std::ceil(double(g.columns) / (width - 1)));
        g.pxPerCol = int(std::floor(double(width - 1) * g.step / g.columns));
    }
    g.valid = g.pxPerCol >= 1;
    return g;
}

// The first countdown of a walk from endTime: samples of one pixel column
// are counted down from `step`, aligned to absolute time so a column always
// holds the same samples as the data scroll.
inline int chartFirstCountdown(int time, int timeStep, int step)
{
    const int r = (time / timeStep + 1) % step;
    return r > 0 ? r : step;
}

// A painter row for a value, truncated toward zero like the plain cast but
// bounded, so a NaN, an infinity or a far-off value never reaches an int
// conversion out of range. NaN lands far below the widget.
inline int chartRow(double row)
{
    constexpr double kLimit = 1.0e6;
    if (std::isnan(row))
        return int(kLimit);
    return int(std::clamp(row, -kLimit, kLimit));
}
