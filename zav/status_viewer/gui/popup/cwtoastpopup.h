#pragma once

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
// A toast only informs: its box lets every tap through to the widget below.
// Toasts that meet stay readable: a toast whose text equals one still shown
// takes that one's place (the older one goes at once, so a message that
// repeats stays up once, for its full time), and any other toast is stacked
// above those shown, the oldest giving way when the stack would reach the
// top bar.
class CWToastPopup : public QObject {
    Q_OBJECT
public:
    // intervalT: display time in ms, 0 for the default of 5 s.
    CWToastPopup(QWidget* parent, const QString& text, int intervalT = 0);

    void showPopup();

    // Box of a toast text in its parent: width text + 60, height text + 40,
    // x = 512 - width / 2, y = 405 + height / 2. A toast alone is shown
    // there; stacked ones keep its width and height.
    static QRect boxFor(const QString& text);

    QLabel* label() const { return m_label.data(); }
    int displayTime() const { return m_displayTime; }
    QString text() const { return m_text; }
    // True from showPopup() until it expires.
    bool isShowing() const { return m_showing; }

public slots:
    void testTime1();
    void testTime2();
    void testTime3();
    void expirePopup();

private:
    // The toasts of the same parent that are on screen, oldest first.
    QList<CWToastPopup*> shownSiblings() const;
    // Where the box goes so that it overlaps none of the shown toasts; an
    // empty rectangle when it fits nowhere below the top bar.
    QRect freePlace(const QList<CWToastPopup*>& shown) const;

    int m_displayTime = 0;
    QString m_text;
    bool m_showing = false;
    QPointer<QLabel> m_label;         // child of the parent widget, deleted on expiry
    QTimer* m_expiryTimer = nullptr;  // child
};
