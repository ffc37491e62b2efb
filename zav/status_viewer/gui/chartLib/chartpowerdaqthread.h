#pragma once

#include "gui/chartLib/chartacquisition.h"
#include "gui/chartLib/chartseries.h"

#include <QList>
#include <QMap>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>

class DataManager;

// The power charts' acquisition thread (one per process), the twin of
// ChartDAQThread: every tick (100 ms apart) while active it takes the data
// hub's readings (what the vehicle sent since the chart's launch: value,
// reported minimum and maximum) of every key of the power chart's key list
// that has a value, and appends one point of each, stamped with the
// acquisition clock, to a ten-minute history (a ring of fixed storage per
// key and list) and, while live, to the new-point lists the power charts
// drain; a value without a reported extreme stands for its own. Each such
// tick it reports dataAcquired (with no trigger: it evaluates none in its
// loop; checkIsTriggered evaluates a preset on request, with its own
// evaluator state).
//
// The acquisition clock advances by exactly kTickMs per active tick; it is
// not the wall clock. tick() runs one step without sleeping (tests call it
// directly); run() calls it every kTickMs until stop().
//
// The clock is 64-bit and never wraps. Points carry 32-bit times on the
// chart timeline, the clock minus a base: before the timeline would leave
// the 32-bit range (after some 24 days of sampling) the base moves forward
// by whole minutes, every stored point is shifted by the same amount, and
// the timeline epoch counts up, so a chart page knows to reload its history.
//
// Lock order in a tick: m_historyLock, then m_newPointsLock (released
// first). The two mark locks and m_triggerSlots' lock are each taken alone.
// m_tickMutex is held for a whole tick and by init(), always outermost.
class ChartPowerDAQThread : public QThread {
    Q_OBJECT
public:
    static constexpr int kTickMs = 100;
    // Ten minutes of samples at one per tick; the new-point lists that no
    // chart drains are kept to the same length.
    static constexpr int kHistoryPoints = 6000;
    // The chart timeline is moved back before it passes this time (ms): an
    // hour short of the 32-bit limit.
    static constexpr qint64 kTimelineLimitMs = 2147483647LL - 3600000LL;
    // A move keeps the timeline's minute boundaries.
    static constexpr qint64 kTimelineStepMs = 60000;

    // The process-wide thread on the process-wide data hub; stopped and
    // joined when the application quits.
    static ChartPowerDAQThread* getInstance();

    explicit ChartPowerDAQThread(DataManager* hub, QObject* parent = nullptr);
    // Stops the loop and joins the thread.
    ~ChartPowerDAQThread() override;

    // Inactive, clock zeroed, every list emptied, first check set, trigger
    // slots 0..7 zeroed. Waits for a tick under way instead of sleeping.
    void init();
    // Zeroes trigger slots 8..15.
    void reset();
    void setActive(bool active);
    bool isActive() const { return m_active.load(); }
    void setLiveUpdate(bool live) { m_liveUpdate.store(live); }
    bool isLiveUpdate() const { return m_liveUpdate.load(); }
    void setTriggerEnabled(bool enabled);
    bool isTriggerEnabled() const { return m_triggerEnabled.load(); }
    bool isFirstCheck() const { return m_firstCheck.load(); }
    void setFirstCheck(bool first) { m_firstCheck.store(first); }
    // The next sample's time on the chart timeline.
    int getTime() const { return int(m_time.load() - m_timelineBase.load()); }
    int getLastLiveTime() const { return m_lastLiveTime.load(); }
    // The timeline time of the newest sample taken (0 before the first one),
    // with a value or without: the clock a running chart shows. A tick stores
    // its points before it moves the clock, so every point up to this time
    // is in the lists once it is read.
    int newestSampleTime() const { return std::max(0, getTime() - kTickMs); }
    // The 64-bit acquisition clock: ms sampled since init().
    qint64 getClock() const { return m_time.load(); }
    // Counts the moves of the chart timeline since the thread was made.
    int getTimelineEpoch() const { return m_timelineEpoch.load(); }
    // Test seams: the clock's value and the timeline's limit.
    void setClockForTest(qint64 clock) { m_time.store(clock); }
    void setTimelineLimitForTest(qint64 limit) { m_timelineLimit.store(limit); }

    // One acquisition step, without the sleep that follows it in run().
    void tick();
    // Ends run() after the tick under way; wait() then joins. Final.
    void stop();

    // Evaluates the events of a trigger setting at the given time (slots
    // 0..15), as the power evaluator.
    QMap<int, bool> checkIsTriggered(int time, QMap<int, double>& values, STPresetTriggerSetting preset);

