/*
 * Runs the power chart's sampling loop. Each active tick copies the hub's power readings with
 * their minimums and maximums and shifts the stored timeline back once it grows past a limit. It
 * then appends a value, a minimum and a maximum point per charted key to history rings and, while
 * live, to pending lists. The thread starts inactive with its pacer idle, so run() sleeps until
 * setActive(true), and an inactive tick returns without emitting. Trigger slot state and mark
 * lists live here too, but tick evaluates no triggers; point locks go m_historyLock then
 * m_newPointsLock, with m_tickMutex outermost.
 */
#include "gui/chartLib/chartpowerdaqthread.h"

#include "alarmTriggerLib/alarmtriggerfsm.h"
#include "datahub/datamanager.h"


ChartPowerDAQThread* ChartPowerDAQThread::getInstance()
{
    return processAcquisitionThread<ChartPowerDAQThread>();
}

ChartPowerDAQThread::ChartPowerDAQThread(DataManager* hub, QObject* parent) : QThread(parent), m_hub(hub)
{
    // Registered so that dataAcquired's argument can be queued across threads.
    qRegisterMetaType<QList<int>>("QList<int>");
    // Starts inactive, so the pacer is idle from construction.
    init();
}

ChartPowerDAQThread::~ChartPowerDAQThread()
{
    // stop() also wakes an idle pacer, so wait() returns even while the thread is inactive.
    stop();
    wait();
}

void ChartPowerDAQThread::stop()
{
    m_pacer.stop();
}

void ChartPowerDAQThread::run()
{
    m_liveUpdate.store(true);
    do
        tick();
    while (!m_pacer.sleepUnlessStopped(kTickMs));
}

void ChartPowerDAQThread::init()
{
    m_firstCheck.store(true);
    setActive(false);
    // Clears only the preset slots; reset() clears the policy slots.
    m_triggerSlots.reset(0, kPresetTriggerSlots - 1);
    // A tick under way finishes before the clock and the lists are cleared;
    // the next one finds the thread inactive.
    std::lock_guard<std::mutex> tickLocker(m_tickMutex);
    // The clock, the timeline base and the pending time restart together, so stored times begin
    // again at 0.
    m_time.store(0);
    m_timelineBase.store(0);
    m_lastLiveTime.store(0);
    // Both clear functions take their own locks; holding m_tickMutex keeps them from interleaving
    // with a tick.
    clearAllPoints();
    clearAllMarks();
}

void ChartPowerDAQThread::reset()
{
    // Touches only the policy slots; the clock and the lists stay.
    m_triggerSlots.reset(kPresetTriggerSlots, kTriggerSlotCount - 1);
}

void ChartPowerDAQThread::setActive(bool active)
{
    m_liveUpdate.store(active);
    m_active.store(active);
    // An inactive tick takes nothing: the thread sleeps until it is active.
    m_pacer.setIdle(!active);
}

void ChartPowerDAQThread::setTriggerEnabled(bool enabled)
{
    m_triggerEnabled.store(enabled);
    if (!enabled) {
        std::lock_guard<std::mutex> locker(m_marksLock);
        // Disabling drops the marks of all three series; the pending m_newMarks stay.
        m_marks.clear();
        m_minMarks.clear();
        m_maxMarks.clear();
    }
}

namespace {

void clearKey(QMap<int, QList<ChartPoint>>& map, int key)
{
    // An empty map stays empty; otherwise the key is set to an empty list, inserted if absent.
    if (!map.isEmpty())
        map[key] = QList<ChartPoint>();
}

}  // namespace

void ChartPowerDAQThread::clearNewValues(int key)
{
    clearKey(m_newValues, key);
}

void ChartPowerDAQThread::clearNewMinValues(int key)
{
    clearKey(m_newMins, key);
}

void ChartPowerDAQThread::clearNewMaxValues(int key)
{
    clearKey(m_newMaxes, key);
}

int ChartPowerDAQThread::valueSignalCount()
{
    std::lock_guard<std::mutex> locker(m_historyLock);
    // The number of keys that have a ring, read under the history lock.
    return m_values.size();
}

int ChartPowerDAQThread::minSignalCount()
{
    std::lock_guard<std::mutex> locker(m_historyLock);
    return m_mins.size();
}

int ChartPowerDAQThread::maxSignalCount()
{
    std::lock_guard<std::mutex> locker(m_historyLock);
    return m_maxes.size();
}

void ChartPowerDAQThread::clearAllPoints()
{
    std::lock_guard<std::mutex> history(m_historyLock);
    // Same lock order as sample and rebaseTimeline.
    std::lock_guard<std::mutex> fresh(m_newPointsLock);
    m_newValues.clear();
    m_newMins.clear();
    m_newMaxes.clear();
    m_values.clear();
    m_mins.clear();
    m_maxes.clear();
}

void ChartPowerDAQThread::clearMinPoints()
{
    std::lock_guard<std::mutex> history(m_historyLock);
    std::lock_guard<std::mutex> fresh(m_newPointsLock);
    // Only the minimum series; the value and maximum rings keep their points.
    m_newMins.clear();
    m_mins.clear();
}

void ChartPowerDAQThread::clearMaxPoints()
{
    std::lock_guard<std::mutex> history(m_historyLock);
    std::lock_guard<std::mutex> fresh(m_newPointsLock);
    m_newMaxes.clear();
    m_maxes.clear();
}

void ChartPowerDAQThread::clearAllMarks()
{
    {
        // Each mark lock is taken alone.
        std::lock_guard<std::mutex> locker(m_newMarksLock);
        m_newMarks.clear();
    }
    std::lock_guard<std::mutex> locker(m_marksLock);
    m_marks.clear();
    m_minMarks.clear();
    m_maxMarks.clear();
}

