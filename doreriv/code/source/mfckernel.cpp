/*
 * Runs the kernel. The start-up table runs forwards and backwards, error reports and log lines are
 * filtered through a level mask before reaching the engine's log printer, and time, date and
 * random-number helpers are built on the engine's clock. The last error, log masks, random state,
 * clock mode, time offset and the shared line buffer are file-scope globals with no locking.
 * kernelStateInit resets the masks and offset and seeds the random state, so mfcKernel_init must
 * run before the rest is used, and mfcKernel_term undoes the steps in reverse.
 */
#include "doreriv/code/source/mfckernel.h"

#include "doreriv/code/device/mh_hooks.h"
#include "doreriv/code/device/mpsys.h"
#include "doreriv/code/source/mfcapplication.h"
#include "doreriv/code/source/mfcdb.h"
#include "doreriv/code/source/mfcdevices.h"
#include "doreriv/code/source/mfcdll.h"
#include "doreriv/code/source/mfcevent.h"
#include "doreriv/code/source/mfcfilesys.h"
#include "doreriv/code/source/mfchandle.h"
#include "doreriv/code/source/mfcheap.h"
#include "doreriv/code/source/mfclangstr.h"
#include "doreriv/code/source/mfcnetwork.h"
#include "doreriv/code/source/mfcprintf.h"
#include "doreriv/code/source/mfcprocess.h"
#include "doreriv/code/source/mfcrectlist.h"
#include "doreriv/code/source/mfcregistry.h"
#include "doreriv/code/source/mfcrofs.h"
#include "doreriv/code/source/mfcstatem.h"
#include "doreriv/code/source/mfcstring.h"
#include "doreriv/code/source/mfctimer.h"

