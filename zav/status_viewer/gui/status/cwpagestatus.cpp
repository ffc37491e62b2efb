/*
 * Fills the collection status page from read-only sources: the controller's status block, the
 * policy record, the data hub and the recording totals. updatePart takes one controller Snapshot
 * and then updates the application states, the status popup, the device popup's pause flag, the
 * channel volumes and loads, the extension-module rows and the volume lines. Channel names,
 * collection modes and CCP marks are written only by updatePolicyInfo and retranslate. The
 * constructor binds the form's widgets once into row tables that the updaters index by channel,
 * slot or application. The not-yet-sent counter thread counts only between enter and leave.
 */
#include "gui/status/cwpagestatus.h"

#include "datahub/datamanager.h"
#include "datahub/getnontransfileinfothread.h"
#include "services/orva.h"
#include "engine/policy/policy_info.h"
#include "gui/controls/cwslidetext.h"
#include "gui/controls/stylesheet.h"
#include "gui/status/cwdevstatuspopup.h"
#include "gui/status/cwstatuspopup.h"
#include "gui/status/cwstatuspopuplist.h"
#include "gui/status/extmodulenames.h"
#include "gui/images/status/statusresources.h"
#include "platform/device_paths.h"
#include "zavControl/zavcontroller.h"

#include "ui_cwpagestatus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

// Channel rows show the first characters of the policy's channel name.
constexpr int kRowNameChars = 4;
constexpr int kBusLoadTenthsPerPercent = 10;

// The policy's collection types (CollectionType).
enum CollectionType { kCollectFull = 0, kCollectSelected = 1, kCollectNone = 2 };

// Each style is built once and the same string is returned on every call, which is what
// setStyleSheetIfChanged compares against.
const QString& collectingIconStyle()
{
    static const QString style = QStringLiteral("background-image:url(:/images/status/table_icon_focus.png);");
    return style;
}

const QString& idleIconStyle()
{
    static const QString style = QStringLiteral("background-image:url(:/images/status/table_icon_disable.png);");
    return style;
}

// "<MB> MB (<count>개)": the volume lines' format.
QString volumeLine(const QString& mebibytes, quint64 files)
{
    // The text is looked up in the page's translation context, so it is translated along with the
    // page's own texts; %1 is the already formatted megabyte figure and %2 is the file count.
    return QCoreApplication::translate("CWPageStatus", "%1 MB (%2\xEA\xB0\x9C)").arg(mebibytes).arg(files);
}

}  // namespace

bool StatusLoadRule::refresh(std::uint32_t loadUpdateCount)
{
    if (loadUpdateCount != m_lastCount) {
        m_lastCount = loadUpdateCount;
        m_lastChange = m_refresh;
    }
    // The difference is unsigned, so it wraps during the first three refreshes and fails. A
    // counter change seen on refresh 10 shows the loads on refreshes 10 to 13; refresh 14 shows
    // "-" unless the counter has moved again.
    const bool show = std::uint32_t(m_refresh - 3u) <= m_lastChange;
    ++m_refresh;
    return show;
}

