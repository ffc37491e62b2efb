/*
 * Builds the hidden maintenance page: its buttons ask the shell for another page, toggle a
 * repeating policy-update timer, check for or reset the policy file, or send a CAN identifier
 * filter frame. Filter texts are validated again by hiddenMenuFilterPayload and the frame goes
 * through the replaceable m_send, so tests can capture it in place of ORVA::sendToZav. The policy
 * timer is a file-level pointer with no parent, so it outlives any page and its state is read
 * through the static isPolicyUpdateRunning.
 */
#include "gui/service/cwpagehiddenmenu.h"

#include <QFileInfo>
#include <QIntValidator>
#include <QTimer>

#include "common/monitor_frame.h"
#include "gui/popup/cwmsgpopup.h"
#include "parser/vehicleInfo/vehicleinfo.h"
#include "services/orva.h"
#include "platform/device_paths.h"
#include "ui_cwpagehiddenmenu.h"
#include "zavControl/zavcontroller.h"

namespace {

constexpr int kMaxStandardId = 0x7FF;
constexpr int kMaxExtendedId = 0x1FFFFFFF;
constexpr int kMaxFilterChannel = 7;
constexpr int kFilterPayloadBytes = 6;
constexpr int kSettingVehicleInfoData = 9;
constexpr int kSettingActiveVehicleInfo = 8;
constexpr int kBasicPolicyKind = 1;
constexpr char kPolicyAutoUpdateFormat[] = "Policy auto\nupdate %1";

// Process-wide: it keeps running when the page is left (GUI thread only).
QTimer* g_policyUpdateTimer = nullptr;

// A complete decimal number in [low, high], or -1.
qint64 acceptableNumber(const QString& text, int low, int high)
{
    // validate takes its text and cursor by non-const reference, so a copy is passed; only
    // Acceptable counts, so empty or half-typed text (Intermediate) and out-of-range text
    // (Invalid) both give -1.
    QIntValidator validator(low, high);
    QString copy = text;
    int position = 0;
    if (validator.validate(copy, position) != QValidator::Acceptable)
        return -1;
    return copy.toLongLong();
}

}  // namespace

QByteArray hiddenMenuFilterPayload(bool on, bool extended, const QString& channelText, const QString& idText)
{
    // Channel must be 0..7; the identifier starts at 1, so 0 is refused, and its upper bound
    // depends on the frame kind.
    const qint64 channel = acceptableNumber(channelText, 0, kMaxFilterChannel);
    const qint64 id = acceptableNumber(idText, 1, extended ? kMaxExtendedId : kMaxStandardId);
    if (channel < 0 || id < 0)
        return {};
    QByteArray payload(kFilterPayloadBytes, '\0');
    // Example: on, channel 3, identifier 0x123 gives the bytes 01 03 23 01 00 00, lowest
    // identifier byte first.
    payload[0] = char(on ? 1 : 0);
    payload[1] = char(channel & 0xFF);
    for (int i = 0; i < 4; ++i)
        payload[2 + i] = char((quint32(id) >> (8 * i)) & 0xFF);
    return payload;
}

