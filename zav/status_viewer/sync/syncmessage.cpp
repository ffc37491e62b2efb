/*
 * Encodes the sync protocol's request frames and decodes its replies, with every number in
 * big-endian byte order. SyncFrameReader collects received bytes through append(), and next() cuts
 * out each whole frame once the header's body length is known and within bounds. The caller passes
 * a frame's body to parseDataInfoAck or parseEcuReprogramAck; their chunk pointers point into that
 * body and are usable only while it lives. buildSyncRequest lays out a request frame from a
 * SyncRequestState. SyncEcuPackageProgress checks each decoded ECU chunk against the running
 * package total.
 */
#include "zav/status_viewer/sync/syncmessage.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

std::uint16_t readU16(const std::uint8_t* p)
{
    // The first byte is the high one, so {0x01, 0x02} gives 0x0102 = 258.
    return std::uint16_t((p[0] << 8) | p[1]);
}

std::uint32_t readU32(const std::uint8_t* p)
{
    // Each byte is widened to 32 bits before shifting, so a top byte of 0x80 or more does not
    // shift into the sign bit of an int.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

void writeU16(std::uint8_t* p, std::uint16_t value)
{
    p[0] = std::uint8_t(value >> 8);
    p[1] = std::uint8_t(value);
}

void writeU32(std::uint8_t* p, std::uint32_t value)
{
    p[0] = std::uint8_t(value >> 24);
    p[1] = std::uint8_t(value >> 16);
    p[2] = std::uint8_t(value >> 8);
    p[3] = std::uint8_t(value);
}

// Copies at most `size` bytes of the text into the zero-filled field.
void putText(std::uint8_t* field, std::size_t size, const std::string& text)
{
    // Bytes past the text keep their value, which is zero in a fresh frame. A text as long as the
    // field or longer fills it entirely, with no terminating zero.
    std::memcpy(field, text.data(), std::min(size, text.size()));
}

SyncMessageHeader readHeader(const std::uint8_t* p)
{
    SyncMessageHeader header;
    header.protocol = p[0];
    header.msgId = p[1];
    header.word = readU32(p + 2);
    // The length is read unsigned and then reinterpreted, so 0xFFFFFFFF becomes -1, which next()
    // refuses.
    header.bodyLength = std::int32_t(readU32(p + 6));
    return header;
}

// A result that carries no fields after it.
bool resultOnly(std::uint8_t result)
{
    // Result 0 and any error letter from 'A' up end the body. Results 1 through 64 go on to the
    // fixed fields.
    return result == kSyncResultNoData || result >= kSyncResultFirstError;
}

}  // namespace

void SyncFrameReader::append(const void* data, std::size_t size)
{
    // Drop what was consumed before growing, so the buffer holds at most one
    // partial frame plus the new bytes.
    if (m_start > 0) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + std::ptrdiff_t(m_start));
        m_start = 0;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    m_buffer.insert(m_buffer.end(), bytes, bytes + size);
}

SyncFrameReader::Status SyncFrameReader::next(SyncFrame* frame)
{
    // Until the ten header bytes are in, the body length is unknown.
    if (buffered() < kSyncHeaderBytes)
        return Status::kNeedMore;
    const std::uint8_t* start = m_buffer.data() + m_start;
    const SyncMessageHeader header = readHeader(start);
    // The length is checked before waiting for the body, so a huge length is refused at once
    // rather than buffered toward. On refusal m_start does not move, so every later call returns
    // kBadLength again until clear().
    if (header.bodyLength < 0 || header.bodyLength > kSyncMaxBodyBytes)
        return Status::kBadLength;
    // For example, a body length of 5 needs 15 buffered bytes from m_start.
    const std::size_t total = kSyncHeaderBytes + std::size_t(header.bodyLength);
    if (buffered() < total)
        return Status::kNeedMore;
    frame->header = header;
    // The body is copied out, so the frame stays valid after the buffer is compacted or cleared.
    frame->body.assign(start + kSyncHeaderBytes, start + total);
    m_start += total;
    // When every byte has been consumed the buffer is emptied here, so the next append() has
    // nothing to erase.
    if (m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    }
    return Status::kFrame;
}

