#include "gui/shell/mainwindow.h"

#include "gui/shell/cwindicator.h"
#include "gui/service/cwpagecanrxtx.h"
#include "gui/ecu/cwpageecureprogram.h"
#include "gui/settings/cwpageeventlog.h"
#include "gui/status/cwpageextmoduleinfo.h"
#include "gui/service/cwpagefunctioninspection.h"
#include "gui/service/cwpagehiddenmenu.h"
#include "gui/home/cwpagehome.h"
#include "gui/settings/cwpageinformation.h"
#include "gui/shell/cwpagelaunch.h"
#include "gui/shell/cwpagemenu.h"
#include "gui/network/cwpagenetwork.h"
#include "gui/settings/cwpagepolicysetting.h"
#include "gui/power/cwpagepowermanager.h"
#include "gui/settings/cwpagesetting.h"
#include "gui/status/cwpagestatus.h"
#include "gui/visualization/cwpagevisualization.h"
#include "gui/visualization/cwvisualizationcanview.h"
#include "gui/service/cwupdatefirmware.h"
#include "gui/shell/ipage.h"
#include "gui/popup/cwexitpopup.h"
#include "gui/popup/cwmsgpopup.h"
#include "gui/popup/cwpageloading.h"
#include "gui/popup/cwpagepoweroffani.h"
#include "gui/popup/cwqpopup.h"
#include "gui/popup/cwshutdownafterignitionoff.h"
#include "gui/popup/cwtoastpopup.h"
#include "gui/shell/poweroffguard.h"
#include "gui/shell/shellservices.h"
#include "gui/virtualKeyboard/cwvirtualkeyboard.h"
#include "gui/images/widgets/widgetresources.h"
#include "services/appdir.h"
#include "ui_mainwindow.h"

#include "datahub/datamanager.h"
#include "datahub/measurementsources.h"
#include "links/deliveruserdata.h"
#include "services/devctl.h"
#include "services/orva.h"
#include "links/tcpserver.h"
#include "services/viewerlog.h"
#include "zavControl/zavcontroller.h"
#include "engine/policy/policy_info.h"
#include "common/monitor_frame.h"
#include "common/storage_mode.h"
#include "platform/clock.h"
#include "parser/visualization/dbcparser.h"
#include "platform/device_paths.h"
#include "platform/util_io.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QStackedWidget>
#include <QShowEvent>
#include <QTimer>

#include <optional>
#include <utility>

namespace {

constexpr int kPopupHideIntervalMs = 2000;
constexpr int kPolicyCheckIntervalMs = 10000;
constexpr int kPowerValueIntervalMs = 100;
constexpr int kPowerMenuIntervalMs = 1000;
constexpr int kRecordKeyIntervalMs = 60000;
constexpr int kSecondKeyIntervalMs = 10000;
constexpr int kPolicyPopupMs = 2000;
constexpr int kCalibrationPopupMs = 3000;
constexpr int kPortNoticeMs = 10000;
constexpr int kSettingsNoticeMs = 10000;
// The launch check fires on the tick whose count before incrementing
// exceeds this (the 122nd tick, about two minutes after start).
constexpr int kLaunchCheckTicks = 120;
constexpr double kStorageWarnPercent = 90.0;
// Shutdown-time code of a device without a secondary battery (300 s).
constexpr int kNoBatteryShutdownCode = 7;
// Screenshots go to this folder of the application folder.
constexpr char kScreenshotFolder[] = "screenshot";

const QString kVehicleSeparator = QStringLiteral("!#%&(@$^*)");

bool isLineEdit(QWidget* widget)
{
    return widget && widget->inherits("QLineEdit");
}

// The popups that make room for the on-screen keyboard while one of their
// line edits is typed into.
enum class KeyboardPopup { None, AddWifi, WifiPassword, ServerAddress, ServerPort };

// Which of those popups a line edit belongs to, told by the edit's name and
// its parent's.
KeyboardPopup keyboardPopupOf(QWidget* edit)
{
    const QString name = edit->objectName();
    const QString parentName = edit->parentWidget() ? edit->parentWidget()->objectName() : QString();
    if (name == QLatin1String("editSSID") ||
        (name == QLatin1String("editPassword") && parentName == QLatin1String("frmPassword")))
        return KeyboardPopup::AddWifi;
    if (name == QLatin1String("editPassword") && parentName == QLatin1String("frmEdit"))
        return KeyboardPopup::WifiPassword;
    if (parentName == QLatin1String("panIpPopup")) {
        if (name.startsWith(QLatin1String("edtIP_")))
            return KeyboardPopup::ServerAddress;
        if (name == QLatin1String("edtPort"))
            return KeyboardPopup::ServerPort;
    }
    return KeyboardPopup::None;
}

// The value of a power-supply signal that shows input (EN_POWER_INPUT): the
// B+ voltage, or 1 for an input that is on in the power-input word and 0 for
// one that is off. A stored signal whose input is none of these (a damaged
// layout file) has no value: its row stays empty and it draws no trace,
// rather than showing another input's state.
std::optional<double> powerSupplyValue(int input, double voltage, quint16 inputs)
{
    const auto bit = [inputs](quint16 mask) { return (inputs & mask) != 0 ? 1.0 : 0.0; };
    switch (input) {
    case PWR_INPUT_B_PLUS:
        return voltage;
    case PWR_INPUT_ACC:
        return bit(kPowerInputAcc);
    case PWR_INPUT_IGN1:
        return bit(kPowerInputIgn1);
    case PWR_INPUT_IGN2:
        return bit(kPowerInputIgn2);
    default:
        return std::nullopt;
    }
}

}  // namespace

// ---- ShellWarnings ----------------------------------------------------------

QList<ShellWarnings::Action> ShellWarnings::battery(int state, int level, bool ign1, bool acc)
{
    QList<Action> actions;
    if (state == kBackupBatteryDischarging && level == 0)
        return actions;  // no reading yet
    if (state == kBackupBatteryAbsent) {
        // No secondary battery: IGN1 alone drives the shutdown countdown.
        if (ign1 && m_ignitionOff) {
            m_ignitionOff = false;
            actions << IgnitionCountdownStop;
        } else if (!ign1 && !m_ignitionOff) {
            m_ignitionOff = true;
            actions << IgnitionCountdownStart;
        }
        return actions;
    }
    if (ign1) {
        if (m_battery15 || m_battery5) {
            m_battery15 = false;
            m_battery5 = false;
            actions << BatteryPopupHide;
        }
        if (m_accOff) {
            m_accOff = false;
            actions << AccCountdownStop;
        }
        return actions;
    }
    if (!m_accOff && !m_battery15 && !acc) {
        m_accOff = true;
        actions << AccCountdownStart;
    }
    if (state != kBackupBatteryDischarging)
        return actions;
    if (level > 15 && m_battery15) {
        m_battery15 = false;
    } else if (level >= 6 && level <= 15 && !m_battery15) {
        m_battery15 = true;
        actions << BatteryPopup15;
    } else if (level >= 1 && level <= 5 && !m_battery5) {
        m_accOff = true;
        actions << BatteryPopup5;
        m_battery5 = true;
    } else if (level > 5) {
        m_battery5 = false;
    }
    return actions;
}

