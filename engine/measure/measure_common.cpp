/*
 * Shared helpers of the measuring applications: they parse an application record into a CAN frame
 * and gate it by run state, id range and file. They also wrap logging, state values, sends, config
 * file loading, CAN filters and timers. Further helpers match answers to the requested service and
 * track multi-frame answers for flow control. measure_dispatchEvent routes the platform's events
 * to an application's start, terminate and frame handlers. A stopped timer keeps a handle of 0,
 * and each start replaces the old timer.
 */
#include "engine/measure/measure_common.h"

#include "common/app_state.h"
#include "doreriv/code/source/mfcdevices.h"
#include "doreriv/code/source/mfckernel.h"
#include "engine/core/sys_values.h"
#include "engine/storage/file_services.h"

#include <cstdarg>
#include <cstring>
#include <string>

bool measure_parseFrame(intptr_t data, intptr_t length, MeasureFrame* out)
{
    const auto* record = reinterpret_cast<const uint8_t*>(data);
    if (!record || length < kAppRecordHeaderBytes)
        return false;
    // Byte 6 holds the payload length; a record too short for it is rejected, and byte 1 holds the
    // channel.
    const int payload = record[6];
    if (kAppRecordHeaderBytes + payload > length)
        return false;
    uint32_t id;
    // Bytes 2-5 hold the id in host byte order; only its low 16 bits are kept.
    std::memcpy(&id, record + 2, sizeof id);
    *out = MeasureFrame{};
    out->channel = record[1];
    out->id = static_cast<uint16_t>(id & 0xFFFF);
    // At most 8 bytes are copied; a shorter payload leaves the rest zero from the reset above.
    std::memcpy(out->data, record + kAppRecordHeaderBytes, payload < 8 ? static_cast<size_t>(payload) : 8u);
    return true;
}

void measure_log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    mfcKernel_vprintf(kMeasureLogLevel, format, args);
    va_end(args);
}

void measure_logError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    mfcKernel_vprintf(kMeasureErrorLevel, format, args);
    va_end(args);
}

void measure_fail(int stateValue, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Logged at the normal level, not the error level, and the state then becomes APP_STATE_ERROR.
    mfcKernel_vprintf(kMeasureLogLevel, format, args);
    va_end(args);
    measure_setState(stateValue, APP_STATE_ERROR);
}

void measure_setState(int stateValue, int state, const char* text)
{
    mhSys_setValue(stateValue, state, reinterpret_cast<SysValue>(text));
}

bool measure_startRequested(const char* entryName, const char* startLine, bool running)
{
    measure_log("==== %s() start ====", entryName);
    measure_log("%s:%d", startLine, running ? 1 : 0);
    // True only when no run is going.
    return !running;
}

void measure_terminating(int stateValue, const char* entryName, bool& running)
{
    measure_log("==== %s() terminate ====", entryName);
    // The same stop line is logged for each caller.
    measure_log("DIAG STOP BY SERVER OR BUTTON");
    measure_setState(stateValue, APP_STATE_STOP);
    running = false;
}

void measure_send(int channel, uint16_t id, const uint8_t data[8])
{
    mfcCan_send(channel, id, data, 8);
}

int measure_loadFile(const char* path, size_t maxBytes, std::vector<uint8_t>* out)
{
    out->clear();
    if (!msFile_exists(path))
        return -1;
    // Loads into a buffer of maxBytes, then shrinks it to the count returned; a missing file or a
    // failed load clears it and gives -1.
    out->resize(maxBytes);
    const int n = msFile_loadFile(path, out->data(), static_cast<int>(maxBytes));
    if (n < 0) {
        out->clear();
        return -1;
    }
    out->resize(static_cast<size_t>(n));
    return n;
}

bool measure_readConfig(int stateValue, const char* name, size_t expectedBytes, const char* openErrorCode,
                        std::vector<uint8_t>* out)
{
    const std::string path = std::string("./") + name;
    const int n = measure_loadFile(path.c_str(), expectedBytes, out);
    if (n < 0) {
        measure_fail(stateValue, " [ERR_CODE:%s]%s file open Error ", openErrorCode, name);
        return false;
    }
    // A short file is only logged and still accepted; the parser decides on its contents.
    if (static_cast<size_t>(n) < expectedBytes)
        measure_logError(" %s read error ", name);
    return true;
}

bool measure_diagnosticFrame(const DiagnosticIntake& app, intptr_t data, intptr_t length, MeasureFrame* out)
{
    // Order of checks: a stopped application, a malformed record, then an id outside the
    // diagnostic range.
    if (!app.running || !measure_parseFrame(data, length, out) || out->id < kDiagRangeFirst || out->id > kDiagRangeLast)
        return false;
    // With no file, each frame in range sets the error state and is rejected.
    if (!app.fileValid)
        measure_fail(app.stateValue, "%s", app.noFileLine);
    return app.fileValid;
}

int measure_registerRange(int filterType, int channel, int32_t first, int32_t last)
{
    MD_CAN_FILTER filter{};
    filter.nFlag = kFilterFlagApplication;
    filter.nChannel = static_cast<uint32_t>(channel);
    filter.nRangeFirst = first;
    filter.nRangeLast = last;
    return mfcCan_setFilter(filterType, &filter);
}

