#pragma once

// The status block: 6,540 bytes of device state that the logger engine
// publishes to the viewer (and the few settings the viewer hands back).
// Both halves address it by byte offset, so the layout is fixed to the byte:
// packed, no padding, little-endian. There is no notification: the engine
// writes, the viewer polls. The offset of every field is checked at compile
// time below.
//
// Every access to the block holds its one lock (StatusBlockLock): the
// engine's system-values store for each write, the viewer's ZAVController
// for each read and write and for the copy it takes once per display tick.
// The lock is what makes a read well defined at all: the block is packed,
// so its 8-byte fields sit at odd offsets (bPlusVoltage at +242) where no
// plain load or store is single-copy atomic. It also keeps what belongs
// together together: a state and its message text, a byte count and its
// file count. The lock is taken last: no other lock is taken while it is
// held.

#include <cstddef>
#include <cstdint>
#include <mutex>

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "The status block is laid out for little-endian targets"
#endif

inline constexpr int kStatusChannelCount = 19;  // byte counters and bus loads
inline constexpr int kStatusTickCount = 12;     // acquisition ticks
inline constexpr int kAppMessageBytes = 40;     // measurement-application texts
inline constexpr int kServerAddressBytes = 20;
inline constexpr int kExtModuleSlots = 4;
inline constexpr int kExtModuleVersionBytes = 41;  // 40 characters and a terminator
inline constexpr int kEcuMessageBytes = 512;
inline constexpr int kCcpChannelCount = 6;
inline constexpr int kEventFlagCount = 39;  // item 0 and the inspection items 1-38

// Items of eventFlags: item 0 switches the engine's filter check on, items
// 1-38 are the function-inspection checklist.
enum EN_INSPECTION_ITEM : int {
    INSP_FILTER_CHECK = 0,
    INSP_SERVER_CONNECTION = 1,
    INSP_SERVER_CERTIFIED = 2,
    INSP_SERVER_LINK = 3,
    INSP_CAR_INFO_LIST = 4,
    INSP_POLICY_RECEIVED = 5,
    INSP_FW_VERSION = 6,
    INSP_COLLECT_CAN = 7,
    INSP_COLLECT_CXCP = 8,
    INSP_COLLECT_POWER = 9,
    INSP_COLLECT_GPS = 10,
    INSP_COLLECT_TRIGGER = 11,
    INSP_COLLECT_DIAG = 12,
    INSP_COLLECT_J1979 = 13,
    INSP_SEND_TO_SERVER = 14,
    INSP_SAVE_TO_SD = 15,
    INSP_VISUALIZATION = 16,
    INSP_CAN_FILTER = 17,
    INSP_TRANSMIT_FW_VERSION = 18,
    INSP_RECEIVED_FW = 19,
    INSP_FW_UPDATED = 20,
    INSP_RECEIVED_ECU_BINARY = 21,
    INSP_THERMO_CONNECTED = 22,
    INSP_THERMO_POLICY = 23,
    INSP_THERMO_VERSION = 24,
    INSP_THERMO_COLLECT = 25,
    INSP_THERMO_VISUAL = 26,
    INSP_THERMO_FW = 27,
    INSP_ANALOG_CONNECTED = 28,
    INSP_ANALOG_POLICY = 29,
    INSP_ANALOG_VERSION = 30,
    INSP_ANALOG_COLLECT = 31,
    INSP_ANALOG_VISUAL = 32,
    INSP_ANALOG_FW = 33,
    INSP_CANLIN_CONNECTED = 34,
    INSP_CANLIN_VERSION = 35,
    INSP_CANLIN_COLLECT = 36,
    INSP_CANLIN_VISUAL = 37,
    INSP_CANLIN_FW = 38,
};
inline constexpr int kPwrModuleCount = 3;
inline constexpr int kPwrLoadsPerModule = 100;
inline constexpr int kPwrSignalDefCount = 4;
inline constexpr int kPwrLoadConfigCount = 21;
inline constexpr std::uint16_t kPowerInputsUnknown = 0xFFFF;
// Bits of powerInputs.
inline constexpr std::uint16_t kPowerInputAcc = 0x1;
inline constexpr std::uint16_t kPowerInputIgn1 = 0x2;
inline constexpr std::uint16_t kPowerInputIgn2 = 0x4;
// backupBatteryState 3: the device has no secondary battery (0 is the only
// state whose level warns).
inline constexpr std::uint8_t kBackupBatteryDischarging = 0;
inline constexpr std::uint8_t kBackupBatteryAbsent = 3;
// otaUpdateRequest: 1 or 2 start the over-the-air update; 2 also asks for
// the update question with its yes button disabled.
inline constexpr std::uint32_t kOtaUpdateNone = 0;
inline constexpr std::uint32_t kOtaUpdateStart = 1;
inline constexpr std::uint32_t kOtaUpdateStartAndAsk = 2;
// shutdownRequest 1: the engine asks the viewer to shut down.
inline constexpr std::uint8_t kShutdownRequested = 1;
inline constexpr std::int16_t kNoPcEcuFileId = -1;

