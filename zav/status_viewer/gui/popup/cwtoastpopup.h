#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QLabel>

class QTimer;
class QWidget;

// A short text in a rounded box in the lower half of the screen. Made per
// request with the window as parent; it fades in over 300 ms, fades out over
// the last 200 ms of its display time and then deletes itself (its label
// included). Several toasts may be alive at once.
//
// A toast only informs: its box lets every tap through to the widget below,
// and it never covers what the user must see to act. Its place is the one
// boxFor gives; when another toast or an uncovered area (keepUncovered: an
// open popup's panel, the on-screen keyboard) is there, it takes the free
// place nearest to that one in the same column, the upper one of two at
// equal distance. Toasts that meet stay readable: a toast whose text equals
// one still alive takes over from it (the older one goes at once, so a
// message that repeats is shown once, for its full time), and when the
// toasts fill the screen the oldest on screen gives way. When it is the
// uncovered areas that leave no place, the toast waits, out of sight and
// with its time not running, until an area closes; toasts on screen move out
// of an area that opens over them, or wait the same way.
class CWToastPopup : public QObject {
    Q_OBJECT
public:
    // intervalT: display time in ms, 0 for the default of 5 s.
    CWToastPopup(QWidget* parent, const QString& text, int intervalT = 0);

    void showPopup();

    // Box of a toast text in its parent: width text + 60, height text + 40,
    // x = 512 - width / 2, y = 405 + height / 2. A toast alone is shown
    // there; others keep its width, height and x.
    static QRect boxFor(const QString& text);

    // Where a box whose own place is home goes, given the rectangles taken
    // (other toasts, uncovered areas; each is kept kToastGap pixels clear
    // above and below): home when it is free, else the free place of the
    // same column nearest to home inside bounds, the upper one at equal
    // distance; a null rectangle when there is none.
    static QRect freePlace(const QRect& home, const QList<QRect>& taken, const QRect& bounds);

    // Marks a widget toasts never cover while it is on screen: the panel of a
    // popup, the on-screen keyboard. The toasts of its window are placed
    // again whenever it shows, hides, moves or changes size.
    static void keepUncovered(QWidget* area);
    // The marked widgets of parent's window on screen, in parent's
    // coordinates.
    static QList<QRect> uncoveredAreas(const QWidget* parent);
    // Places the toasts of parent again, oldest first, around the uncovered
    // areas there now: a waiting toast that finds a place is shown, a toast
    // on screen that finds none waits.
    static void arrangeToasts(QWidget* parent);

    QLabel* label() const { return m_label.data(); }
    int displayTime() const { return m_displayTime; }
    QString text() const { return m_text; }
    // True from showPopup() until it expires.
    bool isShowing() const { return m_showing; }
    // Shown, but out of sight until an uncovered area leaves it a place.
    bool isWaiting() const { return m_waiting; }

    // Kept clear above and below every box and uncovered area.
    static constexpr int kToastGap = 6;
    // At most this many toasts of a window wait; beyond, the oldest goes.
    static constexpr int kMaxWaitingToasts = 8;

public slots:
    void testTime1();
    void testTime2();
    void testTime3();
    void expirePopup();

private:
    // The toasts of the same parent that are alive (shown or waiting) and
    // whose box nobody else took off the screen, oldest first.
    QList<CWToastPopup*> liveSiblings() const;
    bool isOnScreen() const;
    QRect home() const;
    QRect bounds() const;
    // Runs the display from its start: the expiry timer and the fade steps
    // (the fade-in too when fadeIn), the box shown on top.
    void startDisplay(bool fadeIn);
    // Out of sight with the time stopped, until arrangeToasts finds a place.
    void waitForPlace();
    // Gone at once, without placing the others again.
    void dismiss();
    static void dropOldestWaiting(QWidget* parent);

    int m_displayTime = 0;
    QString m_text;
    bool m_showing = false;
    bool m_waiting = false;
    // Counts the runs of the display; a fade step of an earlier run is
    // dropped (GUI thread only, like every member).
    int m_run = 0;
    QPointer<QLabel> m_label;         // child of the parent widget, deleted on expiry
    QTimer* m_expiryTimer = nullptr;  // child
};
