/*
 * Runs per-process stacks of states, each an instance of a registered form, and drives their
 * handlers through one global first-in, first-out message queue. A manager is fetched as a
 * resource of the current process. It owns its forms, its stack (head is the top) and a singly
 * linked list of every state it created. Most public calls only queue messages with post.
 * mfcMsg_dispatch then drains the queue, and deliver runs each handler, releasing the state on
 * DESTROY and unstacking it on ENDED. While a handler runs, g_current names its state, so calls
 * made from inside a handler resolve "current", "above" and "below" against it. mfcMessage_init
 * and mfcStatem_init must run before any pool is used.
 */
#include "doreriv/code/source/mfcstatem.h"

#include "doreriv/code/source/mfchandle.h"
#include "doreriv/code/source/mfckernel.h"
#include "doreriv/code/source/mfcobjlink.h"
#include "doreriv/code/source/mfcprocess.h"

#include <cstring>

namespace {
const char kSourceModule[] = "mfcstatem";

// Fixed capacities of the static pools: once a pool is exhausted, allocation fails and the caller
// reports memory full.
constexpr uint32_t kManagerPoolSize = 16;
constexpr uint32_t kFormPoolSize = 64;
constexpr uint32_t kStatePoolSize = 32;
constexpr uint32_t kMessagePoolSize = 32;
constexpr uint32_t kStateMagic = 0x53544154;  // "STAT"

struct Manager;

// A registered form holds the handler shared by all its states and the sizes that lay out each
// state's data block; registerForm clamps negative parameter and result counts to zero.
struct Form {
    MD_OBJ_NODE link;
    uint32_t nFormId;
    MD_STATE_HANDLER pfnHandler;
    int32_t nParams;
    int32_t nResults;
    uint32_t nDataSize;
};

// Stack links: next = the state below, previous = the state above.
struct State {
    MD_OBJ_NODE link;
    // Set at creation and cleared on release, so lookup and callHandler reject a handle whose slot
    // has gone back to the pool.
    uint32_t nMagic;
    MD_HANDLE hState;
    Manager* pManager;
    Form* pForm;
    // Kernel-allocated block: word 0 is the handle, word 1 the active mark, then the parameters
    // and results; the handler receives this pointer.
    intptr_t* pData;
    // The link pointers are meaningful only while this is true, which is why below, above and
    // takeOffStack test it first.
    bool bOnStack;
    State* pNextOfManager;  // every state of the manager, stacked or not
};

struct Manager {
    MD_OBJ_NODE link;
    MD_OBJ_LINK forms;
    MD_OBJ_LINK stack;  // head = top
    // Kept equal to the stack head by activate and takeOffStack, and null when the stack is empty.
    State* pTop;
    State* pStates;  // all states, through pNextOfManager
};

struct Message {
    MD_OBJ_NODE link;
    State* pTarget;  // null: broadcast
    int32_t nMessage;
    intptr_t p1;
    intptr_t p2;
};

// Backing arrays for the four pools, which are set up in mfcStatem_init and mfcMessage_init.
Manager g_managerStatic[kManagerPoolSize];
Form g_formStatic[kFormPoolSize];
State g_stateStatic[kStatePoolSize];
Message g_messageStatic[kMessagePoolSize];
MD_OBJ_POOL g_managerPool, g_formPool, g_statePool, g_messagePool;
MD_OBJ_LINK g_queue;  // first in, first out
State* g_current;     // the state whose handler runs

// Returns null when no process is current; otherwise it returns that process's state-manager
// resource.
Manager* currentManager()
{
    if (!mfcProcess_getCurrent())
        return nullptr;
    return static_cast<Manager*>(mfcProcess_getResource(0, kProcResourceStateMgr));
}

// Zero, unknown handles and objects without the state magic all give null, so a stale handle
// cannot reach a released slot.
State* lookup(MD_HANDLE h)
{
    if (!h)
        return nullptr;
    auto* s = static_cast<State*>(mfcHandle_get(h));
    return (s && s->nMagic == kStateMagic) ? s : nullptr;
}

// On the stack, next points toward the bottom and previous toward the top; a state that is off the
// stack has no neighbours.
State* below(State* s)
{
    return s->bOnStack ? reinterpret_cast<State*>(s->link.pNext) : nullptr;
}
State* above(State* s)
{
    return s->bOnStack ? reinterpret_cast<State*>(s->link.pPrev) : nullptr;
}

// Does nothing for a state that is not stacked, so callers may call it unconditionally; when the
// top is removed, the new head (possibly null) becomes pTop.
void takeOffStack(State* s)
{
    if (!s->bOnStack)
        return;
    Manager* m = s->pManager;
    mfcObjLink_remove(&m->stack, s);
    s->bOnStack = false;
    if (m->pTop == s)
        m->pTop = reinterpret_cast<State*>(m->stack.pHead);
}

// Fully tears a state down: it is unstacked and unlinked from the manager's list, its data is
// freed, the magic is cleared so handle checks fail, and the handle and slot are returned.
// g_current is cleared so later calls do not touch the freed slot.
void release(State* s)
{
    takeOffStack(s);
    // Walks a pointer to each link field, so the match is unlinked without tracking a predecessor.
    for (State** p = &s->pManager->pStates; *p; p = &(*p)->pNextOfManager)
        if (*p == s) {
            *p = s->pNextOfManager;
            break;
        }
    mfcKernel_free(s->pData);
    s->pData = nullptr;
    s->nMagic = 0;
    mfcHandle_free(s->hState);
    if (g_current == s)
        g_current = nullptr;
    mfcObjPool_free(&g_statePool, s);
}

// Runs before a manager's states are released so that dispatch never delivers to a freed state;
// broadcast messages (null target) are not touched.
void dropMessagesFor(Manager* m)
{
    auto* msg = static_cast<Message*>(mfcObjLink_next(&g_queue, nullptr));
    while (msg) {
        // Next is read first because msg goes back to the pool once it is removed.
        auto* next = reinterpret_cast<Message*>(msg->link.pNext);
        if (msg->pTarget && msg->pTarget->pManager == m) {
            mfcObjLink_remove(&g_queue, msg);
            mfcObjPool_free(&g_messagePool, msg);
        }
        msg = next;
    }
}

// Makes s the running state for the duration of its handler, then restores the previous one, so
// nested sends return to the right current state.
void callHandler(State* s, int32_t message, intptr_t p1, intptr_t p2)
{
    // Restored by handle: the handler may have destroyed the previous state.
    MD_HANDLE previous = g_current ? g_current->hState : 0;
    g_current = s;
    if (s->pForm->pfnHandler)
        s->pForm->pfnHandler(s->pData, message, p1, p2);
    // The magic check yields null when the handler released the previous state in the meantime.
    auto* restored = static_cast<State*>(mfcHandle_peek(previous));
    g_current = (restored && restored->nMagic == kStateMagic) ? restored : nullptr;
}

// A null target is a broadcast to each stacked state of the current manager, top to bottom;
// DESTROY and ENDED get no bookkeeping on this path.
void deliver(State* target, int32_t message, intptr_t p1, intptr_t p2)
{
    if (!target) {
        Manager* m = currentManager();
        if (!m)
            return;
        // Next is saved before the call so that a handler changing its own links does not break
        // the walk.
        for (auto* s = reinterpret_cast<State*>(m->stack.pHead); s;) {
            auto* next = reinterpret_cast<State*>(s->link.pNext);
            callHandler(s, message, p1, p2);
            s = next;
        }
        return;
    }
    // The bookkeeping runs after the handler, so the handler still sees its data and stack
    // position.
    callHandler(target, message, p1, p2);
    if (message == MD_STATE_DESTROY)
        release(target);
    else if (message == MD_STATE_ENDED)
        takeOffStack(target);
}

// Resolves a target now; returns false when it names no state. Broadcast
// resolves to null.
bool resolve(MD_HANDLE hTarget, State** out)
{
    // The special target values are matched first; any other value is looked up as a real state
    // handle.
    switch (hTarget) {
    case MD_STATE_BROADCAST:
        *out = nullptr;
        return true;
    case MD_STATE_CURRENT:
    case MD_STATE_CURRENT_ALIAS:
        *out = g_current;
        return g_current != nullptr;
    case MD_STATE_TOP: {
        Manager* m = currentManager();
        *out = m ? m->pTop : nullptr;
        return *out != nullptr;
    }
    // Above and below are relative to the running state, so they resolve only inside the handler
    // of a stacked state.
    case MD_STATE_ABOVE:
        *out = g_current ? above(g_current) : nullptr;
        return *out != nullptr;
    case MD_STATE_BELOW:
        *out = g_current ? below(g_current) : nullptr;
        return *out != nullptr;
    default:
        *out = lookup(hTarget);
        return *out != nullptr;
    }
}

// Appends to the tail of the queue; the message is handled at the next mfcMsg_dispatch. Returns 1,
// or 0 after reporting that the message pool is full.
int post(State* target, int32_t message, intptr_t p1, intptr_t p2)
{
    auto* msg = static_cast<Message*>(mfcObjPool_alloc(&g_messagePool));
    if (!msg) {
        MFC_REPORT("Could not allocate memory for message", MD_ERR_MEMORY_FULL);
        return 0;
    }
    msg->pTarget = target;
    msg->nMessage = message;
    msg->p1 = p1;
    msg->p2 = p2;
    mfcObjLink_addTail(&g_queue, msg);
    return 1;
}

// A zero handle means the running state. The state must belong to the current process's manager,
// otherwise an invalid handle is reported.
State* ownState(MD_HANDLE hState)
{
    Manager* m = currentManager();
    State* s = hState ? lookup(hState) : g_current;
    if (!s || !m || s->pManager != m) {
        MFC_REPORT("hState is not valid handle", MD_ERR_INVALID_HANDLE);
        return nullptr;
    }
    return s;
}

// Searches from the head; registerForm adds at the head, so when two forms share an id the latest
// registration is found.
Form* findForm(Manager* m, uint32_t formId)
{
    for (auto* f = reinterpret_cast<Form*>(m->forms.pHead); f; f = reinterpret_cast<Form*>(f->link.pNext))
        if (f->nFormId == formId)
            return f;
    return nullptr;
}
}  // namespace

