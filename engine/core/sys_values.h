#pragma once

// System values: items of device state named by (value id, index), read with
// mhSys_getValue and written with mhSys_setValue. A value lives in an engine
// variable of this module, in the loaded collection policy, or in the status
// block SHARED_STATUS_s that the viewer polls (written through the struct
// only; every index that selects an element is bounds-checked, so no write
// leaves the block). Status-block fields are read and written under the
// block's lock; the ids that answer with an address inside the block
// (SYSVAL_EXT_MODULE, SYSVAL_CCP_CHANNEL_FLAGS, SYSVAL_POWER_LOAD_VALUE2/3,
// SYSVAL_POWER_LOAD_CONFIG, SYSVAL_PWR_SIGNAL_DEF) leave the reading to the
// caller, under a StatusBlockLock of its own.
//
// The value word is pointer-sized: a small integer, a byte (low 8 bits), a
// 16-bit value (low 16 bits), or the address of a text, number or record.

#include <cstdint>
#include <functional>
#include <string>

using SysValue = intptr_t;

enum EN_SYSVAL {
    SYSVAL_APP_HANDLE = 100,
    SYSVAL_EVENT_FLAG = 256,
    SYSVAL_SERIAL_NUMBER = 1000,
    SYSVAL_BOOT_COUNT = 1001,
    SYSVAL_NEW_SESSION = 1002,
    SYSVAL_POLICY = 1003,
    SYSVAL_POLICY_UPDATE = 1004,
    SYSVAL_FIRST_PID = 1005,
    SYSVAL_BATTERY_LEVEL = 1006,
    SYSVAL_VERSION_DATE = 1007,
    SYSVAL_VOLTAGE = 1008,
    SYSVAL_IGNITION_STATE = 1009,
    SYSVAL_GPS_SATELLITES = 1010,
    SYSVAL_SHUTDOWN_REQUEST = 1011,
    SYSVAL_GPS_TIME = 1012,
    SYSVAL_APP_RUN = 1013,
    SYSVAL_CCP_STATE = 1014,
    SYSVAL_CCP_RESERVED = 1015,  // writes accepted, nothing stored
    SYSVAL_J1979_STATE = 1016,
    SYSVAL_J1979_RESERVED = 1017,  // writes accepted, nothing stored
    SYSVAL_DIAG_STATE = 1018,
    SYSVAL_DIAG_RESERVED = 1019,  // writes accepted, nothing stored
    SYSVAL_CHANNEL_BYTES = 1020,
    SYSVAL_BUS_LOAD = 1021,
    SYSVAL_CHANGE_COUNTER = 1022,
    SYSVAL_SDCARD_STATE = 1023,
    SYSVAL_POLICY_SERVER = 1024,
    SYSVAL_TIME_SYNC = 1025,
    SYSVAL_EXT_MODULE = 1026,
    SYSVAL_EXT_MODULE_INDEX = 1027,
    SYSVAL_EXT_MODULE_DATA = 1028,
    SYSVAL_COLLECT_PAUSE = 1029,
    SYSVAL_DATA_COUNT = 1030,
    SYSVAL_GPS_CONNECTED = 1031,
    SYSVAL_SAVE_COUNT = 1032,
    SYSVAL_AUX_FLAG1 = 1033,
    SYSVAL_AUX_FLAG2 = 1035,
    SYSVAL_ENGINE_PID = 1036,
    SYSVAL_FILE_COUNTER = 1037,
    SYSVAL_AUTO_START = 1038,
    SYSVAL_SERVER_ADDRESS = 1039,
    SYSVAL_ECU_LOG = 1040,
    SYSVAL_BASE_ACQUIRED_TICK = 1041,
    SYSVAL_INDICATOR_STATE = 1042,
    SYSVAL_OTA_UPDATE_REQUEST = 1043,
    SYSVAL_CCP_CHANNEL_FLAGS = 1044,
    SYSVAL_PC_ECU_FILE_ID = 1045,
    SYSVAL_SYNC_STATE = 1046,
    SYSVAL_GENERATOR_VALUES = 1047,
    SYSVAL_BATTERY_VALUES = 1048,
    SYSVAL_POWER_VALUES_C = 1049,
    SYSVAL_POWER_LOAD_VALUE = 1050,
    SYSVAL_POWER_LOAD_VALUE2 = 1051,
    SYSVAL_POWER_LOAD_VALUE3 = 1052,
    SYSVAL_POWER_LOAD_CONFIG = 1053,
    SYSVAL_POWER_LOAD_COUNT = 1054,
    SYSVAL_PWR_SIGNAL_DEF = 1055,
    SYSVAL_KIVO_FLAG1 = 1056,
    SYSVAL_KIVO_FLAG2 = 1057,
};

