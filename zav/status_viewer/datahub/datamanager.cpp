/*
 * Implements the viewer's data hub. It sets up the default outward hooks: engine frames, toasts,
 * the app directory, the steady clock and the command link's state. It resets values and extremes
 * before a chart starts, and loads and writes the layout and trigger files, setting a damaged one
 * aside and making a fresh one. It turns the loaded policy's alarms into trigger events and a
 * policy signal table, and sends signal lists with marks that the value store tracks. A
 * single-shot timer, driven by resendOverdueLists, commandLinkConnected and armListMarkTimer,
 * sends again the lists whose marks go unanswered. m_services is shared by all of this, and
 * setServices keeps every one of its hooks non-empty.
 */
#include "datahub/datamanager.h"

#include "datahub/obd2pidtable.h"
#include "links/deliveruserdata.h"
#include "parser/visualization/dbcparser.h"
#include "services/damagedfile.h"
#include "services/orva.h"
#include "services/steadyclock.h"
#include "services/viewerlog.h"

#include "engine/policy/policy_info.h"
#include "platform/device_paths.h"
#include "common/monitor_frame.h"

#include <QFileInfo>
#include <QThread>

namespace {

// The viewer's services object behind every hook.
DataManagerServices defaultServices()
{
    // Each hook forwards to the ORVA services object, the device paths or the steady clock;
    // setServices takes its fallbacks from here.
    DataManagerServices services;
    services.sendToEngine = [](quint8 type, const QByteArray& payload) {
        // A payload over kMonitorMaxPayload is dropped with one log line only; the caller gets no
        // sign that the frame was not sent.
        if (payload.size() > static_cast<int>(kMonitorMaxPayload)) {
            ZLOG() << "command frame type" << type << "not sent: payload of" << payload.size() << "bytes";
            return;
        }
        ORVA::getInstance()->sendToZav(type, payload.constData(), static_cast<quint16>(payload.size()));
    };
    services.showToast = [](const QString& text, int ms) { ORVA::getInstance()->showToast(text, ms); };
    services.setJ1979ListShown = [](bool shown) { ORVA::setJ1979ListShown(shown); };
    services.appDir = [] { return QString::fromStdString(zav::platform::DevicePaths::appDir()); };
    services.steadyMs = zav::viewer::steadyMs;
    services.commandLinkUpSinceMs = [] { return ORVA::getInstance()->commandLink()->connectedSinceMs(); };
    return services;
}

// The OBD-II rows of a store's presets under the PID table's names now: a
// row saved with a name its line had before shows the line's name, and the
// decoder finds the line by it. In memory; a preset's next save writes it.
void takeCurrentJ1979Names(LayoutManager& layouts)
{
    // Only J1979 rows whose stored name differs from the PID table's current name change, and the
    // graph entry with the row's key takes the same name, so row and graph stay matched.
    for (const QString& preset : layouts.getPresetNameList()) {
        QList<PresetInfo> rows = layouts.getPresetInfo(preset);
        QMap<int, GraphInfo> graphs = layouts.getPresetGraphInfo(preset);
        bool renamed = false;
        for (PresetInfo& row : rows) {
            if (!CanCalcDataStorer::isJ1979Type(row.type))
                continue;
            const QString current = j1979CurrentName(row.calc.PID, row.calc.name);
            if (current == row.calc.name)
                continue;
            row.calc.name = current;
            const auto graph = graphs.find(row.calc.key);
            if (graph != graphs.end())
                graph->signalName = current;
            renamed = true;
        }
        // Only presets with a renamed row are stored back; the others are left exactly as loaded.
        if (renamed) {
            layouts.setPresetInfo(preset, &rows, false);
            layouts.setPresetGraphInfo(preset, &graphs, false);
        }
    }
}

// The payload of MSG_SIGNAL_LIST_MARK: the list type, then the mark.
QByteArray listMarkPayload(quint8 listType, quint32 mark)
{
    // The list type goes as the first byte, then the mark in the monitor encoding's integer form.
    const std::vector<std::uint8_t> markBytes = monitorPayload_int(mark);
    QByteArray payload(1, char(listType));
    payload.append(reinterpret_cast<const char*>(markBytes.data()), int(markBytes.size()));
    return payload;
}

// Whose signal list a list type carries, for the log.
const char* listOwnerName(quint8 listType)
{
    // Used only to word the resend log lines; an unexpected type still logs, as "an unknown".
    switch (listType) {
    case MSG_DBC_SIGNAL_LIST:
        return "the normal chart's";
    case MSG_POLICY_SIGNAL_LIST:
        return "the policy's";
    case MSG_PWR_SIGNAL_LIST:
        return "the power chart's";
    default:
        return "an unknown";
    }
}

}  // namespace

