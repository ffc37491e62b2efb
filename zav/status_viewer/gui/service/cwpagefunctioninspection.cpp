/*
 * Runs the factory inspection checklist page: a two-second tick copies the controller's inspection
 * flags 1..38 into an "[OK]"/"[XX]" text and into inspResult.txt whenever one changes. On entry,
 * flags are raised from that file, and three install tools are queried on a worker for the BSP,
 * recovery and factory versions, which join the app and MCU versions. Once the BSP, factory,
 * recovery and app versions all pass versionVerification, the labels freeze and the firmware
 * button is enabled. That button stores the five versions in fwCheck.txt and sends
 * MSG_POWER_OFF_SYNC 1. A later tick that finds all five versions changed sets item 20 and deletes
 * the file. Leaving or re-entering the page sends MSG_POWER_OFF_SYNC 0 when that pause is pending.
 */
#include "gui/service/cwpagefunctioninspection.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QTextStream>
#include <QTimer>

#include <iterator>
#include <string>
#include <vector>

#include "common/monitor_frame.h"
#include "gui/controls/retranslation.h"
#include "gui/controls/textfit.h"
#include "gui/service/versiontooljob.h"
#include "services/orva.h"
#include "platform/command_runner.h"
#include "platform/device_paths.h"
#include "ui_cwpagefunctioninspection.h"
#include "services/viewerlog.h"
#include "zavControl/zavcontroller.h"

using zav::platform::DevicePaths;

namespace inspection {

namespace {

// Indexed by item number; entry 0 is never printed, because the checklist, the result file and
// itemText all start at item 1.
const char* const kItemTexts[kItemCount] = {"",
                                            "Server connection",
                                            "Server certified",
                                            "Server LINK",
                                            "Car info list",
                                            "Policy received",
                                            "FW version",
                                            "Collect CAN data",
                                            "Collect CCP/XCP data",
                                            "Collect Power data",
                                            "Collect GPS data",
                                            "Collect trigger data",
                                            "Collect DIAG data",
                                            "Collect J1979 data",
                                            "Send to server",
                                            "Save to SD Card",
                                            "Visualiation",  // spelt so in every checklist file
                                            "CAN Filter",
                                            "Transmit FW version to server",
                                            "Received new FW",
                                            "FW updated",
                                            "Received ECU binary",
                                            "Thermocouple connected",
                                            "Transfer policy to thermocouple",
                                            "Thermocouple version",
                                            "Thermocouple data collection",
                                            "Thermocouple data visualization",
                                            "Transfer thermocouple FW",
                                            "Analog connected",
                                            "Transfer policy to Analog",
                                            "Analog version",
                                            "Analog data collection",
                                            "Analog data visualization",
                                            "Transfer analog FW",
                                            "CAN/LIN connection",
                                            "CAN/LIN version",
                                            "CAN/LIN data collection",
                                            "CAN/LIN visualization",
                                            "Transfer CAN/LIN FW"};

}  // namespace

QString itemText(int item)
{
    // Item 0 and any number outside 1..38 give an empty text rather than reading past the table.
    return item > 0 && item < kItemCount ? QString::fromLatin1(kItemTexts[item]) : QString();
}

QString checklistLine(int item, bool passed)
{
    // Negative field widths left-align and pad, but never cut: "[OK] Server connection" is padded
    // to 25 characters after the bracket, while the 31-character "Transfer policy to thermocouple"
    // stays whole and unpadded.
    return QStringLiteral("[%1] %2\n")
        .arg(passed ? QStringLiteral("OK") : QStringLiteral("XX"), -2)
        .arg(itemText(item), -25);
}

QString versionFromOutput(const QString& output, int column)
{
    // A trailing newline counts as a line: "header\nline\n" splits into three parts, so it yields
    // "line" from column 13 on, while "header\nline" gives an empty result.
    const QStringList lines = output.split(QLatin1Char('\n'));
    if (lines.size() < 3)
        return {};
    return lines[1].mid(column).trimmed();
}

bool versionVerification(const QString& text)
{
    // Only the part before the first '-' is checked, and every 'v' in it is removed, not just a
    // leading one.
    QString head = text.split(QLatin1Char('-')).first();
    head.remove(QLatin1Char('v'));
    const QStringList parts = head.split(QLatin1Char('.'));
    // Example: "v1.00.d" becomes "1.00.d" and splits into "1", "00", "d". Both numbers parse and
    // "d" is one of the allowed letters, so it passes. "1.00" has only two parts and fails. A
    // fourth part is accepted without any check.
    bool ok = parts.size() == 3 || parts.size() == 4;
    if (ok) {
        bool majorOk = false;
        bool minorOk = false;
        parts[0].toInt(&majorOk, 10);
        parts[1].toInt(&minorOk, 10);
        const bool typeOk = parts[2].size() == 1 && QStringLiteral("abcdfrt").contains(parts[2]);
        ok = majorOk && minorOk && typeOk;
    }
    // Each check is logged with its outcome, so a version that blocks the firmware button shows up
    // in the log on every tick until all pass.
    ZLOG() << text << " : " << ok;
    return ok;
}

}  // namespace inspection

