#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

class QLabel;
class QWidget;

// What the arranger needs of a toast: its text, its box and the three
// changes of its display. The box is a child of the toast's parent; the
// arranger sets its geometry, the toast shows and hides it.
class ArrangedToast {
public:
    virtual QString text() const = 0;
    virtual QLabel* label() const = 0;
    // Where the box goes when nothing is in the way, in its parent.
    virtual QRect home() const = 0;
    // On screen with its display time running; fadeIn: from the first fade
    // step, else at full strength at once.
    virtual void startDisplay(bool fadeIn) = 0;
    // Out of sight, its time stopped, until the arranger finds it a place.
    virtual void waitForPlace() = 0;
    // Gone at once; the arranger has already let go of it.
    virtual void dismiss() = 0;

    virtual ~ArrangedToast() = default;
};

// Places the toasts of one window, made on first use as a child of the
// window and gone with it. GUI thread only, like every member.
//
// A toast never covers what the user must see to act. Its place is its home
// (CWToastPopup::boxFor); when another toast or an uncovered area (an open
// popup's panel, the on-screen keyboard, the text of a page-sized viewer) is
// there, it takes the free place nearest to home in the same column, the upper
// one of two at equal distance. Toasts that meet stay readable: a toast whose
// text equals one still alive takes over from it (the older one goes at once,
// so a message that repeats is shown once, for its full time), and when the
// toasts fill the screen the oldest on screen gives way. When it is the
// uncovered areas that leave no place, the toast waits, out of sight and with
// its time not running, until an area closes; toasts on screen move out of an
// area that opens over them, or wait the same way. At most kMaxWaitingToasts
// wait; beyond, the oldest waiting one goes.
class ToastArranger : public QObject {
    Q_OBJECT
public:
    // The arranger of widget's window.
    static ToastArranger* of(QWidget* widget);

    // Marks a widget toasts never cover while it is on screen. The mark goes
    // with the widget; the arranger of the window the widget shows in places
    // its toasts again whenever it shows, hides, moves or changes size.
    static void keepUncovered(QWidget* area);

    // Where a box whose own place is home goes, given the rectangles taken
    // (other toasts, uncovered areas; each is kept kToastGap pixels clear
    // above and below): home when it is free, else the free place of the
    // same column nearest to home inside bounds, the upper one at equal
    // distance; a null rectangle when there is none.
    static QRect freePlace(const QRect& home, const QList<QRect>& taken, const QRect& bounds);

    // A toast asks for its display: it takes over from a toast of the same
    // text, then is placed, waits, or makes the oldest on screen give way.
    void show(ArrangedToast* toast);
    // A toast whose time is over: its place is free for one that waits.
    void release(ArrangedToast* toast);
    // Places the live toasts again, oldest first, around the uncovered areas
    // there now: a waiting toast that finds a place is shown, a toast on
    // screen that finds none waits.
    void arrange();

    // The marked widgets of this window on screen, in window coordinates.
    QList<QRect> uncoveredAreas() const;
    // Shown and not yet expired, on screen or waiting.
    bool isLive(const ArrangedToast* toast) const;
    bool isWaiting(const ArrangedToast* toast) const;

    // Kept clear above and below every box and uncovered area.
    static constexpr int kToastGap = 6;
    // At most this many toasts of a window wait.
    static constexpr int kMaxWaitingToasts = 8;

private:
    class AreaMark;  // watches one marked widget; defined with the arranger

    struct LiveToast {
        ArrangedToast* toast;
        bool waiting;
    };

    explicit ToastArranger(QWidget* window);

    // A marked widget now shown in this window.
    void adoptArea(QWidget* area);
    void forgetArea(QWidget* area);
    void arrangeSoon();

    // Where a live toast counts as taking a place: waiting, or its box on
    // screen (a box somebody else took off the screen frees its place).
    static bool takesPart(const LiveToast& live);
    static bool isOnScreen(const LiveToast& live);
    // In window coordinates: a toast's home, the rows its parent offers
    // below the top bar, its box now.
    QRect homeOf(const ArrangedToast* toast) const;
    QRect boundsOf(const ArrangedToast* toast) const;
    QRect boxOf(const ArrangedToast* toast) const;
    void moveBox(ArrangedToast* toast, const QRect& inWindow) const;

    QList<QRect> onScreenBoxes() const;
    // Takes the toasts of this text off; whether one of them was on screen.
    bool takeOverFrom(const QString& text);
    QRect placeFor(const ArrangedToast* toast, const QList<QRect>& areas) const;
    // The place a toast finds once the oldest toasts on screen gave way.
    QRect giveWay(const ArrangedToast* toast, const QList<QRect>& areas);
    void dismissEntry(int index);
    void dropOldestWaiting();
    int indexOf(const ArrangedToast* toast) const;

    QWidget* m_window;
    QList<LiveToast> m_live;           // oldest first
    QList<QPointer<QWidget>> m_areas;  // the marked widgets shown in this window
};
