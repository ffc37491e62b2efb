/*
 * Fills the information page with device, policy, modem, time and collection-server details,
 * refreshed by updateInfo() on each entry. The four version lines come from install tools run once
 * per page through a VersionToolJob. Their raw outputs are cached, so retranslate() can redraw
 * them without running the tools again. The server address and port are edited through two popups.
 * Their results are validated, stored in the settings, shown on the buttons and sent on through
 * ORVA.
 */
#include "gui/settings/cwpageinformation.h"

#include "common/server_defaults.h"
#include "gui/controls/textfit.h"
#include "gui/popup/cwipinputpopup.h"
#include "gui/popup/cwportinputpopup.h"
#include "gui/service/versiontooljob.h"
#include "gui/images/pages/pageresources.h"
#include "lte/ltemanager.h"
#include "services/orva.h"
#include "platform/command_runner.h"
#include "platform/device_paths.h"
#include "engine/policy/policy_info.h"
#include "ui_cwpageinformation.h"
#include "services/uieventlog.h"
#include "services/viewerlog.h"

namespace {

// Handed to the command runner for each tool; the four version queries run one after another on
// the worker thread.
constexpr int kToolTimeoutMs = 5000;

QString runQuery(const std::string& program, const std::vector<std::string>& args)
{
    const zav::platform::CommandResult result = zav::platform::CommandRunner::instance().run(program, args,
                                                                                             kToolTimeoutMs);
    // Text up to the first zero byte.
    return QString::fromUtf8(result.output.c_str());
}

std::string toolPath(const char* tool)
{
    // A tool's path is the install-tools folder plus its name, passed through DevicePaths::map.
    return zav::platform::DevicePaths::map(std::string(zav::platform::kInstallToolsDir) + '/' + tool);
}

// The row titles: a translation longer than its box is drawn smaller, and
// every title ends this far before the colon of its value.
constexpr int kTitlePoints = 14;
constexpr int kTitleMinimumPoints = 10;
constexpr int kTitleGapPx = 8;

void fitTitles(Ui::CWPageInformation* ui)
{
    // Every row title, including the server and protocol rows, gets the same margin and the same
    // shrinking rule.
    const std::initializer_list<QLabel*> titles = {
        ui->labVerT_3,    ui->labVerT_7,         ui->labVerMcuTitle, ui->labVerFacTitle, ui->labVerRmTitle,
        ui->labVerT_1,    ui->labInfoT_1,        ui->labInfoT_2,     ui->labInfoT_3,     ui->labNetT_2,
        ui->labCPU_title, ui->labServerT_1,      ui->labServerT_2,   ui->labServerT_3,   ui->labInfoT_6,
        ui->labInfoT_7,   ui->sttLabProtocolInfo};
    for (QLabel* title : titles) {
        title->setContentsMargins(0, 0, kTitleGapPx, 0);
        zav::gui::fitLabelText(title, kTitlePoints, kTitleMinimumPoints);
    }
}

}  // namespace

CWPageInformation::CWPageInformation(QWidget* parent) : IPage(parent), ui(new Ui::CWPageInformation)
{
    zav::gui::initPageResources();
    ui->setupUi(this);
    connect(ui->btnServerIp, &QPushButton::clicked, this, &CWPageInformation::btnIpClicked);
    connect(ui->btnServerPort, &QPushButton::clicked, this, &CWPageInformation::btnPortClicked);

    // Both popups are children of the page; they are created hidden and shown only from the button
    // slots.
    m_ipInputPopup = new CWIpInputPopup(this);
    connect(m_ipInputPopup, &CWIpInputPopup::changeIp, this, &CWPageInformation::changeIp);
    m_ipInputPopup->hide();
    m_portInputPopup = new CWPortInputPopup(this);
    connect(m_portInputPopup, &CWPortInputPopup::changePort, this, &CWPageInformation::changPort);
    m_portInputPopup->hide();
    m_versionJob = new VersionToolJob(this);
    // Results reach versionsArrived on this page's thread.
    connect(m_versionJob, &VersionToolJob::finished, this, &CWPageInformation::versionsArrived);

    setUpdatesEnabled(false);
    // Called here as well, so the buttons and any missing default settings are filled in before
    // the page is first entered.
    retranslate();
}

CWPageInformation::~CWPageInformation()
{
    delete m_versionJob;  // waits for a running read before the form goes
    delete ui;
}

void CWPageInformation::enter(EN_PAGES)
{
    setUpdatesEnabled(true);
    updateInfo();
    // Starts the tool run only while no outputs are cached; later entries reuse them.
    readVersions();
}