CWPageHiddenMenu::CWPageHiddenMenu(QWidget* parent) : IPage(parent), ui(new Ui::CWPageHiddenMenu)
{
    ui->setupUi(this);
    // The popup is created hidden and, once shown, closes itself after kPopupIntervalMs.
    m_popup = new CWMsgPopup(this);
    m_popup->setInterval(kPopupIntervalMs);
    m_popup->hidePopup();
    // Default sender; the payload is always 6 bytes, so the quint16 size cast cannot truncate.
    m_send = [](quint8 type, const QByteArray& payload) {
        ORVA::getInstance()->sendToZav(type, payload.constData(), quint16(payload.size()));
    };

    connect(ui->btnEventLog, &QPushButton::clicked, this, &CWPageHiddenMenu::btnEventLogClicked);
    connect(ui->btnBdDiag, &QPushButton::clicked, this, &CWPageHiddenMenu::btnBdDiagClicked);
    connect(ui->btnPolicyUpdate, &QPushButton::clicked, this, &CWPageHiddenMenu::btnPolicyUpdateClicked);
    connect(ui->btnImportPolicy, &QPushButton::clicked, this, &CWPageHiddenMenu::btnImportPolicyClicked);
    connect(ui->btnBasicPolicy, &QPushButton::clicked, this, &CWPageHiddenMenu::btnBasicPolicyClicked);
    connect(ui->btnInspection, &QPushButton::clicked, this, &CWPageHiddenMenu::btnInspectionClicked);
    connect(ui->btnCANRxTx, &QPushButton::clicked, this, &CWPageHiddenMenu::btnCANRxTxClicked);
    connect(ui->btnNormalFilterOn, &QPushButton::clicked, this, &CWPageHiddenMenu::btnNormalFilterOnClicked);
    connect(ui->btnNormalFilterOff, &QPushButton::clicked, this, &CWPageHiddenMenu::btnNormalFilterOffClicked);
    connect(ui->btnExtendedFilterOn, &QPushButton::clicked, this, &CWPageHiddenMenu::btnExtendedFilterOnClicked);
    connect(ui->btnExtendedFilterOff, &QPushButton::clicked, this, &CWPageHiddenMenu::btnExtendedFilterOffClicked);

    // Validators only limit typing; a field can still be empty or partly typed, which is why the
    // payload builder checks again. One channel validator, parented to the page, serves both
    // channel fields.
    ui->lineEdit_NormalID->setValidator(new QIntValidator(1, kMaxStandardId, this));
    ui->lineEdit_ExtendedID->setValidator(new QIntValidator(1, kMaxExtendedId, this));
    auto* channelValidator = new QIntValidator(0, kMaxFilterChannel, this);
    ui->lineEdit_NormalCH->setValidator(channelValidator);
    ui->lineEdit_ExtendedCH->setValidator(channelValidator);
}

CWPageHiddenMenu::~CWPageHiddenMenu()
{
    delete ui;
}

bool CWPageHiddenMenu::isPolicyUpdateRunning()
{
    return g_policyUpdateTimer && g_policyUpdateTimer->isActive();
}

void CWPageHiddenMenu::stopPolicyUpdateForTests()
{
    // The next click on the policy button builds a fresh timer.
    delete g_policyUpdateTimer;
    g_policyUpdateTimer = nullptr;
}

// Neither enter nor leave touches the timer, so a running policy update continues while other
// pages are shown.
void CWPageHiddenMenu::enter(EN_PAGES) {}
void CWPageHiddenMenu::leave() {}

void CWPageHiddenMenu::retranslate()
{
    ui->retranslateUi(this);
    ui->lineEdit_NormalCH->clear();
    ui->lineEdit_NormalID->clear();
    ui->lineEdit_ExtendedCH->clear();
    ui->lineEdit_ExtendedID->clear();
    // retranslateUi puts back the form's button text, so the "stop" caption is restored while the
    // timer still runs.
    if (isPolicyUpdateRunning())
        ui->btnPolicyUpdate->setText(QString::fromLatin1(kPolicyAutoUpdateFormat).arg(QStringLiteral("stop")));
}

void CWPageHiddenMenu::btnEventLogClicked()
{
    emit reqChangePage(PAGE_EVENT_LOG);
}

void CWPageHiddenMenu::btnBdDiagClicked()
{
    emit reflashPage();
}

void CWPageHiddenMenu::btnInspectionClicked()
{
    emit reqChangePage(PAGE_FUNCTION_INSPECTION);
}

void CWPageHiddenMenu::btnCANRxTxClicked()
{
    emit reqChangePage(PAGE_CAN_RX_TX);
}