QList<ShellWarnings::Action> ShellWarnings::storage(double internalPercent, double sdPercent)
{
    QList<Action> actions;
    const bool internalFull = internalPercent >= kStorageWarnPercent;
    const bool sdFull = sdPercent >= kStorageWarnPercent;
    if (internalFull || sdFull) {
        if (internalFull && !m_internalWarned) {
            actions << InternalStoragePopup;
            m_internalWarned = true;
        }
        if (sdFull && !m_sdWarned) {
            actions << SdStoragePopup;
            m_sdWarned = true;
        }
    } else {
        m_internalWarned = false;
        m_sdWarned = false;
    }
    return actions;
}

// ---- Construction -------------------------------------------------------------

MainWindow::MainWindow(QWidget* parent) : MainWindow(parent, MainWindowOptions()) {}

MainWindow::MainWindow(QWidget* parent, const MainWindowOptions& options) : QMainWindow(parent), ui(new Ui::MainWindow)
{
    // The SD card first: one in with the storage setting naming it is to get
    // every record from the launch, though it may be pulled before the
    // engine starts.
    ORVA::lookAtCardAtLaunch(shellServices().isSDCardMounted());
    qRegisterMetaType<EN_PAGES>("EN_PAGES");
    registerRawCanDataType();
    zav::gui::initWidgetResources();
    // The DBC descriptions first: the policy loaded during the build names
    // its alarm signals by message, whose identifiers they give.
    DBCParser::getInstance()->loadFolder(QString::fromStdString(zav::platform::DevicePaths::workDir()));
    buildWindow(options);
}

void MainWindow::buildWindow(const MainWindowOptions& options)
{
    // The order is the start-up order: loading the policy (step 7) already
    // emits policyUpdated, and the launch page moves on as soon as it is
    // entered (step 15).
    // The language and the way to the screen come before the pages: a page
    // may have something to tell while it is built (the power page about a
    // damaged settings file), in the user's language, and it waits until
    // the window can be seen.
    changeLange(ORVA::getSetting(OrvaKey::kGroupOrva, OrvaKey::Language).toInt());
    m_services = ORVA::getInstance();
    connect(m_services, &ORVA::showPopupToast, this, &MainWindow::showNoticeWhenShown);
    ui->setupUi(this);  // the top bar, then the sixteen pages in stack order
    connectPageSignals();
    handOutServices();
    connectServiceSignals();
    m_loading = new cwPageLoading(this);                       // it follows the services' loading state itself
    const bool policyRead = shellServices().loadPolicyInfo();  // policyUpdateAction runs inside
    m_keyboard = new CWVirtualKeyboard(this);
    createDisplayTimers();
    startLiveDataServer(options);
    createKeyTimers();
    createPopups();
    // A policy file that is there but does not read: the same message as a
    // failed update (the last good policy, if any, is in force meanwhile).
    if (!policyRead && QFileInfo::exists(zav::viewer::appDir() + QStringLiteral("/policy.info")))
        showPolicyResult(false);
    initBoard();
    enterLaunchPage();
    prepareRecordDirectory();
    devCtl_command0(true);  // board control on, one more boot
    shellServices().increaseBootCount();
    // Once more now that every page and popup exists: a language change
    // delivered while the window was being built found them missing.
    changeLange(ORVA::getSetting(OrvaKey::kGroupOrva, OrvaKey::Language).toInt());
    visualizationPage()->updatePresets();
    showSettingsSalvage();
}

void MainWindow::showSettingsSalvage()
{
    const QString notice = settingsNotice(ORVA::takeSettingsDamage(), m_vehicleTakenFromPolicy);
    if (!notice.isEmpty())
        showNoticeWhenShown(notice, kSettingsNoticeMs);
}

QString MainWindow::settingsNotice(const ORVA::SettingsDamage& damage, const QString& vehicleTaken)
{
    if (damage.emptied) {
        // Told as a damaged layout or trigger file is; nothing of the user's
        // is left in it, so there is nothing to lose without a copy either.
        // The vehicle may have come back from the policy.
        const QString text = vehicleTaken.isEmpty()
                                 ? tr("Settings file was empty\nAll settings are back to their defaults:\n"
                                      "choose the vehicle and the settings again")
                                 : tr("Settings file was empty\nThe vehicle %1 was taken from the policy file,\n"
                                      "the other settings are back to their defaults")
                                       .arg(vehicleTaken);
        return damage.copyName.isEmpty() ? text
                                         : DataManager::damagedFileNotice(text, ORVA::settingsPath(), damage.copyName);
    }
    QString text;
    if (damage.droppedLines > 0)
        text = tr("The settings file was damaged: %n unreadable line(s) dropped,\n"
                  "those settings are back to their defaults (copy: %1)",
                  nullptr, damage.droppedLines)
                   .arg(damage.copyName);
    else if (!vehicleTaken.isEmpty() && !damage.created)
        // Whole lines lost, the vehicle's among them (a cut at a line end, a
        // line removed): nothing was left to drop, but the vehicle shown is
        // not the one the file named.
        text = tr("Settings file was incomplete");
    // A dropped line may have been the vehicle's too (a cut inside it).
    if (!text.isEmpty() && !vehicleTaken.isEmpty())
        text += QLatin1Char('\n') + tr("The vehicle %1 was taken from the policy file").arg(vehicleTaken);
    return text;
}

