#pragma once

// The live-data link from the engine to the viewer (TCP 127.0.0.1:2020).
// The engine's live-view sender encodes with this file and the viewer's
// frame reader decodes with it. Plain C++, no Qt, no allocation on the
// decoding side: every record is read in place inside its frame.
//
// VisualFrame, one message on the connection:
//   +0  u8   message type (VisualMsgType)
//   +1  u16  payload length n, little-endian
//   +3  n    payload
//
// Payloads (all numbers little-endian, floating point IEEE 754):
//   1  VISUAL_DBC_LOADED       u8 channel, DBC file name (n - 1 bytes, no terminator)
//   2  VISUAL_EVENT_FILE       event description file name (n bytes)
//   4  VISUAL_CAN_FRAME        CAN record (below), data length at most 64
//   5  VISUAL_J1979_FRAME      CAN record of OBD-II traffic (0x7DF requests, 0x7E8 responses)
//   6  VISUAL_CCP_FRAME        CAN record of a CCP/XCP DAQ packet (data byte 0 is the PID)
//   7  VISUAL_SIGNAL_VALUE     u32 identifier, u8 key, f64 value                       n = 13
//   8  VISUAL_EXT_MODULE_DATA  u32 module id, u32 count c, c x [u8 channel index,
//                              u32 first word, f32 value]                 n = 8 + 9c, c <= 16
//                              The first word's 4 bytes, in entry order, are
//                              the channel's unit text (UTF-8, zero-filled
//                              after a shorter text).
//   9  VISUAL_CAN_RXTX_FRAME   CAN record, data length at most 8
//  10  VISUAL_FIRST_PID_LIST   one byte per CCP DAQ list: the first PID the engine gave it
//  11  VISUAL_PWR_SIGNAL_VALUE u32 identifier, u8 key, f64 value, f32 minimum,
//                              f32 maximum (99999 / -99999 = none)        n = 21
//  12  VISUAL_SIGNAL_LIST_MARK u8 list (the command link's list type: 0x20,
//                              0x21 or 0x43), u32 mark                    n = 5
//                              Every signal list of that type the viewer
//                              sent before the mark of that number (command
//                              link, MSG_SIGNAL_LIST_MARK) is in force: the
//                              values after this frame are decoded by the
//                              newest of them. Sent again for each list type
//                              after every connection, with its last mark.
// Type 3 is not used; the engine sends no type above 12.
//
// CAN record (types 4, 5, 6, 9), n = d + 14:
//   +0      u8   channel
//   +1      u32  identifier (bit 31 set: extended identifier)
//   +5      u8   data length d
//   +6      d    data bytes
//   +6 + d  u32  time (0)
//   +10 + d u32  reserved (0)
//
// The frame's length field is authoritative: a record is only ever read
// inside its own payload, and a record whose inner lengths disagree with the
// frame length is refused on its own; the frame after it is read as usual.

#include "common/byte_order.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

enum VisualMsgType : std::uint8_t {
    VISUAL_DBC_LOADED = 1,
    VISUAL_EVENT_FILE = 2,
    VISUAL_CAN_FRAME = 4,
    VISUAL_J1979_FRAME = 5,
    VISUAL_CCP_FRAME = 6,
    VISUAL_SIGNAL_VALUE = 7,
    VISUAL_EXT_MODULE_DATA = 8,
    VISUAL_CAN_RXTX_FRAME = 9,
    VISUAL_FIRST_PID_LIST = 10,
    VISUAL_PWR_SIGNAL_VALUE = 11,
    VISUAL_SIGNAL_LIST_MARK = 12,
};