void mfcMessage_init()
{
    // Binding the queue to the message pool lets mfcObjLink_term give queued messages back to it.
    mfcObjPool_init(&g_messagePool, g_messageStatic, sizeof(Message), kMessagePoolSize);
    mfcObjLink_init(&g_queue, 0);
    mfcObjLink_setPool(&g_queue, &g_messagePool);
}

void mfcMessage_term()
{
    mfcObjLink_term(&g_queue);
    mfcObjPool_term(&g_messagePool);
}

void mfcStatem_init()
{
    mfcObjPool_init(&g_managerPool, g_managerStatic, sizeof(Manager), kManagerPoolSize);
    mfcObjPool_init(&g_formPool, g_formStatic, sizeof(Form), kFormPoolSize);
    mfcObjPool_init(&g_statePool, g_stateStatic, sizeof(State), kStatePoolSize);
    // No state runs until a handler is called.
    g_current = nullptr;
}

void mfcStatem_term()
{
    g_current = nullptr;
}

// A new manager starts with no forms, an empty stack and no states; its forms are drawn from the
// shared form pool.
void* mfcState_createManager()
{
    auto* m = static_cast<Manager*>(mfcObjPool_alloc(&g_managerPool));
    if (!m) {
        MFC_REPORT("No more available state manager", MD_ERR_MEMORY_FULL);
        return nullptr;
    }
    mfcObjLink_init(&m->forms, 0);
    mfcObjLink_setPool(&m->forms, &g_formPool);
    mfcObjLink_init(&m->stack, 1);
    m->pTop = nullptr;
    m->pStates = nullptr;
    return m;
}