    // List access: the caller holds the named lock around the access.
    QMap<int, QList<ChartPoint>>& newValues() { return m_newValues; }    // lockNewPoints
    QMap<int, QList<ChartPoint>>& newMinValues() { return m_newMins; }   // lockNewPoints
    QMap<int, QList<ChartPoint>>& newMaxValues() { return m_newMaxes; }  // lockNewPoints
    void clearNewValues(int key);                                        // lockNewPoints
    void clearNewMinValues(int key);                                     // lockNewPoints
    void clearNewMaxValues(int key);                                     // lockNewPoints
    // Copies of the histories, oldest point first.
    QMap<int, QList<ChartPoint>> values() const { return toLists(m_values); }    // lockHistory
    QMap<int, QList<ChartPoint>> minValues() const { return toLists(m_mins); }   // lockHistory
    QMap<int, QList<ChartPoint>> maxValues() const { return toLists(m_maxes); }  // lockHistory
    int valueSignalCount();                                                      // takes the history lock
    int minSignalCount();
    int maxSignalCount();
    QMap<int, QList<TriggerMark>>& marks() { return m_marks; }        // lockMarks
    QMap<int, QList<TriggerMark>>& minMarks() { return m_minMarks; }  // lockMarks
    QMap<int, QList<TriggerMark>>& maxMarks() { return m_maxMarks; }  // lockMarks
    QMap<int, QList<TriggerMark>>& newMarks() { return m_newMarks; }  // lockNewMarks
    void clearNewMarks() { m_newMarks.clear(); }                      // lockNewMarks
    void clearAllPoints();                                            // takes both point locks
    void clearMinPoints();                                            // takes both point locks
    void clearMaxPoints();                                            // takes both point locks
    void clearAllMarks();                                             // takes both mark locks
    void lockNewPoints() { m_newPointsLock.lock(); }
    void unlockNewPoints() { m_newPointsLock.unlock(); }
    void lockHistory() { m_historyLock.lock(); }
    void unlockHistory() { m_historyLock.unlock(); }
    void lockMarks() { m_marksLock.lock(); }
    void unlockMarks() { m_marksLock.unlock(); }
    void lockNewMarks() { m_newMarksLock.lock(); }
    void unlockNewMarks() { m_newMarksLock.unlock(); }

signals:
    // Once per active tick, after its sample, with an empty list (the loop
    // fires no trigger). Queued to receivers on other threads.
    void dataAcquired(QList<int> triggeredList);

protected:
    void run() override;

private:
    void sample(const QMap<int, double>& values, const QMap<int, double>& mins, const QMap<int, double>& maxes);
    // Moves the timeline's base when the next sample would pass the limit.
    void rebaseTimeline();

    DataManager* const m_hub;

    std::atomic<qint64> m_time{0};          // acquisition clock; tick() writes, init() zeroes
    std::atomic<qint64> m_timelineBase{0};  // clock at timeline 0; tick() writes under m_tickMutex
    std::atomic<qint64> m_timelineLimit{kTimelineLimitMs};
    std::atomic<int> m_timelineEpoch{0};
    std::atomic<int> m_lastLiveTime{0};  // newest point put into the new-point lists (timeline)
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_liveUpdate{false};
    std::atomic<bool> m_triggerEnabled{false};
    std::atomic<bool> m_firstCheck{true};

    std::mutex m_newPointsLock;
    std::mutex m_historyLock;
    std::mutex m_newMarksLock;
    std::mutex m_marksLock;
    std::mutex m_tickMutex;  // held for one whole tick and by init()

    QMap<int, QList<ChartPoint>> m_newValues;                     // guarded by m_newPointsLock
    QMap<int, QList<ChartPoint>> m_newMins;                       // guarded by m_newPointsLock
    QMap<int, QList<ChartPoint>> m_newMaxes;                      // guarded by m_newPointsLock
    QMap<int, HistoryRing<ChartPoint, kHistoryPoints>> m_values;  // guarded by m_historyLock
    QMap<int, HistoryRing<ChartPoint, kHistoryPoints>> m_mins;    // guarded by m_historyLock
    QMap<int, HistoryRing<ChartPoint, kHistoryPoints>> m_maxes;   // guarded by m_historyLock
    QMap<int, QList<TriggerMark>> m_marks;                        // guarded by m_marksLock
    QMap<int, QList<TriggerMark>> m_minMarks;                     // guarded by m_marksLock
    QMap<int, QList<TriggerMark>> m_maxMarks;                     // guarded by m_marksLock
    QMap<int, QList<TriggerMark>> m_newMarks;                     // guarded by m_newMarksLock

    // Locks itself; taken with no other lock held.
    TriggerSlotStates m_triggerSlots{"ChartPowerDAQThread::checkIsTriggered"};
    TickPacer m_pacer;
};

// A scope guard for one of the thread's locks, for its readers on the GUI
// thread: PowerNewPointsLock locked(daq); ...
template <void (ChartPowerDAQThread::*Lock)(), void (ChartPowerDAQThread::*Unlock)()>
class PowerDaqLock {
public:
    explicit PowerDaqLock(ChartPowerDAQThread* daq) : m_daq(daq) { (m_daq->*Lock)(); }
    ~PowerDaqLock() { (m_daq->*Unlock)(); }
    PowerDaqLock(const PowerDaqLock&) = delete;
    PowerDaqLock& operator=(const PowerDaqLock&) = delete;

private:
    ChartPowerDAQThread* m_daq;
};
using PowerNewPointsLock = PowerDaqLock<&ChartPowerDAQThread::lockNewPoints, &ChartPowerDAQThread::unlockNewPoints>;
using PowerHistoryLock = PowerDaqLock<&ChartPowerDAQThread::lockHistory, &ChartPowerDAQThread::unlockHistory>;
using PowerMarksLock = PowerDaqLock<&ChartPowerDAQThread::lockMarks, &ChartPowerDAQThread::unlockMarks>;
using PowerNewMarksLock = PowerDaqLock<&ChartPowerDAQThread::lockNewMarks, &ChartPowerDAQThread::unlockNewMarks>;
