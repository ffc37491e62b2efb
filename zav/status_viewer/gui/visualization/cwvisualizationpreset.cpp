/*
 * Lets the user build named signal presets for the chart views. A signal tree is filled from
 * can_*.dat DBC files, a CCP event file, J1979 data in the data hub, attached extension modules
 * and four power inputs. A preset tree holds presets at the top level and their signals as
 * children. Pressing a signal toggles it in the selected preset; the preset remembers it by a
 * joined id string kept in presetSignals, in the same order as the preset's children.
 * savePresetAll writes the presets to the ChartStore of the current chart kind (normal or power),
 * and launching checks the selected preset, saves, registers its DBC keys and emits the list
 * request. m_building keeps rebuilds from re-entering while processEvents runs during parsing.
 */
#include "gui/visualization/cwvisualizationpreset.h"

#include "datahub/datamanager.h"
#include "engine/policy/policy_info.h"
#include "gui/popup/cwmsgpopup.h"
#include "services/orva.h"
#include "parser/visualization/dbcparser.h"
#include "parser/visualization/evtparser.h"
#include "platform/device_paths.h"
#include "gui/images/visualization/vizresources.h"
#include "ui_cwvisualizationpreset.h"
#include "services/viewerlog.h"
#include "zavControl/zavcontroller.h"

#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QTreeWidgetItem>

#include <cstring>
#include <mutex>

namespace {

// Each item's PresetManageData is stored under this role in column 0 of both trees.
constexpr int kUserRole = Qt::UserRole;
// savePresetAll compares a CCP/XCP signal's conversion type to this value; on a match the graph
// gets tabType 1 instead of 0.
constexpr int kVerbalTableConversion = 6;
// Caps how many bits of a module's channelMask updateExtModuleList reads into its cache, whatever
// channelCount the module reports.
constexpr int kMaxModuleChannels = 16;
// A can_NN.dat file whose channel is at or below this is matched against the policy's own message
// channels; a higher channel is matched against the extension registrations and lands under the
// CAN/LIN group.
constexpr int kLastOwnChannel = 10;
// Channel that findSignalItem expects on a source for every type other than DBC and EXT_DBC; J1979
// and extension module sources are created with channel 0.
constexpr int kGroupChannel = 0;
// During a build, buildDbcSource lets the event loop run once every this many messages.
constexpr int kMessagesPerStep = 64;

// Icon of a signal not in the current preset.
const QString kDocumentIcon = QStringLiteral(":/images/visualization/signal_preset/document.png");
// Icon of a signal that belongs to the current preset; markPresetSignals switches between the two
// icons.
const QString kCheckedIcon = QStringLiteral(":/images/visualization/signal_preset/document_check_icon.png");
// getCanLinGroup finds the group by exact text, so the leading space has to stay the same
// everywhere.
const QString kCanLinGroup = QStringLiteral(" CAN/LIN");

// An item that has no data stored yields a default-constructed PresetManageData.
PresetManageData dataOf(const QTreeWidgetItem* item)
{
    return item->data(0, kUserRole).value<PresetManageData>();
}

void setDataOf(QTreeWidgetItem* item, const PresetManageData& data)
{
    item->setData(0, kUserRole, QVariant::fromValue(data));
}

// savePresetAll splits a signal id on the same separator and keeps its first part as the stored
// root name.
QString joinId(const QStringList& parts)
{
    return parts.join(FIELD_SEPARATOR);
}

// The VIN of the active policy record, or an empty string when there is none; pressed signal ids
// end with it and it is stored as the signal's manageNum.
QString activeVin()
{
    const std::shared_ptr<const PolicyInfoRecord> record = ORVA::getPolicyInfo()->getRecord();
    return record ? QString::fromStdString(record->getVin()) : QString();
}

// The hub's value store guarded for the length of one source build.
class CalcDataLock {
public:
    // Locking in the constructor and unlocking in the destructor means every return path of a
    // build or save releases the store.
    CalcDataLock() { DataManager::getInstance()->lockCalcData(); }
    ~CalcDataLock() { DataManager::getInstance()->unlockCalcData(); }
    // A copy would unlock the store a second time.
    CalcDataLock(const CalcDataLock&) = delete;
    CalcDataLock& operator=(const CalcDataLock&) = delete;
};

}  // namespace

// The popup is made a child so Qt deletes it along with this widget.
CWVisualizationPreset::CWVisualizationPreset(QWidget* parent)
    : QWidget(parent), ui(new Ui::CWVisualizationPreset), msgPopup(nullptr)
{
    // Registered before any item stores a PresetManageData in a QVariant.
    qRegisterMetaType<PresetManageData>("PresetManageData");
    zav::gui::initVisualizationResources();
    documentIcon = QIcon(kDocumentIcon);
    checkedIcon = QIcon(kCheckedIcon);
    // setupUi has to run before the connects below, because they use its widgets.
    ui->setupUi(this);
    resize(1024, 560);
    msgPopup = new CWMsgPopup(this);
    msgPopup->setTimeoutMode();
    msgPopup->setInterval(kMessageInterval);
    msgPopup->hide();

    connect(ui->btnLaunch, &QPushButton::clicked, this, &CWVisualizationPreset::btnLaunchClicked);
    connect(ui->btnAddNew, &QPushButton::clicked, this, &CWVisualizationPreset::btnAddNewClicked);
    connect(ui->btnRemove, &QPushButton::clicked, this, &CWVisualizationPreset::btnRemoveClicked);
    connect(ui->treeWSignal, &QTreeWidget::itemPressed, this, &CWVisualizationPreset::onSigTreeClicked);
    connect(ui->treeWPreset, &QTreeWidget::itemPressed, this, &CWVisualizationPreset::onPresetTreeClicked);
    connect(ui->treeWPreset, &QTreeWidget::itemDoubleClicked, this, &CWVisualizationPreset::itemDoubleClicked);
    connect(ui->treeWPreset, &QTreeWidget::itemChanged, this, &CWVisualizationPreset::onPresetChanged);
    connect(ui->btnSearchPreset, &QPushButton::clicked, this, &CWVisualizationPreset::btnPresetSearch);
    connect(ui->btnSearchSignal, &QPushButton::clicked, this, &CWVisualizationPreset::btnSignalSearch);
    connect(ui->lineEdit_Preset, &CWLineEdit::focussed, this, &CWVisualizationPreset::lineEiditPresetFocussed);
    connect(ui->lineEdit_Signal, &CWLineEdit::focussed, this, &CWVisualizationPreset::lineEiditSignalFocussed);
    // Launch stays disabled until a preset item is pressed; onPresetTreeClicked enables it.
    ui->btnLaunch->setEnabled(false);
}

CWVisualizationPreset::~CWVisualizationPreset()
{
    // Only ui is deleted by hand; the widgets it created are children of this one.
    delete ui;
}

// The launch button's enabled state is saved before retranslateUi and restored after it, so a
// language change does not alter it.
void CWVisualizationPreset::retranslate()
{
    const bool launchEnabled = ui->btnLaunch->isEnabled();
    ui->retranslateUi(this);
    ui->btnLaunch->setEnabled(launchEnabled);
}

// Each paragraph becomes one centered paragraph in white text; two strings, for example, give two
// <p> elements one after the other.
QString CWVisualizationPreset::messageHtml(const QStringList& paragraphs)
{
    QString html;
    for (const QString& paragraph : paragraphs)
        html += QStringLiteral("<p align=\"center\"><span style=\" color:#ffffff;\">%1</span></p>").arg(paragraph);
    return html;
}

// The html last shown is kept in m_lastMessage.
void CWVisualizationPreset::showMessage(const QStringList& paragraphs)
{
    m_lastMessage = messageHtml(paragraphs);
    msgPopup->setText(m_lastMessage);
    msgPopup->showPopup();
}

// The hub's chart mode picks the ChartStore that every preset read and write goes to, so a mode
// change between calls changes the target.
ChartKind CWVisualizationPreset::presetKind()
{
    return chartKindOfMode(DataManager::getInstance()->getChartMode());
}

ChartStore& CWVisualizationPreset::presetChart()
{
    return DataManager::getInstance()->chart(presetKind());
}

// toggleSignalInPreset refuses any signal added past this count; a power chart has its own limit.
int CWVisualizationPreset::signalLimit() const
{
    return presetKind() == ChartKind::Normal ? kNormalSignalLimit : kPowerSignalLimit;
}

// ---- Signal tree -------------------------------------------------------------------------