DataManager* DataManager::getInstance()
{
    // Created on first use and kept to the end of the process: reader and
    // chart threads may still call in while the application shuts down.
    static DataManager* instance = new DataManager();
    return instance;
}

// The trigger store reads the running preset's name through the normal chart store, which is
// declared before it and so is built first.
DataManager::DataManager(QObject* parent)
    : QObject(parent), m_triggers([this] { return m_normalChart.getPresetName(); }), m_services(defaultServices())
{
    // The toast goes through m_services as it is when the signal arrives, so hooks set later by
    // setServices are used.
    for (ChartKind kind : {ChartKind::Normal, ChartKind::Power})
        connect(&chart(kind).layouts(), &LayoutManager::saveFailed, this,
                [this](const QString& path) { m_services.showToast(saveFailedNotice(path), kSaveFailedNoticeMs); });
    initJ1979PidTable(this);
    // Single shot: armListMarkTimer starts it again after each check, so it fires only when a mark
    // is due.
    m_listMarkTimer.setSingleShot(true);
    connect(&m_listMarkTimer, &QTimer::timeout, this, &DataManager::resendOverdueLists);
}

DataManager::~DataManager() = default;

void DataManager::setServices(DataManagerServices services)
{
    // Any hook left empty is filled from the defaults, so the rest of the hub calls the hooks
    // without checking them; a test can replace just the ones it needs.
    const DataManagerServices defaults = defaultServices();
    if (!services.sendToEngine)
        services.sendToEngine = defaults.sendToEngine;
    if (!services.showToast)
        services.showToast = defaults.showToast;
    if (!services.setJ1979ListShown)
        services.setJ1979ListShown = defaults.setJ1979ListShown;
    if (!services.appDir)
        services.appDir = defaults.appDir;
    if (!services.steadyMs)
        services.steadyMs = defaults.steadyMs;
    if (!services.commandLinkUpSinceMs)
        services.commandLinkUpSinceMs = defaults.commandLinkUpSinceMs;
    m_services = std::move(services);
}

// ---------------------------------------------------------------- values

void DataManager::resetChartValues(ChartKind kind)
{
    // The lock is held from reading the tables through the reset, so a table change cannot slip
    // between the two.
    std::lock_guard<MeasurementStore> locker(m_measurements);
    const CanCalcDataStorer& store = m_measurements.storer();
    QList<int> zeroKeys;
    if (kind == ChartKind::Normal) {
        // The normal chart's keys are 0..n-1 for its n table rows. A three-row table gives 0, 1
        // and 2, plus every policy selection key.
        for (int key = 0; key < store.getChartTable().size(); ++key)
            zeroKeys.append(key);
        zeroKeys += m_policySelectSignals.keys();
        // The predicate marks the range this reset covers (every key outside 20..99); the listed
        // keys are the ones set back to 0.
        m_values.reset([](int key) { return !isPowerChartKey(key); }, zeroKeys);
    } else {
        for (const PresetInfo& entry : store.getPwrChartTable())
            zeroKeys.append(entry.signalKey());
        // The power chart's range is keys 20..99, and its zeroed keys are those of its table's
        // rows.
        m_values.reset(isPowerChartKey, zeroKeys);
    }
}

void DataManager::resetMinMaxValues()
{
    // Only keys selected for the power chart start their extremes afresh.
    m_extremes.reset(m_powerChart.selectSignals().keys());
}

int DataManager::takeEngineValues(const std::vector<EngineValue>& values)
{
    // The extremes' lock under the values' (the lock order above).
    return m_values.update(
        values, [this](const std::vector<const EngineValue*>& withExtremes) { m_extremes.set(withExtremes); });
}

DataManager::PowerReadings DataManager::getPowerReadings()
{
    PowerReadings readings;
    // The extremes are copied inside the values' locked read, so all three maps come from the same
    // moment.
    readings.values = m_values.readings([&] { m_extremes.readings(&readings.minimums, &readings.maximums); });
    return readings;
}

