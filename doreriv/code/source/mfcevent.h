#pragma once

// The framework's one event queue and its dispatcher, key and touch input,
// long press, key repeat and touch calibration.

#include "doreriv/code/source/mfctypes.h"

#include <cstdint>

// Flags of a queued event.
constexpr uint32_t kEventFlagCopy = 1;   // data is a private copy, freed after delivery
constexpr uint32_t kEventFlagFront = 2;  // queued at the head

constexpr uint32_t kEventPoolSize = 8192;

typedef void (*MD_KEY_CALLBACK)(intptr_t nValue, int32_t nKey, int32_t nTimeOrCount);

void mfcEvent_init();
void mfcEvent_term();

int mfcEvent_post(MD_HANDLE hTarget, int32_t nEvent, intptr_t pData, intptr_t nLength, uint32_t nFlags);
// Removes every queued event whose target (-1 any) and id (-1 any) match.
int mfcEvent_remove(MD_HANDLE hTarget, int32_t nEvent);
int32_t mfcEvent_count();
int mfcEvent_getAt(int32_t nIndex, MD_HANDLE* pOutTarget, int32_t* pOutEvent, intptr_t* pOutData, intptr_t* pOutLength,
                   uint32_t* pOutFlags);
int mfcEvent_inputControl(intptr_t a, intptr_t b, intptr_t c);
int mfcEvent_setLongPress(int32_t nTimeMs, MD_KEY_CALLBACK pfnCallback, intptr_t nValue);
void mfcEvent_cancelLongPress();
int mfcEvent_setRepeat(int32_t nFirstDelayMs, int32_t nIntervalMs, MD_KEY_CALLBACK pfnCallback, intptr_t nValue);
void mfcEvent_cancelRepeat();
void mfcEvent_setTouchMode(int32_t nMode);
void mfcEvent_setCalibration(int32_t a, int32_t b, int32_t c, int32_t e, int32_t f, int32_t g, int32_t d);

// Delivers an immediate event (0 = none) to target 0, then drains the queue
// unless a dispatch is already running further up the call stack.
void mfcEvent_dispatch(int32_t nEvent, intptr_t p1, intptr_t p2);
void mfcEvent_key(int32_t nKey, int32_t bPressed);
void mfcEvent_touch(int32_t nAction, int32_t x, int32_t y);
void mfcEvent_pauseKeyTimers();
void mfcEvent_resumeKeyTimers();
// Removes queued events equal in all four fields.
void mfcEvent_removeExact(MD_HANDLE hTarget, int32_t nEvent, intptr_t pData, intptr_t nLength);