// Order matters: pending messages for its states are dropped first, then each state is released,
// then the form list is torn down.
int mfcState_destroyManager(void* pManager)
{
    auto* m = static_cast<Manager*>(pManager);
    if (!m) {
        MFC_REPORT("hStateMgr is not valid handle", MD_ERR_INVALID_HANDLE);
        return 0;
    }
    dropMessagesFor(m);
    // release unlinks s from pStates, so the head advances each round and the loop ends when the
    // list is empty.
    while (State* s = m->pStates)
        release(s);
    mfcObjLink_term(&m->forms);
    mfcObjPool_free(&g_managerPool, m);
    return 1;
}

// Ends states from the top down. Each round queues ENDED and DESTROY for the top and dispatches
// them, which releases it and exposes the state below. Returns the manager, or null when no
// process is current.
void* mfcState_endAll()
{
    Manager* m = currentManager();
    if (!m)
        return nullptr;
    // If both posts fail, the top never changes; the check below stops the loop instead of
    // spinning.
    while (State* top = m->pTop) {
        post(top, MD_STATE_ENDED, 0, 0);
        post(top, MD_STATE_DESTROY, 0, 0);
        mfcMsg_dispatch();
        if (m->pTop == top)
            break;  // the messages could not be queued
    }
    return m;
}

