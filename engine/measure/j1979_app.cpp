// VUT_J1979: polls emission-related data (SAE J1979, OBD-II) with functional
// requests on 0x7DF, one every 70 ms from a table of 200 rows. Rows 0-8 are
// fixed; the supported-PID answers of rows 0-2 (mode 01) and 4-6 (mode 02)
// add rows for every supported PID. Multi-frame answers are followed with
// flow control, and an ECU that reports its answer as pending pauses the
// requests until it answers. Runs on KelpMainTask only.

#include "common/app_state.h"
#include "common/byte_order.h"
#include "doreriv/code/device/mh_hooks.h"
#include "doreriv/code/source/mfcdevices.h"
#include "engine/core/sys_values.h"
#include "engine/measure/measure_common.h"
#include "engine/measure/measure_files.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kEntryName = "mxfEventEntry_VUT_J1979";
constexpr const char* kJ1979File = "j1979.dat";
constexpr int kRows = 200;
constexpr int kFixedRows = 9;
constexpr int kMode01Rows = 9;    // rows 9-104: mode 01 PIDs
constexpr int kMode02Rows = 105;  // rows 105-199: mode 02 PIDs
constexpr int32_t kSendMs = 70;
constexpr int32_t kFirstAnswerMs = 55;
constexpr int32_t kTimeoutMs = 1500;
constexpr int kMaxNoAnswer = 3;
constexpr int kPendingCapacity = 20;
constexpr uint8_t kResponsePending = 0x78;
constexpr const char* kNoFileLine = " [ERR_CODE:J0006]DiagMode do not exist ";
constexpr uint8_t kMode01Answer = 0x41;
constexpr uint8_t kMode02Answer = 0x42;

// The fixed request rows (data bytes 0-7).
constexpr uint8_t kFixedRequests[kFixedRows][8] = {
    {0x02, 0x01, 0x00}, {0x02, 0x01, 0x20}, {0x02, 0x01, 0x40}, {0x03, 0x02, 0x02}, {0x03, 0x02, 0x00},
    {0x03, 0x02, 0x20}, {0x03, 0x02, 0x40}, {0x01, 0x03, 0x00}, {0x01, 0x07, 0x00},
};

enum AnswerClass { CLASS_NONE = 0, CLASS_REQUEST = 1, CLASS_ANSWER = 2, CLASS_TIMEOUT = kAnswerClassTimeout };

struct J1979App {
    bool running = false;
    bool fileValid = false;
    int channel = 0;
    int index = 0;               // next row, one cycle is 200 rows
    uint8_t requestService = 0;  // the mode of the row sent last
    int answerClass = CLASS_NONE;
    uint8_t rows[kRows][8] = {};
    MeasureTimer sendTimer;
    MeasureTimer firstAnswerTimer;
    MeasureTimer timeoutTimer;
    int noAnswer = 0;
    uint16_t pending[kPendingCapacity] = {};  // identifiers with a pending answer
    int pendingCount = 0;
    MultiFrameTable multiFrame;
};

J1979App g_j1979;  // KelpMainTask only

void setState(int state, const char* text = nullptr)
{
    measure_setState(SYSVAL_J1979_STATE, state, text);
}

bool rowEmpty(int row)
{
    const uint8_t* data = g_j1979.rows[row];
    return data[0] == 0 && data[1] == 0 && data[2] == 0;
}

void clearAddedRows()
{
    for (int row = kFixedRows; row < kRows; ++row)
        std::memset(g_j1979.rows[row], 0, 8);
}

void onSendTimer(MD_HANDLE timer, intptr_t);
void onFirstAnswerTimer(MD_HANDLE timer, intptr_t);
void onTimeoutTimer(MD_HANDLE timer, intptr_t);

void startSendTimer()
{
    measureTimer_start(g_j1979.sendTimer, kSendMs, true, onSendTimer);
}

// The send timer restarts after an answer only when nothing holds the
// requests back: no multi-frame answer open, no answer pending.
void resumeRequests()
{
    J1979App& app = g_j1979;
    if (!app.sendTimer.running() && app.multiFrame.openCount == 0 && app.pendingCount == 0 && app.running)
        startSendTimer();
}

// One request every 70 ms, row after row. The empty rows after the last
// filled one end the cycle: the next request is row 0 of a new cycle, which
// starts without the rows learned in the last one. The supported-PID answers
// of rows 0-2 and 4-6 fill them again before they are reached, so a PID the
// ECU stopped supporting is no longer asked for.
void onSendTimer(MD_HANDLE timer, intptr_t)
{
    J1979App& app = g_j1979;
    if (timer != app.sendTimer.handle)
        return;
    while (app.index < kRows && rowEmpty(app.index))
        ++app.index;
    if (app.index >= kRows)
        app.index = 0;
    if (app.index == 0)
        clearAddedRows();
    app.requestService = app.rows[app.index][kSingleFrameServiceByte];
    measure_send(app.channel, kFunctionalRequestId, app.rows[app.index]);
    if (app.index++ == 0)
        measureTimer_start(app.firstAnswerTimer, kFirstAnswerMs, true, onFirstAnswerTimer);
    if (app.index < kRows) {
        app.answerClass = CLASS_REQUEST;
    } else {
        app.answerClass = CLASS_ANSWER;
        app.index = 0;
    }
}

