#pragma once

// The command link, viewer -> engine (TCP, port 2021). Every command is one
// MonitorFrame; frames follow one another with nothing between them:
//
//   +0  u8   type     MonitorMsgType
//   +1  u16  length   payload bytes, big-endian
//   +3  ...  payload  as the type prescribes
//
// Integers inside payloads are big-endian when they come from the 16- and
// 32-bit encoders below (monitorFrame_short, monitorFrame_int) and
// little-endian where a sender appends its own structure (CAN frames,
// filters, the signal list's message id).
//
// The viewer encodes with these functions; the engine's command parser
// decodes with MonitorFrameDecoder, which also reassembles frames cut by the
// transport.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum MonitorMsgType : std::uint8_t {
    MSG_POLICY_UPDATED = 0x00,      // none
    MSG_SDCARD = 0x01,              // u8 storage mode: 0 internal only, 1 also the SD card; u8 why
                                    // (optional, common/storage_mode.h)
    MSG_CCP_STARTSTOP = 0x02,       // u8 1 start, 0 stop
    MSG_CCP_TRIGGER = 0x03,         // u8 0
    MSG_EVENT_TRIGGER = 0x04,       // u8 trigger data
    MSG_J1979_STARTSTOP = 0x05,     // u8 1 start, 0 stop
    MSG_DIAG_STARTSTOP = 0x06,      // u8 1 start, 0 stop
    MSG_TIME_SYNCED = 0x07,         // u8 1
    MSG_UNUSED_8 = 0x08,            // none; ignored
    MSG_POWER_OFF_SYNC = 0x09,      // u8 non-zero: prepare for power-off; 0: cancel
    RECV_STATUS_FD = 0x0A,          // u32 big-endian
    MSG_COLLECT_PAUSE = 0x0B,       // u8 1 pause, 0 resume
    MSG_ENGINE_PID = 0x0C,          // none
    MSG_SERVER_IP = 0x0D,           // address text, no terminator
    MSG_SERVER_PORT = 0x0E,         // u32 big-endian port
    MSG_ECU_MENU = 0x0F,            // "%s %d" (folder, menu id), or u8 255 cancel / 254 stop
    MSG_SLEEP_MODE = 0x10,          // u8 sleep flag
    MSG_DBC_SIGNAL_LIST = 0x20,     // signal list of the normal chart
    MSG_POLICY_SIGNAL_LIST = 0x21,  // signal list of the policy alarm signals
    MSG_CAN_FILTER_LIST = 0x22,     // u8 on/off, then per filter u8 channel + u32 LE identifier
    MSG_DISPLAY_TICK = 0x23,        // u8 1, every second
    MSG_STD_ID_FILTER = 0x24,       // u8 on/off, u8 channel, u32 LE identifier
    MSG_EXT_ID_FILTER = 0x25,       // as 0x24
    MSG_RECORD_KEY = 0x26,          // none
    MSG_TEST_TRIGGER = 0x27,        // trigger data bytes
    MSG_CAN_SEND_STD = 0x28,        // u8 channel, u32 LE id, u32 LE length (<= 8), 8 data bytes
    MSG_CAN_SEND_EXT = 0x29,        // as 0x28, extended identifier
    MSG_CAN_BITRATE = 0x2A,         // u8 channel, u8 bit-rate index
    MSG_POWER_START = 0x40,         // none
    MSG_POWER_STOP = 0x41,          // none
    MSG_POWER_LOAD_CONFIG = 0x42,   // none; the configuration is in the status block
    MSG_PWR_SIGNAL_LIST = 0x43,     // signal list of the power chart
    MSG_SIGNAL_LIST_MARK = 0x44,    // u8 list type (0x20, 0x21 or 0x43), u32 big-endian mark: sent after
                                    // a list that changed; the live view answers it once every list of
                                    // that type sent before it is in force (VISUAL_SIGNAL_LIST_MARK)
};

inline constexpr std::size_t kMonitorHeaderBytes = 3;
inline constexpr std::size_t kMonitorMaxPayload = 0xFFFF;

struct MonitorFrame {
    std::uint8_t type = 0;
    std::vector<std::uint8_t> payload;

    bool operator==(const MonitorFrame& other) const { return type == other.type && payload == other.payload; }
};

// Appends one frame to out. Returns false (and appends nothing) when the
// payload is longer than 65,535 bytes.
bool monitorFrame_append(std::vector<std::uint8_t>& out, std::uint8_t type, const void* payload, std::size_t length);

// Whole frames for the typed encoders of the viewer. An over-long payload
// gives an empty vector.
std::vector<std::uint8_t> monitorFrame_make(std::uint8_t type, const void* payload, std::size_t length);
std::vector<std::uint8_t> monitorFrame_empty(std::uint8_t type);
std::vector<std::uint8_t> monitorFrame_byte(std::uint8_t type, std::uint8_t value);
std::vector<std::uint8_t> monitorFrame_short(std::uint8_t type, std::uint16_t value);  // big-endian
std::vector<std::uint8_t> monitorFrame_int(std::uint8_t type, std::uint32_t value);    // big-endian
std::vector<std::uint8_t> monitorFrame_text(std::uint8_t type, const std::string& bytes);
// The big-endian payloads of the two encoders above, for a sender that hands
// the payload to a link of its own.
std::vector<std::uint8_t> monitorPayload_short(std::uint16_t value);
std::vector<std::uint8_t> monitorPayload_int(std::uint32_t value);

// Cuts a byte stream into frames; keeps a partial frame for the next feed.
class MonitorFrameDecoder {
public:
    void feed(const void* data, std::size_t length);
    // The next complete frame, if any.
    bool next(MonitorFrame& frame);
    // Bytes waiting for the rest of their frame.
    std::size_t pending() const { return m_buffer.size() - m_read; }
    void clear();

private:
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_read = 0;
};

// One entry of the signal list (payload of 0x20, 0x21 and 0x43):
//   u8  count (entries follow in ascending key order)
//   per entry: u8 channel, u32 LE message id, u8 n, n bytes message name,
//              u8 m, m bytes signal name, u8 key
struct MonitorSignalEntry {
    std::uint8_t channel = 0;
    std::uint32_t messageId = 0;
    std::string messageName;
    std::string signalName;
    std::uint8_t key = 0;

    bool operator==(const MonitorSignalEntry& other) const
    {
        return channel == other.channel && messageId == other.messageId && messageName == other.messageName &&
               signalName == other.signalName && key == other.key;
    }
};

inline constexpr std::size_t kMonitorSignalListMaxEntries = 255;
inline constexpr std::size_t kMonitorSignalNameMaxBytes = 255;

// Encodes at most 255 entries; names longer than 255 bytes are cut so that
// every length byte matches the bytes that follow it.
std::vector<std::uint8_t> monitorSignalList_encode(const std::vector<MonitorSignalEntry>& entries);
// False when the payload ends inside an entry or carries bytes after the last one.
bool monitorSignalList_decode(const std::uint8_t* data, std::size_t length, std::vector<MonitorSignalEntry>& entries);