// Registers the form with the current process's manager; a form id registered again shadows the
// older entry.
int mfcState_registerForm(uint32_t nFormId, MD_STATE_HANDLER pfnHandler, int32_t nParams, int32_t nResults,
                          uint32_t nDataSize)
{
    Manager* m = currentManager();
    if (!m) {
        MFC_REPORT("Could not find current state manager", MD_ERR_ERROR);
        return 0;
    }
    auto* f = static_cast<Form*>(mfcObjPool_alloc(&g_formPool));
    if (!f) {
        MFC_REPORT("No more available state form", MD_ERR_MEMORY_FULL);
        return 0;
    }
    f->nFormId = nFormId;
    f->pfnHandler = pfnHandler;
    f->nParams = nParams < 0 ? 0 : nParams;
    f->nResults = nResults < 0 ? 0 : nResults;
    f->nDataSize = nDataSize;
    mfcObjLink_addHead(&m->forms, f);
    return 1;
}

// The new state is off the stack and gets CREATED only on the next dispatch; it becomes the top
// only when activated.
MD_HANDLE mfcState_create(uint32_t nFormId)
{
    Manager* m = currentManager();
    if (!m) {
        MFC_REPORT("Could not find current state manager", MD_ERR_ERROR);
        return 0;
    }
    Form* f = findForm(m, nFormId);
    if (!f)
        return 0;
    auto* s = static_cast<State*>(mfcObjPool_alloc(&g_statePool));
    if (!s) {
        MFC_REPORT("No more available state", MD_ERR_MEMORY_FULL);
        return 0;
    }
    // The block always holds the handle, the mark, the parameters and results.
    size_t words = 2 + static_cast<size_t>(f->nParams) + static_cast<size_t>(f->nResults);
    // Example with 8-byte words, 3 parameters and 1 result: 6 words are 48 bytes, so a form data
    // size of 32 is raised to 48, while 100 is kept.
    size_t bytes = f->nDataSize > words * sizeof(intptr_t) ? f->nDataSize : words * sizeof(intptr_t);
    s->pData = static_cast<intptr_t*>(mfcKernel_alloc(bytes));
    if (!s->pData) {
        mfcObjPool_free(&g_statePool, s);
        MFC_REPORT("Could not allocate memory for state data", MD_ERR_MEMORY_FULL);
        return 0;
    }
    std::memset(s->pData, 0, bytes);
    s->nMagic = kStateMagic;
    s->pManager = m;
    s->pForm = f;
    s->bOnStack = false;
    // On failure the slot is returned with its magic cleared, so nothing can resolve it.
    s->hState = mfcHandle_alloc(s);
    if (!s->hState) {
        mfcKernel_free(s->pData);
        s->nMagic = 0;
        mfcObjPool_free(&g_statePool, s);
        return 0;
    }
    // Word 1 starts at 1, so a fresh state counts as active.
    s->pData[0] = static_cast<intptr_t>(s->hState);
    s->pData[1] = 1;
    s->pNextOfManager = m->pStates;
    m->pStates = s;
    // A failed post is not checked, so the handle is returned even when CREATED could not be
    // queued.
    post(s, MD_STATE_CREATED, 0, 0);
    return s->hState;
}

