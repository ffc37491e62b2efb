/*
 * Runs firmware update checks and installs for two modes, USB and over-the-air, each with its own
 * ModeState. startUpdate resets that mode's state and searches every kind synchronously, recording
 * per step the chosen image, its cp or mv command and a pending flag; a delayed check slot then
 * offers the pending images in a yes/no popup (for OTA only when asked, after flagging the update
 * as available). On yes the loader is shown and, on the next event-loop turn, runSteps executes
 * each pending command in step order and either finishes or schedules an error text. finishAll,
 * both cancel slots and errorMessage (through cancelUpdate) stop the engine and end the process;
 * errorRebootMessage and rebootMessage only change the text.
 */
#include "gui/service/cwupdatefirmware.h"

#include <QCoreApplication>
#include <QDir>
#include <QMovie>
#include <QTimer>

#include "gui/popup/cwupdatepopup.h"
#include "gui/popup/toastarranger.h"
#include "gui/shell/shellservices.h"
#include "services/orva.h"
#include "platform/command_runner.h"
#include "platform/device_paths.h"
#include "platform/process_terminator.h"
#include "ui_cwupdatefirmware.h"
#include "services/viewerlog.h"

using zav::platform::CommandRunner;
using zav::platform::DevicePaths;
using zav::platform::ProcessTerminator;

namespace {

constexpr char kOtaFolder[] = "./orva_user_update/";
constexpr char kUsbFolderSuffix[] = "/update//orva_user_update/";
// By default all three USB slots hold the same folder; searchKind stops at the first folder that
// yields an image, so only different folders set through setFolders give a real fallback order.
constexpr int kUsbFolderSlots = 3;
constexpr char kLogRule[] = "####################################";

// Popup order: BSP before MCU.
constexpr FirmwareImageKind kPopupOrder[] = {
    FirmwareImageKind::Recovery, FirmwareImageKind::Factory, FirmwareImageKind::Application, FirmwareImageKind::Bsp,
    FirmwareImageKind::Mcu,      FirmwareImageKind::Analog,  FirmwareImageKind::Thermocouple};

// Appended to by every USB check that finds pending images and never cleared here, so repeated
// checks in one process add their commands again.
QString g_updateCommandLog = QStringLiteral("\n");  // GUI thread only

bool isExtension(FirmwareImageKind kind)
{
    return kind == FirmwareImageKind::Analog || kind == FirmwareImageKind::Thermocouple;
}

QString firstStepText(int step)
{
    // Indexed by step index, which follows firmwareKinds: recovery 0, factory 1, application 2,
    // MCU 3, BSP 4, analog 5, thermocouple 6; step must stay within 0..6.
    static const char* const kTexts[kFirmwareKindCount] = {
        QT_TRANSLATE_NOOP("cwUpdateFirmware", "Recovery Mode img update is in progress"),
        QT_TRANSLATE_NOOP("cwUpdateFirmware", "Factory Reset img update is in progress"),
        QT_TRANSLATE_NOOP("cwUpdateFirmware", "App Reset img update is in progress"),
        QT_TRANSLATE_NOOP("cwUpdateFirmware", "Mcu Reset img update is in progress"),
        QT_TRANSLATE_NOOP("cwUpdateFirmware", "Bsp Reset img update is in progress"),
        QT_TRANSLATE_NOOP("cwUpdateFirmware", "Extension(Analog) Reset img update is in progress"),
        QT_TRANSLATE_NOOP("cwUpdateFirmware", "Extension(Thermocouple) Reset img update is in progress")};
    return QCoreApplication::translate("cwUpdateFirmware", kTexts[step]);
}

QString laterStepText(int step)
{
    // After the first step has run, the two extension steps use shorter texts without the
    // "Extension(...)" wording; other steps keep the same text.
    if (step == 5)
        return QCoreApplication::translate("cwUpdateFirmware", "Analog Reset img update is in progress");
    if (step == 6)
        return QCoreApplication::translate("cwUpdateFirmware", "Thermocouple Reset img update is in progress");
    return firstStepText(step);
}

}  // namespace

