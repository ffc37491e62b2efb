#pragma once

#include "gui/chartLib/chartacquisition.h"
#include "gui/chartLib/chartseries.h"
#include "parser/trigger/triggersetting.h"

#include <QList>
#include <QMap>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>

class DataManager;

// The ordinary charts' acquisition thread (one per process). Every tick
// (100 ms apart) it copies the data hub's readings (the values received
// since the chart's launch), appends one point per charted key that has one
// to a ten-minute history and, while live, to the pending lists the chart
// pages drain; it evaluates the current preset's triggers (slots 0..7, while
// active and enabled) and the vehicle policy's (slots 8..15, always) with
// edge and hold rules on the same readings, keeps trigger marks for the time
// axis and emits the slots that fired.
//
// The acquisition clock advances by exactly kTickMs per active tick; it is
// not the wall clock. tick() runs one step without sleeping (tests and
// benchmarks call it directly); run() calls it every kTickMs until stop().
//
// Lock order in a tick: m_historyLock, then m_liveDataLock (released
// first); the two mark locks are each taken alone; m_triggerSlots' lock only
// inside checkIsTriggered with no other lock held. m_tickMutex is held for
// a whole tick and by reset(), and is always the outermost.
class ChartDAQThread : public QThread {
    Q_OBJECT
public:
    static constexpr int kTickMs = 100;
    // Ten minutes of samples and marks at one per tick.
    static constexpr int kHistoryPoints = 6000;

    // The process-wide thread, sampling the process-wide data hub; stopped
    // and joined when the application quits.
    static ChartDAQThread* getInstance();

    // A thread of its own on the given hub (tests and benchmarks).
    explicit ChartDAQThread(DataManager* hub, QObject* parent = nullptr);
    // Stops the loop and joins the thread.
    ~ChartDAQThread() override;

    // Inactive, clock and preset-trigger state zeroed, every list emptied.
    // Waits for a tick under way to finish; the policy slots stay.
    void reset();
    void setActive(bool active);
    bool isActive() const { return m_active.load(); }
    void setLiveUpdate(bool live) { m_liveUpdate.store(live); }
    bool isLiveUpdate() const { return m_liveUpdate.load(); }
    void setTriggerEnabled(bool enabled);
    bool isTriggerEnabled() const { return m_triggerEnabled.load(); }
    void setFirstCheck(bool first) { m_firstCheck.store(first); }
    bool isFirstCheck() const { return m_firstCheck.load(); }
    int getTime() const { return m_time.load(); }
    int getLastLiveTime() const { return m_lastLiveTime.load(); }
    // The time of the newest sample taken (0 before the first one), with a
    // value or without: the clock a running chart shows. A tick stores its
    // points before it moves the clock, so every point up to this time is
    // in the lists once it is read.
    int newestSampleTime() const { return std::max(0, m_time.load() - kTickMs); }
    void resetPresetTriggerStates();
    void resetPolicyTriggerStates();
    void resetPolicyTime() { m_policyTime.store(0); }

    // One acquisition step, without the sleep that follows it in run().
    void tick();
    // Ends run() after the tick under way; wait() then joins. Final: a
    // stopped thread does not tick again, even if started anew.
    void stop();

    // Evaluates the events of one trigger setting at the given time; the
    // result holds one entry per evaluated slot (fired or not). Events of
    // a disabled setting, disabled or empty events and indices outside
    // 0..15 are skipped.
    QMap<int, bool> checkIsTriggered(int time, QMap<int, double>& values, STPresetTriggerSetting preset);

    // List access: the caller holds the named lock around the access.
    QMap<int, QList<ChartPoint>>& getLiveData() { return m_liveData; }                      // m_liveDataLock
    void clearLiveData(int key);                                                            // m_liveDataLock
    QMap<int, QList<ChartPoint>> getHistoryData() const { return toLists(m_historyData); }  // m_historyLock
    int getHistoryKeyCount();                                                               // takes m_historyLock
    QMap<int, QList<TriggerMark>> getTriggerMarkHistory() const                             // m_triggerMarkHistoryLock
    {
        return toLists(m_triggerMarkHistory);
    }
    QMap<int, QList<TriggerMark>>& getLiveTriggerMarks() { return m_liveTriggerMarks; }
    void clearLiveTriggerMarks();  // m_liveTriggerMarksLock
    void clearData();              // takes both data locks
    void clearTriggerMarks();      // takes both mark locks
    void lockLiveData() { m_liveDataLock.lock(); }
    void unlockLiveData() { m_liveDataLock.unlock(); }
    void lockHistory() { m_historyLock.lock(); }
    void unlockHistory() { m_historyLock.unlock(); }
    void lockLiveTriggerMarks() { m_liveTriggerMarksLock.lock(); }
    void unlockLiveTriggerMarks() { m_liveTriggerMarksLock.unlock(); }
    void lockTriggerMarkHistory() { m_triggerMarkHistoryLock.lock(); }
    void unlockTriggerMarkHistory() { m_triggerMarkHistoryLock.unlock(); }

signals:
    // Once per tick while active, and on an inactive tick that fired a
    // policy slot: the preset slots that fired, ascending, then the policy
    // slots, ascending. Queued to receivers on other threads.
    void dataAcquired(QList<int> triggeredList);

protected:
    void run() override;

private:
    void sampleValues(const QMap<int, double>& values);
    void recordMarks(const QMap<int, bool>& result, int time);

    DataManager* const m_hub;

    // Flags and clocks: single words shared by the GUI thread and the loop.
    std::atomic<int> m_time{0};          // acquisition clock; tick() writes, reset() zeroes
    std::atomic<int> m_policyTime{0};    // policy triggers' clock
    std::atomic<int> m_lastLiveTime{0};  // newest sample put into the pending lists
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_liveUpdate{false};
    std::atomic<bool> m_triggerEnabled{false};
    std::atomic<bool> m_firstCheck{true};

    // Standard mutexes rather than QMutex, so ThreadSanitizer sees every
    // hand-over (Debian's Qt is not instrumented).
    std::mutex m_liveDataLock;
    std::mutex m_historyLock;
    std::mutex m_liveTriggerMarksLock;
    std::mutex m_triggerMarkHistoryLock;
    // Held for one whole tick and by reset(), so a reset never interleaves
    // with a tick under way.
    std::mutex m_tickMutex;

    QMap<int, QList<ChartPoint>> m_liveData;                                   // guarded by m_liveDataLock
    QMap<int, HistoryRing<ChartPoint, kHistoryPoints>> m_historyData;          // guarded by m_historyLock
    QMap<int, HistoryRing<TriggerMark, kHistoryPoints>> m_triggerMarkHistory;  // guarded by m_triggerMarkHistoryLock
    QMap<int, QList<TriggerMark>> m_liveTriggerMarks;                          // guarded by m_liveTriggerMarksLock

    // Locks itself; taken with no other lock held.
    TriggerSlotStates m_triggerSlots{"ChartDAQThread::checkIsTriggered"};
    TickPacer m_pacer;
};
