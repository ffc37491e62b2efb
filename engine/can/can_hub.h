#pragma once

// The CAN hub: where frames and device samples enter the engine. Per channel
// (0-18) it keeps which identifiers are collected and as what data type, rate
// limits frames per identifier, stamps records with the session time base and
// hands them to storage (FS_fileWrite). It also carries the applications' CAN
// requests (send, bit rate, filters) to the CAN command dispatcher, whose
// hardware commands are empty in this system.
//
// Time base: a session base time in seconds since 1970 and a 64-bit tick in
// 3.2 us units; a record's time in milliseconds is
// seconds x 1,000 + tick x 3.2 / 1,000.
//
// Threads: frames arrive on any thread (CanSimTask, the GPS reader) while the
// policy and the applications change the filters; the tables are guarded by
// one reader/writer lock (frames read, filter changes write), the session base
// and the sampling tables by their own locks.

#include "common/status_block.h"
#include "doreriv/code/device/mh_hooks.h"

#include <cstdint>

inline constexpr int kCanChannelCount = 19;
// Channel 6 carries GPS samples, channel 7 power data (its records also set
// the session base time); records of the bus-report kinds go to channel 255.
inline constexpr int kCanGpsChannel = 6;
inline constexpr int kCanPowerChannel = 7;
inline constexpr int kCanNoChannel = 255;
// Identifier -1 marks a local event record (it takes the session base time).
inline constexpr int32_t kCanLocalEventId = -1;

// CAN-info types: the first argument of mhCan_updateEvent and the feeds.
enum EN_CAN_INFO : int {
    CAN_INFO_STANDARD = 0,      // 11-bit identifier
    CAN_INFO_EXTENDED = 1,      // 29-bit identifier
    CAN_INFO_LOCAL = 2,         // stored as a CAN frame whatever its channel
    CAN_INFO_BUSR_A = 9,        // the two bus-report kinds: stored as CARLOG_BUSR
    CAN_INFO_BUSR_B = 10,       // on kCanNoChannel
    CAN_INFO_POWER_FRAME = 99,  // live view only: payload + min/max tables
};

// Filter types of mhCan_setFilter / mhCan_clearFilter. Types 2-5 register
// application traffic; the type is the data type (EN_CAR_LOG_TYPE) the hub
// gives the registered identifiers.
enum EN_CAN_FILTER_TYPE : int {
    CAN_FILTER_COLLECT = 1,  // the policy's collection filter of a base channel
    CAN_FILTER_CXCP = 2,
    CAN_FILTER_J1979 = 3,
    CAN_FILTER_DIAG = 4,
    CAN_FILTER_ECU = 5,
    CAN_FILTER_THER = 9,
    CAN_FILTER_ANAL = 10,
    CAN_FILTER_CN_X = 11,  // the collection filter of an extension channel
};

// Bit 31 marks an extended identifier in filter registrations, list pairs
// and the policy's collection keys; standard identifiers are below 0x800.
inline constexpr uint32_t kCanExtendedKeyBit = 0x80000000u;
// The identifier ranges the hub stores: standard 0..kCanStandardIdCount - 1,
// extended 0..kCanMaxExtendedId.
inline constexpr uint32_t kCanStandardIdCount = 2048;
inline constexpr uint32_t kCanMaxExtendedId = 0x1FFFFFFF;

// The channels' default data types, for identifiers no table names:
// 0..kCanLastBaseChannel CAN, up to kCanLastCanXChannel CN_X, the rest LN_X.
inline constexpr int kCanLastBaseChannel = 10;
inline constexpr int kCanLastCanXChannel = 14;
inline constexpr int kCanFirstLinChannel = kCanLastCanXChannel + 1;

