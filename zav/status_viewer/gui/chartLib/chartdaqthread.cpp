/*
 * Runs the ordinary charts' sampling loop and exposes its lists to the chart pages. run() calls
 * tick() every kTickMs until the pacer stops it; this thread never marks its pacer idle, so ticks
 * go on while inactive and still evaluate the policy slots. Each tick, under m_tickMutex, copies
 * the hub's readings. While active, it samples them into the history rings and pending lists,
 * evaluates the preset triggers, records their marks and advances the acquisition clock. GUI-side
 * methods clear or reset the lists under the same locks the tick takes, in the same order.
 */
#include "gui/chartLib/chartdaqthread.h"

#include "alarmTriggerLib/alarmtriggerfsm.h"
#include "datahub/datamanager.h"


ChartDAQThread* ChartDAQThread::getInstance()
{
    // Built on the first call with the process-wide hub; later calls return the same object.
    return processAcquisitionThread<ChartDAQThread>();
}

ChartDAQThread::ChartDAQThread(DataManager* hub, QObject* parent) : QThread(parent), m_hub(hub)
{
    // Registered so that dataAcquired's QList<int> argument can be queued to receivers on other
    // threads.
    qRegisterMetaType<QList<int>>("QList<int>");
}

ChartDAQThread::~ChartDAQThread()
{
    // stop() comes before wait(): otherwise run() keeps looping and wait() does not return.
    stop();
    wait();
}

void ChartDAQThread::stop()
{
    m_pacer.stop();
}

void ChartDAQThread::run()
{
    // Live from the first tick, because the do-while ticks once before the first sleep.
    m_liveUpdate.store(true);
    do
        tick();
    while (!m_pacer.sleepUnlessStopped(kTickMs));
}

void ChartDAQThread::reset()
{
    m_firstCheck.store(true);
    setActive(false);
    // Clears only the preset slots 0..kPresetTriggerSlots-1; resetPolicyTriggerStates clears the
    // rest.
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
    // Pending lists fill only while live, so deactivating stops them growing as well.
    m_liveUpdate.store(active);
}

void ChartDAQThread::setTriggerEnabled(bool enabled)
{
    m_triggerEnabled.store(enabled);
    // Disabling drops the mark history but keeps the pending live marks for the chart to drain or
    // clear.
    if (!enabled) {
        std::lock_guard<std::mutex> locker(m_triggerMarkHistoryLock);
        m_triggerMarkHistory.clear();
    }
}

void ChartDAQThread::resetPresetTriggerStates()
{
    m_triggerSlots.reset(0, kPresetTriggerSlots - 1);
}

void ChartDAQThread::resetPolicyTriggerStates()
{
    m_triggerSlots.reset(kPresetTriggerSlots, kTriggerSlotCount - 1);
    // The policy clock restarts along with its slots, so hold times are measured on a fresh clock.
    m_policyTime.store(0);
}

void ChartDAQThread::clearLiveData(int key)
{
    // The caller holds m_liveDataLock. An empty map stays empty; otherwise the key is set to an
    // empty list, inserted if absent.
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
    // History lock first, then live, the same order sampleValues uses, so the two never wait on
    // each other.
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
    // Time and the live flag are read once, so every key in this tick gets the same time and the
    // same pending decision.
    const int time = m_time.load();
    const bool live = m_liveUpdate.load();
    std::lock_guard<std::mutex> history(m_historyLock);
    {
        std::lock_guard<std::mutex> liveLocker(m_liveDataLock);
        for (int key : keys) {
            // A key not read since the chart's launch has no point: its
            // trace begins with the first value received.
            const auto reading = values.constFind(key);
            if (reading == values.cend())
                continue;
            const ChartPoint p{time, reading.value()};
            // The ring keeps the newest kHistoryPoints points per key, whatever the live flag
            // says.
            m_historyData[key].append(p);
            if (live) {
                // Pending points nobody drains stay bounded to the history's length.
                QList<ChartPoint>& pending = m_liveData[key];
                pending.append(p);
                // For example, a 6001st pending point drops the oldest one.
                capFront(pending, kHistoryPoints);
            }
        }
    }
    if (live)
        m_lastLiveTime.store(time);
}

void ChartDAQThread::recordMarks(const QMap<int, bool>& result, int time)
{
    // Both in one critical section, history first (as sampleValues does): a
    // chart that reloads the history and drops the pending marks under the
    // same two locks sees each mark once.
    std::lock_guard<std::mutex> history(m_triggerMarkHistoryLock);
    for (auto it = result.cbegin(); it != result.cend(); ++it)
        m_triggerMarkHistory[it.key()].append(TriggerMark{time, it.value()});
    if (!m_liveUpdate.load())
        return;
    std::lock_guard<std::mutex> live(m_liveTriggerMarksLock);
    for (auto it = result.cbegin(); it != result.cend(); ++it) {
        QList<TriggerMark>& pending = m_liveTriggerMarks[it.key()];
        pending.append(TriggerMark{time, it.value()});
        capFront(pending, kHistoryPoints);
    }
}

void ChartDAQThread::tick()
{
    QList<int> triggeredList;
    bool active;
    {
        std::lock_guard<std::mutex> tickLocker(m_tickMutex);
        QMap<int, double> values = m_hub->getReadings();
        active = m_active.load();
        if (active) {
            sampleValues(values);
            // The sample and the preset triggers share this time. The clock moves only after both,
            // so the first active tick samples at 0 and leaves the clock at 100.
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
        // Policy slots run on their own clock, which advances on every tick, active or not.
        const int policyTime = m_policyTime.load();
        const QMap<int, bool> policy = checkIsTriggered(policyTime, values, m_hub->getPolicyAlarmSetting());
        for (auto it = policy.cbegin(); it != policy.cend(); ++it)
            if (it.value())
                triggeredList.append(it.key());
        m_policyTime.store(policyTime + kTickMs);
    }
    // While no chart runs, a tick that fired nothing has nothing to show:
    // the chart pages are not woken for it.
    if (active || !triggeredList.isEmpty())
        emit dataAcquired(triggeredList);
}

QMap<int, bool> ChartDAQThread::checkIsTriggered(int time, QMap<int, double>& values, STPresetTriggerSetting preset)
{
    // Cleared on every evaluation; reset() sets it again.
    m_firstCheck.store(false);
    // preset is a copy, so evaluate's non-const reference never reaches the caller's setting.
    return m_triggerSlots.evaluate(time, values, preset, TRIGGER_EVALUATOR_CHART);
}
