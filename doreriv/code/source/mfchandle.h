#pragma once

// Handle table: turns object pointers into 32-bit handles with a generation
// count, so that a handle kept after its object went away is refused.

#include "doreriv/code/source/mfctypes.h"

struct MD_HANDLE_ENTRY {
    MD_HANDLE hHandle;  // stays after a free, so the next use raises the generation
    void* pObject;      // null = free
};

constexpr int kHandlesPerBlock = 256;
constexpr int kMaxHandleBlocks = 256;  // the block position has 8 bits

void mfcHandle_init();
void mfcHandle_term();
MD_HANDLE mfcHandle_alloc(void* pObj);
int mfcHandle_free(MD_HANDLE hHandle);
void* mfcHandle_get(MD_HANDLE hHandle);
MD_HANDLE_ENTRY* mfcHandle_find(void* pObj);
// As mfcHandle_get, but a stale or unknown handle gives null without a report.
void* mfcHandle_peek(MD_HANDLE hHandle);
