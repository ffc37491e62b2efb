/*
 * Builds and parses the monitor link's frames. Each frame is a type byte, then a two-byte
 * big-endian payload length, then the payload. The builders all go through monitorFrame_append.
 * MonitorFrameDecoder takes bytes through feed, split in any way, and hands back whole frames
 * through next, using a read offset into one buffer; callers feed and then call next until it
 * returns false. The signal-list codec writes a one-byte count followed by entries holding
 * little-endian message IDs and length-prefixed names.
 */
#include "common/monitor_frame.h"

#include <algorithm>
#include <cstring>

bool monitorFrame_append(std::vector<std::uint8_t>& out, std::uint8_t type, const void* payload, std::size_t length)
{
    // A payload that is too long is refused and nothing is appended. Otherwise the frame is added
    // after whatever out already holds, so several frames can share one buffer.
    if (length > kMonitorMaxPayload)
        return false;
    out.reserve(out.size() + kMonitorHeaderBytes + length);
    out.push_back(type);
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(length));
    if (payload && length > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(payload);
        out.insert(out.end(), bytes, bytes + length);
    }
    return true;
}

std::vector<std::uint8_t> monitorFrame_make(std::uint8_t type, const void* payload, std::size_t length)
{
    std::vector<std::uint8_t> frame;
    // The result of append is dropped, so a refused payload yields an empty vector.
    monitorFrame_append(frame, type, payload, length);
    return frame;
}

std::vector<std::uint8_t> monitorFrame_empty(std::uint8_t type)
{
    return monitorFrame_make(type, nullptr, 0);
}

std::vector<std::uint8_t> monitorFrame_byte(std::uint8_t type, std::uint8_t value)
{
    return monitorFrame_make(type, &value, 1);
}

std::vector<std::uint8_t> monitorPayload_short(std::uint16_t value)
{
    // High byte first: 0x1234 gives {0x12, 0x34}.
    return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

std::vector<std::uint8_t> monitorPayload_int(std::uint32_t value)
{
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

std::vector<std::uint8_t> monitorFrame_short(std::uint8_t type, std::uint16_t value)
{
    const std::vector<std::uint8_t> bytes = monitorPayload_short(value);
    return monitorFrame_make(type, bytes.data(), bytes.size());
}

std::vector<std::uint8_t> monitorFrame_int(std::uint8_t type, std::uint32_t value)
{
    const std::vector<std::uint8_t> bytes = monitorPayload_int(value);
    return monitorFrame_make(type, bytes.data(), bytes.size());
}

std::vector<std::uint8_t> monitorFrame_text(std::uint8_t type, const std::string& bytes)
{
    return monitorFrame_make(type, bytes.data(), bytes.size());
}

void MonitorFrameDecoder::feed(const void* data, std::size_t length)
{
    // Null or empty input leaves both the buffer and the read offset unchanged.
    if (!data || length == 0)
        return;
    // Drop what was consumed before growing, so the buffer holds at most one
    // partial frame plus the new bytes.
    if (m_read > 0) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_read));
        m_read = 0;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    m_buffer.insert(m_buffer.end(), bytes, bytes + length);
}

bool MonitorFrameDecoder::next(MonitorFrame& frame)
{
    const std::size_t available = m_buffer.size() - m_read;
    // An incomplete header or payload returns false and consumes nothing, so the same frame is
    // tried again after the next feed.
    if (available < kMonitorHeaderBytes)
        return false;
    const std::uint8_t* header = m_buffer.data() + m_read;
    // Header bytes 0x05 0x01 0x02 give type 5 and a 258-byte payload, so the frame is complete
    // only once 258 bytes follow the header.
    const std::size_t length = std::size_t(header[1]) << 8 | header[2];
    if (available - kMonitorHeaderBytes < length)
        return false;
    frame.type = header[0];
    frame.payload.assign(header + kMonitorHeaderBytes, header + kMonitorHeaderBytes + length);
    m_read += kMonitorHeaderBytes + length;
    // Once everything is consumed the buffer is emptied outright, so feed only has to erase when a
    // partial frame remains.
    if (m_read == m_buffer.size()) {
        m_buffer.clear();
        m_read = 0;
    }
    return true;
}

void MonitorFrameDecoder::clear()
{
    m_buffer.clear();
    m_read = 0;
}

std::vector<std::uint8_t> monitorSignalList_encode(const std::vector<MonitorSignalEntry>& entries)
{
    // Entries beyond kMonitorSignalListMaxEntries are dropped, and the count is stored in one
    // byte.
    const std::size_t count = std::min(entries.size(), kMonitorSignalListMaxEntries);
    std::vector<std::uint8_t> out;
    out.push_back(static_cast<std::uint8_t>(count));
    auto appendName = [&out](const std::string& name) {
        // Names are cut to kMonitorSignalNameMaxBytes, and each name's length is stored in one
        // byte.
        const std::size_t n = std::min(name.size(), kMonitorSignalNameMaxBytes);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n));
    };
    for (std::size_t i = 0; i < count; ++i) {
        const MonitorSignalEntry& entry = entries[i];
        out.push_back(entry.channel);
        // The message ID is written low byte first, so 0x18FEF100 becomes 00 F1 FE 18.
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<std::uint8_t>(entry.messageId >> shift));
        appendName(entry.messageName);
        appendName(entry.signalName);
        out.push_back(entry.key);
    }
    return out;
}

bool monitorSignalList_decode(const std::uint8_t* data, std::size_t length, std::vector<MonitorSignalEntry>& entries)
{
    entries.clear();
    // If this returns false, entries still holds the entries decoded before the failure.
    if (!data || length < 1)
        return false;
    std::size_t at = 0;
    const std::size_t count = data[at++];
    auto readName = [&](std::string& name) {
        if (at >= length)
            return false;
        const std::size_t n = data[at++];
        if (length - at < n)
            return false;
        name.assign(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return true;
    };
    for (std::size_t i = 0; i < count; ++i) {
        MonitorSignalEntry entry;
        // Each entry needs at least its channel byte and four ID bytes before the names.
        if (length - at < 5)
            return false;
        entry.channel = data[at++];
        entry.messageId = std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8 |
                          std::uint32_t(data[at + 2]) << 16 | std::uint32_t(data[at + 3]) << 24;
        at += 4;
        if (!readName(entry.messageName) || !readName(entry.signalName) || at >= length)
            return false;
        entry.key = data[at++];
        entries.push_back(std::move(entry));
    }
    // Returns true only when the bytes end exactly after the last entry, so trailing bytes fail.
    // For example, the single byte 0 decodes to an empty list.
    return at == length;
}
