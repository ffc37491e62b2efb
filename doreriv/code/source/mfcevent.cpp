/*
 * Keeps one queue of posted events in a fixed pool, delivers them to processes, and turns raw key
 * and touch input into events. A post appends its event, or puts it at the head, with the target
 * resolved when it is posted. mfcEvent_dispatch first sends an immediate event and then drains the
 * queue; a nesting flag makes only the outermost call drain. A key press exposes the pressed key
 * only while its KEY_PRESSED event is being sent, so long-press and repeat timers can be armed
 * only from that handler, and a release cancels both. Touch positions go through an integer
 * calibration and are packed into one word. mfcEvent_init must run before any post.
 */
#include "doreriv/code/source/mfcevent.h"

#include "doreriv/code/device/mh_hooks.h"
#include "doreriv/code/device/mpsys.h"
#include "doreriv/code/source/mfckernel.h"
#include "doreriv/code/source/mfcobjlink.h"
#include "doreriv/code/source/mfcprocess.h"
#include "doreriv/code/source/mfctimer.h"

#include <cstring>

namespace {
const char kSourceModule[] = "mfcevent";

struct QueuedEvent {
    MD_OBJ_NODE link;   // queue node, oldest first
    MD_HANDLE hTarget;  // 0 first accepting, 1 all, or a process handle
    int32_t nEvent;
    intptr_t pData;    // p1
    intptr_t nLength;  // p2; the byte length when the data is copied
    uint32_t nFlags;
};

// Backing store of the pool, so at most kEventPoolSize events can wait at once; a post beyond that
// fails with MD_ERR_MEMORY_FULL.
QueuedEvent g_eventStatic[kEventPoolSize];
MD_OBJ_POOL g_eventPool;
MD_OBJ_LINK g_queue;
// True while a dispatch is draining the queue; a nested dispatch sees it, delivers only its
// immediate event and leaves the draining to the outer call.
bool g_dispatching;

// Input state.
constexpr int32_t kNoKey = -1;
// Set only while mfcEvent_key sends KEY_PRESSED; setLongPress and setRepeat refuse to arm when it
// is kNoKey.
int32_t g_pressedKey = kNoKey;
struct {
    MD_HANDLE hTimer;
    int32_t nKey;
    int32_t nTime;
    MD_KEY_CALLBACK pfnCallback;
    intptr_t nValue;
} g_longPress;
struct {
    MD_HANDLE hTimer;
    int32_t nKey;
    int32_t nInterval;
    MD_KEY_CALLBACK pfnCallback;
    intptr_t nValue;
    int32_t nCount;
} g_repeat;
int32_t g_touchMode;
// Calibration coefficients, applied in mfcEvent_touch as X = (A*x + B*y + C + D/2) / D and Y =
// (E*x + F*y + G + D/2) / D. Their parameter order in mfcEvent_setCalibration is a, b, c, e, f, g,
// d.
int32_t g_calA, g_calB, g_calC, g_calE, g_calF, g_calG, g_calD;

// Handles in the range MD_PROC_FOREGROUND..MD_PROC_NEXT are symbolic and are turned into a process
// by the process module at this moment, so a posted event keeps the process that was meant when it
// was posted. 0, 1 and real process handles pass through unchanged.
MD_HANDLE resolveTarget(MD_HANDLE h)
{
    if (h >= MD_PROC_FOREGROUND && h <= MD_PROC_NEXT)
        return mfcProcess_resolveTarget(h);
    return h;
}

void release(QueuedEvent* e)
{
    if (e->nFlags & kEventFlagCopy)
        mfcKernel_free(reinterpret_cast<void*>(e->pData));
    mfcObjPool_free(&g_eventPool, e);
}

// Reads the successor before testing a record, because a match is unlinked and handed back to the
// pool, after which its link is no longer its own.
template <typename Match>
int removeWhere(Match match)
{
    int removed = 0;
    auto* e = static_cast<QueuedEvent*>(mfcObjLink_next(&g_queue, nullptr));
    while (e) {
        auto* next = reinterpret_cast<QueuedEvent*>(e->link.pNext);
        if (match(*e)) {
            mfcObjLink_remove(&g_queue, e);
            release(e);
            ++removed;
        }
        e = next;
    }
    return removed;
}

void killTimer(MD_HANDLE& h)
{
    if (h)
        mfcTimer_kill(h);
    h = 0;
}

// Reports through the armed callback when there is one, else posts MD_EVENT_LONG_PRESS with the
// key and the armed time to target 0; either way the long press is then disarmed.
void longPressExpired(MD_HANDLE, intptr_t)
{
    // One-shot: the timer is gone once it fired.
    g_longPress.hTimer = 0;
    if (g_longPress.pfnCallback)
        g_longPress.pfnCallback(g_longPress.nValue, g_longPress.nKey, g_longPress.nTime);
    else
        mfcEvent_post(0, MD_EVENT_LONG_PRESS, g_longPress.nKey, g_longPress.nTime, 0);
    g_longPress.pfnCallback = nullptr;
    g_longPress.nKey = kNoKey;
}

// The count starts at 1 for the first repeat, because setRepeat resets it to 0. It goes to the
// callback, or into a posted MD_EVENT_KEY_REPEAT, where the long press passes its time.
void repeatFired()
{
    ++g_repeat.nCount;
    if (g_repeat.pfnCallback)
        g_repeat.pfnCallback(g_repeat.nValue, g_repeat.nKey, g_repeat.nCount);
    else
        mfcEvent_post(0, MD_EVENT_KEY_REPEAT, g_repeat.nKey, g_repeat.nCount, 0);
}

void repeatPeriodic(MD_HANDLE, intptr_t)
{
    repeatFired();
}

// The first delay has passed, so this one-shot timer is gone. It is replaced by a timer created
// with 1 in the second argument and nInterval as its period, and later repeats come through
// repeatPeriodic.
void repeatFirst(MD_HANDLE, intptr_t)
{
    g_repeat.hTimer = 0;
    repeatFired();
    g_repeat.hTimer = mfcTimer_create(g_repeat.nInterval, 1, repeatPeriodic, 0);
    if (g_repeat.hTimer)
        mfcTimer_setMode(g_repeat.hTimer, kTimerModeMakeSystem);
}
}  // namespace