void DataManager::preparePwrChart()
{
    // The table goes first because resetChartValues(Power) takes its keys from the power table
    // just loaded.
    loadChartSignalTable(ChartKind::Power);
    resetChartValues(ChartKind::Power);
    resetMinMaxValues();
}

void DataManager::liveLinkLost()
{
    const QList<int> statusBlockKeys = getPwrSignalKeys();
    // The predicate picks the running presets' power-supply keys, which the status block feeds;
    // the header keeps their values when the link is lost.
    m_values.withdrawAll([&statusBlockKeys](int key) { return statusBlockKeys.contains(key); });
}

// ---------------------------------------------------------------- files

bool DataManager::renamePreset(ChartKind kind, const QString& oldName, const QString& newName)
{
    ChartStore& store = chart(kind);
    // written starts as the layout store's result; the trigger write can only turn it false.
    bool written = store.renamePreset(oldName, newName);
    if (kind == ChartKind::Normal) {
        // Trigger settings belong to the normal chart's presets; the running
        // preset is renamed with them, in one step. The removal of the old
        // name is written only once the new one is, so a failed write leaves
        // a copy on disk rather than nothing.
        const std::unique_lock<std::mutex> fileLock = m_triggers.lockFile();
        AlarmInfoManager::FileUpdate added;
        AlarmInfoManager::FileUpdate removed;
        bool stored = false;
        // The callback renames the running preset inside the trigger store's step, and the store
        // fills the two file updates and says whether anything was stored.
        const bool snapshotsTaken = m_triggers.rename(
            oldName, newName, [&] { store.renameRunningPreset(oldName, newName); }, &added, &removed, &stored);
        if (stored) {
            // The && chain writes removed only after added succeeded, so the old name leaves the
            // file only once the new one is on disk.
            const bool moved = snapshotsTaken && writeAlarmUpdate(added) && writeAlarmUpdate(removed);
            written = moved && written;
        }
    } else {
        // The power chart has no trigger settings, so only its running preset's name moves.
        store.renameRunningPreset(oldName, newName);
    }
    if (!written)
        ZLOG() << "DataManager::renamePreset"
               << "could not write the rename of" << oldName << "to" << newName;
    return written;
}

QString DataManager::damagedFileNotice(const QString& removedText, const QString& path, const QString& copy)
{
    const QString name = QFileInfo(path).fileName();
    // With no copy, the second line claiming removal would be untrue, so only the first line is
    // kept. "PresetLayout file has an error\n…removed" becomes the first line plus "<name> could
    // not be set aside…".
    if (copy.isEmpty())
        return removedText.section(QLatin1Char('\n'), 0, 0) + QLatin1Char('\n') +
               tr("%1 could not be set aside and is left as it is;\nchanges are not saved to it").arg(name);
    return removedText + QLatin1Char('\n') + tr("Its contents were saved as %1").arg(QFileInfo(copy).fileName());
}

QString DataManager::saveFailedNotice(const QString& path)
{
    return tr("The change was not saved:\n%1 is damaged or cannot be written").arg(QFileInfo(path).fileName());
}

void DataManager::loadFileWithRecovery(const char* operation, const QString& path, const QString& toast,
                                       const std::function<bool(const QString&)>& load)
{
    // A file that loads needs nothing more.
    if (load(path))
        return;
    // The user's file is never deleted: it goes aside under a name of its
    // own, and a fresh file takes its place.
    ZLOG() << operation << "delete file path : " << path;
    // An empty result means the file could not be moved aside.
    const QString copy = zav::viewer::moveDamagedFileAside(path);
    m_services.showToast(damagedFileNotice(toast, path, copy), kDamagedFileNoticeMs);
    // Loading again would write over the damaged file, so the damaged file stays and no fresh one
    // is made.
    if (copy.isEmpty())
        return;  // the damaged file stays; nothing is written over it
    // With the damaged file gone, the same loader runs on the now-empty path; a second failure is
    // only logged.
    if (!load(path))
        ZLOG() << operation << "could not recreate" << path;
}

