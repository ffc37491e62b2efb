/*
 * Keeps millisecond timers for processes. Each process has one manager, and its timer records come
 * from a fixed pool. Each record also sits on one global list, running or stopped, chosen by its
 * flags. Running timers are not aged on every step: elapsed time collects in a shared lag, and the
 * idle step walks the running list only once that lag reaches the smallest remaining time. On that
 * walk it fires expired timers by callback or event and reloads periodic ones. A change to a
 * running timer first catches up the lag, then moves the record, then re-arms the platform wake-up
 * timer.
 */
#include "doreriv/code/source/mfctimer.h"

#include "doreriv/code/device/mh_hooks.h"
#include "doreriv/code/source/mfcevent.h"
#include "doreriv/code/source/mfchandle.h"
#include "doreriv/code/source/mfckernel.h"
#include "doreriv/code/source/mfcobjlink.h"
#include "doreriv/code/source/mfcprocess.h"

namespace {
const char kSourceModule[] = "mfctimer";

constexpr uint32_t kTimerMagic = 0x544D5220;  // "TMR "
// These pools hold at most 16 managers and 32 timers; past that, allocation reports memory full.
constexpr uint32_t kManagerPoolSize = 16;
constexpr uint32_t kTimerPoolSize = 32;

// A record sits in two lists at once: the manager's object list through link, and one run list
// through pRunLink. link must stay the first member because forEachOf casts list nodes straight to
// Timer.
struct Timer {
    MD_OBJ_NODE link;  // node of the manager's list
    uint32_t nMagic;
    MD_HANDLE hTimer;
    MD_HANDLE hOwner;
    MD_TIMER_MGR* pMgr;
    int32_t nPeriod;  // ms
    int32_t bRepeat;
    MD_TIMER_CALLBACK pfnCallback;  // null: post event 104 instead
    // bRunning is whether the owner's state and mode let the timer count down, and bPaused is set
    // only by pause and resume. nOverruns counts the periods skipped beyond the one fired at the
    // last expiry.
    Timer* pRunLink;                // next in the running or the stopped list
    int32_t bRunning;
    int32_t bPaused;
    int32_t nRemaining;  // ms
    uint32_t nMode;
    intptr_t nUserData;
    int32_t nOverruns;
    bool bInRunning;  // which of the two lists holds it
};
}  // namespace

// Each process has one manager, found as a process resource. Its list allocates from g_timerPool,
// so ending the list hands the records back.
struct MD_TIMER_MGR {
    MD_OBJ_NODE link;
    MD_OBJ_LINK timers;  // the process's timers
};