void MainWindow::connectPageSignals()
{
    // Every page that can leave by itself asks the window to switch.
    connect(launchPage(), &CWPageLaunch::reqChangePage, this, &MainWindow::changePage);
    connect(menuPage(), &CWPageMenu::reqChangePage, this, &MainWindow::changePage);
    connect(homePage(), &CWPageHome::reqChangePage, this, &MainWindow::changePage);
    connect(statusPage(), &CWPageStatus::reqChangePage, this, &MainWindow::changePage);
    connect(eventLogPage(), &CWPageEventLog::reqChangePage, this, &MainWindow::changePage);
    connect(networkPage(), &CWPageNetwork::reqChangePage, this, &MainWindow::changePage);
    connect(informationPage(), &CWPageInformation::reqChangePage, this, &MainWindow::changePage);
    connect(settingPage(), &CWPageSetting::reqChangePage, this, &MainWindow::changePage);
    connect(policySettingPage(), &CWPagePolicySetting::reqChangePage, this, &MainWindow::changePage);
    connect(visualizationPage(), &CWPageVisualization::reqChangePage, this, &MainWindow::changePage);
    connect(hiddenMenuPage(), &CWPageHiddenMenu::reqChangePage, this, &MainWindow::changePage);
    connect(powerPage(), &CWPagePowerManager::reqChangePage, this, &MainWindow::changePage);
    connect(ui->panIndicator, &CWIndicator::setchangedPage, this, &MainWindow::setChangePage);

    connect(visualizationPage(), &CWPageVisualization::captureRequest, this, &MainWindow::captureScreen);
    connect(visualizationPage(), &CWPageVisualization::userCaptureRequest, this, &MainWindow::captureScreenForUser);
    connect(visualizationPage(), &CWPageVisualization::reqSendDbcList, this, &MainWindow::sendDbcListToZav);
    connect(visualizationPage(), &CWPageVisualization::reqSendPwrDbcList, this, &MainWindow::sendPwdDbcListToZav);
    connect(visualizationPage(), &CWPageVisualization::deliverTriggerData, this, &MainWindow::sendTriggerDataToZAV);
    connect(ecuReprogramPage(), &CWPageEcuReprogram::reprogramStarted, this, &MainWindow::startEcuReprogramming);
    connect(ecuReprogramPage(), &CWPageEcuReprogram::reprogramStopped, this, &MainWindow::stopEcuReprogramming);

    connect(menuPage(), &CWPageMenu::deliverFD, this, &MainWindow::sendFDToZAV);
    connect(menuPage(), &CWPageMenu::requestSendAlive, this, &MainWindow::sendAliveMsgToZAV);
    connect(menuPage(), &CWPageMenu::startLastVisualization, this, &MainWindow::startLastVisualization);
    connect(menuPage(), &CWPageMenu::startPwrLastVisualization, this, &MainWindow::startPwrLastVisualization);
    connect(menuPage(), &CWPageMenu::startDaqThread, this, &MainWindow::startDaqThread);
    connect(menuPage(), &CWPageMenu::updatefirmware, this, &MainWindow::startUpdateFirm);
    connect(menuPage(), &CWPageMenu::passEventToMainWin, this, &MainWindow::recvEventFormLaunch);

    connect(settingPage(), &CWPageSetting::languageSettingChanged, this, &MainWindow::changeLange);
    connect(settingPage(), &CWPageSetting::shutdownTimeChanged, this, &MainWindow::shutdownTimeChanged);
    connect(settingPage(), &CWPageSetting::startOTAPopupUI, this, &MainWindow::startOTAPopupUI);
    connect(settingPage(), &CWPageSetting::unmountSDCardSignal, this, &MainWindow::showUnmountPopup);
    connect(settingPage(), &CWPageSetting::unMountSdCard, this, &MainWindow::sdcardUnmount);

    connect(launchPage(), &CWPageLaunch::setInitStorage, this, &MainWindow::setInitStorage);
    connect(hiddenMenuPage(), &CWPageHiddenMenu::reflashPage, this, &MainWindow::reflashUi);
    connect(hiddenMenuPage(), &CWPageHiddenMenu::policyUpdated, this, &MainWindow::sendPolicyUpdated);
    connect(hiddenMenuPage(), &CWPageHiddenMenu::vehicleChanged, this, &MainWindow::vehicleChanged);
}

void MainWindow::handOutServices()
{
    for (IPage* withServices : std::initializer_list<IPage*>{homePage(), statusPage(), eventLogPage(), networkPage(),
                                                             settingPage(), informationPage()})
        withServices->setServices(m_services);
    DataManagerServices hubServices;
    hubServices.sendToEngine = [](quint8 type, const QByteArray& payload) {
        shellServices().sendToEngine(type, payload);
    };
    // The hub outlives the window: a toast asked for after the window went
    // away is dropped. One asked for on another thread (a save or load that
    // failed there) is made on the window's thread.
    hubServices.showToast = [window = QPointer<MainWindow>(this)](const QString& text, int ms) {
        if (window)
            QMetaObject::invokeMethod(window.data(), [window, text, ms] {
                if (window)
                    window->showNoticeWhenShown(text, ms);
            });
    };
    hubServices.appDir = [] { return zav::viewer::appDir(); };
    DataManager::getInstance()->setServices(std::move(hubServices));
    // A measurement row shows a value while its application or module
    // delivers, as the status block tells (the display tick withdraws the
    // others' values).
    DataManager::getInstance()->measurements().setSources(statusBlockSources());
    // Both outlive the window: one connection for the life of the process.
    connect(m_services->commandLink(), &DeliverUserData::engineConnected, DataManager::getInstance(),
            &DataManager::commandLinkConnected, Qt::UniqueConnection);
}

void MainWindow::connectServiceSignals()
{
    connect(m_services, &ORVA::policyUpdated, this, &MainWindow::policyUpdateAction);
}

void MainWindow::createDisplayTimers()
{
    m_popupHideTimer = new QTimer(this);
    m_popupHideTimer->setInterval(kPopupHideIntervalMs);
    connect(m_popupHideTimer, &QTimer::timeout, this, &MainWindow::hidePopup);
    m_displayTimer = new QTimer(this);
    m_displayTimer->setObjectName(QStringLiteral("displayTimer"));
    // The display tick also reconciles the storage mode with the SD card: the
    // engine keeps a card put back wanted for a few ticks (common/storage_mode.h).
    m_displayTimer->setInterval(kDisplayTickMs);
    connect(m_displayTimer, &QTimer::timeout, this, &MainWindow::updateDisplay);
    m_displayTimer->start();
    m_powerValueTimer = new QTimer(this);
    m_powerValueTimer->setInterval(kPowerValueIntervalMs);
    connect(m_powerValueTimer, &QTimer::timeout, this, &MainWindow::updateChartPwrData);
}

void MainWindow::startLiveDataServer(const MainWindowOptions& options)
{
    m_tcpServer = new TcpServer(nullptr, options.liveDataPort, DataManager::getInstance());
    connect(m_tcpServer, &TcpServer::transmitDataSignal, visualizationPage(), &CWPageVisualization::transmitDataSlot);
    connect(m_tcpServer, &TcpServer::CAN_RXTXSignal, canRxTxPage(), &CWPageCANRxTx::CAN_RXTXSlot);
    // Raw frames cross to this thread only while the raw CAN view lists them.
    CWVisualizationCanView* rawView = visualizationPage()->canView();
    connect(rawView, &CWVisualizationCanView::showingChanged, m_tcpServer, &TcpServer::setRawViewShowing);
    m_tcpServer->setRawViewShowing(rawView->isShowingFrames());
    // The engine is handed the port really bound (0 when none could be had:
    // never the default port another program may hold).
    m_tcpServer->StartServer();
    setEngineLiveDataPort(m_tcpServer->serverPort());
    for (const QString& notice : QStringList{m_services->commandLink()->portNotice(), m_tcpServer->portNotice()})
        if (!notice.isEmpty())
            showNoticeWhenShown(notice, kPortNoticeMs);
}