void SyncFrameReader::clear()
{
    m_buffer.clear();
    m_start = 0;
}

std::int32_t SyncFrameReader::pendingBodyLength() const
{
    if (buffered() < kSyncHeaderBytes)
        return 0;
    // This reads the same header next() examined, so after kBadLength it reports the refused
    // length.
    return readHeader(m_buffer.data() + m_start).bodyLength;
}

std::vector<std::uint8_t> buildSyncRequest(int msgId, const SyncRequestState& state)
{
    std::size_t bodyBytes = 0;
    switch (msgId) {
    case DATA_INFO_REQ:
        bodyBytes = kDataInfoReqBytes;
        break;
    case REGISTER_MODULE_REQ:
        // REGISTER_MODULE_REQ with no queued module goes out as a bare header.
        bodyBytes = state.hasModule ? kRegisterModuleReqBytes : 0;
        break;
    case REPROGRAM_REQ:
        // The module list rides only on the last chunk: 14 + 1 count byte + 3 × 22 = 81 bytes.
        bodyBytes = state.more == kSyncMoreLast ? kReprogramReqBytes : kReprogramReqShortBytes;
        break;
    case ECU_REPROGRAM_REQ:
        bodyBytes = kEcuReprogramReqBytes;
        break;
    default:
        break;
    }
    // The frame starts zero-filled, so unwritten field bytes and padding go out as zero.
    std::vector<std::uint8_t> frame(kSyncHeaderBytes + bodyBytes, 0);
    frame[0] = state.protocol;
    frame[1] = std::uint8_t(msgId);
    writeU32(&frame[2], 0);
    writeU32(&frame[6], std::uint32_t(bodyBytes));
    std::uint8_t* body = frame.data() + kSyncHeaderBytes;
    if (bodyBytes == 0)
        return frame;
    // Every body layout begins with the device serial in its first 11 bytes.
    putText(body, kSyncSerialBytes, state.serial);
    switch (msgId) {
    case DATA_INFO_REQ:
        // The more flag is sent as its character, '0' or '1'.
        body[11] = std::uint8_t(state.more);
        writeU16(body + 12, state.seq);
        putText(body + 14, kDataInfoKindBytes, kDataInfoKind);
        putText(body + 44, kDataInfoQueryBytes, state.query);
        break;
    case REGISTER_MODULE_REQ:
        putText(body + 11, kSyncSerialBytes, state.moduleSerial);
        body[22] = state.moduleType;
        break;
    case REPROGRAM_REQ:
        body[11] = std::uint8_t(state.more);
        writeU16(body + 12, state.seq);
        if (state.more == kSyncMoreLast) {
            // Each 22-byte entry starts with a zero byte, so the serials land at body offsets 16,
            // 38 and 60. All three carry the device serial.
            body[14] = kReprogramModuleCount;
            for (std::size_t i = 0; i < kReprogramModuleCount; ++i)
                putText(body + 15 + i * kReprogramModuleEntryBytes + 1, kSyncSerialBytes, state.serial);
        }
        break;
    case ECU_REPROGRAM_REQ:
        // The signed key is sent as its two's-complement bit pattern.
        writeU32(body + 11, std::uint32_t(state.vehicleKey));
        body[15] = std::uint8_t(state.more);
        writeU16(body + 16, state.seq);
        writeU16(body + 18, state.lastFileId);
        break;
    default:
        break;
    }
    return frame;
}