// ---- what the hub stores ------------------------------------------------------------
//
// Every record mhCan_updateEvent hands to storage has one of these shapes
// for its data type (info = the record's CAN-info byte, n = its payload
// bytes, n <= kCarLogMaxPayloadBytes (255, what the record's length field
// holds) for every record; a frame from a bus is at most kCanMaxFrameBytes,
// which mhCan_receiveFrame holds it to):
//   type            info     channel              identifier
//   CAN             0        0-18 but 6, 7        0..2047          (a base channel's frame)
//                   1        0-18 but 6, 7        0..0x1FFFFFFF
//                   0, 1     6                    -1               (a record key: a local event)
//                   2        any                  any              (a local record)
//   CXCP..ECU,      0, 1     0-18 but 6, 7        by its info      (registered application traffic,
//   THER, ANAL,                                                     a collection filter's type,
//   CN_X                                                            an extension channel's frame)
//   CXCP also       0, 1     7                    -1               (a trigger record: a local event)
//   GPS             0, 1     6                    any but -1       (a GPS sample)
//   PWR             0, 1     7                    any but -1       (a power record)
//   LN_X            0, 1     15-18                by its info      (a LIN frame of at most 8 bytes)
//                   any      15-18                0..0x1FFFFFFF    (longer: its info is its 9th byte)
//   BUSR            9, 10    255                  any              (the bus-report kinds)
// The hub refuses anything else before it reaches storage, and the repair of
// a car log after a cut keeps a record only while it has one of these shapes
// (FS_recordPlausible): what the hub writes and what the repair keeps are
// this one rule. n may be the payload as given or as stored (padded to a
// CAN FD size): the rule reads the same for both.
bool mhCan_storesRecord(int type, int info, int channel, uint32_t id, int length);
// Whether the hub stamps a record of this channel and identifier with the
// session base (the tick of the last power record) instead of its own time:
// the GPS channel's samples and local events (identifier -1), which keep an
// order of their own beside the bus-stamped records.
bool mhCan_stampedWithBase(int channel, uint32_t id);

// Who takes a frame is decided by who wants it now, on every path: each
// measurement application that registered its identifier on the channel
// (mhCan_setFilter, types 2-5) and the collection filter (type 1 and the
// extension channels' types: the identifiers the policy lists, or every
// identifier of a channel that does not collect listed ones only), each
// list (display, policy, power, CAN test) by its pairs. Applications may
// share identifiers (diagnostics and OBD-II 0x700-0x7FF of the diagnostic
// channel; CCP/XCP and ECU update), and so may an application and the
// collection filter: storage gives each of them a record of its own type,
// the live view and the applications' feed go by every application that
// registered the frame, and no order of registrations and stops changes
// that. A registration or a clear changes only its own type's share.
//
// mhCan_clearFilter (filter type, flags) takes away that filter type's
// registrations on every channel. The filter-off command of an identifier
// goes out only when nothing else wants its reception on that channel: no
// other application registers it, the collection takes it, and no list holds
// it; emptying a list switches a pair off by the same rule. Flags:
inline constexpr int kCanClearForget = 1;     // take the type's registrations away (without it they stand)
inline constexpr int kCanClearFilterOff = 2;  // issue the filter-off commands

// The kind argument every list operation takes, and the answer of the
// mhCan_in*List lookups for a listed pair (else -1).
inline constexpr int kCanListKind = 16;
inline constexpr int kCanListed = 16;

// mhCan_control commands (the framework's mfcCan_control).
enum EN_CAN_CONTROL : int {
    CAN_CONTROL_ACQUIRE = 2001,  // -> CAN_CMD_ACQUIRE
    CAN_CONTROL_BITRATE = 2002,  // (channel, EN_CAN_BITRATE) -> CAN_CMD_BITRATE
    CAN_CONTROL_STOP = 2003,     // -> CAN_CMD_STOP
};

// Bit-rate codes of CAN_CONTROL_BITRATE.
enum EN_CAN_BITRATE : int {
    CAN_BITRATE_500K = 0,
    CAN_BITRATE_1000K = 1,
    CAN_BITRATE_250K = 2,
    CAN_BITRATE_100K = 3,
};

// The CAN command dispatcher's commands (mhCan_command). 4 and 5 fill and
// empty the CAN-test list; bit rate (6), transmission (9, 10) and the
// identifier filters (11-14) go to the CAN back end (CanBackend below); 7
// and 8 have nothing to drive on the user-space bus.
enum EN_CAN_COMMAND : int {
    CAN_CMD_SET_DISPLAY_LIST = 0,  // (kind, pairs block, count)
    CAN_CMD_CLEAR_DISPLAY_LIST = 1,
    CAN_CMD_SET_POLICY_LIST = 2,  // (kind, pairs block, count)
    CAN_CMD_CLEAR_POLICY_LIST = 3,
    CAN_CMD_RX_FILTER_LIST_ON = 4,   // CAN-test list: (kind, block of [u8 channel][u32 LE id], count)
    CAN_CMD_RX_FILTER_LIST_OFF = 5,  // empties the CAN-test list; block
    CAN_CMD_BITRATE = 6,             // (channel, EN_CAN_BITRATE)
    CAN_CMD_ACQUIRE = 7,
    CAN_CMD_STOP = 8,
    CAN_CMD_SEND_STD = 9,         // (channel, identifier, count, block)
    CAN_CMD_SEND_EXT = 10,        // (channel, identifier, count, block)
    CAN_CMD_STD_FILTER_OFF = 11,  // (channel, identifier; an extended one may carry bit 31)
    CAN_CMD_EXT_FILTER_OFF = 12,
    CAN_CMD_STD_FILTER_ON = 13,
    CAN_CMD_EXT_FILTER_ON = 14,
    CAN_CMD_SET_PWR_LIST = 15,  // (kind, pairs block, count)
    CAN_CMD_CLEAR_PWR_LIST = 16,
};
inline constexpr int kCanListCapacity = 20;
// One entry of the CAN-test list block (command 4): [u8 channel][u32 LE identifier].
inline constexpr int kCanRxTxEntryBytes = 5;
inline constexpr int kCanMaxFrameBytes = 64;                // CAN FD
inline constexpr int64_t kTicksPerSamplingReset = 3125000;  // 10 s of 3.2 us ticks