cwUpdateFirmware::cwUpdateFirmware(QWidget* parent) : QWidget(parent), ui(new Ui::cwUpdateFirmware)
{
    ui->setupUi(this);
    m_loader = new QMovie(QStringLiteral(":/images/popup/loader.gif"), QByteArray(), this);
    ui->labImg->setMovie(m_loader);
    // The steps and the outcome (reboot or not) are read here: toasts leave
    // the text readable.
    ToastArranger::keepUncovered(ui->labText);
    hide();

    m_usbPopup = new CWUpdatePopup(this);
    // Yes on either popup leads to the wait slot of that mode; no leads to the cancel slot, which
    // ends the process.
    connect(m_usbPopup, &CWUpdatePopup::updateNow, this, &cwUpdateFirmware::waitUpdateMessage);
    connect(m_usbPopup, &CWUpdatePopup::updateCancel, this, &cwUpdateFirmware::cancelUpdate);
    m_otaPopup = new CWUpdatePopup(this);
    connect(m_otaPopup, &CWUpdatePopup::updateNow, this, &cwUpdateFirmware::waitOTAUpdateMessage);
    connect(m_otaPopup, &CWUpdatePopup::updateCancel, this, &cwUpdateFirmware::cancelOTAUpdate);
    m_usbPopup->hide();
    m_otaPopup->hide();

    // Default folders; tests replace them through setFolders.
    const QString usb = QString::fromStdString(DevicePaths::appDir()) + QLatin1String(kUsbFolderSuffix);
    QStringList usbFolders;
    for (int slot = 0; slot < kUsbFolderSlots; ++slot)
        usbFolders << usb;
    setFolders(usbFolders, QString::fromStdString(DevicePaths::map(kOtaFolder)),
               QString::fromStdString(DevicePaths::workDir()));
}

cwUpdateFirmware::~cwUpdateFirmware()
{
    delete ui;
}

void cwUpdateFirmware::setFolders(const QStringList& usbFolders, const QString& otaFolder,
                                  const QString& installedExtFolder)
{
    m_usbFolders = usbFolders;
    m_otaFolder = otaFolder;
    m_installedExtFolder = installedExtFolder;
}

QString cwUpdateFirmware::updateCommandLog()
{
    return g_updateCommandLog;
}

void cwUpdateFirmware::resetUpdateState(int mode)
{
    // Running versions go back to the built-in ones on each check; the extension slots 5 and 6 are
    // refilled only when searchKind scans installed images.
    m_runningVer = firmware::builtInRunningVersions();
    // Only the requested mode's state is reset; the other mode keeps its last search.
    mutableState(mode) = ModeState();
    m_installedAnalogPath.clear();
    m_installedThermoPath.clear();
}

void cwUpdateFirmware::scanInstalledExtension(FirmwareImageKind kind)
{
    const FirmwareKindInfo& info = firmwareKind(kind);
    const QStringList names = firmware::listImageFiles(m_installedExtFolder, {QStringLiteral(".tar.gz")});
    for (const QString& name : names) {
        // Installed extension images must start with 'v' and pass the name check; if several match
        // the kind's type letter, the last in name order is the one kept.
        if (!name.startsWith(QLatin1Char('v')) || !firmware::isAcceptableImageName(name))
            continue;
        cwImageVerInfo version;
        // Example: "v1.02.a.tar.gz" is cut to "v1.02.a", giving major 1, minor 2, type "a" and
        // build date 0.
        firmware::parseVersionText(name.left(name.size() - int(qstrlen(".tar.gz"))), version);
        if (version.type != QLatin1String(info.typeLetter))
            continue;
        m_runningVer[info.versionSlot] = version;
        const QString path = QDir(m_installedExtFolder).filePath(name);
        (kind == FirmwareImageKind::Analog ? m_installedAnalogPath : m_installedThermoPath) = path;
    }
}

void cwUpdateFirmware::searchKind(FirmwareImageKind kind, int mode)
{
    const FirmwareKindInfo& info = firmwareKind(kind);
    ModeState& s = mutableState(mode);
    const int step = info.stepIndex;
    // Extension kinds first learn the installed version, so the comparison below is made against
    // it.
    if (isExtension(kind))
        scanInstalledExtension(kind);
    const QStringList extensions = isExtension(kind) ? QStringList{QStringLiteral(".tar.gz")}
                                                     : QStringList{QStringLiteral(".tar.bz2"), QStringLiteral(".elf")};
    // USB tries its folders in order; OTA has only one folder.
    const QStringList folders = mode == kUsbMode ? m_usbFolders : QStringList{m_otaFolder};
    for (const QString& folder : folders) {
        const QStringList names = firmware::listImageFiles(folder, extensions);
        if (names.isEmpty())
            continue;
        const firmware::FoundImage found = firmware::findBestImage(kind, mode, names);
        // An empty name means nothing in this folder fits the kind; the next folder is tried.
        if (found.name.isEmpty())
            continue;
        // A fixed over-the-air name is pending without a version comparison.
        if (!found.otaFixed &&
            !firmware::isNewer(found.version, m_runningVer[info.versionSlot], versionOrderOf(kind))) {
            // An image that is not newer still ends the search of later folders; its version is
            // kept but the step stays not pending.
            s.imageVer[info.versionSlot] = found.version;
            break;
        }
        s.imageVer[info.versionSlot] = found.version;
        s.imageName[step] = found.name;
        s.command[step] = firmware::installCommand(kind, mode, folder, found.name);
        s.pending[step] = true;
        ++s.pendingCount;
        break;
    }
    // Set on every path; the check slots wait until all seven steps carry this flag.
    s.checkDone[step] = true;
}