void onFirstAnswerTimer(MD_HANDLE timer, intptr_t)
{
    J1979App& app = g_j1979;
    if (timer != app.firstAnswerTimer.handle)
        return;
    measureTimer_stop(app.firstAnswerTimer);  // fires once
    measure_fail(SYSVAL_J1979_STATE, " [ERR_CODE:J0019]First Message No response");
}

void onTimeoutTimer(MD_HANDLE timer, intptr_t)
{
    J1979App& app = g_j1979;
    if (timer != app.timeoutTimer.handle)
        return;
    app.answerClass = measure_answerTimedOut("J0017");
    if (!app.fileValid)
        return;
    const int failures = measure_requestTimedOut(app.index, app.multiFrame, app.timeoutTimer, app.noAnswer);
    measure_fail(SYSVAL_J1979_STATE, " [ERR_CODE:J0015]No Response %d times' ", failures);
    if (app.noAnswer > kMaxNoAnswer) {
        ++app.index;
        app.noAnswer = 0;
    }
    if (app.running)
        startSendTimer();
}

void buildRequestTable()
{
    std::memset(g_j1979.rows, 0, sizeof g_j1979.rows);
    for (int row = 0; row < kFixedRows; ++row)
        std::memcpy(g_j1979.rows[row], kFixedRequests[row], 8);
}

void readFile()
{
    J1979App& app = g_j1979;
    std::vector<uint8_t> bytes;
    if (!measure_readConfig(SYSVAL_J1979_STATE, kJ1979File, kJ1979FileBytes, "J0003", &bytes))
        return;
    if (j1979File_parse(bytes.data(), bytes.size()) != MEASURE_FILE_OK) {
        measure_fail(SYSVAL_J1979_STATE, " [ERR_CODE:J0007]DiagMode invali in j1979.datd");
        return;
    }
    app.fileValid = true;
    buildRequestTable();
}

void start()
{
    J1979App& app = g_j1979;
    if (!measure_startRequested(kEntryName, "J1979 START BY SERVER OR BUTTON jRun", app.running))
        return;
    measureTimer_stopAll({&app.sendTimer, &app.firstAnswerTimer, &app.timeoutTimer});
    app = J1979App{};
    app.running = true;
    setState(APP_STATE_START);
    setState(APP_STATE_DOWNLOADING);
    readFile();
    app.channel = static_cast<int>(mhSys_getValue(SYSVAL_POLICY, POLICY_DTC_CHANNEL));
    measure_log("POLICY_J1979Channel:%d", app.channel);
    mfcCan_control(CAN_CONTROL_BITRATE, app.channel, CAN_BITRATE_500K);
    measure_log("J1979Channel baudrate set : 500kbps");
    if (!app.fileValid)
        return;
    setState(APP_STATE_DOWNLOADING, "ALL");
    mfcCan_clearFilter(CAN_FILTER_J1979, kClearFilterRemoveAndSwitchOff);
    measure_registerRange(CAN_FILTER_J1979, app.channel, kDiagRangeFirst, kDiagRangeLast);
    measure_log("jDiagMode : J1979");
    setState(APP_STATE_OPERATING);
    app.index = 0;
    startSendTimer();
}

void terminate()
{
    J1979App& app = g_j1979;
    measure_terminating(SYSVAL_J1979_STATE, kEntryName, app.running);
    measureTimer_logFlags(app.fileValid, app.timeoutTimer, "J1979TimerFlag", app.sendTimer);
    measureTimer_stopAll({&app.timeoutTimer, &app.sendTimer, &app.firstAnswerTimer});
    mfcCan_clearFilter(CAN_FILTER_J1979, kClearFilterRemoveAndSwitchOff);
}

void addPending(uint16_t id)
{
    J1979App& app = g_j1979;
    if (std::find(app.pending, app.pending + app.pendingCount, id) != app.pending + app.pendingCount)
        return;
    if (app.pendingCount >= kPendingCapacity) {
        measure_log("pending list full: %03X not added", id);
        return;
    }
    app.pending[app.pendingCount++] = id;
}

void removePending(uint16_t id)
{
    J1979App& app = g_j1979;
    uint16_t* end = std::remove(app.pending, app.pending + app.pendingCount, id);
    app.pendingCount = static_cast<int>(end - app.pending);
}