void DataManager::loadLayoutInfo()
{
    const QString dir = m_services.appDir();
    for (ChartKind kind : {ChartKind::Normal, ChartKind::Power}) {
        LayoutManager& layouts = chart(kind).layouts();
        // The path is the app directory plus the chart kind's file name; each chart has its own
        // damage text.
        loadFileWithRecovery("DataManager::loadLayoutInfo", dir + QLatin1Char('/') + ChartStore::layoutFileName(kind),
                             layoutDamageText(kind),
                             [&layouts](const QString& path) { return layouts.loadPresetLayout(path); });
        // Runs whether or not the file needed recovery, on whatever the layout store now holds.
        takeCurrentJ1979Names(layouts);
    }
}

QString DataManager::layoutDamageText(ChartKind kind)
{
    if (kind == ChartKind::Power)
        return tr("PwrPresetLayout file has an error\nPwrPresetLayout file has been removed");
    return tr("PresetLayout file has an error\nPresetLayout file has been removed");
}

// ---------------------------------------------------------------- triggers

QString DataManager::triggerDamageText()
{
    return tr("Trigger info file has an error\nTrigger info file has been removed");
}

void DataManager::loadAlarmInfo()
{
    const QString toast = triggerDamageText();
    const QString path = m_services.appDir() + QStringLiteral("/triggerInfo.xml");
    // The file lock is held across reading and installing, so no trigger write can interleave with
    // the load.
    const std::unique_lock<std::mutex> fileLock = m_triggers.lockFile();
    AlarmInfoManager::PresetMap loaded;
    loadFileWithRecovery("DataManager::loadAlarmInfo", path, toast,
                         [&loaded](const QString& file) { return AlarmInfoManager::readAlarmFile(file, &loaded); });
    // The store keeps the path for its later snapshots' writes.
    m_triggers.install(path, std::move(loaded));
}

bool DataManager::writeAlarmInfo(const QString* preset, bool remove)
{
    // The file lock keeps the snapshot and its write together, so a later
    // snapshot never reaches the disk before an earlier one.
    const std::unique_lock<std::mutex> fileLock = m_triggers.lockFile();
    AlarmInfoManager::FileUpdate update;
    // A null preset means the running preset. A preset missing from the store gives no snapshot,
    // and the call returns false without writing.
    const bool taken = preset ? m_triggers.snapshot(*preset, remove, &update)
                              : m_triggers.snapshotRunning(remove, &update);
    return taken && writeAlarmUpdate(update);
}

bool DataManager::writeAlarmUpdate(AlarmInfoManager::FileUpdate& update)
{
    QString copy;
    // writeUpdate calls this only when it finds the file damaged; a non-empty copy afterwards is
    // how the set-aside is detected.
    update.setAsideDamaged = [&copy](const QString& path) {
        copy = zav::viewer::moveDamagedFileAside(path);
        return copy;
    };
    const bool written = AlarmInfoManager::writeUpdate(update);
    // The damage notice and the failed-save notice can both show for one write.
    if (!copy.isEmpty())
        m_services.showToast(damagedFileNotice(triggerDamageText(), update.path, copy), kDamagedFileNoticeMs);
    if (!written)
        m_services.showToast(saveFailedNotice(update.path), kSaveFailedNoticeMs);
    return written;
}

bool DataManager::updateAlarmInfo(bool remove)
{
    return writeAlarmInfo(nullptr, remove);
}

bool DataManager::updateAlarmInfo(QString preset, bool remove)
{
    // preset is held by value here, so the pointer passed on stays valid for the whole write.
    return writeAlarmInfo(&preset, remove);
}

_STAlarmPreset DataManager::policyAlarmPreset(const PolicyInfoRecord& record)
{
    const STPresetTriggerSetting_P& settings = record.getAlarmSettings();
    _STAlarmPreset preset;
    preset.enabled = settings.getEnabled();
    // Each policy event keeps its own index in the preset; the header places policy events at
    // indices 8..15.
    for (const auto& [index, policyEvent] : settings.getEvents()) {
        _STAlarmSetting event;
        event.enabled = policyEvent.getEnabledYn();
        event.beep = policyEvent.getBeepYn();
        event.edgeMode = policyEvent.getEdgeMode();
        event.durationUnit = policyEvent.getDurationUnit();
        event.durationVal = policyEvent.getDurationValue();
        for (const _ExprItem_P& policyItem : policyEvent.getExpr()) {
            _ExprItem item;
            item.type = policyItem.getEvent();
            // The item's data is always stored as a string QVariant.
            item.data = QVariant(QString::fromStdString(policyItem.getData()));
            item.prevState = policyItem.getPrevState();
            event.expr.push(item);
        }
        preset.events.insert(index, event);
    }
    return preset;
}