namespace {
// Static backing storage for the two object pools, set up in mfcTimer_init.
MD_TIMER_MGR g_managerStatic[kManagerPoolSize];
MD_OBJ_POOL g_managerPool;
Timer g_timerStatic[kTimerPoolSize];
MD_OBJ_POOL g_timerPool;

// A timer is in the running list exactly when running = 1 and paused = 0.
Timer* g_running;  // newest first
Timer* g_stopped;  // newest first
uint32_t g_lastTick;
// Defaults to 1 so elapsed time is never multiplied by zero, even before mfcTimer_init.
uint32_t g_tickPeriod = 1;
// Time that has passed since the running timers' remaining times were last
// brought up to date, and the smallest of those remaining times. The idle
// step only adds to the lag until it reaches the smallest remaining time, so
// a step with nothing due costs no walk of the list.
int64_t g_lag;
int32_t g_nextDue = kTimerNoneRunningMs;

// The unsigned subtraction survives tick-counter wrap: lastTick 0xFFFFFFF0 and now 0x10 give 32
// ticks, which is 320 ms at a 10 ms tick. The result is capped at INT32_MAX.
int32_t elapsedSinceUpdate(uint32_t now)
{
    uint64_t ms = static_cast<uint64_t>(now - g_lastTick) * g_tickPeriod;
    return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(ms);
}

// The subtraction is done in 64 bits and clamped at INT32_MIN. A negative result means the timer
// is overdue by that many ms.
int32_t subtractClamped(int32_t remaining, int32_t elapsed)
{
    int64_t r = static_cast<int64_t>(remaining) - elapsed;
    return r < INT32_MIN ? INT32_MIN : static_cast<int32_t>(r);
}

// Adds the time since the last update to the lag and returns the lag, clamped.
int32_t advance()
{
    uint32_t now = mhSys_getTickCount();
    g_lag += elapsedSinceUpdate(now);
    g_lastTick = now;
    if (g_lag > 0x7FFFFFFF)
        g_lag = 0x7FFFFFFF;
    return static_cast<int32_t>(g_lag);
}

// Applies the collected lag to every running timer and zeroes it. Callers do this before adding,
// moving or resetting a running timer, so every remaining time counts from the same moment.
// g_nextDue is left for rearm to recompute.
void catchUp()
{
    int32_t elapsed = advance();
    g_lag = 0;
    if (elapsed == 0)
        return;
    for (Timer* t = g_running; t; t = t->pRunLink)
        t->nRemaining = subtractClamped(t->nRemaining, elapsed);
}

// Recomputes g_nextDue and arms the platform timer for smallest minus the lag still unapplied. For
// example, smallest 50 with lag 20 arms 30 ms. With no running timers it arms kTimerNoneRunningMs,
// and the delay is never below 1 ms.
void rearm()
{
    int32_t smallest = kTimerNoneRunningMs;
    for (Timer* t = g_running; t; t = t->pRunLink)
        if (t->nRemaining < smallest)
            smallest = t->nRemaining;
    g_nextDue = smallest;
    int64_t due = g_running ? static_cast<int64_t>(smallest) - g_lag : smallest;
    mhSys_setTimer(due < 1 ? 1 : static_cast<int32_t>(due));
}

// Walks pointer-to-link so the head and inner nodes unlink the same way. A timer not found leaves
// the list unchanged.
void unlinkFrom(Timer*& head, Timer* t)
{
    for (Timer** p = &head; *p; p = &(*p)->pRunLink) {
        if (*p == t) {
            *p = t->pRunLink;
            t->pRunLink = nullptr;
            return;
        }
    }
}

// Takes a timer out of whichever list holds it.
void takeOut(Timer* t)
{
    unlinkFrom(t->bInRunning ? g_running : g_stopped, t);
}

// Puts a timer into the list its marks call for.
void putBack(Timer* t)
{
    if (t->bRunning && !t->bPaused) {
        t->pRunLink = g_running;
        g_running = t;
        t->bInRunning = true;
        if (t->nRemaining < g_nextDue)
            g_nextDue = t->nRemaining;
    } else {
        t->pRunLink = g_stopped;
        g_stopped = t;
        t->bInRunning = false;
    }
}

Timer* lookupTimer(MD_HANDLE hTimer)
{
    if (!hTimer)
        return nullptr;
    // The magic check turns a handle to some other object, or to a released record whose magic
    // releaseTimer zeroed, into null.
    auto* t = static_cast<Timer*>(mfcHandle_get(hTimer));
    return (t && t->nMagic == kTimerMagic) ? t : nullptr;
}

MD_TIMER_MGR* currentManager()
{
    if (!mfcProcess_getCurrent())
        return nullptr;
    return static_cast<MD_TIMER_MGR*>(mfcProcess_getResource(0, kProcResourceTimerMgr));
}

// Finds a timer of the current process's manager, reporting as the module does.
Timer* ownTimer(MD_HANDLE hTimer)
{
    MD_TIMER_MGR* mgr = currentManager();
    if (!mgr) {
        MFC_REPORT("Could not find current timer manager", MD_ERR_ERROR);
        return nullptr;
    }
    Timer* t = lookupTimer(hTimer);
    if (!t || t->pMgr != mgr) {
        MFC_REPORT("hTimer is not valid handle", MD_ERR_INVALID_HANDLE);
        return nullptr;
    }
    return t;
}

// A system timer is found by handle from any process; any other timer only in
// the current process's manager.
Timer* anyTimer(MD_HANDLE hTimer)
{
    Timer* t = lookupTimer(hTimer);
    if (t && t->nMode == kTimerModeSystem)
        return t;
    return ownTimer(hTimer);
}

// A timer without an owner reads as state 0.
int32_t ownerState(const Timer* t)
{
    return t->hOwner ? mfcProcess_getState(t->hOwner) : 0;
}

void fire(Timer* t)
{
    // A callback is queued to the owner's process; without one, an MD_EVENT_TIMER event carrying
    // the handle and user data is posted to the owner.
    if (t->pfnCallback)
        mfcProcess_queueCallback(t->hOwner, t->pfnCallback, t->hTimer, t->nUserData);
    else
        mfcEvent_post(t->hOwner, MD_EVENT_TIMER, static_cast<intptr_t>(t->hTimer), t->nUserData, 0);
}

// The caller must already have taken the timer out of the run lists; this only frees its handle,
// manager entry and pool slot.
void releaseTimer(Timer* t)
{
    mfcHandle_free(t->hTimer);
    if (t->pMgr)
        mfcObjLink_remove(&t->pMgr->timers, t);
    t->nMagic = 0;
    mfcObjPool_free(&g_timerPool, t);
}

void dropNotifications(Timer* t)
{
    // Removes notifications already queued for this timer, matching on owner, callback or event,
    // handle and user data.
    if (t->pfnCallback)
        mfcProcess_dropCallbacks(t->hOwner, t->pfnCallback, t->hTimer, t->nUserData);
    else
        mfcEvent_removeExact(t->hOwner, MD_EVENT_TIMER, static_cast<intptr_t>(t->hTimer), t->nUserData);
}

template <typename Fn>
void forEachOf(MD_TIMER_MGR* mgr, Fn fn)
{
    for (MD_OBJ_NODE* n = mgr->timers.pHead; n;) {
        // next is read before fn runs, so fn may unlink or free the current node.
        MD_OBJ_NODE* next = n->pNext;
        fn(reinterpret_cast<Timer*>(n));
        n = next;
    }
}
}  // namespace

