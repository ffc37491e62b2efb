#pragma once

#include "gui/shell/en_pages.h"
#include "common/server_defaults.h"
#include "platform/log_limiter.h"
#include "services/orva.h"

#include <QMainWindow>
#include <QMap>
#include <QString>
#include <QTranslator>

class CWExitPopup;
class CWIndicator;
class CWMsgPopup;
class CWPageCANRxTx;
class CWPageEcuReprogram;
class CWPageEventLog;
class CWPageExtModuleInfo;
class CWPageFunctionInspection;
class CWPageHiddenMenu;
class CWPageHome;
class CWPageInformation;
class CWPageLaunch;
class CWPageMenu;
class CWPageNetwork;
class CWPagePolicySetting;
class CWPagePowerManager;
class CWPageSetting;
class CWPageStatus;
class CWPageVisualization;
class CWQPopup;
class CWShutdownAfterIgnitionOff;
class CWVirtualKeyboard;
class IPage;
class ORVA;
class PowerOffGuard;
class QKeyEvent;
class QTimer;
class TcpServer;
class cwPageLoading;
class cwUpdateFirmware;

namespace Ui {
class MainWindow;
}

// What a screenshot came to: the file's name below the application folder
// ("screenshot/<yyyyMMdd_hhmmss>.png"), or why it was not written.
struct ScreenshotResult {
    bool saved = false;
    QString name;
    QString error;
};

// The decisions of the display tick that need no widget: the battery and
// ignition machine and the storage warnings. The main window feeds them the
// readings once a second and carries out the actions they return.
class ShellWarnings {
public:
    enum Action {
        IgnitionCountdownStart,  // ignStateChangedAction(false)
        IgnitionCountdownStop,   // ignStateChangedAction(true)
        AccCountdownStart,       // accStateChangedAction(false)
        AccCountdownStop,        // accStateChangedAction(true)
        BatteryPopupHide,        // auto-confirm off, hide the battery popup
        BatteryPopup15,          // show the 15 % warning
        BatteryPopup5,           // show the 5 % warning with auto-confirm
        InternalStoragePopup,    // show the internal-memory warning
        SdStoragePopup,          // show the SD-card warning
    };

    // One pass of the battery and power-input rules.
    QList<Action> battery(int state, int level, bool ign1, bool acc);
    // One pass of the storage rules (shares in percent).
    QList<Action> storage(double internalPercent, double sdPercent);
    // The setting page changed the shutdown time: the ACC-off countdown is
    // disarmed until the next ACC-off detection.
    void clearAccOff() { m_accOff = false; }

    bool battery15Shown() const { return m_battery15; }
    bool battery5Shown() const { return m_battery5; }
    bool ignitionOffArmed() const { return m_ignitionOff; }
    bool accOffArmed() const { return m_accOff; }

private:
    bool m_battery15 = false;
    bool m_battery5 = false;
    bool m_ignitionOff = false;
    bool m_accOff = false;
    bool m_internalWarned = false;
    bool m_sdWarned = false;
};

// What the window may change from its defaults (tests run several windows
// side by side on free ports).
struct MainWindowOptions {
    quint16 liveDataPort = kLiveDataLinkPort;  // 0: any free port
};

