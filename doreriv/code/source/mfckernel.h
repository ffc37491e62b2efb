#pragma once

// Kernel of kelplib: module start-up and shut-down order, the one error
// report, log lines, time and date, packed time, random numbers, version, and
// forwarding of power, clock and system-value calls to the engine.
//
// Everything in kelplib runs on the engine's framework main task; nothing is
// thread-safe and nothing needs to be.

#include "doreriv/code/source/mfctypes.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// ---- Life cycle ---------------------------------------------------------------

// Brings every module up in the fixed 26-step order.
void mfcKernel_init();
// Takes every module down in the exact reverse order.
void mfcKernel_term();
// Creates the boot application (static id -1) and dispatches once so that it
// receives its start event at once.
int mfcKernel_boot();

// ---- Errors and log -----------------------------------------------------------

// The framework's one error function: keeps code as the last error and prints
// "[ERR|WAR][process]message(sourceFile:line)" unless the level is masked.
// Code 0 is a silent report that only clears the last error. Returns 0.
int mfcKernel_reportError(const char* pcszMessage, uint32_t nCode, const char* pcszSrcFile, int nLine);
// Prints one plain line; returns flags & level mask.
uint32_t mfcKernel_log(uint32_t nFlags, const char* pcszText);
// Formats one line with the framework's formatting engine (the format is
// always the caller's own constant, never outside text) and prints it.
uint32_t mfcKernel_printf(uint32_t nFlags, const char* pcszFormat, ...);
uint32_t mfcKernel_vprintf(uint32_t nFlags, const char* pcszFormat, va_list args);
// level mask := mask & 0xFF000000, module mask := mask & 0x00FFFFFF; returns
// the module part.
uint32_t mfcKernel_setLogMask(uint32_t nMask);
uint32_t mfcKernel_setLastError(uint32_t nCode);
uint32_t mfcKernel_getLastError();
// "MD_ERR_NONE [0]" ... "MD_ERR_DEVICE_ERROR [12]", "UNKNOWN ERROR CODE".
const char* mfcKernel_getErrorName(uint32_t nCode);

// Size of the kernel's shared formatting buffer; longer lines are cut.
constexpr size_t kKernelLineBytes = 1024;

// Every module reports through this, naming itself as the source module.
#define MFC_REPORT(message, code) mfcKernel_reportError((message), (code), kSourceModule, __LINE__)
#define MFC_CLEAR_ERROR() mfcKernel_reportError("", MD_ERR_NONE, kSourceModule, __LINE__)
// The same for a file that holds more than one module.
#define MFC_REPORT_AS(module, message, code) mfcKernel_reportError((message), (code), (module), __LINE__)

// ---- Memory (the system heap) --------------------------------------------------

void* mfcKernel_alloc(size_t nSize);
void* mfcKernel_realloc(void* pBlock, size_t nSize);
void mfcKernel_free(void* pBlock);

// ---- Random numbers --------------------------------------------------------------

void mfcKernel_setRandomSeed(uint32_t nSeed);
// 0 for n = 0; else state := (state * 125 + 5) mod 2796023 and state mod n.
uint32_t mfcKernel_random(uint32_t n);

// ---- Time and date -----------------------------------------------------------------

uint32_t mfcKernel_getTickCount();
uint32_t mfcKernel_getTickPeriod();
int mfcKernel_setTimeOffset(const MD_TIMEOFFSET* pOffset);
int mfcKernel_getTimeOffset(MD_TIMEOFFSET* pOut);
int mfcKernel_setTime(const MD_DATETIME* pDateTime);
int mfcKernel_getTime(MD_DATETIME* pOut);
int mfcKernel_setLocalTime(const MD_DATETIME* pDateTime);
int mfcKernel_getLocalTime(MD_DATETIME* pOut);
int mfcKernel_normalizeTime(MD_DATETIME* pDateTime);

// Packed time (u32):
//   bits 26-31 year - 2000 (only the low 5 bits survive unpacking)
//   bits 22-25 month, bits 17-21 day, bits 12-16 hour,
//   bits 6-11 minute, bits 0-5 second
// A null record packs the current local time.
uint32_t mfcKernel_packTime(const MD_DATETIME* pDateTime);
int mfcKernel_unpackTime(uint32_t nPacked, MD_DATETIME* pOut);

// Day numbers count 1 March of year 1 (proleptic Gregorian) as day 1.
int32_t mfcKernel_getDayNumber(int32_t nYear, int32_t nMonth, int32_t nDay);
// Writes the year into rnYear->nYear and the month and day into the two other
// outputs; 0 when any output is null.
int mfcKernel_dayNumberToDate(int32_t nNumber, MD_DATETIME* rnYear, int32_t* rnMonth, int32_t* rnDay);
// (day number + 3) mod 7, 0 = Sunday.
int32_t mfcKernel_getDayOfWeek(int32_t nYear, int32_t nMonth, int32_t nDay);
int32_t mfcKernel_getDaysInMonth(int32_t nYear, int32_t nMonth);

// ---- Version and platform -------------------------------------------------------

constexpr int32_t kKelpVersion = 2000;
int32_t mfcKernel_getVersion();
const MD_WCHAR* mfcKernel_getVersionString(int32_t nKind);
const MD_WCHAR* mfcKernel_getPlatformName();
uint32_t mfcKernel_getPlatformVersion();

// ---- Power, clock and system values (forwarded to the engine) -------------------

void mfcKernel_reboot();
void mfcKernel_turnOff();
void mfcKernel_enableSleep(int32_t bOn);
void mfcKernel_enableWatchDog(int32_t bOn);
void mfcKernel_kickDog();
void mfcKernel_delay(int32_t nMs);
// Stores the new clock mode, tells the engine and returns the previous mode.
int32_t mfcKernel_setClock(int32_t nMode);
intptr_t mfcKernel_getSysValue(int32_t enSysVal, int32_t nIndex);
int mfcKernel_setSysValue(int32_t enSysVal, int32_t nIndex, intptr_t nValue);
intptr_t mfcKernel_setSystemParam(intptr_t nParam);
intptr_t mfcKernel_getSystemParam();
