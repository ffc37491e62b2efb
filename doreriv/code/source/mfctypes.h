#pragma once

// Basic records shared by every kelplib module.

#include <cstddef>
#include <cstdint>

// A 32-bit framework handle:
//   bits 0-7   entry within its handle block (0-255)
//   bits 8-15  position of the block in the block list (0-255)
//   bits 16-30 generation count 1-0x7FFF (a stale handle is refused)
//   bit 31     always 0
// 0 means "no handle".
typedef uint32_t MD_HANDLE;

// One unit of a 16-bit string (Basic Multilingual Plane).
typedef char16_t MD_WCHAR;

// Error codes of the whole framework; the kernel keeps the last one given to
// mfcKernel_reportError.
enum MD_ERR_CODE : uint32_t {
    MD_ERR_NONE = 0,
    MD_ERR_WARNING = 1,
    MD_ERR_ERROR = 2,
    MD_ERR_FATAL = 3,
    MD_ERR_INVALID_PARAM = 4,
    MD_ERR_INVALID_POINTER = 5,
    MD_ERR_INVALID_HANDLE = 6,
    MD_ERR_OVERFLOW = 7,
    MD_ERR_OUT_OF_RANGE = 8,
    MD_ERR_MISMATCH_INFO = 9,
    MD_ERR_MISMATCH_DATA = 10,
    MD_ERR_MEMORY_FULL = 11,
    MD_ERR_DEVICE_ERROR = 12,
};

// Log levels: the top byte of a 32-bit flags word; bits 0-23 are module bits.
constexpr uint32_t MD_LOG_ERR = 0x80000000u;
constexpr uint32_t MD_LOG_WAR = 0x40000000u;
constexpr uint32_t MD_LOG_MSG = 0x20000000u;

// Date and time: six signed 32-bit integers in this order.
struct MD_DATETIME {
    int32_t nYear;    // four digits
    int32_t nMonth;   // 1-12
    int32_t nDay;     // 1-31
    int32_t nHour;    // 0-23
    int32_t nMinute;  // 0-59
    int32_t nSecond;  // 0-59
};

// Offset added when the clock is set and subtracted when it is read.
struct MD_TIMEOFFSET {
    int32_t nHour;
    int32_t nMinute;
    int32_t nDaylight;  // non-zero adds one more hour
};

// Event handler of a process: (event id, p1, p2) -> result. p1 and p2 carry
// values or addresses, so they are pointer-wide.
typedef int32_t (*MD_EVENT_HANDLER)(int32_t nEvent, intptr_t p1, intptr_t p2);

// Init function of an application: takes the public function table and
// returns the event handler.
typedef MD_EVENT_HANDLER (*MD_APP_INIT)(const void* pApiTable);

// Process events (ids below 100).
enum : int32_t {
    MD_EVENT_START = 1,
    MD_EVENT_TERMINATE = 2,
    MD_EVENT_ACTIVATE = 3,
    MD_EVENT_DEACTIVATE = 4,
    MD_EVENT_SUBPROCESS_STARTED = 5,
    MD_EVENT_SUBPROCESS_TERMINATING = 6,
    MD_EVENT_FOREGROUND = 7,
    MD_EVENT_BACKGROUND = 8,
    MD_EVENT_MODULE_EXPORTS = 9,
    MD_EVENT_USER = 100,
    MD_EVENT_KEY_PRESSED = 101,
    MD_EVENT_KEY_RELEASED = 102,
    MD_EVENT_TOUCH = 103,
    MD_EVENT_TIMER = 104,
    MD_EVENT_AUDIO = 110,              // the power measurement stops
    MD_EVENT_VIDEO = 111,              // the power measurement starts
    MD_EVENT_POWER_LOAD_CONFIG = 115,  // the power load configuration changed
    MD_EVENT_CAN_DATA = 116,           // p1 = application data record, p2 = its length
    MD_EVENT_LONG_PRESS = 301,
    MD_EVENT_KEY_REPEAT = 302,
};

// Special process handle values, accepted wherever a process handle is
// expected.
constexpr MD_HANDLE MD_PROC_NONE = 0;
constexpr MD_HANDLE MD_PROC_ALL = 1;  // event target: every process
constexpr MD_HANDLE MD_PROC_FOREGROUND = 2;
constexpr MD_HANDLE MD_PROC_CURRENT = 3;
constexpr MD_HANDLE MD_PROC_PREV = 4;
constexpr MD_HANDLE MD_PROC_NEXT = 5;
constexpr MD_HANDLE MD_PROC_INVALID = 0xFFFFFFFFu;  // -1