// The framework's hooks into the hub (mhCan_send, mhCan_control,
// mhCan_setFilter with its MD_CAN_FILTER record, mhCan_setFilterList with
// MD_CAN_FILTER_ITEM pairs, mhCan_clearFilterList, mhCan_clearFilter,
// mhCan_saveRecord, mhCan_ioControl and mhCan_updateEvent) are declared by
// the framework in doreriv/code/device/mh_hooks.h. mhCan_updateEvent takes
// (CAN-info type, channel, identifier, length, data, time in seconds, tick,
// 0, 0) and returns 1 when the record went to storage, else 0.

// The data type of a frame's first record, or -1 when nothing takes it
// (out of range, not listed on a channel that collects listed identifiers
// only): the lowest type of the applications that registered it, else the
// type the collection gives it. A frame several take gets more records
// (mhCan_updateEvent); nothing routes a frame by this one type.
int mhCan_getType_br(int canInfo, int channel, int32_t id);
// The same without the channels' defaults and special channels: the lowest
// registered application type, else the policy's type for a listed
// identifier, else -1.
int mhCan_getType_dc(int canInfo, int channel, int32_t id);
// The measurement applications that registered a frame now (bit n: data
// type n, CARLOG_CXCP..CARLOG_ECU), 0 for none: the live view's and the
// applications' feeds go by it.
unsigned mhCan_applications(int canInfo, int channel, int32_t id);
int mhCan_setFilterList2(int kind, const MD_CAN_FILTER_ITEM* pairs, int count);
int mhCan_clearFilterList2();
int mhCan_inDisplayList(int canInfo, int channel, int32_t id);
int mhCan_inPolicyList(int canInfo, int channel, int32_t id);
int mhCan_inPwrList(int canInfo, int channel, int32_t id);
int mhCan_inRxTxList(int canInfo, int channel, int32_t id);
void mhCan_updateAcquiredTick(int dataType, int channel);
// The CAN command dispatcher (EN_CAN_COMMAND); takes ownership of data for
// the commands that carry a block.
void mhCan_command(int command, int a, int b, int count, void* data);
// Hands a received frame of application traffic (data types 2-5) to every
// measurement application that registered it, through the engine command
// queue (the diagnostic and OBD-II applications may share a channel).
void mhCan_updateDcClientEvent(int canInfo, int channel, int32_t id, int length, const void* data);

// The CAN back end: where the dispatcher's transmit (9, 10), bit-rate (6)
// and identifier-filter (11-14) commands go. The user-space virtual bus
// (engine/can/virtual_bus.h) is the back end of this system; a SocketCAN
// back end would take its place here. Without a back end, or without one of
// its operations, the commands do nothing.
struct CanBackend {
    // Puts one frame on a channel; 1 or 0.
    int (*transmit)(int channel, uint32_t id, bool extended, const uint8_t* data, int length) = nullptr;
    // Bit-rate code: 0 500 kbit/s, 1 1,000, 2 250, 3 100.
    void (*setBitRate)(int channel, int code) = nullptr;
    // Switches the reception of one identifier (without flag bits) on a
    // channel on or off: a controller's acceptance filter. Called with the
    // hub's tables locked (a filter change): it must not call the hub. The
    // user-space bus delivers every frame and has none.
    void (*setIdFilter)(int channel, uint32_t id, bool extended, bool on) = nullptr;
};
void mhCan_setBackend(const CanBackend& backend);

// The CAN-test list (dispatcher command 4 fills it from 5-byte entries of a
// channel and a little-endian identifier, command 5 empties it): frames of
// these pairs go to the CAN test page. Returns the pairs held (tests).
int mhCan_getRxTxList(MD_CAN_FILTER_ITEM* out, int capacity);

// The per-channel flag copy (listed identifiers only), 19 bytes.
const uint8_t* mhCan_getChannelFlags();

