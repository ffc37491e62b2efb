#pragma once

#include "datahub/cancalcdatastorer.h"
#include "datahub/chartkind.h"
#include "datahub/chartstore.h"
#include "datahub/daqlisttable.h"
#include "datahub/extmodulegroups.h"
#include "datahub/measurementstore.h"
#include "datahub/signalvalues.h"
#include "datahub/triggerstore.h"
#include "parser/layout/presetrecords.h"
#include "parser/trigger/alarminfomanager.h"
#include "parser/trigger/triggersetting.h"
#include "parser/visualization/evtparser.h"
#include "platform/log_limiter.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class J1979PidTable;
class PolicyInfoRecord;

// One alarm signal of the collection policy, as the data hub reads it.
//   type 0 DBC signal: firstName = message name, secondName = signal name
//   type 1 CCP signal: firstName = root name, secondName = signal name
//   other types: only key and secondName are used
struct PolicyAlarmSignal {
    int type = 0;
    quint8 key = 0;
    quint8 channel = 0;
    QString firstName;
    QString secondName;
};

// The services of the viewer that the hub calls out to. By default they are
// the services object's (ORVA); tests put their own in.
struct DataManagerServices {
    // Sends one command frame (type, payload) to the engine.
    std::function<void(quint8 type, const QByteArray& payload)> sendToEngine;
    // Shows a toast; 0 ms means the default display time.
    std::function<void(const QString& text, int ms)> showToast;
    // Tells the preset page that the supported OBD-II PID list changed.
    std::function<void(bool shown)> setJ1979ListShown;
    // The application directory the trigger and layout files live in.
    std::function<QString()> appDir;
    // Milliseconds of a clock that never steps back (the steady clock): the
    // time-out of the signal-list marks.
    std::function<qint64()> steadyMs;
    // When the engine's command link connected (by steadyMs), or none while
    // no engine is connected and what is sent waits in the link's queue.
    std::function<std::optional<qint64>()> commandLinkUpSinceMs;
};

// The viewer's data hub: one store per kind of data, each holding its own
// lock, and the work that crosses them (the value resets before a chart
// starts, the charts' signal tables, the user files with their recovery,
// the policy's alarm signals).
//
//   chart(kind)     what is one chart's: its preset, layouts and their file,
//                   plotted keys, selections and power-input flag (ChartStore)
//   values()        current value per signal key, each a reading or a
//                   launch's placeholder, and the keys closed while the
//                   engine takes a changed signal list (SignalValues)
//   extremes()      minimum and maximum per power signal key (SignalExtremes)
//   triggers()      trigger settings and triggerInfo.xml (TriggerStore)
//   measurements()  CCP/J1979 tables and records, the OBD-II PID table and
//                   the decoders (MeasurementStore)
//   daqLists()      the CCP DAQ-list table (DaqListTable)
//   extModules()    extension-module values (ExtModuleGroups)
//
// Threads: the GUI thread (pages, main window), the live-data reader
// threads (values, extremes, module groups, decoders, DAQ-list first PIDs,
// the engine's answers to signal-list marks), the chart and power
// data-acquisition threads (values, extremes, their chart's keys, trigger
// settings). The signal lists go out on the GUI thread, which also owns the
// timer that sends the list of an unanswered mark again and hears of a new
// connection of the command link; the marks awaited are the value store's,
// under its lock.
//
// Locks, one per store (the trigger store has a second one for its file).
// Each is taken for one copy or one change; where one is held while another
// is taken, it is the one higher in this list:
//   m_measurements  recursive; held by the decoders across their walk, by the
//                   hub's table work, and by the main window around a policy
//                   reload, whose steps take it again
//   m_triggers      its settings lock; its file lock is held by the GUI
//                   thread across one load or write of triggerInfo.xml and
//                   taken before the settings lock, never by a chart thread
//   m_normalChart, m_powerChart  each its preset name and key list (the
//                   trigger store reads the running preset's name)
//   m_values        held while m_extremes is taken by a read's values from
//                   the engine, whose extremes go in with them, and by the
//                   power chart's copy of both (takeEngineValues,
//                   getPowerReadings)
//   m_extremes, m_daqLists, m_extModules  never hold another
class DataManager : public QObject, public CcpDataTarget {
    Q_OBJECT
    friend class DataManagerLockProbe;  // tests: whether a lock is free

public:
    // Keys 20..99 belong to the power chart.
    static constexpr int kFirstPwrKey = 20;
    static constexpr int kLastPwrKey = 99;
    static constexpr bool isPowerChartKey(int key) { return key >= kFirstPwrKey && key <= kLastPwrKey; }