void DataManager::loadPolicyAlarmInfo()
{
    const std::shared_ptr<const PolicyInfoRecord> record = PolicyInfo::getInstance()->getRecord();
    // With no policy record, an empty preset replaces the policy's trigger settings.
    loadPolicyAlarmInfo(record ? policyAlarmPreset(*record) : _STAlarmPreset());
}

// ---------------------------------------------------------------- policy signals

QByteArray DataManager::buildSignalList(const QMap<int, PresetDbcSignal>& selections)
{
    std::vector<MonitorSignalEntry> entries;
    entries.reserve(static_cast<size_t>(selections.size()));
    // A QMap iterates in ascending key order, so the entries, and the encoded list, are ordered by
    // key.
    for (const PresetDbcSignal& signal : selections) {
        MonitorSignalEntry entry;
        entry.channel = signal.chNum;
        entry.messageId = static_cast<std::uint32_t>(signal.msgId);
        entry.messageName = signal.msgName.toStdString();
        entry.signalName = signal.signalName.toStdString();
        entry.key = signal.key;
        entries.push_back(std::move(entry));
    }
    const std::vector<std::uint8_t> payload = monitorSignalList_encode(entries);
    return QByteArray(reinterpret_cast<const char*>(payload.data()), static_cast<int>(payload.size()));
}

QList<PolicyAlarmSignal> DataManager::policyAlarmSignals(const PolicyInfoRecord& record)
{
    QList<PolicyAlarmSignal> list;
    for (const AlarmSignal& alarm : record.getAlarmSignals()) {
        PolicyAlarmSignal signal;
        signal.type = alarm.getType();
        // Type 0 takes everything from the CAN part. Other types read key and channel from the
        // ref, narrowed to quint8, and the first name from the alarm itself.
        if (signal.type == 0) {
            const AlarmCanSignal& can = alarm.getCan();
            signal.key = can.getKey();
            signal.channel = can.getChannel();
            signal.firstName = QString::fromStdString(can.getName1());
            signal.secondName = QString::fromStdString(can.getName2());
        } else {
            const AlarmSignalRef& ref = alarm.getRef();
            signal.key = static_cast<quint8>(ref.getKey());
            signal.channel = static_cast<quint8>(ref.getChannel());
            signal.firstName = QString::fromStdString(alarm.getName1());
            signal.secondName = QString::fromStdString(ref.getName2());
        }
        list.append(signal);
    }
    return list;
}

void DataManager::sendPolicySignalList()
{
    const std::shared_ptr<const PolicyInfoRecord> record = PolicyInfo::getInstance()->getRecord();
    sendPolicySignalList(record ? policyAlarmSignals(*record) : QList<PolicyAlarmSignal>());
}