// Only queues DESTROY; the state is released when dispatch delivers it, and the return value is
// that of post.
int mfcState_close(MD_HANDLE hState)
{
    State* s = ownState(hState);
    return s ? post(s, MD_STATE_DESTROY, 0, 0) : 0;
}

// If s is already the top, nothing happens and no parameters are read. Otherwise the old top gets
// its mark cleared and a SUSPENDED message, s is pushed, and one va_list value per form parameter
// fills words 2 onward.
int mfcState_activate(MD_HANDLE hState, va_list params)
{
    State* s = ownState(hState);
    if (!s)
        return 0;
    Manager* m = s->pManager;
    if (m->pTop == s)
        return 1;
    // Unstacking first lets a state that is lower in the stack move to the top without appearing
    // twice.
    takeOffStack(s);
    if (State* top = m->pTop) {
        top->pData[1] = 0;
        post(top, MD_STATE_SUSPENDED, 0, 0);
    }
    mfcObjLink_addHead(&m->stack, s);
    s->bOnStack = true;
    for (int32_t i = 0; i < s->pForm->nParams; ++i)
        s->pData[2 + i] = va_arg(params, intptr_t);
    m->pTop = s;
    post(s, MD_STATE_ACTIVATED, 0, 0);
    return 1;
}

int mfcState_activateWith(MD_HANDLE hState, ...)
{
    va_list params;
    va_start(params, hState);
    int result = mfcState_activate(hState, params);
    va_end(params);
    return result;
}

// Only the running top state may end, and only when a state lies below it. Example with 2
// parameters and 3 results: words 4 to 6 receive nFirst and the next two variadic values.
int mfcState_endWithResults(intptr_t nFirst, ...)
{
    Manager* m = currentManager();
    if (!m) {
        MFC_REPORT("hStateMgr is not valid handle", MD_ERR_INVALID_HANDLE);
        return 0;
    }
    State* s = g_current;
    if (!s || s->pManager != m) {
        MFC_REPORT("There is no current state", MD_ERR_MISMATCH_INFO);
        return 0;
    }
    if (m->pTop != s) {
        MFC_REPORT("Could not terminate sleep state", MD_ERR_MISMATCH_INFO);
        return 0;
    }
    State* under = below(s);
    if (!under) {
        MFC_REPORT("Could not terminate unique state", MD_ERR_MISMATCH_INFO);
        return 0;
    }
    // Results follow the parameters in the ending state's block.
    intptr_t* results = s->pData + 2 + s->pForm->nParams;
    if (s->pForm->nResults > 0) {
        results[0] = nFirst;
        va_list more;
        va_start(more, nFirst);
        for (int32_t i = 1; i < s->pForm->nResults; ++i)
            results[i] = va_arg(more, intptr_t);
        va_end(more);
    }
    post(s, MD_STATE_ENDED, 0, 0);
    // The state below is marked active at once, before ENDED is delivered.
    under->pData[1] = 1;
    // p2 points into the ending state's data, so it is valid only until that state is released.
    post(under, MD_STATE_RESULTS, static_cast<intptr_t>(s->pForm->nFormId), reinterpret_cast<intptr_t>(results));
    return 1;
}

