#pragma once

#include <QString>
#include <QWidget>

#include <array>

class QMovie;
class QPushButton;

namespace Ui {
class CWStatusPopup;
}

// The measurement status popup of the collection status page: start and
// stop of the CCP/XCP, J1979 and diagnostic applications, the CCP/XCP
// trigger and the way to the ECU reprogramming page. A start or stop covers
// its button with a busy overlay until a refresh sees the application's run
// flag change (one beep) or kBusyRefreshLimit refreshes have passed.
// The popup polls nothing itself: the page's one-second refresh drives it.
class CWStatusPopup : public QWidget {
    Q_OBJECT
public:
    enum App { AppCcp = 0, AppJ1979 = 1, AppDiag = 2 };
    // Refreshes an unanswered request waits before the overlay goes: it
    // stays through three and goes at the fourth.
    static constexpr int kBusyRefreshLimit = 3;
    // How long the trigger's toast stays.
    static constexpr int kTriggerToastMs = 2000;

    explicit CWStatusPopup(QWidget* parent = nullptr);
    ~CWStatusPopup() override;

    // The refresh step, on each of the page's refreshes.
    void updateStatus();
    // app 1 CCP/XCP, 2 J1979, 3 diagnosis: enables that application's Start.
    void setAppAvailable(int app, bool available);
    void retranslate();

    bool isBusy(App app) const { return m_apps[app].busy; }
    // The toast after a trigger press: sent, or waiting for the engine.
    static QString triggerFeedback(bool engineConnected);

signals:
    void showEcuReprogramPage();

private slots:
    void btnCCPStartClicked();
    void btnCCPStopClicked();
    void btnJ1979StartClicked();
    void btnJ1979StopClicked();
    void btnDiagStartClicked();
    void btnDiagStopClicked();
    void btnCCPTriggerClicked();
    void btnEcuReprogramClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    // One application's controls and its wait for the engine.
    struct AppState {
        QPushButton* start = nullptr;
        QPushButton* stop = nullptr;
        QWidget* overlay = nullptr;
        QMovie* movie = nullptr;  // child of the popup
        quint8 commandType = 0;
        int current = 0;     // run flag at the last refresh
        int remembered = 0;  // run flag when the pending request was sent or last seen to change
        bool pending = false;
        bool busy = false;  // overlay shown
        int ticks = 0;      // refreshes counted in the current wait
    };

    void sendStartStop(App app, bool start);
    void refreshRunState(App app, int runFlag);
    void refreshTimeout(App app);
    void setBusy(App app, bool busy);

    Ui::CWStatusPopup* ui;  // owned
    std::array<AppState, 3> m_apps;
};
