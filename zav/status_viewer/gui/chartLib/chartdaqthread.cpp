#include "gui/chartLib/chartdaqthread.h"

#include "alarmTriggerLib/alarmtriggerfsm.h"
#include "datamanager.h"

#include <QCoreApplication>
#include <QDebug>

#include <memory>

namespace {

// Keeps a list at most `cap` long by dropping its oldest entries.
template <typename T>
void capFront(QList<T>& list, int cap)
{
    const int excess = list.size() - cap;
    if (excess > 0)
        list.erase(list.begin(), list.begin() + excess);
}

}  // namespace

namespace {

std::unique_ptr<ChartDAQThread>& processThread()
{
    static std::unique_ptr<ChartDAQThread> thread;
    return thread;
}

// Run when the application object is destroyed, before any static object
// that a tick uses is: the loop ends and is joined there.
void joinProcessThread()
{
    if (ChartDAQThread* thread = processThread().get()) {
        thread->stop();
        thread->wait();
    }
}

}  // namespace

ChartDAQThread* ChartDAQThread::getInstance()
{
    static ChartDAQThread* const instance = [] {
        DataManager* hub = DataManager::getInstance();  // never destroyed
        processThread() = std::make_unique<ChartDAQThread>(hub);
        if (QCoreApplication::instance() != nullptr)
            qAddPostRoutine(joinProcessThread);
        return processThread().get();
    }();
    return instance;
}

ChartDAQThread::ChartDAQThread(DataManager* hub, QObject* parent) : QThread(parent), m_hub(hub)
{
    qRegisterMetaType<QList<int>>("QList<int>");
}

ChartDAQThread::~ChartDAQThread()
{
    stop();
    wait();
}

void ChartDAQThread::stop()
{
    {
        std::lock_guard<std::mutex> locker(m_stopMutex);
        m_stopRequested = true;
    }
    m_stopWake.notify_all();
}

void ChartDAQThread::run()
{
    m_liveUpdate.store(true);
    for (;;) {
        tick();
        std::unique_lock<std::mutex> locker(m_stopMutex);
        if (m_stopWake.wait_for(locker, std::chrono::milliseconds(kTickMs), [this] { return m_stopRequested; }))
            break;
    }
}

void ChartDAQThread::reset()
{
    m_firstCheck.store(true);
    setActive(false);
    resetPresetTriggerStates();
    // A tick under way finishes before the clock and the lists are cleared;
    // the next one finds the thread inactive.
    std::lock_guard<std::mutex> tickLocker(m_tickMutex);
    m_time.store(0);
    m_lastLiveTime.store(0);
    {
        std::lock_guard<std::mutex> locker(m_liveDataLock);
        m_liveData.clear();
    }
    {
        std::lock_guard<std::mutex> locker(m_historyLock);
        m_historyData.clear();
    }
    {
        std::lock_guard<std::mutex> locker(m_liveTriggerMarksLock);
        m_liveTriggerMarks.clear();
    }
    {
        std::lock_guard<std::mutex> locker(m_triggerMarkHistoryLock);
        m_triggerMarkHistory.clear();
    }
}

void ChartDAQThread::setActive(bool active)
{
    m_active.store(active);
    m_liveUpdate.store(active);
}

void ChartDAQThread::setTriggerEnabled(bool enabled)
{
    m_triggerEnabled.store(enabled);
    if (!enabled) {
        std::lock_guard<std::mutex> locker(m_triggerMarkHistoryLock);
        m_triggerMarkHistory.clear();
    }
}

void ChartDAQThread::resetSlots(int first, int last)
{
    std::lock_guard<std::mutex> locker(m_triggerStateLock);
    for (int slot = first; slot <= last; ++slot) {
        m_lastFireTime[slot] = 0;
        m_triggerStates[slot] = TriggerState{};
    }
}

void ChartDAQThread::resetPresetTriggerStates()
{
    resetSlots(0, kPresetTriggerSlots - 1);
}

void ChartDAQThread::resetPolicyTriggerStates()
{
    resetSlots(kPresetTriggerSlots, kTriggerSlotCount - 1);
    m_policyTime.store(0);
}

void ChartDAQThread::clearLiveData(int key)
{
    if (!m_liveData.isEmpty())
        m_liveData[key] = QList<ChartPoint>();
}

int ChartDAQThread::getHistoryKeyCount()
{
    std::lock_guard<std::mutex> locker(m_historyLock);
    return m_historyData.size();
}

void ChartDAQThread::clearLiveTriggerMarks()
{
    m_liveTriggerMarks.clear();
}

void ChartDAQThread::clearData()
{
    std::lock_guard<std::mutex> history(m_historyLock);
    std::lock_guard<std::mutex> live(m_liveDataLock);
    m_liveData.clear();
    m_historyData.clear();
}

void ChartDAQThread::clearTriggerMarks()
{
    {
        std::lock_guard<std::mutex> locker(m_liveTriggerMarksLock);
        m_liveTriggerMarks.clear();
    }
    std::lock_guard<std::mutex> locker(m_triggerMarkHistoryLock);
    m_triggerMarkHistory.clear();
}