void CWVisualizationPreset::updateAll()
{
    // processEvents runs inside the parse loop, so a call made while a build is in progress
    // returns at once.
    if (m_building)
        return;
    ORVA* services = ORVA::getInstance();
    // The loading overlay covers the whole rebuild and is turned off at the end.
    services->setLoadingState(true, tr("loading preset list"));
    // The whole signal tree is rebuilt, and the group registry is emptied with it.
    clearSignalTree();
    const QString dir = QString::fromStdString(zav::platform::DevicePaths::appDir());
    // Only ccpEvent.evt and the can_*.dat files in the application directory are read.
    const QStringList files = QDir(dir).entryList({QStringLiteral("ccpEvent.evt"), QStringLiteral("can_*.dat")},
                                                  QDir::Files);
    // The DBC parser is emptied so that channels whose files have gone do not stay around.
    DBCParser::getInstance()->clearAll();
    bool sourceFound = false;
    // While this is set, the update functions and initPresetTree refuse to run; it is cleared
    // before they are called below, otherwise they would return false.
    m_building = true;
    for (const QString& name : files) {
        parseApplicationFile(dir, name, &sourceFound);
        // Keeps the loading overlay moving; the periodic refresh stays out
        // while m_building is set.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    m_building = false;
    // All three updates are stored before they are tested, so each one runs even when an earlier
    // one reports a change.
    const bool j1979 = updateJ1979List();
    const bool modules = updateExtModuleList();
    const bool power = updatePwrList();
    // The preset tree is reloaded only when some source was built or rebuilt. Unsaved edits are
    // saved first, so initPresetTree, which reads from the store, does not drop them.
    if (j1979 || modules || power || sourceFound) {
        if (presetChanged)
            savePresetAll();
        initPresetTree();
    }
    services->setLoadingState(false, QString());
}

void CWVisualizationPreset::parseApplicationFile(const QString& dir, const QString& name, bool* sourceFound)
{
    qDebug().noquote() << name << " parsing";
    const QString path = dir + QLatin1Char('/') + name;
    if (name.endsWith(QLatin1String("dat"))) {
        // Characters 4 and 5 of "can_NN.dat" are the channel; for example "can_03.dat" gives "03"
        // and so 3. A part that is not a number converts to 0.
        const int channel = static_cast<int>(name.mid(4, 2).toDouble());
        const std::shared_ptr<const PolicyInfoRecord> record = ORVA::getPolicyInfo()->getRecord();
        // Without a policy record no DBC source is built from the file.
        if (!record)
            return;
        DBCParser* parser = DBCParser::getInstance();
        if (channel <= kLastOwnChannel) {
            for (const auto& [key, entry] : record->getCollectionMessageInfo()) {
                Q_UNUSED(key)
                if (entry.getCanChannelNo() != channel || !parser->InitParser(channel, path))
                    continue;
                // An own channel's source is named by the first four characters of its channel id.
                initSignalTree(QString::fromStdString(entry.getCanChannelId()).left(4), entry.getCanChannelNo(),
                               EN_TYPE_DBC);
                *sourceFound = true;
            }
        } else {
            for (const auto& [moduleKey, module] : record->getCollectionExRegistInfo()) {
                Q_UNUSED(moduleKey)
                for (const auto& [channelKey, entry] : module.getCollectionExMessageChannels()) {
                    Q_UNUSED(channelKey)
                    if (entry.getCanChannelNo() != channel || !parser->InitParser(channel, path))
                        continue;
                    // An extension channel keeps its whole channel id and sits under the shared
                    // CAN/LIN group.
                    initSignalTree(QString::fromStdString(entry.getCanChannelId()), entry.getCanChannelNo(),
                                   EN_TYPE_EXT_DBC);
                    *sourceFound = true;
                }
            }
        }
    } else if (name.endsWith(QLatin1String("evt"))) {
        DataManager* hub = DataManager::getInstance();
        // CCP calc data is cleared before parsing, so the keys read below come only from this
        // file.
        hub->clearCalcData(E_PROTOCOL_CCP);
        EvtParser parser(hub);
        parser.initCCPParser(path);
        parser.UseDaqList(path);
        qDebug() << "EvtParser Start...";
        // Each key is a channel; initSignalTree builds every CCP/XCP source of that channel.
        const QList<int> keys = hub->getCalcDataKeys(E_PROTOCOL_CCP);
        for (int key : keys)
            initSignalTree(QStringLiteral("CCP"), key, EN_TYPE_CCP);
        // The file counts as a source only when it yields at least one channel.
        if (!keys.isEmpty())
            *sourceFound = true;
    }
}

// A top-level group with no channel; only the CAN/LIN group is made this way, typed
// EN_TYPE_EXT_DBC so that findSignalItem's type test passes it.
QTreeWidgetItem* CWVisualizationPreset::createGroupItem(const QString& name, EN_PRESET_TYPE type)
{
    auto* item = new QTreeWidgetItem(ui->treeWSignal);
    item->setText(0, name);
    PresetManageData data;
    data.type = type;
    data.kind = PRESET_KIND_GROUP;
    setDataOf(item, data);
    return item;
}

// The text is the name with a leading space, plus " chN" for channel-bearing types; "CCP" on
// channel 2 gives " CCP ch2". This text is both the signalGroups key and the first part of DBC
// signal ids.
QTreeWidgetItem* CWVisualizationPreset::createSourceItem(QTreeWidgetItem* parent, const QString& name, int channel,
                                                         EN_PRESET_TYPE type)
{
    QString text = QLatin1Char(' ') + name;
    if (type == EN_TYPE_DBC || type == EN_TYPE_CCP || type == EN_TYPE_XCP || type == EN_TYPE_EXT_DBC)
        text += QStringLiteral(" ch") + QString::number(channel);
    // With no parent the source goes at the top level of the signal tree.
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(ui->treeWSignal);
    item->setText(0, text);
    PresetManageData data;
    data.type = type;
    data.kind = PRESET_KIND_SOURCE;
    data.chNum = channel;
    setDataOf(item, data);
    // CCP, XCP, power and extension DBC sources start collapsed; DBC, J1979 and extension module
    // sources start expanded.
    const bool collapsed = type == EN_TYPE_CCP || type == EN_TYPE_XCP || type == EN_TYPE_PWR || type == EN_TYPE_EXT_DBC;
    item->setExpanded(!collapsed);
    return item;
}

// A message's parentName is its own text; markPresetSignals and the search rely on the kind to
// tell messages from signals.
QTreeWidgetItem* CWVisualizationPreset::createMessageItem(QTreeWidgetItem* parent, EN_PRESET_TYPE type,
                                                          const QString& name)
{
    auto* item = new QTreeWidgetItem(parent);
    item->setText(0, name);
    PresetManageData data;
    data.type = type;
    data.kind = PRESET_KIND_MESSAGE;
    data.parentName = name;
    setDataOf(item, data);
    return item;
}

// parentName is the parent item's text: the message name for signals under a message, and the
// source text for power inputs. The meaning of the keys depends on the type: DBC stores channel
// and message id, CCP/XCP a CAN id and PID, J1979 a mode and PID, and an extension module stores
// the module id and the analog flag.
QTreeWidgetItem* CWVisualizationPreset::addSignalItem(QTreeWidgetItem* parent, EN_PRESET_TYPE type, const QString& name,
                                                      int chNum, int firstKey, int secondKey, int firstPid)
{
    auto* item = new QTreeWidgetItem(parent);
    item->setText(0, name);
    item->setIcon(0, documentIcon);
    PresetManageData data;
    data.type = type;
    data.kind = PRESET_KIND_SIGNAL;
    data.chNum = chNum;
    data.firstKey = firstKey;
    data.secondKey = secondKey;
    data.firstPid = firstPid;
    data.parentName = parent->text(0);
    setDataOf(item, data);
    return item;
}

// Finds the group by exact text and creates it on first use, so all extension DBC sources share
// one group. The group is not put in signalGroups, so only clearSignalTree removes it.
QTreeWidgetItem* CWVisualizationPreset::getCanLinGroup(const QString& name)
{
    for (int i = 0; i < ui->treeWSignal->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ui->treeWSignal->topLevelItem(i);
        if (item->text(0) == name)
            return item;
    }
    return createGroupItem(name, EN_TYPE_EXT_DBC);
}

// One message item per DBC message, with its signals under it.
void CWVisualizationPreset::buildDbcSource(QTreeWidgetItem* source, int channel, EN_PRESET_TYPE type)
{
    const DbcMessages messages = DBCParser::getInstance()->getDbcData(channel);
    int built = 0;
    for (auto message = messages.constBegin(); message != messages.constEnd(); ++message) {
        // A large file is built in steps, letting the event loop (the loading
        // overlay, queued frames) run between them; m_building keeps the
        // refreshes out meanwhile.
        if (m_building && ++built % kMessagesPerStep == 0)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QTreeWidgetItem* messageItem = createMessageItem(source, type, message.key());
        const auto& signalMap = message.value().signalMap;
        for (auto signal = signalMap.constBegin(); signal != signalMap.constEnd(); ++signal)
            addSignalItem(messageItem, type, signal.key(), channel, channel, static_cast<int>(message.value().msgId),
                          0);
    }
}

bool CWVisualizationPreset::buildCalcSource(int channel, EN_PRESET_TYPE type)
{
    DataManager* hub = DataManager::getInstance();
    // The lock is held for the whole function, the early returns included.
    const CalcDataLock lock;
    const int count = hub->getCalcDataCount(E_PROTOCOL_CCP, channel);
    for (int m = 0; m < count; ++m) {
        // Records are read by index on the channel. A null record ends the build with false and
        // keeps the items built so far.
        DataRecord* record = hub->getCCPJ1979Data(E_PROTOCOL_CCP, channel, m);
        if (!record) {
            qDebug() << "record is NULL chNum:" << channel;
            return false;
        }
        // From a channel's first XCP description on, its signals are kept as
        // XCP ones (presets saved before hold them so).
        if (record->getProtocolType() == QLatin1String("XCP"))
            type = EN_TYPE_XCP;
        // One source per protocol description: a channel's CCP and XCP ECUs
        // are two, each registered.
        QTreeWidgetItem* source = createSourceItem(nullptr, record->getProtocolType(), channel, type);
        // Each source is registered by its text, which includes the protocol and channel.
        signalGroups.insert(source->text(0), source);
        // One message item per record, named by its ECU type; pressedSignalId and findSignalItem
        // take that name as the message part.
        QTreeWidgetItem* message = createMessageItem(source, type, record->getEcuType());
        for (int canId : record->getCanIdList()) {
            for (CanIdRecord* canIdRecord : record->getCanIdRecordList(canId)) {
                if (!canIdRecord)
                    return false;
                for (int pid : canIdRecord->getPidList()) {
                    const PidRecord* pidRecord = canIdRecord->findPidRecord(pid);
                    if (!pidRecord)
                        return false;
                    for (auto info = pidRecord->dataInfos.constBegin(); info != pidRecord->dataInfos.constEnd(); ++info)
                        addSignalItem(message, type, info.key(), channel, canId, pid,
                                      info.value() ? info.value()->getFirstPid() : 0);
                }
            }
        }
    }
    return true;
}

bool CWVisualizationPreset::buildJ1979Source()
{
    // The source is created before the record is looked up. If the record is missing, the source
    // stays unregistered, and updateJ1979List's sweep by type removes it.
    QTreeWidgetItem* source = createSourceItem(nullptr, QStringLiteral("J1979"), 0, EN_TYPE_J1979);
    DataManager* hub = DataManager::getInstance();
    const CalcDataLock lock;
    DataRecord* record = hub->getCCPJ1979Data(E_PROTOCOL_J1979, 0, 0);
    if (!record) {
        qDebug() << "J1979 record is NULL";
        return false;
    }
    // For J1979 the record's CAN id list holds modes, and each mode becomes a "Mode N" message.
    for (int mode : record->getCanIdList()) {
        QTreeWidgetItem* message = createMessageItem(source, EN_TYPE_J1979, QStringLiteral("Mode %1").arg(mode));
        for (CanIdRecord* canIdRecord : record->getCanIdRecordList(mode)) {
            if (!canIdRecord)
                return false;
            for (int pid : canIdRecord->getPidList()) {
                const PidRecord* pidRecord = canIdRecord->findPidRecord(pid);
                if (!pidRecord)
                    return false;
                // Disabled PIDs get no signals.
                if (!pidRecord->enabled)
                    continue;
                for (auto info = pidRecord->dataInfos.constBegin(); info != pidRecord->dataInfos.constEnd(); ++info)
                    addSignalItem(message, EN_TYPE_J1979, info.key(), 0, mode, pid, 0);
            }
        }
    }
    // Only a build that completes registers the source.
    signalGroups.insert(source->text(0), source);
    return true;
}

// Each registered module of type ANALOG or THERMOCOUPLE (case-insensitive) that has a serial is
// matched to the attached slots by serial. A matched ANALOG module with 4 channels, for example,
// gives "Analog <serial>" with signals "1 channel" to "4 channel".
void CWVisualizationPreset::buildExtModuleSource(QTreeWidgetItem* source)
{
    const std::shared_ptr<const PolicyInfoRecord> record = ORVA::getPolicyInfo()->getRecord();
    if (!record)
        return;
    for (const auto& [key, module] : record->getCollectionExRegistInfo()) {
        Q_UNUSED(key)
        const QString moduleType = QString::fromStdString(module.getModuleType());
        // 1 for analog and 0 for thermocouple; it is stored as each signal's second key.
        int analog;
        QString caption;
        if (moduleType.compare(QLatin1String("ANALOG"), Qt::CaseInsensitive) == 0) {
            analog = 1;
            caption = QStringLiteral("Analog ");
        } else if (moduleType.compare(QLatin1String("THERMOCOUPLE"), Qt::CaseInsensitive) == 0) {
            analog = 0;
            caption = QStringLiteral("Thermocouple ");
        } else {
            continue;
        }
        const QString serial = QString::fromStdString(module.getModuleSerialNumber());
        if (serial.isEmpty())
            continue;
        for (int slot = 0; slot < kExtModuleSlots; ++slot) {
            const std::optional<EXT_MODULE_INFO_s> info = ZAVController::getExtModuleInfo(slot);
            if (!info)
                continue;
            // The serial field may fill its array without a terminator, so strnlen keeps the read
            // inside the array.
            const QString slotSerial = QString::fromLatin1(info->sn, int(strnlen(info->sn, sizeof(info->sn))));
            if (slotSerial.compare(serial, Qt::CaseInsensitive) != 0)
                continue;
            QTreeWidgetItem* message = createMessageItem(source, EN_TYPE_EXT_MODULE, caption + serial);
            // Channels are numbered from 1 up to the module's maximum from the policy, not the
            // slot's channelCount. The channel number goes in chNum and the slot's module id in
            // firstKey.
            for (int n = 1; n <= module.getModuleMaxChannel(); ++n)
                addSignalItem(message, EN_TYPE_EXT_MODULE, QStringLiteral("%1 channel").arg(n), n,
                              static_cast<int>(info->id), analog, 0);
        }
    }
}

// Sources are registered in signalGroups here or inside the build helpers, except extension DBC
// sources, which live under the CAN/LIN group.
void CWVisualizationPreset::initSignalTree(const QString& name, int channel, EN_PRESET_TYPE type)
{
    switch (type) {
    case EN_TYPE_EXT_DBC: {
        QTreeWidgetItem* source = createSourceItem(getCanLinGroup(kCanLinGroup), name, channel, type);
        buildDbcSource(source, channel, type);
        break;
    }
    case EN_TYPE_DBC: {
        QTreeWidgetItem* source = createSourceItem(nullptr, name, channel, type);
        buildDbcSource(source, channel, type);
        signalGroups.insert(source->text(0), source);
        break;
    }
    case EN_TYPE_CCP:
    case EN_TYPE_XCP:
        // buildCalcSource makes and registers its own sources, one per protocol description.
        buildCalcSource(channel, type);
        break;
    case EN_TYPE_J1979:
        buildJ1979Source();
        break;
    case EN_TYPE_EXT_MODULE: {
        QTreeWidgetItem* source = createSourceItem(nullptr, name, channel, type);
        buildExtModuleSource(source);
        signalGroups.insert(source->text(0), source);
        break;
    }
    case EN_TYPE_PWR: {
        QTreeWidgetItem* source = createSourceItem(nullptr, name, channel, type);
        // By EN_POWER_INPUT, which each item keeps as its second key.
        const char* inputs[] = {"B plus", "ACC", "IGN1", "IGN2"};
        // Each input's enum value indexes the name array and is stored as the item's second key;
        // pressedSignalId and savePresetAll read it back there.
        for (int input = PWR_INPUT_B_PLUS; input <= PWR_INPUT_IGN2; ++input)
            addSignalItem(source, type, QLatin1String(inputs[input]), 0, 0, input, 0);
        signalGroups.insert(source->text(0), source);
        break;
    }
    }
}

// A substring test, because keys carry createSourceItem's leading space and channel suffix: "PWR"
// matches the key " PWR".
bool CWVisualizationPreset::hasSignalGroup(const QString& text) const
{
    for (auto it = signalGroups.constBegin(); it != signalGroups.constEnd(); ++it) {
        if (it.key().contains(text))
            return true;
    }
    return false;
}

// The keys are copied first because take changes the map; deleting an item also takes it out of
// the tree.
void CWVisualizationPreset::removeSignalGroups(const QString& text)
{
    const QStringList keys = signalGroups.keys();
    for (const QString& key : keys) {
        if (key.contains(text))
            delete signalGroups.take(key);
    }
}

bool CWVisualizationPreset::updateJ1979List()
{
    // Returns false while a build runs; updateAll calls this again once the build is over.
    if (m_building)
        return false;
    // A registered J1979 source is rebuilt only when j1979Changed is set.
    if (hasSignalGroup(QStringLiteral("J1979")) && !j1979Changed)
        return false;
    j1979Changed = false;
    ORVA* services = ORVA::getInstance();
    services->setLoadingState(true, tr("loading preset list"));
    removeSignalGroups(QStringLiteral("J1979"));
    // A source left unregistered by an absent J1979 record goes too, so
    // rebuilding never duplicates it.
    for (int i = ui->treeWSignal->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* item = ui->treeWSignal->topLevelItem(i);
        if (dataOf(item).type == EN_TYPE_J1979)
            delete item;
    }
    initSignalTree(QStringLiteral("J1979"), 0, EN_TYPE_J1979);
    services->setLoadingState(false, QString());
    // true tells updateAll that the preset tree has to be reloaded.
    return true;
}

bool CWVisualizationPreset::updateExtModuleList()
{
    if (m_building)
        return false;
    bool changed = false;
    bool present = false;
    // Each slot's module id, type and channel bits are compared with the cache; a slot without
    // info is skipped and its cache left as it was.
    for (int slot = 0; slot < kExtModuleSlots; ++slot) {
        const int type = ZAVController::getExtModuleType(slot);
        const std::optional<EXT_MODULE_INFO_s> info = ZAVController::getExtModuleInfo(slot);
        if (!info)
            continue;
        // A slot counts as present when its type is not -1.
        present = present || type != -1;
        ExtModuleState& cache = extModuleCache[slot];
        // For example, channelMask 0b0101 with 4 channels gives channels 0 and 2 on and 1 and 3
        // off.
        const int channels = qMin<int>(static_cast<int>(info->channelCount), kMaxModuleChannels);
        // A different module or type resets the slot's cache and counts as a change.
        if (cache.id != static_cast<int>(info->id) || cache.type != type) {
            cache.id = static_cast<int>(info->id);
            cache.type = type;
            for (int j = 0; j < channels; ++j)
                cache.channelOn[j] = (info->channelMask >> j) & 1u;
            changed = true;
        } else {
            for (int j = 0; j < channels; ++j) {
                const bool on = (info->channelMask >> j) & 1u;
                if (cache.channelOn[j] != on) {
                    cache.channelOn[j] = on;
                    changed = true;
                }
            }
        }
    }
    // A module that is present while its group is missing, for example after updateAll cleared the
    // tree, forces a rebuild.
    if (present && !hasSignalGroup(QStringLiteral("Extend Module")))
        changed = true;
    if (changed) {
        ORVA* services = ORVA::getInstance();
        services->setLoadingState(true, tr("loading preset list"));
        // Any change rebuilds the whole Extend Module source from the policy and the slots.
        removeSignalGroups(QStringLiteral("Extend Module"));
        initSignalTree(QStringLiteral("Extend Module"), 0, EN_TYPE_EXT_MODULE);
        services->setLoadingState(false, QString());
    }
    return changed;
}

bool CWVisualizationPreset::updatePwrList()
{
    // The power source never changes, so it is built only when it is missing.
    if (m_building || hasSignalGroup(QStringLiteral("PWR")))
        return false;
    removeSignalGroups(QStringLiteral("PWR"));
    initSignalTree(QStringLiteral("PWR"), 0, EN_TYPE_PWR);
    return true;
}

void CWVisualizationPreset::clearSignalTree()
{
    // The registry is emptied before the tree deletes the items, so no entry is left pointing at a
    // deleted item.
    signalGroups.clear();
    ui->treeWSignal->clear();
}

// Every slot goes back to a default-constructed state, and the next updateExtModuleList compares
// the modules against those defaults.
void CWVisualizationPreset::clearExtModuleState()
{
    for (ExtModuleState& state : extModuleCache)
        state = ExtModuleState();
}

// Power inputs are direct children of their source, so they sit at the second level; for other
// top-level items the icons are reset at the third level. The first and second levels are
// collapsed.
void CWVisualizationPreset::resetSignalIcons()
{
    const QIcon& plain = documentIcon;
    for (int i = 0; i < ui->treeWSignal->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = ui->treeWSignal->topLevelItem(i);
        if (dataOf(top).type == EN_TYPE_PWR) {
            for (int c = 0; c < top->childCount(); ++c)
                top->child(c)->setIcon(0, plain);
        } else {
            for (int c = 0; c < top->childCount(); ++c) {
                QTreeWidgetItem* child = top->child(c);
                for (int g = 0; g < child->childCount(); ++g)
                    child->child(g)->setIcon(0, plain);
                child->setExpanded(false);
            }
        }
        top->setExpanded(false);
    }
}

// Search only hides items and never shows them again; lineEiditSignalFocussed undoes it. A message
// whose own name matches keeps all its signals. For text "rpm", message "EngineData" does not
// match, so "EngineRpm" stays and "Torque" is hidden, and the message stays visible. Empty text
// matches every item.
void CWVisualizationPreset::btnSignalSearch()
{
    const QString text = ui->lineEdit_Signal->text();
    for (int i = 0; i < ui->treeWSignal->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = ui->treeWSignal->topLevelItem(i);
        for (int c = 0; c < top->childCount(); ++c) {
            QTreeWidgetItem* child = top->child(c);
            const int kind = dataOf(child).kind;
            if (kind == PRESET_KIND_MESSAGE) {
                if (child->text(0).contains(text, Qt::CaseInsensitive))
                    continue;
                bool anyMatch = false;
                for (int g = 0; g < child->childCount(); ++g) {
                    QTreeWidgetItem* signal = child->child(g);
                    const bool match = signal->text(0).contains(text, Qt::CaseInsensitive);
                    if (!match)
                        signal->setHidden(true);
                    anyMatch = anyMatch || match;
                }
                if (!anyMatch)
                    child->setHidden(true);
            } else if (kind == PRESET_KIND_SIGNAL) {
                if (!child->text(0).contains(text, Qt::CaseInsensitive))
                    child->setHidden(true);
            }
        }
        // Top-level items are expanded so the matches can be seen.
        top->setExpanded(true);
    }
}

void CWVisualizationPreset::lineEiditSignalFocussed(bool focus)
{
    // Runs only when the field gains focus while it still holds text, that is, after a search.
    if (!focus || ui->lineEdit_Signal->text().isEmpty())
        return;
    // The field is cleared and the two levels the search can hide are shown again.
    ui->lineEdit_Signal->clear();
    for (int i = 0; i < ui->treeWSignal->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = ui->treeWSignal->topLevelItem(i);
        for (int c = 0; c < top->childCount(); ++c) {
            QTreeWidgetItem* child = top->child(c);
            child->setHidden(false);
            if (dataOf(child).kind == PRESET_KIND_MESSAGE) {
                for (int g = 0; g < child->childCount(); ++g)
                    child->child(g)->setHidden(false);
            }
        }
    }
}

// ---- Preset tree ----------------------------------------------------------------------------

void CWVisualizationPreset::clearPresetTree()
{
    presetItems.clear();
    // clear() deletes the items, so curPresetItem must not keep pointing at one of them.
    curPresetItem = nullptr;  // the items go with the tree
    ui->treeWPreset->clear();
}

void CWVisualizationPreset::clearPresetSignalList()
{
    presetSignals.clear();
}

QTreeWidgetItem* CWVisualizationPreset::createPresetItem(const QString& name)
{
    // Blocking stops the itemChanged that setText and setData raise from reaching onPresetChanged
    // as a rename.
    const QSignalBlocker blocker(ui->treeWPreset);
    auto* item = new QTreeWidgetItem(ui->treeWPreset);
    item->setText(0, name);
    // Editable so that a double-click can rename the preset.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    PresetManageData data;
    // The code tells a preset from its signals by kind MESSAGE.
    data.kind = PRESET_KIND_MESSAGE;
    setDataOf(item, data);
    item->setExpanded(false);
    return item;
}

QTreeWidgetItem* CWVisualizationPreset::addPresetSignalItem(QTreeWidgetItem* preset, const QString& signalId,
                                                            const QString& text, const QString& manageNum,
                                                            bool unavailable)
{
    const QSignalBlocker blocker(ui->treeWPreset);
    auto* item = new QTreeWidgetItem(preset);
    item->setText(0, text);
    item->setIcon(0, documentIcon);
    // Copies curSignal, so the caller sets it first: onSigTreeClicked copies it from the pressed
    // item and loadPresetSignal fills it from the stored record.
    PresetManageData data = curSignal;
    data.kind = PRESET_KIND_SIGNAL;
    data.signalId = signalId;
    data.manageNum = manageNum;
    data.unavailable = unavailable;
    setDataOf(item, data);
    // An unavailable signal is drawn grey, and checkPresetSignals leaves it out of the launch.
    if (unavailable)
        item->setForeground(0, QBrush(Qt::gray));
    preset->setExpanded(true);
    return item;
}

void CWVisualizationPreset::resetCurrentSignal()
{
    // chNum and firstPid are not cleared here; the fields set below are the ones read by identity
    // and lookup.
    curSignal.type = 9;
    curSignal.kind = PRESET_KIND_NONE;
    curSignal.signalId.clear();
    curSignal.parentName.clear();
    curSignal.manageNum.clear();
    curSignal.firstKey = -1;
    curSignal.secondKey = -1;
    curSignal.unavailable = false;
}

// Rebuilds the id that pressedSignalId makes for the same signal, so a loaded signal is removed
// when it is pressed again. For DBC the stored root name is the source text, and the parts match
// when manageNum equals the current VIN.
QString CWVisualizationPreset::loadedSignalId(const PresetInfo& record, const QString& shownName,
                                              QTreeWidgetItem* found) const
{
    const PresetCalcSignal& calc = record.calc;
    // Switches on the type loadPresetSignal has just put in curSignal.
    switch (curSignal.type) {
    case EN_TYPE_DBC:
        return joinId({record.rootName, curSignal.parentName, shownName, record.manageNum});
    case EN_TYPE_J1979:
        return joinId({record.rootName, QStringLiteral("Mode %1").arg(calc.canID), shownName, record.manageNum});
    case EN_TYPE_CCP:
    case EN_TYPE_XCP:
        return joinId({record.rootName, QString::number(calc.canID), shownName, record.manageNum});
    case EN_TYPE_EXT_MODULE:
        return joinId({record.rootName, QString::number(calc.PID), QString::number(calc.chNum), record.manageNum});
    case EN_TYPE_EXT_DBC: {
        // The file keeps "6" as the root name of these signals; the source's
        // text comes from the signal tree, so the identity matches the one a
        // press builds.
        QString sourceText = record.rootName;
        if (found && found->parent() && found->parent()->parent())
            sourceText = found->parent()->parent()->text(0);
        return joinId({QStringLiteral("6"), sourceText, curSignal.parentName, shownName, record.manageNum});
    }
    default:
        // Power inputs land here: root name (the source text), input number, name and manageNum,
        // the same parts pressedSignalId joins for them.
        return joinId({record.rootName, QString::number(calc.PID), shownName, record.manageNum});
    }
}

// Turns one stored record into curSignal, finds its signal tree item and adds it to the preset.
void CWVisualizationPreset::loadPresetSignal(QTreeWidgetItem* preset, const PresetInfo& record)
{
    const PresetCalcSignal& calc = record.calc;
    const PresetDbcSignal& dbc = record.dbc;
    QString shownName;
    // DBC records are stored with STORED_TYPE values while CCP, XCP, J1979 and extension module
    // records keep their EN_TYPE value, as savePresetAll writes them; any other value is read as a
    // power input.
    switch (record.type) {
    case STORED_TYPE_DBC:
    case STORED_TYPE_EXT_DBC:
        curSignal.type = record.type == STORED_TYPE_DBC ? EN_TYPE_DBC : EN_TYPE_EXT_DBC;
        curSignal.chNum = dbc.chNum;
        curSignal.firstKey = dbc.chNum;
        curSignal.secondKey = dbc.msgId;
        // Names were stored as the DBC file's own bytes (Latin-1).
        curSignal.parentName = QString::fromLatin1(dbc.msgName);
        shownName = QString::fromLatin1(dbc.signalName);
        break;
    case EN_TYPE_CCP:
    case EN_TYPE_XCP:
        curSignal.type = record.type;
        curSignal.chNum = calc.chNum;
        curSignal.firstKey = calc.canID;
        curSignal.secondKey = calc.PID;
        curSignal.parentName = record.rootName;
        curSignal.firstPid = calc.FirstPID;
        shownName = calc.name;
        break;
    case EN_TYPE_J1979:
        curSignal.type = EN_TYPE_J1979;
        curSignal.chNum = 0;
        curSignal.firstKey = calc.canID;
        curSignal.secondKey = calc.PID;
        curSignal.parentName = QStringLiteral("Mode %1").arg(calc.canID);
        shownName = calc.name;
        break;
    case EN_TYPE_EXT_MODULE:
        curSignal.type = EN_TYPE_EXT_MODULE;
        curSignal.chNum = calc.chNum;
        curSignal.firstKey = calc.canID;
        curSignal.secondKey = calc.PID;
        curSignal.parentName = record.rootName;
        shownName = calc.name;
        break;
    default:
        qDebug() << "firstkey " << calc.canID << " second key " << calc.PID << " name " << calc.name;
        curSignal.type = EN_TYPE_PWR;
        curSignal.chNum = 0;
        curSignal.firstKey = calc.canID;
        curSignal.secondKey = calc.PID;
        curSignal.parentName.clear();
        shownName = calc.name;
        break;
    }
    curSignal.kind = PRESET_KIND_SIGNAL;
    curSignal.manageNum = record.manageNum;
    // A signal that no longer exists in the signal tree is still added, marked unavailable.
    QTreeWidgetItem* found = findSignalItem(curSignal, shownName);
    const QString id = loadedSignalId(record, shownName, found);
    addPresetSignalItem(preset, id, shownName, record.manageNum, found == nullptr);
    // Ids are appended in the order the children are added; toggleSignalInPreset depends on this,
    // taking an id's index as its child's position.
    presetSignals[preset->text(0)].append(id);
    resetCurrentSignal();
}

void CWVisualizationPreset::initPresetTree()
{
    if (m_building)
        return;
    // Reads from the store of the current chart kind; storedPresets records which names are stored
    // there, so removeStoredPresets can erase them before a save.
    ChartStore& chart = presetChart();
    const QList<QString> names = chart.getPresetNameList();
    storedPresets.clear();
    presetSignals.clear();
    clearPresetTree();
    for (const QString& name : names) {
        QTreeWidgetItem* item = createPresetItem(name);
        presetItems.insert(name, item);
        storedPresets.append(name);
        presetSignals.insert(name, QStringList());
        const QList<PresetInfo> records = chart.getPresetInfo(name);
        for (const PresetInfo& record : records)
            loadPresetSignal(item, record);
    }
    // Clears the marks of the earlier preset before the current one is marked.
    resetSignalIcons();
    if (!names.isEmpty()) {
        // The first preset is the default; the store's current preset name replaces it when found.
        curPresetItem = ui->treeWPreset->topLevelItem(0);
        const QString current = chart.getPresetName();
        for (int i = 0; i < ui->treeWPreset->topLevelItemCount(); ++i) {
            if (ui->treeWPreset->topLevelItem(i)->text(0) == current) {
                curPresetItem = ui->treeWPreset->topLevelItem(i);
                break;
            }
        }
        curPresetItem->setSelected(true);
        // Marks its signals in the signal tree and enables launch.
        onPresetTreeClicked(curPresetItem, 0);
    }
    ui->treeWPreset->update();
    if (ui->treeWPreset->topLevelItemCount() == 0)
        ui->btnLaunch->setEnabled(false);
}

QTreeWidgetItem* CWVisualizationPreset::targetPreset() const
{
    const QList<QTreeWidgetItem*> selected = ui->treeWPreset->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    QTreeWidgetItem* item = selected.first();
    // A selected signal stands for the preset above it.
    return item->parent() ? item->parent() : item;
}

// The parts depend on the type. For DBC and J1979 they are source, message, signal and VIN; for
// CCP/XCP, ECU type, CAN id, signal and VIN; for extension modules, caption, analog flag, channel
// and VIN.
QString CWVisualizationPreset::pressedSignalId(QTreeWidgetItem* item, const QString& vin) const
{
    const PresetManageData data = dataOf(item);
    QTreeWidgetItem* message = item->parent();
    QTreeWidgetItem* source = message ? message->parent() : nullptr;
    const QString messageText = message ? message->text(0) : QString();
    const QString sourceText = source ? source->text(0) : QString();
    switch (data.type) {
    case EN_TYPE_DBC:
    case EN_TYPE_J1979:
        return joinId({sourceText, messageText, item->text(0), vin});
    case EN_TYPE_CCP:
    case EN_TYPE_XCP:
        return joinId({messageText, QString::number(data.firstKey), item->text(0), vin});
    case EN_TYPE_EXT_MODULE:
        return joinId({data.parentName, QString::number(data.secondKey), QString::number(data.chNum), vin});
    case EN_TYPE_PWR:
        // Power inputs sit directly under their source.
        return joinId({messageText, QString::number(data.secondKey), item->text(0), vin});
    case EN_TYPE_EXT_DBC:
        return joinId({QStringLiteral("6"), sourceText, messageText, item->text(0), vin});
    default:
        // Items that are not signals of a known type get an empty id.
        return QString();
    }
}

QList<int> CWVisualizationPreset::dropPresetDependents(const QString& preset)
{
    // The preset's signal keys change, so everything keyed by them goes. The
    // trigger file first: a stale trigger would fire on whichever signal now
    // has its key, while a stale layout only shows the signals differently.
    // Triggers belong to the ordinary charts' presets alone: a power preset
    // of the same name (both kinds start as "Test Set #1") must not take an
    // ordinary preset's triggers with it.
    DataManager* hub = DataManager::getInstance();
    QList<int> removedEvents;
    if (presetKind() == ChartKind::Normal) {
        // The triggers are read before they are cleared so that the removed events can be
        // reported.
        const _STAlarmPreset alarms = hub->getAlarmSetting(preset);
        // The trigger file keeps empty slots below the highest one: only
        // events with an expression are alarms.
        for (auto it = alarms.events.cbegin(); it != alarms.events.cend(); ++it)
            if (!it.value().expr.isEmpty())
                removedEvents << it.key();
        hub->setAlarmPresetSetting(preset, nullptr, true);
        hub->updateAlarmInfo(preset, true);
    }
    ChartStore& chart = presetChart();
    // The layouts and bar flags are emptied for the preset of the current kind, in both chart
    // kinds.
    chart.setLayoutInfo(preset, PresetLayouts(), true);
    chart.setPresetBarInfo(preset, QMap<int, bool>(), true);
    chart.updateLayoutInfo(preset, true);
    // Returns the events that had an expression; the caller decides whether to report them.
    return removedEvents;
}

// Events 3 and 12, for example, show as "Event #03, Event #12"; an empty list shows nothing.
void CWVisualizationPreset::tellRemovedAlarms(const QString& preset, const QList<int>& events)
{
    if (events.isEmpty())
        return;
    QStringList names;
    for (int event : events)
        names << tr("Event #%1").arg(event, 2, 10, QLatin1Char('0'));
    ORVA::getInstance()->showToast(
        tr("The signals of %1 changed,\nso its alarms were removed: %2").arg(preset, names.join(QStringLiteral(", "))),
        kRemovedAlarmsNoticeMs);
}

void CWVisualizationPreset::onSigTreeClicked(QTreeWidgetItem* item, int column)
{
    if (!item)
        return;
    // The current signal is replaced by the pressed item's data, which addPresetSignalItem copies.
    resetCurrentSignal();
    curSignal = dataOf(item);
    const QString vin = activeVin();
    // Pressing a group, source or message only toggles its expansion.
    if (curSignal.kind != PRESET_KIND_SIGNAL) {
        item->setExpanded(!item->isExpanded());
        return;
    }
    QTreeWidgetItem* target = targetPreset();
    // Nothing happens to a signal while no preset is selected.
    if (!target)
        return;
    if (!parentWidget()) {
        qDebug() << "parent is NULL";
        return;
    }
    // The child count before and after tells a real change apart from a press refused at the
    // limit.
    const int before = target->childCount();
    const bool added = toggleSignalInPreset(target, pressedSignalId(item, vin), item->text(column), vin);
    // A press refused at the limit changes nothing, so the preset keeps its
    // layouts and triggers.
    if (target->childCount() != before)
        tellRemovedAlarms(target->text(0), dropPresetDependents(target->text(0)));
    // The icon follows the result, so a refused press leaves the plain icon.
    item->setIcon(0, added ? checkedIcon : documentIcon);
    // Set even for a refused press; the next updateAll then saves before it reloads.
    presetChanged = true;
}

bool CWVisualizationPreset::toggleSignalInPreset(QTreeWidgetItem* preset, const QString& signalId, const QString& text,
                                                 const QString& vin)
{
    // operator[] creates an empty list for a preset not in the map, such as one whose last signal
    // was removed.
    QStringList& ids = presetSignals[preset->text(0)];
    const int count = ids.size();
    const int position = ids.indexOf(signalId);
    // The id's index is taken as its child's position, which holds while ids and children are
    // added and removed together; with ids [a,b,c], pressing b deletes child 1.
    if (position >= 0) {
        delete preset->takeChild(position);
        ids.removeAll(signalId);
        ui->treeWPreset->update();
        return false;
    }
    if (count < signalLimit()) {
        // The VIN is stored as the new signal's manageNum.
        addPresetSignalItem(preset, signalId, text, vin, false);
        ids.append(signalId);
        return true;
    }
    // The message names the limit of the current kind.
    const QString limit = signalLimit() == kNormalSignalLimit ? tr("최대 20개 까지 가능합니다.")
                                                              : tr("최대 10개 까지 가능합니다.");
    showMessage({tr("더이성 시그널을 추가 할 수 없습니다."), limit});
    return false;
}

void CWVisualizationPreset::markPresetSignals(QTreeWidgetItem* preset, bool mark)
{
    if (!preset)
        return;
    // Each of the preset's signals is found in the signal tree and gets the icon of the given
    // state.
    const QIcon& icon = mark ? checkedIcon : documentIcon;
    for (int i = 0; i < preset->childCount(); ++i) {
        QTreeWidgetItem* child = preset->child(i);
        const PresetManageData data = dataOf(child);
        QTreeWidgetItem* found = findSignalItem(data, child->text(0));
        if (!found)
            continue;
        found->setIcon(0, icon);
        QTreeWidgetItem* parent = found->parent();
        if (!parent)
            continue;
        if (mark) {
            parent->setExpanded(true);
            // CCP, XCP and power sources are top-level and parents of their signals, so expanding
            // the parent is enough; other signals also have their grandparent expanded.
            const bool underSource = data.type == EN_TYPE_CCP || data.type == EN_TYPE_XCP || data.type == EN_TYPE_PWR;
            if (!underSource && parent->parent())
                parent->parent()->setExpanded(true);
        } else {
            parent->setExpanded(false);
        }
    }
}

namespace {

// Looks only at direct children and returns the first match, so of two same-named children the
// later one is never found.
QTreeWidgetItem* childWithText(QTreeWidgetItem* parent, const QString& text)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0) == text)
            return parent->child(i);
    }
    return nullptr;
}