namespace {
// Names this file as the source module in the reports it raises through MFC_REPORT.
const char kSourceModule[] = "mfckernel";

// Level bits enabled until mfcKernel_setLogMask changes them; kernelStateInit restores this value
// on every start-up.
constexpr uint32_t kDefaultLevelMask = 0xE0000000u;
// The top byte of a mask holds levels and the low 24 bits hold modules; setLogMask splits its
// argument along this line.
constexpr uint32_t kLevelBits = 0xFF000000u;
constexpr uint32_t kModuleBits = 0x00FFFFFFu;

// Kernel state (framework main task only).
uint32_t g_levelMask = kDefaultLevelMask;
// Set and returned by mfcKernel_setLogMask; logEnabled tests the module bits of each line's own
// flags, not this value.
uint32_t g_moduleMask;
// Overwritten by every mfcKernel_reportError call, including masked and zero-code reports.
uint32_t g_lastError;
// Zero until kernelStateInit seeds it from the time of day or mfcKernel_setRandomSeed sets it.
uint32_t g_randomState;
// Kept so mfcKernel_setClock can return the previous mode; clockInit makes it 1.
int32_t g_clockMode;
// Added to the time by mfcKernel_setTime and subtracted by mfcKernel_getTime.
MD_TIMEOFFSET g_offset;
// One buffer shared by every vprintf call, so a formatted line is valid only until the next call.
char g_lineBuffer[kKernelLineBytes];

// Indexed directly by error code, so entry k must stay the name of code k.
const char* const kErrorNames[] = {
    "MD_ERR_NONE [0]",          "MD_ERR_WARNING [1]",         "MD_ERR_ERROR [2]",          "MD_ERR_FATAL [3]",
    "MD_ERR_INVALID_PARAM [4]", "MD_ERR_INVALID_POINTER [5]", "MD_ERR_INVALID_HANDLE [6]", "MD_ERR_OVERFLOW [7]",
    "MD_ERR_OUT_OF_RANGE [8]",  "MD_ERR_MISMATCH_INFO [9]",   "MD_ERR_MISMATCH_DATA [10]", "MD_ERR_MEMORY_FULL [11]",
    "MD_ERR_DEVICE_ERROR [12]",
};
// Thirteen names; higher codes are not in the table.
constexpr uint32_t kErrorCount = sizeof kErrorNames / sizeof kErrorNames[0];

// Days before each month in a year that begins on 1 March (index 0 = January).
const int32_t kMarchYearStart[12] = {306, 337, 0, 31, 61, 92, 122, 153, 184, 214, 245, 275};

// The current process's name as an 8-bit string (units above 0xFF become '?').
void currentProcessName(char* out, size_t size)
{
    // Leaves an empty string when no current process name is available.
    out[0] = 0;
    if (const MD_WCHAR* name = mfcProcess_getCurrentName())
        mfcWStr_toStrN(out, size, name);
}

// Rounds toward negative infinity, e.g. floorDiv(-1, 60) is -1 rather than 0; b must not be zero.
int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// If the local time cannot be read, the random state keeps its previous value; at 10:30:15 the
// seed is 10*1440+30*60+15 = 16215.
void kernelStateInit()
{
    g_levelMask = kDefaultLevelMask;
    g_moduleMask = 0;
    MD_DATETIME now{};
    if (mhSys_getLocalTime(&now))
        g_randomState = static_cast<uint32_t>(now.nHour * 1440 + now.nMinute * 60 + now.nSecond);
    g_offset = MD_TIMEOFFSET{0, 0, 0};
}

void clockInit()
{
    // Stored and sent to the engine together, so setClock's returned previous mode matches what
    // the engine was told.
    g_clockMode = 1;
    mhSys_setClock(1);
}

// Fills the init or term slot of a step that has nothing to do on that side.
void nothing() {}

// mfcKernel_term calls every term in the table, without tracking which inits ran.
struct Step {
    void (*init)();
    void (*term)();
};

void regInit()
{
    mfcReg_init();
}

// The fixed start-up order; shut-down runs it backwards.
const Step kSteps[] = {
    {mfcHandle_init, mfcHandle_term},      // 1 handle table
    {kernelStateInit, nothing},            // 2 kernel state
    {mfcRectList_init, mfcRectList_term},  // 3 rectangle lists
    {mfcStr_init, mfcStr_term},            // 4 strings and code pages
    {mfcLangStr_init, mfcLangStr_term},    // 5 language strings
    {mfcHeapMgr_init, mfcHeapMgr_term},    // 6 heap manager
    {mfcSysHeap_init, mfcSysHeap_term},    // 7 system heap
    {mfcShMem_init, mfcShMem_term},        // 8 shared memory
    {mfcSerial_init, mfcSerial_term},      // 9 serial manager
    {mfcNetwork_init, mfcNetwork_term},    // 10 network manager
    {clockInit, nothing},                  // 11 clock mode
    {mfcGps_init, mfcGps_term},            // 12 GPS
    {mfcCan_init, mfcCan_term},            // 13 CAN
    {mfcApp_init, mfcApp_term},            // 14 applications
    {mfcDll_init, mfcDll_term},            // 15 modules
    {mfcEvent_init, mfcEvent_term},        // 16 events
    {mfcProcess_init, mfcProcess_term},    // 17 processes
    {mfcTimer_init, mfcTimer_term},        // 18 timers
    {mfcDrive_init, mfcDrive_term},        // 19 drive table
    {mfcFileSys_init, mfcFileSys_term},    // 20 file system
    {mfcRofs_init, mfcRofs_term},          // 21 read-only file system
    {mfcDb_init, mfcDb_term},              // 22 databases
    {mfcRecSet_init, mfcRecSet_term},      // 23 record sets
    {regInit, mfcReg_term},                // 24 registry
    {mfcMessage_init, mfcMessage_term},    // 25 state messages
    {mfcStatem_init, mfcStatem_term},      // 26 state managers
};
}  // namespace

void mfcKernel_init()
{
    // No step reports failure, so every step runs regardless of the earlier ones.
    for (const Step& step : kSteps)
        step.init();
}

