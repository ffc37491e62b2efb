#pragma once

// What the three measurement applications share: their log line, frame
// transmission, the received-frame record of the CAN hub, their timers, the
// whole-file read of their configuration and the ISO 15765-2 multi-frame
// table of the diagnostic and OBD-II applications. Everything here runs on
// KelpMainTask, inside the framework.

#include "doreriv/code/source/mfctimer.h"
#include "engine/can/can_hub.h"
#include "doreriv/code/source/mfctypes.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

inline constexpr uint32_t kMeasureLogLevel = 0x20000000u;  // printed as "MSG"
inline constexpr uint32_t kMeasureErrorLevel = 0x80000000u;
inline constexpr int kTimerRunningCode = 11;  // "...TimerFlag: %d" of a running timer
inline constexpr int kTimerStoppedCode = 10;

// The CAN hub's codes (filter types, clear flags, controls, bit rates):
// engine/can/can_hub.h. An application's registrations are removed with
// both clear flags: identifiers forgotten, filter-off commands issued.
inline constexpr int kClearFilterRemoveAndSwitchOff = kCanClearForget | kCanClearFilterOff;
inline constexpr uint32_t kFilterFlagApplication = 2;  // the flag byte of an application's filter record
// The diagnostic identifier range registered by the diagnostic and OBD-II applications.
inline constexpr int32_t kDiagRangeFirst = 0x700;
inline constexpr int32_t kDiagRangeLast = 0x7FF;
inline constexpr uint16_t kFunctionalRequestId = 0x7DF;
inline constexpr int kAnswerIdOffset = 8;  // physical answer = request + 8

// Application data record of the CAN hub (event 116), 7 + n bytes:
//   +0 u8 CAN-info type  +1 u8 channel  +2 u32 identifier (host order)
//   +6 u8 payload length n  +7 n payload bytes
// The applications use the identifier's low 16 bits and data bytes 0-7;
// bytes past the payload read as zero.
struct MeasureFrame {
    int channel = 0;
    uint16_t id = 0;
    uint8_t data[8] = {};
};
inline constexpr int kAppRecordHeaderBytes = 7;
// False for a record too short for its header or its announced payload.
bool measure_parseFrame(intptr_t data, intptr_t length, MeasureFrame* out);

// The three applications answer the same framework events: start, terminate
// and a received frame. Returns 1 for an event the application handles, 0
// otherwise.
struct MeasureAppHandlers {
    void (*start)();
    void (*terminate)();
    void (*frame)(intptr_t data, intptr_t length);
};
int32_t measure_dispatchEvent(const MeasureAppHandlers& app, int32_t event, intptr_t data, intptr_t length);