// Under a source item: the message of that name, then its signal of that name.
QTreeWidgetItem* signalUnderSource(QTreeWidgetItem* source, const QString& message, const QString& text)
{
    QTreeWidgetItem* messageItem = childWithText(source, message);
    return messageItem ? childWithText(messageItem, text) : nullptr;
}

}  // namespace

// Looks only at top-level items whose type equals the key's type. CCP/XCP sources are matched by
// channel; power inputs by text right under the source; extension DBC groups are searched source
// by source for the channel. For the rest, DBC is matched by its channel, and J1979 and extension
// modules by channel 0.
QTreeWidgetItem* CWVisualizationPreset::findSignalItem(const PresetManageData& key, const QString& text) const
{
    for (int i = 0; i < ui->treeWSignal->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = ui->treeWSignal->topLevelItem(i);
        const PresetManageData topData = dataOf(top);
        if (topData.type != key.type)
            continue;
        QTreeWidgetItem* found = nullptr;
        switch (key.type) {
        case EN_TYPE_CCP:
        case EN_TYPE_XCP:
            if (topData.chNum == key.chNum)
                found = signalUnderSource(top, key.parentName, text);
            break;
        case EN_TYPE_PWR:
            found = childWithText(top, text);
            break;
        case EN_TYPE_EXT_DBC:
        case 7:
        case 8: {
            // Extension DBC sources are matched by the key's channel; the other two labels use
            // kGroupChannel.
            const int channel = key.type == EN_TYPE_EXT_DBC ? key.chNum : kGroupChannel;
            for (int s = 0; s < top->childCount() && !found; ++s) {
                QTreeWidgetItem* source = top->child(s);
                if (dataOf(source).chNum == channel)
                    found = signalUnderSource(source, key.parentName, text);
            }
            break;
        }
        default:
            if (topData.chNum == (key.type == EN_TYPE_DBC ? key.chNum : kGroupChannel))
                found = signalUnderSource(top, key.parentName, text);
            break;
        }
        if (found)
            return found;
    }
    return nullptr;
}