    static DataManager* getInstance();

    // A hub of its own (tests); the process-wide one comes from getInstance().
    explicit DataManager(QObject* parent = nullptr);
    ~DataManager() override;

    void setServices(DataManagerServices services);

    // The stores.
    ChartStore& chart(ChartKind kind) { return kind == ChartKind::Normal ? m_normalChart : m_powerChart; }
    SignalValues& values() { return m_values; }
    SignalExtremes& extremes() { return m_extremes; }
    TriggerStore& triggers() { return m_triggers; }
    MeasurementStore& measurements() { return m_measurements; }
    DaqListTable& daqLists() { return m_daqLists; }
    ExtModuleGroups& extModules() { return m_extModules; }

    // Which chart the visualization page shows (0 normal, 1 power): the
    // choice of the menu and power pages, read by the page, its preset page
    // and the back navigation. No chart and no store goes by it; the hub's
    // kindless layout entry points below answer for the chart it names.
    int getChartMode() const { return m_chartMode; }
    void setChartMode(int mode) { m_chartMode = mode; }

    // Before a chart starts: the chart's keys back to 0 in the value store
    // and the other chart's range kept (the normal chart's keys 0..n-1 for
    // its n signals and the policy's keys; the power chart's keys of its
    // table). The power chart also starts its extremes afresh: 0 for every
    // key selected for it. A reset's 0 is no reading: the chart's readings
    // and extremes start at the first value received after it.
    void resetChartValues(ChartKind kind);
    void resetMinMaxValues();
    // The power chart's table, values and extremes, in this order.
    void preparePwrChart();
    // The engine's live-data link is lost (no connection left): every value
    // it brought goes, as a key before its first value (no number, no point
    // sampled, its extremes kept), until the link brings new ones. The
    // power-supply items, which the status block feeds, keep theirs. GUI
    // thread, after the last reader thread ended.
    void liveLinkLost();

    // The charts' signal tables in the value store: a chart's table is its
    // running preset's signals (GUI thread).
    void loadChartSignalTable(ChartKind kind);
    void clearChartSignalTables();
    // The power-supply items (B plus, ACC, IGN1, IGN2) of the running
    // presets: their keys, the normal chart's first, and one item by key.
    QList<int> getPwrSignalKeys();
    PresetCalcSignal getPwrSignalInfo(int key);
    // Whether either chart's presets hold power inputs: the shell feeds the
    // power values while one does.
    bool isUsePwrData() const { return m_normalChart.isUsePwrData() || m_powerChart.isUsePwrData(); }

    // The user files. A layout or trigger file that does not load is set
    // aside, the user told, and a fresh one made.
    void loadLayoutInfo();
    void loadAlarmInfo();
    // Writes the running preset's trigger settings, or the named one's, to
    // the file; false, and the user told, when they are not in the file.
    bool updateAlarmInfo(bool remove);
    bool updateAlarmInfo(QString preset, bool remove);
    // Moves a preset of one chart with everything kept under its name
    // (signals, graph settings, layouts, bar flags and, for the normal
    // chart, trigger settings) to a new name and writes the files: the new
    // name first, so an interrupted rename leaves a copy, never nothing.
    // False when a write failed.
    bool renamePreset(ChartKind kind, const QString& oldName, const QString& newName);