void MainWindow::createKeyTimers()
{
    m_recordKeyTimer = new QTimer(this);
    m_recordKeyTimer->setInterval(kRecordKeyIntervalMs);
    connect(m_recordKeyTimer, &QTimer::timeout, this, &MainWindow::recBtnLongPressEvent);
    m_secondKeyTimer = new QTimer(this);
    m_secondKeyTimer->setInterval(kSecondKeyIntervalMs);
    connect(m_secondKeyTimer, &QTimer::timeout, this, &MainWindow::recBtnLongPressEvent);
}

void MainWindow::createPopups()
{
    // Every powerOffSignal() goes through one guard, so a power-off is
    // carried out once whichever popup (or how many) asks for it.
    m_powerOffGuard = new PowerOffGuard(this);
    connect(m_powerOffGuard, &PowerOffGuard::powerOffStarted, this, &MainWindow::syncBefPowerOff);

    m_policyPopup = new CWMsgPopup(this);
    m_policyPopup->setTimeoutMode();
    m_policyPopup->setInterval(kPolicyPopupMs);
    m_policyPopup->hide();
    m_storagePopup = new CWMsgPopup(this);
    m_storagePopup->hide();
    m_updatePopup = new CWQPopup(this);
    m_updatePopup->hide();
    m_updatePopup->setYesEnabled(false);
    m_updatePopup->setTranslatableText(
        "MainWindow", QT_TR_NOOP("The following ORVA will be updated at boot time\nDo not turn off until the update "
                                 "is complete the power ORVA"));
    m_updater = new cwUpdateFirmware(this);
    connect(m_updater, &cwUpdateFirmware::updateORVA_img, this, &MainWindow::updateReboot);
    m_policyCheckTimer = new QTimer(this);
    m_policyCheckTimer->setInterval(kPolicyCheckIntervalMs);
    connect(m_policyCheckTimer, &QTimer::timeout, this, &MainWindow::checkPolicyEmpty);
    m_policyCheckTimer->start();
    m_powerMenuTimer = new QTimer(this);
    m_powerMenuTimer->setInterval(kPowerMenuIntervalMs);
    connect(m_powerMenuTimer, &QTimer::timeout, this, &MainWindow::activeKIVOMenu);
    m_powerMenuTimer->start();
    m_calibrationPopup = new CWMsgPopup(this);
    m_calibrationPopup->setInterval(kCalibrationPopupMs);
    m_calibrationPopup->closePopup();
    m_ignitionOffPopup = new CWShutdownAfterIgnitionOff(this);
    m_ignitionOffPopup->hide();
    connect(m_ignitionOffPopup, &CWShutdownAfterIgnitionOff::powerOffSignal, m_powerOffGuard, &PowerOffGuard::request);
    connect(m_ignitionOffPopup, &CWShutdownAfterIgnitionOff::sleepModeSignal, this, &MainWindow::sendSleepModeToZAV);
    m_batteryPopup = new CWMsgPopup(this);
    m_batteryPopup->hide();
    connect(m_batteryPopup, &CWMsgPopup::powerOffSignal, m_powerOffGuard, &PowerOffGuard::request);
    m_exitPopup = new CWExitPopup(this);
    m_exitPopup->hide();
    m_exitPopup->setGeometry(0, 0, 1024, 560);
    connect(m_exitPopup, &CWExitPopup::powerOffSignal, m_powerOffGuard, &PowerOffGuard::request);
    connect(m_exitPopup, &CWExitPopup::reqSendToZavByte, this, &MainWindow::sendByteFromExitPopup);
    m_unmountPopup = new CWMsgPopup(this);
    m_unmountPopup->hide();
    m_sdCardPopup = new CWMsgPopup(this);
    m_sdCardPopup->hide();
}

void MainWindow::initBoard()
{
    util_ioInit();
    ORVA::setBacklight(ORVA::getSetting(OrvaKey::kGroupOrva, OrvaKey::Backlight).toInt(), true);
    util_ioSet(kIoLineFileWrite, 0);
}

void MainWindow::enterLaunchPage()
{
    // Warning flags are clear; the launch page moves on at once (vehicle
    // selection or the menu).
    m_warnings = ShellWarnings();
    m_previousPage = PAGE_LAUNCH;
    changePage(PAGE_LAUNCH);
    // Whichever page that is, the engine starts now: a start waiting on the
    // vehicle selection collects as soon as a policy is in force, without
    // anyone visiting the menu.
    menuPage()->startDataSide();
}

void MainWindow::prepareRecordDirectory()
{
    // The folder of sound and trigger recordings.
    const QString recordDir = QString::fromStdString(zav::platform::DevicePaths::map("/home/orva/wav_tmp"));
    ZLOG() << "CreateRecordDirectory";
    if (!QDir(recordDir).exists()) {
        ZLOG() << "mkdir wav_tmp";
        QDir().mkpath(recordDir);
    }
}

MainWindow::~MainWindow()
{
    // Focus moves while the children go away; the keyboard is not there to
    // follow it.
    disconnect(qApp, &QApplication::focusChanged, this, &MainWindow::focusChanged);
    // The engine's link clients go first, so no reader thread is still fed
    // while the server goes away; the engine writes what it buffered.
    shellServices().stopEngine();
    delete m_tcpServer;
    m_tcpServer = nullptr;
    delete m_displayTimer;
    delete m_keyboard;
    delete m_policyPopup;
    delete m_ignitionOffPopup;
    delete ui;
}

// ---- Pages --------------------------------------------------------------------

IPage* MainWindow::page(int index) const
{
    if (!isValidPage(index))
        return nullptr;
    QWidget* container = ui->stack->widget(index);
    if (!container)
        return nullptr;
    for (QObject* child : container->children()) {
        if (auto* found = qobject_cast<IPage*>(child))
            return found;
    }
    return nullptr;
}

EN_PAGES MainWindow::currentPage() const
{
    return EN_PAGES(ui->stack->currentIndex());
}

CWIndicator* MainWindow::indicator() const
{
    return ui->panIndicator;
}
bool MainWindow::powerOffStarted() const
{
    return m_powerOffGuard->hasStarted();
}