void mfcKernel_term()
{
    // The test-then-decrement visits indices 25 down to 0 and stops without wrapping the unsigned
    // counter below zero.
    for (size_t i = sizeof kSteps / sizeof kSteps[0]; i-- > 0;)
        kSteps[i].term();
}

int mfcKernel_boot()
{
    MD_HANDLE hApp = mfcApp_create(-1, 0, 0, 0);
    // Dispatches even when creation failed; only the return value reflects the failed creation.
    mfcEvent_dispatch(0, 0, 0);
    return hApp ? 1 : 0;
}

// ---- Errors and log ----------------------------------------------------------

int mfcKernel_reportError(const char* pcszMessage, uint32_t nCode, const char* pcszSrcFile, int nLine)
{
    // Stored before any filtering, so a masked or zero-code report still replaces the last error.
    g_lastError = nCode;
    if (nCode == MD_ERR_NONE)
        return 0;
    // Only MD_ERR_WARNING prints at warning level; every other nonzero code prints at error level.
    uint32_t level = nCode == MD_ERR_WARNING ? MD_LOG_WAR : MD_LOG_ERR;
    if ((level & g_levelMask) == 0)
        return 0;
    // A code beyond the table prints under the MD_ERR_ERROR name.
    const char* errorName = kErrorNames[nCode < kErrorCount ? nCode : MD_ERR_ERROR];
    char processName[kProcessNameUnits * 2];
    currentProcessName(processName, sizeof processName);
    // A null message prints as an empty string.
    mhSys_printLog(level, processName, pcszMessage ? pcszMessage : "", errorName, pcszSrcFile, nLine);
    return 0;
}

namespace {
bool logEnabled(uint32_t nFlags)
{
    // A line prints when any of its level bits is enabled or when it carries any module bit at
    // all.
    return (nFlags & g_levelMask) != 0 || (nFlags & kModuleBits) != 0;
}

void printLine(uint32_t nFlags, const char* text)
{
    char processName[kProcessNameUnits * 2];
    currentProcessName(processName, sizeof processName);
    // Plain lines carry no error name or source position.
    mhSys_printLog(nFlags, processName, text, nullptr, nullptr, 0);
}
}  // namespace

uint32_t mfcKernel_log(uint32_t nFlags, const char* pcszText)
{
    if (pcszText && logEnabled(nFlags))
        printLine(nFlags, pcszText);
    // Returns the enabled level bits of the flags whether or not a line was printed, e.g. for null
    // text.
    return nFlags & g_levelMask;
}

uint32_t mfcKernel_printf(uint32_t nFlags, const char* pcszFormat, ...)
{
    va_list args;
    va_start(args, pcszFormat);
    uint32_t result = mfcKernel_vprintf(nFlags, pcszFormat, args);
    va_end(args);
    return result;
}

uint32_t mfcKernel_vprintf(uint32_t nFlags, const char* pcszFormat, va_list args)
{
    if (pcszFormat && logEnabled(nFlags)) {
        // Output longer than the buffer is cut at kKernelLineBytes.
        mfcFormat_v8(g_lineBuffer, sizeof g_lineBuffer, pcszFormat, args);
        printLine(nFlags, g_lineBuffer);
    }
    return nFlags & g_levelMask;
}

uint32_t mfcKernel_setLogMask(uint32_t nMask)
{
    // For 0xC0000012 the level mask becomes 0xC0000000, the module mask 0x12, and 0x12 is
    // returned.
    g_levelMask = nMask & kLevelBits;
    g_moduleMask = nMask & kModuleBits;
    return g_moduleMask;
}

uint32_t mfcKernel_setLastError(uint32_t nCode)
{
    g_lastError = nCode;
    return nCode;
}

uint32_t mfcKernel_getLastError()
{
    return g_lastError;
}

const char* mfcKernel_getErrorName(uint32_t nCode)
{
    return nCode < kErrorCount ? kErrorNames[nCode] : "UNKNOWN ERROR CODE";
}

// ---- Memory --------------------------------------------------------------------