    // The loaded policy's alarms: its trigger events (indices 8..15), and
    // its alarm signals, which rebuild the policy selections, names and
    // table and go to the engine as MSG_POLICY_SIGNAL_LIST.
    void loadPolicyAlarmInfo();
    static _STAlarmPreset policyAlarmPreset(const PolicyInfoRecord& record);
    void sendPolicySignalList();
    void sendPolicySignalList(const QList<PolicyAlarmSignal>& signalList);
    static QList<PolicyAlarmSignal> policyAlarmSignals(const PolicyInfoRecord& record);
    QString getPolicySignalName(int key) const { return m_policySignalNames.value(key); }
    // The signal-list payload of a selection map in ascending key order
    // (the command link's encoding, common/monitor_frame.h).
    static QByteArray buildSignalList(const QMap<int, PresetDbcSignal>& selections);
    // Gives the engine a signal list of the type (MSG_DBC_SIGNAL_LIST,
    // MSG_POLICY_SIGNAL_LIST, MSG_PWR_SIGNAL_LIST). A list that differs from
    // the last one of its type is followed by a mark (MSG_SIGNAL_LIST_MARK),
    // and the engine's values for its keys, and for those of the list in
    // force, are not taken until the engine answers the mark: no value
    // decoded with the old list reaches a signal of the new one. GUI thread.
    void sendSignalList(quint8 listType, const QMap<int, PresetDbcSignal>& selections);
    // A mark not answered within this time means the list may not have
    // reached the engine: the list goes again under a fresh mark, with one
    // line, and so on each time this time passes, until the engine answers
    // or a newer list of its type takes its place. A lost list or answer
    // never leaves the list's keys closed for good, and keys never open on a
    // list the engine did not get. The engine answers within milliseconds; a
    // chart waits at most this long for its values after a list or an
    // answer was lost. The time runs only while an engine is connected to
    // the command link, from the later of the mark's sending and the
    // connection: a list and its mark sent before (a stored preset opens its
    // chart before the engine starts) go out when the engine connects and
    // are answered then, which is no fault.
    static constexpr int kListMarkTimeoutMs = 2000;
    // The timer's work (GUI thread; tests call it directly): sends again,
    // each under a fresh mark, every list whose mark has waited its
    // time-out since it last could reach the engine, then sets the timer
    // for the next one due, or stops it; while no engine is connected it
    // only looks again a time-out later.
    void resendOverdueLists();
    // Tests: a shorter time-out; the wait the timer was set to last, -1
    // while it is off (no mark awaited).
    void setListMarkTimeoutMs(int ms) { m_listMarkTimeoutMs = ms; }
    int listMarkTimerInterval() const { return m_listMarkTimer.isActive() ? m_listMarkTimer.interval() : -1; }

    // OBD-II: the PID table built at construction, and its supported-PID
    // replies; after the last one the preset page is told to list the
    // supported PIDs again (setJ1979ListShown, on the GUI thread).
    void installJ1979PidTable(std::unique_ptr<J1979PidTable> table);
    void setJ1979SupportedPids(int service, int basePid, const uchar* bitmap);
    void setJ1979ListShown(bool shown);

    // How long the notice of a damaged file is shown.
    static constexpr int kDamagedFileNoticeMs = 10000;
    // The notice of a damaged file: the removal text followed by the copy
    // that holds what the file held, or, when it could not be set aside
    // (copy empty), the text's first line followed by that it was left as
    // it is and that changes are not saved to it.
    static QString damagedFileNotice(const QString& removedText, const QString& path, const QString& copy);
    // How long the notice of a failed save is shown.
    static constexpr int kSaveFailedNoticeMs = 5000;
    // The notice of a change that could not be saved to the file at path.
    static QString saveFailedNotice(const QString& path);

    // ---- The hub's named entry points, kept for their callers. Each
    // forwards, in one line, to the store that holds what it names. One
    // named "Pwr" is the power chart's (chart(ChartKind::Power)). Of those
    // without a kind, the preset name's getter, the plotted keys, the
    // selections and the value reset are the normal chart's whatever the
    // chart mode (a chart thread reads the keys), as are the trigger
    // settings; the others, the preset name's setter and everything of the
    // layout store, are the active chart's: the chart of the current chart
    // mode (activeChart()), and without a preset name its running preset.
    // The pages ask their own chart's store instead (chart(kind)).

    // Values and extremes. getValues and the extremes' getters hold the 0
    // a chart's launch puts in for a key not read yet; what a chart samples
    // and shows is read with the get...Readings getters: values the vehicle
    // sent, nothing else.
    QMap<int, double> getValues() { return m_values.copy(); }
    QMap<int, double> getReadings() { return m_values.readings(); }
    QList<int> getValueKeys() { return m_values.keys(); }
    void setValue(int key, double value) { m_values.set(key, value); }
    QMap<int, double> getMinValues() { return m_extremes.minimums(); }
    QMap<int, double> getMaxValues() { return m_extremes.maximums(); }
    QMap<int, double> getMinReadings() { return m_extremes.minimumReadings(); }
    QMap<int, double> getMaxReadings() { return m_extremes.maximumReadings(); }
    // A read's values from the engine (the live-data reader), as one change:
    // the values under the value store's lock and, before it is let go, the
    // extremes that came with the values taken (a value not taken takes its
    // extremes with it). Whoever copies the values with their extremes
    // (getPowerReadings) sees a read whole or not at all. Returns how many
    // values were taken.
    int takeEngineValues(const std::vector<EngineValue>& values);
    // The power chart's sample: the readings with the extremes' readings,
    // copied as one.
    struct PowerReadings {
        QMap<int, double> values;
        QMap<int, double> minimums;
        QMap<int, double> maximums;
    };
    PowerReadings getPowerReadings();
    void setMinValue(int key, double value) { m_extremes.setMinimum(key, value); }
    void setMaxValue(int key, double value) { m_extremes.setMaximum(key, value); }
    void resetChartValues() { resetChartValues(ChartKind::Normal); }