void CWVisualizationPreset::onPresetTreeClicked(QTreeWidgetItem* item, int column)
{
    if (!item)
        return;
    // Any press on a preset or one of its signals enables launch.
    ui->btnLaunch->setEnabled(true);
    if (dataOf(item).kind == PRESET_KIND_MESSAGE) {
        // A press on the current preset while it is expanded collapses it; any other press on a
        // preset expands it.
        item->setExpanded(!(item->isExpanded() && item == curPresetItem));
        // Kept for onPresetChanged, which needs the name before the edit.
        curPresetName = item->text(column);
        markPresetSignals(curPresetItem, false);
        markPresetSignals(item, true);
        curPresetItem = item;
    } else {
        // A signal press makes its preset current without changing curPresetName.
        markPresetSignals(curPresetItem, false);
        markPresetSignals(item->parent(), true);
        curPresetItem = item->parent();
    }
}

void CWVisualizationPreset::btnPresetSearch()
{
    const QString text = ui->lineEdit_Preset->text();
    const int count = presetItems.size();
    // The bound is presetItems' size, which equals the top-level count while both are updated
    // together.
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* preset = ui->treeWPreset->topLevelItem(i);
        if (!preset)
            break;
        // A preset whose name matches keeps all its signals; otherwise it stays visible only when
        // a signal matches. Nothing hidden is shown again here; lineEiditPresetFocussed does that.
        if (!preset->text(0).contains(text, Qt::CaseInsensitive)) {
            bool anyMatch = false;
            for (int c = 0; c < preset->childCount(); ++c) {
                const bool match = preset->child(c)->text(0).contains(text, Qt::CaseInsensitive);
                if (!match)
                    preset->child(c)->setHidden(true);
                anyMatch = anyMatch || match;
            }
            if (!anyMatch)
                preset->setHidden(true);
        }
        preset->setExpanded(true);
    }
}

