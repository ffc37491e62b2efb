#pragma once

// Car-log files: the storage record that carries one frame or sample from the
// CAN hub to storage, the data-type table, the record and header encoding,
// the file names and the append path.
//
// A car-log file is a header followed by records back to back; all numbers
// are unsigned big-endian.
//
// Header, 26 bytes (154 for type 2):
//   +0  u32  vehicle key (the policy's VehicleKey; "All" reads as -1)
//   +4  u16  policy version (low 16 bits)
//   +6  u32  record count
//   +10 11   serial number, no terminator (extension types: the module's)
//   +21 u32  start time: base time of the first record, seconds
//   +25 u8   data type
//   +26 128  type 2 only: the first-PID table
//
// Record, 11 + n bytes:
//   +0  u8   length code: n, or 9..15 for the CAN FD sizes 12, 16, 20, 24,
//            32, 48, 64
//   +1  u32  time: the tick in 50 us units (tick x 3.2 / 50), low 32 bits
//   +5  u8   CAN-info type (1 = extended identifier)
//   +6  u8   channel
//   +7  u32  identifier
//   +11 n    payload
// Payloads of 9-11 and 13-15 bytes would collide with the codes 9..15, so
// the encoder zero-pads them to the next CAN FD size (12 or 16): every file
// reads back unambiguously.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// One frame or device sample on its way to storage (host byte order). It is
// allocated with 20 bytes plus the payload; the payload follows the fields.
struct S_CANDATA_BASE {
    uint8_t dataType;
    uint32_t baseTime;  // session base time, seconds since 1970
    int64_t tick;       // since the session base, 3.2 us units
    uint8_t canInfo;    // 1 = extended identifier
    uint8_t channel;
    uint32_t id;
    uint8_t length;  // payload bytes

    uint8_t* payload() { return reinterpret_cast<uint8_t*>(this) + sizeof(S_CANDATA_BASE); }
    const uint8_t* payload() const { return reinterpret_cast<const uint8_t*>(this) + sizeof(S_CANDATA_BASE); }
};
#pragma pack(pop)
static_assert(sizeof(S_CANDATA_BASE) == 20);

// Allocates a record with room for length payload bytes (malloc; freed with
// FS_freeRecord / std::free). Null when out of memory.
S_CANDATA_BASE* FS_allocRecord(int length);
void FS_freeRecord(S_CANDATA_BASE* record);

enum EN_CAR_LOG_TYPE {
    CARLOG_CAN = 1,
    CARLOG_CXCP = 2,
    CARLOG_J1979 = 3,
    CARLOG_DIAG = 4,
    CARLOG_ECU = 5,
    CARLOG_GPS = 6,
    CARLOG_PWR = 7,
    CARLOG_SND = 8,
    CARLOG_THER = 9,
    CARLOG_ANAL = 10,
    CARLOG_CN_X = 11,
    CARLOG_VIDEO = 12,
    CARLOG_BUSR = 13,
    CARLOG_LN_X = 15,
    CARLOG_OUT = 20,
};

inline constexpr int kCarLogHeaderBytes = 26;
inline constexpr int kCarLogCxcpHeaderBytes = 154;
inline constexpr int kCarLogRecordHeadBytes = 11;
inline constexpr int kCarLogSerialBytes = 11;
inline constexpr int kCarLogFirstPidBytes = 128;
inline constexpr int64_t kCarLogRollOverBytes = 104857600;  // 100 MiB; larger SD files roll over
inline constexpr int kCarLogPathBytes = 128;
inline constexpr int kCarLogNameCacheEntries = 21;
// A car-log buffer, header included: the most one write-out writes, so a new
// file holds at most this much and one extension adds at most this much less
// a header.
inline constexpr int kCarLogBufferBytes = 4194308;  // 4 MiB + 4

// The file tag of a data type ("CAN", "CXCP", ...), or null for a type
// without one.
const char* FS_typeTag(int type);
// Header size of a data type's files.
inline int FS_headerBytes(int type)
{
    return type == CARLOG_CXCP ? kCarLogCxcpHeaderBytes : kCarLogHeaderBytes;
}

// Length code of a payload length; FS_dlcToLength is the reader's inverse.
uint8_t FS_lengthToDlc(int length);
int FS_dlcToLength(uint8_t code);
// The payload length actually stored for a record of `length` bytes (9-11
// become 12, 13-15 become 16; everything else is kept).
int FS_storedLength(int length);
// Encoded size of a record with a payload of `length` bytes.
inline int FS_encodedSize(int length)
{
    return kCarLogRecordHeadBytes + FS_storedLength(length);
}
// The record time field of a tick: tick x 3.2 / 50, truncated, low 32 bits.
uint32_t FS_tickToRecordTime(int64_t tick);

// Encodes one record at out (room for FS_encodedSize bytes); returns the
// bytes written.
int FS_encodeRecord(uint8_t* out, const S_CANDATA_BASE* record);