void mfcTimer_init()
{
    mfcObjPool_init(&g_managerPool, g_managerStatic, sizeof(MD_TIMER_MGR), kManagerPoolSize);
    mfcObjPool_init(&g_timerPool, g_timerStatic, sizeof(Timer), kTimerPoolSize);
    g_running = g_stopped = nullptr;
    g_tickPeriod = mhSys_getTickPeriod();
    // A reported tick period of zero is treated as 1 so time still advances.
    if (g_tickPeriod == 0)
        g_tickPeriod = 1;
    g_lastTick = mhSys_getTickCount();
    g_lag = 0;
    g_nextDue = kTimerNoneRunningMs;
}

void mfcTimer_term()
{
    g_running = g_stopped = nullptr;
    mfcObjPool_term(&g_timerPool);
    mfcObjPool_term(&g_managerPool);
}

MD_TIMER_MGR* mfcTimer_createManager()
{
    auto* mgr = static_cast<MD_TIMER_MGR*>(mfcObjPool_alloc(&g_managerPool));
    if (!mgr) {
        MFC_REPORT("No more available timer manager", MD_ERR_MEMORY_FULL);
        return nullptr;
    }
    mfcObjLink_init(&mgr->timers, 0);
    mfcObjLink_setPool(&mgr->timers, &g_timerPool);
    return mgr;
}

int mfcTimer_destroyManager(MD_TIMER_MGR* pMgr)
{
    if (!pMgr) {
        MFC_REPORT("hTimerMgr is not valid handle", MD_ERR_INVALID_HANDLE);
        return 0;
    }
    bool changed = false;
    // Each timer leaves its run list and loses its pending notifications and handle. Its record
    // goes back to the pool through mfcObjLink_term below. rearm subtracts the lag itself, so
    // removal needs no catch-up.
    forEachOf(pMgr, [&](Timer* t) {
        takeOut(t);
        dropNotifications(t);
        mfcHandle_free(t->hTimer);
        t->nMagic = 0;
        changed = true;
    });
    mfcObjLink_term(&pMgr->timers);  // returns the records to the pool
    mfcObjPool_free(&g_managerPool, pMgr);
    if (changed)
        rearm();
    return 1;
}

int mfcTimer_restartManager(MD_TIMER_MGR* pMgr)
{
    if (!pMgr) {
        MFC_REPORT("hTimerMgr is not valid handle", MD_ERR_INVALID_HANDLE);
        return 0;
    }
    catchUp();
    // Only timers neither running nor paused start counting. They keep their leftover remaining
    // time, and paused timers stay stopped.
    forEachOf(pMgr, [](Timer* t) {
        if (!t->bRunning && !t->bPaused) {
            takeOut(t);
            t->bRunning = 1;
            putBack(t);
        }
    });
    rearm();
    return 1;
}

int mfcTimer_stopManager(MD_TIMER_MGR* pMgr)
{
    if (!pMgr) {
        MFC_REPORT("Could not find current timer manager", MD_ERR_ERROR);
        return 0;
    }
    catchUp();
    forEachOf(pMgr, [](Timer* t) {
        // Only running, unpaused timers whose mode has zero low 16 bits are stopped; the others
        // keep counting.
        if (t->bRunning && !t->bPaused && (t->nMode & 0xFFFF) == 0) {
            takeOut(t);
            t->bRunning = 0;
            putBack(t);
        }
    });
    rearm();
    return 1;
}