void CWPageInformation::leave()
{
    setUpdatesEnabled(false);
}

void CWPageInformation::updatePart()
{
    updateInfo();
}

void CWPageInformation::retranslate()
{
    ui->retranslateUi(this);
    QString ip = ORVA::getSetting(OrvaKey::kGroupSync, OrvaKey::Ip).toString();
    QString port = ORVA::getSetting(OrvaKey::kGroupSync, OrvaKey::Port).toString();
    // An empty setting is replaced by the default and written back, so the stored value matches
    // what the button shows.
    if (ip.isEmpty()) {
        ip = QString::fromLatin1(kDefaultCollectionServerAddress);
        ORVA::updateSetting(OrvaKey::kGroupSync, OrvaKey::Ip, ip);
    }
    if (port.isEmpty()) {
        port = QString::number(kDefaultCollectionServerPort);
        ORVA::updateSetting(OrvaKey::kGroupSync, OrvaKey::Port, port);
    }
    ui->btnServerIp->setText(ip);
    ui->btnServerPort->setText(port);
    ui->labProtocolVer->setText(QLatin1String(kProtocolVersion));
    fitTitles(ui);
    // Cached outputs are redrawn so a "No Version Info" line follows the new language; before the
    // first run ends there is nothing to draw.
    if (m_versionsDone)
        applyVersions();
}

QString CWPageInformation::elapsedText(qint64 milliseconds)
{
    // 3,725,000 ms gives 3725 s and ": 01:02:05". Hours do not wrap at 24, and they take more than
    // two digits beyond 99.
    const qint64 seconds = milliseconds / 1000;
    return QStringLiteral(": %1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString CWPageInformation::ctnText(bool modemOpen, const QString& phoneNumber, const QString& networkState)
{
    // A closed modem shows only the colon, whatever number or state it reports.
    return modemOpen ? QStringLiteral(": %1 (%2)").arg(phoneNumber, networkState) : QStringLiteral(":");
}

void CWPageInformation::updateInfo()
{
    ui->labVerUI->setText(QStringLiteral(": ") + QString());
    const QString serial = ORVA::getSerialNumber();
    // Without a policy record, the policy version, CIN and VIN rows show only their prefix.
    const auto record = ORVA::getPolicyInfo()->getRecord();
    const QString version = record ? QString::number(record->getPolicyVersion()) : QString();
    const QString cin = record ? QString::fromStdString(record->getCin()) : QString();
    const QString vin = record ? QString::fromStdString(record->getVin()) : QString();
    ui->labSerialBase->setText(QStringLiteral(": ") + serial);
    // The server rows show the prefix only; the address and port appear on the buttons set in
    // retranslate().
    ui->labServerIp->setText(QStringLiteral(": "));
    ui->labServerPort->setText(QStringLiteral(": "));
    ui->labServerNTP->setText(QStringLiteral(": ") + QLatin1String(kTimeServer));
    ui->labCIN->setText(QStringLiteral(": ") + cin);
    ui->labVIN->setText(QStringLiteral(": ") + vin);
    ui->labPolicyVer->setText(QStringLiteral(": ") + version);
    ui->labCurrentTime->setText(ORVA::currentDateTime().toString(QStringLiteral(": yyyy/MM/dd hh:mm:ss")));
    ui->labElapsedTime->setText(elapsedText(ORVA::getTickCount()));
    const LTEManager* modem = ORVA::getLTEManager();
    ui->labNetCTN->setText(ctnText(modem->isOpen(), modem->getPhoneNumber(), modem->getNetworkState()));
}

// ---------------------------------------------------------------------------
// Versions

QString CWPageInformation::parseVersion(const QString& output, int offset)
{
    // Needs at least three pieces. "a\nb\n" splits into "a", "b", "" and gives "b" from the offset
    // on, while one-line or empty output gives "No Version Info".
    const QStringList lines = output.split(QStringLiteral("\n"));
    if (lines.size() < 3)
        return tr("No Version Info");
    return lines[1].mid(offset);
}

void CWPageInformation::readVersions()
{
    // Once outputs are cached the tools are never run again; while a run is in progress, start()
    // itself refuses a second one.
    if (m_versionsDone)
        return;
    // The lambdas capture nothing, so they touch no page member. Their order fixes the result
    // indexes read in versionsArrived.
    m_versionJob->start(
        {[] { return runQuery(toolPath("facreset"), {"-v"}); }, [] { return runQuery(toolPath("rmimage"), {"-v"}); },
         [] { return runQuery(toolPath("ver_rootfs"), {}); }, [] { return runQuery("runcpus", {"mode"}); }});
}

void CWPageInformation::versionsArrived(const QStringList& outputs)
{
    // value() gives an empty string for a missing result, which parseVersion turns into "No
    // Version Info".
    m_factoryOutput = outputs.value(0);
    m_recoverOutput = outputs.value(1);
    m_rootfsOutput = outputs.value(2);
    m_cpuOutput = outputs.value(3);
    m_versionsDone = true;
    applyVersions();
    emit versionsRead();
}

void CWPageInformation::applyVersions()
{
    // The int arguments are ignored; each call redraws its line from the cached output.
    factoryFinished(0);
    recoverFinished(0);
    rootfsFinished(0);
    cpuFinished(0);
}

void CWPageInformation::factoryFinished(int)
{
    ui->labVerFac->setText(QLatin1Char(':') + parseVersion(m_factoryOutput, kVersionOffset));
}

void CWPageInformation::recoverFinished(int)
{
    ui->labVerRm->setText(QLatin1Char(':') + parseVersion(m_recoverOutput, kVersionOffset));
}

void CWPageInformation::rootfsFinished(int)
{
    ui->labVerBSP_rootfs->setText(QLatin1Char(':') + parseVersion(m_rootfsOutput, kVersionOffset));
}

void CWPageInformation::cpuFinished(int)
{
    // Offset 0 keeps the CPU tool's whole second line.
    ui->labCPU->setText(QStringLiteral(": ") + parseVersion(m_cpuOutput, 0));
}

// ---------------------------------------------------------------------------
// Collection server

// Each popup opens on the value in force, whatever was typed and given up
// the last time.
void CWPageInformation::btnIpClicked()
{
    m_ipInputPopup->setAddress(ORVA::getSetting(OrvaKey::kGroupSync, OrvaKey::Ip).toString());
    m_ipInputPopup->show();
    m_ipInputPopup->raise();
}

void CWPageInformation::btnPortClicked()
{
    m_portInputPopup->setPort(ORVA::getSetting(OrvaKey::kGroupSync, OrvaKey::Port).toString());
    m_portInputPopup->show();
    m_portInputPopup->raise();
}

void CWPageInformation::moveIpPopup(bool keyboardShown)
{
    m_ipInputPopup->moveForKeyboard(keyboardShown);
}

void CWPageInformation::movePortPopup(bool keyboardShown)
{
    m_portInputPopup->moveForKeyboard(keyboardShown);
}

bool CWPageInformation::isValidIp(const QString& ip)
{
    const QStringList parts = ip.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok, 10);
        if (part.isEmpty() || part.size() > 3 || !ok || value < 0 || value > 255 || part.startsWith(QLatin1Char('+')))
            return false;
    }
    return true;
}

