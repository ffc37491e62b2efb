/*
 * Runs the framework's processes. Each is a pooled record with a handle, an owner and sub-process
 * chain, resources created on demand, and a priority that places it in the foreground stack, the
 * service list or the module list. mfcProcess_send is the entry for events: route either delivers
 * user events to handlers or carries out start, terminate, activate and deactivate. Those
 * lifecycle events move processes between lists, change their states and the foreground, and send
 * follow-up events. Callbacks queued during an event run after it in runCallbacks. g_currentProc
 * tracks whose handler or callback is running, and the resource and exit-handler calls act on it.
 */
#include "doreriv/code/source/mfcprocess.h"

#include "doreriv/code/device/mh_hooks.h"
#include "doreriv/code/device/mpsys.h"
#include "doreriv/code/source/mfcapitable.h"
#include "doreriv/code/source/mfcapplication.h"
#include "doreriv/code/source/mfcdb.h"
#include "doreriv/code/source/mfcevent.h"
#include "doreriv/code/source/mfcfilesys.h"
#include "doreriv/code/source/mfchandle.h"
#include "doreriv/code/source/mfcheap.h"
#include "doreriv/code/source/mfckernel.h"
#include "doreriv/code/source/mfcobjlink.h"
#include "doreriv/code/source/mfcstatem.h"
#include "doreriv/code/source/mfcstring.h"
#include "doreriv/code/source/mfctimer.h"

#include <cstring>
#include <initializer_list>