int mfcTimer_removeManager(MD_TIMER_MGR* pMgr)
{
    if (!pMgr) {
        MFC_REPORT("Could not find current timer manager", MD_ERR_ERROR);
        return 0;
    }
    catchUp();
    // The paused flag is left as it is. The records stay on the manager's list but end up in
    // neither run list.
    forEachOf(pMgr, [](Timer* t) {
        takeOut(t);
        t->bRunning = 0;
        t->bInRunning = false;
        t->pRunLink = nullptr;
    });
    rearm();
    return 1;
}

MD_HANDLE mfcTimer_create(int32_t nPeriodMs, int32_t bRepeat, MD_TIMER_CALLBACK pfnCallback, intptr_t nUserData)
{
    MD_TIMER_MGR* mgr = currentManager();
    if (!mgr) {
        MFC_REPORT("Could not find current timer manager", MD_ERR_ERROR);
        return 0;
    }
    auto* t = static_cast<Timer*>(mfcObjPool_alloc(&g_timerPool));
    if (!t) {
        MFC_REPORT("No more available timer", MD_ERR_MEMORY_FULL);
        return 0;
    }
    // The magic is set before the handle is allocated, and cleared again if allocation fails, so
    // the slot returns to the pool unmarked.
    t->nMagic = kTimerMagic;
    t->hTimer = mfcHandle_alloc(t);
    if (!t->hTimer) {
        t->nMagic = 0;
        mfcObjPool_free(&g_timerPool, t);
        MFC_REPORT("No more available timer handle", MD_ERR_MEMORY_FULL);
        return 0;
    }
    mfcObjLink_addHead(&mgr->timers, t);
    t->pMgr = mgr;
    t->hOwner = mfcProcess_getCurrent();
    t->nPeriod = nPeriodMs;
    t->bRepeat = bRepeat;
    t->pfnCallback = pfnCallback;
    t->pRunLink = nullptr;
    // A new timer counts only if its owner is active; otherwise it waits in the stopped list.
    t->bRunning = ownerState(t) == kProcStateActive ? 1 : 0;
    t->bPaused = 0;
    t->nRemaining = nPeriodMs;
    t->nMode = kTimerModeActiveOnly;
    t->nUserData = nUserData;
    t->nOverruns = 0;
    t->bInRunning = false;
    // Catching up first makes the period count from now. With 30 ms of lag pending and a 100 ms
    // period, skipping this would fire after 70 ms.
    catchUp();
    putBack(t);
    rearm();
    return t->hTimer;
}

int mfcTimer_kill(MD_HANDLE hTimer)
{
    Timer* t = anyTimer(hTimer);
    if (!t)
        return 0;
    // Taken out before catching up, since its own remaining time no longer matters. Notifications
    // are dropped before release so none arrive for a freed handle.
    takeOut(t);
    catchUp();
    rearm();
    dropNotifications(t);
    releaseTimer(t);
    return 1;
}

int mfcTimer_pause(MD_HANDLE hTimer)
{
    Timer* t = anyTimer(hTimer);
    if (!t)
        return 0;
    if (t->bPaused)
        return 1;
    // A running timer is caught up first so its remaining time is frozen correctly. A stopped one
    // already does not age, so only the flag changes.
    if (t->bInRunning) {
        catchUp();
        takeOut(t);
        t->bPaused = 1;
        putBack(t);
        rearm();
    } else {
        t->bPaused = 1;
    }
    return 1;
}

int mfcTimer_resume(MD_HANDLE hTimer)
{
    Timer* t = anyTimer(hTimer);
    if (!t)
        return 0;
    if (!t->bPaused)
        return 1;
    t->bPaused = 0;
    // If the owner or mode still keeps the timer stopped, clearing the flag is enough; it is
    // already in the stopped list.
    if (t->bRunning) {
        catchUp();
        takeOut(t);
        putBack(t);
        rearm();
    }
    return 1;
}

int mfcTimer_setPeriod(MD_HANDLE hTimer, int32_t nPeriodMs, int32_t bRestart)
{
    Timer* t = ownTimer(hTimer);
    if (!t)
        return 0;
    // Catch up first so the other running timers keep exact times.
    catchUp();
    // Without bRestart the current countdown goes on, and the new period applies from the next
    // reload.
    if (bRestart)
        t->nRemaining = nPeriodMs;
    t->nPeriod = nPeriodMs;
    rearm();
    return 1;
}

