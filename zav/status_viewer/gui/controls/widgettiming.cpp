/*
 * Holds one process-wide factor for widget timer intervals: a getter, a setter that turns a
 * non-positive factor into 1.0, and the scaling.
 */
#include "widgettiming.h"

#include <algorithm>
#include <cmath>

namespace zav::gui {
namespace {
double g_timeScale = 1.0;  // GUI thread only
}

double timeScale()
{
    return g_timeScale;
}

void setTimeScale(double scale)
{
    g_timeScale = scale > 0.0 ? scale : 1.0;
}

int scaledMs(int ms)
{
    if (ms <= 0 || g_timeScale == 1.0)
        return ms;
    // For example, 1 ms at 0.1 rounds to 0 and is raised to 1.
    return std::max(1, static_cast<int>(std::lround(ms * g_timeScale)));
}

}  // namespace zav::gui
