#pragma once

// The engine's framework applications (static application table ids):
//   -1 BootModule        starts _LogEngine, then ends itself
//    1 _LogEngine        GPS power, measurement applications on request and
//                        on an ignition edge, trigger and record-key records
//    2 _EcuUpdateEngine  one ECU reprogramming run (command 518)
//    3 _PolicyEngine     handles nothing
// Each is an event entry (event, p1, p2) -> 1 when it handled the event; all
// run on KelpMainTask inside the framework. Their event entries are declared
// in doreriv/code/device/mh_hooks.h.

#include "doreriv/code/source/mfctypes.h"

#include <cstdint>

// Static application table ids.
enum EN_APP_ID : int32_t {
    APP_ID_BOOT = -1,
    APP_ID_LOG_ENGINE = 1,
    APP_ID_ECU_UPDATE = 2,
    APP_ID_POLICY_ENGINE = 3,
    APP_ID_CXCP = 4,
    APP_ID_DIAG = 5,
    APP_ID_J1979 = 6,
};

// Engine user events.
enum : int32_t {
    LOGENGINE_EVENT_CAN_CONTROL = 401,
    LOGENGINE_EVENT_APP_STARTSTOP = 501,
    LOGENGINE_EVENT_TRIGGER = 1002,
    LOGENGINE_EVENT_RECORD_KEY = 1003,
};

inline constexpr uint32_t kAppLogLevel = 0x20000000u;  // printed as "MSG"

// The ECU update application's dialogue with the ECU on the CAN bus, in
// single ISO 15765-2 frames (byte 0 the payload length), 8 bytes each:
//   start   kEcuUpdateRequestId  02 10 02          programming session request
//   answer  kEcuUpdateAnswerId   02 50 02          positive: the run is complete
//                                03 7F 10 <code>   negative: the run failed
// The answer identifier is registered as ECU-update traffic (CAN filter 5),
// so the answer reaches the application as its update event (116). An update
// event that is not a negative answer completes the run: done 1 KB, state 9,
// message "msg2". A negative answer sets state 4 and the message
// "Negative response 0x%02X".
inline constexpr int kEcuUpdateChannel = 2;
inline constexpr uint16_t kEcuUpdateRequestId = 0x6F0;
inline constexpr uint16_t kEcuUpdateAnswerId = 0x6F8;
inline constexpr uint8_t kEcuUpdateSessionService = 0x10;
inline constexpr uint8_t kEcuUpdateProgrammingSession = 0x02;
inline constexpr uint8_t kEcuUpdatePositiveOffset = 0x40;  // answer service = request service + 0x40
inline constexpr uint8_t kEcuUpdateNegativeAnswer = 0x7F;
inline constexpr int kEcuUpdateTotalKB = 100;
inline constexpr int kEcuUpdateDoneKB = 1;
inline constexpr char kEcuUpdateCompleteMessage[] = "msg2";
inline constexpr int kLogEngineGpsDevice = 0;
inline constexpr int kTriggerChannel = 7;
inline constexpr int kRecordKeyChannel = 6;
inline constexpr int kLocalEventBytes = 8;
inline constexpr int kIgnitionWatchMs = 1000;

// The application id of a collection type (2 CCP/XCP -> 4, 3 OBD-II -> 6,
// 4 diagnostics -> 5), 0 for none.
int32_t _LogEngine_appId(int32_t collectionType);
// Start (1) or stop (0) a measurement application: 1 done, 0 refused.
int _LogEngine_appStart(int32_t collectionType);
int _LogEngine_appStop(int32_t collectionType);
// Forgets the running applications and the ignition watch (tests, restart).
void _LogEngine_reset();
