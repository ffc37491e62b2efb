#pragma once

// Databases and record sets. Only start-up, shut-down and the per-process
// database context are in place yet.

void mfcDb_init();
void mfcDb_term();
void* mfcDb_createContext();
void mfcDb_destroyContext(void* pContext);

void mfcRecSet_init();
void mfcRecSet_term();