void ChartDAQThread::sampleValues(const QMap<int, double>& values)
{
    const QList<int> keys = m_hub->getChartSignalKeys();  // a copy taken under the hub's list lock
    const int time = m_time.load();
    const bool live = m_liveUpdate.load();
    std::lock_guard<std::mutex> history(m_historyLock);
    {
        std::lock_guard<std::mutex> liveLocker(m_liveDataLock);
        for (int key : keys) {
            const ChartPoint p{time, values.value(key, 0.0)};
            m_historyData[key].append(p);
            if (live) {
                // Pending points nobody drains stay bounded to the history's length.
                QList<ChartPoint>& pending = m_liveData[key];
                pending.append(p);
                capFront(pending, kHistoryPoints);
            }
        }
    }
    if (live)
        m_lastLiveTime.store(time);
    for (QList<ChartPoint>& list : m_historyData)
        capFront(list, kHistoryPoints);
}

void ChartDAQThread::recordMarks(const QMap<int, bool>& result, int time)
{
    {
        std::lock_guard<std::mutex> locker(m_triggerMarkHistoryLock);
        for (auto it = result.cbegin(); it != result.cend(); ++it)
            m_triggerMarkHistory[it.key()].append(TriggerMark{time, it.value()});
        for (QList<TriggerMark>& marks : m_triggerMarkHistory)
            capFront(marks, kHistoryPoints);
    }
    if (!m_liveUpdate.load())
        return;
    std::lock_guard<std::mutex> locker(m_liveTriggerMarksLock);
    for (auto it = result.cbegin(); it != result.cend(); ++it) {
        QList<TriggerMark>& pending = m_liveTriggerMarks[it.key()];
        pending.append(TriggerMark{time, it.value()});
        capFront(pending, kHistoryPoints);
    }
}

void ChartDAQThread::tick()
{
    QList<int> triggeredList;
    {
        std::lock_guard<std::mutex> tickLocker(m_tickMutex);
        QMap<int, double> values = m_hub->getValues();
        if (m_active.load()) {
            sampleValues(values);
            const int time = m_time.load();
            if (m_triggerEnabled.load()) {
                const QMap<int, bool> result = checkIsTriggered(time, values, m_hub->getAlarmSetting());
                for (auto it = result.cbegin(); it != result.cend(); ++it)
                    if (it.value())
                        triggeredList.append(it.key());
                recordMarks(result, time);
            }
            m_time.store(time + kTickMs);
        }
        const int policyTime = m_policyTime.load();
        const QMap<int, bool> policy = checkIsTriggered(policyTime, values, m_hub->getPolicyAlarmSetting());
        for (auto it = policy.cbegin(); it != policy.cend(); ++it)
            if (it.value())
                triggeredList.append(it.key());
        m_policyTime.store(policyTime + kTickMs);
    }
    emit dataAcquired(triggeredList);
}

bool ChartDAQThread::edgeRuleFires(const _STAlarmSetting& event, bool current, TriggerState state, int lastFire,
                                   int time)
{
    const int unit = event.durationUnit >= 0 && event.durationUnit <= 2 ? kDurationUnitMs[event.durationUnit] : 1;
    const qint64 hold = qint64(event.durationVal) * unit;
    // The expression has kept its state for the hold time since its last change.
    const bool held = qint64(time) - hold >= state.lastChangeTime;
    switch (event.edgeMode) {
    case 0:  // rising
        if (hold == 0)
            return current && !state.lastState;
        return current && state.lastState && held && lastFire <= state.lastChangeTime;
    case 1:  // falling
        if (hold == 0)
            return !current && state.lastState;
        return !current && !state.lastState && held && lastFire <= state.lastChangeTime;
    case 2:  // change
        if (hold == 0)
            return current != state.lastState;
        return current == state.lastState && held && lastFire < state.lastChangeTime;
    case 3:  // level
        return current;
    default:
        qDebug() << "ChartDAQThread::checkIsTriggered"
                 << "unknown case";
        return false;
    }
}

QMap<int, bool> ChartDAQThread::checkIsTriggered(int time, QMap<int, double>& values, STPresetTriggerSetting preset)
{
    QMap<int, bool> result;
    m_firstCheck.store(false);
    if (!preset.enabled)
        return result;
    std::lock_guard<std::mutex> locker(m_triggerStateLock);
    for (auto it = preset.events.begin(); it != preset.events.end(); ++it) {
        const int slot = it.key();
        _STAlarmSetting& event = it.value();
        // The thread keeps state for slots 0..15 only.
        if (!isValidTriggerSlot(slot) || !event.enabled || event.expr.isEmpty())
            continue;
        const TriggerState state = m_triggerStates[slot];
        const bool current = AlarmTriggerFSM::isTriggered(&event.expr, &values, TRIGGER_EVALUATOR_CHART, slot);
        if (m_lastFireTime[slot] == 0) {
            m_lastFireTime[slot] = time;
            m_triggerStates[slot] = TriggerState{time, false};
        }
        const bool fire = edgeRuleFires(event, current, state, m_lastFireTime[slot], time);
        if (fire)
            m_lastFireTime[slot] = time;
        if (m_triggerStates[slot].lastState != current)
            m_triggerStates[slot] = TriggerState{time, current};
        result.insert(slot, fire);
    }
    return result;
}
