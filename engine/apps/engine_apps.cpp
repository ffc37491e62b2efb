/*
 * Event entries of the boot module, the log engine, the ECU update engine and the policy engine.
 * The log engine starts and stops one measurement application per collection type, holds its
 * handle in g_apps and mirrors it in SYSVAL_APP_HANDLE and SYSVAL_APP_RUN. The first start/stop
 * request also creates a repeating background timer that watches the ignition state. When the
 * ignition changes to 1, that timer stops the running applications and schedules a one-shot
 * autoStart, which starts the types in the policy's auto-start list. All of this state is
 * per-process and cleared at each engine start.
 */
#include "engine/apps/engine_apps.h"

#include "doreriv/code/device/mh_hooks.h"
#include "doreriv/code/source/mfcapplication.h"
#include "doreriv/code/source/mfcdevices.h"
#include "doreriv/code/source/mfckernel.h"
#include "doreriv/code/source/mfcstring.h"
#include "doreriv/code/source/mfctimer.h"
#include "common/app_state.h"
#include "engine/can/can_hub.h"
#include "engine/core/sys_values.h"
#include "engine/measure/measure_common.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kFirstType = 2;
constexpr int kLastType = 4;
constexpr int32_t kCodePageKorean = 101;

// KelpMainTask only (the framework is single-threaded).
MD_HANDLE g_apps[kLastType + 1];  // running measurement application per collection type
MD_HANDLE g_ignitionTimer = 0;
int32_t g_lastIgnition = 0;

void banner(const char* function)
{
    mfcKernel_printf(kAppLogLevel, "==== %s() ====", function);
}

void autoStart(MD_HANDLE, intptr_t)
{
    int32_t list[3] = {0, 0, 0};
    // With no table published, nothing starts. Zero entries are skipped, and APP_RUN is set only
    // for starts that succeed.
    if (const auto* table = reinterpret_cast<const int32_t*>(mhSys_getValue(SYSVAL_AUTO_START, 0)))
        std::memcpy(list, table, sizeof list);
    for (int32_t type : list) {
        if (type == 0)
            continue;
        if (_LogEngine_appStart(type))
            mhSys_setValue(SYSVAL_APP_RUN, type, 1);
    }
}

void ignitionWatch(MD_HANDLE, intptr_t)
{
    const auto ignition = static_cast<int32_t>(mhSys_getValue(SYSVAL_IGNITION_STATE, 1));
    // Acts only on a change, so a state held across ticks triggers once.
    if (ignition == g_lastIgnition)
        return;
    if (ignition == 1) {
        for (int type = kFirstType; type <= kLastType; ++type) {
            if (mhSys_getValue(SYSVAL_APP_RUN, type) != 0 && _LogEngine_appStop(type))
                mhSys_setValue(SYSVAL_APP_RUN, type, 0);
        }
        // A one-shot timer whose handle is not kept. It fires kIgnitionWatchMs later, after the
        // stops above, and runs in the background mode.
        if (MD_HANDLE timer = mfcTimer_create(kIgnitionWatchMs, 0, autoStart, 0))
            mfcTimer_setMode(timer, kTimerModeBackground);
    }
    g_lastIgnition = ignition;
}

void startStop(int32_t type, int32_t start)
{
    // APP_RUN changes only when the start or stop succeeded; a second start of a running type
    // returns 0 and leaves it as it was.
    const int result = start ? _LogEngine_appStart(type) : _LogEngine_appStop(type);
    if (result)
        mhSys_setValue(SYSVAL_APP_RUN, type, start);
    // The ignition watch is created once, on the first request, and repeats from then on.
    if (!g_ignitionTimer) {
        g_ignitionTimer = mfcTimer_create(kIgnitionWatchMs, 1, ignitionWatch, 0);
        if (g_ignitionTimer)
            mfcTimer_setMode(g_ignitionTimer, kTimerModeBackground);
    }
}

// An 8-byte local event record on a channel of the CAN hub.
void sendLocalEvent(int channel, const uint8_t* bytes, size_t length)
{
    uint8_t record[kLocalEventBytes] = {};
    if (bytes && length)
        std::memcpy(record, bytes, length < sizeof record ? length : sizeof record);
    mfcCan_send(channel, kCanLocalEventId, record, kLocalEventBytes);
}

}  // namespace

int32_t _LogEngine_appId(int32_t collectionType)
{
    switch (collectionType) {
    case COLLECTION_CXCP:
        return APP_ID_CXCP;
    case COLLECTION_J1979:
        return APP_ID_J1979;
    case COLLECTION_DIAG:
        return APP_ID_DIAG;
    default:
        return 0;
    }
}

int _LogEngine_appStart(int32_t type)
{
    const int32_t id = _LogEngine_appId(type);
    if (!id) {
        mfcKernel_printf(kAppLogLevel, "%s(%d) appPath is NULL", "_LogEngine_appStart", 101);
        return 0;
    }
    // Only one application per type; a second start is refused.
    if (g_apps[type]) {
        mfcKernel_printf(kAppLogLevel, "%s(%d) already start", "_LogEngine_appStart", 108);
        return 0;
    }
    g_apps[type] = mfcApp_create(id, 0, 0, 0);
    mhSys_setValue(SYSVAL_APP_HANDLE, type, static_cast<SysValue>(g_apps[type]));
    return 1;
}

int _LogEngine_appStop(int32_t type)
{
    // Stopping fails for a type with no application id or with nothing running.
    if (!_LogEngine_appId(type) || !g_apps[type])
        return 0;
    mhSys_setValue(SYSVAL_APP_HANDLE, type, 0);
    mfcApp_terminate(g_apps[type], 0, 0);
    g_apps[type] = 0;
    return 1;
}