// Forgets every table, list, sampling time and the session base (engine
// restart in one process, tests).
void mhCan_reset();
// Identifiers mhCan_getType_br refused as outside their range (standard
// 0-2,047, extended 0-0x1FFFFFFF) since the last reset; on the receive path,
// one per refused frame. Refusals are logged at a bounded rate (a line such
// as "mhCan_getType_br(250) ch(0) id(2048)" for the first, then at most one a
// minute with " (N more since the last line)"), so this count, not the log,
// says how many there were.
uint64_t mhCan_refusedCount();
// The session base time (seconds) and tick.
void mhCan_getBaseTime(int64_t* time, int64_t* tick);

// ---- the receive path ------------------------------------------------------------
//
// mhCan_receiveFrame: the one entry of every frame acquired from a bus (the
// simulated traffic, a virtual bus, a CAN controller's receive path). Call
// it once per frame, on any thread, in the order the frames arrived on their
// channel; it copies what it keeps, so data may be reused at once.
//   canInfo  CAN_INFO_STANDARD or CAN_INFO_EXTENDED (other CAN-info types go
//            to storage only). CAN_INFO_POWER_FRAME is a power-sensing
//            module's load message, data laid out as mhCan_updateVisual
//            documents: it was on its channel's bus like any frame, so its
//            payload (length bytes) is stored and counted in the channel's
//            bus load as the extended frame it is, and the whole record goes
//            to the live view once, as a power frame with its band
//   channel  0-18; id the identifier without flag bits; length 0-64 (a
//            longer frame is refused with a line: no bus carries it)
//   time     the session time: seconds since 1970 and the 3.2 us tick
//            (mhCan_getBaseTime gives the base a bus stamps its frames from)
// It hands the frame, each by its own rules, to
//   1. storage (mhCan_updateEvent: classification, rate limit, collection
//      pause, car-log record),
//   2. the live-view feeds (mhCan_updateVisual: the display, policy and
//      CAN-test lists; live view works whether or not collection is paused),
//   3. the applications' data feed (mhCan_updateDcClientEvent: identifiers a
//      measurement application registered reach it as MD_EVENT_CAN_DATA).
// Returns 1 when the frame was stored, else 0 (it may still have reached
// the live view or an application). Never blocks on a slow consumer: the
// live-view and command queues are bounded and count what they drop.
int mhCan_receiveFrame(int canInfo, int channel, int32_t id, int length, const void* data, int64_t time, int64_t tick);

// The demo vehicle's power-sensing module, one frame of its first load
// message every kDemoPowerPeriodMs. A power frame as mhCan_receiveFrame
// takes it with CAN_INFO_POWER_FRAME (length 64, kPowerFrameBytes of data):
//   +0    64 bytes  payload: load i's current at byte 4 i, u32 little-endian, mA
//   +64   16 floats minimum of payload element i (32-bit element = start bit / 32), A
//   +128  16 floats maximum of payload element i, A
// (floats in the host's byte order, as the power module's driver hands them).
inline constexpr int kDemoPowerChannel = 5;
inline constexpr int32_t kDemoPowerMessageId = 0x1001;
inline constexpr int kDemoPowerLoads = 4;
inline constexpr int kDemoPowerPeriodMs = 100;
inline constexpr int kPowerFramePayloadBytes = 64;
inline constexpr int kPowerFrameBytes = 192;
// Fills one demo power frame for the given frame number.
void CanSim_powerFrame(int64_t frameNumber, uint8_t frame[kPowerFrameBytes]);