bool CWPageInformation::isValidPort(const QString& port)
{
    bool ok = false;
    const uint value = port.toUInt(&ok, 10);
    // "8080" passes. "" fails the conversion, "65536" fails the range, "123456" fails the length,
    // and a leading sign fails the first-character check.
    return ok && !port.isEmpty() && port.size() <= 5 && value <= 65535 && port.at(0).isDigit();
}

void CWPageInformation::changeIp(QString ip)
{
    if (!isValidIp(ip)) {
        ZLOG() << "wrong ip..";
        return;
    }
    // An unchanged address stores, sends and logs nothing.
    if (ORVA::getSetting(OrvaKey::kGroupSync, OrvaKey::Ip).toString() == ip)
        return;
    // Stored first, then shown, sent to ORVA and logged.
    ORVA::updateSetting(OrvaKey::kGroupSync, OrvaKey::Ip, ip);
    ui->btnServerIp->setText(ip);
    ORVA::getInstance()->sendServerIp(ip);
    uieventlog::write(QStringLiteral("Information: server ip = %1").arg(ip));
}

void CWPageInformation::changPort(QString port)
{
    if (!isValidPort(port)) {
        // An empty port is rejected without a log line.
        if (!port.isEmpty())
            ZLOG() << "wrong port..";
        return;
    }
    if (ORVA::getSetting(OrvaKey::kGroupSync, OrvaKey::Port).toString() == port)
        return;
    ORVA::updateSetting(OrvaKey::kGroupSync, OrvaKey::Port, port);
    ui->btnServerPort->setText(port);
    ORVA::getInstance()->sendServerPort(port);
    uieventlog::write(QStringLiteral("Information: server port = %1").arg(port));
}