void cwUpdateFirmware::startUpdate(int mode, bool showPopup)
{
    // The request is recorded before the mode is checked, so invalid modes also appear in
    // requests().
    m_requests << QStringLiteral("%1 %2").arg(mode).arg(showPopup ? 1 : 0);
    if (mode != kUsbMode && mode != kOtaMode) {
        // An unknown mode only clears the OTA state and schedules nothing.
        resetUpdateState(kOtaMode);
        return;
    }
    resetUpdateState(mode);
    for (const FirmwareKindInfo& info : firmwareKinds())
        searchKind(info.kind, mode);
    // The search above is synchronous, so by the time the delayed slot runs every checkDone is
    // normally already set.
    if (mode == kOtaMode) {
        m_otaShowPopup = showPopup;
        QTimer::singleShot(kCheckDelayMs, this, &cwUpdateFirmware::checkOTAGetVersion);
    } else {
        QTimer::singleShot(kCheckDelayMs, this, &cwUpdateFirmware::checkGetVersion);
    }
}

void cwUpdateFirmware::checkGetVersion()
{
    const ModeState& s = m_usb;
    // Returns early if any kind is unsearched, e.g. when the slot fires without a prior
    // startUpdate, since checkDone starts all false.
    for (bool done : s.checkDone)
        if (!done)
            return;
    bool any = false;
    for (int step = 0; step < kFirmwareKindCount; ++step) {
        if (!s.pending[step])
            continue;
        g_updateCommandLog += QString::fromStdString(s.command[step].toString()) + QLatin1Char('\n');
        any = true;
    }
    if (any)
        showUpdatePopup();
    else
        ZLOG() << "no newer firmware image on USB";
}

void cwUpdateFirmware::checkOTAGetVersion()
{
    const ModeState& s = m_ota;
    for (bool done : s.checkDone)
        if (!done)
            return;
    // With nothing pending the OTA check ends silently, without flagging availability.
    if (s.pendingCount == 0)
        return;
    // Availability is flagged even when no popup is asked for.
    ORVA::setOTAUpdateAvailable(true);
    if (m_otaShowPopup)
        showOTAUpdatePopup();
}

QString cwUpdateFirmware::popupText(int mode) const
{
    const ModeState& s = state(mode);
    QString text = tr("update firmware information.\n\n");
    // kPopupOrder lists BSP before MCU, unlike the step order used for installing.
    for (FirmwareImageKind kind : kPopupOrder) {
        const FirmwareKindInfo& info = firmwareKind(kind);
        if (!s.pending[info.stepIndex])
            continue;
        QString name = s.imageName[info.stepIndex];
        if (kind == FirmwareImageKind::Application)
            name.remove(QStringLiteral("orva_img_visual_")).remove(QStringLiteral("orva_img_"));
        QString label = QString::fromLatin1(info.popupLabel);
        if (kind == FirmwareImageKind::Thermocouple && mode == kUsbMode)
            label = QStringLiteral("thermocople: ");
        text += label + name + QLatin1Char('\n');
    }
    return text;
}

QString cwUpdateFirmware::progressText() const
{
    return ui->labText->text();
}

void cwUpdateFirmware::showPopupFor(int mode)
{
    // The full-screen widget is raised first so the popup can be raised above it.
    show();
    raise();
    CWUpdatePopup* popup = mode == kOtaMode ? m_otaPopup : m_usbPopup;
    popup->setText(popupText(mode));
    popup->show();
    popup->raise();
}

void cwUpdateFirmware::showUpdatePopup()
{
    showPopupFor(kUsbMode);
}

void cwUpdateFirmware::showOTAUpdatePopup()
{
    showPopupFor(kOtaMode);
}

void cwUpdateFirmware::waitFor(int mode)
{
    show();
    (mode == kOtaMode ? m_otaPopup : m_usbPopup)->hide();
    m_loader->start();
    ui->labImg->show();
    // repaint paints the text at once, and the zero-delay timer below starts the installs on the
    // next event-loop turn so the loader and text are drawn before the commands run.
    ui->labText->setText(mode == kOtaMode ? tr("preparing OTA update.") : tr("preparing update."));
    ui->labText->repaint();
    QTimer::singleShot(
        0, this, mode == kOtaMode ? &cwUpdateFirmware::lodingOTAUpdateMessage : &cwUpdateFirmware::lodingUpdateMessage);
}

void cwUpdateFirmware::waitUpdateMessage()
{
    waitFor(kUsbMode);
}

