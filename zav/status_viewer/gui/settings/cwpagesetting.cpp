#include "gui/settings/cwpagesetting.h"

#include "common/monitor_frame.h"
#include "common/storage_mode.h"
#include "gui/controls/stylesheet.h"
#include "gui/popup/cwmsgpopup.h"
#include "gui/settings/cwselectpopup.h"
#include "gui/images/pages/pageresources.h"
#include "gui/shell/shellservices.h"
#include "services/orva.h"
#include "platform/clock.h"
#include "engine/policy/policy_info.h"
#include "ui_cwpagesetting.h"
#include "services/uieventlog.h"
#include "services/viewerlog.h"
#include "zavControl/zavcontroller.h"

#include <QDateTime>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

namespace {

constexpr int kMsgPopupMs = 1000;
constexpr int kSyncPopupMs = 3000;
// Item flags through the item-data role one below Qt::UserRole.
constexpr int kItemFlagsRole = Qt::UserRole - 1;
constexpr int kItemEnabledFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;  // 33

// Storage modes (key Storage, common/storage_mode.h), as the combo names them.
constexpr int kStorageServer = kStorageModeInternal;
constexpr int kStorageServerAndCard = kStorageModeAlsoCard;

int orvaSetting(int key)
{
    return ORVA::getSetting(OrvaKey::kGroupOrva, key).toInt();
}

void storeSetting(int key, int value)
{
    ORVA::updateSetting(OrvaKey::kGroupOrva, key, value);
}

// Stores a setting the user changed; a real change goes to the UI event log.
void storeUserSetting(int key, const char* name, int value)
{
    if (orvaSetting(key) != value)
        uieventlog::write(QStringLiteral("Setting: %1 = %2").arg(QLatin1String(name)).arg(value));
    storeSetting(key, value);
}

// One command frame with a one-byte payload to the engine.
void sendByte(quint8 type, quint8 value)
{
    shellServices().sendToEngine(type, QByteArray(1, char(value)));
}

// The storage mode to the engine, with why it is sent (common/storage_mode.h;
// a mode alone is one chosen).
void sendStorageMode(int mode, quint8 why)
{
    QByteArray payload(1, char(mode));
    if (why != kStorageModeChosen)
        payload.append(char(why));
    shellServices().sendToEngine(MSG_SDCARD, payload);
}

}  // namespace

CWPageSetting::CWPageSetting(QWidget* parent) : IPage(parent), ui(new Ui::CWPageSetting)
{
    zav::gui::initPageResources();
    ui->setupUi(this);
    auto* delegate = new QStyledItemDelegate(this);
    ui->cmbScreenTimeout->setItemDelegate(delegate);
    ui->cmbShutdown->setItemDelegate(delegate);
    ui->cmbStorage->setItemDelegate(delegate);

    m_msgPopup = new CWMsgPopup(this);
    m_msgPopup->setInterval(kMsgPopupMs);
    m_msgPopup->hide();
    m_selectPopup = new CWSelectPopup(this);
    m_selectPopup->hide();

    connect(m_selectPopup, &CWSelectPopup::itemSelected, this, &CWPageSetting::selectedItemAction);
    connect(ui->btnChangeLang, &QPushButton::clicked, this, &CWPageSetting::btnChangeLangClicked);
    connect(ui->btnSyncTime, &QPushButton::clicked, this, &CWPageSetting::btnChangeTimeClicked);
    connect(ui->btnUpdate, &QPushButton::clicked, this, &CWPageSetting::btnUpdateClicked);
    connect(ui->btnPolicy, &QPushButton::clicked, this, &CWPageSetting::btnPolicyClicked);
    connect(ui->sldBacklight, &QSlider::valueChanged, this, &CWPageSetting::sliderChanged);
    connect(ui->cmbScreenTimeout, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CWPageSetting::cmbScreeTimeoutIdxChanged);
    connect(ui->cmbShutdown, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CWPageSetting::cmbShutdownIdxChanged);
    connect(ui->cmbStorage, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CWPageSetting::cmbStorageIdxChanged);

    updatePart();
    setUpdatesEnabled(false);
}

