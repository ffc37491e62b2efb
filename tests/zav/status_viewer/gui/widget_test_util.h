#pragma once

// Helpers shared by the widget tests: the status block and its controller,
// a top-level host window, presses at widget positions and slot calls.

#include "common/status_block.h"
#include "zavControl/zavcontroller.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

namespace widgettest {

// The status block and its controller, made once per test program.
inline SHARED_STATUS_s* statusBlock()
{
    static SHARED_STATUS_s* block = [] {
        SHARED_STATUS_s* b = openSharedMemory();
        static ZAVController controller;
        return b;
    }();
    return block;
}

// A 1024 x 600 top-level window that hosts the widget under test.
class Host : public QWidget {
public:
    Host() { resize(1024, 600); }
};

// Calls a (possibly private) slot by name, as its timer or button would.
inline void invoke(QObject* object, const char* slot)
{
    const bool ok = QMetaObject::invokeMethod(object, slot, Qt::DirectConnection);
    if (!ok)
        qFatal("no slot %s", slot);
}

inline void press(QWidget* widget, QPoint pos)
{
    QMouseEvent event(QEvent::MouseButtonPress, pos, widget->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

inline void move(QWidget* widget, QPoint pos)
{
    QMouseEvent event(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

inline void release(QWidget* widget, QPoint pos)
{
    QMouseEvent event(QEvent::MouseButtonRelease, pos, widget->mapToGlobal(pos), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

}  // namespace widgettest