void DataManager::sendPolicySignalList(const QList<PolicyAlarmSignal>& signalList)
{
    // Everything is rebuilt under the measurement lock. The policy maps are cleared first, so
    // signals dropped from the policy disappear.
    std::lock_guard<MeasurementStore> locker(m_measurements);
    CanCalcDataStorer& store = m_measurements.storer();
    m_policySignalNames.clear();
    m_policySelectSignals.clear();

    QList<PresetInfo> table;
    for (const PolicyAlarmSignal& alarm : signalList) {
        PresetInfo info;
        info.type = alarm.type;
        if (alarm.type == 0) {
            info.rootName = alarm.firstName;
            PresetDbcSignal signal;
            signal.key = alarm.key;
            signal.chNum = alarm.channel;
            signal.msgName = alarm.firstName.toUtf8();
            signal.signalName = alarm.secondName.toUtf8();
            const DbcMessages messages = DBCParser::getInstance()->getDbcData(alarm.channel);
            auto message = messages.constFind(alarm.firstName);
            // msgId is set only when the channel's DBC holds the message by name with that signal
            // in it; otherwise the signal keeps its default msgId.
            if (message != messages.constEnd() && message->signalMap.contains(alarm.secondName))
                signal.msgId = static_cast<qint32>(message->msgId);
            info.dbc = signal;
            m_policySelectSignals.insert(alarm.key, signal);
            m_policySignalNames.insert(alarm.key, alarm.secondName);
        } else if (alarm.type == 1) {
            info.rootName = alarm.firstName;
            PresetCalcSignal found;
            // The lookup supplies only canID and PID; key, channel and name come from the alarm.
            store.findPolicyCcpSignal(&found, alarm.type, alarm.channel, alarm.firstName, alarm.secondName);
            info.calc.key = alarm.key;
            info.calc.chNum = alarm.channel;
            info.calc.canID = found.canID;
            info.calc.PID = found.PID;
            info.calc.name = alarm.secondName;
            m_policySignalNames.insert(alarm.key, alarm.secondName);
        } else {
            info.rootName = alarm.firstName;
            info.calc.key = alarm.key;
            info.calc.chNum = alarm.channel;
            info.calc.name = alarm.secondName;
            m_policySignalNames.insert(alarm.key, alarm.secondName);
        }
        table.append(info);
    }
    store.setPolicyTable(table);

    // Only the DBC signals' keys go back to 0, and no range predicate is given.
    m_values.reset(nullptr, m_policySelectSignals.keys());
    // Only type 0 signals are in the selections, so CCP and other types never reach the engine's
    // list.
    sendSignalList(MSG_POLICY_SIGNAL_LIST, m_policySelectSignals);
}

void DataManager::sendSignalList(quint8 listType, const QMap<int, PresetDbcSignal>& selections)
{
    const QByteArray payload = buildSignalList(selections);
    // With no engine connected the frames wait in the link's queue; the value store records this
    // so the mark's time-out does not start yet.
    const bool queued = !m_services.commandLinkUpSinceMs();
    const quint32 mark = m_values.beginList(listType, payload, selections.keys(), m_services.steadyMs(), queued);
    m_services.sendToEngine(listType, payload);
    // A mark of 0 means no mark is needed (per the header, the list matches the last one of its
    // type), so no mark is sent and no timer is set.
    if (mark == 0)
        return;
    // The mark follows its list, so the engine's answer comes after it has taken the list.
    m_services.sendToEngine(MSG_SIGNAL_LIST_MARK, listMarkPayload(listType, mark));
    armListMarkTimer();
}

void DataManager::sendListAgain(const SignalListGate::ListResend& list)
{
    m_services.sendToEngine(list.listType, list.payload);
    // The payload is unchanged; the mark is the fresh one the value store gave this resend.
    m_services.sendToEngine(MSG_SIGNAL_LIST_MARK, listMarkPayload(list.listType, list.mark));
}

void DataManager::resendOverdueLists()
{
    // The value store picks the marks whose time-out has passed since the later of their sending
    // and the link's connection.
    const std::vector<SignalListGate::ListResend> overdue = m_values.overdueLists(
        m_services.steadyMs(), m_listMarkTimeoutMs, m_services.commandLinkUpSinceMs());
    for (const SignalListGate::ListResend& due : overdue) {
        // The limiter decides whether this line is logged; its suffix tells what it held back.
        const zav::platform::LogLimiter::Verdict line = m_unansweredMarkLines.note();
        if (line.log)
            ZLOG() << QStringLiteral(
                          "mark %1 of %2 signal list (0x%3) not answered in %4 ms: the list sent again "
                          "under mark %5")
                              .arg(due.unansweredMark)
                              .arg(QLatin1String(listOwnerName(due.listType)))
                              .arg(uint(due.listType), 2, 16, QLatin1Char('0'))
                              .arg(due.waitedMs)
                              .arg(due.mark) +
                          QString::fromStdString(line.suffix());
        // The resend happens whether or not the line was logged.
        sendListAgain(due);
    }
    // Rearmed after the resends, so the fresh marks are counted from now.
    armListMarkTimer();
}

