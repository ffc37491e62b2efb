#pragma once

#include "parser/trigger/triggersetting.h"

#include <QCoreApplication>
#include <QList>
#include <QMap>

#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

class DataManager;

// What the two chart acquisition threads (ChartDAQThread, ChartPowerDAQThread)
// share: list capping, the trigger slots' edge and hold-time evaluation, the
// paced loop and the process-wide instance.

// One evaluation of a trigger on the acquisition clock, as the time axis
// draws it: fired or not at timeMs.
struct TriggerMark {
    qint32 timeMs = 0;
    bool state = false;
};

// Edge and hold-time state of one trigger slot: the acquisition time at
// which the expression's result last changed, and that result.
struct TriggerState {
    qint32 lastChangeTime = 0;
    bool lastState = false;
};

// Keeps a list at most `cap` long by dropping its oldest entries.
template <typename T>
void capFront(QList<T>& list, int cap)
{
    const int excess = list.size() - cap;
    if (excess > 0)
        list.erase(list.begin(), list.begin() + excess);
}

// The edge and hold-time state of trigger slots 0..15 of one acquisition
// thread, and the evaluation of a trigger setting against it. Thread-safe.
class TriggerSlotStates {
public:
    // Durations of a trigger's hold time, by durationUnit 0..2.
    static constexpr int kDurationUnitMs[3] = {1, 1000, 60000};

    // logName begins the debug line logged for an unknown edge mode.
    explicit TriggerSlotStates(const char* logName) : m_logName(logName) {}

    // Evaluates the events of one trigger setting at the given time with
    // the given evaluator (TriggerEvaluator); the result holds one entry
    // per evaluated slot (fired or not). Events of a disabled setting,
    // disabled or empty events and indices outside 0..15 are skipped.
    QMap<int, bool> evaluate(int time, QMap<int, double>& values, STPresetTriggerSetting& preset, int evaluator);
    // Zeroes slots first..last.
    void reset(int first, int last);

private:
    bool edgeRuleFires(const _STAlarmSetting& event, bool current, TriggerState state, int lastFire, int time);

    const char* const m_logName;
    std::mutex m_lock;
    std::array<int, kTriggerSlotCount> m_lastFireTime{};            // guarded by m_lock
    std::array<TriggerState, kTriggerSlotCount> m_triggerStates{};  // guarded by m_lock
};

// The pacing of an acquisition loop: a sleep between ticks that stop()
// cuts short. Final: once stopped, every later sleep returns at once.
class TickPacer {
public:
    void stop();
    // Sleeps `ms` unless stopped first; true when the loop is to end.
    bool sleepUnlessStopped(int ms);

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopRequested = false;  // guarded by m_mutex
};

DataManager* chartAcquisitionHub();  // the process-wide data hub

// The process-wide acquisition thread of type Thread, made on first use on
// the process-wide data hub; stopped and joined when the application object
// is destroyed, before any static object that a tick uses is.
template <typename Thread>
Thread* processAcquisitionThread()
{
    static std::unique_ptr<Thread> thread;
    static Thread* const instance = [] {
        thread = std::make_unique<Thread>(chartAcquisitionHub());
        if (QCoreApplication::instance() != nullptr)
            qAddPostRoutine([] {
                thread->stop();
                thread->wait();
            });
        return thread.get();
    }();
    return instance;
}