namespace {
const char kSourceModule[] = "mfcprocess";

constexpr uint32_t kProcessMagic = 0x50524F43;  // "PROC"
// Sixteen records come from the static array; further processes overflow to the kernel heap
// through the pool.
constexpr uint32_t kProcessPoolSize = 16;
constexpr uint32_t kCallbackPoolSize = 8192;

// Kept per process in a singly linked chain, newest first; destroy runs and frees each one.
struct ExitHandler {
    intptr_t nKey;
    intptr_t nArg;
    MD_EXIT_HANDLER pfnHandler;
    ExitHandler* pNext;
};

struct Process {
    // Must be the first member: the list code treats a Process pointer as its node, and the pool
    // keeps its tag in the first word.
    MD_OBJ_NODE link;  // node of one of the three process lists
    // Holds kProcessMagic while the process is alive and is cleared by destroy, so lookup rejects
    // handles of destroyed records.
    uint32_t nMagic;
    MD_HANDLE hProc;
    MD_HANDLE hApp;
    Process* pOwner;
    // An owner has at most one sub-process, so owners and subs form a single chain.
    Process* pSub;
    void* pCode;
    void* pData;
    MD_APP_INIT pfnInit;
    MD_EVENT_HANDLER pfnHandler;
    int32_t nPriority;  // 0 application, > 0 service, < 0 module
    MD_WCHAR szName[kProcessNameUnits];
    int32_t nState;
    MD_OBJ_LINK* pList;  // the list the process is in, or null
    MD_TIMER_MGR* pTimerMgr;
    MD_HEAP hHeap;
    void* pFileCtx;
    void* pDbCtx;
    void* pStateMgr;
    ExitHandler* pExitHandlers;
};

// A deferred call queued by mfcProcess_queueCallback and run by runCallbacks; link must stay first
// for the same reason as in Process.
struct Callback {
    MD_OBJ_NODE link;
    MD_HANDLE hOwner;
    MD_CALLBACK pfnCallback;
    MD_HANDLE hHandle;
    intptr_t nUserData;
};

Process g_processStatic[kProcessPoolSize];
MD_OBJ_POOL g_processPool;
MD_OBJ_LINK g_foreground;  // normal applications; head = front
MD_OBJ_LINK g_services;    // priority > 0, falling priority
MD_OBJ_LINK g_modules;     // priority < 0, falling priority
// g_foregroundProc is the process last reported to mpSys_foregroundChanged. g_currentProc is set
// by callHandler, runCallbacks and mfcProcess_setCurrent.
Process* g_foregroundProc;
Process* g_currentProc;

Callback g_callbackStatic[kCallbackPoolSize];
MD_OBJ_POOL g_callbackPool;
MD_OBJ_LINK g_callbacks;  // newest first

Process* nextOf(Process* p)
{
    return reinterpret_cast<Process*>(p->link.pNext);
}
Process* prevOf(Process* p)
{
    return reinterpret_cast<Process*>(p->link.pPrev);
}
Process* headOf(MD_OBJ_LINK* list)
{
    return reinterpret_cast<Process*>(list->pHead);
}
Process* tailOf(MD_OBJ_LINK* list)
{
    return reinterpret_cast<Process*>(list->pTail);
}

MD_HANDLE handleOf(Process* p)
{
    return p ? p->hProc : 0;
}

// Looks a real process handle up (no special values); null when invalid.
Process* lookup(MD_HANDLE h)
{
    // MD_PROC_INVALID and values up to MD_PROC_NEXT are special targets, never real handles.
    if (h == 0 || h == MD_PROC_INVALID || h <= MD_PROC_NEXT)
        return nullptr;
    auto* p = static_cast<Process*>(mfcHandle_get(h));
    return (p && p->nMagic == kProcessMagic) ? p : nullptr;
}

// Resolves special values 2-5, then looks the handle up.
Process* resolve(MD_HANDLE h)
{
    return lookup(mfcProcess_resolveTarget(h));
}

Process* topOwner(Process* p)
{
    while (p->pOwner)
        p = p->pOwner;
    return p;
}

Process* deepestSub(Process* p)
{
    while (p->pSub)
        p = p->pSub;
    return p;
}

// True when p is base, one of base's owners, or one of its subs.
bool inFamily(Process* base, Process* p)
{
    for (Process* o = base; o; o = o->pOwner)
        if (o == p)
            return true;
    for (Process* s = base->pSub; s; s = s->pSub)
        if (s == p)
            return true;
    return false;
}

void leaveList(Process* p)
{
    // Processes not yet started, or already taken out, have pList null, so this does nothing for
    // them.
    if (p->pList) {
        mfcObjLink_remove(p->pList, p);
        p->pList = nullptr;
    }
}

// Both moves keep pList in step with the list that actually holds the process.
void moveToHead(Process* p)
{
    leaveList(p);
    mfcObjLink_addHead(&g_foreground, p);
    p->pList = &g_foreground;
}

void moveToTail(Process* p)
{
    leaveList(p);
    mfcObjLink_addTail(&g_foreground, p);
    p->pList = &g_foreground;
}

// Inserts by falling priority, after all processes of equal or higher priority.
void insertByPriority(MD_OBJ_LINK* list, Process* p)
{
    // Example: with priorities 5, 3, 3, 1, a new 3 stops at the 1, so it goes after both 3s. A
    // null stop point appends at the tail.
    Process* before = headOf(list);
    while (before && before->nPriority >= p->nPriority)
        before = nextOf(before);
    mfcObjLink_insertBefore(list, p, before);
    p->pList = list;
}

int32_t callHandler(Process* p, int32_t nEvent, intptr_t p1, intptr_t p2)
{
    // Set before the null check, so the process counts as current even without a handler.
    g_currentProc = p;
    if (!p->pfnHandler)
        return 0;
    return p->pfnHandler(nEvent, p1, p2);
}

void setState(Process* p, int32_t state)
{
    // Repeating a state does nothing, so timers are not restarted or stopped twice.
    if (p->nState == state)
        return;
    p->nState = state;
    if (!p->pTimerMgr)
        return;
    if (state == kProcStateTerminated)
        mfcTimer_removeManager(p->pTimerMgr);
    else if (state == kProcStateActive)
        mfcTimer_restartManager(p->pTimerMgr);
    else if (state == kProcStateBackground)
        mfcTimer_stopManager(p->pTimerMgr);
}

void sendToBackground(Process* p, Process* cause)
{
    // The background event carries the handle of the process taking over; the heap's empty regions
    // are released before the timers stop.
    callHandler(p, MD_EVENT_BACKGROUND, static_cast<intptr_t>(handleOf(cause)), 0);
    if (p->hHeap)
        mfcHeap_releaseEmptyRegions(p->hHeap);
    setState(p, kProcStateBackground);
}

// Moves the top owner (priority 0) and then each priority-0 process of its
// sub-process chain to the head of the foreground stack.
void bringFamilyToFront(Process* p)
{
    // Example: A owns B and B owns C, all with priority 0. A, then B, then C are moved to the
    // head, leaving C, B, A at the front.
    Process* top = topOwner(p);
    if (top->nPriority == 0)
        moveToHead(top);
    for (Process* s = top->pSub; s; s = s->pSub)
        if (s->nPriority == 0)
            moveToHead(s);
}

void setForeground(Process* p)
{
    g_foregroundProc = p;
    mpSys_foregroundChanged(handleOf(p));
}

// Frees every resource, runs the exit handlers and returns the record to the pool. The caller must
// take the process out of its list first, because the record goes back to the pool.
void destroy(Process* p)
{
    if (p->pStateMgr)
        mfcState_destroyManager(p->pStateMgr);
    if (p->pDbCtx)
        mfcDb_destroyContext(p->pDbCtx);
    if (p->pFileCtx)
        mfcFileMgr_destroy(static_cast<MD_FILE_MANAGER*>(p->pFileCtx));
    if (p->hHeap)
        mfcHeap_destroy(p->hHeap);
    if (p->pTimerMgr)
        mfcTimer_destroyManager(p->pTimerMgr);
    p->pStateMgr = p->pDbCtx = p->pFileCtx = nullptr;
    p->hHeap = nullptr;
    p->pTimerMgr = nullptr;
    // Exit handlers run newest first with the process still current.
    while (ExitHandler* e = p->pExitHandlers) {
        p->pExitHandlers = e->pNext;
        if (e->pfnHandler)
            e->pfnHandler(e->nArg);
        mfcKernel_free(e);
    }
    mfcKernel_free(p->pCode);
    mfcKernel_free(p->pData);
    if (p->hApp)
        mfcApp_destroyRecord(p->hApp);
    // Detaching from the owner lets doTerminate's deepestSub loop reach the next sub, and lets the
    // owner take a new one.
    if (p->pOwner && p->pOwner->pSub == p)
        p->pOwner->pSub = nullptr;
    if (g_currentProc == p)
        g_currentProc = nullptr;
    if (g_foregroundProc == p)
        g_foregroundProc = nullptr;
    // Cleared before the handle is freed so any lookup through the old handle fails.
    p->nMagic = 0;
    mfcHandle_free(p->hProc);
    mfcObjPool_free(&g_processPool, p);
}

// Services and modules only join their priority list; priority-0 processes also take the
// foreground. The init entry runs after the state is set and its result replaces the event
// handler, so START goes to that handler.
void doStart(Process* p, intptr_t p1, intptr_t p2)
{
    if (p->nPriority > 0) {
        insertByPriority(&g_services, p);
        setState(p, kProcStateService);
    } else if (p->nPriority < 0) {
        insertByPriority(&g_modules, p);
        setState(p, kProcStateModule);
    } else {
        if (p->pOwner)
            callHandler(p->pOwner, MD_EVENT_SUBPROCESS_STARTED, static_cast<intptr_t>(p->hProc), 0);
        // The previous foreground process gets its background event before the new family is
        // moved.
        if (g_foregroundProc && g_foregroundProc != p)
            sendToBackground(g_foregroundProc, p);
        bringFamilyToFront(p);
        if (!p->pList)
            moveToHead(p);
        setState(p, kProcStateActive);
        setForeground(p);
    }
    if (p->pfnInit)
        p->pfnHandler = p->pfnInit(mfcApiTable);
    callHandler(p, MD_EVENT_START, p1, p2);
}

void doTerminate(Process* p, intptr_t p1, intptr_t p2)
{
    // Sub-processes go first, deepest first.
    while (p->pSub) {
        // destroy clears the owner's pSub, so each pass finds a shallower sub until none is left.
        Process* sub = deepestSub(p);
        callHandler(sub, MD_EVENT_SUBPROCESS_TERMINATING, 0, 0);
        // The sub's pending events are dropped so none reaches the destroyed record.
        mfcEvent_remove(sub->hProc, -1);
        leaveList(sub);
        setState(sub, kProcStateTerminated);
        destroy(sub);
    }
    // Saved for the FOREGROUND event sent to the successor, since destroy frees the handle.
    MD_HANDLE hTerminated = p->hProc;
    callHandler(p, MD_EVENT_TERMINATE, p1, p2);
    mfcEvent_remove(p->hProc, -1);
    leaveList(p);
    setState(p, kProcStateTerminated);
    if (g_foregroundProc == p)
        g_foregroundProc = nullptr;
    // When the new head differs from the foreground, the deepest sub of the head's family becomes
    // active and is told which process ended.
    Process* head = headOf(&g_foreground);
    if (head != g_foregroundProc) {
        if (head) {
            Process* front = deepestSub(head);
            setState(front, kProcStateActive);
            setForeground(front);
            callHandler(front, MD_EVENT_FOREGROUND, static_cast<intptr_t>(hTerminated), 0);
        } else {
            setForeground(nullptr);
        }
    }
    destroy(p);
}

void doActivate(Process* target, intptr_t p1, intptr_t p2)
{
    // Nothing happens when the target's family already has the foreground.
    Process* front = deepestSub(target);
    if (front == g_foregroundProc)
        return;
    if (g_foregroundProc)
        sendToBackground(g_foregroundProc, target);
    bringFamilyToFront(target);
    setState(front, kProcStateActive);
    setForeground(front);
    callHandler(front, MD_EVENT_ACTIVATE, p1, p2);
}

void doDeactivate(Process* target, intptr_t p1, intptr_t p2)
{
    Process* front = deepestSub(target);
    // Only the foreground process can be deactivated, and only when another process follows it in
    // the stack.
    if (front != g_foregroundProc || !front->pList)
        return;
    Process* successor = nextOf(front);
    if (!successor)
        return;
    callHandler(front, MD_EVENT_DEACTIVATE, p1, p2);
    if (front->hHeap)
        mfcHeap_releaseEmptyRegions(front->hHeap);
    // front and then each priority-0 owner go to the tail, so the family keeps its deepest-first
    // order at the back.
    moveToTail(front);
    for (Process* o = front->pOwner; o; o = o->pOwner)
        if (o->nPriority == 0)
            moveToTail(o);
    setState(front, kProcStateBackground);
    setState(successor, kProcStateActive);
    setForeground(successor);
    // The FOREGROUND event carries the deactivated target's handle.
    callHandler(successor, MD_EVENT_FOREGROUND, static_cast<intptr_t>(target->hProc), 0);
}

int32_t route(MD_HANDLE hTarget, int32_t nEvent, intptr_t p1, intptr_t p2)
{
    // Event 0 is ignored. User events go to handlers; below MD_EVENT_USER only the four lifecycle
    // events act, and any other event returns 0.
    if (nEvent == 0)
        return 0;
    if (nEvent >= MD_EVENT_USER) {
        // Target 0 offers the event to the services in priority order until one returns nonzero,
        // then to the foreground head; modules never see it.
        if (hTarget == 0) {
            for (Process* s = headOf(&g_services); s;) {
                // next is read before the call in case the handler takes s out of the list.
                Process* next = nextOf(s);
                int32_t result = callHandler(s, nEvent, p1, p2);
                if (result)
                    return result;
                s = next;
            }
            Process* head = headOf(&g_foreground);
            return head ? callHandler(head, nEvent, p1, p2) : 0;
        }
        // MD_PROC_ALL reaches every service and every foreground process and ignores their
        // results.
        if (hTarget == MD_PROC_ALL) {
            for (Process* s = headOf(&g_services); s;) {
                Process* next = nextOf(s);
                callHandler(s, nEvent, p1, p2);
                s = next;
            }
            for (Process* f = headOf(&g_foreground); f;) {
                Process* next = nextOf(f);
                callHandler(f, nEvent, p1, p2);
                f = next;
            }
            return 1;
        }
        Process* p = resolve(hTarget);
        if (!p)
            return 0;  // a stale or invalid target is dropped
        return callHandler(p, nEvent, p1, p2);
    }
    Process* p = resolve(hTarget);
    if (!p)
        return 0;
    switch (nEvent) {
    case MD_EVENT_START:
        // START acts only on a process still in the created state, so a repeated START does
        // nothing.
        if (p->nState == kProcStateCreated)
            doStart(p, p1, p2);
        return 1;
    case MD_EVENT_TERMINATE:
        doTerminate(p, p1, p2);
        return 1;
    case MD_EVENT_ACTIVATE:
        doActivate(p, p1, p2);
        return 1;
    case MD_EVENT_DEACTIVATE:
        doDeactivate(p, p1, p2);
        return 1;
    default:
        return 0;
    }
}

void runCallbacks()
{
    // Runs until the queue is empty, including callbacks queued by callbacks. Each entry is copied
    // and freed before its call, so the slot can be reused meanwhile. Queueing adds at the head,
    // so the newest callback runs first.
    while (auto* cb = static_cast<Callback*>(mfcObjLink_removeHead(&g_callbacks))) {
        Callback copy = *cb;
        mfcObjPool_free(&g_callbackPool, cb);
        // A stale owner leaves no current process while the callback runs.
        Process* owner = lookup(copy.hOwner);
        g_currentProc = owner;
        if (copy.pfnCallback)
            copy.pfnCallback(copy.hHandle, copy.nUserData);
    }
}

void clearList(MD_OBJ_LINK* list)
{
    // Destroys without sending events; pList is cleared first because destroy expects the process
    // to be out of its list.
    while (auto* p = static_cast<Process*>(mfcObjLink_removeHead(list))) {
        p->pList = nullptr;
        destroy(p);
    }
}

void copyName(MD_WCHAR* dst, const MD_WCHAR* src)
{
    // Copies at most kProcessNameUnits - 1 units and always terminates; a null name gives an empty
    // one.
    int i = 0;
    if (src)
        for (; i < kProcessNameUnits - 1 && src[i]; ++i)
            dst[i] = src[i];
    dst[i] = 0;
}
}  // namespace