// The one top-level window: the top bar over the stack of the sixteen
// pages, the global popups, the shell's timers, the on-screen keyboard, the
// translator and the live-data server. Pages never show each other: they
// ask through their reqChangePage signals and the window switches.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    MainWindow(QWidget* parent, const MainWindowOptions& options);
    ~MainWindow() override;

    // The page at a stack index (the first child of its container), or null
    // outside 0-15.
    IPage* page(int index) const;
    EN_PAGES currentPage() const;
    EN_PAGES previousPage() const { return EN_PAGES(m_previousPage); }
    // The target of the back button from the current page, or -1 to stay;
    // may act on the visualization page (save presets, show its chart).
    int backTarget();

    // The notice a start gives about orva.config as the settings store found
    // it, in the language loaded now; empty when there is nothing to tell.
    // vehicleTaken is the VIN of the vehicle taken back from policy.info,
    // empty when none was: a file emptied, with lines dropped, or there but
    // without the vehicle's lines (a cut at a line end, a line removed) is
    // told, naming the vehicle taken; a file that was not there is a fresh
    // start and told only by the log.
    static QString settingsNotice(const ORVA::SettingsDamage& damage, const QString& vehicleTaken);

    CWIndicator* indicator() const;
    TcpServer* liveDataServer() const { return m_tcpServer; }
    CWVirtualKeyboard* keyboard() const { return m_keyboard; }
    const ShellWarnings& warnings() const { return m_warnings; }
    bool powerOffStarted() const;
    QTimer* displayTimer() const { return m_displayTimer; }
    QTimer* powerValueTimer() const { return m_powerValueTimer; }
    QTimer* recordKeyTimer() const { return m_recordKeyTimer; }
    QTimer* secondKeyTimer() const { return m_secondKeyTimer; }
    CWMsgPopup* policyPopup() const { return m_policyPopup; }
    CWMsgPopup* batteryPopup() const { return m_batteryPopup; }
    CWMsgPopup* storagePopup() const { return m_storagePopup; }
    CWMsgPopup* calibrationPopup() const { return m_calibrationPopup; }
    CWExitPopup* exitPopup() const { return m_exitPopup; }
    CWShutdownAfterIgnitionOff* ignitionOffPopup() const { return m_ignitionOffPopup; }
    CWQPopup* updatePopup() const { return m_updatePopup; }
    cwUpdateFirmware* updater() const { return m_updater; }

public slots:
    void changePage(EN_PAGES enPage);
    void setChangePage();
    void focusChanged(QWidget* old, QWidget* now);
    void changeLange(int language);

    // Periodic work.
    void updateDisplay();
    void hidePopup();
    void updateChartPwrData();
    void activeKIVOMenu();
    void checkPolicyEmpty();
    void recBtnLongPressEvent();
    void accStateChangedAction(bool on);
    void ignStateChangedAction(bool on);
    void shutdownTimeChanged(int code);
    void syncBefPowerOff();
    void captureScreen();
    // A screenshot from the chart menu: saved as captureScreen() does, then
    // a toast names the file (or why there is none).
    void captureScreenForUser();

    // Engine-facing actions and cross-page wiring.
    void policyUpdateAction();
    void applyChangedPolicy();
    void sendPolicyUpdated();
    void vehicleChanged();
    void sendDbcListToZav();
    void sendPwdDbcListToZav();
    void sendAliveMsgToZAV();
    void sendTriggerDataToZAV(quint8 data);
    void sendFDToZAV(quint32 value);
    void sendSleepModeToZAV(bool sleep);
    void startEcuReprogramming(int state);
    void stopEcuReprogramming();
    void startUpdateFirm(int type, bool showPopup);
    void startOTAPopupUI();
    void updateReboot();
    void startLastVisualization();
    void startPwrLastVisualization();
    void startDaqThread();
    void setInitStorage(int storage);
    void showUnmountPopup(int value);
    void sdcardUnmount();
    void showToastPopup(QString text, int intervalT);
    // A toast the user must see (a damaged file was set aside): shown at
    // once when the window is on screen, else as soon as it first is.
    void showNoticeWhenShown(const QString& text, int intervalT);
    void recvEventFormLaunch(QString text);
    void reflashUi();

public:
    void switchTranslator(const QString& path);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private slots:
    // The exit popup's repeated power-off preparation; see the constructor.
    void sendByteFromExitPopup(int msgType, quint8 value);