void sendFlowControl(const MultiFrameEntry& entry)
{
    measure_send(g_j1979.channel, entry.flowControlTarget, entry.flowControl);
}

void onSingleFrame(const MeasureFrame& frame)
{
    J1979App& app = g_j1979;
    app.noAnswer = 0;
    if (frame.data[1] == kNegativeResponse && frame.data[3] == kResponsePending) {
        addPending(frame.id);
        measureTimer_stop(app.sendTimer);
        return;
    }
    removePending(frame.id);
    resumeRequests();
}

void onFirstFrame(const MeasureFrame& frame)
{
    J1979App& app = g_j1979;
    if (!measure_firstFrameAnswers(app.requestService, frame.data))
        return;
    bool first = false;
    if (!multiFrame_open(app.multiFrame, frame.id, frame.data, &first) || !first)
        return;
    measureTimer_stop(app.sendTimer);
    if (!app.timeoutTimer.running())
        measureTimer_start(app.timeoutTimer, kTimeoutMs, true, onTimeoutTimer);
    sendFlowControl(app.multiFrame.entries[app.multiFrame.completing]);
}

void onConsecutiveFrame()
{
    J1979App& app = g_j1979;
    switch (multiFrame_consecutive(app.multiFrame)) {
    case MULTIFRAME_IGNORED:
    case MULTIFRAME_COUNTED:
        return;
    case MULTIFRAME_NEXT_ENTRY:
        sendFlowControl(app.multiFrame.entries[app.multiFrame.completing]);
        return;
    case MULTIFRAME_ALL_DONE:
        measureTimer_stop(app.timeoutTimer);
        app.noAnswer = 0;
        multiFrame_clear(app.multiFrame);
        resumeRequests();
        return;
    }
}

// Fills request rows from a supported-PID bitmap (most significant bit of the
// first byte = the first PID of the block).
void addSupportedPids(const uint8_t* bitmap, int firstRow, int block, uint8_t mode, uint8_t length)
{
    const uint32_t bits = byteOrder_be32(bitmap);
    for (int k = 0; k < 32; ++k) {
        if (!(bits & (0x80000000u >> k)))
            continue;
        const int row = firstRow + 32 * block + k;
        if (row >= kRows)
            continue;
        const uint8_t request[8] = {length, mode, static_cast<uint8_t>(32 * block + k + 1), 0, 0, 0, 0, 0};
        std::memcpy(g_j1979.rows[row], request, 8);
    }
}

void learnSupportedPids(const MeasureFrame& frame)
{
    const int index = g_j1979.index;
    if (index >= 1 && index <= 3 && frame.data[1] == kMode01Answer)
        addSupportedPids(frame.data + 3, kMode01Rows, index - 1, 0x01, 0x02);
    else if (index >= 5 && index <= 7 && frame.data[1] == kMode02Answer)
        addSupportedPids(frame.data + 4, kMode02Rows, index - 5, 0x02, 0x03);
}

void onFrame(intptr_t data, intptr_t length)
{
    J1979App& app = g_j1979;
    MeasureFrame frame;
    if (!measure_diagnosticFrame({app.running, app.fileValid, SYSVAL_J1979_STATE, kNoFileLine}, data, length, &frame))
        return;
    if (frame.id == kFunctionalRequestId)
        return;
    app.answerClass = CLASS_ANSWER;
    setState(APP_STATE_OPERATING);
    if (app.index == 1 && app.firstAnswerTimer.running())
        measureTimer_stop(app.firstAnswerTimer);
    // An answer to another tester's request (the diagnostic application's
    // on the same channel) is that tester's: it neither moves the requests
    // on nor holds them back, nor gets a flow control from here.
    const uint8_t pci = frame.data[0];
    if (pci <= 0x07) {
        if (measure_singleFrameAnswers(app.requestService, frame.data))
            onSingleFrame(frame);
    } else if (pci == 0x10) {
        onFirstFrame(frame);
    } else if (pci >= 0x20 && pci <= 0x2F) {
        onConsecutiveFrame();
    } else if (pci < 0x30 || pci > 0x3F) {
        measure_log(" [ERR_CODE:J0018]Invalid j1979 Rx data");
        measure_log("Tx: %04X %02X %02X %02X %02X %02X %02X %02X %02X jloop:%d", frame.id, frame.data[0], frame.data[1],
                    frame.data[2], frame.data[3], frame.data[4], frame.data[5], frame.data[6], frame.data[7],
                    app.index);
    }
    learnSupportedPids(frame);
}

}  // namespace

int32_t mxfEventEntry_VUT_J1979(int32_t event, intptr_t data, intptr_t length)
{
    static constexpr MeasureAppHandlers kHandlers{&start, &terminate, &onFrame};
    return measure_dispatchEvent(kHandlers, event, data, length);
}
