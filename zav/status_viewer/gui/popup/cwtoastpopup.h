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
class CWToastPopup : public QObject {
    Q_OBJECT
public:
    // intervalT: display time in ms, 0 for the default of 5 s.
    CWToastPopup(QWidget* parent, const QString& text, int intervalT = 0);

    void showPopup();

    // Box of a toast text in its parent: width text + 60, height text + 40,
    // x = 512 - width / 2, y = 405 + height / 2.
    static QRect boxFor(const QString& text);

    QLabel* label() const { return m_label.data(); }
    int displayTime() const { return m_displayTime; }

public slots:
    void testTime1();
    void testTime2();
    void testTime3();
    void expirePopup();

private:
    int m_displayTime = 0;
    QPointer<QLabel> m_label;         // child of the parent widget, deleted on expiry
    QTimer* m_expiryTimer = nullptr;  // child
};
