#pragma once

// Applications: event-driven code that the framework starts, brings to the
// front, sends to the background and terminates. An application is either in
// the port layer's static application table or a program file.

#include "doreriv/code/source/mfctypes.h"

#include <cstdint>

void mfcApp_init();
void mfcApp_term();

// Creates an application from a static id (-1, 1-6); its process gets the
// start event with data and length (not copied). Returns the application
// handle or 0.
MD_HANDLE mfcApp_create(int32_t nId, int32_t nArg, intptr_t pData, int32_t nLength);
// The same from a program file (16-bit path). A program whose code cannot
// run on this machine is refused.
MD_HANDLE mfcApp_createFromFile(const MD_WCHAR* pcszPath, int32_t nArg, intptr_t pData, int32_t nLength);
int mfcApp_terminate(MD_HANDLE hApp, intptr_t pData, int32_t nLength);
int mfcApp_activate(MD_HANDLE hApp, intptr_t pData, int32_t nLength);
int mfcApp_deactivate(MD_HANDLE hApp, intptr_t pData, int32_t nLength);
int32_t mfcApp_getProcessCount(MD_HANDLE hApp);
MD_HANDLE mfcApp_getProcess(MD_HANDLE hApp, int32_t nIndex);
int32_t mfcApp_getArg(MD_HANDLE hApp);
const MD_WCHAR* mfcApp_getName(MD_HANDLE hApp);
int32_t mfcApp_getProcessIndex(MD_HANDLE hApp, MD_HANDLE hProc);
int mfcApp_readVersion(const MD_WCHAR* pcszPath, int32_t* pOutVersion, int32_t* pOutRequired);

// Destroys the application record of a process being destroyed.
void mfcApp_destroyRecord(MD_HANDLE hApp);
// The process handle of an application (0 when invalid, with a report).
MD_HANDLE mfcApp_processOf(MD_HANDLE hApp);