CWPageSetting::~CWPageSetting()
{
    delete ui;
}

int CWPageSetting::getShutdownIndex() const
{
    return ui->cmbShutdown->currentIndex();
}

int CWPageSetting::getStorageIndex() const
{
    return ui->cmbStorage->currentIndex();
}

void CWPageSetting::loadSettings()
{
    m_settingsLoaded = true;
    ui->cmbScreenTimeout->setCurrentIndex(orvaSetting(OrvaKey::ScreenTimeout));
    ui->cmbShutdown->setCurrentIndex(orvaSetting(OrvaKey::ShutdownTimeout));
    showStorage(orvaSetting(OrvaKey::Storage));
    ui->sldBacklight->setValue(orvaSetting(OrvaKey::Backlight));
    ui->btnUpdate->setEnabled(ORVA::isOTAUpdateAvailable());
}

void CWPageSetting::enter(EN_PAGES)
{
    setUpdatesEnabled(true);
    loadSettings();
    const auto record = ORVA::getPolicyInfo()->getRecord();
    const bool empty = !record || (record->getVin().empty() && record->getCin().empty());
    ORVA::setVehicleEmpty(empty);
}

void CWPageSetting::leave()
{
    setUpdatesEnabled(false);
    storeSetting(OrvaKey::Backlight, ui->sldBacklight->value());
}

void CWPageSetting::retranslate()
{
    m_msgPopup->retranslate();
    m_selectPopup->retranslate();
    m_retranslating = true;
    ui->retranslateUi(this);
    m_retranslating = false;
    loadSettings();
}

void CWPageSetting::updatePart()
{
    ui->btnUpdate->setEnabled(ORVA::isOTAUpdateAvailable());
}

void CWPageSetting::btnPolicyClicked()
{
    uieventlog::write(QStringLiteral("Setting: vehicle settings"));
    emit reqChangePage(PAGE_POLICY_SETTING);
}

void CWPageSetting::btnUpdateClicked()
{
    uieventlog::write(QStringLiteral("Setting: version update"));
    emit startOTAPopupUI();
}

// ---------------------------------------------------------------------------
// Combo boxes and the slider

void CWPageSetting::cmbScreeTimeoutIdxChanged(int index)
{
    if (!m_settingsLoaded || m_retranslating || index < 0)
        return;
    storeUserSetting(OrvaKey::ScreenTimeout, "ScreenTimeout", index);
    ORVA::getInstance()->restartScreenOffTimer();
}

void CWPageSetting::cmbShutdownIdxChanged(int index)
{
    if (!m_settingsLoaded || m_retranslating || index < 0)
        return;
    storeUserSetting(OrvaKey::ShutdownTimeout, "ShutdownTimeout", index);
    emit shutdownTimeChanged(index);
}

// The user's choice (the reconcile and the page's own loading set the combo
// without it): a card in and switched off is one the user does not want.
void CWPageSetting::cmbStorageIdxChanged(int index)
{
    if (!m_settingsLoaded || m_retranslating || index < 0)
        return;
    storeUserSetting(OrvaKey::Storage, "Storage", index);
    sendStorageMode(index, kStorageModeChosen);
    if (shellServices().isSDCardMounted())
        ORVA::setCardWanted(index == kStorageServerAndCard);
}

void CWPageSetting::sliderChanged(int value)
{
    ORVA::setBacklight(value, true);
    storeSetting(OrvaKey::Backlight, value);
}

// ---------------------------------------------------------------------------
// Language and time synchronisation

void CWPageSetting::btnChangeLangClicked()
{
    // Translated on every press: the language may have changed since the last.
    m_selectPopup->setMessages(tr("Korean"), tr("English"));
    m_selectPopup->setSelected(orvaSetting(OrvaKey::Language) != 0 ? 1 : 0);
    m_selectMode = SelectLanguage;
    m_selectPopup->show();
}