int mfcTimer_setMode(MD_HANDLE hTimer, uint32_t nMode)
{
    if (nMode == kTimerModeMakeSystem) {
        // Making a timer system-wide looks it up by handle in any process. It then always counts,
        // whatever its owner's state.
        Timer* t = lookupTimer(hTimer);
        if (!t) {
            MFC_REPORT("hTimer is not valid handle", MD_ERR_INVALID_HANDLE);
            return 0;
        }
        catchUp();
        takeOut(t);
        t->nMode = kTimerModeSystem;
        t->bRunning = 1;
        putBack(t);
        rearm();
        return 1;
    }
    Timer* t = ownTimer(hTimer);
    if (!t)
        return 0;
    catchUp();
    takeOut(t);
    t->nMode = nMode;
    // Background mode counts regardless of owner state; any other mode counts only while the owner
    // is active.
    t->bRunning = (nMode == kTimerModeBackground || ownerState(t) == kProcStateActive) ? 1 : 0;
    putBack(t);
    rearm();
    return 1;
}

int32_t mfcTimer_getOverruns(MD_HANDLE hTimer)
{
    Timer* t = ownTimer(hTimer);
    return t ? t->nOverruns : -1;
}

int32_t mfcTimer_getPeriod(MD_HANDLE hTimer)
{
    Timer* t = ownTimer(hTimer);
    return t ? t->nPeriod : -1;
}

int32_t mfcTimer_getRemaining(MD_HANDLE hTimer)
{
    Timer* t = ownTimer(hTimer);
    if (!t)
        return -1;
    // An overdue running timer can read -1 or lower. Clearing the error lets a caller tell that
    // case from the failure path, which reports one.
    MFC_CLEAR_ERROR();
    if (!t->bInRunning)
        return t->nRemaining;
    // Adds the pending lag and the time since the last tick without storing anything, so the idle
    // step's lag is untouched.
    int64_t lag = g_lag + elapsedSinceUpdate(mhSys_getTickCount());
    return subtractClamped(t->nRemaining, lag > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(lag));
}

intptr_t mfcTimer_getUserData(MD_HANDLE hTimer)
{
    Timer* t = ownTimer(hTimer);
    return t ? t->nUserData : -1;
}

void mfcTimer_idleTick()
{
    // Nothing is due until the lag reaches the smallest remaining time: then
    // the step neither walks the list nor touches the platform timer.
    int32_t elapsed = advance();
    bool expired = false;
    if (elapsed > 0 && elapsed >= g_nextDue) {
        g_lag = 0;
        int32_t smallest = kTimerNoneRunningMs;
        Timer** link = &g_running;
        // Walks by pointer-to-link so a one-shot timer can be unlinked in place. A remaining time
        // of 1 or more is not yet due.
        while (Timer* t = *link) {
            t->nRemaining = subtractClamped(t->nRemaining, elapsed);
            if (t->nRemaining >= 1) {
                if (t->nRemaining < smallest)
                    smallest = t->nRemaining;
                link = &t->pRunLink;
                continue;
            }
            expired = true;
            if (!t->bRepeat) {
                // Fired before release so the queued notification still names a live handle, then
                // unlinked and freed.
                fire(t);
                *link = t->pRunLink;
                t->pRunLink = nullptr;
                t->bInRunning = false;
                releaseTimer(t);
                continue;
            }
            if (t->nPeriod <= 0) {
                // A periodic timer without a period fires once per step.
                t->nOverruns = 0;
                // Remaining 1 makes it due again on the next step with any elapsed time.
                t->nRemaining = 1;
            } else {
                // Periods missed: one division instead of a loop per period.
                int64_t behind = 1 - static_cast<int64_t>(t->nRemaining);  // >= 1
                int64_t periods = (behind + t->nPeriod - 1) / t->nPeriod;  // >= 1
                t->nRemaining = static_cast<int32_t>(t->nRemaining + periods * t->nPeriod);
                t->nOverruns = static_cast<int32_t>(periods - 1);
            }
            fire(t);
            if (t->nRemaining < smallest)
                smallest = t->nRemaining;
            link = &t->pRunLink;
        }
        g_nextDue = smallest;
    }
    // The wake-up timer is re-armed only when a timer expired.
    if (expired)
        rearm();
    // Posted events are dispatched on every step, whether or not a timer expired.
    mfcEvent_dispatch(0, 0, 0);
}