int measure_registerList(int filterType, int channel, const std::vector<int32_t>& ids)
{
    MD_CAN_FILTER filter{};
    filter.nFlag = kFilterFlagApplication;
    filter.nChannel = static_cast<uint32_t>(channel);
    filter.nCount = static_cast<uint32_t>(ids.size());
    // An empty list is passed as a null pointer with a count of 0.
    filter.pIdList = ids.empty() ? nullptr : ids.data();
    return mfcCan_setFilter(filterType, &filter);
}

void measureTimer_start(MeasureTimer& timer, int32_t periodMs, bool repeat, MD_TIMER_CALLBACK callback)
{
    // Stopping first means a restart never leaves the old timer alive.
    measureTimer_stop(timer);
    timer.periodMs = periodMs;
    timer.handle = mfcTimer_create(periodMs, repeat ? 1 : 0, callback, 0);
    // A handle of 0 means creation failed; the mode is only set on a real timer.
    if (timer.handle)
        mfcTimer_setMode(timer.handle, kTimerModeBackground);
}

void measureTimer_stop(MeasureTimer& timer)
{
    if (timer.handle)
        mfcTimer_kill(timer.handle);
    // Zeroing the handle marks the timer as stopped, so a second stop does nothing.
    timer.handle = 0;
}

void measureTimer_stopAll(std::initializer_list<MeasureTimer*> timers)
{
    for (MeasureTimer* timer : timers)
        measureTimer_stop(*timer);
}

void measureTimer_logFlags(bool fileValid, const MeasureTimer& timeout, const char* sendName, const MeasureTimer& send)
{
    if (!fileValid)
        return;
    measure_log("CANtimeoutTimerFlag: %d", measureTimer_code(timeout));
    measure_log("%s: %d", sendName, measureTimer_code(send));
}

bool measure_singleFrameAnswers(uint8_t requestService, const uint8_t singleFrame[8])
{
    const uint8_t service = singleFrame[kSingleFrameServiceByte];
    // A positive answer carries the service plus kPositiveAnswerOffset, wrapping in 8 bits; a
    // negative one carries kNegativeResponse followed by the requested service.
    return service == static_cast<uint8_t>(requestService + kPositiveAnswerOffset) ||
           (service == kNegativeResponse && singleFrame[kSingleFrameServiceByte + 1] == requestService);
}

bool measure_firstFrameAnswers(uint8_t requestService, const uint8_t firstFrame[8])
{
    // Only a positive answer can start a multi-frame answer.
    return firstFrame[kFirstFrameServiceByte] == static_cast<uint8_t>(requestService + kPositiveAnswerOffset);
}

void multiFrame_clear(MultiFrameTable& table)
{
    table = MultiFrameTable{};
}

bool multiFrame_open(MultiFrameTable& table, uint16_t answerId, const uint8_t data[8], bool* first)
{
    if (table.opened >= kMultiFrameEntries) {
        measure_log("multi-frame table full: first frame from %03X dropped", answerId);
        return false;
    }
    MultiFrameEntry& entry = table.entries[table.opened++];
    // The answer id minus the offset is the request id, which receives the flow control.
    entry.flowControlTarget = static_cast<uint16_t>(answerId - kAnswerIdOffset);
    std::memcpy(entry.flowControl, kFlowControlFrame, sizeof entry.flowControl);
    entry.length = data[1];
    // A length byte of 20 gives 20 / 7 = 2 expected consecutive frames.
    entry.expected = entry.length / 7;
    entry.received = 0;
    ++table.openCount;
    *first = table.openCount == 1;
    return true;
}

MultiFrameStep multiFrame_consecutive(MultiFrameTable& table)
{
    if (table.openCount <= 0 || table.completing >= table.opened)
        return MULTIFRAME_IGNORED;
    // Consecutive frames are not matched by id; they count toward the entry at completing, in
    // opening order.
    MultiFrameEntry& entry = table.entries[table.completing];
    if (++entry.received < entry.expected)
        return MULTIFRAME_COUNTED;
    --table.openCount;
    ++table.completing;
    // With expected 2, the first frame returns COUNTED, and the second closes the entry and moves
    // to the next one.
    return table.openCount > 0 ? MULTIFRAME_NEXT_ENTRY : MULTIFRAME_ALL_DONE;
}

int measure_answerTimedOut(const char* code)
{
    measure_log(" [ERR_CODE:%s]No response from the ECU. Check the connection", code);
    return kAnswerClassTimeout;
}

int measure_requestTimedOut(int& index, MultiFrameTable& table, MeasureTimer& timer, int& failures)
{
    // The callers increment the index after sending, so stepping back one returns to the
    // unanswered request; at 0 it stays there.
    if (index > 0)
        --index;
    multiFrame_clear(table);
    measureTimer_stop(timer);
    return ++failures;
}

int32_t measure_dispatchEvent(const MeasureAppHandlers& app, int32_t event, intptr_t data, intptr_t length)
{
    switch (event) {
    case MD_EVENT_START:
        app.start();
        return 1;
    case MD_EVENT_TERMINATE:
        app.terminate();
        return 1;
    case MD_EVENT_CAN_DATA:
        app.frame(data, length);
        return 1;
    default:
        return 0;
    }
}