void mfcEvent_init()
{
    mfcObjPool_init(&g_eventPool, g_eventStatic, sizeof(QueuedEvent), kEventPoolSize);
    mfcObjLink_init(&g_queue, 0);
    mfcObjLink_setPool(&g_queue, &g_eventPool);
    g_dispatching = false;
    g_pressedKey = kNoKey;
    std::memset(&g_longPress, 0, sizeof g_longPress);
    std::memset(&g_repeat, 0, sizeof g_repeat);
    g_touchMode = 0;
    // Identity calibration: A = F = D = 1 and the rest 0 give X = (x + 0) / 1 = x and Y = y.
    g_calA = 1;
    g_calB = g_calC = g_calE = g_calG = 0;
    g_calF = 1;
    g_calD = 1;
}

void mfcEvent_term()
{
    // Events still queued at shutdown are never delivered; release also frees their private data
    // copies.
    while (auto* e = static_cast<QueuedEvent*>(mfcObjLink_removeHead(&g_queue)))
        release(e);
    mfcObjPool_term(&g_eventPool);
}

int mfcEvent_post(MD_HANDLE hTarget, int32_t nEvent, intptr_t pData, intptr_t nLength, uint32_t nFlags)
{
    auto* e = static_cast<QueuedEvent*>(mfcObjPool_alloc(&g_eventPool));
    if (!e) {
        MFC_REPORT("Could not create Event", MD_ERR_MEMORY_FULL);
        return 0;
    }
    // With kEventFlagCopy, nLength bytes at pData are copied into a kernel block, and the event
    // carries that block instead of the caller's pointer. A negative length copies nothing, and
    // nLength is stored unchanged. The block is freed after delivery, or when the event is
    // removed.
    if (nFlags & kEventFlagCopy) {
        size_t bytes = nLength > 0 ? static_cast<size_t>(nLength) : 0;
        void* copy = mfcKernel_alloc(bytes);
        if (!copy || (bytes && !pData)) {
            mfcKernel_free(copy);
            mfcObjPool_free(&g_eventPool, e);
            MFC_REPORT("Could not alloc memory to copy", MD_ERR_MEMORY_FULL);
            return 0;
        }
        if (bytes)
            std::memcpy(copy, reinterpret_cast<const void*>(pData), bytes);
        pData = reinterpret_cast<intptr_t>(copy);
    }
    e->hTarget = resolveTarget(hTarget);
    e->nEvent = nEvent;
    e->pData = pData;
    e->nLength = nLength;
    e->nFlags = nFlags;
    // A front event comes before everything already queued, so the next drain delivers it first.
    if (nFlags & kEventFlagFront)
        mfcObjLink_addHead(&g_queue, e);
    else
        mfcObjLink_addTail(&g_queue, e);
    return 1;
}

