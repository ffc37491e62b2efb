#pragma once

#include <QString>
#include <QWidget>

class QTimer;

namespace Ui {
class CWShutdownAfterIgnitionOff;
}

// The countdown shown while the ignition and accessory inputs are off. The
// delay comes from the ShutdownTimeout setting (choices 0..6) or choice 7
// (no secondary battery). The text counts the remaining time down once a
// second; at the end, or on "shut down now", it emits powerOffSignal().
// "Hide popup" only hides it: the countdown goes on.
class CWShutdownAfterIgnitionOff : public QWidget {
    Q_OBJECT
public:
    explicit CWShutdownAfterIgnitionOff(QWidget* parent = nullptr);
    ~CWShutdownAfterIgnitionOff() override;

    void setShutdownTime(int choice);
    void start();
    bool isCounting() const;
    void stopCounting();
    void showPopup();
    void retranslate();

    int choice() const { return m_choice; }
    int total() const { return m_total; }
    int elapsed() const { return m_elapsed; }

    // Countdown length in seconds of a delay choice (0 for 5, 6 and unknown).
    static int totalSeconds(int choice);
    // The remaining-time text: "%1min %2sec " above 60 s, else "%1sec ".
    static QString remainingText(int remainingSeconds);

signals:
    void powerOffSignal();
    void sleepModeSignal(bool isSleepMode);

private slots:
    void btnCancleClicked();
    void btnOkClicked();
    void powerOff();

private:
    QString messageFor(int choice) const;

    QString m_message;
    Ui::CWShutdownAfterIgnitionOff* ui;  // owned
    QTimer* m_countdownTimer;            // child
    int m_total = 0;
    int m_elapsed = 0;
    int m_choice = 0;
};