#pragma pack(push, 1)

// One extension-module slot, 87 bytes. Occupied slots come first; an empty
// slot has id 0.
// EXT_MODULE_INFO_s.type.
enum EN_EXT_MODULE_TYPE : std::uint32_t {
    EXT_MODULE_THERMOCOUPLE = 0,
    EXT_MODULE_ANALOG = 1,
    EXT_MODULE_CANLIN = 2,
    EXT_MODULE_INSTRUMENT = 3,
};

struct EXT_MODULE_INFO_s {
    char sn[12];                           // +0  serial number, not terminated at 12 characters
    std::uint32_t id;                      // +12 module id; 0 = empty slot
    std::uint32_t type;                    // +16 EN_EXT_MODULE_TYPE
    std::uint32_t channelCount;            // +20
    std::uint32_t channelMask;             // +24 bit n-1 set = channel n delivers values
    std::uint32_t state;                   // +28
    char version[kExtModuleVersionBytes];  // +32 at most 40 characters and a terminator
    std::uint32_t versionLen;              // +73
    std::uint16_t canLoad[4];              // +77 bus load of CAN channels 1-4, 0.1 %
    std::uint16_t picVersion;              // +85 controller firmware version
};

// ECU reprogramming progress, 524 bytes.
struct ECU_REPROG_STATUS_s {
    std::uint32_t totalKB;           // +0 package size
    std::uint32_t doneKB;            // +4 written so far
    std::uint32_t state;             // +8 EN_APP_STATE: 9 success, 4 failure
    char message[kEcuMessageBytes];  // +12 always terminated
};

// One measured electrical load, 16 bytes.
struct PWR_LOAD_VALUE_s {
    float currentA;     // +0 real-time current, A
    float averageA;     // +4 average current, A
    double consumedAh;  // +8 consumption, Ah
};

// A CAN signal definition of the power feature, 38 bytes.
struct PWR_SIGNAL_DEF_s {
    std::uint32_t channel;   // +0
    std::uint32_t msgId;     // +4
    std::uint32_t dlc;       // +8
    std::uint32_t startBit;  // +12
    std::uint32_t bitSize;   // +16
    std::uint8_t byteOrder;  // +20
    double factor;           // +21
    double offset;           // +29
    std::uint8_t valid;      // +37
};

// A load to sample and its cycle, 3 bytes.
struct PowerLoadConfig {
    std::uint16_t loadId;
    std::uint8_t cycle;  // 0 off, 1-4 = 1, 10, 100, 1,000 ms
};

struct PWR_GENERATOR_VALUES_s {
    float output;
    float voltage;
    float accumulated;
    std::uint32_t time;
};

struct PWR_BATTERY_VALUES_s {
    float current;
    float voltage;
    float stateOfCharge;
    float accumulatedDischarge;
    std::uint32_t time;
};