// Indexes of SYSVAL_POLICY reads.
enum EN_SYSVAL_POLICY_INDEX {
    POLICY_VEHICLE_KEY = 1,
    POLICY_VERSION = 2,
    POLICY_LOADED_FLAG = 3,
    POLICY_POWER_COLLECT = 5,
    POLICY_GPS_COLLECT = 6,
    POLICY_CCP1_CHANNEL = 7,
    POLICY_CCP2_CHANNEL = 8,
    POLICY_CCP3_CHANNEL = 9,
    POLICY_CCP4_CHANNEL = 10,
    POLICY_DTC_CHANNEL = 11,
    POLICY_OWNER = 12,
};

// Collection types: the index of SYSVAL_APP_HANDLE and SYSVAL_APP_RUN, the
// measurement application a viewer command or the policy starts, and the
// data type (EN_CAR_LOG_TYPE) of that application's traffic.
enum EN_COLLECTION_TYPE {
    COLLECTION_CXCP = 2,   // CCP/XCP
    COLLECTION_J1979 = 3,  // OBD-II
    COLLECTION_DIAG = 4,   // diagnostics
    COLLECTION_ECU = 5,    // ECU update (handle only)
};

// Indexes of SYSVAL_ECU_LOG writes: progress in the status block and lines
// of the ECU reprogramming log "<folder>/<menu id>.log".
enum EN_SYSVAL_ECU_LOG_INDEX {
    ECU_LOG_TOTAL_KB = 0,
    ECU_LOG_DONE_KB = 1,
    ECU_LOG_STATE = 2,      // EN_APP_STATE, also logged
    ECU_LOG_MESSAGE = 3,    // text, also logged
    ECU_LOG_CLEAR = 4,      // progress back to zero
    ECU_LOG_SEPARATOR = 5,  // a separator line
    ECU_LOG_CANCEL = 6,     // a "Cancel" line
    ECU_LOG_FOLDER = 7,     // the log's folder (text; readable)
    ECU_LOG_MENU_ID = 8,    // the log's menu id (readable)
};

// Indexes of SYSVAL_TIME_SYNC and of SYSVAL_SERVER_ADDRESS / SYSVAL_POLICY_SERVER.
enum EN_SYSVAL_PAIR_INDEX {
    SYSVAL_TIME_SYNC_VALUE = 0,
    SYSVAL_TIME_SYNC_RECORD = 1,
    SYSVAL_SERVER_TEXT = 0,
    SYSVAL_SERVER_PORT = 1,
};

// Indexes of SYSVAL_SDCARD_STATE. The mode (index 0) is set with the value
// of EVENT_SDCARD: the storage mode in the low byte, why the viewer sent it
// above it (common/storage_mode.h); one sent for a pull the viewer saw
// counts that pull in the same step. A word that is not such a pair (an
// unknown why, bits above the two bytes) is refused with one line and the
// mode in force stays; the store keeps any mode byte, and one other than 0
// or 1 is storage switched off (car_log_targets.h), which the command link
// never lets the viewer ask for. SDCARD_STATE_WITH_PULLS reads both at
// once: the mode in the low byte, the pulls counted so far above it, so that
// a reader never sees the mode of a pull without its count.
enum EN_SYSVAL_SDCARD_INDEX {
    SDCARD_STATE_MODE = 0,
    SDCARD_STATE_WITH_PULLS = 1,  // read only
};

// Indexes of SYSVAL_EXT_MODULE writes.
enum EN_SYSVAL_EXT_MODULE_INDEX {
    EXT_MODULE_ADD = 0,
    EXT_MODULE_DELETE = 1,
};

inline constexpr int kSerialNumberBytes = 11;
inline constexpr int kFirstPidBytes = 128;
inline constexpr int kDefaultServerPort = 5553;
// The collection server used until a policy names one (a setting of the
// device; the engine only publishes it).
inline constexpr const char* kDefaultServerAddress = "127.0.0.1";
inline constexpr const char* kBootCountFile = "./rootCount.txt";
inline constexpr const char* kFirstPidFile = "./FirstPid.dat";

SysValue mhSys_getValue(int id, int index);
int mhSys_setValue(int id, int index, SysValue value);

// Start-up: reads the boot counter, posts it to the compressor and applies
// the no-serial-number defaults.
void mhSys_initValues();

// Reads the boot counter from rootCount.txt unless this run has read it
// already (mhSys_initValues, a new session). The data-saving task asks before
// every write-out: one made before the framework's start-up, in a session
// stopped within its first second, still names its files by this boot (the
// viewer counts the boot just after it starts the engine).
void sysValues_readBootCountOnce();

// The policy values behind SYSVAL_POLICY reads. The engine installs a source
// that reads the loaded collection policy; tests install their own. Without a
// source every policy value reads 0 (no policy loaded).
using PolicyValueSource = std::function<SysValue(int index)>;
void sysValues_setPolicySource(PolicyValueSource source);

// Puts every engine variable of this module back to its initial value (the
// status block is the viewer's and is left alone). For engine restarts in one
// process and for tests.
void sysValues_reset();

// The engine's collection pause (SYSVAL_COLLECT_PAUSE) without the word
// conversion; read on every frame.
bool sysValues_collectPaused();
