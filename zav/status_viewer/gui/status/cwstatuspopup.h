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
// An application can be started only where its configuration file is in
// the application folder (configFile); for each that cannot, a note above
// the buttons says which file is missing, whether the application runs
// (Stop shown: a stop then is final) or not (its Start greyed).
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
    // app 1 CCP/XCP, 2 J1979, 3 diagnosis: enables that application's Start,
    // and notes why it is unavailable when it is.
    void setAppAvailable(int app, bool available);
    void retranslate();

    // The file in the application folder that an application's Start needs.
    static QString configFile(App app);
    // The note on an application whose Start is unavailable.
    static QString startUnavailableNote(App app);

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
        bool busy = false;      // overlay shown
        int ticks = 0;          // refreshes counted in the current wait
        bool available = true;  // its configuration file was there at the last look
    };

    void sendStartStop(App app, bool start);
    void refreshRunState(App app, int runFlag);
    void refreshTimeout(App app);
    void setBusy(App app, bool busy);
    // The notes of the applications that cannot start, in button order.
    void showStartNotes();

    Ui::CWStatusPopup* ui;  // owned
    std::array<AppState, 3> m_apps;
};