void* mfcKernel_alloc(size_t nSize)
{
    return mfcSysHeap_alloc(nSize);
}

void* mfcKernel_realloc(void* pBlock, size_t nSize)
{
    return mfcSysHeap_realloc(pBlock, nSize);
}

void mfcKernel_free(void* pBlock)
{
    mfcSysHeap_free(pBlock);
}

// ---- Random numbers --------------------------------------------------------------

void mfcKernel_setRandomSeed(uint32_t nSeed)
{
    g_randomState = nSeed;
}

uint32_t mfcKernel_random(uint32_t n)
{
    // n = 0 returns without advancing the state.
    if (n == 0)
        return 0;
    // Starting from 16215: 16215*125+5 = 2026880, below the modulus, so the state becomes 2026880
    // and random(10) returns 0. After one step the state is below 2796023, so the product fits in
    // 32 bits.
    g_randomState = (g_randomState * 125u + 5u) % 2796023u;
    return g_randomState % n;
}

// ---- Time and date ------------------------------------------------------------------

uint32_t mfcKernel_getTickCount()
{
    return mhSys_getTickCount();
}

uint32_t mfcKernel_getTickPeriod()
{
    return mhSys_getTickPeriod();
}

int mfcKernel_setTimeOffset(const MD_TIMEOFFSET* pOffset)
{
    if (!pOffset)
        return 0;
    // Replaces the whole offset; it is applied only by setTime and getTime.
    g_offset = *pOffset;
    return 1;
}

int mfcKernel_getTimeOffset(MD_TIMEOFFSET* pOut)
{
    if (!pOut)
        return 0;
    *pOut = g_offset;
    return 1;
}

int mfcKernel_setTime(const MD_DATETIME* pDateTime)
{
    if (!pDateTime)
        return 0;
    MD_DATETIME t = *pDateTime;
    // For an offset of one hour with daylight set, an input of 23:30 becomes hour 25, which
    // normalizeTime turns into 01:30 on the next day.
    t.nHour += g_offset.nHour + (g_offset.nDaylight ? 1 : 0);
    t.nMinute += g_offset.nMinute;
    mfcKernel_normalizeTime(&t);
    return mhSys_setLocalTime(t.nYear, t.nMonth, t.nDay, t.nHour, t.nMinute, t.nSecond);
}

int mfcKernel_getTime(MD_DATETIME* pOut)
{
    if (!pOut)
        return 0;
    MD_DATETIME t{};
    if (!mhSys_getLocalTime(&t))
        return 0;
    // The inverse of setTime: the clock reading minus the offset and daylight hour, then
    // normalized.
    t.nHour -= g_offset.nHour + (g_offset.nDaylight ? 1 : 0);
    t.nMinute -= g_offset.nMinute;
    mfcKernel_normalizeTime(&t);
    *pOut = t;
    return 1;
}

int mfcKernel_setLocalTime(const MD_DATETIME* pDateTime)
{
    if (!pDateTime)
        return 0;
    // Writes the fields as given, without the offset or normalization.
    return mhSys_setLocalTime(pDateTime->nYear, pDateTime->nMonth, pDateTime->nDay, pDateTime->nHour,
                              pDateTime->nMinute, pDateTime->nSecond);
}

int mfcKernel_getLocalTime(MD_DATETIME* pOut)
{
    if (!pOut)
        return 0;
    // Folds any nonzero engine result to 1.
    return mhSys_getLocalTime(pOut) ? 1 : 0;
}