namespace {

constexpr char kInspResultFile[] = "/home/orva/inspResult.txt";
constexpr char kFwCheckFile[] = "/home/orva/fwCheck.txt";
constexpr char kBlueButton[] = "background-color:rgb(0,0,255);";
// The single payload byte of MSG_POWER_OFF_SYNC: 1 is sent by the firmware button and 0 by
// endCollectionPause.
constexpr quint8 kPowerOffSyncPrepare = 1;
constexpr quint8 kPowerOffSyncCancel = 0;
constexpr int kToolTimeoutMs = 5000;

// The tools that print the BSP, recovery and factory versions, in the order
// their versions come back.
struct VersionTool {
    const char* program;
    std::vector<std::string> args;
};
// The index of each entry is the index of its result in the list toolVersionsArrived receives: 0
// BSP, 1 recovery, 2 factory.
const VersionTool kVersionTools[] = {{"ver_rootfs", {}}, {"rmimage", {"-v"}}, {"facreset", {"-v"}}};

// Runs on the version job's worker: a tool whose output carries no version
// is asked again, a bounded number of times; empty when none came.
QString queryTool(const VersionTool& tool)
{
    // The path is built under the install tools directory and then passed through DevicePaths::map
    // before it is run.
    const std::string path = DevicePaths::map(std::string(zav::platform::kInstallToolsDir) + "/" + tool.program);
    for (int attempt = 0; attempt < inspection::kMaxToolAttempts; ++attempt) {
        const zav::platform::CommandResult result = zav::platform::CommandRunner::instance().run(path, tool.args,
                                                                                                 kToolTimeoutMs);
        const QString version = inspection::versionFromOutput(QString::fromStdString(result.output),
                                                              inspection::kVersionColumn);
        if (!version.isEmpty())
            return version;
        // A run that did not start is not repeated, since a further attempt would only spend
        // another timeout; a run that started but printed no version is tried again, up to three
        // times.
        if (!result.started)
            break;
    }
    return {};
}

// The running application's version in the image version form (see
// firmwareimage.h); its build date is that of this build.
QString applicationVersionText()
{
    const QString version = QCoreApplication::applicationVersion();
    // The fallback "v1.00.d" itself passes versionVerification, so an empty application version
    // does not block the firmware button.
    return version.isEmpty() ? QStringLiteral("v1.00.d") : version;
}

}  // namespace

