#pragma once

#include "cancalcdatastorer.h"
#include "chartkind.h"
#include "daqlisttable.h"
#include "measurementstore.h"
#include "extmodulegroups.h"
#include "signalvalues.h"
#include "triggerstore.h"
#include "parser/layout/layoutmanager.h"
#include "parser/layout/presetrecords.h"
#include "parser/trigger/alarminfomanager.h"
#include "parser/trigger/triggersetting.h"
#include "parser/visualization/evtparser.h"

#include "common/status_block.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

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
};

// The viewer's data hub: current, minimum and maximum value per signal key,
// the signals chosen for the charts and the policy alarms, the chart key
// lists, extension-module values, the CCP DAQ-list table, the trigger and
// layout stores and the CCP/J1979 value store with its decoders.
//
// Threads: the GUI thread (pages, main window), the live-data reader
// threads (values, extremes, module groups, decoders, DAQ-list first PIDs),
// the chart and power data-acquisition threads (values, extremes, chart
// keys, trigger settings).
//
// Locks, each taken only for one copy or one change; when two are held the
// measurement store's lock is always the outer one:
//   m_measurements the value store's tables and records, the OBD-II PID
//                  table's flags and the decoders (recursive: the main
//                  window holds it around a policy reload, whose steps
//                  take it again)
//   m_values, m_extremes, m_daqLists, m_extModules, m_triggers: each store
//                  its own lock (see each class); the trigger store reads
//                  the running preset's name under its settings lock
//   m_presetNameMutex the two preset names (inside the trigger store's lock)
//   m_listMutex    the two chart key lists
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

    // The stores of values, extremes, DAQ lists and extension-module groups.
    SignalValues& values() { return m_values; }
    SignalExtremes& extremes() { return m_extremes; }
    DaqListTable& daqLists() { return m_daqLists; }
    ExtModuleGroups& extModules() { return m_extModules; }
    TriggerStore& triggers() { return m_triggers; }
    MeasurementStore& measurements() { return m_measurements; }

    // Values.
    QMap<int, double> getValues() { return m_values.copy(); }
    QList<int> getValueKeys() { return m_values.keys(); }
    void setValue(int key, double value) { m_values.set(key, value); }
    QMap<int, double> getMinValues() { return m_extremes.minimums(); }
    QMap<int, double> getMaxValues() { return m_extremes.maximums(); }
    void setMinValue(int key, double value) { m_extremes.setMinimum(key, value); }
    void setMaxValue(int key, double value) { m_extremes.setMaximum(key, value); }
    void resetChartValues();
    void resetPwrChartValues();
    void resetMinMaxValues();
    void preparePwrChart();

    // Chart keys (guarded: the chart threads read them).
    void addChartSignalKey(int key);
    QList<int> getChartSignalKeys();
    void clearChartSignalKeys();
    void addPwrChartSignalKey(int key);
    QList<int> getPwrChartSignalKeys();
    void clearPwrChartSignalKeys();

    // Selections (GUI thread; the preset page fills them).
    QMap<int, PresetDbcSignal>& selectSignals() { return m_selectSignals; }
    QMap<int, PresetDbcSignal>& pwrSelectSignals() { return m_pwrSelectSignals; }
    void addSelectSignal(int key, const PresetDbcSignal& signal) { m_selectSignals.insert(key, signal); }
    void addPwrSelectSignal(int key, const PresetDbcSignal& signal) { m_pwrSelectSignals.insert(key, signal); }
    QMap<int, PresetDbcSignal> getSelectSignals() const { return m_selectSignals; }
    QMap<int, PresetDbcSignal> getPwrSelectSignals() const { return m_pwrSelectSignals; }
    QMap<int, PresetDbcSignal> getPolicySelectSignals() const { return m_policySelectSignals; }
    void clearSelectSignals();
    void clearPwrSelectSignals();
    QString getPolicySignalName(int key) const;

    // Flags.
    // Whether the presets of one kind hold power-input items (B plus, ACC,
    // IGN1, IGN2; each kind's as its presets were last saved): the shell
    // feeds the power values while either kind's do.
    void setUsePwrData(ChartKind kind, bool use);
    bool isUsePwrData(ChartKind kind) const;
    bool isUsePwrData() const;
    void setUseFirstPid(bool use) { m_daqLists.setUseFirstPid(use); }
    // Which chart the visualization page shows (0 normal, 1 power): the
    // choice of the menu and power pages, read by the page, its preset page
    // and the back navigation. Charts never go by it.
    int getChartMode() const { return m_chartMode; }
    void setChartMode(int mode);
    // The preset of the chart mode (the preset page's launch).
    void setPresetName(QString name);
    void setPwrPresetName(QString name);
    // The preset each chart runs.
    void setPresetName(ChartKind kind, QString name);
    QString getPresetName(ChartKind kind) const { return kind == ChartKind::Normal ? m_presetName : m_pwrPresetName; }
    QString getPresetName() const { return m_presetName; }
    QString getPwrPresetName() const { return m_pwrPresetName; }

    // DAQ-list table.
    void clearDaqList() { m_daqLists.clear(); }

    // Extension-module groups.
    bool setExtModuleData(int module, const ExtModuleData& group) { return m_extModules.set(module, group); }
    void removeExtModuleData(int module) { m_extModules.remove(module); }
    ExtModuleData getExtModuleData(int module) { return m_extModules.get(module); }

    // One chart's layouts: the store of its kind, its preset's name. What
    // changes a layout or the bar flags writes the kind's file only with
    // updateLayoutInfo.
    QMap<int, GraphInfo> getPresetGraphInfo(ChartKind kind, const QString& preset);
    GraphInfo getGraphInfo(ChartKind kind, const QString& preset, int graph);
    ChartLayout getLayoutTypeInfo(ChartKind kind, const QString& preset, EN_LAYOUT_TYPE type);
    QMap<int, bool> getPresetBarInfo(ChartKind kind, const QString& preset);
    void setLayoutTypeInfo(ChartKind kind, const QString& preset, EN_LAYOUT_TYPE type, ChartLayout charts, bool remove);
    void setPresetBarInfo(ChartKind kind, const QString& preset, QMap<int, bool> bars, bool remove);
    void updateLayoutInfo(ChartKind kind, const QString& preset, bool remove);
    // A kind's presets, one preset's signals and the kind's last launched preset.
    QList<QString> getPresetNameList(ChartKind kind);
    QList<PresetInfo> getPresetInfo(ChartKind kind, const QString& preset);
    QString getLastPresetName(ChartKind kind);

    // The preset page's stores: the one of the chart mode it works in
    // (the power one in chart mode 1), and the power one by name.
    QList<QString> getPresetNameList();
    QList<PresetInfo> getPresetInfo(QString preset);
    QList<QString> getPwrPresetNameList();
    QList<PresetInfo> getPwrPresetInfo(QString preset);
    QString getLastPresetName();
    QString getPwrLastPresetName();
    void setLayoutInfo(QString preset, PresetLayouts layouts, bool remove);
    void setPresetGraphInfo(QString preset, QMap<int, GraphInfo> graphs, bool remove);
    void setPresetInfo(QString preset, QList<PresetInfo> list, bool remove);
    void setPresetBarInfo(QString preset, QMap<int, bool> bars, bool remove);
    void updateLayoutInfo(QString preset, bool remove);
    void updateLastPresetName(QString name);
    void clearLayoutInfo();
    void loadLayoutInfo();
    // Moves a preset of the active store with everything kept under its name
    // (signals, graph settings, layouts, bar flags, trigger settings) to a new
    // name and writes both files: the new name first, so an interrupted
    // rename leaves a copy, never nothing. False when a write failed.
    bool renamePreset(const QString& oldName, const QString& newName);

    // Trigger settings (the normal preset's, whatever the chart mode).
    void loadAlarmInfo();
    void clearAlarmInfo() { m_triggers.clear(); }
    // Write the preset's trigger settings (the current preset's, or the
    // named one's) to the file; false, and the user told, when they are not
    // in the file.
    bool updateAlarmInfo(bool remove);
    bool updateAlarmInfo(QString preset, bool remove);
    _STAlarmPreset getAlarmSetting() { return m_triggers.runningSetting(); }
    // The named preset's trigger settings (the preset page's, whichever preset
    // the chart runs).
    _STAlarmPreset getAlarmSetting(const QString& preset) { return m_triggers.presetSetting(preset); }
    _STAlarmPreset getPolicyAlarmSetting() { return m_triggers.policySetting(); }
    void setAlarmPresetSetting(QString preset, _STAlarmPreset* setting, bool remove)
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
    // Installs the loaded policy's trigger events (indices 8..15).
    void loadPolicyAlarmInfo();
    void loadPolicyAlarmInfo(const _STAlarmPreset& policySetting) { m_triggers.setPolicySetting(policySetting); }
    static _STAlarmPreset policyAlarmPreset(const PolicyInfoRecord& record);

    // Policy alarm signals of the loaded policy: rebuilds the policy
    // selections, names and table and sends the signal list to the engine
    // (MSG_POLICY_SIGNAL_LIST).
    void sendPolicySignalList();
    void sendPolicySignalList(const QList<PolicyAlarmSignal>& signalList);
    static QList<PolicyAlarmSignal> policyAlarmSignals(const PolicyInfoRecord& record);
    // The signal-list payload of a selection map in ascending key order
    // (the command link's encoding, common/monitor_frame.h).
    static QByteArray buildSignalList(const QMap<int, PresetDbcSignal>& selections);

    // Decoders (reader thread; each holds the measurement store's lock).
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

    // Signal tables and power-supply items (GUI thread).
    void setChartSignalTable(bool clear);
    void loadPwrSignalTable();
    QList<int> getPwrSignalKeys();
    PresetCalcSignal getPwrSignalInfo(int key);

    // The value store, each call under the measurement store's lock.
    void setCCPJ1979Data(E_PROTOCOL_TYPE type, int key, DataRecord* record)
    {
        m_measurements.setCCPJ1979Data(type, key, record);
    }
    DataRecord* getCCPJ1979Data(E_PROTOCOL_TYPE type, int key, int index) override
    {
        return m_measurements.getCCPJ1979Data(type, key, index);
    }
    void clearCalcData(int type) { m_measurements.clearCalcData(type); }
    int getCalcDataCount(int type, int key) { return m_measurements.getCalcDataCount(type, key); }
    QList<int> getCalcDataKeys(int type) override { return m_measurements.getCalcDataKeys(type); }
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

    // CcpDataTarget: the event-file parser's hand-over.
    void installCcpData(CcpEventData data) override { m_measurements.installCcpData(std::move(data)); }
    void replaceDaqList(const QList<DaqListInfo>& lists) override { m_daqLists.replace(lists); }

    // OBD-II: the PID table built at construction, and its supported-PID
    // replies; after the last one the preset page is told to list the
    // supported PIDs again (setJ1979ListShown on the GUI thread).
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

