#pragma once

#include "gui/popup/toastarranger.h"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

class QTimer;
class QWidget;

// A short text in a rounded box in the lower half of the screen. Made per
// request with the window as parent; it fades in over 300 ms, fades out over
// the last 200 ms of its display time and then deletes itself (its label
// included). Several toasts may be alive at once: where each box goes, and
// when a box waits or gives way, is for the arranger of the toast's window
// (ToastArranger). The toast keeps its label, its timer and its fade.
//
// A toast only informs: its box lets every tap through to the widget below.
class CWToastPopup : public QObject, public ArrangedToast {
    Q_OBJECT
public:
    // intervalT: display time in ms, 0 for the default of 5 s.
    CWToastPopup(QWidget* parent, const QString& text, int intervalT = 0);
    ~CWToastPopup() override;

    // Hands the toast to the arranger of its window, which shows it.
    void showPopup();

    // Box of a toast text in its parent: width text + 60, height text + 40,
    // x = 512 - width / 2, y = 405 + height / 2. A toast alone is shown
    // there; others keep its width, height and x.
    static QRect boxFor(const QString& text);

    QLabel* label() const override { return m_label.data(); }
    int displayTime() const { return m_displayTime; }
    QString text() const override { return m_text; }
    QRect home() const override;

    void startDisplay(bool fadeIn) override;
    void waitForPlace() override;
    void dismiss() override;

public slots:
    // The fade's steps, each a style of the box, from light to dark:
    // testTime1 translucent grey, testTime2 translucent dark grey, testTime3
    // opaque dark grey. The fade-in runs 1, 2, 3 at 100, 200 and 300 ms; the
    // fade-out runs 2, 1 at 200 and 100 ms before the display time ends.
    void testTime1();
    void testTime2();
    void testTime3();
    // The display time is over: the box goes, and the toast with it.
    void expirePopup();

private:
    int m_displayTime = 0;
    QString m_text;
    QPointer<QLabel> m_label;            // child of the parent widget, deleted on expiry
    QTimer* m_expiryTimer = nullptr;     // child; runs only while the box is on screen
    QObject* m_fadeSteps = nullptr;      // child; the pending fade steps of this display,
                                         // deleted to drop them
    QPointer<ToastArranger> m_arranger;  // of the window, from showPopup on
};
