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