private:
    // Loads a user file; one that does not load is moved aside (kept, never
    // deleted), the user is told, and a fresh file is loaded in its place.
    void loadFileWithRecovery(const char* operation, const QString& path, const QString& toast,
                              const std::function<bool(const QString&)>& load);
    // Snapshot of one preset (the running one for null), then its write,
    // with the trigger store's file lock held.
    bool writeAlarmInfo(const QString* preset, bool remove);
    // Writes one snapshot to the trigger file (the caller holds
    // the trigger store's file lock). A file damaged since it was read goes aside before
    // it is rebuilt, and the user is told; one that cannot go aside is never
    // written over. A failed write is told as well.
    bool writeAlarmUpdate(AlarmInfoManager::FileUpdate& update);
    static QString triggerDamageText();
    LayoutManager* activeLayout() const { return m_layoutManager; }
    LayoutManager* layoutOf(ChartKind kind) const
    {
        return kind == ChartKind::Normal ? m_normalLayoutManager : m_pwrLayoutManager;
    }

    // GUI thread only.
    QMap<int, PresetDbcSignal> m_selectSignals;
    QMap<int, PresetDbcSignal> m_pwrSelectSignals;
    QMap<int, PresetDbcSignal> m_policySelectSignals;

    LayoutManager* m_layoutManager = nullptr;        // the active one of the two below (GUI thread)
    LayoutManager* m_normalLayoutManager = nullptr;  // child (GUI thread)
    LayoutManager* m_pwrLayoutManager = nullptr;     // child (GUI thread)
    // Written by the GUI thread under m_presetNameMutex; the chart thread's
    // trigger calls read the normal one under it.
    std::mutex m_presetNameMutex;
    QString m_pwrPresetName;
    QString m_presetName;

    std::mutex m_listMutex;

    SignalValues m_values;
    SignalExtremes m_extremes;
    DaqListTable m_daqLists;
    ExtModuleGroups m_extModules;
    TriggerStore m_triggers;
    MeasurementStore m_measurements{m_values, m_daqLists};

    QMap<int, QString> m_policySignalNames;  // GUI thread
    QList<int> m_pwrChartKeys;               // guarded by m_listMutex
    QList<int> m_chartKeys;                  // guarded by m_listMutex
    bool m_normalUsesPwrData = false;        // GUI thread
    bool m_pwrUsesPwrData = false;           // GUI thread
    int m_chartMode = 0;  // GUI thread

    DataManagerServices m_services;  // GUI thread sets it before the link starts
};