CWPageStatus::CWPageStatus(QWidget* parent) : IPage(parent), ui(new Ui::CWPageStatus)
{
    zav::gui::initStatusResources();
    ui->setupUi(this);
    // Each application row pairs a state-name label (the "_2" widget) with the sliding text label.
    // Index 0 is CCP, 1 is J1979 and 2 is diagnosis, the same order as the source table in
    // updateAppStates.
    m_apps[0].stateName = ui->status_ccp_2;
    m_apps[0].stateText = ui->status_ccp;
    m_apps[1].stateName = ui->status_j1979_2;
    m_apps[1].stateText = ui->status_j1979;
    m_apps[2].stateName = ui->status_diag_2;
    m_apps[2].stateText = ui->status_diag;
    buildModuleTable();

    connect(this, &IPage::swipe_any, this, &CWPageStatus::swiped);
    connect(ui->btnDiag, &QPushButton::clicked, this, &CWPageStatus::btnDiagClicked);
    connect(ui->btnDetailedExtInfo, &QPushButton::clicked, this, &CWPageStatus::btnExtInfoClicked);
    connect(ui->btnDevStatus, &QPushButton::clicked, this, &CWPageStatus::btnDevStatusClicked);

    m_devPopup = new CWDevStatusPopup(this);
    m_devPopup->hide();

    connect(ui->btn_collect_1, &QPushButton::clicked, this, &CWPageStatus::btnCollect1Clicked);
    connect(ui->btn_collect_2, &QPushButton::clicked, this, &CWPageStatus::btnCollect2Clicked);
    connect(ui->btn_collect_3, &QPushButton::clicked, this, &CWPageStatus::btnCollect3Clicked);
    connect(ui->btn_collect_4, &QPushButton::clicked, this, &CWPageStatus::btnCollect4Clicked);
    connect(ui->btn_collect_5, &QPushButton::clicked, this, &CWPageStatus::btnCollect5Clicked);
    connect(ui->btn_collect_6, &QPushButton::clicked, this, &CWPageStatus::btnCollect6Clicked);
    // The collect buttons appear only when updateCollectionModes finds a channel with selected
    // collection.
    for (QPushButton* button : {ui->btn_collect_1, ui->btn_collect_2, ui->btn_collect_3, ui->btn_collect_4,
                                ui->btn_collect_5, ui->btn_collect_6})
        button->hide();

    m_listPopup = new CWStatusPopupList(this);
    m_listPopup->hide();
    m_statusPopup = new CWStatusPopup(this);
    m_statusPopup->hide();
    connect(m_statusPopup, &CWStatusPopup::showEcuReprogramPage, this, &CWPageStatus::showEcuReprogramPage);

    buildChannelTable();
    // The counter has no parent; the destructor stops it, waits for it and deletes it.
    m_counter = new GetNonTransFileInfoThread(nullptr);
    // One refresh fills the page at construction. Painting then stays off until enter turns it
    // back on.
    updatePart();
    setUpdatesEnabled(false);
}

CWPageStatus::~CWPageStatus()
{
    delete ui;
    m_counter->stop();
    m_counter->wait();
    delete m_counter;
    delete m_statusPopup;
    delete m_listPopup;
}

void CWPageStatus::buildChannelTable()
{
    // The five columns are name, volume, load, mark and mode, in the field order of ChannelRow,
    // which the aggregate assignment below relies on.
    const std::array<std::array<QLabel*, 5>, kChannelRows> cells = {{
        {ui->labRadio1_1, ui->labRadio1_2, ui->labRadio1_3, ui->labRadio1_4, ui->labRadio1_5},
        {ui->labRadio2_1, ui->labRadio2_2, ui->labRadio2_3, ui->labRadio2_4, ui->labRadio2_5},
        {ui->labRadio3_1, ui->labRadio3_2, ui->labRadio3_3, ui->labRadio3_4, ui->labRadio3_5},
        {ui->labRadio4_1, ui->labRadio4_2, ui->labRadio4_3, ui->labRadio4_4, ui->labRadio4_5},
        {ui->labRadio5_1, ui->labRadio5_2, ui->labRadio5_3, ui->labRadio5_4, ui->labRadio5_5},
        {ui->labRadio6_1, ui->labRadio6_2, ui->labRadio6_3, ui->labRadio6_4, ui->labRadio6_5},
    }};
    QPushButton* const buttons[] = {ui->btn_collect_1, ui->btn_collect_2, ui->btn_collect_3,
                                    ui->btn_collect_4, ui->btn_collect_5, ui->btn_collect_6};
    for (int row = 0; row < kChannelRows; ++row)
        m_channels[row] = {cells[row][0], cells[row][1], cells[row][2], cells[row][3], cells[row][4], buttons[row]};
}

void CWPageStatus::buildModuleTable()
{
    QLabel* const typeNames[] = {ui->S_ExtLable_1, ui->S_ExtLable_2, ui->S_ExtLable_3, ui->S_ExtLable_4};
    for (int row = 0; row < kModuleRows; ++row) {
        m_modules[row].typeName = typeNames[row];
        for (int cell = 0; cell < kModuleCells; ++cell) {
            // Names run from "s_Ext1_Ch01" to "s_Ext4_Ch10": the slot plus one, then the cell plus
            // one padded to two digits. The form must have every such label; the assert checks
            // this only in debug builds.
            const QString name = QStringLiteral("s_Ext%1_Ch%2").arg(row + 1).arg(cell + 1, 2, 10, QLatin1Char('0'));
            m_modules[row].cells[cell] = ui->panExtlab->findChild<QLabel*>(name);
            Q_ASSERT(m_modules[row].cells[cell]);
        }
    }
}