std::int32_t syncVehicleKeyNumber(const std::string& vehicleKey)
{
    std::size_t i = 0;
    bool negative = false;
    // One optional sign is accepted. A second sign or any other character ends the number.
    if (i < vehicleKey.size() && (vehicleKey[i] == '-' || vehicleKey[i] == '+')) {
        negative = vehicleKey[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    // Parsing stops at the first non-digit: "123AB" gives 123 and "abc" gives 0.
    for (; i < vehicleKey.size() && vehicleKey[i] >= '0' && vehicleKey[i] <= '9'; ++i) {
        value = value * 10 + (vehicleKey[i] - '0');
        // Capping inside the loop keeps the 64-bit value from overflowing on long digit runs. The
        // cap applies before negation, so "-99999999999" gives -2147483647.
        if (value > INT32_MAX) {
            value = INT32_MAX;
            break;
        }
    }
    return std::int32_t(negative ? -value : value);
}

bool parseDataInfoAck(const std::vector<std::uint8_t>& body, DataInfoAck* ack)
{
    *ack = DataInfoAck();
    if (body.empty())
        return false;
    ack->result = body[0];
    // A result-only body may be a single byte.
    if (resultOnly(ack->result))
        return true;
    if (body.size() < kDataInfoAckFixedBytes)
        return false;
    ack->more = char(body[1]);
    ack->seq = readU16(&body[2]);
    // chunk points into body, so it is usable only while that vector lives unchanged. An empty
    // chunk is allowed.
    ack->chunk = body.data() + kDataInfoAckFixedBytes;
    ack->chunkBytes = body.size() - kDataInfoAckFixedBytes;
    return true;
}

bool parseEcuReprogramAck(const std::vector<std::uint8_t>& body, EcuReprogramAck* ack)
{
    *ack = EcuReprogramAck();
    if (body.empty())
        return false;
    ack->result = body[0];
    if (resultOnly(ack->result))
        return true;
    if (body.size() < kEcuReprogramAckFixedBytes)
        return false;
    ack->more = char(body[1]);
    ack->seq = readU16(&body[2]);
    ack->fileId = readU16(&body[4]);
    // Only the byte value 1 marks the file as removed.
    ack->removed = body[6] == 1;
    ack->totalSize = readU32(&body[7]);
    ack->chunkSize = readU32(&body[11]);
    ack->crc = readU32(&body[15]);
    ack->chunk = body.data() + kEcuReprogramAckFixedBytes;
    ack->chunkBytes = body.size() - kEcuReprogramAckFixedBytes;
    return true;
}

bool SyncEcuPackageProgress::accept(const EcuReprogramAck& ack)
{
    // The size field and the bytes actually carried must agree; for example, a 500-byte chunk
    // announcing 512 is refused.
    if (ack.chunkBytes != ack.chunkSize)
        return false;
    // The first accepted chunk supplies its own total, and later chunks are compared with the
    // stored one.
    const std::uint32_t total = m_started ? m_total : ack.totalSize;
    // m_received never exceeds m_total, so the subtraction cannot wrap. With a total of 1000 and
    // 600 received, a 500-byte chunk is refused because 500 > 400.
    if (ack.totalSize != total || total > kSyncMaxEcuPackageBytes || ack.chunkSize > total - m_received)
        return false;
    m_started = true;
    m_total = total;
    m_received += ack.chunkSize;
    return true;
}

const char* syncMessageName(int msgId)
{
    switch (msgId) {
    case DATA_INFO_REQ:
        return "DATA_INFO_REQ";
    case DATA_INFO_ACK:
        return "DATA_INFO_ACK";
    case REGISTER_MODULE_REQ:
        return "REGISTER_MODULE_REQ";
    case REGISTER_MODULE_ACK:
        return "REGISTER_MODULE_ACK";
    case REPROGRAM_REQ:
        return "REPROGRAM_REQ";
    case REPROGRAM_ACK:
        return "REPROGRAM_ACK";
    case ECU_REPROGRAM_REQ:
        return "ECU_REPROGRAM_REQ";
    case ECU_REPROGRAM_ACK:
        return "ECU_REPROGRAM_ACK";
    default:
        // Callers test for the empty string; messageLine does so to detect an unknown id.
        return "";
    }
}
