#pragma once

#include <QWidget>

class QTimer;

namespace Ui {
class CWExitPopup;
}

// "Shut the system down?": shown by the main window when the status block's
// shut-down request byte reads 1. Yes answers the request, asks for the
// power-off (powerOffSignal) and ends the event loop; cancel answers the
// request and hides. Once armed, its power-off timer repeats the power-off
// preparation command to the engine until the popup is destroyed.
class CWExitPopup : public QWidget {
    Q_OBJECT
public:
    // Message type of the engine's power-off preparation command.
    static constexpr int kMsgPowerOffSync = 9;

    explicit CWExitPopup(QWidget* parent = nullptr);
    ~CWExitPopup() override;

    void showPopup();
    // kind 0, 1, 2: repeat every 1, 3 or 5 minutes; any other kind: no change.
    void startPowerOffTimer(int kind);
    void retranslate();

    // Interval of a power-off timer kind in ms, or 0 for an unknown kind.
    static int powerOffIntervalMs(int kind);

signals:
    void powerOffSignal();
    // Asks the command link to send a one-byte command to the engine
    // (MSG_POWER_OFF_SYNC with 1 from the power-off timer).
    void reqSendToZavByte(int msgType, quint8 value);

protected:
    // A language loaded after the popup was built reaches it here.
    void changeEvent(QEvent* event) override;

private slots:
    void btnCancleClicked();
    void btnOkClicked();
    void poweroff_timeout();

private:
    Ui::CWExitPopup* ui;      // owned
    QTimer* m_powerOffTimer;  // child
};
