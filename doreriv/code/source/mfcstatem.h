#pragma once

// State machines and state messages. Only start-up, shut-down and the
// per-process state manager are in place yet.

void mfcMessage_init();
void mfcMessage_term();
void mfcStatem_init();
void mfcStatem_term();
void* mfcState_createManager();
int mfcState_destroyManager(void* pManager);