void mfcProcess_init()
{
    // The process lists are doubly linked so prevOf works, and setting the pool lets list teardown
    // return records to it.
    mfcObjPool_init(&g_processPool, g_processStatic, sizeof(Process), kProcessPoolSize);
    for (MD_OBJ_LINK* list : {&g_foreground, &g_services, &g_modules}) {
        mfcObjLink_init(list, 1);
        mfcObjLink_setPool(list, &g_processPool);
    }
    mfcObjPool_init(&g_callbackPool, g_callbackStatic, sizeof(Callback), kCallbackPoolSize);
    // The callback queue is singly linked because it is only added to and taken from at the head.
    mfcObjLink_init(&g_callbacks, 0);
    mfcObjLink_setPool(&g_callbacks, &g_callbackPool);
    g_foregroundProc = nullptr;
    g_currentProc = nullptr;
}

void mfcProcess_term()
{
    // Every process is destroyed without events before the pools are released, so this must follow
    // every other use.
    clearList(&g_foreground);
    clearList(&g_services);
    clearList(&g_modules);
    mfcObjLink_term(&g_callbacks);
    mfcObjPool_term(&g_callbackPool);
    mfcObjPool_term(&g_processPool);
    g_foregroundProc = nullptr;
    g_currentProc = nullptr;
}