void CWVisualizationPreset::lineEiditPresetFocussed(bool focus)
{
    if (!focus || ui->lineEdit_Preset->text().isEmpty())
        return;
    // Clears the field and shows every preset and signal again.
    ui->lineEdit_Preset->clear();
    for (int i = 0; i < ui->treeWPreset->topLevelItemCount(); ++i) {
        QTreeWidgetItem* preset = ui->treeWPreset->topLevelItem(i);
        preset->setHidden(false);
        for (int c = 0; c < preset->childCount(); ++c)
            preset->child(c)->setHidden(false);
    }
}

// ---- Adding, removing, renaming ----------------------------------------------------------------

void CWVisualizationPreset::btnAddNewClicked()
{
    const int count = presetItems.size();
    // The name counts from the number of presets, and a name already taken gets "[2]" until it is
    // free. With "Test Set #1" and "Test Set #3", the count 2 gives "Test Set #3", which is taken,
    // so the result is "Test Set #3[2]".
    QString name = QStringLiteral("Test Set #%1").arg(count + 1);
    while (presetItems.contains(name))
        name += QStringLiteral("[2]");
    presetItems.insert(name, createPresetItem(name));
    // The first preset becomes current at once; nothing is stored until savePresetAll.
    if (count == 0)
        curPresetItem = ui->treeWPreset->topLevelItem(0);
    presetChanged = true;
    ui->treeWPreset->update();
}

