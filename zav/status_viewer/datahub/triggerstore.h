#pragma once

#include "parser/trigger/alarminfomanager.h"
#include "parser/trigger/triggersetting.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

// The trigger settings of the normal chart's presets and of the vehicle
// policy (AlarmInfoManager), and their file, triggerInfo.xml. The chart
// threads evaluate the settings of the running preset (the preset the
// normal chart runs) every 100 ms; the alarm and preset pages change them.
//
// Two locks:
//   m_mutex      the settings; taken for one copy in or out. The running
//                preset's name is read (runningPreset) while it is held, so
//                a rename moves settings and name in one step.
//   m_fileMutex  triggerInfo.xml; held by the GUI thread across one load or
//                one write (lockFile), outside m_mutex, which is never held
//                across the file I/O. The chart threads never take it.
// Events 0..7 are the running preset's, events from 8 on the policy's.
class TriggerStore {
public:
    using PresetName = std::function<QString()>;
    static constexpr int kLastPresetEvent = 7;

    // runningPreset names the preset whose settings the charts evaluate.
    explicit TriggerStore(PresetName runningPreset);
    ~TriggerStore();

    // The file lock, for one load or write of triggerInfo.xml.
    std::unique_lock<std::mutex> lockFile() { return std::unique_lock<std::mutex>(m_fileMutex); }
    // With the file lock: takes over what was read from the file at path.
    void install(const QString& path, AlarmInfoManager::PresetMap presets);
    // With the file lock: a copy of what one preset's write (or removal)
    // puts into the file; false when there is nothing to write.
    bool snapshot(const QString& preset, bool remove, AlarmInfoManager::FileUpdate* update);
    bool snapshotRunning(bool remove, AlarmInfoManager::FileUpdate* update);
    // With the file lock: moves a preset's settings to a new name; when the
    // old name held any, *added and *removed receive the two writes (the
    // new name first) and the answer is whether both snapshots were taken.
    // renameRunning runs under the settings lock (it renames the running
    // preset when that is the old one). *moved tells whether there was
    // anything to move.
    bool rename(const QString& oldName, const QString& newName, const std::function<void()>& renameRunning,
                AlarmInfoManager::FileUpdate* added, AlarmInfoManager::FileUpdate* removed, bool* moved);

    void clear();
    // Copies for the chart threads, sharing nothing with the store.
    _STAlarmPreset runningSetting();
    // A copy of one preset's settings (detached, as runningSetting's).
    _STAlarmPreset presetSetting(const QString& preset);
    _STAlarmPreset policySetting();
    void setPresetSetting(const QString& preset, _STAlarmPreset* setting, bool remove);
    void setPolicySetting(const _STAlarmPreset& setting);
    void setRunningEvent(int event, _STAlarmSetting* setting, bool remove);
    void setRunningEnabled(bool enabled);
    // One event: the policy's above kLastPresetEvent, the running preset's otherwise.
    _STAlarmSetting event(int event);
    QList<int> runningEventList();

private:
    friend class DataManagerLockProbe;  // tests: whether a lock is free

    const PresetName m_runningPreset;
    std::mutex m_mutex;
    std::mutex m_fileMutex;
    std::unique_ptr<AlarmInfoManager> m_settings;  // guarded by m_mutex
};