CWPageLaunch* MainWindow::launchPage() const
{
    return ui->panLaunch;
}
CWPageMenu* MainWindow::menuPage() const
{
    return ui->panMenu;
}
CWPageHome* MainWindow::homePage() const
{
    return ui->panHome;
}
CWPageStatus* MainWindow::statusPage() const
{
    return ui->panStatus;
}
CWPageEventLog* MainWindow::eventLogPage() const
{
    return ui->panEventLog;
}
CWPageNetwork* MainWindow::networkPage() const
{
    return ui->panNetwork;
}
CWPageSetting* MainWindow::settingPage() const
{
    return ui->panSetting;
}
CWPageInformation* MainWindow::informationPage() const
{
    return ui->panInformation;
}
CWPagePolicySetting* MainWindow::policySettingPage() const
{
    return ui->panPolicySetting;
}
CWPageVisualization* MainWindow::visualizationPage() const
{
    return ui->panVisualization;
}
CWPageHiddenMenu* MainWindow::hiddenMenuPage() const
{
    return ui->panHiddenMenu;
}
CWPageExtModuleInfo* MainWindow::extModulePage() const
{
    return ui->panExtModuleInfo;
}
CWPageEcuReprogram* MainWindow::ecuReprogramPage() const
{
    return ui->panEcuReprogram;
}
CWPagePowerManager* MainWindow::powerPage() const
{
    return ui->panPower;
}
CWPageCANRxTx* MainWindow::canRxTxPage() const
{
    return ui->panCANRxTx;
}

void MainWindow::changePage(EN_PAGES enPage)
{
    m_previousPage = ui->stack->currentIndex();
    const int previous = m_previousPage;
    if (IPage* current = page(previous))
        current->leave();
    ui->stack->setCurrentIndex(enPage);
    if (IPage* next = page(ui->stack->currentIndex()))
        next->enter(EN_PAGES(previous));
}

int MainWindow::backTarget()
{
    const int current = ui->stack->currentIndex();
    switch (current) {
    case PAGE_LAUNCH:
    case PAGE_MENU:
        return -1;
    case PAGE_HOME:
    case PAGE_STATUS:
    case PAGE_NETWORK:
    case PAGE_SETTING:
    case PAGE_INFORMATION:
    case PAGE_HIDDEN_MENU:
    case PAGE_POWER_MANAGER:
        return PAGE_MENU;
    case PAGE_EVENT_LOG:
        return PAGE_HIDDEN_MENU;
    case PAGE_POLICY_SETTING:
        if (m_previousPage == PAGE_SETTING)
            return PAGE_SETTING;
        if (m_previousPage == PAGE_LAUNCH)
            return PAGE_MENU;
        return -1;
    case PAGE_VISUALIZATION: {
        CWPageVisualization* visualization = visualizationPage();
        const int inner = visualization->currentStackIndex();
        if (DataManager::getInstance()->getChartMode() == 1) {
            if (inner == 0) {
                visualization->savePresets();
                if (visualization->isDaqActive()) {
                    visualization->showChartStack();
                    return -1;
                }
                return PAGE_POWER_MANAGER;
            }
            return inner == 1 ? PAGE_POWER_MANAGER : -1;
        }
        switch (inner) {
        case 0:
            visualization->savePresets();
            if (visualization->isDaqActive()) {
                visualization->showChartStack();
                return -1;
            }
            return PAGE_MENU;
        case 1:
            visualization->closeChartPage();
            return -1;
        case 2:
            visualization->showChartStack();
            return -1;
        default:
            visualization->canLeaveAlarmPage();
            return -1;
        }
    }
    case PAGE_EXT_MODULE_INFO:
    case PAGE_ECU_REPROGRAM:
        return PAGE_STATUS;
    case PAGE_FUNCTION_INSPECTION:
    case PAGE_CAN_RX_TX:
        return PAGE_HIDDEN_MENU;
    default:
        ZLOG() << "MainWindow::setChangePage"
               << "not defined case";
        return -1;
    }
}

void MainWindow::setChangePage()
{
    const int target = backTarget();
    if (target < 0)
        return;
    // Unlike changePage, going back does not record the previous page.
    const int before = ui->stack->currentIndex();
    if (IPage* current = page(before))
        current->leave();
    ui->stack->setCurrentIndex(target);
    if (IPage* next = page(target))
        next->enter(EN_PAGES(before));
}

void MainWindow::focusChanged(QWidget* old, QWidget* now)
{
    if (isLineEdit(now)) {
        movePopupForKeyboard(now, true);
        m_keyboard->resetInput();
        m_keyboard->setTargetEdit(now);
        m_keyboard->show();
        m_keyboard->raise();
    } else if (isLineEdit(old)) {
        movePopupForKeyboard(old, false);
        m_keyboard->resetInput();
        m_keyboard->hide();
    }
}

void MainWindow::movePopupForKeyboard(QWidget* edit, bool keyboardShown)
{
    switch (keyboardPopupOf(edit)) {
    case KeyboardPopup::AddWifi:
        networkPage()->moveAddWifiPopup(keyboardShown);
        break;
    case KeyboardPopup::WifiPassword:
        networkPage()->movePassPopup(keyboardShown);
        break;
    case KeyboardPopup::ServerAddress:
        informationPage()->moveIpPopup(keyboardShown);
        break;
    case KeyboardPopup::ServerPort:
        informationPage()->movePortPopup(keyboardShown);
        break;
    case KeyboardPopup::None:
        break;
    }
}

// ---- Language -----------------------------------------------------------------

void MainWindow::changeLange(int language)
{
    // Korean for 0, English for anything else.
    const QString name = language == 0 ? QStringLiteral("/orva_lang_kr") : QStringLiteral("/orva_lang_en");
    QString path = zav::viewer::appDir() + name;
    switchTranslator(path);
}

void MainWindow::switchTranslator(const QString& path)
{
    qApp->removeTranslator(&m_translator);
    if (m_translator.load(path))
        qApp->installTranslator(&m_translator);
    else
        ZLOG() << "translator load failed";
}

void MainWindow::changeEvent(QEvent* event)
{
    // Posted language changes can arrive while the window is still being built.
    if (event->type() == QEvent::LanguageChange && m_ignitionOffPopup) {
        m_ignitionOffPopup->retranslate();
        for (IPage* translated : std::initializer_list<IPage*>{
                 homePage(), informationPage(), launchPage(), menuPage(), networkPage(), policySettingPage(),
                 settingPage(), statusPage(), visualizationPage(), hiddenMenuPage(), extModulePage(), eventLogPage(),
                 ecuReprogramPage(), powerPage(), canRxTxPage(), page(PAGE_FUNCTION_INSPECTION)})
            translated->retranslate();
    }
    QMainWindow::changeEvent(event);
}