void _LogEngine_reset()
{
    // Handles are forgotten without terminating anything.
    for (MD_HANDLE& app : g_apps)
        app = 0;
    g_ignitionTimer = 0;
    g_lastIgnition = 0;
}

int32_t mxfEventEntry_BootModule(int32_t event, intptr_t, intptr_t)
{
    switch (event) {
    case MD_EVENT_START:
        banner("_BootModule_start");
        mfcStr_setCodePage(kCodePageKorean);
        mfcApp_create(APP_ID_LOG_ENGINE, 0, 0, 0);
        mfcApp_terminate(0, 0, 0);
        return 1;
    case MD_EVENT_TERMINATE:
        banner("_BootModule_terminate");
        return 1;
    default:
        return 0;
    }
}

int32_t mxfEventEntry__LogEngine(int32_t event, intptr_t p1, intptr_t p2)
{
    switch (event) {
    case MD_EVENT_START:
        banner("_LogEngine_start");
        // Once per framework boot, at each engine start: no application
        // handle or ignition watch of an earlier run in this process (the
        // framework that made them has stopped) stands for one of this run.
        _LogEngine_reset();
        mfcGps_power(kLogEngineGpsDevice, 1);
        mfcCan_control(CAN_CONTROL_ACQUIRE, 0, 0);
        return 1;
    case MD_EVENT_TERMINATE:
        banner("_LogEngine_terminate");
        mfcGps_power(kLogEngineGpsDevice, 0);
        return 1;
    case LOGENGINE_EVENT_CAN_CONTROL:
        mfcCan_control(CAN_CONTROL_STOP, 0, 0);
        return 1;
    case LOGENGINE_EVENT_APP_STARTSTOP:
        startStop(static_cast<int32_t>(p1), static_cast<int32_t>(p2));
        return 1;
    case LOGENGINE_EVENT_TRIGGER: {
        const uint8_t value = static_cast<uint8_t>(p1);
        sendLocalEvent(kTriggerChannel, &value, 1);
        return 1;
    }
    case LOGENGINE_EVENT_RECORD_KEY:
        sendLocalEvent(kRecordKeyChannel, reinterpret_cast<const uint8_t*>(p1),
                       p1 && p2 > 0 ? static_cast<size_t>(p2) : 0);
        return 1;
    default:
        return 0;
    }
}

namespace {

// The programming-session request that opens a run.
void ecuUpdateStart()
{
    mfcCan_clearFilter(CAN_FILTER_ECU, kClearFilterRemoveAndSwitchOff);
    measure_registerList(CAN_FILTER_ECU, kEcuUpdateChannel, {kEcuUpdateAnswerId});
    const uint8_t request[8] = {2, kEcuUpdateSessionService, kEcuUpdateProgrammingSession, 0, 0, 0, 0, 0};
    measure_send(kEcuUpdateChannel, kEcuUpdateRequestId, request);
}

// The ECU's answer (or any other update event).
void ecuUpdateAnswer(intptr_t data, intptr_t length)
{
    MeasureFrame frame;
    // A negative answer is recognised by the answer id, the negative-answer code in byte 1 and the
    // session service in byte 2; byte 3 is reported in hex.
    if (measure_parseFrame(data, length, &frame) && frame.id == kEcuUpdateAnswerId &&
        frame.data[1] == kEcuUpdateNegativeAnswer && frame.data[2] == kEcuUpdateSessionService) {
        char message[40];
        std::snprintf(message, sizeof message, "Negative response 0x%02X", frame.data[3]);
        mhSys_setValue(SYSVAL_ECU_LOG, ECU_LOG_STATE, APP_STATE_ERROR);
        // message is a local buffer, so the pointer is valid only during this call.
        mhSys_setValue(SYSVAL_ECU_LOG, ECU_LOG_MESSAGE, reinterpret_cast<SysValue>(message));
        return;
    }
    // Any frame that is not such a negative answer, including one that fails to parse, marks the
    // update complete.
    mhSys_setValue(SYSVAL_ECU_LOG, ECU_LOG_DONE_KB, kEcuUpdateDoneKB);
    mhSys_setValue(SYSVAL_ECU_LOG, ECU_LOG_STATE, APP_STATE_COMPLETE);
    mhSys_setValue(SYSVAL_ECU_LOG, ECU_LOG_MESSAGE, reinterpret_cast<SysValue>(kEcuUpdateCompleteMessage));
}

}  // namespace

int32_t mxfEventEntry__EcuUpdateEngine(int32_t event, intptr_t p1, intptr_t p2)
{
    switch (event) {
    case MD_EVENT_START:
        mhSys_setValue(SYSVAL_ECU_LOG, ECU_LOG_CLEAR, 0);
        mhSys_setValue(SYSVAL_ECU_LOG, ECU_LOG_TOTAL_KB, kEcuUpdateTotalKB);
        banner("_EcuUpdateEngine_start");
        ecuUpdateStart();
        return 1;
    case MD_EVENT_TERMINATE:
        mfcCan_clearFilter(CAN_FILTER_ECU, kClearFilterRemoveAndSwitchOff);
        banner("_EcuUpdateEngine_terminate");
        return 1;
    case MD_EVENT_CAN_DATA:
        ecuUpdateAnswer(p1, p2);
        banner("_EcuUpdateEngine_ecu_update");
        return 1;
    default:
        // Unknown events also return 1 here, whereas the other entries return 0 for them.
        return 1;
    }
}

int32_t mxfEventEntry__PolicyEngine(int32_t, intptr_t, intptr_t)
{
    return 0;
}