void CWPageSetting::btnChangeTimeClicked()
{
    m_selectPopup->setMessages(tr("GPS"), tr("Internet"));
    m_selectPopup->setSelected(orvaSetting(OrvaKey::TimeSync) != 0 ? 1 : 0);
    m_selectMode = SelectTimeSync;
    m_selectPopup->show();
}

CWPageSetting::TimeSyncOutcome CWPageSetting::syncTime(int source)
{
    if (source != 0)
        return shellServices().syncSystemClock() ? SyncSucceeded : SyncNetworkFailed;
    const std::uint64_t gpsTime = ZAVController::getGpsTime();
    ZLOG() << "GPS time" << qulonglong(gpsTime);
    const bool connected = ZAVController::isGpsConnected() != 0;
    ZLOG() << "GPS_Connect = " << connected;
    if (!connected)
        return SyncGpsNotConnected;
    // A fix (satellites and a time) sets the clock; anything less is a failure.
    if (ZAVController::getGpsSatelliteCount() == 0 || gpsTime == 0)
        return SyncGpsFailed;
    const QDateTime local = QDateTime::fromSecsSinceEpoch(qint64(gpsTime)).toLocalTime();
    zav::platform::LocalDateTime time;
    time.year = local.date().year();
    time.month = local.date().month();
    time.day = local.date().day();
    time.hour = local.time().hour();
    time.minute = local.time().minute();
    time.second = local.time().second();
    return zav::platform::Clock::instance().setNow(time) ? SyncSucceeded : SyncGpsFailed;
}

void CWPageSetting::selectedItemAction(int msgNum)
{
    if (m_selectMode == SelectLanguage) {
        emit languageSettingChanged(msgNum);
        storeUserSetting(OrvaKey::Language, "Language", msgNum);
        return;
    }
    const TimeSyncOutcome outcome = syncTime(msgNum);
    storeUserSetting(OrvaKey::TimeSync, "TimeSync", msgNum);
    m_msgPopup->setTimeoutMode();
    m_msgPopup->setInterval(kSyncPopupMs);
    switch (outcome) {
    case SyncNetworkFailed:
        ZLOG() << "[GUI]TIMESYNC_NTP_FAILED.\n";
        m_msgPopup->setText(tr("Time sync settings failed\nPlease check the network status"));
        break;
    case SyncGpsFailed:
        ZLOG() << "[GUI]TIMESYNC_GPS_FAILED.\n";
        m_msgPopup->setText(tr("Time sync settings failed\nPlease check the GPS status"));
        break;
    case SyncGpsNotConnected:
        ZLOG() << "[GUI]TIMESYNC_GPS_NOTCONNECT.\n";
        m_msgPopup->setText(tr("Time sync settings failed\nGPS connection failed"));
        break;
    case SyncSucceeded:
        ZLOG() << "[GUI]TIMESYNC_SUCCESS.\n";
        m_msgPopup->setText(tr("Time sync settings have been applied"));
        sendByte(MSG_TIME_SYNCED, 1);
        break;
    }
    m_msgPopup->showPopup();
}

// ---------------------------------------------------------------------------
// Storage mode against the SD card and the policy

// Runs every second (the main window's refresh): the combo is restyled only
// when its look changes.
void CWPageSetting::setStorageComboMode(int mode)
{
    auto setItem = [this](int row, bool enabled) {
        ui->cmbStorage->setItemData(row, enabled ? kItemEnabledFlags : 0, kItemFlagsRole);
    };
    const bool usable = mode >= 0 && mode <= 2;
    switch (mode) {
    case 0:
        setItem(0, true);
        setItem(1, true);
        break;
    case 1:
        setItem(0, true);
        setItem(1, false);
        break;
    case 2:
        setItem(0, false);
        setItem(1, true);
        break;
    default:
        break;
    }
    zav::gui::setStyleSheetIfChanged(ui->cmbStorage,
                                     usable ? QStringLiteral("color:black") : QStringLiteral("color:gray;"));
    ui->cmbStorage->setEnabled(usable);
}

