// VUT_CCP: sets up DAQ measurement on up to two ECUs with CCP and/or XCP on
// CAN, then watches the acquisition. ccp.dat gives, per (channel, protocol)
// combination, a prepared list of command messages (the setting); they are
// sent one by one, in the order Ch1 CCP, Ch1 XCP, Ch2 CCP, Ch2 XCP, each
// answer is checked, and the first PID of every DAQ list the ECU announces is
// recorded. When every enabled setting is complete the ECUs run free: the CAN
// hub stores their DAQ messages and this application only watches that they
// keep coming. The application sees its own commands echoed by the bus; the
// echo of a DAQ-size or start/stop command moves the sequence on.
// Runs on KelpMainTask only.

#include "common/app_state.h"
#include "doreriv/code/device/mh_hooks.h"
#include "doreriv/code/source/mfcdevices.h"
#include "engine/core/sys_values.h"
#include "engine/measure/measure_common.h"
#include "engine/measure/measure_files.h"

#include <cstring>
#include <memory>

namespace {

// The entry name passed to measure_startRequested and measure_terminating; it is the name of the
// exported function at the end of this file.
constexpr const char* kEntryName = "mxfEventEntry_VUT_CCP";
constexpr const char* kCcpFile = "ccp.dat";
// Period of the repeating response timer. Each expiry sends the last command again until an answer
// is accepted.
constexpr int32_t kResponseMs = 1500;
// While free-running, every frame restarts this timer. A 3000 ms gap with no frame ends the
// measurement through onWatchdog.
constexpr int32_t kWatchdogMs = 3000;
constexpr int kMaxErrors = 5;  // no further item after this many errors
// Errors in a row (time-outs, rejected answers) whose lines are all logged;
// after them one in kErrorLogEvery (once a minute at 1.5 s) is, with its count.
constexpr int kErrorsLoggedInFull = 5;
// Example: errors 1 to 5 are logged, errors 6 to 39 are not, then 40, 80, 120 and so on are
// logged.
constexpr int kErrorLogEvery = 40;
// appendFirstPid drops any DAQ-size answer beyond this many for one combination and logs the
// dropped identifier.
constexpr int kFirstPidEntries = 32;  // per combination
// 16 rows of 8 bytes give the 128-byte table that is published as SYSVAL_FIRST_PID.
// publishFirstPids logs it as four rows per combination.
constexpr int kFirstPidRows = 16;
// Marks unused bytes, both in FirstPidEntry and in the published table.
constexpr uint8_t kEmpty = 0xFF;

// CCP command codes (data byte 0) and return codes.
constexpr uint8_t kCcpGetDaqSize = 0x14;
constexpr uint8_t kCcpStartStopAll = 0x08;
constexpr uint8_t kCommandReturn = 0xFF;
constexpr uint8_t kDaqListInitRequest = 0x22;
// XCP command codes.
constexpr uint8_t kXcpStartStopDaqList = 0xDE;
constexpr uint8_t kXcpStartStopSynch = 0xDD;

// Sequence steps.
enum Step {
    // One step shared by all combinations. Only the first enabled, incomplete combination is
    // driven at a time, so one step is enough. Values 6 and 7 are not used.
    STEP_NONE = 0,
    STEP_OWN_COMMAND = 1,
    STEP_WAIT_ANSWER = 2,
    STEP_FREE_RUNNING = 3,
    STEP_ACCEPTED = 4,
    STEP_ERROR_ANSWER = 5,
    STEP_TIMED_OUT = 8,
    STEP_WAIT_DAQ_SIZE = 9,
    STEP_OWN_DAQ_SIZE = 10,
    STEP_OWN_START_STOP_ALL = 11,
    STEP_WAIT_START_STOP_ALL = 12,
    STEP_OWN_START_STOP_SYNCH = 13,
    STEP_WAIT_START_STOP_SYNCH = 14,
};

// One recorded DAQ-size answer: the answering frame's identifier, split into bytes, and the PID
// taken from its data.
struct FirstPidEntry {
    uint8_t idHigh = kEmpty;
    uint8_t idLow = kEmpty;
    uint8_t pid = kEmpty;
};

// What differs between the four combinations.
struct CombinationInfo {
    const char* name;          // "Ch1 CCP"
    const char* modeName;      // "Ch1_CCP_MODE"
    const char* setStateName;  // "Ch1CCPSetState"
    const char* countName;     // "CCPSettingChannel1"
    const char* freeLine;      // "start FREE_MODE by CH1 CCP"
    const char* firstPidName;  // "CH1 CCP First PID"
    int channelIndex;          // 0 Ch1, 1 Ch2
    bool xcp;
    const char* noResponseCode;
    const char* invalidCode;
    int firstRow;  // the first-PID table row the combination starts at, at least
};

// Indexed by CcpCombination. The order Ch1 CCP, Ch1 XCP, Ch2 CCP, Ch2 XCP is the order onFrame
// hands frames to combinations. firstRow steps by 4, matching the four log rows per combination.
constexpr CombinationInfo kCombinations[CCP_COMBINATIONS] = {
    {"Ch1 CCP", "Ch1_CCP_MODE", "Ch1CCPSetState", "CCPSettingChannel1", "start FREE_MODE by CH1 CCP",
     "CH1 CCP First PID", 0, false, "C0009", "C0004", 0},
    {"Ch1 XCP", "Ch1_XCP_MODE", "Ch1XCPSetState", "XCPSettingChannel1", "start FREE_MODE by CH1 XCP",
     "CH1 XCP First PID", 0, true, "C0010", "C0011", 4},
    {"Ch2 CCP", "Ch2_CCP_MODE", "Ch2CCPSetState", "CCPSettingChannel2", "start FREE_MODE by CH2 CCP",
     "CH2 CCP First PID", 1, false, "C0012", "C0013", 8},
    {"Ch2 XCP", "Ch2_XCP_MODE", "Ch2XCPSetState", "XCPSettingChannel2", "start FREE_MODE by CH2 XCP",
     "CH2 XCP First PID", 1, true, "C0014", "C0015", 12},
};
// Log order of the item counts: CCP Ch1, CCP Ch2, XCP Ch1, XCP Ch2.
constexpr CcpCombination kCountLogOrder[CCP_COMBINATIONS] = {CCP_CH1_CCP, CCP_CH2_CCP, CCP_CH1_XCP, CCP_CH2_XCP};

// The last command sent through sendCommand, kept so that onResponseTimer can send the same bytes
// again.
struct LastCommand {
    int channel = 0;
    uint16_t id = 0;
    uint8_t data[8] = {};
};

// All run state of the application. start() resets it, keeping only the CcpFile allocation.
struct CcpApp {
    bool running = false;
    bool fileValid = false;
    // Held by pointer so that start() can move the allocation out, reset the rest of the struct,
    // and move it back.
    std::unique_ptr<CcpFile> file = std::make_unique<CcpFile>();
    // CAN channel numbers from the policy, indexed by CombinationInfo::channelIndex.
    int channels[2] = {0, 0};
    bool enabled[CCP_COMBINATIONS] = {};
    bool complete[CCP_COMBINATIONS] = {};
    // The next item of each setting to send. Zero means the setting has not begun, or was
    // restarted after a rejected answer.
    int itemIndex[CCP_COMBINATIONS] = {};
    FirstPidEntry firstPids[CCP_COMBINATIONS][kFirstPidEntries];
    int firstPidCount[CCP_COMBINATIONS] = {};
    // Holds a Step value.
    int step = STEP_NONE;
    // Errors in a row: rejected answers, plus frames seen while timed out. At kMaxErrors no
    // further item is sent. Cleared by an accepted answer.
    int errorCount = 0;
    int timeouts = 0;  // response-timer expiries since the last accepted answer
    MeasureTimer responseTimer;
    MeasureTimer watchdog;
    LastCommand last;
    // Published by address through SYSVAL_FIRST_PID, so it must stay in g_ccp, whose address does
    // not change.
    uint8_t firstPidTable[kFirstPidRows * 8] = {};
};

CcpApp g_ccp;  // KelpMainTask only

// All state reports of this application go to SYSVAL_CCP_STATE. The optional text travels with the
// state.
void setState(int state, const char* text = nullptr)
{
    measure_setState(SYSVAL_CCP_STATE, state, text);
}

// Maps the CCP return code in data byte 1 of an answer to a log line. Unknown codes get a generic
// line.
const char* returnCodeText(uint8_t code)
{
    switch (code) {
    case 0x01:
        return "ReturnCode: 0x01 DAQ processor overload C0";
    case 0x10:
        return "ReturnCode: 0x10 command processor busy C1 NONE (wait until ACK or timeout)";
    case 0x11:
        return "ReturnCode: 0x11 DAQ processor busy C1 NONE (wait until ACK or timeout)";
    case 0x12:
        return "ReturnCode: 0x12 internal timeout C1 NONE (wait until ACK or timeout)";
    case 0x18:
        return "ReturnCode: 0x18 key request C1 NONE (embedded seed&key)";
    case 0x19:
        return "ReturnCode: 0x19 session status request C1 NONE (embedded SET_S_STATUS)";
    case 0x20:
        return "ReturnCode: 0x20 cold start request C2 COLD START";
    case 0x21:
        return "ReturnCode: 0x21 cal. data init. request C2 cal. data initialization";
    case 0x22:
        return "ReturnCode: 0x22 DAQ list init. request C2 DAQ list initialization";
    case 0x23:
        return "ReturnCode: 0x23 code update request C2 (COLD START)";
    case 0x30:
        return "ReturnCode: 0x30 unknown command C3 (FAULT)";
    case 0x31:
        return "ReturnCode: 0x31 command syntax C3 FAULT";
    case 0x32:
        return "ReturnCode: 0x32 parameter(s) out of  range C3 FAULT";
    case 0x33:
        return "ReturnCode: 0x33 access denied C3 FAULT";
    case 0x34:
        return "ReturnCode: 0x34 overload C3 FAULT";
    case 0x35:
        return "ReturnCode: 0x35 access locked C3 FAULT";
    case 0x36:
        return "ReturnCode: 0x36 resource/function not available C3 FAULT";
    default:
        return "ReturnCode: not define";
    }
}

// Declared ahead because sendNextItem and startFreeRunning start timers with these callbacks.
void onResponseTimer(MD_HANDLE timer, intptr_t);
void onWatchdog(MD_HANDLE timer, intptr_t);

// Every command except a timeout resend goes through here, so g_ccp.last always holds the latest
// one.
void sendCommand(int channel, uint16_t id, const uint8_t data[8])
{
    g_ccp.last.channel = channel;
    g_ccp.last.id = id;
    std::memcpy(g_ccp.last.data, data, 8);
    measure_send(channel, id, data);
}

// Sends the next item of a combination's setting and waits for its answer.
void sendNextItem(int c)
{
    CcpApp& app = g_ccp;
    // Precondition: itemsRemain(c). The index is advanced only after the send, so it names the
    // next item to go out.
    const CcpItem& item = app.file->settings[c].items[app.itemIndex[c]];
    sendCommand(app.channels[kCombinations[c].channelIndex], item.id, item.data);
    measureTimer_start(app.responseTimer, kResponseMs, true, onResponseTimer);
    ++app.itemIndex[c];
}

bool itemsRemain(int c)
{
    // A rejected answer resets itemIndex to 0, so this becomes true again and the setting restarts
    // from its first item.
    return g_ccp.itemIndex[c] < g_ccp.file->settings[c].count;
}

bool allComplete()
{
    // Disabled combinations are marked complete in start(), so this checks only the enabled ones.
    for (bool done : g_ccp.complete)
        if (!done)
            return false;
    return true;
}

bool inDaqArray(int channelIndex, int array, uint16_t id)
{
    // Zero entries are empty slots and never match.
    for (uint16_t entry : g_ccp.file->daq[channelIndex][array])
        if (entry != 0 && entry == id)
            return true;
    return false;
}

bool isDaqIdentifier(uint16_t id)
{
    // Identifier 0 is never a DAQ identifier, whatever the arrays hold.
    if (id == 0)
        return false;
    // Checks arrays A3 to A6 of both channels, so a frame for either ECU passes.
    for (int ch = 0; ch < 2; ++ch)
        for (int array : {DAQ_A3, DAQ_A4, DAQ_A5, DAQ_A6})
            if (inDaqArray(ch, array, id))
                return true;
    return false;
}

bool isOwnCommand(int channelIndex, uint16_t id)
{
    // An identifier listed as a transmit id of the channel header is taken as the bus echo of one
    // of this application's own commands.
    const CcpChannelHeader& header = g_ccp.file->channels[channelIndex];
    for (int i = 0; i < header.txCount; ++i)
        if (header.txIds[i] == id)
            return true;
    return false;
}

void appendFirstPid(int c, uint16_t id, uint8_t pid)
{
    CcpApp& app = g_ccp;
    // Example: the 33rd DAQ-size answer of one combination is logged and dropped.
    if (app.firstPidCount[c] >= kFirstPidEntries) {
        measure_log("%s first PID list full: %04X dropped", kCombinations[c].name, id);
        return;
    }
    FirstPidEntry& entry = app.firstPids[c][app.firstPidCount[c]++];
    entry.idHigh = static_cast<uint8_t>(id >> 8);
    entry.idLow = static_cast<uint8_t>(id & 0xFF);
    entry.pid = pid;
}

void publishFirstPids()
{
    CcpApp& app = g_ccp;
    // Starts from an all-empty table, so rows of combinations with no entries read as kEmpty.
    std::memset(app.firstPidTable, kEmpty, sizeof app.firstPidTable);
    int row = 0;
    for (int c = 0; c < CCP_COMBINATIONS; ++c) {
        if (!app.enabled[c] || app.firstPidCount[c] == 0)
            continue;
        // Each combination starts no earlier than its own row, 0, 4, 8 or 12. It may start later
        // if the combination before it used more rows.
        if (row < kCombinations[c].firstRow)
            row = kCombinations[c].firstRow;
        const FirstPidEntry* list = app.firstPids[c];
        for (int b = 0; b < app.firstPidCount[c]; ++b) {
            // The column is the entry's position in the combination's list. The row advances after
            // any entry whose identifier differs from the entry before it.
            const size_t at = 8 * static_cast<size_t>(row) + static_cast<size_t>(b);
            // Offsets past the 128-byte table are skipped, so a long list never writes outside it.
            if (at < sizeof app.firstPidTable)
                app.firstPidTable[at] = list[b].pid;
            if (b > 0 && (list[b].idHigh != list[b - 1].idHigh || list[b].idLow != list[b - 1].idLow))
                ++row;
        }
    }
    measure_log("Send First PID");
    for (int c = 0; c < CCP_COMBINATIONS; ++c) {
        measure_log("%s", kCombinations[c].firstPidName);
        for (int r = 4 * c; r < 4 * c + 4; ++r) {
            const uint8_t* p = app.firstPidTable + 8 * r;
            measure_log("FIRST_PID[%02d][0~7] : %02X %02X %02X %02X %02X %02X %02X %02X", r, p[0], p[1], p[2], p[3],
                        p[4], p[5], p[6], p[7]);
        }
    }
    // Posts the table's address. The header describes a value word that may be the address of a
    // record.
    mhSys_setValue(SYSVAL_FIRST_PID, 0, reinterpret_cast<SysValue>(app.firstPidTable));
}

void startFreeRunning(int c)
{
    CcpApp& app = g_ccp;
    // From here on, onFrame only restarts the watchdog, and handleByCombination is no longer
    // called.
    app.step = STEP_FREE_RUNNING;
    measureTimer_start(app.watchdog, kWatchdogMs, true, onWatchdog);
    // Stops the resend loop. No answer is awaited once the ECUs run free.
    measureTimer_stop(app.responseTimer);
    publishFirstPids();
    measure_log("%s", kCombinations[c].freeLine);
    setState(APP_STATE_ACQUISITION);
}

// Whether the n-th error in a row logs its line.
bool errorLogged(int n)
{
    // Uses the 1-based count of errors in a row.
    return n <= kErrorsLoggedInFull || n % kErrorLogEvery == 0;
}

// The last command goes again every 1.5 s until an answer is accepted, so an
// ECU that is switched on late still gets it.
void onResponseTimer(MD_HANDLE timer, intptr_t)
{
    CcpApp& app = g_ccp;
    // Expiries from any other timer handle are ignored.
    if (timer != app.responseTimer.handle)
        return;
    // timeouts counts expiries since the last accepted answer. It drives the log throttling of
    // both timeout lines.
    if (errorLogged(++app.timeouts))
        measure_log("[ERR_CODE:C0017]No response from the ECU. Check the connection");
    setState(APP_STATE_ERROR);
    app.step = STEP_TIMED_OUT;
    // Sends the stored bytes directly. The repeating timer keeps doing this every kResponseMs
    // until acceptAnswer or startFreeRunning stops it.
    measure_send(app.last.channel, app.last.id, app.last.data);
}

void onWatchdog(MD_HANDLE timer, intptr_t)
{
    // Expiries from any other timer handle are ignored.
    if (timer != g_ccp.watchdog.handle)
        return;
    measure_fail(SYSVAL_CCP_STATE, " [ERR_CODE:C0019]DAQ no response");
}

// The frame counted as an error: the setting starts over.
void rejectAnswer(int c, const MeasureFrame& frame)
{
    CcpApp& app = g_ccp;
    app.step = STEP_ERROR_ANSWER;
    ++app.errorCount;
    // handleByCombination then sends item 0 again, if errorCount is still below kMaxErrors.
    app.itemIndex[c] = 0;
    if (errorLogged(app.errorCount)) {
        measure_log(" [ERR_CODE:%s]Invalid data received %d times' ", kCombinations[c].invalidCode, app.errorCount);
        // CCP answers carry a return code in byte 1. XCP answers get no code line.
        if (!kCombinations[c].xcp)
            measure_log("%s", returnCodeText(frame.data[1]));
    }
    setState(APP_STATE_ERROR);
}

void acceptAnswer(int c, const MeasureFrame& frame)
{
    CcpApp& app = g_ccp;
    // Only the answer to a DAQ-size command is recorded. XCP takes the PID from byte 1, CCP from
    // byte 4. The identifier recorded is the answer frame's own.
    if (app.step == STEP_WAIT_DAQ_SIZE)
        appendFirstPid(c, frame.id, kCombinations[c].xcp ? frame.data[1] : frame.data[4]);
    app.step = STEP_ACCEPTED;
    measureTimer_stop(app.responseTimer);
    app.errorCount = 0;
    // An accepted answer clears both counters, so log throttling starts over with the next error.
    app.timeouts = 0;
}

// Checks an answer candidate; false when the handling ends here.
bool checkAnswer(int c, const MeasureFrame& frame)
{
    CcpApp& app = g_ccp;
    const bool xcp = kCombinations[c].xcp;
    // In any step other than waiting for an answer, the frame is not an answer. Handling
    // continues, for example for an own-command echo.
    if (xcp) {
        if (app.step != STEP_WAIT_ANSWER && app.step != STEP_WAIT_DAQ_SIZE && app.step != STEP_WAIT_START_STOP_SYNCH)
            return true;
        // XCP counts a frame as positive when data byte 0 is kCommandReturn.
        if (frame.data[0] == kCommandReturn)
            acceptAnswer(c, frame);
        else if (app.step == STEP_WAIT_START_STOP_SYNCH)
            return false;
        else
            rejectAnswer(c, frame);
        return true;
    }
    if (app.step != STEP_WAIT_ANSWER && app.step != STEP_WAIT_DAQ_SIZE && app.step != STEP_WAIT_START_STOP_ALL)
        return true;
    // A CCP frame without the return code is not an answer. The step drops back to
    // STEP_WAIT_ANSWER and handling ends.
    if (frame.data[0] != kCommandReturn) {
        app.step = STEP_WAIT_ANSWER;
        return false;
    }
    const uint8_t code = frame.data[1];
    // Code 0 accepts. While waiting for start/stop-all, kDaqListInitRequest is also accepted, and
    // any other code rejects.
    if (code == 0 || (app.step == STEP_WAIT_START_STOP_ALL && code == kDaqListInitRequest))
        acceptAnswer(c, frame);
    else
        rejectAnswer(c, frame);
    return true;
}

bool sendsItemsIn(int c, int step)
{
    // These are the steps after which the next item goes out. After an error answer, that item is
    // item 0 again.
    if (step == STEP_ACCEPTED || step == STEP_ERROR_ANSWER || step == STEP_WAIT_DAQ_SIZE)
        return true;
    return !kCombinations[c].xcp && step == STEP_WAIT_START_STOP_ALL;
}

// Maps the step left by an own-command echo to the answer awaited next. Every other step becomes
// STEP_WAIT_ANSWER.
int nextStep(int c, int step)
{
    if (step == STEP_OWN_DAQ_SIZE)
        return STEP_WAIT_DAQ_SIZE;
    if (!kCombinations[c].xcp && step == STEP_OWN_START_STOP_ALL)
        return STEP_WAIT_START_STOP_ALL;
    if (kCombinations[c].xcp && step == STEP_OWN_START_STOP_SYNCH)
        return STEP_WAIT_START_STOP_SYNCH;
    return STEP_WAIT_ANSWER;
}

void handleByCombination(int c, const MeasureFrame& frame)
{
    CcpApp& app = g_ccp;
    const CombinationInfo& info = kCombinations[c];
    const int ch = info.channelIndex;
    // Once its setting runs, an XCP combination (and Ch2 CCP) only listens to
    // its own DAQ identifiers.
    if (app.itemIndex[c] != 0 && (info.xcp || c == CCP_CH2_CCP)) {
        // XCP listens to arrays A4 and A6 of its channel. Ch2 CCP listens to A3 and A5.
        const int first = info.xcp ? DAQ_A4 : DAQ_A3;
        const int second = info.xcp ? DAQ_A6 : DAQ_A5;
        if (!inDaqArray(ch, first, frame.id) && !inDaqArray(ch, second, frame.id))
            return;
    }
    // A frame arriving after a timeout counts as one more error. The line is logged by the same
    // throttling as the timeout count.
    if (app.step == STEP_TIMED_OUT) {
        ++app.errorCount;
        if (errorLogged(app.timeouts))
            measure_log(" [ERR_CODE:%s]No Response %d times' ", info.noResponseCode, app.errorCount);
        setState(APP_STATE_ERROR);
    }
    // The echo of an own command sets the step from its command byte. XCP start/stop-synch counts
    // only with byte 1 equal to 1.
    if (isOwnCommand(ch, frame.id)) {
        const uint8_t command = frame.data[0];
        if (info.xcp)
            app.step = command == kXcpStartStopDaqList                       ? STEP_OWN_DAQ_SIZE
                       : command == kXcpStartStopSynch && frame.data[1] == 1 ? STEP_OWN_START_STOP_SYNCH
                                                                             : STEP_OWN_COMMAND;
        else
            app.step = command == kCcpGetDaqSize     ? STEP_OWN_DAQ_SIZE
                       : command == kCcpStartStopAll ? STEP_OWN_START_STOP_ALL
                                                     : STEP_OWN_COMMAND;
    }
    // On false, the step is left as checkAnswer set it, and no item is sent.
    if (!checkAnswer(c, frame))
        return;
    // After five errors without a good answer no further item goes out, yet
    // the sequence follows the bus on, so that the answer to the repeated
    // command is taken when it comes.
    if (app.errorCount < kMaxErrors) {
        // After an accepted answer this sends the next item. When this combination has no items
        // left, the answer to its last item sends the first item of the next incomplete
        // combination, which onFrame now picks.
        if (sendsItemsIn(c, app.step) && itemsRemain(c))
            sendNextItem(c);
        // A combination is complete on the echo of its last item, without waiting for that item's
        // answer.
        const bool completionStep = app.step == STEP_OWN_COMMAND || (info.xcp && app.step == STEP_OWN_START_STOP_SYNCH);
        if (completionStep && !itemsRemain(c)) {
            app.complete[c] = true;
            measure_log("%s Setting complete", info.name);
        }
        // When the last enabled combination completes, free running starts at once.
        if (allComplete()) {
            startFreeRunning(c);
            return;
        }
    }
    // Also runs when the error limit has been reached, so the step keeps following echoes and
    // answers.
    app.step = nextStep(c, app.step);
}

void onFrame(intptr_t data, intptr_t length)
{
    CcpApp& app = g_ccp;
    MeasureFrame frame;
    // Frames that arrive while stopped, or that do not parse, are ignored.
    if (!app.running || !measure_parseFrame(data, length, &frame))
        return;
    // Before free running, only frames with an identifier from the DAQ arrays are considered.
    // While free-running, every parsed frame is taken.
    if (!isDaqIdentifier(frame.id) && app.step != STEP_FREE_RUNNING)
        return;
    if (app.step == STEP_FREE_RUNNING) {
        measureTimer_start(app.watchdog, kWatchdogMs, true, onWatchdog);
        return;
    }
    // Only the first enabled, incomplete combination in kCombinations order sees the frame.
    for (int c = 0; c < CCP_COMBINATIONS; ++c) {
        if (app.enabled[c] && !app.complete[c]) {
            handleByCombination(c, frame);
            return;
        }
    }
    // Reached when every combination counts as complete but free running has not started. One case
    // is a start with no enabled combination.
    measure_fail(SYSVAL_CCP_STATE, " [ERR_CODE:C0006]DiagMode do not exist ");
}

void readFile()
{
    CcpApp& app = g_ccp;
    std::vector<uint8_t> bytes;
    // If the read fails, fileValid and every enabled flag stay false. The call is given the file
    // name, its size constant and an error code.
    if (!measure_readConfig(SYSVAL_CCP_STATE, kCcpFile, kCcpFileBytes, "C0003", &bytes))
        return;
    const char* what = "";
    switch (ccpFile_parse(bytes.data(), bytes.size(), app.file.get(), &what)) {
    // Either failure clears the parsed file, so no partially filled table is used later.
    case MEASURE_FILE_OVERFLOW:
        measure_log("ccp.dat: %s exceeds its table", what);
        [[fallthrough]];
    case MEASURE_FILE_WRONG_KIND:
        *app.file = CcpFile{};
        measure_fail(SYSVAL_CCP_STATE, " [ERR_CODE:C0007]DiagMode invalid in ccp.dat");
        return;
    case MEASURE_FILE_OK:
        break;
    }
    app.fileValid = true;
    bool any = false;
    for (int c = 0; c < CCP_COMBINATIONS; ++c) {
        const CcpChannelHeader& header = app.file->channels[kCombinations[c].channelIndex];
        const uint8_t flag = kCombinations[c].xcp ? kCcpFlagXcp : kCcpFlagCcp;
        // Both combinations of a channel share its header. Each needs the channel enabled and its
        // own protocol bit set.
        app.enabled[c] = header.enable == 1 && (header.protocolFlags & flag);
        any = any || app.enabled[c];
    }
    if (!any) {
        measure_fail(SYSVAL_CCP_STATE, " [ERR_CODE:C0018]No protocol in ccp.dat");
    }
}

void logModes()
{
    CcpApp& app = g_ccp;
    for (int c = 0; c < CCP_COMBINATIONS; ++c) {
        const CombinationInfo& info = kCombinations[c];
        if (app.enabled[c])
            measure_log("%s: ENABLE", info.modeName);
        else
            measure_log("%s:DISABLE", info.modeName);
        measure_log("   %s:%s", info.setStateName, app.complete[c] ? "COMPLETE" : "INCOMPLETE");
    }
    for (CcpCombination c : kCountLogOrder)
        measure_log("%s.RecordItemCount:%d", kCombinations[c].countName, app.file->settings[c].count);
}

// False after a failed read, so a channel is off without a valid file.
bool channelEnabled(int ch)
{
    return g_ccp.fileValid && g_ccp.file->channels[ch].enable == 1;
}

void setBitRates()
{
    CcpApp& app = g_ccp;
    for (int ch = 0; ch < 2; ++ch) {
        // Only an enabled channel with kCcpFastBitRate gets 1000 kbit/s. Every other channel,
        // disabled ones included, is set to 500 kbit/s.
        const bool fast = channelEnabled(ch) && app.file->channels[ch].bitRate == kCcpFastBitRate;
        mfcCan_control(CAN_CONTROL_BITRATE, app.channels[ch], fast ? CAN_BITRATE_1000K : CAN_BITRATE_500K);
        measure_log("Channel%d baudrate set : %s", ch + 1, fast ? "1000kbps" : "500kbps");
    }
}

void registerIdentifiers()
{
    CcpApp& app = g_ccp;
    // Clears the CXCP filter first, so identifiers from an earlier run do not remain.
    mfcCan_clearFilter(CAN_FILTER_CXCP, kClearFilterRemoveAndSwitchOff);
    for (int ch = 0; ch < 2; ++ch) {
        if (!channelEnabled(ch))
            continue;
        const CcpChannelHeader& header = app.file->channels[ch];
        measure_log("CCP%dCHANNEL FILTER SET", ch + 1);
        std::vector<int32_t> ids;
        for (int i = 0; i < header.txCount; ++i) {
            measure_log("TxID[%d] : %04X", i, header.txIds[i]);
            ids.push_back(header.txIds[i]);
        }
        for (int i = 0; i < header.rxCount; ++i) {
            // Receive ids are numbered after the transmit ids, continuing from txCount.
            measure_log("RxID[%d] : %04X", header.txCount + i, header.rxIds[i]);
            ids.push_back(header.rxIds[i]);
        }
        measure_registerList(CAN_FILTER_CXCP, app.channels[ch], ids);
    }
}

void start()
{
    CcpApp& app = g_ccp;
    if (!measure_startRequested(kEntryName, "Multi CCP START BY SERVER OR BUTTON Run", app.running))
        return;
    // Timers are stopped before the reset, so no expiry from the last run sends a command.
    measureTimer_stopAll({&app.responseTimer, &app.watchdog});
    // Reuses the CcpFile allocation and then empties its contents. readFile fills it again.
    std::unique_ptr<CcpFile> file = std::move(app.file);
    app = CcpApp{};
    app.file = std::move(file);
    *app.file = CcpFile{};
    app.running = true;
    setState(APP_STATE_START);

    setState(APP_STATE_DOWNLOADING);
    readFile();
    // Must follow readFile, which sets enabled. Otherwise allComplete would see every combination
    // as incomplete.
    for (int c = 0; c < CCP_COMBINATIONS; ++c)
        app.complete[c] = !app.enabled[c];  // disabled combinations count as complete
    // Channel numbers come from the policy. They are read before setBitRates, registerIdentifiers
    // and the first send, which all use them.
    app.channels[0] = static_cast<int>(mhSys_getValue(SYSVAL_POLICY, POLICY_CCP1_CHANNEL));
    app.channels[1] = static_cast<int>(mhSys_getValue(SYSVAL_POLICY, POLICY_CCP2_CHANNEL));
    measure_log("POLICY_CCP1CHANNEL:%d", app.channels[0]);
    measure_log("POLICY_CCP2CHANNEL:%d", app.channels[1]);
    logModes();
    setBitRates();
    bool any = false;
    for (bool enabled : app.enabled)
        any = any || enabled;
    if (!any)
        return;  // the error state stays: nothing is set up
    setState(APP_STATE_DOWNLOADING, app.file->objectName);
    measure_log("ObjectName : %s", app.file->objectName);
    registerIdentifiers();
    setState(APP_STATE_SETTING);
    // Only the first enabled combination is started. The others start from the answer to the last
    // item of the combination before them.
    for (int c = 0; c < CCP_COMBINATIONS; ++c) {
        if (!app.enabled[c])
            continue;
        if (itemsRemain(c))
            sendNextItem(c);
        app.step = STEP_WAIT_ANSWER;
        break;
    }
}

void terminate()
{
    CcpApp& app = g_ccp;
    measure_terminating(SYSVAL_CCP_STATE, kEntryName, app.running);
    measureTimer_stopAll({&app.responseTimer, &app.watchdog});
    for (int ch = 0; ch < 2; ++ch) {
        const int channel = app.channels[ch];
        const uint16_t(*daq)[kCcpDaqEntries] = app.file->daq[ch];
        // Stop commands go only to the combinations that were enabled. After a failed file read,
        // none are sent.
        if (app.enabled[ch == 0 ? CCP_CH1_CCP : CCP_CH2_CCP]) {
            for (int r = 0; r < kCcpDaqEntries; ++r) {
                if (!daq[DAQ_A3][r])
                    continue;
                // Start/stop-all on the A3 identifier of the row, with byte 1 the low byte of the
                // A1 entry of the same row. The other bytes are zero.
                const uint8_t stop[8] = {kCcpStartStopAll, static_cast<uint8_t>(daq[DAQ_A1][r] & 0xFF)};
                sendCommand(channel, daq[DAQ_A3][r], stop);
            }
        }
        if (app.enabled[ch == 0 ? CCP_CH1_XCP : CCP_CH2_XCP]) {
            for (int r = 0; r < kCcpDaqEntries; ++r) {
                if (!daq[DAQ_A4][r])
                    continue;
                // Start/stop-synch with all parameter bytes zero, sent on the A4 identifier of the
                // row.
                const uint8_t stop[8] = {kXcpStartStopSynch};
                sendCommand(channel, daq[DAQ_A4][r], stop);
            }
        }
    }
    // Removes the filter after the stop commands are sent.
    mfcCan_clearFilter(CAN_FILTER_CXCP, kClearFilterRemoveAndSwitchOff);
}

}  // namespace

int32_t mxfEventEntry_VUT_CCP(int32_t event, intptr_t data, intptr_t length)
{
    // Routes the framework's events to start, terminate and onFrame through measure_dispatchEvent.
    static constexpr MeasureAppHandlers kHandlers{&start, &terminate, &onFrame};
    return measure_dispatchEvent(kHandlers, event, data, length);
}