void CWPageStatus::enter(EN_PAGES previous)
{
    Q_UNUSED(previous)
    m_counter->startCounting();
    setUpdatesEnabled(true);
    updatePart();
}

void CWPageStatus::leave()
{
    m_counter->stop();
    // The popups close with the page: one left open would lie over the page
    // when it comes back and take the first tap meant for the page (a press
    // beside a popup's panel only closes it). A request one of them sent
    // goes on being followed: the measurement popup is refreshed with the
    // page and shows its busy overlay again when it opens.
    for (QWidget* popup : std::initializer_list<QWidget*>{m_statusPopup, m_devPopup, m_listPopup})
        popup->hide();
    setUpdatesEnabled(false);
}

void CWPageStatus::retranslate()
{
    ui->retranslateUi(this);
    // The form's dynamic cells start empty after a language change; the
    // channel names, modes and marks come back at once below, the rest with
    // the next refresh.
    for (int row = 0; row < kChannelRows; ++row) {
        m_channels[row].name->clear();
        m_channels[row].volume->clear();
        if (row >= 3) {
            m_channels[row].load->clear();
            m_channels[row].mark->clear();
            m_channels[row].mode->clear();
        }
    }
    for (const ModuleRow& module : m_modules)
        module.typeName->clear();
    m_statusPopup->retranslate();
    // Names, modes and marks are written again right away from the policy and the data hub.
    updateCollectionModes();
    // The volume lines are the page's own translated texts, formatted by
    // every refresh and by the constructor, which runs before the program
    // loads its language: they are formatted again here, so no line of the
    // previous language waits for a refresh, however the page is shown.
    updateDataVolumes();
}

void CWPageStatus::updatePolicyInfo()
{
    updateCollectionModes();
}

void CWPageStatus::updatePart()
{
    // One state of the block for the whole refresh.
    const ZAVController::Snapshot snapshot;
    // The order of these calls is the order in which the parts of the page refresh.
    updateAppStates();
    m_statusPopup->updateStatus();
    m_devPopup->updateCollectPause(ZAVController::isCollectPaused() != 0);
    updateChannelStatus();
    updateExtModuleStatus();
    updateDataVolumes();
    // The start buttons live in the diagnosis popup, which looks its files up
    // again whenever it opens.
    if (m_statusPopup->isVisible())
        updateAppAvailability();
}

void CWPageStatus::updateAppStates()
{
    struct Source {
        int (*state)();
        QString (*text)();
    };
    // The function-pointer table follows the m_apps order, so entry i feeds application row i.
    static const Source sources[] = {
        {&ZAVController::getCcpState, &ZAVController::getCcpStateText},
        {&ZAVController::getJ1979State, &ZAVController::getJ1979StateText},
        {&ZAVController::getDiagState, &ZAVController::getDiagStateText},
    };
    for (std::size_t app = 0; app < m_apps.size(); ++app) {
        AppRow& row = m_apps[app];
        const int code = sources[app].state();
        const QString text = sources[app].text();
        // A negative state code leaves the name label empty.
        row.stateName->setText(code >= 0 ? ZAVController::getStateName(code) : QString());
        // The sliding text is written only when it differs from the last text written; an
        // unchanged text is not set again.
        if (text != row.cachedText) {
            row.cachedText = text;
            row.stateText->setText(text);
        }
    }
}