CWPageFunctionInspection::CWPageFunctionInspection(QWidget* parent)
    : IPage(parent), ui(new Ui::CWPageFunctionInspection)
{
    ui->setupUi(this);
    ui->plainTextEdit->setReadOnly(true);
    // A 30-pixel vertical scroll bar; the firmware button stays disabled until the versions are
    // verified.
    ui->plainTextEdit->verticalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar:vertical { width: 30px; }"));
    ui->btnFWUpdate->setEnabled(false);
    // Every button holds its font as its own: the blue look of a confirmed
    // item is a style sheet, which would otherwise give it another font.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setFont(button->font());
    // Texts are fitted only after the fonts are pinned, so the fitted sizes are the ones the blue
    // style sheets keep.
    zav::gui::fitTexts(this, zav::gui::kMinimumTextPoints);
    m_versionJob = new VersionToolJob(this);
    connect(m_versionJob, &VersionToolJob::finished, this, &CWPageFunctionInspection::toolVersionsArrived);
    // The default sender forwards frames to ORVA; setFrameSender replaces it, and every power-off
    // sync goes through m_send.
    m_send = [](quint8 type, const QByteArray& payload) {
        ORVA::getInstance()->sendToZav(type, payload.constData(), quint16(payload.size()));
    };

    connect(ui->btnBaseVisual, &QPushButton::clicked, this, &CWPageFunctionInspection::btnBaseVisualClicked);
    connect(ui->btnThermoVisual, &QPushButton::clicked, this, &CWPageFunctionInspection::btnThermoVisualClicked);
    connect(ui->btnAnalogVisual, &QPushButton::clicked, this, &CWPageFunctionInspection::btnAnalogVisualClicked);
    connect(ui->btnCanlinVisual, &QPushButton::clicked, this, &CWPageFunctionInspection::btnCanlinVisualClicked);
    connect(ui->btnThermFW, &QPushButton::clicked, this, &CWPageFunctionInspection::btnThermFWClicked);
    connect(ui->btnAnalogFW, &QPushButton::clicked, this, &CWPageFunctionInspection::btnAnalogFWClicked);
    connect(ui->btnCanlinFW, &QPushButton::clicked, this, &CWPageFunctionInspection::btnCanlinFWClicked);
    connect(ui->btnBaseVer, &QPushButton::clicked, this, &CWPageFunctionInspection::btnBaseVerClicked);
    connect(ui->btnThermocoupleVer, &QPushButton::clicked, this, &CWPageFunctionInspection::btnThermocoupleVerClicked);
    connect(ui->btnAnalogVer, &QPushButton::clicked, this, &CWPageFunctionInspection::btnAnalogVerClicked);
    connect(ui->btnCANLINVer, &QPushButton::clicked, this, &CWPageFunctionInspection::btnCanlinVerClicked);
    connect(ui->btnFilterCheckStart, &QPushButton::clicked, this,
            &CWPageFunctionInspection::btnFilterCheckStartClicked);
    connect(ui->btnFilterCheckStop, &QPushButton::clicked, this, &CWPageFunctionInspection::btnFilterCheckStopClicked);
    connect(ui->btnReset, &QPushButton::clicked, this, &CWPageFunctionInspection::btnResetClicked);
    connect(ui->btnFWUpdate, &QPushButton::clicked, this, &CWPageFunctionInspection::btnFWUpdateClicked);
    connect(ui->btnSaveFile, &QPushButton::clicked, this, &CWPageFunctionInspection::btnSaveFileClicked);
}

CWPageFunctionInspection::~CWPageFunctionInspection()
{
    delete m_versionJob;  // waits for running tools before the form goes
    delete ui;
}

QString CWPageFunctionInspection::inspResultPath()
{
    return QString::fromStdString(DevicePaths::map(kInspResultFile));
}

QString CWPageFunctionInspection::fwCheckPath()
{
    return QString::fromStdString(DevicePaths::map(kFwCheckFile));
}

QString CWPageFunctionInspection::checklistText() const
{
    return ui->plainTextEdit->toPlainText();
}

void CWPageFunctionInspection::retranslate()
{
    // The version labels keep the versions the tick wrote.
    zav::gui::retranslateKeeping({ui->labelBSP, ui->labelRecovery, ui->labelFactory, ui->labelMCU, ui->labelApp},
                                 [this] { ui->retranslateUi(this); });
    zav::gui::fitTexts(this, zav::gui::kMinimumTextPoints);
}