int mfcKernel_normalizeTime(MD_DATETIME* pDateTime)
{
    if (!pDateTime)
        return 0;
    MD_DATETIME& t = *pDateTime;
    // Carry seconds into minutes and minutes into hours (floor division, so a
    // negative value borrows).
    int64_t carry = floorDiv(t.nSecond, 60);
    t.nSecond = static_cast<int32_t>(t.nSecond - carry * 60);
    int64_t minutes = t.nMinute + carry;
    carry = floorDiv(minutes, 60);
    t.nMinute = static_cast<int32_t>(minutes - carry * 60);
    int64_t hours = t.nHour + carry;
    // The date is recomputed only when hours leave 0-23, so a day out of its month's range is
    // otherwise left as it is.
    if (hours < 0 || hours > 23) {
        int64_t days = floorDiv(hours, 24);
        t.nHour = static_cast<int32_t>(hours - days * 24);
        int32_t number = mfcKernel_getDayNumber(t.nYear, t.nMonth, t.nDay);
        int32_t month = 0, day = 0;
        // Round trip through the day number; passing &t writes the carried year straight into
        // t.nYear. For 1 Jan 2024 at 00:00:-1 the result is 31 Dec 2023 at 23:59:59.
        mfcKernel_dayNumberToDate(static_cast<int32_t>(number + days), &t, &month, &day);
        t.nMonth = month;
        t.nDay = day;
    } else {
        t.nHour = static_cast<int32_t>(hours);
    }
    return 1;
}

uint32_t mfcKernel_packTime(const MD_DATETIME* pDateTime)
{
    MD_DATETIME now{};
    if (!pDateTime) {
        // A failed read leaves the zero-initialised record.
        mhSys_getLocalTime(&now);
        pDateTime = &now;
    }
    const MD_DATETIME& t = *pDateTime;
    // Unsigned arithmetic: the fields are added as the format says.
    uint32_t packed = static_cast<uint32_t>((t.nYear - 2000) % 32) << 26;
    // Because fields are added, an out-of-range field spills into the next one, e.g. second 64
    // packs as second 0 of the next minute.
    packed += static_cast<uint32_t>(t.nMonth) << 22;
    packed += static_cast<uint32_t>(t.nDay) << 17;
    packed += static_cast<uint32_t>(t.nHour) << 12;
    packed += static_cast<uint32_t>(t.nMinute) << 6;
    packed += static_cast<uint32_t>(t.nSecond);
    return packed;
}

int mfcKernel_unpackTime(uint32_t nPacked, MD_DATETIME* pOut)
{
    if (!pOut)
        return 0;
    // Only years 2000 to 2031 can come back.
    pOut->nYear = static_cast<int32_t>((nPacked >> 26) & 0x1F) + 2000;
    pOut->nMonth = static_cast<int32_t>((nPacked >> 22) & 0xF);
    pOut->nDay = static_cast<int32_t>((nPacked >> 17) & 0x1F);
    // The hour field is 5 bits wide, so values 0-31 come back unchecked.
    pOut->nHour = static_cast<int32_t>((nPacked >> 12) & 0x1F);
    pOut->nMinute = static_cast<int32_t>((nPacked >> 6) & 0x3F);
    pOut->nSecond = static_cast<int32_t>(nPacked & 0x3F);
    return 1;
}

int32_t mfcKernel_getDayNumber(int32_t nYear, int32_t nMonth, int32_t nDay)
{
    // A month outside 1-12 carries into the year instead of indexing past
    // the table.
    int64_t monthIndex = static_cast<int64_t>(nMonth) - 1;
    // Month 13 of 2023 becomes index 12, which carries to year 2024 and month 1.
    int64_t year = nYear + floorDiv(monthIndex, 12);
    int32_t month = static_cast<int32_t>(monthIndex - floorDiv(monthIndex, 12) * 12) + 1;
    // January and February count with the previous year, so a leap day falls at the end of a
    // March-based year and y/4 - y/100 + y/400 counts the leap days up to it.
    int64_t y = (month <= 2) ? year - 1 : year;
    // The day is not range-checked; day 0 gives the day before the 1st. 1 Jan 2024 gives 738827.
    int64_t number = y * 365 + y / 4 - y / 100 + y / 400 + nDay + kMarchYearStart[month - 1] - 365;
    return static_cast<int32_t>(number);
}