int mfcEvent_remove(MD_HANDLE hTarget, int32_t nEvent)
{
    // The target is resolved exactly as a post resolves it, so a symbolic handle matches the
    // events posted with it. MD_PROC_INVALID matches every target, and event -1 matches every id.
    MD_HANDLE target = resolveTarget(hTarget);
    return removeWhere([&](const QueuedEvent& e) {
        return (target == MD_PROC_INVALID || e.hTarget == target) && (nEvent == -1 || e.nEvent == nEvent);
    });
}

void mfcEvent_removeExact(MD_HANDLE hTarget, int32_t nEvent, intptr_t pData, intptr_t nLength)
{
    // Unlike mfcEvent_remove, the target is compared as given, without resolving a symbolic
    // handle.
    removeWhere([&](const QueuedEvent& e) {
        return e.hTarget == hTarget && e.nEvent == nEvent && e.pData == pData && e.nLength == nLength;
    });
}

int32_t mfcEvent_count()
{
    return g_queue.nCount;
}

int mfcEvent_getAt(int32_t nIndex, MD_HANDLE* pOutTarget, int32_t* pOutEvent, intptr_t* pOutData, intptr_t* pOutLength,
                   uint32_t* pOutFlags)
{
    // Index 0 is the queue head: the oldest event, or the latest one posted with kEventFlagFront.
    if (nIndex < 0 || nIndex >= g_queue.nCount) {
        MFC_REPORT("nIndex is out of range", MD_ERR_OUT_OF_RANGE);
        return 0;
    }
    auto* e = static_cast<QueuedEvent*>(mfcObjLink_getAt(&g_queue, nIndex));
    if (!e)
        return 0;
    if (pOutTarget)
        *pOutTarget = e->hTarget;
    if (pOutEvent)
        *pOutEvent = e->nEvent;
    if (pOutData)
        *pOutData = e->pData;
    if (pOutLength)
        *pOutLength = e->nLength;
    if (pOutFlags)
        *pOutFlags = e->nFlags;
    return 1;
}

int mfcEvent_inputControl(intptr_t a, intptr_t b, intptr_t c)
{
    return mhSys_inputControl(a, b, c);
}

void mfcEvent_dispatch(int32_t nEvent, intptr_t p1, intptr_t p2)
{
    // The immediate event always goes to target 0 at once, even inside a nested dispatch; only
    // queued events wait for the outermost drain.
    mfcProcess_send(0, nEvent, p1, p2);
    if (g_dispatching)
        return;
    g_dispatching = true;
    // Events that handlers post during the drain are appended to the same queue and delivered by
    // this loop before it ends.
    while (auto* e = static_cast<QueuedEvent*>(mfcObjLink_removeHead(&g_queue))) {
        // Copy out first: the handler may post, and the record is recycled.
        QueuedEvent copy = *e;
        mfcObjPool_free(&g_eventPool, e);
        mfcProcess_send(copy.hTarget, copy.nEvent, copy.pData, copy.nLength);
        if (copy.nFlags & kEventFlagCopy)
            mfcKernel_free(reinterpret_cast<void*>(copy.pData));
    }
    // Runs once per complete drain, after the queue is empty.
    mpSys_endOfDispatch();
    g_dispatching = false;
}

void mfcEvent_key(int32_t nKey, int32_t bPressed)
{
    if (bPressed) {
        // Exposes the key only for the duration of the KEY_PRESSED send; afterwards, the dispatch
        // with event 0 delivers nothing immediate and drains what the handlers posted.
        g_pressedKey = nKey;
        mfcProcess_send(0, MD_EVENT_KEY_PRESSED, nKey, 0);
        g_pressedKey = kNoKey;
        mfcEvent_dispatch(0, 0, 0);
    } else {
        // The timers are cancelled before the release is delivered, so neither a long press nor a
        // repeat can fire after the key went up.
        mfcEvent_cancelLongPress();
        mfcEvent_cancelRepeat();
        mfcEvent_dispatch(MD_EVENT_KEY_RELEASED, nKey, 0);
    }
}