void DataManager::commandLinkConnected()
{
    // The link may have dropped again between the signal and this slot.
    if (!m_services.commandLinkUpSinceMs())
        return;  // gone again already: the next connection sends them
    for (const SignalListGate::ListResend& list : m_values.listsForNewLink(m_services.steadyMs())) {
        const zav::platform::LogLimiter::Verdict line = m_newLinkListLines.note();
        if (line.log)
            ZLOG() << QStringLiteral(
                          "the engine connected to the command link anew: %1 signal list (0x%2) sent "
                          "again under mark %3")
                              .arg(QLatin1String(listOwnerName(list.listType)))
                              .arg(uint(list.listType), 2, 16, QLatin1Char('0'))
                              .arg(list.mark) +
                          QString::fromStdString(line.suffix());
        sendListAgain(list);
    }
    armListMarkTimer();
}

void DataManager::armListMarkTimer()
{
    const std::optional<qint64> due = m_values.nextMarkDue(m_listMarkTimeoutMs, m_services.commandLinkUpSinceMs());
    if (!due) {
        m_listMarkTimer.stop();
        return;
    }
    // The wait is clamped to 0..timeout. With due 1500 and now 1800, the wait of -300 fires at
    // once; with a timeout of 2000 and a wait of 5000, the timer looks again after 2000.
    const qint64 wait = *due - m_services.steadyMs();
    m_listMarkTimer.start(static_cast<int>(qBound<qint64>(0, wait, m_listMarkTimeoutMs)));
}

// ---------------------------------------------------------------- signal tables

void DataManager::loadChartSignalTable(ChartKind kind)
{
    ChartStore& source = chart(kind);
    // The running preset's table is copied from the chart store before the measurement lock is
    // taken.
    const QList<PresetInfo> table = source.getPresetInfo(source.getPresetName());
    std::lock_guard<MeasurementStore> locker(m_measurements);
    if (kind == ChartKind::Normal)
        m_measurements.storer().setChartTable(table);
    else
        m_measurements.storer().setPwrChartTable(table);
}

void DataManager::clearChartSignalTables()
{
    std::lock_guard<MeasurementStore> locker(m_measurements);
    m_measurements.storer().clearChartTables();
}

QList<int> DataManager::getPwrSignalKeys()
{
    QList<int> keys;
    for (const PresetInfo& entry : runningPowerItems())
        keys.append(entry.calc.key);
    return keys;
}

PresetCalcSignal DataManager::getPwrSignalInfo(int key)
{
    for (const PresetInfo& entry : runningPowerItems()) {
        if (entry.calc.key == key)
            return entry.calc;
    }
    return PresetCalcSignal();
}

QList<PresetInfo> DataManager::runningPowerItems()
{
    // Preset names are read before the measurement lock; a chart with no running preset adds
    // nothing.
    const bool normalRuns = !m_normalChart.getPresetName().isEmpty();
    const bool powerRuns = !m_powerChart.getPresetName().isEmpty();
    std::lock_guard<MeasurementStore> locker(m_measurements);
    const CanCalcDataStorer& store = m_measurements.storer();
    QList<PresetInfo> items;
    // The normal chart's table comes first, then the power chart's, which fixes the order of
    // getPwrSignalKeys.
    for (const QList<PresetInfo>& table : {normalRuns ? store.getChartTable() : QList<PresetInfo>(),
                                           powerRuns ? store.getPwrChartTable() : QList<PresetInfo>()}) {
        for (const PresetInfo& entry : table) {
            if (entry.type == 8)  // a power-supply input
                items.append(entry);
        }
    }
    return items;
}

// ---------------------------------------------------------------- OBD-II

void DataManager::installJ1979PidTable(std::unique_ptr<J1979PidTable> table)
{
    m_measurements.installJ1979PidTable(std::move(table));
}

void DataManager::setJ1979SupportedPids(int service, int basePid, const uchar* bitmap)
{
    // The store's true result is the cue, per the header the last supported-PID reply, to have the
    // preset page list the supported PIDs again.
    if (m_measurements.setJ1979SupportedPids(service, basePid, bitmap))
        setJ1979ListShown(false);
}

void DataManager::setJ1979ListShown(bool shown)
{
    // The flag belongs to the GUI thread; the reader thread's call is
    // handed over to it.
    if (QThread::currentThread() != thread()) {
        // The hook runs later, queued on the hub's own thread.
        QMetaObject::invokeMethod(
            this, [this, shown] { m_services.setJ1979ListShown(shown); }, Qt::QueuedConnection);
        return;
    }
    m_services.setJ1979ListShown(shown);
}