MD_HANDLE mfcProcess_create(MD_HANDLE hApp, MD_HANDLE hOwner, const MD_WCHAR* pcszName, void* pCode, void* pData,
                            MD_APP_INIT pfnInit, MD_EVENT_HANDLER pfnHandler, int32_t nPriority)
{
    auto* p = static_cast<Process*>(mfcObjPool_alloc(&g_processPool));
    if (!p) {
        MFC_REPORT("No more available process", MD_ERR_MEMORY_FULL);
        return 0;
    }
    // The pool tag in the first word is kept across the memset, since mfcObjPool_free reads it to
    // route the record.
    uintptr_t tag = p->link.nTag;
    std::memset(p, 0, sizeof *p);
    p->link.nTag = tag;
    p->hProc = mfcHandle_alloc(p);
    if (!p->hProc) {
        mfcObjPool_free(&g_processPool, p);
        MFC_REPORT("No more available process handle", MD_ERR_MEMORY_FULL);
        return 0;
    }
    p->nMagic = kProcessMagic;
    p->hApp = hApp;
    p->pCode = pCode;
    p->pData = pData;
    p->pfnInit = pfnInit;
    p->pfnHandler = pfnHandler;
    p->nPriority = nPriority;
    p->nState = kProcStateCreated;
    copyName(p->szName, pcszName);
    // A bad owner, or one that already has a sub, is reported, but the process is still created
    // without an owner.
    if (hOwner) {
        Process* owner = lookup(hOwner);
        if (!owner)
            MFC_REPORT("hOwner is not valid handle", MD_ERR_MISMATCH_INFO);
        else if (owner->pSub)
            MFC_REPORT("hOwner already has a sub process", MD_ERR_MISMATCH_INFO);
        else {
            owner->pSub = p;
            p->pOwner = owner;
        }
    }
    // The process joins no list until START, so list-based searches do not see it until then.
    return p->hProc;
}