void CWPageStatus::updateChannelStatus()
{
    // The rule advances once per call, so this must run exactly once per refresh for its
    // three-refresh window to hold.
    const bool showLoads = m_loadRule.refresh(ZAVController::getLoadUpdateCount());
    for (int channel = 0; channel < kChannelRows; ++channel) {
        const std::uint64_t bytes = ZAVController::getChannelBytes(channel);
        const std::uint16_t load = ZAVController::getBusLoad(channel);
        // Whole mebibytes, rounded down and grouped by the default locale: 3,000,000 bytes show "2
        // MB".
        m_channels[channel].volume->setText(QStringLiteral("%L1 MB").arg(qulonglong(bytes / kBytesPerMebibyte)));
        // The engine reports load in tenths of a percent, rounded down here: 457 shows "45".
        m_channels[channel].load->setText(showLoads ? QString::number(load / kBusLoadTenthsPerPercent)
                                                    : QStringLiteral("-"));
    }
}

void CWPageStatus::updateExtModuleStatus()
{
    bool anyModule = false;
    for (int slot = 0; slot < kModuleRows; ++slot) {
        const std::optional<EXT_MODULE_INFO_s> module = ZAVController::getExtModuleInfo(slot);
        ModuleRow& row = m_modules[slot];
        // An empty slot clears its row and greys all ten cells.
        if (!module || module->id == 0) {
            row.typeName->clear();
            for (QLabel* cell : row.cells)
                cell->clear();
            setExtChannelIcons(slot, kModuleCells, 0);
            continue;
        }
        const std::uint32_t type = module->type;
        if (type >= kExtModuleTypeCount)
            continue;  // no such module type: the row stays as it was
        // A module reporting more channels than the row holds fills the row.
        const int count = int(qMin(std::uint32_t(module->channelCount), std::uint32_t(kModuleCells)));
        row.typeName->setText(QString::fromLatin1(EXT_MODULE_TYPE_NAME[type]));
        for (int cell = 0; cell < kModuleCells; ++cell)
            row.cells[cell]->setText(cell < count ? QString::number(cell + 1) : QString());
        setExtChannelIcons(slot, count, module->channelMask);
        anyModule = true;
    }
    // The detail button is enabled only when at least one slot has a module of a known type.
    ui->btnDetailedExtInfo->setEnabled(anyModule);
}

void CWPageStatus::setExtChannelIcons(int row, int count, std::uint32_t mask)
{
    for (int cell = 0; cell < kModuleCells; ++cell) {
        // Bit n of the mask lights cell n, but only below count: with count 3 and mask binary
        // 1101, cells 0 and 2 are lit and cell 3 is not.
        const bool collecting = cell < count && (mask & (1u << cell)) != 0;
        zav::gui::setStyleSheetIfChanged(m_modules[row].cells[cell],
                                         collecting ? collectingIconStyle() : idleIconStyle());
    }
}

void CWPageStatus::updateDataVolumes()
{
    // The collected line adds the engine's saved data to the recording files, in both bytes and
    // file count.
    const quint64 collectedBytes = ZAVController::getSavedDataSize() + ORVA::getRecordFileSize();
    const quint64 collectedFiles = quint64(ZAVController::getSavedFileCount()) + quint64(ORVA::getRecordFileCount());
    ui->labDataGather_1->setText(
        volumeLine(QStringLiteral("%L1").arg(qulonglong(collectedBytes / kBytesPerMebibyte)), collectedFiles));
    ui->labDataGather_2->setText(
        volumeLine(QStringLiteral("%L1").arg(qulonglong(ZAVController::getSentDataSize() / kBytesPerMebibyte)),
                   ZAVController::getSentFileCount()));
    // The not-yet-sent size is shown as the counter gives it, with no division; a negative count
    // is shown as 0.
    ui->labDataGather_3->setText(volumeLine(QString::number(qulonglong(m_counter->getNonTransSize())),
                                            quint64(qMax(0, m_counter->getNonTransCount()))));
}

