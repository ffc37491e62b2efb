#pragma once

// The live-view signal decoder: the engine's own reading of the DBC files
// (can_<channel>.dat), the three tables of signals the viewer registered
// (display, policy, power), and the extraction and scaling of signal values
// from CAN payloads.
//
// Thread: everything here belongs to the live-view sender task
// (VisualMainTask); nothing is locked. Tests and benchmarks call it from one
// thread of their own.
//
// DBC tables: one per channel 0-7 and 11-14. A table is 68 x 68 buckets
// addressed by the class of the first character of the signal name (row)
// and of the message name (column):
//   '0'-'9' -> 0-9, 'A'-'Z' -> 10-35, '[' '\' ']' '^' '_' '`' -> 36-41,
//   'a'-'z' -> 42-67; other characters have no class.
//
// Signal tables: 15 channels x 20 message slots. A slot holds one message
// identifier and the registered signals of that message in order.
//
// Identifiers: an extended identifier carries bit 31, as DBC files write it.
// Registration sets bit 31 on any identifier above 0x7FF, and decoding sets it
// for frames whose CAN-info type says extended, so both sides agree.
//
// Signal-list payload (viewer messages 0x20, 0x21, 0x43; its codec is
// monitorSignalList_decode in common/monitor_frame.h):
//   u8 count n, then n x { u8 channel, u32 LE message id, u8 len, message
//   name, u8 len, signal name, u8 key }

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr int kVisualDbcBuckets = 68;
inline constexpr int kVisualChannels = 15;  // rows of the signal tables
inline constexpr int kVisualSlotsPerChannel = 20;
inline constexpr uint32_t kVisualExtendedFlag = 0x80000000u;
inline constexpr uint32_t kVisualMaxStandardId = 0x7FF;
// Names longer than this are refused (signal list and DBC file alike).
inline constexpr size_t kVisualMaxNameBytes = 128;
// Lines longer than this are cut (the rest of the line is skipped).
inline constexpr size_t kVisualMaxLineBytes = 1023;
inline constexpr int kVisualMaxBitLength = 64;
inline constexpr int kVisualMinMaxEntries = 16;  // 64-byte min/max tables of power frames

enum VisualMultiplexKind : int32_t {
    VISUAL_MUX_PLAIN = 0,
    VISUAL_MUX_SWITCH = 1,       // "M"
    VISUAL_MUX_MULTIPLEXED = 2,  // "m<value>"
};

// How a signal's raw bits read (SIG_VALTYPE_ lines): an integer, or the
// bits of an IEEE float (32 bits) or double (64 bits).
enum EN_VISUAL_VALUE_TYPE : uint8_t {
    VISUAL_VALUE_INTEGER = 0,
    VISUAL_VALUE_FLOAT = 1,
    VISUAL_VALUE_DOUBLE = 2,
};

// The scaling of one signal as its DBC line gives it. A [min|max] that does
// not parse reads as [0|0]; factors and offsets must be finite.
struct VisualSignalLayout {
    uint32_t messageId = 0;
    uint16_t messageLength = 0;
    uint16_t startBit = 0;
    uint8_t bitLength = 0;
    uint8_t byteOrder = 1;  // 1 little-endian (Intel, "@1"), 0 big-endian (Motorola, "@0")
    uint8_t isSigned = 0;
    uint8_t valueType = 0;  // EN_VISUAL_VALUE_TYPE, from SIG_VALTYPE_
    double offset = 0;
    double factor = 1;
    double minimum = 0;
    double maximum = 0;
};

// One signal of a DBC file.
struct VisualDbcEntry {
    std::string signalName;
    std::string transmitter;
    std::string messageName;
    VisualSignalLayout layout;
    int32_t multiplexKind = VISUAL_MUX_PLAIN;
    int32_t multiplexValue = 0;
    std::unique_ptr<VisualDbcEntry> multiplexor;  // kind 2 only: a copy of the message's "M" signal
};

struct VisualDbcTable {
    bool loaded = false;
    // kVisualDbcBuckets * kVisualDbcBuckets buckets, row-major (signal class, message class).
    std::vector<std::vector<VisualDbcEntry>> buckets;
    size_t entryCount = 0;
};

// One registered signal.
struct VisualSigEntry {
    VisualSignalLayout layout;
    uint8_t key = 0;
    int32_t multiplexKind = VISUAL_MUX_PLAIN;
    int32_t multiplexValue = 0;
    std::unique_ptr<VisualSignalLayout> multiplexor;  // kind 2 only
};