// An empty position returns 0 with the error cleared; only an unknown kind or a bad base handle
// reports an error.
MD_HANDLE mfcState_find(MD_HANDLE hBase, int32_t enFind)
{
    Manager* m = currentManager();
    if (!m) {
        MFC_REPORT("hStateMgr is not valid handle", MD_ERR_INVALID_HANDLE);
        return 0;
    }
    State* found = nullptr;
    switch (enFind) {
    case MD_STATE_FIND_TOP:
    case MD_STATE_FIND_TOP_AGAIN:
        found = m->pTop;
        break;
    case MD_STATE_FIND_CURRENT:
        found = g_current;
        break;
    // The stack tail is the bottom, the first state pushed that is still stacked.
    case MD_STATE_FIND_BOTTOM:
        found = reinterpret_cast<State*>(m->stack.pTail);
        break;
    case MD_STATE_FIND_ABOVE:
    case MD_STATE_FIND_BELOW: {
        State* base = lookup(hBase);
        if (!base || base->pManager != m) {
            MFC_REPORT("hBase is invalid handle", MD_ERR_INVALID_HANDLE);
            return 0;
        }
        found = enFind == MD_STATE_FIND_ABOVE ? above(base) : below(base);
        break;
    }
    default:
        MFC_REPORT("enFind is invalid", MD_ERR_MISMATCH_INFO);
        return 0;
    }
    // A missing neighbour is a normal outcome here, not an error.
    if (!found)
        MFC_CLEAR_ERROR();
    return found ? found->hState : 0;
}

// Returns the n-th stacked state of the form, counting from the top with n = 0 as the topmost
// match; states off the stack are not counted.
MD_HANDLE mfcState_findByForm(uint32_t nFormId, int32_t n)
{
    Manager* m = currentManager();
    if (!m) {
        MFC_REPORT("hStateMgr is not valid handle", MD_ERR_INVALID_HANDLE);
        return 0;
    }
    // n is decremented only on form matches, so n = 1 skips exactly one match.
    for (auto* s = reinterpret_cast<State*>(m->stack.pHead); s; s = reinterpret_cast<State*>(s->link.pNext))
        if (s->pForm->nFormId == nFormId && n-- == 0)
            return s->hState;
    MFC_CLEAR_ERROR();
    return 0;
}

// Returns -1 for a bad handle; widening to 64 bits keeps -1 apart from every 32-bit form id.
int64_t mfcState_getFormId(MD_HANDLE hState)
{
    State* s = ownState(hState);
    return s ? static_cast<int64_t>(s->pForm->nFormId) : -1;
}

intptr_t* mfcState_getData(MD_HANDLE hState)
{
    State* s = ownState(hState);
    return s ? s->pData : nullptr;
}

// The activation result is not checked: a created state's handle is returned either way.
MD_HANDLE mfcState_createAndActivate(uint32_t nFormId, int32_t bActivate, ...)
{
    MD_HANDLE h = mfcState_create(nFormId);
    if (h && bActivate) {
        va_list params;
        va_start(params, bActivate);
        mfcState_activate(h, params);
        va_end(params);
    }
    return h;
}

// The target is resolved at post time, so CURRENT, TOP, ABOVE and BELOW name the state they mean
// now, not at delivery.
int mfcMsg_post(MD_HANDLE hTarget, int32_t nMessage, intptr_t p1, intptr_t p2)
{
    State* target = nullptr;
    if (!resolve(hTarget, &target))
        return 0;
    return post(target, nMessage, p1, p2);
}

// Delivers at once, nested inside the caller; returns 1 even when the target does not resolve.
int mfcMsg_send(MD_HANDLE hTarget, int32_t nMessage, intptr_t p1, intptr_t p2)
{
    State* target = nullptr;
    if (resolve(hTarget, &target))
        deliver(target, nMessage, p1, p2);
    return 1;
}

// Ids outside the user range are dropped without a report; accepted ones go to the top state,
// resolved at post time.
void mfcMsg_postUser(int32_t nMessage, intptr_t p1, intptr_t p2)
{
    if (nMessage < MD_STATE_USER_FIRST || nMessage > MD_STATE_USER_LAST)
        return;
    mfcMsg_post(MD_STATE_TOP, nMessage, p1, p2);
}

// Runs until the queue is empty, including messages that handlers post while it runs.
void mfcMsg_dispatch()
{
    while (auto* msg = static_cast<Message*>(mfcObjLink_removeHead(&g_queue))) {
        // The message is copied and its slot freed before delivery, so a handler can post again
        // even when the pool is full.
        Message copy = *msg;
        mfcObjPool_free(&g_messagePool, msg);
        deliver(copy.pTarget, copy.nMessage, copy.p1, copy.p2);
    }
}