private:
    // makeFolder: create the screenshot folder when it is missing.
    ScreenshotResult saveScreenshot(bool makeFolder);
    // Construction, in start-up order (buildWindow calls the rest).
    void buildWindow(const MainWindowOptions& options);
    void connectPageSignals();
    void handOutServices();
    void connectServiceSignals();
    void createDisplayTimers();
    void startLiveDataServer(const MainWindowOptions& options);
    // Tells the user what settingsNotice() says about orva.config as the
    // start found it.
    void showSettingsSalvage();
    void createKeyTimers();
    void createPopups();
    void initBoard();
    void enterLaunchPage();
    void prepareRecordDirectory();

    void checkExtModules();
    void applyWarnings(const QList<ShellWarnings::Action>& actions);
    void showPolicyResult(bool loaded);
    void sendSignalList(quint8 type, const char* function, const char* label, bool power);
    void sendByte(quint8 type, quint8 value);

    CWPageLaunch* launchPage() const;
    CWPageMenu* menuPage() const;
    CWPageHome* homePage() const;
    CWPageStatus* statusPage() const;
    CWPageEventLog* eventLogPage() const;
    CWPageNetwork* networkPage() const;
    CWPageSetting* settingPage() const;
    CWPageInformation* informationPage() const;
    CWPagePolicySetting* policySettingPage() const;
    CWPageVisualization* visualizationPage() const;
    CWPageHiddenMenu* hiddenMenuPage() const;
    CWPageExtModuleInfo* extModulePage() const;
    CWPageEcuReprogram* ecuReprogramPage() const;
    CWPagePowerManager* powerPage() const;
    CWPageCANRxTx* canRxTxPage() const;

    void showWaitingNotices();
    // Moves the popup that holds the line edit, if it is one that makes room
    // for the on-screen keyboard, out of the keyboard's way or back.
    void movePopupForKeyboard(QWidget* edit, bool keyboardShown);

    Ui::MainWindow* ui;
    ORVA* m_services = nullptr;
    // The VIN of the vehicle the settings took from policy.info when they
    // had lost it; empty when they had not (GUI thread).
    QString m_vehicleTakenFromPolicy;
    // Notices asked for before the window was first shown (GUI thread).
    QList<QPair<QString, int>> m_waitingNotices;
    bool m_shownOnce = false;
    CWVirtualKeyboard* m_keyboard = nullptr;
    QTimer* m_displayTimer = nullptr;
    QTimer* m_popupHideTimer = nullptr;
    QTimer* m_policyCheckTimer = nullptr;
    QTimer* m_powerValueTimer = nullptr;
    TcpServer* m_tcpServer = nullptr;  // no parent; deleted by the destructor
    CWShutdownAfterIgnitionOff* m_ignitionOffPopup = nullptr;
    CWMsgPopup* m_policyPopup = nullptr;
    CWMsgPopup* m_unmountPopup = nullptr;
    CWExitPopup* m_exitPopup = nullptr;
    CWQPopup* m_updatePopup = nullptr;
    int m_previousPage = PAGE_LAUNCH;
    CWMsgPopup* m_storagePopup = nullptr;
    CWMsgPopup* m_batteryPopup = nullptr;
    CWMsgPopup* m_calibrationPopup = nullptr;
    QTimer* m_recordKeyTimer = nullptr;
    QTimer* m_secondKeyTimer = nullptr;
    QTimer* m_powerMenuTimer = nullptr;
    cwPageLoading* m_loading = nullptr;
    ShellWarnings m_warnings;
    CWMsgPopup* m_sdCardPopup = nullptr;
    QTranslator m_translator;
    PowerOffGuard* m_powerOffGuard = nullptr;
    cwUpdateFirmware* m_updater = nullptr;  // child

    // State of the display tick kept across calls (GUI thread).
    int m_tickCount = 0;
    bool m_launchCheckDone = false;
    QMap<QString, int> m_extModules;  // present modules: serial text -> module id
    bool m_pwrModuleActive = false;
    // Screenshots that could not be written, for their log line (GUI thread).
    zav::platform::LogLimiter m_screenshotWriteFailures;
};
