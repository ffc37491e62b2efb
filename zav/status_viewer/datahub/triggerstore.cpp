/*
 * Wraps an AlarmInfoManager behind m_mutex so that the GUI thread and the chart threads can read
 * and change trigger settings. Each method takes the lock for one call into the manager and
 * releases it on return. Readers get copies passed through unshared, so the event lists they hold
 * share no node with the store. Methods that act on the running preset ask m_runningPreset for its
 * name while the lock is held. rename also runs the caller's renameRunning under that lock, so
 * settings and name move in one step.
 */
#include "datahub/triggerstore.h"

namespace {

// A copy for another thread whose events share no node with the store (the
// alarm and preset pages replace an event's expression there, never write
// it in place).
_STAlarmPreset unshared(_STAlarmPreset settings)
{
    // detach gives the events list its own data now, while the store's lock is held, instead of on
    // the first write on the other thread.
    settings.events.detach();
    return settings;
}

}  // namespace

TriggerStore::TriggerStore(PresetName runningPreset)
    : m_runningPreset(std::move(runningPreset)), m_settings(std::make_unique<AlarmInfoManager>())
{}

TriggerStore::~TriggerStore() = default;

void TriggerStore::install(const QString& path, AlarmInfoManager::PresetMap presets)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_settings->installAlarmInfo(path, std::move(presets));
}

bool TriggerStore::snapshot(const QString& preset, bool remove, AlarmInfoManager::FileUpdate* update)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_settings->snapshotUpdate(preset, remove, QString(), update);
}

bool TriggerStore::snapshotRunning(bool remove, AlarmInfoManager::FileUpdate* update)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_settings->snapshotUpdate(m_runningPreset(), remove, QString(), update);
}

bool TriggerStore::rename(const QString& oldName, const QString& newName, const std::function<void()>& renameRunning,
                          AlarmInfoManager::FileUpdate* added, AlarmInfoManager::FileUpdate* removed, bool* moved)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    const STPresetTriggerSetting triggers = m_settings->getAlarmSetting(oldName);
    // A preset counts as stored when it has any event or is enabled; an empty, disabled preset has
    // nothing to move.
    const bool stored = !triggers.events.isEmpty() || triggers.enabled;
    bool snapshotsTaken = true;
    if (stored) {
        // The settings are written under the new name before the old name is removed, and the new
        // name's snapshot is taken first, which gives the order *added, then *removed.
        m_settings->setAlarmPresetSetting(newName, &triggers, false);
        snapshotsTaken = m_settings->snapshotUpdate(newName, false, QString(), added);
    }
    // The old name's removal runs whether or not anything was stored.
    m_settings->setAlarmPresetSetting(oldName, nullptr, true);
    // The removal snapshot is taken only when the new name's snapshot succeeded; otherwise
    // *removed is left as it was and false is returned.
    if (stored && snapshotsTaken)
        snapshotsTaken = m_settings->snapshotUpdate(oldName, true, QString(), removed);
    // renameRunning runs before the lock is released, so no chart thread reads the moved settings
    // together with the old running name.
    renameRunning();
    *moved = stored;
    return snapshotsTaken;
}

void TriggerStore::clear()
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_settings->clearAlarmInfo();
}

_STAlarmPreset TriggerStore::runningSetting()
{
    // The chart thread's copy of every tick.
    std::lock_guard<std::mutex> locker(m_mutex);
    return unshared(m_settings->getAlarmSetting(m_runningPreset()));
}

_STAlarmPreset TriggerStore::presetSetting(const QString& preset)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return unshared(m_settings->getAlarmSetting(preset));
}

_STAlarmPreset TriggerStore::policySetting()
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return unshared(m_settings->getPolicyAlarmSetting());
}

void TriggerStore::setPresetSetting(const QString& preset, _STAlarmPreset* setting, bool remove)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_settings->setAlarmPresetSetting(preset, setting, remove);
}

void TriggerStore::setPolicySetting(const _STAlarmPreset& setting)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_settings->setPolicyAlarmSetting(setting);
}

void TriggerStore::setRunningEvent(int event, _STAlarmSetting* setting, bool remove)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_settings->setAlarmEventSetting(m_runningPreset(), event, setting, remove);
}

void TriggerStore::setRunningEnabled(bool enabled)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_settings->setAlarmEnabled(m_runningPreset(), enabled);
}

_STAlarmSetting TriggerStore::event(int event)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    // Events above 7 are read from the policy; 0 through 7, and any negative number, from the
    // running preset.
    if (event > kLastPresetEvent)
        return m_settings->getPolicyAlarmEvent(event);
    return m_settings->getAlarmEvent(m_runningPreset(), event);
}

QList<int> TriggerStore::runningEventList()
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_settings->getAlarmEventList(m_runningPreset());
}