void CWPageHiddenMenu::btnPolicyUpdateClicked()
{
    // Created lazily with no parent; its timeout stays connected to the page instance that first
    // created it.
    if (!g_policyUpdateTimer) {
        g_policyUpdateTimer = new QTimer();
        g_policyUpdateTimer->setInterval(kPolicyUpdateIntervalMs);
        connect(g_policyUpdateTimer, &QTimer::timeout, this, &CWPageHiddenMenu::setPolicyUpdate);
    }
    // The same button toggles: an active timer is stopped and the caption offers "start" again.
    if (g_policyUpdateTimer->isActive()) {
        g_policyUpdateTimer->stop();
        ui->btnPolicyUpdate->setText(QString::fromLatin1(kPolicyAutoUpdateFormat).arg(QStringLiteral("start")));
        return;
    }
    g_policyUpdateTimer->start();
    // Called once at once so the first update does not wait a full kPolicyUpdateIntervalMs.
    setPolicyUpdate();
    ui->btnPolicyUpdate->setText(QString::fromLatin1(kPolicyAutoUpdateFormat).arg(QStringLiteral("stop")));
}

void CWPageHiddenMenu::setPolicyUpdate()
{
    ZAVController::setPolicyUpdated(1);
}

void CWPageHiddenMenu::btnImportPolicyClicked()
{
    if (!ORVA::isSDCardMounted()) {
        ORVA::getInstance()->showToast(tr("Please insert a SD Card."), 0);
        return;
    }
    // Expected file: <SD mount>/<serial number>/policy.info; only its absence is reported here.
    const QString path = QString::fromStdString(zav::platform::DevicePaths::map(zav::platform::kSdCardMount)) +
                         QLatin1Char('/') + ORVA::getSerialNumber() + QStringLiteral("/policy.info");
    if (!QFileInfo::exists(path))
        ORVA::getInstance()->showToast(tr("Policy file is not exist in a SD Card"), 0);
}

void CWPageHiddenMenu::btnBasicPolicyClicked()
{
    // The steps run in this order: policy kind, the two vehicle settings, engine data removal,
    // policy file, then vehicleChanged, so listeners of that signal see the new files already
    // written.
    ORVA::setPolicyKind(kBasicPolicyKind);
    const QString all = QStringLiteral("All");
    const ORVA::VehicleSettings settings = ORVA::vehicleSettingsOf(all, all, all, {});
    ORVA::updateSetting(QStringLiteral("ORVA"), kSettingVehicleInfoData, settings.vehicleInfoData);
    ORVA::updateSetting(QStringLiteral("ORVA"), kSettingActiveVehicleInfo, settings.activeVehicleInfo);
    ORVA::removeEngineDataFiles();
    ORVA::createPolicyFile(all, all, all);
    emit vehicleChanged();
    m_popup->setText(tr("Policy file has been updated."));
    m_popup->showPopup();
}

void CWPageHiddenMenu::sendFilter(bool on, bool extended)
{
    QLineEdit* idEdit = extended ? ui->lineEdit_ExtendedID : ui->lineEdit_NormalID;
    QLineEdit* channelEdit = extended ? ui->lineEdit_ExtendedCH : ui->lineEdit_NormalCH;
    const QByteArray payload = hiddenMenuFilterPayload(on, extended, channelEdit->text(), idEdit->text());
    // An empty payload means a field held an invalid or incomplete number; nothing is sent and no
    // message is shown.
    if (payload.isEmpty())
        return;
    m_send(extended ? MSG_EXT_ID_FILTER : MSG_STD_ID_FILTER, payload);
}

void CWPageHiddenMenu::btnNormalFilterOnClicked()
{
    sendFilter(true, false);
}
void CWPageHiddenMenu::btnNormalFilterOffClicked()
{
    sendFilter(false, false);
}
void CWPageHiddenMenu::btnExtendedFilterOnClicked()
{
    sendFilter(true, true);
}
void CWPageHiddenMenu::btnExtendedFilterOffClicked()
{
    sendFilter(false, true);
}