void cwUpdateFirmware::waitOTAUpdateMessage()
{
    waitFor(kOtaMode);
}

void cwUpdateFirmware::lodingUpdateMessage()
{
    runSteps(kUsbMode, true);
}

void cwUpdateFirmware::lodingOTAUpdateMessage()
{
    runSteps(kOtaMode, true);
}

// Takes one pending kind: removes the installed extension image it replaces,
// shows its text and runs its install command. Returns whether it succeeded.
bool cwUpdateFirmware::runStep(int mode, int step, bool first)
{
    ModeState& s = mutableState(mode);
    // Cleared before running so a step is never taken twice, whatever its outcome.
    s.pending[step] = false;
    // The installed extension image is removed before the install command runs, so it is gone even
    // if that command fails.
    if (step == 5 && !m_installedAnalogPath.isEmpty())
        ORVA::removeFile(m_installedAnalogPath);
    if (step == 6 && !m_installedThermoPath.isEmpty())
        ORVA::removeFile(m_installedThermoPath);
    ui->labText->setText(first ? firstStepText(step) : laterStepText(step));
    ui->labText->repaint();
    // A step with no program counts as done without running anything.
    if (s.command[step].program.empty())
        return true;
    const zav::platform::CommandResult result = CommandRunner::instance().run(s.command[step]);
    ZLOG() << "finishUpdate :" << QString::fromStdString(result.output) << "exitCode :" << result.exitCode;
    return result.ok();
}

void cwUpdateFirmware::runSteps(int mode, bool first)
{
    ModeState& s = mutableState(mode);
    bool any = false;
    for (int step = 0; step < kFirmwareKindCount; ++step) {
        if (!s.pending[step])
            continue;
        any = true;
        // After any success later steps use laterStepText.
        if (runStep(mode, step, first)) {
            first = false;
            continue;
        }
        ++s.failCount;
        // USB keeps going until the failures reach the pending count; OTA stops at its first
        // failure. Example: USB with three pending and one failure still reaches finishAll; all
        // three failing gives errorMessage.
        if (mode == kUsbMode && s.failCount < s.pendingCount) {
            first = false;
            continue;
        }
        // Example: OTA with two pending, first succeeds and second fails: 1 < 2, so
        // errorRebootMessage leaves the text and the process running; a single pending OTA step
        // that fails gives errorMessage.
        const bool allFailed = s.failCount >= s.pendingCount;
        QTimer::singleShot(kErrorDelayMs, this,
                           allFailed ? &cwUpdateFirmware::errorMessage : &cwUpdateFirmware::errorRebootMessage);
        return;
    }
    // Nothing was pending: only a log line, and the process keeps running.
    if (!any && first) {
        ZLOG() << "no update.";
        return;
    }
    finishAll(mode);
}

void cwUpdateFirmware::finishAll(int mode)
{
    const QString appDir = QString::fromStdString(DevicePaths::appDir());
    // Both files in the application folder are removed after a completed run, in either mode.
    ORVA::removeFile(appDir + QStringLiteral("/triggerInfo.xml"));
    ORVA::removeFile(appDir + QStringLiteral("/presetLayout.xml"));
    if (mode == kOtaMode)
        ORVA::clearDir(m_otaFolder);
    ZLOG() << kLogRule;
    ZLOG() << g_updateCommandLog;
    endProcess();
}

void cwUpdateFirmware::errorMessage()
{
    m_loader->stop();
    ui->labImg->hide();
    ui->labText->setText(tr("update is failed."));
    ui->labText->repaint();
    // After kEndDelayMs cancelUpdate hides the widget and ends the process, for either mode.
    QTimer::singleShot(kEndDelayMs, this, &cwUpdateFirmware::cancelUpdate);
}

void cwUpdateFirmware::errorRebootMessage()
{
    m_loader->stop();
    ui->labImg->hide();
    ui->labText->setText(tr("update is failed.\nplease reboot."));
    ui->labText->repaint();
}

void cwUpdateFirmware::rebootMessage()
{
    m_loader->stop();
    ui->labImg->hide();
    ui->labText->setText(tr("update is complete.\nplease reboot."));
    ui->labText->repaint();
}

void cwUpdateFirmware::cancelUpdate()
{
    m_usbPopup->hide();
    hide();
    endProcess();
}

void cwUpdateFirmware::cancelOTAUpdate()
{
    m_otaPopup->hide();
    hide();
    endProcess();
}

// The engine writes its buffered car logs before the process goes.
void cwUpdateFirmware::endProcess()
{
    // The engine is stopped before the terminator runs, with exit code 0.
    shellServices().stopEngine();
    ProcessTerminator::instance().terminate(0);
}