void CWPageFunctionInspection::enter(EN_PAGES)
{
    // A pause still pending from an earlier visit is cancelled before anything else happens.
    endCollectionPause();
    // The timer is created only when none exists; leave deletes it, so each visit starts exactly
    // one.
    if (!m_tick) {
        m_tick = new QTimer(this);
        connect(m_tick, &QTimer::timeout, this, &CWPageFunctionInspection::timer_handler);
        m_tick->start(kTickMs);
    }
    // The tool versions arrive later through toolVersionsArrived. The stored firmware versions and
    // the saved flags are loaded first, so the immediate tick below can compare versions and draw
    // the restored flags instead of waiting two seconds.
    readToolVersions();
    readFwCheckFile();
    readInspectionResult();
    setDefaultVersions();
    timer_handler();
}

void CWPageFunctionInspection::leave()
{
    // Deleting the timer also stops it; m_tick is reset so enter creates a new one.
    delete m_tick;
    m_tick = nullptr;
    endCollectionPause();
}

// The firmware button paused collection for the update it prepares; leaving
// or re-entering the page ends that pause, so the logger never stays idle.
void CWPageFunctionInspection::endCollectionPause()
{
    if (!m_collectionPaused)
        return;
    // The flag is cleared before sending, so a second call sends nothing.
    m_collectionPaused = false;
    m_send(MSG_POWER_OFF_SYNC, QByteArray(1, char(kPowerOffSyncCancel)));
}

// The tools run on the version job's worker; their versions are shown when
// they arrive, whether or not the page is still current.
void CWPageFunctionInspection::readToolVersions()
{
    // Once verified, the versions are frozen and the tools are not run again.
    if (m_versionsVerified)
        return;
    std::vector<VersionToolJob::Query> queries;
    for (const VersionTool& tool : kVersionTools)
        queries.emplace_back([&tool] { return queryTool(tool); });
    m_versionJob->start(std::move(queries));
}

void CWPageFunctionInspection::toolVersionsArrived(const QStringList& versions)
{
    // Results that arrive after verification are ignored, so the frozen labels stay as shown.
    if (m_versionsVerified)
        return;
    for (int i = 0; i < int(std::size(kVersionTools)); ++i)
        if (versions.value(i).isEmpty())
            ZLOG() << "no version from" << kVersionTools[i].program;
    // QStringList::value returns an empty string for a missing index, so a short list leaves the
    // remaining versions empty.
    m_bsp = versions.value(0);
    m_recovery = versions.value(1);
    m_factory = versions.value(2);
    updateVersions();
}

void CWPageFunctionInspection::setDefaultVersions()
{
    // Fills only empty values, so a version already set is never overwritten.
    if (m_app.isEmpty())
        m_app = applicationVersionText();
    if (m_mcu.isEmpty())
        m_mcu = ZAVController::getVersionDateText();
}

void CWPageFunctionInspection::timer_handler()
{
    bool changed = false;
    for (int item = 1; item < inspection::kItemCount; ++item) {
        const bool passed = ZAVController::getInspectionFlag(item);
        // m_shown starts all false, so on the first tick only the raised flags count as changes.
        if (m_shown[item] != passed) {
            m_shown[item] = passed;
            changed = true;
        }
    }
    // The checklist is written out only when a flag moved.
    if (changed) {
        QString text;
        for (int item = 1; item < inspection::kItemCount; ++item)
            text += inspection::checklistLine(item, m_shown[item]);
        // Updates are suspended so that clearing and refilling the text repaint only once.
        ui->plainTextEdit->setUpdatesEnabled(false);
        ui->plainTextEdit->clear();
        ui->plainTextEdit->setPlainText(text);
        ui->plainTextEdit->setUpdatesEnabled(true);
        // The result file is rewritten only on a change, in the layout readInspectionResult reads
        // back.
        writeInspectionResult();
    }
    updateVersions();
}

