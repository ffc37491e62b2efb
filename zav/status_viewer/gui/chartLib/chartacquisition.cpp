/*
 * Holds the machinery the chart acquisition threads share: a pacer that sleeps between ticks and
 * wakes on stop or on leaving idle, and the per-slot edge and hold-time state used to evaluate
 * triggers. TickPacer's three methods share one mutex and one condition variable; each setter
 * changes a flag under the lock and notifies only after releasing it. TriggerSlotStates::evaluate
 * copies a slot's previous state and asks edgeRuleFires whether the slot fires. It then records
 * the fire time and any change in the expression's result, all under m_lock.
 */
#include "gui/chartLib/chartacquisition.h"

#include "alarmTriggerLib/alarmtriggerfsm.h"
#include "datahub/datamanager.h"

#include <QDebug>

DataManager* chartAcquisitionHub()
{
    return DataManager::getInstance();  // never destroyed
}

void TickPacer::stop()
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_stopRequested = true;
    }
    m_wake.notify_all();
}

void TickPacer::setIdle(bool idle)
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_idle = idle;
    }
    m_wake.notify_all();
}

bool TickPacer::sleepUnlessStopped(int ms)
{
    std::unique_lock<std::mutex> locker(m_mutex);
    // The first wait ends early only on stop. If it times out and the loop is not idle, the second
    // wait passes at once; an idle loop stays in it until setIdle(false) or stop.
    if (m_wake.wait_for(locker, std::chrono::milliseconds(ms), [this] { return m_stopRequested; }))
        return true;
    m_wake.wait(locker, [this] { return m_stopRequested || !m_idle; });
    return m_stopRequested;
}

void TriggerSlotStates::reset(int first, int last)
{
    std::lock_guard<std::mutex> locker(m_lock);
    // The range is inclusive: reset(0, 7) zeroes eight slots. A fire time of 0 marks a slot that
    // evaluate has not seen yet.
    for (int slot = first; slot <= last; ++slot) {
        m_lastFireTime[slot] = 0;
        m_triggerStates[slot] = TriggerState{};
    }
}

bool TriggerSlotStates::edgeRuleFires(const _STAlarmSetting& event, bool current, TriggerState state, int lastFire,
                                      int time)
{
    // A durationUnit outside 0..2 counts as milliseconds. The product is widened to qint64, so
    // durationVal 3 in minutes gives 180000 ms.
    const int unit = event.durationUnit >= 0 && event.durationUnit <= 2 ? kDurationUnitMs[event.durationUnit] : 1;
    const qint64 hold = qint64(event.durationVal) * unit;
    // The expression has kept its state for the hold time since its last change.
    const bool held = qint64(time) - hold >= state.lastChangeTime;
    // state holds the result from before this evaluation. With hold 0, rising fires when the
    // result was false and is now true. With a 1000 ms hold and a change to true at 500, rising
    // fires once, at the first time of 1500 or later while still true, because the fire time then
    // passes 500.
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
        qDebug() << m_logName << "unknown case";
        return false;
    }
}

QMap<int, bool> TriggerSlotStates::evaluate(int time, QMap<int, double>& values, STPresetTriggerSetting& preset,
                                            int evaluator)
{
    QMap<int, bool> result;
    if (!preset.enabled)
        return result;
    std::lock_guard<std::mutex> locker(m_lock);
    for (auto it = preset.events.begin(); it != preset.events.end(); ++it) {
        const int slot = it.key();
        _STAlarmSetting& event = it.value();
        // State is kept for slots 0..15 only.
        if (!isValidTriggerSlot(slot) || !event.enabled || event.expr.isEmpty())
            continue;
        const TriggerState state = m_triggerStates[slot];
        const bool current = AlarmTriggerFSM::isTriggered(&event.expr, &values, evaluator, slot);
        // A slot with no fire time yet takes now as its last fire and starts as false at now;
        // edgeRuleFires still sees the state copied above.
        if (m_lastFireTime[slot] == 0) {
            m_lastFireTime[slot] = time;
            m_triggerStates[slot] = TriggerState{time, false};
        }
        const bool fire = edgeRuleFires(event, current, state, m_lastFireTime[slot], time);
        if (fire)
            m_lastFireTime[slot] = time;
        // The state is updated after the decision, so the next evaluation compares against this
        // result. An unchanged result keeps its change time, which the hold rules measure from.
        if (m_triggerStates[slot].lastState != current)
            m_triggerStates[slot] = TriggerState{time, current};
        result.insert(slot, fire);
    }
    return result;
}