MD_HANDLE mfcProcess_resolveTarget(MD_HANDLE hValue)
{
    // Example: MD_PROC_NEXT gives the process after the current one in its own list, or 0 when the
    // current process is in no list or is last.
    switch (hValue) {
    case MD_PROC_FOREGROUND:
        return handleOf(g_foregroundProc);
    case MD_PROC_CURRENT:
        return handleOf(g_currentProc);
    case MD_PROC_PREV:
        return (g_currentProc && g_currentProc->pList) ? handleOf(prevOf(g_currentProc)) : 0;
    case MD_PROC_NEXT:
        return (g_currentProc && g_currentProc->pList) ? handleOf(nextOf(g_currentProc)) : 0;
    default:
        return hValue;
    }
}

MD_HANDLE mfcProcess_find(MD_HANDLE hBase, int32_t enFind)
{
    // The error is cleared first, and queries that need no base are answered before hBase is
    // checked.
    MFC_CLEAR_ERROR();
    switch (enFind) {
    case MD_FIND_FOREGROUND:
        return handleOf(g_foregroundProc);
    case MD_FIND_CURRENT:
        return handleOf(g_currentProc);
    case MD_FIND_FIRST_SERVICE:
        return handleOf(headOf(&g_services));
    case MD_FIND_LAST_SERVICE:
        return handleOf(tailOf(&g_services));
    case MD_FIND_FIRST_MODULE:
        return handleOf(headOf(&g_modules));
    case MD_FIND_LAST_MODULE:
        return handleOf(tailOf(&g_modules));
    case MD_FIND_FOREGROUND_NEXT:
        return (g_foregroundProc && g_foregroundProc->pList) ? handleOf(nextOf(g_foregroundProc)) : 0;
    case MD_FIND_FOREGROUND_LAST:
        return handleOf(tailOf(&g_foreground));
    default:
        break;
    }
    Process* base = resolve(hBase);
    if (!base) {
        MFC_REPORT("hBase is invalid handle", MD_ERR_INVALID_HANDLE);
        return 0;
    }
    switch (enFind) {
    case MD_FIND_PREV:
        return base->pList ? handleOf(prevOf(base)) : 0;
    case MD_FIND_NEXT:
        return base->pList ? handleOf(nextOf(base)) : 0;
    case MD_FIND_TOP_OWNER:
        return handleOf(topOwner(base));
    case MD_FIND_OWNER:
        return handleOf(base->pOwner);
    case MD_FIND_SUB:
        return handleOf(base->pSub);
    case MD_FIND_DEEPEST_SUB:
        return handleOf(deepestSub(base));
    // Strangers are the nearest neighbours in base's list that are not base, its owners or its
    // subs.
    case MD_FIND_PREV_STRANGER:
        if (!base->pList)
            return 0;
        for (Process* p = prevOf(base); p; p = prevOf(p))
            if (!inFamily(base, p))
                return p->hProc;
        return 0;
    case MD_FIND_NEXT_STRANGER:
        if (!base->pList)
            return 0;
        for (Process* p = nextOf(base); p; p = nextOf(p))
            if (!inFamily(base, p))
                return p->hProc;
        return 0;
    default:
        return 0;
    }
}

