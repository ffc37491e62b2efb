#pragma once

// Car-log files: the storage record that carries one frame or sample from the
// CAN hub to storage, the data-type table, the record and header encoding,
// the file names. A card file grows through car_log_append.h.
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
// Record, 11 + n bytes, n from 0 to 255 (kCarLogMaxPayloadBytes):
//   +0  u8   length code: 9..15 for the CAN FD sizes 12, 16, 20, 24, 32,
//            48, 64; any other n as itself (0-8, 17-255)
//   +1  u32  time: the tick in 50 us units (tick x 3.2 / 50), low 32 bits
//   +5  u8   CAN-info type (1 = extended identifier)
//   +6  u8   channel
//   +7  u32  identifier
//   +11 n    payload
// Payloads of 9-11 and 13-15 bytes would collide with the codes 9..15, so
// the encoder zero-pads them to the next CAN FD size (12 or 16): every file
// reads back unambiguously, and a code of 16 or of the other CAN FD sizes
// (20, 24, 32, 48, 64) is never written. Which records the CAN hub stores
// (their kind, channel, identifier and length by data type) is its rule,
// mhCan_storesRecord, which the repair after a cut keeps by too.

#include <cstddef>
#include <cstdint>
#include <string>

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
    uint8_t length;  // payload bytes, 0 to kCarLogMaxPayloadBytes

    uint8_t* payload() { return reinterpret_cast<uint8_t*>(this) + sizeof(S_CANDATA_BASE); }
    const uint8_t* payload() const { return reinterpret_cast<const uint8_t*>(this) + sizeof(S_CANDATA_BASE); }
};
#pragma pack(pop)
static_assert(sizeof(S_CANDATA_BASE) == 20);

// Allocates a record with room for length payload bytes, 0 to
// kCarLogMaxPayloadBytes (malloc; freed with FS_freeRecord / std::free).
// Null for another length or when out of memory.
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
inline constexpr int kCarLogMaxPayloadBytes = 255;  // the storage record's length field is 8 bits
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
// On the card a type's file is extended until it passes 100 MiB, a new day
// begins, or it is no longer the file the logger left: a file it wrote that
// is gone (removed or renamed) is told in a line and not written anew under
// its name, and the type begins a new file; the day's folder gone with such
// files is told in one line, and every type begins a new file. The line
// says whether the card was out since the logger last wrote there
// (FS_noteCardMayHaveBeenOut) or in all along.
int FS_genSaveFileName(int type, int target, const int64_t* saveTime, uint32_t counter, char* out, int newFiles);
// The card may have been out since the last call: a look found it away, the
// viewer told of a pull, or the engine starts (no look saw the card while
// no engine ran). A card file the logger wrote before that and finds gone
// was removed or renamed while the card was out (at a PC); one it wrote
// after that was removed or renamed while the card was in.
void FS_noteCardMayHaveBeenOut();
// Forgets the SD file names (engine reset).
void FS_clearNameCache();
// Forgets the SD file name of one type: its next SD write-out begins a new file.
void FS_forgetSdName(int type);
// Whether the type's card file is open: the name cache keeps a card file of
// the type that the logger has written, which the type's next write-out
// extends. The name cache is the one place that knows it: an engine started
// again in one process finds the file its earlier run left open, and a
// record the card misses ends the file (FS_forgetSdName) whichever run began
// it.
bool FS_cardFileOpen(int type);
// What the logger left a card file as, kept beside its name while a type's
// write-outs extend it: its length, its header as it stands (the count
// raised by every extension) and the bytes its last write-out ended with (at
// most kCarLogMaxRecordBytes, so its last record whole). A file that differs
// in any of them was changed by someone else while the card was out (bytes
// added or cut, a count or records rewritten in place, a copy of another
// car log cut to the same length) and is not extended (FS_appendCarLogData).
inline constexpr int kCarLogMaxRecordBytes = kCarLogRecordHeadBytes + kCarLogMaxPayloadBytes;
struct CardFileLeft {
    int64_t length = -1;    // -1: no type's card file, or one the logger has not written yet
    uint64_t cardOuts = 0;  // FS_noteCardMayHaveBeenOut's calls before the logger left it so
    int headerBytes = 0;
    uint8_t header[kCarLogCxcpHeaderBytes] = {};
    int endBytes = 0;
    uint8_t end[kCarLogMaxRecordBytes] = {};  // the file's last endBytes bytes
};
// A write-out left the card file at path length bytes long with this header
// (headerBytes), its records (recordBytes) at the file's end: kept while
// path is a type's card file.
void FS_noteCardFile(const char* path, int64_t length, const uint8_t* header, int headerBytes, const uint8_t* records,
                     size_t recordBytes);
CardFileLeft FS_cardFileLeft(const char* path);
// The length alone: -1 for a path that is no type's card file, or one the
// logger has not written yet.
int64_t FS_cardFileLength(const char* path);

// This device's car-log folder on the card ("/media/mmc-mmcblk1p1/<serial>"),
// below which its date folders ("%04d%02d%02d") hold its card files.
std::string FS_cardCarLogFolder();
// Whether path is the card file a type's write-outs extend now: the
// compressor leaves it alone, and the recovery of a card put back takes what
// a cut left of it (a .part, records past its count) for what its waiting
// write-out writes whole again.
bool FS_isCardFileInUse(const char* path);

// The marker that stands beside a card file while it grows: the empty file
// path + kCarLogExtendingSuffix (car_log_append.h); one found at a start
// means the extension was cut, and the recovery (car_log_recovery.h) makes
// the file agree with its records.
inline constexpr const char* kCarLogExtendingSuffix = ".extending";

// The data type of a car-log file name
// ("%05u_%04d%02d%02d_%02d%02d%02d_%04u_%08u_<tag>.bin", a path's folders
// aside), or 0 for a name the logger does not make.
int FS_carLogTypeOfName(const char* name);
