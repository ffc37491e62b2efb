#pragma once

#include "gui/chartLib/cwvalueaxis.h"

#include <QImage>
#include <QList>

namespace zav::test {

// The ink of a value-axis strip's labels, rendered offscreen: the columns
// left of its tick area (the 7 px at its right edge), row by row. Whether
// there is any, whether any touches the strip's left edge (a label cut
// there), and the heights of the runs of inked rows (one per label).
struct StripInk {
    bool any = false;
    bool atLeftEdge = false;
    QList<int> runHeights;
};

inline StripInk stripInk(CWValueAxis* axis)
{
    constexpr int kTickArea = 7;
    QImage image(axis->size(), QImage::Format_RGB32);
    axis->render(&image);
    StripInk ink;
    int run = 0;
    for (int y = 0; y < image.height(); ++y) {
        bool inked = false;
        for (int x = 0; x < image.width() - kTickArea; ++x) {
            if (image.pixelColor(x, y) == axis->getBackgroundColor())
                continue;
            inked = true;
            ink.atLeftEdge = ink.atLeftEdge || x < 2;
        }
        ink.any = ink.any || inked;
        if (inked) {
            ++run;
        } else if (run > 0) {
            ink.runHeights << run;
            run = 0;
        }
    }
    if (run > 0)
        ink.runHeights << run;
    return ink;
}

}  // namespace zav::test