void CWVisualizationPreset::btnRemoveClicked()
{
    const QList<QTreeWidgetItem*> selected = ui->treeWPreset->selectedItems();
    if (selected.isEmpty() || !selected.first()) {
        ui->treeWPreset->update();
        return;
    }
    QTreeWidgetItem* item = selected.first();
    const PresetManageData data = dataOf(item);
    QString name;
    const bool wholePreset = data.kind == PRESET_KIND_MESSAGE;
    // A selected preset goes entirely; a selected signal is removed from its preset alone.
    if (wholePreset) {
        name = item->text(0);
        markPresetSignals(item, false);
        // The map entries go before the item is deleted.
        presetSignals.remove(name);
        presetItems.remove(name);
        if (curPresetItem == item)
            curPresetItem = nullptr;
        delete item;
        // After the deletion the first remaining selection, if any, becomes current, and otherwise
        // the first preset does.
        const QList<QTreeWidgetItem*> remaining = ui->treeWPreset->selectedItems();
        curPresetItem = remaining.isEmpty() ? nullptr : remaining.first();
        if (ui->treeWPreset->topLevelItemCount() > 0) {
            if (!curPresetItem)
                curPresetItem = ui->treeWPreset->topLevelItem(0);
            curPresetItem->setSelected(true);
            onPresetTreeClicked(curPresetItem, 0);
        } else {
            ui->btnLaunch->setEnabled(false);
        }
    } else {
        QTreeWidgetItem* preset = item->parent();
        name = preset->text(0);
        markPresetSignals(preset, false);
        // Deleting the child and removing its id keep ids and children in the same order.
        delete item;
        if (preset->childCount() > 0) {
            presetSignals[name].removeAll(data.signalId);
            markPresetSignals(preset, true);
        } else {
            // With the last signal gone the entry is dropped; toggleSignalInPreset recreates it on
            // demand.
            presetSignals.remove(name);
        }
    }
    // Layouts, bar flags and triggers are dropped in both cases.
    const QList<int> removedAlarms = dropPresetDependents(name);
    // A preset removed takes its alarms with it, as the user asked.
    if (!wholePreset)
        tellRemovedAlarms(name, removedAlarms);
    presetChanged = true;
    ui->treeWPreset->update();
}