    // The normal chart: its running preset's name, keys and selections.
    QString getPresetName() const { return m_normalChart.getPresetName(); }
    void addChartSignalKey(int key) { m_normalChart.addSignalKey(key); }
    QList<int> getChartSignalKeys() const { return m_normalChart.getSignalKeys(); }
    void clearChartSignalKeys() { m_normalChart.clearSignalKeys(); }
    QMap<int, PresetDbcSignal>& selectSignals() { return m_normalChart.selectSignals(); }
    void clearSelectSignals() { m_normalChart.clearSelectSignals(); }

    // The active chart: the preset it runs (set only), its presets, graph
    // settings, layouts, bar flags and power-input flag.
    void setPresetName(const QString& name) { activeChart().setPresetName(name); }
    QList<QString> getPresetNameList() { return activeChart().getPresetNameList(); }
    QList<PresetInfo> getPresetInfo(const QString& preset) { return activeChart().getPresetInfo(preset); }
    QString getLastPresetName() { return activeChart().getLastPresetName(); }
    void setLayoutInfo(const QString& preset, PresetLayouts layouts, bool remove)
    {
        activeChart().setLayoutInfo(preset, std::move(layouts), remove);
    }
    void setPresetGraphInfo(const QString& preset, QMap<int, GraphInfo> graphs, bool remove)
    {
        activeChart().setPresetGraphInfo(preset, std::move(graphs), remove);
    }
    void setPresetInfo(const QString& preset, QList<PresetInfo> list, bool remove)
    {
        activeChart().setPresetInfo(preset, std::move(list), remove);
    }
    void updateLayoutInfo(const QString& preset, bool remove) { activeChart().updateLayoutInfo(preset, remove); }
    void updateLastPresetName(const QString& name) { activeChart().updateLastPresetName(name); }
    void clearLayoutInfo() { activeChart().clearLayoutInfo(); }
    // Stores the preset's bar flags and rewrites its layout entry.
    void setPresetBarInfo(const QString& preset, QMap<int, bool> bars, bool remove)
    {
        activeChart().setPresetBarInfo(preset, std::move(bars), remove);
        activeChart().updateLayoutInfo(preset, remove);
    }
    QMap<int, GraphInfo> getPresetGraphInfo() { return activeChart().getPresetGraphInfo(runningActivePreset()); }
    GraphInfo getGraphInfo(int key) { return activeChart().getGraphInfo(runningActivePreset(), key); }
    ChartLayout getLayoutTypeInfo(EN_LAYOUT_TYPE type)
    {
        return activeChart().getLayoutTypeInfo(runningActivePreset(), type);
    }
    void setLayoutTypeInfo(EN_LAYOUT_TYPE type, ChartLayout layout, bool remove)
    {
        activeChart().setLayoutTypeInfo(runningActivePreset(), type, std::move(layout), remove);
    }
    QMap<int, bool> getPresetBarInfo() { return activeChart().getPresetBarInfo(runningActivePreset()); }
    void setPresetBarInfo(QMap<int, bool> bars, bool remove)
    {
        setPresetBarInfo(runningActivePreset(), std::move(bars), remove);
    }
    void setUsePwrData(bool use) { activeChart().setUsePwrData(use); }
    // The charts' signal tables in the value store: both cleared, or the
    // active chart's loaded from its running preset.
    void setChartSignalTable(bool clear)
    {
        clear ? clearChartSignalTables() : loadChartSignalTable(chartKindOfMode(m_chartMode));
    }

