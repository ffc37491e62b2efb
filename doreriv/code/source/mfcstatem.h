#pragma once

// State machines and state messages. Inside one process an application can
// run a stack of states: each state is an instance of a registered form with
// a handler and a private data block; the top state is active, the ones below
// are suspended, and a state can end and hand results to the one below it.
// States talk through a message queue of their own. Each process has its own
// state manager, created on first use.
//
// State data block (the form's data size, zeroed at creation), in
// pointer-wide words so that parameters and results may carry addresses:
//   word 0  the state's handle
//   word 1  active mark (1 at creation and when a state above it ends with
//           results, 0 while suspended)
//   word 2  the form's parameters (parameter count words), then its results
//           (result count words); the rest belongs to the application.
// Parameters and results are passed as intptr_t.

#include "doreriv/code/source/mfctypes.h"

#include <cstdarg>
#include <cstdint>

// State messages.
enum : int32_t {
    MD_STATE_CREATED = 1,
    MD_STATE_DESTROY = 2,
    MD_STATE_ACTIVATED = 3,
    MD_STATE_ENDED = 4,
    MD_STATE_RESULTS = 5,
    MD_STATE_SUSPENDED = 6,
    MD_STATE_USER_FIRST = 100,
    MD_STATE_USER_LAST = 399,
};

// Message targets.
constexpr MD_HANDLE MD_STATE_CURRENT = 0;
constexpr MD_HANDLE MD_STATE_BROADCAST = 1;
constexpr MD_HANDLE MD_STATE_TOP = 2;
constexpr MD_HANDLE MD_STATE_CURRENT_ALIAS = 3;
constexpr MD_HANDLE MD_STATE_ABOVE = 4;
constexpr MD_HANDLE MD_STATE_BELOW = 5;

typedef int32_t (*MD_STATE_HANDLER)(intptr_t* pData, int32_t nMessage, intptr_t p1, intptr_t p2);

void mfcMessage_init();
void mfcMessage_term();
void mfcStatem_init();
void mfcStatem_term();
// Per-process state manager (created through mfcProcess_getResource).
void* mfcState_createManager();
int mfcState_destroyManager(void* pManager);

void* mfcState_endAll();
int mfcState_registerForm(uint32_t nFormId, MD_STATE_HANDLER pfnHandler, int32_t nParams, int32_t nResults,
                          uint32_t nDataSize);
MD_HANDLE mfcState_create(uint32_t nFormId);
int mfcState_close(MD_HANDLE hState);
int mfcState_activate(MD_HANDLE hState, va_list params);
int mfcState_activateWith(MD_HANDLE hState, ...);
int mfcState_endWithResults(intptr_t nFirst, ...);
// mfcState_find kinds (4 and 5 are relative to hBase).
enum EN_STATE_FIND : int32_t {
    MD_STATE_FIND_TOP = 0,
    MD_STATE_FIND_CURRENT = 1,
    MD_STATE_FIND_TOP_AGAIN = 2,  // the same as MD_STATE_FIND_TOP
    MD_STATE_FIND_BOTTOM = 3,
    MD_STATE_FIND_ABOVE = 4,
    MD_STATE_FIND_BELOW = 5,
};
MD_HANDLE mfcState_find(MD_HANDLE hBase, int32_t enFind);
MD_HANDLE mfcState_findByForm(uint32_t nFormId, int32_t n);
int64_t mfcState_getFormId(MD_HANDLE hState);
intptr_t* mfcState_getData(MD_HANDLE hState);
MD_HANDLE mfcState_createAndActivate(uint32_t nFormId, int32_t bActivate, ...);

int mfcMsg_post(MD_HANDLE hTarget, int32_t nMessage, intptr_t p1, intptr_t p2);
int mfcMsg_send(MD_HANDLE hTarget, int32_t nMessage, intptr_t p1, intptr_t p2);
void mfcMsg_postUser(int32_t nMessage, intptr_t p1, intptr_t p2);
void mfcMsg_dispatch();
