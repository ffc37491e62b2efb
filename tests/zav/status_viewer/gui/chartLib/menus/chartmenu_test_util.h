#pragma once

// Helpers shared by the chart menus' tests: buttons and panels by object
// name, a press at a popup position, and a popup over a visible owner.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>

namespace chartmenutest {

inline QPushButton* button(QWidget* popup, const char* name)
{
    QPushButton* b = popup->findChild<QPushButton*>(QLatin1String(name));
    if (b == nullptr)
        ADD_FAILURE() << "no button " << name;
    return b;
}

inline QWidget* child(QWidget* popup, const char* name)
{
    return popup->findChild<QWidget*>(QLatin1String(name));
}

inline void pressAt(QWidget* widget, QPoint pos)
{
    QWidget* target = widget->childAt(pos);
    if (target == nullptr)
        target = widget;
    const QPoint local = target->mapFrom(widget, pos);
    QMouseEvent event(QEvent::MouseButtonPress, local, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
    QMouseEvent release(QEvent::MouseButtonRelease, local, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

// A visible owner with the popup sized over it, as the chart pages set it up.
template <typename Popup>
struct Owned {
    explicit Owned(QSize size = QSize(1024, 560))
    {
        owner.resize(size);
        popup = new Popup(&owner);
        popup->setGeometry(0, 0, size.width(), size.height());
        owner.show();
        popup->show();
    }
    QWidget owner;
    Popup* popup;
};

inline bool isOpenMark(QPushButton* b)
{
    return b->styleSheet().contains(QLatin1String("#00ff00"));
}

}  // namespace chartmenutest