MD_HANDLE mfcProcess_findByName(const MD_WCHAR* pcszName)
{
    if (!pcszName)
        return 0;
    // Searches services, then the foreground stack, then modules; the first name match wins.
    for (MD_OBJ_LINK* list : {&g_services, &g_foreground, &g_modules})
        for (Process* p = headOf(list); p; p = nextOf(p))
            if (mfcWStr_cmp(p->szName, pcszName) == 0)
                return p->hProc;
    return 0;
}

int32_t mfcProcess_count(MD_HANDLE hBase, int32_t enProcNum)
{
    auto ownersOf = [](Process* p) {
        int32_t n = 0;
        for (Process* o = p->pOwner; o; o = o->pOwner)
            ++n;
        return n;
    };
    switch (enProcNum) {
    case MD_COUNT_ALL:
        return g_foreground.nCount + g_services.nCount + g_modules.nCount;
    // Example: a foreground C with owners B and A counts 3; with five processes in the foreground
    // stack, REST gives 2.
    case MD_COUNT_FOREGROUND_OWNERS:
        return g_foregroundProc ? 1 + ownersOf(g_foregroundProc) : 0;
    case MD_COUNT_FOREGROUND_REST:
        return g_foreground.nCount - (g_foregroundProc ? 1 + ownersOf(g_foregroundProc) : 0);
    default:
        break;
    }
    // Negative values and values past MD_COUNT_SUBS are rejected; the default branch below handles
    // MD_COUNT_SUBS.
    if (enProcNum > MD_COUNT_SUBS || enProcNum < 0) {
        MFC_REPORT("enProcNum is not supported", MD_ERR_MISMATCH_INFO);
        return -1;
    }
    Process* base = resolve(hBase);
    if (!base) {
        MFC_REPORT("hBase is not valid handle", MD_ERR_INVALID_HANDLE);
        return -1;
    }
    int32_t n = 0;
    switch (enProcNum) {
    case MD_COUNT_BEFORE:
        if (base->pList)
            for (Process* p = prevOf(base); p; p = prevOf(p))
                ++n;
        return n;
    case MD_COUNT_AFTER:
        if (base->pList)
            for (Process* p = nextOf(base); p; p = nextOf(p))
                ++n;
        return n;
    case MD_COUNT_OWNERS:
        return ownersOf(base);
    default:
        // Counts the sub chain below base, not base itself.
        for (Process* s = base->pSub; s; s = s->pSub)
            ++n;
        return n;
    }
}