void mfcEvent_touch(int32_t nAction, int32_t x, int32_t y)
{
    int32_t px = x, py = y;
    // Only mode 0 calibrates; any other mode passes the raw coordinates on. Worked example: A = 2,
    // D = 4, x = 10 gives (20 + 0 + 0 + 2) / 4 = 5. A negative result becomes 0, and a larger one
    // keeps its low 16 bits.
    if (g_touchMode == 0) {
        int64_t d = g_calD;
        int64_t X = (static_cast<int64_t>(g_calA) * x + static_cast<int64_t>(g_calB) * y + g_calC + d / 2) / d;
        int64_t Y = (static_cast<int64_t>(g_calE) * x + static_cast<int64_t>(g_calF) * y + g_calG + d / 2) / d;
        px = X < 0 ? 0 : static_cast<int32_t>(X & 0xFFFF);
        py = Y < 0 ? 0 : static_cast<int32_t>(Y & 0xFFFF);
    }
    // x goes in the low half and y in the high half: px = 100, py = 200 give 0x00C80064.
    intptr_t position = static_cast<intptr_t>(static_cast<uint32_t>(px & 0xFFFF) | static_cast<uint32_t>(py & 0xFFFF)
                                                                                       << 16);
    mfcEvent_dispatch(MD_EVENT_TOUCH, nAction, position);
}

int mfcEvent_setLongPress(int32_t nTimeMs, MD_KEY_CALLBACK pfnCallback, intptr_t nValue)
{
    if (g_pressedKey == kNoKey) {
        MFC_REPORT("Currently there is no pressed key", MD_ERR_ERROR);
        return 0;
    }
    // Killing the running timer first keeps at most one long-press timer. If creation then fails,
    // the key and callback stay recorded with no timer to fire them.
    killTimer(g_longPress.hTimer);
    g_longPress.nKey = g_pressedKey;
    g_longPress.nTime = nTimeMs;
    g_longPress.pfnCallback = pfnCallback;
    g_longPress.nValue = nValue;
    // Created with 0 in the second argument; longPressExpired treats the timer as gone once it
    // fired.
    g_longPress.hTimer = mfcTimer_create(nTimeMs, 0, longPressExpired, 0);
    if (!g_longPress.hTimer)
        return 0;
    mfcTimer_setMode(g_longPress.hTimer, kTimerModeMakeSystem);
    return 1;
}

void mfcEvent_cancelLongPress()
{
    killTimer(g_longPress.hTimer);
    g_longPress.pfnCallback = nullptr;
    g_longPress.nKey = kNoKey;
}

int mfcEvent_setRepeat(int32_t nFirstDelayMs, int32_t nIntervalMs, MD_KEY_CALLBACK pfnCallback, intptr_t nValue)
{
    if (g_pressedKey == kNoKey) {
        MFC_REPORT("Currently there is no pressed key", MD_ERR_ERROR);
        return 0;
    }
    killTimer(g_repeat.hTimer);
    g_repeat.nKey = g_pressedKey;
    g_repeat.nInterval = nIntervalMs;
    g_repeat.pfnCallback = pfnCallback;
    g_repeat.nValue = nValue;
    g_repeat.nCount = 0;
    // The first delay runs on its own one-shot timer (repeatFirst), which then switches to the
    // periodic interval; the count restarts at 0 with each call.
    g_repeat.hTimer = mfcTimer_create(nFirstDelayMs, 0, repeatFirst, 0);
    if (!g_repeat.hTimer)
        return 0;
    mfcTimer_setMode(g_repeat.hTimer, kTimerModeMakeSystem);
    return 1;
}

void mfcEvent_cancelRepeat()
{
    killTimer(g_repeat.hTimer);
    g_repeat.pfnCallback = nullptr;
    g_repeat.nKey = kNoKey;
}

// Only timers that are currently armed are paused or resumed; a disarmed handle is 0 and is
// skipped.
void mfcEvent_pauseKeyTimers()
{
    if (g_longPress.hTimer)
        mfcTimer_pause(g_longPress.hTimer);
    if (g_repeat.hTimer)
        mfcTimer_pause(g_repeat.hTimer);
}

void mfcEvent_resumeKeyTimers()
{
    if (g_longPress.hTimer)
        mfcTimer_resume(g_longPress.hTimer);
    if (g_repeat.hTimer)
        mfcTimer_resume(g_repeat.hTimer);
}

void mfcEvent_setTouchMode(int32_t nMode)
{
    g_touchMode = nMode;
}

void mfcEvent_setCalibration(int32_t a, int32_t b, int32_t c, int32_t e, int32_t f, int32_t g, int32_t d)
{
    // A zero divisor is ignored, keeping the previous calibration, because mfcEvent_touch divides
    // by D.
    if (d == 0)
        return;
    g_calA = a;
    g_calB = b;
    g_calC = c;
    g_calE = e;
    g_calF = f;
    g_calG = g;
    g_calD = d;
}