struct VisualSigSlot {
    uint32_t messageId = 0;
    std::vector<VisualSigEntry> entries;
};

struct VisualSigChannel {
    int slotCount = 0;
    VisualSigSlot messages[kVisualSlotsPerChannel];
};

struct VisualSigTable {
    VisualSigChannel channels[kVisualChannels];
};

enum VisualSigTableKind { VISUAL_TABLE_DISPLAY = 0, VISUAL_TABLE_POLICY = 1, VISUAL_TABLE_POWER = 2 };

// One value decoded from a frame.
struct VisualDecodedValue {
    uint8_t key = 0;
    double value = 0;
    uint16_t startBit = 0;  // selects the min/max element of power frames
};

// ---- DBC tables ----------------------------------------------------------------------

// Class of a name's first character, or -1 when it has none.
int visual_charClass(char c);
// The table of a channel (0-7, 11-14), else null.
VisualDbcTable* visual_dbcTable(int channel);
// Loads can_<channel>.dat into the channel's table: 1, or -1 for a channel
// without a table or a path naming something other than a file (a
// directory, a pipe), which leaves the table as it was. Otherwise the table
// is replaced; its flag is set even when the parse failed (the entries read
// so far stay).
int visual_dbc_load(int channel, const char* path);
// Parses a DBC file into table: 1, or -1 when it cannot be opened, is not a
// regular file or cannot be read.
int visual_dbc_parser_file(const char* path, VisualDbcTable* table);
// Parses DBC text (the file's bytes) into table; 1.
int visual_dbc_parser_text(const char* text, size_t length, VisualDbcTable* table);
void visual_sig_data_destroy(VisualDbcTable* table);
// The first entry in the signal's bucket with this identifier and name.
const VisualDbcEntry* visual_dbcFind(const VisualDbcTable* table, uint32_t messageId, const std::string& messageName,
                                     const std::string& signalName);

// ---- signal tables -------------------------------------------------------------------

VisualSigTable* visual_sigTable(VisualSigTableKind kind);
// Parses a signal-list payload of length bytes and registers every item in
// the table of the command (3 display, 4 policy, 13 power); the table must
// have been cleared. Returns the number of signals registered, -1 when the
// payload is malformed (nothing is registered then).
int visual_rcv_data_divided_sig(const uint8_t* payload, size_t length, int command);
// Register one signal; 1 registered, 0 refused (logged).
int visual_reg_sig_data(int channel, uint32_t messageId, const std::string& messageName, const std::string& signalName,
                        uint8_t key);
int visual_reg_sig_server_data(int channel, uint32_t messageId, const std::string& messageName,
                               const std::string& signalName, uint8_t key);
int visual_reg_pwr_sig_data(int channel, uint32_t messageId, const std::string& messageName,
                            const std::string& signalName, uint8_t key);
// Empty a table and tell the CAN hub (commands 1, 3 and 16).
void visual_clearSig();
void visual_clearServerSig();
void visual_clearPwrSig();
// Empty every table without telling the hub (engine restart, tests).
void visual_resetTables();
const VisualSigSlot* visual_findSig(uint32_t messageId, int channel);

// ---- decoding ------------------------------------------------------------------------

// The identifier as the tables hold it: bit 31 for extended frames.
inline uint32_t visual_tableId(int canInfo, uint32_t id)
{
    if (canInfo == 1 || (id & ~kVisualExtendedFlag) > kVisualMaxStandardId)
        return id | kVisualExtendedFlag;
    return id;
}
// True when the signal's bits lie inside a payload of length bytes.
bool visual_fitsPayload(const VisualSignalLayout& layout, size_t length);
// The raw bits of one signal, sign-extended for signed signals; false when
// the bits do not lie inside the payload.
bool visual_rawValue(const uint8_t* payload, size_t length, const VisualSignalLayout& layout, uint64_t* raw);
// One signal's physical value (0, logged, when it does not fit the payload).
double visual_realData(const uint8_t* payload, size_t length, const VisualSignalLayout& layout);
// Decodes every registered signal of the frame's slot in table kind into out
// (cleared first). Returns false (logged) when the channel has no slot for
// the identifier.
bool visual_decodeFrame(VisualSigTableKind kind, int canInfo, int channel, uint32_t id, const uint8_t* payload,
                        size_t length, std::vector<VisualDecodedValue>* out);