intptr_t mfcProcess_getInfo(MD_HANDLE hProc, int32_t enProcInfo)
{
    // Returns -1 for a bad handle or an unknown key.
    Process* p = resolve(hProc);
    if (!p) {
        MFC_REPORT("hProc is not valid handle", MD_ERR_INVALID_HANDLE);
        return -1;
    }
    switch (enProcInfo) {
    case MD_INFO_APP:
        return static_cast<intptr_t>(p->hApp);
    case MD_INFO_OWNER:
        return static_cast<intptr_t>(handleOf(p->pOwner));
    case MD_INFO_SUB:
        return static_cast<intptr_t>(handleOf(p->pSub));
    case MD_INFO_CODE:
        return reinterpret_cast<intptr_t>(p->pCode);
    case MD_INFO_DATA:
        return reinterpret_cast<intptr_t>(p->pData);
    case MD_INFO_HANDLER:
        return reinterpret_cast<intptr_t>(p->pfnHandler);
    case MD_INFO_PRIORITY:
        return p->nPriority;
    case MD_INFO_NAME:
        return reinterpret_cast<intptr_t>(p->szName);
    case MD_INFO_INIT:
        return reinterpret_cast<intptr_t>(p->pfnInit);
    default:
        MFC_REPORT("enProcInfo is not supported", MD_ERR_MISMATCH_INFO);
        return -1;
    }
}

int32_t mfcProcess_getState(MD_HANDLE hProc)
{
    Process* p = resolve(hProc);
    if (!p) {
        MFC_REPORT("hProc is not valid handle", MD_ERR_INVALID_HANDLE);
        return 0;
    }
    return p->nState;
}

int32_t mfcProcess_send(MD_HANDLE hTarget, int32_t nEvent, intptr_t p1, intptr_t p2)
{
    // A nonzero result from the platform hook replaces routing, and queued callbacks then wait for
    // a later send.
    if (int32_t hooked = mpSys_eventHook(hTarget, nEvent, p1, p2))
        return hooked;
    route(hTarget, nEvent, p1, p2);
    // Callbacks queued while routing run now; the result is 1 whatever route returned.
    runCallbacks();
    return 1;
}

void* mfcProcess_getResource(MD_HANDLE hProc, int32_t nKind)
{
    // Handle 0 means the current process. Each resource is created on its first request and kept
    // until destroy.
    Process* p = hProc ? resolve(hProc) : g_currentProc;
    if (!p)
        return nullptr;
    switch (nKind) {
    case kProcResourceTimerMgr:
        if (!p->pTimerMgr)
            p->pTimerMgr = mfcTimer_createManager();
        return p->pTimerMgr;
    case kProcResourceHeap:
        if (!p->hHeap) {
            p->hHeap = mfcHeap_create(nullptr, 0);
            // The heap is named after the process.
            mfcHeap_setName(p->hHeap, p->szName);
        }
        return p->hHeap;
    case kProcResourceFileCtx:
        if (!p->pFileCtx)
            p->pFileCtx = mfcFileMgr_create();
        return p->pFileCtx;
    case kProcResourceDbCtx:
        if (!p->pDbCtx)
            p->pDbCtx = mfcDb_createContext();
        return p->pDbCtx;
    case kProcResourceStateMgr:
        if (!p->pStateMgr)
            p->pStateMgr = mfcState_createManager();
        return p->pStateMgr;
    default:
        return nullptr;
    }
}

void mfcProcess_setCurrent(MD_HANDLE hProc)
{
    // An invalid handle leaves no current process.
    g_currentProc = hProc ? resolve(hProc) : nullptr;
}

MD_HANDLE mfcProcess_getCurrent()
{
    return handleOf(g_currentProc);
}

MD_HANDLE mfcProcess_getForeground()
{
    return handleOf(g_foregroundProc);
}

const MD_WCHAR* mfcProcess_getCurrentName()
{
    return g_currentProc ? g_currentProc->szName : nullptr;
}