    // The power chart: its preset, keys, selections and values.
    QString getPwrPresetName() const { return m_powerChart.getPresetName(); }
    void setPwrPresetName(const QString& name) { m_powerChart.setPresetName(name); }
    void addPwrChartSignalKey(int key) { m_powerChart.addSignalKey(key); }
    QList<int> getPwrChartSignalKeys() const { return m_powerChart.getSignalKeys(); }
    void clearPwrChartSignalKeys() { m_powerChart.clearSignalKeys(); }
    QMap<int, PresetDbcSignal>& pwrSelectSignals() { return m_powerChart.selectSignals(); }
    void clearPwrSelectSignals() { m_powerChart.clearSelectSignals(); }
    QList<QString> getPwrPresetNameList() { return m_powerChart.getPresetNameList(); }
    QList<PresetInfo> getPwrPresetInfo(const QString& preset) { return m_powerChart.getPresetInfo(preset); }
    QString getPwrLastPresetName() { return m_powerChart.getLastPresetName(); }
    // Of the power chart's running preset.
    QMap<int, GraphInfo> getPwrPresetGraphInfo()
    {
        return m_powerChart.getPresetGraphInfo(m_powerChart.getPresetName());
    }
    ChartLayout getPwrLayoutTypeInfo(EN_LAYOUT_TYPE type)
    {
        return m_powerChart.getLayoutTypeInfo(m_powerChart.getPresetName(), type);
    }
    void loadPwrSignalTable() { loadChartSignalTable(ChartKind::Power); }
    void resetPwrChartValues() { resetChartValues(ChartKind::Power); }

    // Trigger settings: the running (normal chart's) preset's, events above
    // 7 the policy's.
    void clearAlarmInfo() { m_triggers.clear(); }
    _STAlarmPreset getAlarmSetting() { return m_triggers.runningSetting(); }
    // The named preset's trigger settings (the preset page's, whichever preset
    // the chart runs).
    _STAlarmPreset getAlarmSetting(const QString& preset) { return m_triggers.presetSetting(preset); }
    _STAlarmPreset getPolicyAlarmSetting() { return m_triggers.policySetting(); }
    void setAlarmPresetSetting(const QString& preset, _STAlarmPreset* setting, bool remove)
    {
        m_triggers.setPresetSetting(preset, setting, remove);
    }
    void setAlarmEventSetting(int event, _STAlarmSetting* setting, bool remove)
    {
        m_triggers.setRunningEvent(event, setting, remove);
    }
    void setAlarmEnabled(bool enabled) { m_triggers.setRunningEnabled(enabled); }
    _STAlarmSetting getAlarmEvent(int event) { return m_triggers.event(event); }
    QList<int> getAlarmEventList() { return m_triggers.runningEventList(); }
    void loadPolicyAlarmInfo(const _STAlarmPreset& policySetting) { m_triggers.setPolicySetting(policySetting); }

    // DAQ lists and extension-module groups.
    void clearDaqList() { m_daqLists.clear(); }
    void setUseFirstPid(bool use) { m_daqLists.setUseFirstPid(use); }
    bool setExtModuleData(int module, const ExtModuleData& group) { return m_extModules.set(module, group); }
    void removeExtModuleData(int module) { m_extModules.remove(module); }
    ExtModuleData getExtModuleData(int module) { return m_extModules.get(module); }

    // Decoders (reader thread) and the measurement store's lock.
    void decodeCCPData(quint32 canId, quint8 pid, const uchar* data, int length)
    {
        m_measurements.decodeCcp(canId, pid, data, length);
    }
    void decodeJ1979(quint8 mode, quint8 pid, const uchar* data, int length)
    {
        m_measurements.decodeJ1979(mode, pid, data, length);
    }
    void decodeExtModuleData(int module, const quint8* channels, int count, quint32 channelMask, const float* values)
    {
        m_measurements.decodeExtModule(module, channels, count, channelMask, values);
    }
    void lockCalcData() { m_measurements.lock(); }
    void unlockCalcData() { m_measurements.unlock(); }

