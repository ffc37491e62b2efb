#pragma once

// Helpers shared by the widget tests: the status block and its controller,
// a top-level host window, presses at widget positions and slot calls.

#include "common/status_block.h"
#include "zavControl/zavcontroller.h"

#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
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

// A password field of a shown popup (editPassword with its btnShowPassword
// toggle): masked while typed, shown on request, masked again after the
// popup closed through closeButton.
inline void expectMaskedPasswordWithShowToggle(QWidget* popup, const char* closeButton)
{
    auto* edit = popup->findChild<QLineEdit*>(QStringLiteral("editPassword"));
    auto* show = popup->findChild<QPushButton*>(QStringLiteral("btnShowPassword"));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(show->focusPolicy(), Qt::NoFocus);  // the keyboard's target keeps the focus
    for (QChar ch : QStringLiteral("s3cret")) {   // as the on-screen keyboard types
        QInputMethodEvent event(QString(), {});
        event.setCommitString(QString(ch));
        QCoreApplication::sendEvent(edit, &event);
    }
    EXPECT_EQ(edit->text(), QStringLiteral("s3cret"));
    const QChar mask(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit));
    EXPECT_EQ(edit->displayText(), QString(6, mask));
    show->click();
    EXPECT_EQ(edit->displayText(), QStringLiteral("s3cret"));
    show->click();
    EXPECT_EQ(edit->displayText(), QString(6, mask));
    show->click();
    popup->findChild<QPushButton*>(QLatin1String(closeButton))->click();
    EXPECT_FALSE(show->isChecked());
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);  // the next network starts masked
}

}  // namespace widgettest
