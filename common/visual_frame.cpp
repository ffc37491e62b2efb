/*
 * Encodes and decodes the frames of the live-data link: each frame is a type byte, a little-endian
 * 16-bit payload length and the payload, and every integer and float inside the payload is
 * little-endian too. The append functions grow the caller's buffer through beginFrame and write
 * the fields in place. The decode functions check a payload the caller has already cut from its
 * frame, and they return pointers into that payload rather than copies, so the payload buffer must
 * outlive the record.
 */
#include "common/visual_frame.h"

namespace zav::visual {

namespace {

// Writes the float's bit pattern as four little-endian bytes, going through memcpy so the float is
// never read through an integer type.
void putF32(std::uint8_t* p, float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    byteOrder_putLe32(p, bits);
}

// Stores the double as two little-endian words, low word first, which gives its eight bytes in
// little-endian order on any host.
void putF64(std::uint8_t* p, double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    byteOrder_putLe32(p, static_cast<std::uint32_t>(bits));
    byteOrder_putLe32(p + 4, static_cast<std::uint32_t>(bits >> 32));
}

// Appends a header for a payload of length bytes and returns where the
// payload goes.
std::uint8_t* beginFrame(std::vector<std::uint8_t>& out, std::uint8_t type, std::size_t length)
{
    // resize zero-fills the new bytes, so any payload byte a caller leaves unset goes out as zero.
    // The returned pointer is invalid once out grows again, so each caller fills it before
    // appending more. The length is cut to 16 bits, so callers with a variable size check it
    // against kMaxPayloadBytes first.
    const std::size_t start = out.size();
    out.resize(start + kHeaderBytes + length);
    std::uint8_t* p = out.data() + start;
    p[0] = type;
    byteOrder_putLe16(p + 1, static_cast<std::uint16_t>(length));
    return p + kHeaderBytes;
}

}  // namespace

const char* recordErrorName(RecordError error)
{
    switch (error) {
    case RecordError::None:
        return "ok";
    case RecordError::Truncated:
        return "truncated record";
    case RecordError::LengthMismatch:
        return "inner length disagrees with frame length";
    case RecordError::DataTooLong:
        return "data length above limit";
    case RecordError::TooManyEntries:
        return "entry count above limit";
    }
    // Reached only for a value outside the enumerators, such as one cast from a wider integer.
    return "unknown";
}

std::uint8_t maxCanDataBytes(std::uint8_t type)
{
    switch (type) {
    case VISUAL_CAN_FRAME:
    case VISUAL_J1979_FRAME:
    case VISUAL_CCP_FRAME:
        return kMaxCanDataBytes;
    case VISUAL_CAN_RXTX_FRAME:
        return kMaxRxTxDataBytes;
    default:
        // 0 marks a type that carries no CAN record; appendCanRecord refuses such types.
        return 0;
    }
}

RecordError decodeCanRecord(const std::uint8_t* payload, std::size_t length, std::uint8_t maxData, CanRecord* out)
{
    // The order of the checks matters: the size test comes first so that payload[5] is readable,
    // and the data limit is tested before the exact length. Example: a dataLength of 8 puts the
    // data at 6-13, the time at 14 and the reserved word at 18, so the payload must be exactly the
    // overhead plus 8 bytes.
    if (length < kCanRecordOverheadBytes)
        return RecordError::Truncated;
    const std::uint8_t dataLength = payload[5];
    if (dataLength > maxData)
        return RecordError::DataTooLong;
    if (length != kCanRecordOverheadBytes + dataLength)
        return RecordError::LengthMismatch;
    out->channel = payload[0];
    out->id = byteOrder_le32(payload + 1);
    out->length = dataLength;
    out->data = payload + 6;
    out->time = byteOrder_le32(payload + 6 + dataLength);
    out->reserved = byteOrder_le32(payload + 10 + dataLength);
    return RecordError::None;
}

RecordError decodeSignalValue(const std::uint8_t* payload, std::size_t length, SignalValue* out)
{
    if (length < kSignalValueBytes)
        return RecordError::Truncated;
    if (length != kSignalValueBytes)
        return RecordError::LengthMismatch;
    out->id = byteOrder_le32(payload);
    out->key = payload[4];
    out->value = readF64(payload + 5);
    return RecordError::None;
}

RecordError decodePwrSignalValue(const std::uint8_t* payload, std::size_t length, PwrSignalValue* out)
{
    if (length < kPwrSignalValueBytes)
        return RecordError::Truncated;
    if (length != kPwrSignalValueBytes)
        return RecordError::LengthMismatch;
    out->id = byteOrder_le32(payload);
    out->key = payload[4];
    out->value = readF64(payload + 5);
    out->minimum = readF32(payload + 13);
    out->maximum = readF32(payload + 17);
    return RecordError::None;
}

RecordError decodeSignalListMark(const std::uint8_t* payload, std::size_t length, SignalListMark* out)
{
    if (length < kSignalListMarkBytes)
        return RecordError::Truncated;
    if (length != kSignalListMarkBytes)
        return RecordError::LengthMismatch;
    out->list = payload[0];
    out->mark = byteOrder_le32(payload + 1);
    return RecordError::None;
}

RecordError decodeExtModuleRecord(const std::uint8_t* payload, std::size_t length, ExtModuleRecord* out)
{
    if (length < kExtModuleHeaderBytes)
        return RecordError::Truncated;
    // The count is bounded before it is multiplied, so count * kExtModuleEntryBytes cannot wrap
    // and let a short payload pass the length check.
    const std::uint32_t count = byteOrder_le32(payload + 4);
    if (count > kMaxExtModuleEntries)
        return RecordError::TooManyEntries;
    if (length != kExtModuleHeaderBytes + count * kExtModuleEntryBytes)
        return RecordError::LengthMismatch;
    out->moduleId = byteOrder_le32(payload);
    out->count = count;
    out->entries = payload + kExtModuleHeaderBytes;
    return RecordError::None;
}

ExtModuleEntry ExtModuleRecord::entry(std::uint32_t index) const
{
    // Each entry is decoded from its fixed offsets only when it is asked for; the record itself
    // keeps only the raw bytes.
    const std::uint8_t* p = rawEntry(index);
    ExtModuleEntry e;
    e.channel = p[0];
    e.firstWord = byteOrder_le32(p + kExtModuleUnitOffset);
    e.value = readF32(p + kExtModuleValueOffset);
    return e;
}

bool appendFrame(std::vector<std::uint8_t>& out, std::uint8_t type, const std::uint8_t* payload, std::size_t length)
{
    // A null payload is accepted only with length 0, which appends a header alone; on failure out
    // is left untouched.
    if (length > kMaxPayloadBytes || (length > 0 && payload == nullptr))
        return false;
    std::uint8_t* p = beginFrame(out, type, length);
    if (length > 0)
        std::memcpy(p, payload, length);
    return true;
}

bool appendDbcLoaded(std::vector<std::uint8_t>& out, std::uint8_t channel, const char* name, std::size_t nameLength)
{
    // The payload is the channel byte followed by the name without a terminator, so one byte is
    // added before the limit check.
    if (nameLength + 1 > kMaxPayloadBytes || (nameLength > 0 && name == nullptr))
        return false;
    std::uint8_t* p = beginFrame(out, VISUAL_DBC_LOADED, nameLength + 1);
    p[0] = channel;
    if (nameLength > 0)
        std::memcpy(p + 1, name, nameLength);
    return true;
}

bool appendEventFile(std::vector<std::uint8_t>& out, const char* name, std::size_t nameLength)
{
    return appendFrame(out, VISUAL_EVENT_FILE, reinterpret_cast<const std::uint8_t*>(name), nameLength);
}

bool appendCanRecord(std::vector<std::uint8_t>& out, VisualMsgType type, std::uint8_t channel, std::uint32_t id,
                     const std::uint8_t* data, std::uint8_t length, std::uint32_t time)
{
    const std::uint8_t limit = maxCanDataBytes(type);
    if (limit == 0 || length > limit || (length > 0 && data == nullptr))
        return false;
    std::uint8_t* p = beginFrame(out, type, kCanRecordOverheadBytes + length);
    p[0] = channel;
    byteOrder_putLe32(p + 1, id);
    p[5] = length;
    if (length > 0)
        std::memcpy(p + 6, data, length);
    byteOrder_putLe32(p + 6 + length, time);
    // The trailing word is always sent as 0; decodeCanRecord hands it back as reserved.
    byteOrder_putLe32(p + 10 + length, 0);
    return true;
}

bool appendSignalValue(std::vector<std::uint8_t>& out, std::uint32_t id, std::uint8_t key, double value)
{
    // A fixed-size record, so no length check is needed and the call always succeeds.
    std::uint8_t* p = beginFrame(out, VISUAL_SIGNAL_VALUE, kSignalValueBytes);
    byteOrder_putLe32(p, id);
    p[4] = key;
    putF64(p + 5, value);
    return true;
}

bool appendPwrSignalValue(std::vector<std::uint8_t>& out, std::uint32_t id, std::uint8_t key, double value,
                          float minimum, float maximum)
{
    std::uint8_t* p = beginFrame(out, VISUAL_PWR_SIGNAL_VALUE, kPwrSignalValueBytes);
    byteOrder_putLe32(p, id);
    p[4] = key;
    putF64(p + 5, value);
    putF32(p + 13, minimum);
    putF32(p + 17, maximum);
    return true;
}

bool appendSignalListMark(std::vector<std::uint8_t>& out, std::uint8_t list, std::uint32_t mark)
{
    std::uint8_t* p = beginFrame(out, VISUAL_SIGNAL_LIST_MARK, kSignalListMarkBytes);
    p[0] = list;
    byteOrder_putLe32(p + 1, mark);
    return true;
}

bool appendExtModuleData(std::vector<std::uint8_t>& out, std::uint32_t moduleId, const ExtModuleEntry* entries,
                         std::uint32_t count)
{
    // Entries are packed back to back at a fixed stride; any entry byte the loop does not set
    // stays zero from beginFrame.
    if (count > kMaxExtModuleEntries || (count > 0 && entries == nullptr))
        return false;
    std::uint8_t* p = beginFrame(out, VISUAL_EXT_MODULE_DATA, kExtModuleHeaderBytes + count * kExtModuleEntryBytes);
    byteOrder_putLe32(p, moduleId);
    byteOrder_putLe32(p + 4, count);
    p += kExtModuleHeaderBytes;
    for (std::uint32_t i = 0; i < count; ++i, p += kExtModuleEntryBytes) {
        p[0] = entries[i].channel;
        byteOrder_putLe32(p + kExtModuleUnitOffset, entries[i].firstWord);
        putF32(p + kExtModuleValueOffset, entries[i].value);
    }
    return true;
}

bool appendFirstPidList(std::vector<std::uint8_t>& out, const std::uint8_t* firstPids, std::size_t count)
{
    // One byte per PID, so count is the payload length.
    return appendFrame(out, VISUAL_FIRST_PID_LIST, firstPids, count);
}

}  // namespace zav::visual