// What the demo module reports besides its frames, as a sensing module
// does: each load's present current, and over the measurement the power
// page runs (its START and STOP, engine commands 520 and 521) the mean
// current and the charge drawn (the status block's load values; the
// viewer's load numbers follow the signals' name order, which the demo DBC
// keeps equal to the payload order). A START begins the measurement from
// zero, a STOP holds its figures; before the first START the mean and the
// charge read 0. Module kDemoPowerModule is the one of message
// kDemoPowerMessageId (message id / 0x1000 - 1).
inline constexpr int kDemoPowerModule = kDemoPowerMessageId / 0x1000 - 1;
struct DemoPowerLoads {
    bool measuring = false;  // between a START and a STOP
    int64_t frames = 0;      // frames measured since the START
    double sumA[kDemoPowerLoads] = {};
    double consumedAh[kDemoPowerLoads] = {};
};
// START (on: the figures begin again from zero) or STOP (off: they hold).
void CanSim_measurePowerLoads(DemoPowerLoads& loads, bool on);
// Writes one frame's currents into the status block (SYSVAL_POWER_LOAD_VALUE)
// and, while measuring, adds them to the mean and the charge; the mean and
// the charge go to the status block too (_VALUE2, _VALUE3). Beside its loads
// the module measures the battery and the generator (SYSVAL_BATTERY_VALUES
// voltage and state of charge, SYSVAL_GENERATOR_VALUES voltage): the supply
// voltage of CanSim_supplyVoltage and kDemoBatterySoc.
void CanSim_publishPowerLoads(int64_t frameNumber, DemoPowerLoads& loads);
// The power page's START and STOP as the engine received them (any thread);
// the simulated module takes them up with its next frame.
void CanSim_setPowerMeasuring(bool on);
bool CanSim_powerMeasuring();
inline constexpr float kDemoBatterySoc = 86.0f;
// The demo vehicle's supply with the engine running, as the device's power
// monitor reports it (SYSVAL_VOLTAGE): about 13.8 V, never at or below 11 V.
double CanSim_supplyVoltage(int64_t frameNumber);
// Its power inputs with the engine running (SYSVAL_IGNITION_STATE, reported
// with the supply): ACC, IGN1 and IGN2 on.
inline constexpr uint16_t kDemoPowerInputs = kPowerInputAcc | kPowerInputIgn1 | kPowerInputIgn2;

// What a device's power-input sampler stores every kDemoPowerPeriodMs, which
// the demo vehicle therefore stores beside each power frame: a record on
// kCanPowerChannel (data type 7, the "PWR" car log, of which storage keeps
// one in ten; every such record moves the session base's tick, which GPS
// samples and local events are stamped with, and is the storage clock; it
// lights the home page's PWR lamp), identifier kPowerInputRecordId (the
// session's time frame, CanSim_sendSessionBase, has identifier 0), payload
// little-endian:
//   +0  u16  supply voltage, mV
//   +2  u16  power-input word (kPowerInputAcc, kPowerInputIgn1, kPowerInputIgn2)
inline constexpr int32_t kPowerInputRecordId = 1;
inline constexpr int kPowerInputRecordBytes = 4;
// Fills the power-input record of the given power period.
void CanSim_powerInputRecord(int64_t frameNumber, uint8_t record[kPowerInputRecordBytes]);

// The simulated CAN traffic: one frame per period on channel 0, and the demo
// power periods (frame on kDemoPowerChannel, power-input record on
// kCanPowerChannel), all on the bus clock (VirtualBus_nowUs). The task wakes
// once per kSimBurstUs and puts the frames of that stretch (and kSimLeadUs
// beyond it) on the bus at once, each due at its own time, so the bus stamps
// them one period apart (at most kSimMaxBurstFrames per burst, for periods
// far below a microsecond's worth of work). Time that passed without a
// wake-up (the process stopped or paused in a debugger, the machine asleep:
// the bus clock jumped ahead) is not played again: both schedules go on from
// now, so no burst follows a stall and no frame is stamped before one
// already on the bus. Each stall is logged, a series of them within a
// LogLimiter's bounds; the stalls its lines left out are counted in a
// closing line once the series is over. The bus clock never steps: a wall
// clock set back or forward changes nothing here (were the bus clock ever to
// read earlier than at the last wake-up, nothing would be sent until it is
// back).
inline constexpr int64_t kSimBurstUs = 50000;
inline constexpr int64_t kSimLeadUs = 25000;
inline constexpr int kSimMaxBurstFrames = 1000;
void CanSimTask(void* unused);
// The task's work, one wake-up at a time (tests drive it with a bus clock of
// their own): CanSim_begin sends the session base and attaches the demo
// extension modules; CanSim_pass does one wake-up's work and returns the bus
// time of the next; CanSim_lastDueUs is a bus time by which everything the
// run put on the bus is due; CanSim_end drops the power periods the bus has
// not delivered, detaches the modules and frees the run. One run at a time.
struct CanSimRun;
CanSimRun* CanSim_begin();
int64_t CanSim_pass(CanSimRun* run);
int64_t CanSim_lastDueUs(const CanSimRun* run);
void CanSim_end(CanSimRun* run);
// The session's base time: the device's time frame on the power channel
// (kCanPowerChannel), which every record's time is counted from; until it
// comes, the hub refuses every record ("basetime is NULL"). CanSimTask
// sends it first; an engine started without the simulated traffic sends it
// at its start, so the measurement applications' records are stored too.
// Returns the time it carries (seconds since the epoch).
int64_t CanSim_sendSessionBase();
void CanSim_setPeriodUs(int microseconds);
void CanSim_requestStop();
void CanSim_clearStop();
// Frames CanSimTask has handed to the hub since the last reset.
uint64_t CanSim_framesGenerated();