    // The value store's records and conversions; the first four are also
    // the event-file parser's hand-over (CcpDataTarget).
    void installCcpData(CcpEventData data) override { m_measurements.installCcpData(std::move(data)); }
    void replaceDaqList(const QList<DaqListInfo>& lists) override { m_daqLists.replace(lists); }
    QList<int> getCalcDataKeys(int type) override { return m_measurements.getCalcDataKeys(type); }
    DataRecord* getCCPJ1979Data(E_PROTOCOL_TYPE type, int key, int index) override
    {
        return m_measurements.getCCPJ1979Data(type, key, index);
    }
    void setCCPJ1979Data(E_PROTOCOL_TYPE type, int key, DataRecord* record)
    {
        m_measurements.setCCPJ1979Data(type, key, record);
    }
    void clearCalcData(int type) { m_measurements.clearCalcData(type); }
    int getCalcDataCount(int type, int key) { return m_measurements.getCalcDataCount(type, key); }
    void insertCanIdRecord(int type, int key, int index, int canId, std::shared_ptr<CanIdRecord> record)
    {
        m_measurements.insertCanIdRecord(type, key, index, canId, std::move(record));
    }
    void insertCanIdRecord(int type, int key, int index, int canId, CanIdRecord* record)
    {
        insertCanIdRecord(type, key, index, canId, std::shared_ptr<CanIdRecord>(record));
    }
    CanIdRecord* getCanIdRecord(int type, int key, int index, int canId)
    {
        return m_measurements.getCanIdRecord(type, key, index, canId);
    }
    DataInfo* findCalcDataRecord(int type, const PresetCalcSignal& signal, const QString& rootName)
    {
        return m_measurements.findDataInfo(type, signal, rootName);
    }
    ConversionMethod getConversionMethod(int id) { return m_measurements.getConversionMethod(id); }
    void addConversionMethod(int id, const ConversionMethod& method) { m_measurements.addConversionMethod(id, method); }
    QString getMethodVERBValue(int key, double raw) { return m_measurements.getMethodVERBValue(key, raw); }
    QStringList getMethodVERBTexts(int key) { return m_measurements.getMethodVERBTexts(key); }

public slots:
    // A new connection of the engine took the command link
    // (DeliverUserData::engineConnected): the engine may have dropped the
    // connection before it read a list, or started anew without any. Every
    // list given to an earlier connection goes again under a fresh mark, one
    // line each; the lists that waited in the link's queue went out on this
    // connection already. GUI thread.
    void commandLinkConnected();

private:
    // Loads a user file; one that does not load is moved aside (kept, never
    // deleted), the user is told, and a fresh file is loaded in its place.
    void loadFileWithRecovery(const char* operation, const QString& path, const QString& toast,
                              const std::function<bool(const QString&)>& load);
    // Snapshot of one preset (the running one for null), then its write,
    // with the trigger store's file lock held.
    bool writeAlarmInfo(const QString* preset, bool remove);
    // Writes one snapshot to the trigger file (the caller holds the trigger
    // store's file lock). A file damaged since it was read goes aside before
    // it is rebuilt, and the user is told; one that cannot go aside is never
    // written over. A failed write is told as well.
    bool writeAlarmUpdate(AlarmInfoManager::FileUpdate& update);
    static QString triggerDamageText();
    // The first lines of the notice of a damaged layout file: each names its
    // own file (presetLayout.xml, pwrPresetLayout.xml).
    static QString layoutDamageText(ChartKind kind);
    // The power-supply items of the running presets' signal tables, the
    // normal chart's first.
    QList<PresetInfo> runningPowerItems();
    // The chart of the current chart mode, and the preset it runs.
    ChartStore& activeChart() { return chart(chartKindOfMode(m_chartMode)); }
    QString runningActivePreset() { return activeChart().getPresetName(); }
    // Sets the mark timer for the first awaited mark due, or stops it.
    void armListMarkTimer();
    // A list once more, then its fresh mark.
    void sendListAgain(const SignalListGate::ListResend& list);

    // The stores; each guards itself (see the lock list above).
    ChartStore m_normalChart{ChartKind::Normal};
    ChartStore m_powerChart{ChartKind::Power};
    SignalValues m_values;
    SignalExtremes m_extremes;
    DaqListTable m_daqLists;
    ExtModuleGroups m_extModules;
    TriggerStore m_triggers;                                // reads m_normalChart's preset name
    MeasurementStore m_measurements{m_values, m_daqLists};  // writes m_values, reads m_daqLists

    QMap<int, PresetDbcSignal> m_policySelectSignals;  // GUI thread
    QMap<int, QString> m_policySignalNames;            // GUI thread
    int m_chartMode = 0;                               // GUI thread
    DataManagerServices m_services;                    // GUI thread sets it before the link starts
    // Sends the lists of unanswered marks again (single shot, GUI thread).
    QTimer m_listMarkTimer{this};
    int m_listMarkTimeoutMs = kListMarkTimeoutMs;     // GUI thread
    zav::platform::LogLimiter m_unansweredMarkLines;  // thread-safe
    zav::platform::LogLimiter m_newLinkListLines;     // thread-safe
};