void CWVisualizationPreset::itemDoubleClicked(QTreeWidgetItem*, int)
{
    // Double-clicking starts the editor on an editable item, so the next itemChanged is treated as
    // a rename.
    renaming = true;
}

void CWVisualizationPreset::onPresetChanged(QTreeWidgetItem* item, int)
{
    // Ignores changes that do not follow a double-click; the flag is cleared so that only one
    // change counts.
    if (!renaming || !item)
        return;
    renaming = false;
    // Only presets are renamed, and only after a press on a preset has recorded its old name.
    if (dataOf(item).kind != PRESET_KIND_MESSAGE || curPresetName.isEmpty())
        return;
    // Blocking keeps the setText calls below from re-entering this slot.
    const QSignalBlocker blocker(ui->treeWPreset);
    QString name = item->text(0);
    // An empty name reverts to the old one.
    if (name.isEmpty()) {
        name = curPresetName;
        item->setText(0, name);
    }
    // Compared as texts: Hangul names would all look alike as Latin-1 bytes.
    if (name == curPresetName)
        return;
    // A taken name gets "[2]" until it is free, as with new presets.
    while (presetItems.contains(name))
        name += QStringLiteral("[2]");
    item->setText(0, name);
    const QString oldName = curPresetName;
    // The signal list follows the preset to its new name.
    if (item->childCount() > 0)
        presetSignals.insert(name, presetSignals.take(oldName));
    else
        presetSignals.remove(oldName);
    presetItems.remove(oldName);
    presetItems.insert(name, item);
    // The preset's layouts, bar flags and triggers move with it.
    DataManager::getInstance()->renamePreset(presetKind(), oldName, name);
    // Renamed in place so that the next removeStoredPresets erases the preset under its new name.
    const int stored = storedPresets.indexOf(oldName);
    if (stored >= 0)
        storedPresets[stored] = name;
    // Cleared so that another rename needs a new press on a preset.
    curPresetName.clear();
}

// ---- Saving and launching ----------------------------------------------------------------------

void CWVisualizationPreset::removeStoredPresets()
{
    ChartStore& chart = presetChart();
    for (const QString& name : qAsConst(storedPresets))
        chart.setPresetInfo(name, QList<PresetInfo>(), true);
    storedPresets.clear();
}