struct SHARED_STATUS_s {
    std::uint64_t channelBytes[kStatusChannelCount];                   // +0    bytes logged per channel
    std::uint16_t busLoad[kStatusChannelCount];                        // +152  0.1 % steps
    std::uint32_t busLoadChangeCount;                                  // +190
    std::uint32_t acquiredTick[kStatusTickCount];                      // +194
    double bPlusVoltage;                                               // +242  volts
    std::uint16_t powerInputs;                                         // +250  kPowerInput* bits; 0xFFFF unknown
    std::uint16_t backupBatteryReading;                                // +252  millivolts, 12 bits
    std::uint8_t backupBatteryState;                                   // +254  0-7
    std::uint8_t gpsSatellites;                                        // +255
    std::uint8_t collectPaused;                                        // +256
    std::uint8_t auxFlag1;                                             // +257
    std::uint8_t auxFlag2;                                             // +258
    std::uint8_t gpsConnected;                                         // +259
    std::uint64_t gpsTime;                                             // +260  seconds since the epoch
    std::uint64_t sentBytes;                                           // +268
    std::uint32_t sentCounter;                                         // +276
    std::uint64_t savedBytes;                                          // +280
    std::uint32_t savedFiles;                                          // +288
    std::uint32_t sentFiles;                                           // +292
    std::uint32_t enginePid;                                           // +296
    std::uint8_t syncIconFrame;                                        // +300
    std::uint32_t otaUpdateRequest;                                    // +301  0 none, 1 or 2 start the OTA update
    std::int16_t pcEcuFileId;                                          // +305  -1 none
    std::uint8_t syncStateLetter;                                      // +307
    std::uint8_t syncStateFlag;                                        // +308
    std::uint8_t shutdownRequest;                                      // +309
    std::uint8_t policyUpdated;                                        // +310
    std::int8_t ccpRunning;                                            // +311
    std::int8_t ccpState;                                              // +312  EN_APP_STATE
    char ccpMessage[kAppMessageBytes];                                 // +313  not terminated at 40 characters
    std::int8_t j1979Running;                                          // +353
    std::int8_t j1979State;                                            // +354
    char j1979Message[kAppMessageBytes];                               // +355
    std::int8_t diagRunning;                                           // +395
    std::int8_t diagState;                                             // +396
    char diagMessage[kAppMessageBytes];                                // +397
    std::uint8_t reserved1[20];                                        // +437
    char defaultServerAddress[kServerAddressBytes];                    // +457
    std::uint16_t defaultServerPort;                                   // +477
    char policyServerAddress[kServerAddressBytes];                     // +479
    std::uint16_t policyServerPort;                                    // +499
    std::uint32_t versionDate;                                         // +501  day 0-4, month 5-8, year code 9-10
    EXT_MODULE_INFO_s extModules[kExtModuleSlots];                     // +505
    std::uint32_t reserved2a;                                          // +853
    std::uint32_t reserved2b;                                          // +857
    std::uint8_t reserved2c[16];                                       // +861
    std::uint8_t reserved2d[13];                                       // +877
    ECU_REPROG_STATUS_s ecuReprogram;                                  // +890
    std::uint8_t ccpChannelFlags[kCcpChannelCount];                    // +1414
    std::uint8_t eventFlags[kEventFlagCount];                          // +1420
    PWR_GENERATOR_VALUES_s generator;                                  // +1459
    PWR_BATTERY_VALUES_s battery;                                      // +1475
    float powerValues[6];                                              // +1495
    PWR_LOAD_VALUE_s loadValues[kPwrModuleCount][kPwrLoadsPerModule];  // +1519
    PWR_SIGNAL_DEF_s pwrSignalDefs[kPwrSignalDefCount];                // +6319
    std::uint32_t loadConfigCount;                                     // +6471
    PowerLoadConfig loadConfig[kPwrLoadConfigCount];                   // +6475
    std::uint8_t pwrModulesActive;                                     // +6538
    std::uint8_t pwrMenuEnabled;                                       // +6539
};

#pragma pack(pop)

inline constexpr std::size_t kStatusBlockBytes = 6540;

static_assert(sizeof(EXT_MODULE_INFO_s) == 87);
static_assert(offsetof(EXT_MODULE_INFO_s, id) == 12);
static_assert(offsetof(EXT_MODULE_INFO_s, type) == 16);
static_assert(offsetof(EXT_MODULE_INFO_s, channelCount) == 20);
static_assert(offsetof(EXT_MODULE_INFO_s, channelMask) == 24);
static_assert(offsetof(EXT_MODULE_INFO_s, state) == 28);
static_assert(offsetof(EXT_MODULE_INFO_s, version) == 32);
static_assert(offsetof(EXT_MODULE_INFO_s, versionLen) == 73);
static_assert(offsetof(EXT_MODULE_INFO_s, canLoad) == 77);
static_assert(offsetof(EXT_MODULE_INFO_s, picVersion) == 85);
static_assert(sizeof(ECU_REPROG_STATUS_s) == 524);
static_assert(offsetof(ECU_REPROG_STATUS_s, message) == 12);
static_assert(sizeof(PWR_LOAD_VALUE_s) == 16);
static_assert(sizeof(PWR_SIGNAL_DEF_s) == 38);
static_assert(offsetof(PWR_SIGNAL_DEF_s, byteOrder) == 20);
static_assert(offsetof(PWR_SIGNAL_DEF_s, factor) == 21);
static_assert(offsetof(PWR_SIGNAL_DEF_s, offset) == 29);
static_assert(offsetof(PWR_SIGNAL_DEF_s, valid) == 37);
static_assert(sizeof(PowerLoadConfig) == 3);

