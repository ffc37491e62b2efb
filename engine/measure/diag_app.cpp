// VUT_DIAG: reads diagnostic data from an ECU on the policy's diagnostic
// channel. It sends the requests of diag.dat one after another (3 s before
// the first answer, then every 70 ms), follows single and multi-frame answers
// (ISO 15765-2, with flow control), waits 5 s while the ECU reports its
// answer as pending (7F xx 78), repeats a request that got no answer and
// skips it after four failures. Runs on KelpMainTask only.

#include "common/app_state.h"
#include "doreriv/code/device/mh_hooks.h"
#include "doreriv/code/source/mfcdevices.h"
#include "engine/core/sys_values.h"
#include "engine/measure/measure_common.h"
#include "engine/measure/measure_files.h"

#include <cstring>

namespace {

// Logged at the start and the end of each run as the name of the entry function.
constexpr const char* kEntryName = "mxfEventEntry_VUT_DIAG";
constexpr const char* kDiagFile = "diag.dat";
// The send period from start() until a frame arrives after a row went out; onFrame then stores
// kSendMs, which the timer takes at its next start.
constexpr int32_t kFirstSendMs = 3000;
constexpr int32_t kSendMs = 70;
constexpr int32_t kResponseMs = 1500;
constexpr int32_t kPendingMs = 5000;
// A failure count above this, the fourth failure in a row, skips the request, or ends the requests
// when the request is row 0.
constexpr int kMaxNoResponse = 3;
// With either of these protocol ids and this data rate, start() leaves the channel's bit rate as
// it is instead of setting 500 kbit/s.
constexpr uint16_t kSlowProtocolA = 40;
constexpr uint16_t kSlowProtocolB = 44;
constexpr uint16_t kSlowDataRate = 4;
// Sent once on the functional id by start(), before the timer sends the file's rows.
constexpr uint8_t kOpeningRequest[8] = {0x02, 0x10, 0x81, 0, 0, 0, 0, 0};
// Compared with byte 3 of a negative single-frame answer.
constexpr uint8_t kResponsePending = 0x78;
constexpr const char* kNoFileLine = " [ERR_CODE:D0006]DiagMode do not exist ";

// Answer class of the last frame.
enum AnswerClass {
    CLASS_NONE = 0,
    CLASS_REQUEST = 1,
    CLASS_ANSWER = 2,
    CLASS_OTHER = 4,
    // Set by onResponseTimer; the next accepted frame then counts one more missing answer and sets
    // the error state.
    CLASS_TIMEOUT = kAnswerClassTimeout
};

// start() replaces the whole value, so each run begins from these initializers.
struct DiagApp {
    bool running = false;
    bool fileValid = false;  // a diagnostic file was read
    DiagFile file;
    int channel = 0;
    int index = 0;  // next row to send, 0..count
    uint16_t requestId = 0;
    // Always requestId plus kAnswerIdOffset; only frames with this id reach onAnswer.
    uint16_t answerId = 0;
    uint8_t requestService = 0;  // of the row sent last
    int answerClass = CLASS_NONE;
    MeasureTimer sendTimer;
    int32_t sendPeriod = kFirstSendMs;
    MeasureTimer responseTimer;
    // kResponseMs normally, kPendingMs after a pending answer, until a complete answer or a frame
    // after a timeout restores it.
    int32_t responsePeriod = kResponseMs;
    int noResponse = 0;
    MultiFrameTable multiFrame;
};

DiagApp g_diag;  // KelpMainTask only

void setState(int state, const char* text = nullptr)
{
    measure_setState(SYSVAL_DIAG_STATE, state, text);
}

void onSendTimer(MD_HANDLE timer, intptr_t);
void onResponseTimer(MD_HANDLE timer, intptr_t);

void startSendTimer()
{
    // measureTimer_start stops a running send timer first, so each call restarts the period from
    // now.
    measureTimer_start(g_diag.sendTimer, g_diag.sendPeriod, true, onSendTimer);
}

// Starting the response wait stops the requests.
void startResponseTimer()
{
    measureTimer_stop(g_diag.sendTimer);
    measureTimer_start(g_diag.responseTimer, g_diag.responsePeriod, true, onResponseTimer);
}

void onSendTimer(MD_HANDLE timer, intptr_t)
{
    DiagApp& app = g_diag;
    // A callback from a timer that was since stopped or replaced carries an old handle and is
    // ignored.
    if (timer != app.sendTimer.handle)
        return;
    // An empty table (no file, or a refused one) sends nothing, and the index
    // always stays within the rows the file gave.
    if (app.file.count == 0) {
        measureTimer_stop(app.sendTimer);
        return;
    }
    // The index reaches count after the last row; with 3 rows, sending row 2 sets index 3, and the
    // next tick sends row 0.
    if (app.index >= app.file.count)
        app.index = 0;
    const DiagRequest& row = app.file.rows[app.index];
    app.requestId = row.id;
    app.answerId = static_cast<uint16_t>(row.id + kAnswerIdOffset);
    app.requestService = row.data[kSingleFrameServiceByte];
    measure_send(app.channel, row.id, row.data);
    // The wait starts before the index moves on; a timeout steps the index back by one, so the
    // same row is sent again.
    startResponseTimer();
    ++app.index;
    app.answerClass = app.index == app.file.count ? CLASS_ANSWER : CLASS_REQUEST;
}

void onResponseTimer(MD_HANDLE timer, intptr_t)
{
    DiagApp& app = g_diag;
    if (timer != app.responseTimer.handle)
        return;
    app.answerClass = measure_answerTimedOut("D0017");
    if (app.fileValid) {
        // Steps the index back to the unanswered row, drops open multi-frame answers, stops this
        // timer and returns the new failure count.
        const int failures = measure_requestTimedOut(app.index, app.multiFrame, app.responseTimer, app.noResponse);
        measure_fail(SYSVAL_DIAG_STATE, " [ERR_CODE:D0012]No Response %d times' ", failures);
    }
    // With row 2 unanswered (index 3), each expiry moves the index back to 2; the fourth sets it
    // to 3, so row 2 is skipped.
    if (app.noResponse > kMaxNoResponse) {
        if (app.index == 0)
            return;  // the first request failed four times: nothing more is sent
        app.noResponse = 0;
        ++app.index;  // skip the request
    }
    if (app.running)
        startSendTimer();
}

void readFile()
{
    DiagApp& app = g_diag;
    // Cleared first, so a missing or refused file leaves zero rows, and onSendTimer stops the send
    // timer at its first tick.
    app.file = DiagFile{};
    app.fileValid = false;
    std::vector<uint8_t> bytes;
    if (!measure_readConfig(SYSVAL_DIAG_STATE, kDiagFile, kDiagFileBytes, "D0003", &bytes))
        return;
    DiagFile parsed;
    switch (diagFile_parse(bytes.data(), bytes.size(), &parsed)) {
    case MEASURE_FILE_WRONG_KIND:
        measure_fail(SYSVAL_DIAG_STATE, " [ERR_CODE:D0007]DiagMode invalid in diag.dat");
        return;
    case MEASURE_FILE_OVERFLOW:
        // Byte 1 of the file is logged as the refused count, or 0 for a file shorter than two
        // bytes.
        measure_log("diag.dat: request count %u above %d refused", bytes.size() > 1 ? bytes[1] : 0u, kDiagMaxRequests);
        measure_fail(SYSVAL_DIAG_STATE, " [ERR_CODE:D0007]DiagMode invalid in diag.dat");
        return;
    case MEASURE_FILE_OK:
        break;
    }
    app.file = parsed;
    app.fileValid = true;
}

void start()
{
    DiagApp& app = g_diag;
    // Returns early while a run is going, so a second start changes nothing.
    if (!measure_startRequested(kEntryName, "DIAG START BY SERVER OR BUTTON dRun", app.running))
        return;
    // The old timers are killed before the reset, which drops their handles.
    measureTimer_stopAll({&app.sendTimer, &app.responseTimer});
    app = DiagApp{};
    app.running = true;
    setState(APP_STATE_START);
    app.channel = static_cast<int>(mhSys_getValue(SYSVAL_POLICY, POLICY_DTC_CHANNEL));
    measure_log("POLICY_DIAGChannel:%d", app.channel);

    setState(APP_STATE_DOWNLOADING);
    readFile();
    measure_log("protocolid : %02X", app.file.protocolId);
    measure_log("datarate : %02X", app.file.dataRate);
    if ((app.file.protocolId == kSlowProtocolA || app.file.protocolId == kSlowProtocolB) &&
        app.file.dataRate == kSlowDataRate) {
        measure_log("DIAGChannel baudrate set : 100kbps");
    } else {
        mfcCan_control(CAN_CONTROL_BITRATE, app.channel, CAN_BITRATE_500K);
        measure_log("DIAGChannel baudrate set : 500kbps");
    }
    if (app.fileValid) {
        setState(APP_STATE_DOWNLOADING, app.file.ecuName);
        mfcCan_clearFilter(CAN_FILTER_DIAG, kClearFilterRemoveAndSwitchOff);
        measure_registerRange(CAN_FILTER_DIAG, app.channel, kDiagRangeFirst, kDiagRangeLast);
        measure_log("dDiagMode : DIAG ORVA");
        // Without a usable file the error state stays: nothing is operating.
        setState(APP_STATE_OPERATING);
    }
    // The opening request and the timer go out even without a file; the first tick after
    // kFirstSendMs then stops the timer.
    app.index = 0;
    measure_send(app.channel, kFunctionalRequestId, kOpeningRequest);
    app.sendPeriod = kFirstSendMs;
    startSendTimer();
}

void terminate()
{
    DiagApp& app = g_diag;
    // Clears running, so the callbacks stop restarting the send timer and onFrame drops every
    // frame.
    measure_terminating(SYSVAL_DIAG_STATE, kEntryName, app.running);
    measureTimer_logFlags(app.fileValid, app.responseTimer, "DiagTimerFlag", app.sendTimer);
    measureTimer_stopAll({&app.responseTimer, &app.sendTimer});
    mfcCan_clearFilter(CAN_FILTER_DIAG, kClearFilterRemoveAndSwitchOff);
}

void sendFlowControl(const MultiFrameEntry& entry)
{
    measure_send(g_diag.channel, entry.flowControlTarget, entry.flowControl);
}

void onSingleFrame(const MeasureFrame& frame)
{
    DiagApp& app = g_diag;
    // A pending answer keeps the request waiting, with the longer period, and leaves the send
    // timer stopped.
    if (frame.data[1] == kNegativeResponse && frame.data[3] == kResponsePending) {
        measureTimer_stop(app.responseTimer);
        app.responsePeriod = kPendingMs;
        measureTimer_start(app.responseTimer, app.responsePeriod, true, onResponseTimer);
        return;
    }
    // With rows still to send, the failures and the wait are reset; after the last row's answer
    // the cycle starts again at row 0.
    if (app.index < app.file.count) {
        setState(APP_STATE_OPERATING);
        measureTimer_stop(app.responseTimer);
        app.responsePeriod = kResponseMs;
        app.noResponse = 0;
    } else {
        app.index = 0;
        measureTimer_stop(app.responseTimer);
    }
    if (app.running)
        startSendTimer();
}

void onConsecutiveFrame()
{
    DiagApp& app = g_diag;
    // Consecutive frames count toward the oldest open entry; when it completes and others are
    // open, the next entry gets its flow control.
    const MultiFrameStep step = multiFrame_consecutive(app.multiFrame);
    if (step == MULTIFRAME_NEXT_ENTRY) {
        measure_log("Flow Control(dSystemNo : %d)", app.multiFrame.completing + 1);
        sendFlowControl(app.multiFrame.entries[app.multiFrame.completing]);
    }
    if (step != MULTIFRAME_ALL_DONE)
        return;
    // The whole answer is in: the next request is due.
    multiFrame_clear(app.multiFrame);
    app.noResponse = 0;
    app.responsePeriod = kResponseMs;
    measureTimer_stop(app.responseTimer);
    if (app.index >= app.file.count)
        app.index = 0;
    if (app.running)
        startSendTimer();
}

// An answer to another tester's request (the OBD-II application's on the
// same channel) is that tester's: it neither moves the requests on nor
// gets a flow control from here.
void onAnswer(const MeasureFrame& frame)
{
    const uint8_t pci = frame.data[0];
    // PCI 0x00-0x07 is a single frame, 0x10 a first frame and 0x20-0x2F a consecutive frame; a
    // flow control (0x30) is passed over.
    if (pci <= 0x07) {
        if (measure_singleFrameAnswers(g_diag.requestService, frame.data))
            onSingleFrame(frame);
    } else if (pci == 0x10) {
        bool first = false;
        // A flow control goes out only if this entry is the only one open; later entries get
        // theirs from onConsecutiveFrame.
        if (measure_firstFrameAnswers(g_diag.requestService, frame.data) &&
            multiFrame_open(g_diag.multiFrame, frame.id, frame.data, &first) && first)
            sendFlowControl(g_diag.multiFrame.entries[g_diag.multiFrame.completing]);
    } else if (pci >= 0x20 && pci <= 0x2F) {
        onConsecutiveFrame();
    } else if (pci != 0x30) {
        measure_log(" [ERR_CODE:D0019]Invalid diag Rx data");
    }
}

void onFrame(intptr_t data, intptr_t length)
{
    DiagApp& app = g_diag;
    MeasureFrame frame;
    if (!measure_diagnosticFrame({app.running, app.fileValid, SYSVAL_DIAG_STATE, kNoFileLine}, data, length, &frame))
        return;
    // Once a row of this cycle went out, later requests use the short period from the next timer
    // start.
    if (app.index != 0)
        app.sendPeriod = kSendMs;
    if (app.answerClass == CLASS_TIMEOUT) {
        app.responsePeriod = kResponseMs;
        if (++app.noResponse > kMaxNoResponse)
            measureTimer_stop(app.responseTimer);
        setState(APP_STATE_ERROR);
    }
    bool answer = false;
    // The functional id or this request's id marks a request on the bus, not an answer.
    if (frame.id == kFunctionalRequestId || frame.id == app.requestId) {
        app.answerClass = CLASS_REQUEST;
        // Changes the period of the running timer at once, not only the value stored for its next
        // start.
        if (frame.id != kFunctionalRequestId && app.sendTimer.running()) {
            app.sendPeriod = kSendMs;
            mfcTimer_setPeriod(app.sendTimer.handle, kSendMs, 0);
        }
    } else if (frame.id == app.answerId) {
        app.answerClass = CLASS_ANSWER;
        answer = true;
    } else if (app.index != 0) {
        app.answerClass = CLASS_OTHER;
        setState(APP_STATE_ERROR);
    }
    if (answer)
        onAnswer(frame);
}

}  // namespace

int32_t mxfEventEntry_VUT_DIAG(int32_t event, intptr_t data, intptr_t length)
{
    static constexpr MeasureAppHandlers kHandlers{&start, &terminate, &onFrame};
    // Returns 1 for start, terminate and CAN data, and 0 for any other event.
    return measure_dispatchEvent(kHandlers, event, data, length);
}