// ---- The display tick -----------------------------------------------------------

void MainWindow::updateDisplay()
{
    ShellServices& services = shellServices();
    // The whole tick, the current page's refresh included, sees one state of
    // the status block.
    const ZAVController::Snapshot snapshot;

    // 1. Bring the menu up once if it was never entered.
    if (!m_launchCheckDone) {
        if (m_tickCount++ > kLaunchCheckTicks) {
            if (!menuPage()->isStarted())
                changePage(PAGE_MENU);
            m_launchCheckDone = true;
        }
    }

    // 2.-4. The engine hears the display is alive; the bar and the page refresh.
    sendByte(MSG_DISPLAY_TICK, 1);
    ui->panIndicator->updateIndicator();
    if (IPage* current = page(ui->stack->currentIndex()))
        current->updatePart();

    // 5. SD card.
    const bool sdMounted = services.isSDCardMounted();
    if (!sdMounted)
        services.removeStrayMountPointFiles();
    settingPage()->setStorageEnvSetting(sdMounted);
    homePage()->checkSdCardState();

    // 6. The engine reloaded the policy.
    if (ZAVController::isPolicyUpdated()) {
        applyChangedPolicy();
        ZAVController::setPolicyUpdated(0);
    }

    // 7.-8. Extension modules; the home page's power state.
    checkExtModules();
    DataManager::getInstance()->measurements().withdrawSilentRows();
    homePage()->updatePowerState();

    // 9. The engine asks to shut down.
    if (ZAVController::getShutdownRequest() == kShutdownRequested) {
        ZAVController::setShutdownRequest(0);
        if (!m_exitPopup->isVisible())
            m_exitPopup->showPopup();
    }

    // 10.-11. Battery, power inputs and storage use.
    applyWarnings(m_warnings.battery(services.batteryState(), services.batteryLevel(), ZAVController::isIgn1On(),
                                     ZAVController::isAccOn()));
    applyWarnings(m_warnings.storage(services.internalStorageUsedPercent(), services.sdCardUsedPercent()));

    // 12. Firmware update request from the engine.
    const quint32 updateRequest = ZAVController::getOtaUpdateRequest();
    if (updateRequest >= kOtaUpdateStart) {
        startUpdateFirm(1, true);
        ZAVController::clearOtaUpdateRequest();
        if (updateRequest == kOtaUpdateStartAndAsk) {
            m_updatePopup->setYesEnabled(false);
            m_updatePopup->showPopup();
        }
    }

    // 13. Power values for the power chart.
    if (DataManager::getInstance()->isUsePwrData()) {
        if (!m_powerValueTimer->isActive())
            m_powerValueTimer->start();
    } else {
        m_powerValueTimer->stop();
    }
}

void MainWindow::checkExtModules()
{
    QMap<QString, int> present;
    for (int slot = 0; slot < kExtModuleSlots; ++slot) {
        const std::optional<EXT_MODULE_INFO_s> info = ZAVController::getExtModuleInfo(slot);
        if (!info || info->id == 0)
            continue;
        const QString name = QString::fromLatin1(info->sn, int(qstrnlen(info->sn, sizeof(info->sn))));
        present.insert(name, int(info->id));
        if (!m_extModules.contains(name))
            m_extModules.insert(name, int(info->id));
    }
    for (auto it = m_extModules.begin(); it != m_extModules.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        DataManager::getInstance()->removeExtModuleData(it.value());
        it = m_extModules.erase(it);
    }
}

void MainWindow::applyWarnings(const QList<ShellWarnings::Action>& actions)
{
    for (ShellWarnings::Action action : actions) {
        switch (action) {
        case ShellWarnings::IgnitionCountdownStart:
            ignStateChangedAction(false);
            break;
        case ShellWarnings::IgnitionCountdownStop:
            ignStateChangedAction(true);
            break;
        case ShellWarnings::AccCountdownStart:
            accStateChangedAction(false);
            break;
        case ShellWarnings::AccCountdownStop:
            accStateChangedAction(true);
            break;
        case ShellWarnings::BatteryPopupHide:
            m_batteryPopup->setAutoEnter(false);
            m_batteryPopup->hidePopup();
            break;
        case ShellWarnings::BatteryPopup15:
            m_batteryPopup->setText(
                tr("Battery remaing 15%.\n There is a risk of discharge\n of the secondary battery."));
            m_batteryPopup->setButtonVisible(true);
            m_batteryPopup->openPopup();
            break;
        case ShellWarnings::BatteryPopup5:
            m_batteryPopup->setText(
                tr("Battery remaing 5%.\n There is a risk of discharge\n of the secondary "
                   "battery,\n it shuts down the system."));
            m_batteryPopup->setAutoEnter(true);
            m_batteryPopup->setButtonVisible(true);
            m_batteryPopup->openPopup();
            break;
        case ShellWarnings::InternalStoragePopup:
            m_storagePopup->setText(tr("The internal memory\n is being used by more than 90%."));
            m_storagePopup->setButtonVisible(true);
            m_storagePopup->openPopup();
            break;
        case ShellWarnings::SdStoragePopup:
            m_storagePopup->setText(tr("The SD Card\n is being used by more than 90%."));
            m_storagePopup->setButtonVisible(true);
            m_storagePopup->openPopup();
            break;
        }
    }
}

void MainWindow::accStateChangedAction(bool on)
{
    if (on) {
        if (m_ignitionOffPopup->isCounting())
            m_ignitionOffPopup->stopCounting();
        m_ignitionOffPopup->hide();
        return;
    }
    m_ignitionOffPopup->setShutdownTime(ORVA::getSetting(OrvaKey::kGroupOrva, OrvaKey::ShutdownTimeout).toInt());
    m_ignitionOffPopup->start();
}

void MainWindow::ignStateChangedAction(bool on)
{
    if (on) {
        if (m_ignitionOffPopup->isCounting())
            m_ignitionOffPopup->stopCounting();
        m_ignitionOffPopup->hide();
        return;
    }
    m_ignitionOffPopup->setShutdownTime(kNoBatteryShutdownCode);
    m_ignitionOffPopup->start();
}

void MainWindow::shutdownTimeChanged(int code)
{
    m_ignitionOffPopup->setShutdownTime(code);
    m_warnings.clearAccOff();
    accStateChangedAction(true);
}

void MainWindow::hidePopup()
{
    for (CWMsgPopup* popup : {m_policyPopup, m_unmountPopup, m_sdCardPopup})
        if (popup->isVisible())
            popup->hidePopup();
    m_popupHideTimer->stop();
}

