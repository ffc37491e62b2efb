#pragma once

// Processes: the unit that owns timers, a heap, file and database contexts and
// a state manager, and that receives events through one handler. All of it
// runs cooperatively on the engine's framework main task.

#include "doreriv/code/source/mfcobjpool.h"
#include "doreriv/code/source/mfctypes.h"

#include <cstdint>

// Process states.
enum : int32_t {
    kProcStateCreated = 1,
    kProcStateTerminated = 2,
    kProcStateActive = 3,
    kProcStateBackground = 4,
    kProcStateService = 5,
    kProcStateModule = 6,
};

// Per-process resources created on first use (mfcProcess_getResource).
enum : int32_t {
    kProcResourceTimerMgr = 1,
    kProcResourceHeap = 2,
    kProcResourceFileCtx = 3,
    kProcResourceDbCtx = 4,
    kProcResourceStateMgr = 5,
};

typedef void (*MD_EXIT_HANDLER)(intptr_t nArg);
// Queued callback: (handle, user data), run with its owner as the current process.
typedef void (*MD_CALLBACK)(MD_HANDLE hHandle, intptr_t nUserData);

constexpr int kProcessNameUnits = 32;

void mfcProcess_init();
void mfcProcess_term();

// Creates a process (state 1, in no list until it starts). Used by the
// applications module.
MD_HANDLE mfcProcess_create(MD_HANDLE hApp, MD_HANDLE hOwner, const MD_WCHAR* pcszName, void* pCode, void* pData,
                            MD_APP_INIT pfnInit, MD_EVENT_HANDLER pfnHandler, int32_t nPriority);

// Process information.
// mfcProcess_find kinds: 0-7 ignore hBase, 8-15 are relative to it. The
// family of a process is its owner chain and its sub-process chain.
enum EN_PROC_FIND : int32_t {
    MD_FIND_FOREGROUND = 0,
    MD_FIND_CURRENT = 1,
    MD_FIND_FIRST_SERVICE = 2,
    MD_FIND_LAST_SERVICE = 3,
    MD_FIND_FIRST_MODULE = 4,
    MD_FIND_LAST_MODULE = 5,
    MD_FIND_FOREGROUND_NEXT = 6,  // the foreground's successor in its list
    MD_FIND_FOREGROUND_LAST = 7,  // the last of the foreground stack
    MD_FIND_PREV = 8,
    MD_FIND_NEXT = 9,
    MD_FIND_TOP_OWNER = 10,  // itself when it has none
    MD_FIND_OWNER = 11,
    MD_FIND_SUB = 12,
    MD_FIND_DEEPEST_SUB = 13,    // itself when it has none
    MD_FIND_PREV_STRANGER = 14,  // nearest predecessor outside the family
    MD_FIND_NEXT_STRANGER = 15,  // nearest successor outside the family
};

// mfcProcess_count kinds: 0-2 ignore hBase, 3-6 are relative to it.
enum EN_PROC_NUM : int32_t {
    MD_COUNT_ALL = 0,
    MD_COUNT_FOREGROUND_OWNERS = 1,  // the foreground process and its owners
    MD_COUNT_FOREGROUND_REST = 2,    // the foreground stack minus kind 1
    MD_COUNT_BEFORE = 3,
    MD_COUNT_AFTER = 4,
    MD_COUNT_OWNERS = 5,
    MD_COUNT_SUBS = 6,
};

// mfcProcess_getInfo items.
enum EN_PROC_INFO : int32_t {
    MD_INFO_APP = 1,
    MD_INFO_OWNER = 2,
    MD_INFO_SUB = 3,
    MD_INFO_CODE = 4,
    MD_INFO_DATA = 5,
    MD_INFO_HANDLER = 6,
    MD_INFO_PRIORITY = 7,
    MD_INFO_NAME = 8,
    MD_INFO_INIT = 10,
};

MD_HANDLE mfcProcess_find(MD_HANDLE hBase, int32_t enFind);
MD_HANDLE mfcProcess_findByName(const MD_WCHAR* pcszName);
int32_t mfcProcess_count(MD_HANDLE hBase, int32_t enProcNum);
intptr_t mfcProcess_getInfo(MD_HANDLE hProc, int32_t enProcInfo);
int32_t mfcProcess_getState(MD_HANDLE hProc);

// Delivers one event now: port hook, routing, then the queued callbacks.
int32_t mfcProcess_send(MD_HANDLE hTarget, int32_t nEvent, intptr_t p1, intptr_t p2);
void* mfcProcess_getResource(MD_HANDLE hProc, int32_t nKind);
void mfcProcess_setCurrent(MD_HANDLE hProc);
MD_HANDLE mfcProcess_getCurrent();
MD_HANDLE mfcProcess_getForeground();
MD_HANDLE mfcProcess_resolveTarget(MD_HANDLE hValue);
const MD_WCHAR* mfcProcess_getCurrentName();
int mfcProcess_addExitHandler(intptr_t nKey, intptr_t nArg, MD_EXIT_HANDLER pfnHandler);
intptr_t mfcProcess_findExitHandler(intptr_t nKey);
int mfcProcess_queueCallback(MD_HANDLE hOwner, MD_CALLBACK pfnCallback, MD_HANDLE hHandle, intptr_t nUserData);
void mfcProcess_dropCallbacks(MD_HANDLE hOwner, MD_CALLBACK pfnCallback, MD_HANDLE hHandle, intptr_t nUserData);
intptr_t mfcProcess_report(const void* pData, int32_t nLength);

// The application handle of a process (0 when invalid).
MD_HANDLE mfcProcess_getApp(MD_HANDLE hProc);
// The sub-process handle of a process (0 when none or invalid).
MD_HANDLE mfcProcess_getSub(MD_HANDLE hProc);
MD_HANDLE mfcProcess_getTopOwner(MD_HANDLE hProc);