void CWPageFunctionInspection::updateVersions()
{
    // The MCU version is shown but not verified; only the other four decide.
    if (!m_versionsVerified) {
        const bool ok = inspection::versionVerification(m_bsp) && inspection::versionVerification(m_factory) &&
                        inspection::versionVerification(m_recovery) && inspection::versionVerification(m_app);
        ui->labelBSP->setText(m_bsp);
        ui->labelFactory->setText(m_factory);
        ui->labelRecovery->setText(m_recovery);
        ui->labelMCU->setText(m_mcu);
        ui->labelApp->setText(m_app);
        // Until this turns true, every tick rewrites the labels from the current values and checks
        // them again.
        m_versionsVerified = ok;
    }
    if (m_versionsVerified) {
        // Once verified, each tick checks whether the stored versions have all changed; the button
        // stays enabled from then on.
        checkFirmwareUpdated();
        ui->btnFWUpdate->setEnabled(true);
    } else {
        setDefaultVersions();
        ui->btnFWUpdate->setEnabled(false);
    }
}

void CWPageFunctionInspection::checkFirmwareUpdated()
{
    // No file means no firmware update is pending. A file that could not be read in full gives
    // fewer than five entries and is skipped.
    if (!QFileInfo::exists(fwCheckPath()) || m_stored.size() < 5)
        return;
    // Every version must have changed: BSP, Factory, Recovery, App, MCU.
    const QStringList now = versions();
    // The comparison is position by position in versions() order, the order btnFWUpdateClicked
    // writes. For example, an app version that is still the same as stored stops the check, even
    // if the other four changed.
    for (int i = 0; i < 5; ++i)
        if (now[i] == m_stored[i])
            return;
    ZAVController::setInspectionFlag(inspection::kFirmwareUpdatedItem, true);
    // The file is removed so that item 20 is set only once per update.
    QFile::remove(fwCheckPath());
}

void CWPageFunctionInspection::readFwCheckFile()
{
    QFile file(fwCheckPath());
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    // m_stored is cleared only when the file opens. Missing lines become empty strings, so
    // m_stored always holds five entries after a read.
    m_stored.clear();
    QTextStream in(&file);
    for (int line = 0; line < 5; ++line)
        m_stored << (in.atEnd() ? QString() : in.readLine());
}

void CWPageFunctionInspection::readInspectionResult()
{
    QFile file(inspResultPath());
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    QTextStream in(&file);
    // Line N of the file belongs to item N+1. Reading stops at the end of the file.
    for (int item = 1; item < inspection::kItemCount && !in.atEnd(); ++item) {
        bool ok = false;
        // Only a line reading 1 raises a flag; any other line leaves the flag as it is, so loading
        // never clears a flag.
        if (in.readLine().trimmed().toInt(&ok, 10) == 1 && ok)
            ZAVController::setInspectionFlag(item, true);
    }
}

bool CWPageFunctionInspection::writeInspectionResult()
{
    QFile file(inspResultPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ZLOG() << "cannot write" << file.fileName() << file.errorString();
        return false;
    }
    QByteArray bytes;
    // 38 lines, one per item 1..38; item 0 is never stored.
    for (int item = 1; item < inspection::kItemCount; ++item)
        bytes += ZAVController::getInspectionFlag(item) ? "1\n" : "0\n";
    if (file.write(bytes) != bytes.size()) {
        ZLOG() << "cannot write" << file.fileName() << file.errorString();
        return false;
    }
    return true;
}

void CWPageFunctionInspection::setItem(int item, QPushButton* button)
{
    ZAVController::setInspectionFlag(item, true);
    // The blue style marks the item as confirmed; nothing on this page sets the button back.
    button->setStyleSheet(QString::fromLatin1(kBlueButton));
}