int mfcKernel_dayNumberToDate(int32_t nNumber, MD_DATETIME* rnYear, int32_t* rnMonth, int32_t* rnDay)
{
    if (!rnYear || !rnMonth || !rnDay) {
        MFC_REPORT("rnYear or rnMonth or rnDay is NULL", MD_ERR_INVALID_PARAM);
        return 0;
    }
    // Days since 1 March of year 0, then 400-, 100-, 4- and 1-year cycles of
    // years that begin on 1 March.
    int64_t d = static_cast<int64_t>(nNumber) + 364;
    // 146097 days per 400 years; floor division keeps doe in 0-146096 for negative inputs.
    int64_t era = floorDiv(d, 146097);
    int64_t doe = d - era * 146097;
    // Removing the leap days in doe keeps yoe in 0-399; for 738827, doe is 8706 and yoe is 23.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month index counted from March (0-11), from 153 days per five months; doy 306 gives mp 10,
    // day 1, month 1.
    int64_t mp = (5 * doy + 2) / 153;
    int64_t day = doy - (153 * mp + 2) / 5 + 1;
    int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the next calendar year, so 738827 gives 2024.
    int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    // Only nYear of that record is written; its other fields are untouched.
    rnYear->nYear = static_cast<int32_t>(year);
    *rnMonth = static_cast<int32_t>(month);
    *rnDay = static_cast<int32_t>(day);
    return 1;
}

int32_t mfcKernel_getDayOfWeek(int32_t nYear, int32_t nMonth, int32_t nDay)
{
    int64_t n = static_cast<int64_t>(mfcKernel_getDayNumber(nYear, nMonth, nDay)) + 3;
    // 738827 + 3 leaves 1 after division by 7, so 1 Jan 2024 is a Monday.
    return static_cast<int32_t>(n - floorDiv(n, 7) * 7);
}

int32_t mfcKernel_getDaysInMonth(int32_t nYear, int32_t nMonth)
{
    switch (nMonth) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
        return 31;
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 2:
        // Gregorian leap rule: 2000 has 29 days, 1900 has 28.
        return ((nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0) ? 29 : 28;
    default:
        // A month outside 1-12 gives 0 rather than an error.
        return 0;
    }
}

// ---- Version and platform ---------------------------------------------------------

int32_t mfcKernel_getVersion()
{
    return kKelpVersion;
}

const MD_WCHAR* mfcKernel_getVersionString(int32_t nKind)
{
    return mpSys_getVersion(nKind);
}

const MD_WCHAR* mfcKernel_getPlatformName()
{
    return mpSys_getPlatformName();
}

uint32_t mfcKernel_getPlatformVersion()
{
    return mpSys_getPlatformVersion();
}

// ---- Power, clock and system values --------------------------------------------------

void mfcKernel_reboot()
{
    mhSys_reboot();
}

void mfcKernel_turnOff()
{
    mhSys_turnOff();
}

void mfcKernel_enableSleep(int32_t bOn)
{
    mhSys_enableSleep(bOn);
}

void mfcKernel_enableWatchDog(int32_t bOn)
{
    mhSys_enableWatchDog(bOn);
}

void mfcKernel_kickDog()
{
    mhSys_kickDog();
}

void mfcKernel_delay(int32_t nMs)
{
    mhSys_delay(nMs);
}

int32_t mfcKernel_setClock(int32_t nMode)
{
    int32_t previous = g_clockMode;
    g_clockMode = nMode;
    mhSys_setClock(nMode);
    return previous;
}

intptr_t mfcKernel_getSysValue(int32_t enSysVal, int32_t nIndex)
{
    return mhSys_getValue(enSysVal, nIndex);
}

int mfcKernel_setSysValue(int32_t enSysVal, int32_t nIndex, intptr_t nValue)
{
    return mhSys_setValue(enSysVal, nIndex, nValue);
}

intptr_t mfcKernel_setSystemParam(intptr_t nParam)
{
    mhSys_setSystemParam(nParam);
    // Returns the argument, not anything the engine reports.
    return nParam;
}

intptr_t mfcKernel_getSystemParam()
{
    return mhSys_getSystemParam();
}