struct CarLogHeader {
    uint32_t vehicleKey;
    uint16_t policyVersion;
    uint32_t recordCount;
    char serial[kCarLogSerialBytes];
    uint32_t startTime;
    uint8_t dataType;
};
// Writes the 26-byte header at out.
void FS_encodeHeader(uint8_t* out, const CarLogHeader& header);

// Builds the file path of a write-out (device path, at most 128 characters)
// into out. target 0 = "./data", 1 = the SD card; counter is the target's
// file counter; newFiles 1 asks for new SD files for every type. 0 or -1.
int FS_genSaveFileName(int type, int target, const int64_t* saveTime, uint32_t counter, char* out, int newFiles);
// Forgets the SD file names (engine reset).
void FS_clearNameCache();
// Forgets the SD file name of one type: its next SD write-out begins a new file.
void FS_forgetSdName(int type);

// ---- through a power cut -------------------------------------------------
//
// A new car log appears whole or not at all (msFile_saveFile writes it under
// a temporary name and renames it into place). A card file that grows is
// extended in place, so while it grows a marker stands beside it: the empty
// file path + kCarLogExtendingSuffix, made (its folder synced) before the
// first record is appended and removed once the raised count is synced. A
// marker found later means the extension was cut between the two: the file
// may hold more records than its count says, the last one torn.
//
// A killed process leaves what the page cache held; a supply cut on a FAT
// card can leave more: a file whose new size reached the card before its
// data, the new clusters holding zeros or old bytes of deleted files (often
// records of an older car log). So a repair keeps a record only while it is
// one the logger could have written next (FS_recordPlausible): its length
// code is one the encoder writes, its time does not go back, its kind,
// channel and identifier are ones the CAN hub stores. It stops at the first
// that is not and cuts the rest off. Records a count already covered were
// synced before the count was raised and are kept as they are; an extension
// adds at most one buffer's records, and a new file holds at most the
// records its header counts.
//
// Recovery acts only on the logger's own files: names of the car-log pattern
// (FS_carLogTypeOfName) whose header's data type matches the name's tag.
// Every other file, whatever lies beside it, is left as it is.
inline constexpr const char* kCarLogExtendingSuffix = ".extending";

// Appends the records of a car-log buffer (header + records, writeLen bytes)
// to the file at path and adds count to its record count: the marker, the
// records (synced), the count (synced), the marker's removal. On any failure
// the file is truncated back to its old length and -1 is returned; 0 on
// success.
int FS_appendCarLogData(const char* path, const uint8_t* buffer, int writeLen, int count, int type);

// The data type of a car-log file name
// ("%05u_%04d%02d%02d_%02d%02d%02d_%04u_%08u_<tag>.bin", a path's folders
// aside), or 0 for a name the logger does not make.
int FS_carLogTypeOfName(const char* name);

// The order of the records taken so far, as the CAN hub stamps them: records
// stamped with the session base (the GPS channel's and local events) carry
// the tick of the last power record and keep an order of their own beside
// the bus-stamped ones. Times compare modulo 2^32, so the wrap of the time
// field (after 59.65 h) is a step forward.
struct CarLogTimeOrder {
    bool busStamped = false;
    uint32_t busTime = 0;
    bool baseStamped = false;
    uint32_t baseTime = 0;
};
// Whether the record whose head (kCarLogRecordHeadBytes) is at head could be
// the next one the logger wrote into a car log of `type` after those `order`
// has taken: its length code is one the encoder writes, its time does not go
// back, and its CAN-info kind, channel and identifier are ones the CAN hub
// stores under that type (extension modules' records, types 9, 10 and 20,
// are checked for their time only). An all-zero head is what a cut leaves in
// clusters the card never wrote, never a record.
bool FS_recordPlausible(int type, const uint8_t* head, const CarLogTimeOrder& order);
// Takes the record into the order.
void FS_takeRecordTime(const uint8_t* head, int type, CarLogTimeOrder* order);

// Makes the car log at path, whose extension was cut, agree with its records:
// the records its count covers stay, the plausible records after them (at
// most one buffer's) are counted, and whatever follows is cut off; a file
// shorter than its header is removed. Writes one log line when it changed
// the file. 0 (also for a missing file), or -1 when the file could not be
// read or changed, or is not a car log of its name's type (then it is left
// as it is).
int FS_repairCarLog(const char* path);
// Recovers the car logs of one folder (a device path) after a cut, touching
// only the logger's own files:
//  - the temporary of a new file (<name>.part) is repaired as a cut file is
//    and put in place under its name (never over an existing file), or
//    removed when nothing whole is in it;
//  - a file with a marker is repaired (FS_repairCarLog) and the marker
//    removed;
//  - an archive cut before its rename (<name>.gz.part) is removed; a car log
//    whose archive was renamed into place is removed when the archive reads
//    whole (its gzip trailers check), else the archive is removed and the
//    car log queued for compression again;
//  - a car log shorter than its header is removed.
// One log line per file. Returns how many files it changed or removed.
int FS_recoverCarLogFolder(const char* folder);
// FS_recoverCarLogFolder for every date folder of this device's car logs on
// the card (below its serial-number folder); another device's folders are
// not looked at. 0 when no card is mounted.
int FS_recoverCardCarLogs();
