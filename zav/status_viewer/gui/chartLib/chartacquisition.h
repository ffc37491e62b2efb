#pragma once

#include "parser/trigger/triggersetting.h"

#include <QCoreApplication>
#include <QList>
#include <QMap>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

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

// The newest entries of a series, at most Capacity of them, oldest first.
// The storage is taken whole at the first append and a full ring overwrites
// its oldest entry: a history that runs for weeks never allocates again.
// (A QList capped at the front keeps a node per entry and lets its pointer
// array creep to four times the cap.)
template <typename T, int Capacity>
class HistoryRing {
public:
    void append(const T& entry)
    {
        if (m_entries.size() < std::size_t(Capacity)) {
            if (m_entries.empty())
                m_entries.reserve(std::size_t(Capacity));
            m_entries.push_back(entry);
            return;
        }
        m_entries[m_oldest] = entry;
        m_oldest = (m_oldest + 1) % std::size_t(Capacity);
    }
    // Applies change to every entry, in storage order.
    template <typename Change>
    void changeEach(Change change)
    {
        for (T& entry : m_entries)
            change(entry);
    }
    int size() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    // Entry i counted from the oldest.
    const T& at(int i) const { return m_entries[(m_oldest + std::size_t(i)) % m_entries.size()]; }
    QList<T> toList() const
    {
        QList<T> list;
        list.reserve(size());
        for (int i = 0; i < size(); ++i)
            list.append(at(i));
        return list;
    }

private:
    std::vector<T> m_entries;
    std::size_t m_oldest = 0;  // the oldest entry once the ring is full
};

// A copy of each ring as a list, oldest first.
template <typename T, int Capacity>
QMap<int, QList<T>> toLists(const QMap<int, HistoryRing<T, Capacity>>& rings)
{
    QMap<int, QList<T>> lists;
    for (auto it = rings.cbegin(); it != rings.cend(); ++it)
        lists.insert(it.key(), it.value().toList());
    return lists;
}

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
// cuts short. Final: once stopped, every later sleep returns at once. While
// the loop has nothing to do (setIdle), the sleep lasts until it has again.
class TickPacer {
public:
    void stop();
    void setIdle(bool idle);
    // Sleeps `ms`, and on while idle, unless stopped first; true when the
    // loop is to end.
    bool sleepUnlessStopped(int ms);

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopRequested = false;  // guarded by m_mutex
    bool m_idle = false;           // guarded by m_mutex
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