void CWPageStatus::updateCollectionModes()
{
    // Without a policy record the map is empty, so every row ends up cleared.
    const std::shared_ptr<const PolicyInfoRecord> policy = ORVA::getPolicyInfo()->getRecord();
    const std::map<int, CollectionMessageChannel> channels = policy ? policy->getCollectionMessageInfo()
                                                                    : std::map<int, CollectionMessageChannel>();
    // Every row is cleared first, so a channel no longer in the policy leaves no name, mode or
    // button behind.
    for (ChannelRow& row : m_channels) {
        row.name->clear();
        row.mode->clear();
        row.button->hide();
    }
    for (const auto& entry : channels) {
        const CollectionMessageChannel& channel = entry.second;
        const int number = channel.getCanChannelNo();
        // If two entries give the same channel number, the later one in key order sets the row.
        if (number < 0 || number >= kChannelRows)
            continue;  // not one of the six CAN channels
        ChannelRow& row = m_channels[number];
        // Only the first four characters are kept: "CAN1_HS" becomes "CAN1".
        row.name->setText(QString::fromStdString(channel.getCanChannelId()).left(kRowNameChars));
        switch (channel.getCollectionType()) {
        case kCollectFull:
            row.mode->setText(QStringLiteral("Full Data"));
            row.button->setText(QString());
            row.button->hide();
            break;
        // Selected collection leaves the mode cell empty and shows the button that opens the
        // message list.
        case kCollectSelected:
            row.button->setText(QStringLiteral("Selected"));
            row.button->show();
            break;
        case kCollectNone:
            row.mode->setText(QStringLiteral("No Data"));
            row.button->setText(QString());
            row.button->hide();
            break;
        default:
            row.button->setText(QString());
            row.button->hide();
            break;
        }
    }
    for (ChannelRow& row : m_channels)
        row.mark->clear();
    // The CCP marks come from the data hub's keys, not from the policy; keys outside 0 to 5 are
    // ignored.
    for (int key : DataManager::getInstance()->getCalcDataKeys(1))
        if (key >= 0 && key < kChannelRows)
            m_channels[key].mark->setText(QStringLiteral("CCP"));
}

void CWPageStatus::updateAppAvailability()
{
    const QDir appDir(QString::fromStdString(zav::platform::DevicePaths::appDir()));
    // The popup numbers the applications from 1 (CCP/XCP, J1979, diagnosis).
    for (CWStatusPopup::App app : {CWStatusPopup::AppCcp, CWStatusPopup::AppJ1979, CWStatusPopup::AppDiag})
        m_statusPopup->setAppAvailable(app + 1, QFile::exists(appDir.filePath(CWStatusPopup::configFile(app))));
}

void CWPageStatus::showCollectionMessageList(int channel)
{
    const std::shared_ptr<const PolicyInfoRecord> policy = ORVA::getPolicyInfo()->getRecord();
    // When there is no policy or no entry under this key, the popup gets a default-constructed
    // channel's count and messages.
    CollectionMessageChannel found;
    if (policy) {
        const auto& channels = policy->getCollectionMessageInfo();
        const auto it = channels.find(channel);
        if (it != channels.end())
            found = it->second;
    }
    m_listPopup->setCollectionMessages(found.getCollectionMessageCount(), found.getCollectionMessages());
    m_listPopup->show();
    m_listPopup->raise();
}

void CWPageStatus::btnCollect1Clicked()
{
    showCollectionMessageList(0);
}

void CWPageStatus::btnCollect2Clicked()
{
    showCollectionMessageList(1);
}

void CWPageStatus::btnCollect3Clicked()
{
    showCollectionMessageList(2);
}

void CWPageStatus::btnCollect4Clicked()
{
    showCollectionMessageList(3);
}

void CWPageStatus::btnCollect5Clicked()
{
    showCollectionMessageList(4);
}

void CWPageStatus::btnCollect6Clicked()
{
    showCollectionMessageList(5);
}

void CWPageStatus::btnDiagClicked()
{
    // The run state and file checks are refreshed before showing, so the popup opens with current
    // values.
    m_statusPopup->updateStatus();
    updateAppAvailability();
    m_statusPopup->show();
    m_statusPopup->raise();
}

void CWPageStatus::btnExtInfoClicked()
{
    emit reqChangePage(PAGE_EXT_MODULE_INFO);
}

void CWPageStatus::showEcuReprogramPage()
{
    emit reqChangePage(PAGE_ECU_REPROGRAM);
}

void CWPageStatus::btnDevStatusClicked()
{
    m_devPopup->show();
    m_devPopup->raise();
}

void CWPageStatus::swiped()
{
    emit reqChangePage(PAGE_MENU);
}
