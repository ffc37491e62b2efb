#pragma once

// Per-process one-shot and periodic millisecond timers without a thread of
// their own. All running timers share one countdown list; the framework main
// task calls mfcTimer_idleTick whenever it has nothing else to do, and the
// engine's wake-up timer is re-armed with the smallest remaining time.

#include "doreriv/code/source/mfctypes.h"

#include <cstdint>

typedef void (*MD_TIMER_CALLBACK)(MD_HANDLE hTimer, intptr_t nUserData);

// Timer modes.
constexpr uint32_t kTimerModeActiveOnly = 0;            // runs only while the owner is active
constexpr uint32_t kTimerModeBackground = 1;            // runs in the background too
constexpr uint32_t kTimerModeMakeSystem = 0x80000000u;  // request: make a system timer
constexpr uint32_t kTimerModeSystem = 0x80000001u;

constexpr int32_t kTimerNoneRunningMs = 0x7FFFFFFF;

struct MD_TIMER_MGR;

void mfcTimer_init();
void mfcTimer_term();

MD_HANDLE mfcTimer_create(int32_t nPeriodMs, int32_t bRepeat, MD_TIMER_CALLBACK pfnCallback, intptr_t nUserData);
int mfcTimer_kill(MD_HANDLE hTimer);
int mfcTimer_resume(MD_HANDLE hTimer);
int mfcTimer_pause(MD_HANDLE hTimer);
int mfcTimer_setPeriod(MD_HANDLE hTimer, int32_t nPeriodMs, int32_t bRestart);
int mfcTimer_setMode(MD_HANDLE hTimer, uint32_t nMode);
int32_t mfcTimer_getOverruns(MD_HANDLE hTimer);
int32_t mfcTimer_getPeriod(MD_HANDLE hTimer);
int32_t mfcTimer_getRemaining(MD_HANDLE hTimer);
intptr_t mfcTimer_getUserData(MD_HANDLE hTimer);

// Countdown, re-arm, then dispatch.
void mfcTimer_idleTick();

// Manager operations used on process state changes.
MD_TIMER_MGR* mfcTimer_createManager();
int mfcTimer_destroyManager(MD_TIMER_MGR* pMgr);
int mfcTimer_restartManager(MD_TIMER_MGR* pMgr);  // state 3
int mfcTimer_stopManager(MD_TIMER_MGR* pMgr);     // state 4
int mfcTimer_removeManager(MD_TIMER_MGR* pMgr);   // state 2