static_assert(offsetof(SHARED_STATUS_s, channelBytes) == 0);
static_assert(offsetof(SHARED_STATUS_s, busLoad) == 152);
static_assert(offsetof(SHARED_STATUS_s, busLoadChangeCount) == 190);
static_assert(offsetof(SHARED_STATUS_s, acquiredTick) == 194);
static_assert(offsetof(SHARED_STATUS_s, bPlusVoltage) == 242);
static_assert(offsetof(SHARED_STATUS_s, powerInputs) == 250);
static_assert(offsetof(SHARED_STATUS_s, backupBatteryReading) == 252);
static_assert(offsetof(SHARED_STATUS_s, backupBatteryState) == 254);
static_assert(offsetof(SHARED_STATUS_s, gpsSatellites) == 255);
static_assert(offsetof(SHARED_STATUS_s, collectPaused) == 256);
static_assert(offsetof(SHARED_STATUS_s, auxFlag1) == 257);
static_assert(offsetof(SHARED_STATUS_s, auxFlag2) == 258);
static_assert(offsetof(SHARED_STATUS_s, gpsConnected) == 259);
static_assert(offsetof(SHARED_STATUS_s, gpsTime) == 260);
static_assert(offsetof(SHARED_STATUS_s, sentBytes) == 268);
static_assert(offsetof(SHARED_STATUS_s, sentCounter) == 276);
static_assert(offsetof(SHARED_STATUS_s, savedBytes) == 280);
static_assert(offsetof(SHARED_STATUS_s, savedFiles) == 288);
static_assert(offsetof(SHARED_STATUS_s, sentFiles) == 292);
static_assert(offsetof(SHARED_STATUS_s, enginePid) == 296);
static_assert(offsetof(SHARED_STATUS_s, syncIconFrame) == 300);
static_assert(offsetof(SHARED_STATUS_s, otaUpdateRequest) == 301);
static_assert(offsetof(SHARED_STATUS_s, pcEcuFileId) == 305);
static_assert(offsetof(SHARED_STATUS_s, syncStateLetter) == 307);
static_assert(offsetof(SHARED_STATUS_s, syncStateFlag) == 308);
static_assert(offsetof(SHARED_STATUS_s, shutdownRequest) == 309);
static_assert(offsetof(SHARED_STATUS_s, policyUpdated) == 310);
static_assert(offsetof(SHARED_STATUS_s, ccpRunning) == 311);
static_assert(offsetof(SHARED_STATUS_s, ccpState) == 312);
static_assert(offsetof(SHARED_STATUS_s, ccpMessage) == 313);
static_assert(offsetof(SHARED_STATUS_s, j1979Running) == 353);
static_assert(offsetof(SHARED_STATUS_s, j1979State) == 354);
static_assert(offsetof(SHARED_STATUS_s, j1979Message) == 355);
static_assert(offsetof(SHARED_STATUS_s, diagRunning) == 395);
static_assert(offsetof(SHARED_STATUS_s, diagState) == 396);
static_assert(offsetof(SHARED_STATUS_s, diagMessage) == 397);
static_assert(offsetof(SHARED_STATUS_s, reserved1) == 437);
static_assert(offsetof(SHARED_STATUS_s, defaultServerAddress) == 457);
static_assert(offsetof(SHARED_STATUS_s, defaultServerPort) == 477);
static_assert(offsetof(SHARED_STATUS_s, policyServerAddress) == 479);
static_assert(offsetof(SHARED_STATUS_s, policyServerPort) == 499);
static_assert(offsetof(SHARED_STATUS_s, versionDate) == 501);
static_assert(offsetof(SHARED_STATUS_s, extModules) == 505);
static_assert(offsetof(SHARED_STATUS_s, reserved2a) == 853);
static_assert(offsetof(SHARED_STATUS_s, ecuReprogram) == 890);
static_assert(offsetof(SHARED_STATUS_s, ccpChannelFlags) == 1414);
static_assert(offsetof(SHARED_STATUS_s, eventFlags) == 1420);
static_assert(offsetof(SHARED_STATUS_s, generator) == 1459);
static_assert(offsetof(SHARED_STATUS_s, battery) == 1475);
static_assert(offsetof(SHARED_STATUS_s, powerValues) == 1495);
static_assert(offsetof(SHARED_STATUS_s, loadValues) == 1519);
static_assert(offsetof(SHARED_STATUS_s, pwrSignalDefs) == 6319);
static_assert(offsetof(SHARED_STATUS_s, loadConfigCount) == 6471);
static_assert(offsetof(SHARED_STATUS_s, loadConfig) == 6475);
static_assert(offsetof(SHARED_STATUS_s, pwrModulesActive) == 6538);
static_assert(offsetof(SHARED_STATUS_s, pwrMenuEnabled) == 6539);
static_assert(sizeof(SHARED_STATUS_s) == kStatusBlockBytes);

// Allocates the block on the first call (logging "%s(%d): Error: malloc error"
// when that fails) and on every call resets it to its initial values: all
// zero except powerInputs = 0xFFFF and pcEcuFileId = -1. Returns the block,
// or null when it could not be allocated.
SHARED_STATUS_s* openSharedMemory();

// The block allocated by openSharedMemory(), or null before it ran. Read
// and write it only under a StatusBlockLock.
SHARED_STATUS_s* getSharedMemory();

// Holds the block's lock for its lifetime (see the top of this file).
class StatusBlockLock {
public:
    StatusBlockLock();
    ~StatusBlockLock() = default;
    StatusBlockLock(const StatusBlockLock&) = delete;
    StatusBlockLock& operator=(const StatusBlockLock&) = delete;

private:
    std::lock_guard<std::mutex> m_guard;
};
