#pragma once

// Scripted ECUs on the user-space CAN bus, so that the measurement
// applications have someone to talk to: a CCP or XCP slave with a memory map
// and DAQ lists, and an ECU with an ISO 15765-2 transport that serves UDS
// diagnostic requests and OBD-II (SAE J1979) requests. Each is configured
// per test; the engine adds the demo set at start.
//
// Threads: an ECU lives on the bus's delivering thread (its listener and its
// scheduled callbacks); adding and removing ECUs is done while the bus is
// quiet (engine start and stop, test set-up).

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kEcuAnyChannel = -1;

struct CcpSlaveConfig {
    int channel = kEcuAnyChannel;
    bool xcp = false;
    uint16_t commandId = 0x700;  // master -> slave (CRO / XCP CMD)
    uint16_t answerId = 0x701;   // slave -> master: answers and DAQ messages
    uint8_t firstPid = 0x10;     // first PID of DAQ list 0; list n starts at firstPid + 8 n
    int daqOdts = 8;             // ODTs per DAQ list (CCP GET_DAQ_SIZE)
    int daqPeriodMs = 10;
    int answerDelayUs = 500;
    bool silent = false;      // answers nothing
    uint8_t failCommand = 0;  // a command (byte 0) answered with failCode ...
    uint8_t failCode = 0;
    int failTimes = 0;  // ... this many times (negative: always)
};

struct DiagEcuConfig {
    int channel = kEcuAnyChannel;
    uint16_t physicalId = 0x7E0;
    uint16_t functionalId = 0x7DF;
    uint16_t answerId = 0x7E8;
    bool uds = true;  // services 0x10 and up
    bool obd = true;  // OBD-II modes 0x01-0x0A
    bool silent = false;
    bool answerOnWrongId = false;  // answers come from answerId + 1
    int answerDelayUs = 1000;
    std::vector<uint16_t> pendingDids;     // UDS 0x22 identifiers first answered 7F 22 78
    std::vector<uint8_t> pendingPids;      // OBD mode 01 PIDs first answered 7F 01 78
    std::vector<uint8_t> unsupportedPids;  // OBD mode 01 PIDs taken out of the supported set
    int pendingMs = 200;
    int flowControlTimeoutMs = 1000;  // N_Bs: a multi-frame answer waits this long for flow control
    std::string vin = "KMHDEMO0000000001";
    std::vector<uint16_t> dtcs = {0x0133, 0x0420, 0x0171};
};

// An ECU that takes the ECU update application's programming-session
// request and answers it (dialogue in engine/apps/engine_apps.h).
struct ReprogramEcuConfig {
    int channel = kEcuAnyChannel;
    uint16_t requestId = 0x6F0;
    uint16_t answerId = 0x6F8;
    int answerDelayUs = 20000;
    bool silent = false;
    uint8_t negativeCode = 0;  // non-zero: answer 7F 10 <code> instead of 50 02
};

// Adds an ECU to the bus; returns its key (0 on failure).
int ScriptedEcu_addCcpSlave(const CcpSlaveConfig& config);
int ScriptedEcu_addDiagEcu(const DiagEcuConfig& config);
int ScriptedEcu_addReprogramEcu(const ReprogramEcuConfig& config);
void ScriptedEcu_remove(int key);
void ScriptedEcu_removeAll();

// The demo set, on the channels of the demo policy (scripts/prepare-root.sh:
// Ccp1ChannelNo 1, DtcChannelNo 2), away from the simulated traffic on
// channel 0: a CCP slave (0x700/0x701) and an XCP slave (0x710/0x711) on
// channel 1, a diagnostic/OBD-II ECU (0x7E0/0x7E8) and the ECU that
// answers reprogramming runs (0x6F0/0x6F8) on channel 2.
inline constexpr int kDemoCcpChannel = 1;
inline constexpr int kDemoDiagChannel = 2;
void ScriptedEcu_addDemoSet();

// What the ECUs have seen and sent since they were added (tests, bench).
struct ScriptedEcuCounts {
    uint64_t requests = 0;
    uint64_t answers = 0;
    uint64_t daqFrames = 0;
    uint64_t flowControls = 0;
};
ScriptedEcuCounts ScriptedEcu_counts();