int mfcProcess_addExitHandler(intptr_t nKey, intptr_t nArg, MD_EXIT_HANDLER pfnHandler)
{
    // Attaches to the current process and fails when there is none; handlers added later run
    // earlier.
    if (!g_currentProc)
        return 0;
    auto* e = static_cast<ExitHandler*>(mfcKernel_alloc(sizeof(ExitHandler)));
    if (!e)
        return 0;
    e->nKey = nKey;
    e->nArg = nArg;
    e->pfnHandler = pfnHandler;
    e->pNext = g_currentProc->pExitHandlers;
    g_currentProc->pExitHandlers = e;
    return 1;
}

intptr_t mfcProcess_findExitHandler(intptr_t nKey)
{
    if (!g_currentProc)
        return 0;
    // Returns the argument of the newest handler with this key, or 0 when none matches.
    for (ExitHandler* e = g_currentProc->pExitHandlers; e; e = e->pNext)
        if (e->nKey == nKey)
            return e->nArg;
    return 0;
}

int mfcProcess_queueCallback(MD_HANDLE hOwner, MD_CALLBACK pfnCallback, MD_HANDLE hHandle, intptr_t nUserData)
{
    auto* cb = static_cast<Callback*>(mfcObjPool_alloc(&g_callbackPool));
    if (!cb) {
        MFC_REPORT("No more available callback trailer", MD_ERR_MEMORY_FULL);
        return 0;
    }
    cb->hOwner = hOwner;
    cb->pfnCallback = pfnCallback;
    cb->hHandle = hHandle;
    cb->nUserData = nUserData;
    // Added at the head, so runCallbacks runs the newest callback first.
    mfcObjLink_addHead(&g_callbacks, cb);
    return 1;
}

void mfcProcess_dropCallbacks(MD_HANDLE hOwner, MD_CALLBACK pfnCallback, MD_HANDLE hHandle, intptr_t nUserData)
{
    // Drops every queued callback that matches all four values; next is read before a match is
    // freed.
    auto* cb = static_cast<Callback*>(mfcObjLink_next(&g_callbacks, nullptr));
    while (cb) {
        auto* next = reinterpret_cast<Callback*>(cb->link.pNext);
        if (cb->hOwner == hOwner && cb->pfnCallback == pfnCallback && cb->hHandle == hHandle &&
            cb->nUserData == nUserData) {
            mfcObjLink_remove(&g_callbacks, cb);
            mfcObjPool_free(&g_callbackPool, cb);
        }
        cb = next;
    }
}

intptr_t mfcProcess_report(const void* pData, int32_t nLength)
{
    // Returns 0 when the platform opens no report. Otherwise it writes one record per process,
    // modules first, then services, then the foreground stack, followed by the caller's data under
    // kind -1.
    intptr_t report = mhSys_beginProcessReport();
    if (!report)
        return 0;
    // One 44-byte record per process:
    //   +0  i32  kind (0 module, 1 service, 2 foreground stack)
    //   +4  u32  code block address (low 32 bits)
    //   +8  u32  data block address (low 32 bits)
    //   +12 32   name as an 8-bit string
    struct Record {
        int32_t nKind;
        uint32_t nCode;
        uint32_t nData;
        char szName[32];
    };
    static_assert(sizeof(Record) == 44, "process report record");
    const struct {
        MD_OBJ_LINK* list;
        int32_t kind;
    } lists[] = {{&g_modules, 0}, {&g_services, 1}, {&g_foreground, 2}};
    for (const auto& entry : lists) {
        for (Process* p = headOf(entry.list); p; p = nextOf(p)) {
            Record r{};
            r.nKind = entry.kind;
            r.nCode = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p->pCode));
            r.nData = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p->pData));
            // The name is converted to 8-bit text within 32 bytes.
            mfcWStr_toStrN(r.szName, sizeof r.szName, p->szName);
            mhSys_writeProcessReport(report, r.nKind, &r, static_cast<int32_t>(sizeof r));
        }
    }
    mhSys_writeProcessReport(report, -1, pData, nLength);
    return mhSys_endProcessReport(report);
}

MD_HANDLE mfcProcess_getApp(MD_HANDLE hProc)
{
    // mfcProcess_getApp, mfcProcess_getSub and mfcProcess_getTopOwner return 0 for an invalid
    // handle.
    Process* p = resolve(hProc);
    return p ? p->hApp : 0;
}

MD_HANDLE mfcProcess_getSub(MD_HANDLE hProc)
{
    Process* p = resolve(hProc);
    return p ? handleOf(p->pSub) : 0;
}

MD_HANDLE mfcProcess_getTopOwner(MD_HANDLE hProc)
{
    Process* p = resolve(hProc);
    return p ? topOwner(p)->hProc : 0;
}