void MainWindow::updateChartPwrData()
{
    DataManager* hub = DataManager::getInstance();
    const double voltage = ZAVController::getBPlusVoltage();
    const quint16 inputs = ZAVController::getPowerInputState();
    // Before the engine's first power report the input word is not known
    // and the B+ field holds the block's initial 0: nothing measured, so the
    // power-supply items get no value (none would be one the vehicle sent).
    if (inputs == kPowerInputsUnknown)
        return;
    for (int key : hub->getPwrSignalKeys()) {
        // The input is the record's PID; its key is only the chart position.
        if (const std::optional<double> value = powerSupplyValue(hub->getPwrSignalInfo(key).PID, voltage, inputs))
            hub->setValue(key, *value);
        else
            hub->values().withdraw(key);
    }
}

void MainWindow::activeKIVOMenu()
{
    const bool active = ZAVController::isPwrModuleActive() != 0;
    const bool enabled = ZAVController::isPwrMenuEnabled() != 0;
    if (active && !m_pwrModuleActive)
        powerPage()->applyLoadConfig();
    menuPage()->setKIVOMenu(active && enabled);
    m_pwrModuleActive = active;
}

void MainWindow::checkPolicyEmpty()
{
    // Kept for the engine-started check; nothing follows from it here.
    shellServices().isEngineStarted();
}

// ---- Keys, calibration and screenshots --------------------------------------------

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        ZLOG() << "Record key stop!!";
        m_recordKeyTimer->stop();
    } else if (event->key() == Qt::Key_F2) {
        if (!event->isAutoRepeat())
            m_secondKeyTimer->start();
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        ZLOG() << "Record key start!!";
        m_recordKeyTimer->start();
        shellServices().sendToEngine(MSG_RECORD_KEY, QByteArray());
    } else if (event->key() == Qt::Key_F2) {
        if (!event->isAutoRepeat())
            m_secondKeyTimer->stop();
    }
    QMainWindow::keyReleaseEvent(event);
}

void MainWindow::recBtnLongPressEvent()
{
    m_recordKeyTimer->stop();
    // The calibration file named by TSLIB_CALIBFILE is a device path: it is
    // resolved inside the device root and removed only when it really lies
    // there (no "..", no link leading out) and is a plain file.
    const QString named = QString::fromLocal8Bit(qgetenv("TSLIB_CALIBFILE"));
    if (!named.isEmpty()) {
        const QString mapped = QString::fromStdString(zav::platform::DevicePaths::map(named.toStdString()));
        const QString rootText = QString::fromStdString(zav::platform::DevicePaths::root());
        const QFileInfo file(mapped);
        const QString resolved = file.canonicalFilePath();
        const QString root = rootText.isEmpty() ? QStringLiteral("/") : QFileInfo(rootText).canonicalFilePath();
        const bool inside = !resolved.isEmpty() && !root.isEmpty() &&
                            (root == QLatin1String("/") || resolved.startsWith(root + QLatin1Char('/')));
        if (inside && file.isFile() && !file.isSymLink())
            QFile::remove(resolved);
        else if (!resolved.isEmpty())
            ZLOG() << "calibration file outside the device root left alone:" << named;
    }
    m_calibrationPopup->setText(tr("calibration file has been removed"));
    m_calibrationPopup->showPopup();
}