void ChartPowerDAQThread::sample(const QMap<int, double>& values, const QMap<int, double>& mins,
                                 const QMap<int, double>& maxes)
{
    const QList<int> keys = m_hub->chart(ChartKind::Power).getSignalKeys();  // a copy taken under the store's lock
    // One time for the whole tick; the clock moves only after sample returns.
    const int time = getTime();
    const bool live = m_liveUpdate.load();
    std::lock_guard<std::mutex> history(m_historyLock);
    {
        std::lock_guard<std::mutex> fresh(m_newPointsLock);
        for (int key : keys) {
            // A key not read since the chart's launch has no point; a value
            // without an extreme reported (a power input, or a frame that
            // carried none yet) is its own minimum and maximum.
            const auto reading = values.constFind(key);
            if (reading == values.cend())
                continue;
            const ChartPoint value{time, reading.value()};
            // For example, a value of 5.0 with no minimum reported gives a minimum point of 5.0.
            const ChartPoint min{time, mins.value(key, reading.value())};
            const ChartPoint max{time, maxes.value(key, reading.value())};
            m_values[key].append(value);
            m_mins[key].append(min);
            m_maxes[key].append(max);
            // Not live: the point goes to history only.
            if (!live)
                continue;
            // New points that no chart drains stay bounded to the history's length.
            QList<ChartPoint>& newValues = m_newValues[key];
            QList<ChartPoint>& newMins = m_newMins[key];
            QList<ChartPoint>& newMaxes = m_newMaxes[key];
            newValues.append(value);
            newMins.append(min);
            newMaxes.append(max);
            // Capped after appending, so each pending list holds at most kHistoryPoints.
            capFront(newValues, kHistoryPoints);
            capFront(newMins, kHistoryPoints);
            capFront(newMaxes, kHistoryPoints);
        }
    }
    if (live)
        m_lastLiveTime.store(time);
}

void ChartPowerDAQThread::tick()
{
    {
        std::lock_guard<std::mutex> tickLocker(m_tickMutex);
        // Copies taken as one, so each value comes with the extremes of its
        // read; no hub lock is held while points are built.
        const DataManager::PowerReadings readings = m_hub->getPowerReadings();
        // Readings are copied before the active check. An inactive tick ends here without
        // advancing the clock or emitting.
        if (!m_active.load())
            return;
        // Rebased before sampling, so the new point is stored on the shifted timeline.
        rebaseTimeline();
        sample(readings.values, readings.minimums, readings.maximums);
        // Advances by exactly kTickMs per active tick.
        m_time.store(m_time.load() + kTickMs);
    }
    // No trigger is evaluated here, so the list of fired slots is always empty.
    emit dataAcquired(QList<int>());
}

namespace {

void shiftPoints(QMap<int, QList<ChartPoint>>& map, int shift)
{
    // Pending lists, edited in place.
    for (auto it = map.begin(); it != map.end(); ++it)
        for (ChartPoint& p : it.value())
            p.timeMs -= shift;
}

void shiftPoints(QMap<int, HistoryRing<ChartPoint, ChartPowerDAQThread::kHistoryPoints>>& map, int shift)
{
    // Rings are shifted in storage order. Every entry moves by the same amount, so the
    // oldest-first order is unchanged.
    for (auto it = map.begin(); it != map.end(); ++it)
        it.value().changeEach([shift](ChartPoint& p) { p.timeMs -= shift; });
}

}  // namespace

void ChartPowerDAQThread::rebaseTimeline()
{
    // Time since the current base; nothing moves until it passes m_timelineLimit.
    const qint64 onTimeline = m_time.load() - m_timelineBase.load();
    if (onTimeline <= m_timelineLimit.load())
        return;
    // Keep the stored ten minutes at or above 0 and the minute boundaries in place.
    const qint64 keep = qint64(kHistoryPoints) * kTickMs;
    // The excess over the kept 600000 ms, rounded down to a whole kTimelineStepMs. An excess under
    // one step gives no shift.
    const qint64 shift64 = (onTimeline - keep) / kTimelineStepMs * kTimelineStepMs;
    if (shift64 <= 0)
        return;
    const int shift = int(shift64);
    {
        std::lock_guard<std::mutex> history(m_historyLock);
        std::lock_guard<std::mutex> fresh(m_newPointsLock);
        // All six maps shift under both point locks, in the usual order, so a reader holding both
        // sees one consistent timeline.
        for (auto* rings : {&m_values, &m_mins, &m_maxes})
            shiftPoints(*rings, shift);
        for (auto* lists : {&m_newValues, &m_newMins, &m_newMaxes})
            shiftPoints(*lists, shift);
    }
    // Clamped at 0 when the pending time is older than the shift.
    m_lastLiveTime.store(int(std::max<qint64>(0, m_lastLiveTime.load() - shift64)));
    // The base rises by what the points lost, so onTimeline drops by the same shift.
    m_timelineBase.store(m_timelineBase.load() + shift64);
    // Counts rebases, one per shift.
    m_timelineEpoch.fetch_add(1);
}

QMap<int, bool> ChartPowerDAQThread::checkIsTriggered(int time, QMap<int, double>& values,
                                                      STPresetTriggerSetting preset)
{
    m_firstCheck.store(false);
    // Same slot evaluation as the ordinary chart, but with the power evaluator; tick never calls
    // it.
    return m_triggerSlots.evaluate(time, values, preset, TRIGGER_EVALUATOR_POWER);
}