void measure_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void measure_logError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Reports an application's error: the log line, then state 4 ("Error") in
// its state value (SYSVAL_CCP_STATE, SYSVAL_DIAG_STATE, SYSVAL_J1979_STATE).
void measure_fail(int stateValue, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Sets an application's state, with a text or none.
void measure_setState(int stateValue, int state, const char* text = nullptr);
// The first lines of a start event: "==== <entry>() start ====" and the
// application's start line ("... BY SERVER OR BUTTON Run") with the running
// flag. True when the start goes ahead (the application is not running yet).
bool measure_startRequested(const char* entryName, const char* startLine, bool running);
// The first steps of a terminate event: the lines "==== <entry>() terminate
// ====" and "DIAG STOP BY SERVER OR BUTTON", state 7 ("Stop"), and the
// application's running flag cleared.
void measure_terminating(int stateValue, const char* entryName, bool& running);

// Sends 8 data bytes on a channel (standard identifier).
void measure_send(int channel, uint16_t id, const uint8_t data[8]);

// Reads a whole configuration file: -1 when it cannot be opened, else the
// bytes read (at most maxBytes) in out.
int measure_loadFile(const char* path, size_t maxBytes, std::vector<uint8_t>* out);
// Reads an application's configuration file name ("ccp.dat") from the working
// directory into out. A missing file logs " [ERR_CODE:<openErrorCode>]<name>
// file open Error ", sets state 4 ("Error") in stateValue and gives false; a
// file shorter than expectedBytes logs " <name> read error " at error level
// and is used as far as it goes.
bool measure_readConfig(int stateValue, const char* name, size_t expectedBytes, const char* openErrorCode,
                        std::vector<uint8_t>* out);

// A received frame as the diagnostic and OBD-II applications take it: false
// for one they pass over (application not running, a malformed record, an
// identifier outside kDiagRangeFirst..kDiagRangeLast), and for one that
// arrives while the application has no usable file, which logs noFileLine
// and sets state 4 ("Error").
struct DiagnosticIntake {
    bool running;
    bool fileValid;
    int stateValue;          // SYSVAL_DIAG_STATE or SYSVAL_J1979_STATE
    const char* noFileLine;  // " [ERR_CODE:D0006]DiagMode do not exist "
};
bool measure_diagnosticFrame(const DiagnosticIntake& app, intptr_t data, intptr_t length, MeasureFrame* out);

// Registers [first, last] of a channel as application traffic of a type.
int measure_registerRange(int filterType, int channel, int32_t first, int32_t last);
// Registers a list of identifiers (no range).
int measure_registerList(int filterType, int channel, const std::vector<int32_t>& ids);

// A framework timer that an application starts and stops. Start kills a
// running one first, so one handle is live at a time; the callback compares
// the handle it gets with the kept one. Timers run in the background mode, so
// they keep running when another application is in front.
struct MeasureTimer {
    MD_HANDLE handle = 0;
    int32_t periodMs = 0;
    bool running() const { return handle != 0; }
};
void measureTimer_start(MeasureTimer& timer, int32_t periodMs, bool repeat, MD_TIMER_CALLBACK callback);
void measureTimer_stop(MeasureTimer& timer);
void measureTimer_stopAll(std::initializer_list<MeasureTimer*> timers);
inline int measureTimer_code(const MeasureTimer& timer)
{
    return timer.running() ? kTimerRunningCode : kTimerStoppedCode;
}
// The terminate lines of the diagnostic and OBD-II applications when they
// have a usable file: "CANtimeoutTimerFlag: %d" of the time-out timer, then
// "<sendName>: %d" of the send timer.
void measureTimer_logFlags(bool fileValid, const MeasureTimer& timeout, const char* sendName, const MeasureTimer& send);

// Which request an answer answers. The diagnostic and OBD-II applications
// share the ECU's answer identifier on one channel, so each takes as its
// answers only those to its own last request: it follows (and sends its flow
// control for) a multi-frame answer to its own request only, so that each
// answer gets one flow control, from the tester that asked, and the other
// tester's answers neither move its requests on nor hold them back.
//
// The service byte of a single frame ([length, service, ...]: a request or
// an answer) and of a first frame ([1 + length high nibble, length, service,
// ...]). An answer names the service it answers: a positive one as the
// request's plus 0x40, a negative one as 0x7F followed by the request's.
inline constexpr int kSingleFrameServiceByte = 1;
inline constexpr int kFirstFrameServiceByte = 2;
inline constexpr uint8_t kPositiveAnswerOffset = 0x40;
inline constexpr uint8_t kNegativeResponse = 0x7F;
bool measure_singleFrameAnswers(uint8_t requestService, const uint8_t singleFrame[8]);
bool measure_firstFrameAnswers(uint8_t requestService, const uint8_t firstFrame[8]);

// The multi-frame table (ISO 15765-2 first frame / consecutive frames): at
// most 20 answers open at a time, completed in the order they opened.
inline constexpr int kMultiFrameEntries = 20;
inline constexpr uint8_t kFlowControlFrame[8] = {0x30, 0, 0, 0, 0, 0, 0, 0};
struct MultiFrameEntry {
    uint16_t flowControlTarget = 0;
    uint8_t flowControl[8] = {};
    int length = 0;
    int expected = 0;
    int received = 0;
};
struct MultiFrameTable {
    MultiFrameEntry entries[kMultiFrameEntries];
    int opened = 0;      // entries used since the last clear
    int openCount = 0;   // entries still waiting for consecutive frames
    int completing = 0;  // the entry the next consecutive frame belongs to
};
void multiFrame_clear(MultiFrameTable& table);
// Opens an entry for a first frame from answerId; false (logged) when the
// table is full. *first is set when it is the only open entry, whose flow
// control is then due at once.
bool multiFrame_open(MultiFrameTable& table, uint16_t answerId, const uint8_t data[8], bool* first);
enum MultiFrameStep { MULTIFRAME_IGNORED, MULTIFRAME_COUNTED, MULTIFRAME_NEXT_ENTRY, MULTIFRAME_ALL_DONE };
// Counts a consecutive frame: NEXT_ENTRY when an entry completed and another
// is open (its flow control is due), ALL_DONE when none remains open.
MultiFrameStep multiFrame_consecutive(MultiFrameTable& table);

// The answer class the diagnostic and OBD-II applications give a time-out.
inline constexpr int kAnswerClassTimeout = 8;
// The response time-out of the diagnostic and OBD-II applications: logs
// " [ERR_CODE:<code>]No response from the ECU. Check the connection" and
// gives kAnswerClassTimeout.
int measure_answerTimedOut(const char* code);
// A request that got no answer in time (diagnostic and OBD-II applications):
// the request index steps back so that the request goes again, the
// multi-frame table and the time-out timer are cleared, and the failure is
// counted. Returns the new failure count.
int measure_requestTimedOut(int& index, MultiFrameTable& table, MeasureTimer& timer, int& failures);