ScreenshotResult MainWindow::saveScreenshot(bool makeFolder)
{
    const zav::platform::LocalDateTime now = zav::platform::Clock::instance().now();
    ScreenshotResult result;
    result.name = QString::asprintf("%s/%d%02d%02d_%02d%02d%02d.png", kScreenshotFolder, now.year, now.month, now.day,
                                    now.hour, now.minute, now.second);
    const QString folder = zav::viewer::appDir() + QLatin1Char('/') + QLatin1String(kScreenshotFolder);
    if (makeFolder && !QDir().mkpath(folder)) {
        ZLOG() << "cannot create" << folder;
        result.error = tr("The folder %1 cannot be created").arg(QLatin1String(kScreenshotFolder));
        return result;
    }
    // Without its folder a picture has nowhere to go: the window is not
    // even drawn for it (a firing alarm asks every 5 s).
    if (!QFileInfo(folder).isDir()) {
        result.error = tr("The file cannot be written");
        return result;
    }
    QPixmap pixmap(size());
    render(&pixmap, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    if (!pixmap.save(zav::viewer::appDir() + QLatin1Char('/') + result.name, "PNG")) {
        // A full or broken card fails every capture alike: limited.
        const zav::platform::LogLimiter::Verdict line = m_screenshotWriteFailures.note();
        if (line.log)
            ZLOG() << "cannot write" << result.name << QString::fromStdString(line.suffix()).trimmed();
        result.error = tr("The file cannot be written");
        return result;
    }
    result.saved = true;
    return result;
}

void MainWindow::captureScreen()
{
    // The automatic screenshots of fired triggers go where the folder is.
    saveScreenshot(false);
}

void MainWindow::captureScreenForUser()
{
    // The user's own screenshot makes the folder on first use and says
    // where the picture went.
    const ScreenshotResult result = saveScreenshot(true);
    if (result.saved)
        showToastPopup(tr("Screen saved as %1").arg(result.name), 0);
    else
        showToastPopup(tr("Screen not saved: %1").arg(result.error), 0);
}

// ---- Power-off ------------------------------------------------------------------

void MainWindow::syncBefPowerOff()
{
    // Reached through the power-off guard: once per process.
    m_displayTimer->stop();
    auto* animation = new CWPagePowerOffAni(this);
    animation->setGeometry(0, 0, 1024, 600);
    animation->show();
    animation->raise();
    shellServices().syncSystemClock();
    sendByte(MSG_POWER_OFF_SYNC, 1);
}

void MainWindow::sendByteFromExitPopup(int msgType, quint8 value)
{
    // The power-off preparation goes to the engine once per power-off; the
    // exit popup's repeating timer must not send it again.
    if (msgType == MSG_POWER_OFF_SYNC && value != 0) {
        if (m_powerOffGuard->tryStart())
            syncBefPowerOff();
        return;
    }
    sendByte(quint8(msgType), value);
}

// ---- Engine-facing actions ------------------------------------------------------

void MainWindow::sendByte(quint8 type, quint8 value)
{
    shellServices().sendToEngine(type, QByteArray(1, char(value)));
}

void MainWindow::policyUpdateAction()
{
    const std::shared_ptr<const PolicyInfoRecord> policy = PolicyInfo::getInstance()->getRecord();
    if (policy && policy->getPolicyOwner() == kPolicyOwnVehicle) {
        const QString pc = QStringLiteral("PC");
        ORVA::updateSetting(OrvaKey::kGroupOrva, OrvaKey::ActiveVehicleInfo,
                            QStringList{pc, pc, pc}.join(kVehicleSeparator));
        ORVA::updateSetting(OrvaKey::kGroupOrva, OrvaKey::VehcleInfoData,
                            QStringList{pc, QString::fromStdString(policy->getCin()),
                                        QString::fromStdString(policy->getVehicleKey()), pc}
                                .join(kVehicleSeparator));
    } else if (policy && m_services->restoreVehicleFromPolicy()) {
        // The settings had lost the vehicle the engine collects for; the
        // launch page now opens the menu, as it does on a sound start.
        m_vehicleTakenFromPolicy = QString::fromStdString(policy->getVin());
    }
    homePage()->updatePolicyInfo();
    statusPage()->updatePolicyInfo();
    ui->panIndicator->updatePolicyInfo();
    visualizationPage()->updatePresets();

    DataManager* hub = DataManager::getInstance();
    hub->sendPolicySignalList();
    hub->loadPolicyAlarmInfo();
    ZAVController::setCcpChannels(hub->getCalcDataKeys(1));
}

void MainWindow::applyChangedPolicy()
{
    ZLOG() << "policy file updated";
    DataManager* hub = DataManager::getInstance();
    hub->lockCalcData();
    const bool loaded = shellServices().loadPolicyInfo();
    if (loaded)
        visualizationPage()->resetCharts();
    hub->unlockCalcData();
    showPolicyResult(loaded);
}

void MainWindow::showPolicyResult(bool loaded)
{
    m_popupHideTimer->start();
    // A missing or broken policy.info: the previous (or the last good) policy stays.
    m_policyPopup->setText(loaded ? tr("Policy file updated") : tr("ERROR : Failed to update policy file"));
    m_policyPopup->showPopup();
}

void MainWindow::sendPolicyUpdated()
{
    shellServices().sendToEngine(MSG_POLICY_UPDATED, QByteArray());
    applyChangedPolicy();
}

void MainWindow::vehicleChanged()
{
    visualizationPage()->clearVisualizationData();
    shellServices().removeFile(zav::viewer::appDir() + QStringLiteral("/triggerInfo.xml"));
    shellServices().removeFile(zav::viewer::appDir() + QStringLiteral("/presetLayout.xml"));
    DataManager* hub = DataManager::getInstance();
    hub->loadLayoutInfo();
    hub->loadAlarmInfo();
    hub->clearSelectSignals();
    ecuReprogramPage()->clearServerReprogData();
}

void MainWindow::sendSignalList(quint8 type, const char* function, const char* label, bool power)
{
    DataManager* hub = DataManager::getInstance();
    const QMap<int, PresetDbcSignal> selections =
        hub->chart(power ? ChartKind::Power : ChartKind::Normal).selectSignals();
    qDebug().noquote() << function << label << selections.size();
    hub->sendSignalList(type, selections);
}

void MainWindow::sendDbcListToZav()
{
    sendSignalList(MSG_DBC_SIGNAL_LIST, "MainWindow::sendDbcListToZav", "dbcCnt = ", false);
}

void MainWindow::sendPwdDbcListToZav()
{
    sendSignalList(MSG_PWR_SIGNAL_LIST, "MainWindow::sendPwdDbcListToZav", "pwrDbcCnt = ", true);
}

void MainWindow::sendAliveMsgToZAV()
{
    sendDbcListToZav();
}

void MainWindow::sendTriggerDataToZAV(quint8 data)
{
    sendByte(MSG_EVENT_TRIGGER, data);
}

void MainWindow::sendFDToZAV(quint32 value)
{
    const std::vector<std::uint8_t> payload = monitorPayload_int(value);
    shellServices().sendToEngine(RECV_STATUS_FD,
                                 QByteArray(reinterpret_cast<const char*>(payload.data()), int(payload.size())));
}

void MainWindow::sendSleepModeToZAV(bool sleep)
{
    sendByte(MSG_SLEEP_MODE, sleep ? 1 : 0);
}

void MainWindow::startEcuReprogramming(int state)
{
    if (state != 1)
        return;
    ui->panIndicator->setPageMoveEnabled(false);
    visualizationPage()->clearVisualizationData();
}

void MainWindow::stopEcuReprogramming()
{
    ORVA::beep();
    ui->panIndicator->setPageMoveEnabled(true);
}

void MainWindow::startUpdateFirm(int type, bool showPopup)
{
    m_updater->startUpdate(type, showPopup);
}

void MainWindow::startOTAPopupUI()
{
    m_updater->showOTAUpdatePopup();
}

void MainWindow::updateReboot() {}

void MainWindow::startLastVisualization()
{
    visualizationPage()->startLastVisualization();
    // The last chart is shown in place of the menu; a start that waits on
    // the vehicle selection keeps it in front, and the chart runs behind it.
    if (currentPage() == PAGE_MENU)
        changePage(PAGE_VISUALIZATION);
}

void MainWindow::startPwrLastVisualization()
{
    visualizationPage()->startPwrLastVisualization();
}

void MainWindow::startDaqThread()
{
    visualizationPage()->startDaqThread();
}

void MainWindow::setInitStorage(int storage)
{
    settingPage()->initStorage(storage);
}

void MainWindow::showUnmountPopup(int)
{
    // Not translated; the text is UTF-8 in this source whatever the locale.
    m_unmountPopup->setText(QString::fromUtf8("Win32에서 지원하지 않습니다"));
    m_unmountPopup->openPopup();
    m_popupHideTimer->start();
}

void MainWindow::sdcardUnmount()
{
    m_sdCardPopup->setText(tr("NO SD Card\nCan not save data"));
    m_sdCardPopup->openPopup();
    m_popupHideTimer->start();
}

void MainWindow::showToastPopup(QString text, int intervalT)
{
    auto* toast = new CWToastPopup(this, text, intervalT);
    toast->showPopup();
}

void MainWindow::showNoticeWhenShown(const QString& text, int intervalT)
{
    if (m_shownOnce) {
        showToastPopup(text, intervalT);
        return;
    }
    m_waitingNotices.append({text, intervalT});
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // From the event loop: the display time counts from when the window can
    // be seen, not from a start-up that is still running.
    QTimer::singleShot(0, this, &MainWindow::showWaitingNotices);
}

void MainWindow::showWaitingNotices()
{
    const QList<QPair<QString, int>> notices = std::exchange(m_waitingNotices, {});
    for (const auto& notice : notices)
        showToastPopup(notice.first, notice.second);
}

void MainWindow::recvEventFormLaunch(QString text)
{
    eventLogPage()->addEventLog(text);
}

void MainWindow::reflashUi()
{
    ui->panWindow->update();
    ui->panWindow->repaint();
}