namespace zav::visual {

inline constexpr std::size_t kHeaderBytes = 3;
inline constexpr std::size_t kMaxPayloadBytes = 0xFFFF;
inline constexpr std::size_t kMaxFrameBytes = kHeaderBytes + kMaxPayloadBytes;

inline constexpr std::size_t kCanRecordOverheadBytes = 14;  // channel, id, length, time, reserved
inline constexpr std::uint8_t kMaxCanDataBytes = 64;        // CAN FD
inline constexpr std::uint8_t kMaxRxTxDataBytes = 8;        // the CAN test page's classic frames
inline constexpr std::size_t kSignalValueBytes = 13;
inline constexpr std::size_t kPwrSignalValueBytes = 21;
inline constexpr std::size_t kSignalListMarkBytes = 5;
inline constexpr std::size_t kExtModuleHeaderBytes = 8;
inline constexpr std::size_t kExtModuleEntryBytes = 9;
inline constexpr std::size_t kExtModuleUnitOffset = 1;  // in an entry: the first word, the unit text
inline constexpr std::size_t kExtModuleUnitBytes = 4;
inline constexpr std::size_t kExtModuleValueOffset = 5;
inline constexpr std::uint32_t kMaxExtModuleEntries = 16;
inline constexpr float kNoMinimum = 99999.0f;
inline constexpr float kNoMaximum = -99999.0f;
inline constexpr std::uint32_t kExtendedIdFlag = 0x80000000u;

// Why a record was refused.
enum class RecordError {
    None = 0,
    Truncated,       // the payload ends before the record's fixed fields
    LengthMismatch,  // the record's inner length disagrees with the payload length
    DataTooLong,     // a CAN data length above the limit of the frame type
    TooManyEntries,  // a type-8 entry count above kMaxExtModuleEntries
};

// Short English name of an error, for log lines.
const char* recordErrorName(RecordError error);

// Floating-point reads at unaligned addresses (little-endian IEEE 754).
inline float readF32(const std::uint8_t* p)
{
    const std::uint32_t bits = byteOrder_le32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
inline double readF64(const std::uint8_t* p)
{
    const std::uint64_t bits = static_cast<std::uint64_t>(byteOrder_le32(p)) |
                               (static_cast<std::uint64_t>(byteOrder_le32(p + 4)) << 32);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// One whole frame as found in a byte stream; payload points into the
// caller's buffer and is valid only during the callback that receives it.
struct Frame {
    std::uint8_t type = 0;
    std::uint16_t length = 0;
    const std::uint8_t* payload = nullptr;
};

struct CanRecord {
    std::uint8_t channel = 0;
    std::uint32_t id = 0;
    std::uint8_t length = 0;
    const std::uint8_t* data = nullptr;  // length bytes inside the payload
    std::uint32_t time = 0;
    std::uint32_t reserved = 0;
};

struct SignalValue {
    std::uint32_t id = 0;
    std::uint8_t key = 0;
    double value = 0;
};

struct PwrSignalValue {
    std::uint32_t id = 0;
    std::uint8_t key = 0;
    double value = 0;
    float minimum = kNoMinimum;
    float maximum = kNoMaximum;
};

struct SignalListMark {
    std::uint8_t list = 0;  // MSG_DBC_SIGNAL_LIST, MSG_POLICY_SIGNAL_LIST or MSG_PWR_SIGNAL_LIST
    std::uint32_t mark = 0;
};

struct ExtModuleEntry {
    std::uint8_t channel = 0;     // 1-based channel index
    std::uint32_t firstWord = 0;  // the unit text's 4 bytes, read as a little-endian word
    float value = 0;
};

// A type-8 payload: the header and a view of its entries.
struct ExtModuleRecord {
    std::uint32_t moduleId = 0;
    std::uint32_t count = 0;
    const std::uint8_t* entries = nullptr;  // count x kExtModuleEntryBytes

    ExtModuleEntry entry(std::uint32_t index) const;
    // The 9 raw bytes of entry index.
    const std::uint8_t* rawEntry(std::uint32_t index) const { return entries + index * kExtModuleEntryBytes; }
};

// Record decoders: each reads exactly one payload of length bytes and
// refuses it unless its inner lengths fit that length exactly.
RecordError decodeCanRecord(const std::uint8_t* payload, std::size_t length, std::uint8_t maxData, CanRecord* out);
RecordError decodeSignalValue(const std::uint8_t* payload, std::size_t length, SignalValue* out);
RecordError decodePwrSignalValue(const std::uint8_t* payload, std::size_t length, PwrSignalValue* out);
RecordError decodeSignalListMark(const std::uint8_t* payload, std::size_t length, SignalListMark* out);
RecordError decodeExtModuleRecord(const std::uint8_t* payload, std::size_t length, ExtModuleRecord* out);

// Cuts a byte stream into frames. Whole frames inside the bytes handed to
// feed() are passed on in place; a frame that is not complete yet (or the
// first one or two bytes of a header) is kept and completed by the next
// feed(). At most one frame is ever kept, so the tail never exceeds
// kMaxFrameBytes. Not thread-safe: one splitter per connection.
class FrameSplitter {
public:
    // Calls onFrame(const Frame&) for every frame completed by these bytes.
    template <typename OnFrame>
    void feed(const std::uint8_t* data, std::size_t size, OnFrame&& onFrame);

    // Bytes kept for the next feed().
    std::size_t pendingBytes() const { return m_tail.size(); }
    void reset() { m_tail.clear(); }

private:
    std::vector<std::uint8_t> m_tail;  // the start of one incomplete frame
};

template <typename OnFrame>
void FrameSplitter::feed(const std::uint8_t* data, std::size_t size, OnFrame&& onFrame)
{
    std::size_t pos = 0;
    if (!m_tail.empty()) {
        // Complete the kept frame with as few bytes as it needs.
        if (m_tail.size() < kHeaderBytes) {
            const std::size_t take = std::min(kHeaderBytes - m_tail.size(), size);
            m_tail.insert(m_tail.end(), data, data + take);
            pos += take;
            if (m_tail.size() < kHeaderBytes)
                return;
        }
        const std::size_t whole = kHeaderBytes + byteOrder_le16(m_tail.data() + 1);
        const std::size_t take = std::min(whole - m_tail.size(), size - pos);
        m_tail.insert(m_tail.end(), data + pos, data + pos + take);
        pos += take;
        if (m_tail.size() < whole)
            return;
        Frame frame;
        frame.type = m_tail[0];
        frame.length = static_cast<std::uint16_t>(whole - kHeaderBytes);
        frame.payload = m_tail.data() + kHeaderBytes;
        onFrame(static_cast<const Frame&>(frame));
        m_tail.clear();
    }
    while (pos < size) {
        const std::size_t left = size - pos;
        if (left < kHeaderBytes) {
            m_tail.assign(data + pos, data + size);
            return;
        }
        Frame frame;
        frame.type = data[pos];
        frame.length = byteOrder_le16(data + pos + 1);
        if (left - kHeaderBytes < frame.length) {
            m_tail.assign(data + pos, data + size);
            return;
        }
        frame.payload = data + pos + kHeaderBytes;
        onFrame(static_cast<const Frame&>(frame));
        pos += kHeaderBytes + frame.length;
    }
}

// Encoders. Each appends one whole frame to out and returns false (leaving
// out unchanged) when the payload cannot be expressed in a frame.
bool appendFrame(std::vector<std::uint8_t>& out, std::uint8_t type, const std::uint8_t* payload, std::size_t length);
bool appendDbcLoaded(std::vector<std::uint8_t>& out, std::uint8_t channel, const char* name, std::size_t nameLength);
bool appendEventFile(std::vector<std::uint8_t>& out, const char* name, std::size_t nameLength);
// type: VISUAL_CAN_FRAME, VISUAL_J1979_FRAME, VISUAL_CCP_FRAME or
// VISUAL_CAN_RXTX_FRAME; the data length is checked against the type's limit.
bool appendCanRecord(std::vector<std::uint8_t>& out, VisualMsgType type, std::uint8_t channel, std::uint32_t id,
                     const std::uint8_t* data, std::uint8_t length, std::uint32_t time = 0);
bool appendSignalValue(std::vector<std::uint8_t>& out, std::uint32_t id, std::uint8_t key, double value);
bool appendPwrSignalValue(std::vector<std::uint8_t>& out, std::uint32_t id, std::uint8_t key, double value,
                          float minimum, float maximum);
bool appendSignalListMark(std::vector<std::uint8_t>& out, std::uint8_t list, std::uint32_t mark);
bool appendExtModuleData(std::vector<std::uint8_t>& out, std::uint32_t moduleId, const ExtModuleEntry* entries,
                         std::uint32_t count);
bool appendFirstPidList(std::vector<std::uint8_t>& out, const std::uint8_t* firstPids, std::size_t count);

// The data-length limit of a CAN-record frame type (0 for other types).
std::uint8_t maxCanDataBytes(std::uint8_t type);

}  // namespace zav::visual
