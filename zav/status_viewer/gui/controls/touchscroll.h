#pragma once

#include <QScroller>

#ifdef ZAV_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace zav::gui {

// Lets a finger's drag scroll the viewport: a kinetic scroller on the left
// mouse button, as which the touch screen's presses arrive. Qt 5.15 keeps the
// small gesture recogniser it registers here until after its own end, once
// per call; a sanitizer build leaves that allocation out of its leak check
// (matching a suppression would start the symbolizer at every exit).
inline void grabTouchScrolling(QObject* viewport)
{
#ifdef ZAV_LEAK_CHECK
    __lsan::ScopedDisabler qtsOwnRecogniser;
#endif
    QScroller::grabGesture(viewport, QScroller::LeftMouseButtonGesture);
}

}  // namespace zav::gui