// Each button raises its item from the table: 16, 26, 32 and 37 are the visualization items, 27,
// 33 and 38 the FW transfers, and 6, 24, 30 and 35 the versions.
void CWPageFunctionInspection::btnBaseVisualClicked()
{
    setItem(16, ui->btnBaseVisual);
}
void CWPageFunctionInspection::btnThermoVisualClicked()
{
    setItem(26, ui->btnThermoVisual);
}
void CWPageFunctionInspection::btnAnalogVisualClicked()
{
    setItem(32, ui->btnAnalogVisual);
}
void CWPageFunctionInspection::btnCanlinVisualClicked()
{
    setItem(37, ui->btnCanlinVisual);
}
void CWPageFunctionInspection::btnThermFWClicked()
{
    setItem(27, ui->btnThermFW);
}
void CWPageFunctionInspection::btnAnalogFWClicked()
{
    setItem(33, ui->btnAnalogFW);
}
void CWPageFunctionInspection::btnCanlinFWClicked()
{
    setItem(38, ui->btnCanlinFW);
}
void CWPageFunctionInspection::btnBaseVerClicked()
{
    setItem(6, ui->btnBaseVer);
}
void CWPageFunctionInspection::btnThermocoupleVerClicked()
{
    setItem(24, ui->btnThermocoupleVer);
}
void CWPageFunctionInspection::btnAnalogVerClicked()
{
    setItem(30, ui->btnAnalogVer);
}
void CWPageFunctionInspection::btnCanlinVerClicked()
{
    setItem(35, ui->btnCANLINVer);
}

void CWPageFunctionInspection::btnFilterCheckStartClicked()
{
    ui->btnFilterCheckStart->setStyleSheet(QString::fromLatin1(kBlueButton));
    // Item 0 switches the filter check on and item 17 marks CAN Filter as passed; item 0 never
    // appears in the checklist.
    ZAVController::setInspectionFlag(inspection::kFilterCheckItem, true);
    ZAVController::setInspectionFlag(inspection::kCanFilterItem, true);
}

void CWPageFunctionInspection::btnFilterCheckStopClicked()
{
    ui->btnFilterCheckStop->setStyleSheet(QString::fromLatin1(kBlueButton));
    // Only item 0 is cleared; the CAN Filter item stays passed.
    ZAVController::setInspectionFlag(inspection::kFilterCheckItem, false);
}

void CWPageFunctionInspection::btnResetClicked()
{
    // Item 0 is cleared as well, which also stops a running filter check. The next tick redraws
    // the list and rewrites the result file, but the buttons keep their blue style.
    for (int item = 0; item < inspection::kItemCount; ++item)
        ZAVController::setInspectionFlag(item, false);
}

void CWPageFunctionInspection::btnFWUpdateClicked()
{
    // The timer is stopped, not deleted, so no tick can run checkFirmwareUpdated against the
    // versions being stored. Leaving deletes it, and the next visit starts a new one.
    if (m_tick)
        m_tick->stop();
    QFile file(fwCheckPath());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // One version per line in versions() order, the layout readFwCheckFile reads back into
        // m_stored.
        const QByteArray bytes = (versions().join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
        if (file.write(bytes) == bytes.size() && file.flush())
            ui->btnFWUpdate->setStyleSheet(QString::fromLatin1(kBlueButton));
        else
            ZLOG() << "cannot write" << file.fileName() << file.errorString();
    } else {
        ZLOG() << "cannot write" << file.fileName() << file.errorString();
    }
    // The prepare request is sent even when the file could not be written; m_collectionPaused
    // makes leave or re-entry send the cancel.
    m_send(MSG_POWER_OFF_SYNC, QByteArray(1, char(kPowerOffSyncPrepare)));
    m_collectionPaused = true;
}

void CWPageFunctionInspection::btnSaveFileClicked()
{
    if (!ORVA::isSDCardMounted()) {
        ORVA::getInstance()->showToast(tr("Please insert a SD Card."), 0);
        return;
    }
    // The file is named after the current time in yyyyMMdd_hhmmss form with .txt, and written to
    // the mapped SD card mount.
    const QString name = ORVA::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss")) + QStringLiteral(".txt");
    QFile file(QString::fromStdString(DevicePaths::map(zav::platform::kSdCardMount)) + QLatin1Char('/') + name);
    // A file that cannot be opened is skipped without a toast.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    const QByteArray bytes = (checklistText() + QLatin1Char('\n')).toUtf8();
    if (file.write(bytes) != bytes.size()) {
        ZLOG() << "cannot write" << file.fileName() << file.errorString();
        return;
    }
    file.close();
    // The toast shows the file name only once the whole text was written and the file closed.
    ORVA::getInstance()->showToast(name, 0);
}