void CWVisualizationPreset::savePresetAll()
{
    DataManager* hub = DataManager::getInstance();
    ChartStore& chart = presetChart();
    // Signal keys start at 0 for the normal chart and at kPowerKeyBase for the power chart, and
    // restart for each preset. A power preset with three signals, for example, gets kPowerKeyBase,
    // +1 and +2.
    const int keyBase = chart.kind() == ChartKind::Normal ? 0 : kPowerKeyBase;
    removeStoredPresets();
    // Cleared at the start: this save writes every preset in the tree.
    presetChanged = false;
    bool powerSeen = false;
    DBCParser* parser = DBCParser::getInstance();

    const int presetCount = presetItems.size();
    for (int i = 0; i < presetCount; ++i) {
        // Presets are written in tree order, and the loop stops at the first missing item.
        QTreeWidgetItem* preset = ui->treeWPreset->topLevelItem(i);
        if (!preset)
            break;
        QList<PresetInfo> records;
        QMap<int, GraphInfo> graphs;
        for (int j = 0; j < preset->childCount(); ++j) {
            const int key = keyBase + j;
            const PresetManageData d = dataOf(preset->child(j));
            const QString s = preset->child(j)->text(0);
            PresetInfo r;
            GraphInfo g;
            // The root name is the first part of the signal id: the source text for DBC, the ECU
            // type for CCP/XCP, and "6" for extension DBC.
            r.rootName = d.signalId.split(FIELD_SEPARATOR, Qt::KeepEmptyParts).value(0);
            r.manageNum = d.manageNum;
            switch (d.type) {
            case EN_TYPE_DBC:
            case EN_TYPE_EXT_DBC: {
                r.type = d.type == EN_TYPE_DBC ? STORED_TYPE_DBC : STORED_TYPE_EXT_DBC;
                r.dbc.key = static_cast<quint8>(key);
                r.dbc.chNum = static_cast<quint8>(d.chNum);
                r.dbc.msgId = d.secondKey;
                // Names are stored as Latin-1 bytes, which loadPresetSignal reads back with
                // fromLatin1.
                r.dbc.msgName = d.parentName.toLatin1();
                r.dbc.signalName = s.toLatin1();
                // The unit and range come from the parser's message; a message that is not found
                // leaves the GraphInfo at its defaults.
                const DbcMessage message = parser->getDbcData(d.chNum).value(d.parentName);
                if (message.signalMap.isEmpty()) {
                    qDebug() << "savePresetAll empty DbcData line 440";
                } else {
                    const DbcSignal signal = message.signalMap.value(s);
                    g.signalName = s;
                    g.msgName = d.parentName;
                    g.unit = signal.unit;
                    g.max = signal.maximum;
                    g.min = signal.minimum;
                    g.tabType = 0;
                }
                break;
            }
            case EN_TYPE_CCP:
            case EN_TYPE_XCP: {
                r.type = d.type;
                r.calc.key = key;
                r.calc.chNum = d.chNum;
                r.calc.canID = d.firstKey;
                r.calc.PID = d.secondKey;
                r.calc.name = s;
                r.calc.FirstPID = d.firstPid;
                // The lock lasts only for this case's lookup.
                const CalcDataLock lock;
                const DataInfo* info = hub->findCalcDataRecord(E_PROTOCOL_CCP, r.calc, r.rootName);
                if (!info) {
                    qDebug() << "savePresetAll empty ccpData";
                } else {
                    g.signalName = s;
                    g.msgName = r.rootName + QStringLiteral(" ch") + QString::number(d.chNum);
                    g.unit = info->getUnit();
                    g.max = info->getUpperLimit();
                    g.min = info->getLowerLimit();
                    r.calc.conversionIdx = info->getConversion();
                    // tabType is 1 when the signal's conversion type equals
                    // kVerbalTableConversion.
                    g.tabType = hub->getConversionMethod(info->getConversion()).getConversionType() ==
                                        kVerbalTableConversion
                                    ? 1
                                    : 0;
                }
                break;
            }
            case EN_TYPE_J1979: {
                r.type = EN_TYPE_J1979;
                r.calc.key = key;
                r.calc.chNum = 0;
                r.calc.canID = d.firstKey;
                r.calc.PID = d.secondKey;
                r.calc.name = s;
                const CalcDataLock lock;
                const DataInfo* info = hub->findCalcDataRecord(E_PROTOCOL_J1979, r.calc, QString());
                if (!info) {
                    qDebug() << "savePresetAll empty J1979Data";
                } else {
                    g.signalName = s;
                    g.msgName = QStringLiteral("Mode %1").arg(d.firstKey);
                    g.unit = info->getUnit();
                    g.max = info->getUpperLimit();
                    g.min = info->getLowerLimit();
                    g.tabType = 0;
                }
                break;
            }
            case EN_TYPE_EXT_MODULE:
                r.type = EN_TYPE_EXT_MODULE;
                r.calc.key = key;
                r.calc.chNum = d.chNum;
                r.calc.canID = d.firstKey;
                r.calc.PID = d.secondKey;
                r.calc.name = s;
                g.signalName = s;
                g.msgName = d.parentName;
                // Extension module channels get a fixed range of -100 to 1000.
                g.min = -100;
                g.max = 1000;
                g.tabType = 0;
                break;
            default:
                qDebug() << " save EN_TYPE_PWR";
                r.type = STORED_TYPE_PWR;
                r.calc.key = key;
                r.calc.chNum = 0;
                r.calc.canID = d.firstKey;
                r.calc.PID = d.secondKey;
                r.calc.name = s;
                g.signalName = s;
                g.tabType = 0;
                // B plus is a voltage from 0 to 50; the other inputs are on/off values from 0 to
                // 1.
                if (d.secondKey == PWR_INPUT_B_PLUS) {
                    g.unit = QStringLiteral("V");
                    g.min = 0;
                    g.max = 50;
                } else {
                    g.unit = QStringLiteral("on/off");
                    g.min = 0;
                    g.max = 1;
                }
                // Tells the chart that this kind's presets include a power input.
                powerSeen = true;
                break;
            }
            // j equals the list's size here, so the record is appended.
            records.insert(j, r);
            graphs.insert(key, g);
        }
        // Records and their graph settings are ordered together, stably, so
        // two signals of one name (DBC files repeat names such as "Counter")
        // keep their own units and ranges.
        sortPresetSignals(&records, &graphs, keyBase);
        const QString name = preset->text(0);
        chart.setPresetInfo(name, records, false);
        chart.setPresetGraphInfo(name, graphs, false);
        // storedPresets is rebuilt in tree order after removeStoredPresets emptied it.
        storedPresets.insert(i, name);
    }
    // The flag of the kind these presets are for: the other chart's stays.
    chart.setUsePwrData(powerSeen);
}

void CWVisualizationPreset::checkPresetSignals(QTreeWidgetItem* preset, bool* allUsable, int* usableCount)
{
    ChartStore& chart = presetChart();
    const int keyBase = chart.kind() == ChartKind::Normal ? 0 : kPowerKeyBase;
    // The chart's signal keys are rebuilt from the preset's children.
    chart.clearSignalKeys();
    *allUsable = true;
    *usableCount = 0;
    for (int i = 0; i < preset->childCount(); ++i) {
        // Unavailable signals get no key and make allUsable false.
        if (dataOf(preset->child(i)).unavailable) {
            *allUsable = false;
            continue;
        }
        ++*usableCount;
        // A key is the child index plus the same base savePresetAll uses.
        chart.addSignalKey(i + keyBase);
    }
}

EN_LAUNCH_ERROR_TYPE CWVisualizationPreset::sendData_SelectSignal()
{
    DataManager* hub = DataManager::getInstance();
    ChartStore& chart = presetChart();
    const bool normal = chart.kind() == ChartKind::Normal;
    EN_LAUNCH_ERROR_TYPE result = EN_LAUNCH_NO_SIGNAL;
    qDebug() << "sendData_SelectSignal()";
    // The selected signals are cleared first, so a failed launch leaves none selected.
    chart.clearSelectSignals();

    const QList<QTreeWidgetItem*> selected = ui->treeWPreset->selectedItems();
    if (!selected.isEmpty()) {
        QTreeWidgetItem* item = selected.first();
        QTreeWidgetItem* target = item->parent() ? item->parent() : item;
        // A preset without signals returns before any name is recorded.
        if (target == item && item->childCount() == 0)
            return EN_LAUNCH_NO_SIGNAL;
        const QString name = target->text(0);
        // The preset name is recorded before the signals are checked, so a refused launch still
        // updates it.
        chart.setPresetName(name);
        chart.updateLastPresetName(name);
        bool allUsable = true;
        int usableCount = 0;
        checkPresetSignals(target, &allUsable, &usableCount);
        // With no usable signal the result is INVALID_SIGNAL, and with some unusable ones it is
        // INVALID_INCLUDED.
        if (usableCount == 0)
            return EN_LAUNCH_INVALID_SIGNAL;
        if (!allUsable)
            return EN_LAUNCH_INVALID_INCLUDED;
        // Saved first, then read back, so the DBC keys are the ones stored.
        savePresetAll();
        const QList<PresetInfo> records = chart.getPresetInfo(name);
        QList<int> dbcKeys;
        for (const PresetInfo& record : records) {
            // Only DBC signals are selected and registered with the value store.
            if (!record.isDbcSignal())
                continue;
            dbcKeys.append(record.dbc.key);
            chart.selectSignals().insert(record.dbc.key, record.dbc);
        }
        // Known to the value store from now on, with no value read yet.
        hub->values().reset(nullptr, dbcKeys);
        result = EN_LAUNCH_OK;
    }
    // The list request follows the chart kind and is sent even when nothing was selected, but not
    // after the early returns.
    if (normal)
        emit reqDbcListToZav();
    else
        emit reqPwrDbcListToZav();
    return result;
}

void CWVisualizationPreset::btnLaunchClicked()
{
    const EN_LAUNCH_ERROR_TYPE result = sendData_SelectSignal();
    // The chart opens only on EN_LAUNCH_OK; every other result shows a message instead.
    switch (result) {
    case EN_LAUNCH_OK:
        emit launchChart();
        break;
    case EN_LAUNCH_INVALID_INCLUDED:
        showMessage({tr("사용할 수 없는 시그널이"), tr("포함되어 있습니다.")});
        break;
    case EN_LAUNCH_INVALID_SIGNAL:
        showMessage({tr("사용할 수 없는 시그널입니다.")});
        break;
    default:
        showMessage({tr("시그널 정보가 없습니다."), tr("시그널을 추가해 주세요.")});
        break;
    }
}

void CWVisualizationPreset::launchLastPreset()
{
    // Always the normal chart's last preset, whatever the current mode; initPresetTree then
    // reloads from the store of the current mode.
    ChartStore& chart = DataManager::getInstance()->chart(ChartKind::Normal);
    chart.runPreset(chart.getLastPresetName());
    initPresetTree();
    emit reqDbcListToZav();
}

void CWVisualizationPreset::launchLastPwrPreset()
{
    // Runs the power chart's last preset without reloading the preset tree.
    ChartStore& chart = DataManager::getInstance()->chart(ChartKind::Power);
    chart.runPreset(chart.getLastPresetName());
    emit reqPwrDbcListToZav();
}