// Shows a storage mode in the combo without running its handler: only the
// user's own choice goes through that.
void CWPageSetting::showStorage(int storage)
{
    const QSignalBlocker blocker(ui->cmbStorage);
    ui->cmbStorage->setCurrentIndex(storage);
}

// A change of the storage mode the card brings about (it came or went): shown,
// stored and told in the event log as what it is (event; none for the
// start's own agreement with the card), once, and sent to the engine once,
// with why.
void CWPageSetting::changeStorageForCard(int storage, const char* event, quint8 why)
{
    showStorage(storage);
    if (orvaSetting(OrvaKey::Storage) != storage) {
        if (event)
            uieventlog::write(QStringLiteral("SD card: %1; Storage = %2").arg(QLatin1String(event)).arg(storage));
        storeSetting(OrvaKey::Storage, storage);
    }
    sendStorageMode(storage, why);
}

// The card is gone while the stored mode names it: switched off. A card the
// user wants was in and switched on, and is pulled: the event log tells the
// pull, and the engine is told that the card is away, which it takes as a
// card to wait for even when it never saw it switched on
// (common/storage_mode.h). A card the user never switched on in this run
// was not pulled: the mode alone goes, and the event log says nothing.
void CWPageSetting::switchOffForACardAway()
{
    if (ORVA::isCardWanted())
        changeStorageForCard(kStorageServer, "pulled", kStorageModeCardAway);
    else
        changeStorageForCard(kStorageServer, nullptr, kStorageModeChosen);
}

void CWPageSetting::setStorageEnvSetting(bool sdPresent)
{
    int kind = shellServices().policyKind();
    const auto record = ORVA::getPolicyInfo()->getRecord();
    if (record && record->getPolicyOwner() == kPolicyOwnVehicle)
        kind = kPolicyBasic;
    const int storage = orvaSetting(OrvaKey::Storage);
    int comboMode = 3;
    if (kind == kPolicyUnknown) {
        // Nothing to choose and nothing to change until the kind is known.
    } else if (sdPresent) {
        // A vehicle's own policy switches a card that appears on (the user
        // may switch it off again); the basic policy always stores on it.
        comboMode = kind == kPolicyOfVehicle ? 0 : 2;
        if (kind == kPolicyOfVehicle ? !m_lastSdState : storage == kStorageServer) {
            changeStorageForCard(kStorageServerAndCard, "in", kStorageModeChosen);
            ORVA::setCardWanted(true);
        }
    } else {
        // The card is gone: switched off, which tells the engine only that
        // it is away (it stays wanted).
        comboMode = kind == kPolicyOfVehicle ? 1 : 3;
        if (storage == kStorageServerAndCard) {
            switchOffForACardAway();
            ORVA::unmountSDCard();
            if (kind == kPolicyOfVehicle)
                emit unmountSDCardSignal(0);
            else
                emit unMountSdCard();
        }
    }
    m_lastSdState = sdPresent;
    setStorageComboMode(comboMode);
}

void CWPageSetting::initStorage(int storage)
{
    // Server and SD card without a card falls back to the server alone, and
    // the stored setting follows whatever the policy kind: what the engine
    // is told below and what orva.config holds never differ.
    if (!shellServices().isSDCardMounted() && storage == kStorageServerAndCard) {
        // No card now: switched off for that. The launch's look saw a card
        // it wanted in, so that card was pulled since (it stays wanted); a
        // card that was not there at the launch (a setting older than its
        // pull) was not pulled in this run.
        switchOffForACardAway();
        emit noSDCard();
        return;
    }
    if (storage != kStorageServer && storage != kStorageServerAndCard) {
        // A value no entry stands for (the settings store reads a damaged
        // word of the file as the default, so only a caller's own value
        // comes here): the server alone.
        storage = kStorageServer;
        storeSetting(OrvaKey::Storage, kStorageServer);
    }
    showStorage(storage);  // what is stored was decided above
    sendStorageMode(storage, kStorageModeChosen);
}
