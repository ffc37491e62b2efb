#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The collection server's synchronisation protocol: one TCP connection,
// requests from the viewer and replies from the server. Every multi-byte
// number is big-endian.
//
// Frame (SyncMessageHeader + body):
//   +0  u8   protocol byte (requests: the client's; replies: stored by the client)
//   +1  u8   message id (SyncMessageId)
//   +2  u32  header word: 0 in requests, ignored in replies
//   +6  i32  body length in bytes
//   +10 body
//
// Trust rule: the body length of a reply is checked before anything else; a
// negative length or one above kSyncMaxBodyBytes is refused and the stream
// cannot be resynchronised (the connection is dropped). Every field a reply
// handler reads is checked against the body length first.

enum SyncMessageId : std::uint8_t {
    DATA_INFO_REQ = 11,
    DATA_INFO_ACK = 12,
    REGISTER_MODULE_REQ = 13,
    REGISTER_MODULE_ACK = 14,
    REPROGRAM_REQ = 15,
    REPROGRAM_ACK = 16,
    ECU_REPROGRAM_REQ = 17,
    ECU_REPROGRAM_ACK = 18,
};

inline constexpr std::size_t kSyncHeaderBytes = 10;
inline constexpr std::uint8_t kSyncInitialProtocol = 2;
// The largest reply body accepted (the server's chunks are far smaller).
inline constexpr std::int32_t kSyncMaxBodyBytes = 4 * 1024 * 1024;
// The largest file a download may assemble.
inline constexpr std::uint32_t kSyncMaxVehicleListBytes = 64u * 1024 * 1024;
inline constexpr std::uint32_t kSyncMaxEcuPackageBytes = 256u * 1024 * 1024;

// Reply result byte (body +0).
inline constexpr std::uint8_t kSyncResultNoData = 0;
inline constexpr std::uint8_t kSyncResultData = 1;
inline constexpr std::uint8_t kSyncResultMaxData = 64;
inline constexpr std::uint8_t kSyncResultFirstError = 'A';  // 'A' and above: the server's error letter

// The more flag ('0' last chunk, '1' further chunks follow).
inline constexpr char kSyncMoreLast = '0';
inline constexpr char kSyncMoreFollows = '1';

inline constexpr std::size_t kSyncSerialBytes = 11;

struct SyncMessageHeader {
    std::uint8_t protocol = 0;
    std::uint8_t msgId = 0;
    std::uint32_t word = 0;
    std::int32_t bodyLength = 0;
};

struct SyncFrame {
    SyncMessageHeader header;
    std::vector<std::uint8_t> body;
};

// Gathers the bytes of the reply stream and hands out every whole frame.
class SyncFrameReader {
public:
    enum class Status {
        kFrame,     // *frame holds the next frame
        kNeedMore,  // no whole frame buffered yet
        kBadLength  // the next header's body length is refused; clear() before reuse
    };

    void append(const void* data, std::size_t size);
    Status next(SyncFrame* frame);
    void clear();
    std::size_t buffered() const { return m_buffer.size() - m_start; }
    // The body length of the buffered partial frame's header (0 with no header).
    std::int32_t pendingBodyLength() const;

private:
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_start = 0;  // first unread byte of m_buffer
};

// DATA_INFO_REQ body (124 bytes):
//   +0 serial[11]  +11 more  +12 u16 seq  +14 kind[30] "VEHICLE_INFO"  +44 query[80] UTF-8
inline constexpr std::size_t kDataInfoReqBytes = 124;
inline constexpr std::size_t kDataInfoKindBytes = 30;
inline constexpr std::size_t kDataInfoQueryBytes = 80;
inline constexpr const char* kDataInfoKind = "VEHICLE_INFO";
// REGISTER_MODULE_REQ body (23): +0 serial[11] +11 module serial[11] +22 module type
inline constexpr std::size_t kRegisterModuleReqBytes = 23;
// REPROGRAM_REQ body (14, or 81 with more '0'): +0 serial[11] +11 more +12 u16 seq
//   +14 module count (3) +15 three 22-byte entries: 0, serial[11], 10 zero bytes
inline constexpr std::size_t kReprogramReqShortBytes = 14;
inline constexpr std::size_t kReprogramReqBytes = 81;
inline constexpr std::uint8_t kReprogramModuleCount = 3;
inline constexpr std::size_t kReprogramModuleEntryBytes = 22;
// ECU_REPROGRAM_REQ body (20): +0 serial[11] +11 i32 vehicle key +15 more
//   +16 u16 seq +18 u16 last file id (0xFFFF: none)
inline constexpr std::size_t kEcuReprogramReqBytes = 20;
inline constexpr std::uint16_t kSyncNoFileId = 0xFFFF;

// The client's state carried in requests.
struct SyncRequestState {
    std::uint8_t protocol = kSyncInitialProtocol;
    char more = kSyncMoreLast;
    std::uint16_t seq = 0;
    std::string serial;           // device serial, first 11 bytes used
    std::string query;            // UTF-8 query text (DATA_INFO_REQ)
    std::string moduleSerial;     // REGISTER_MODULE_REQ; empty queue: hasModule false
    std::uint8_t moduleType = 0;  // REGISTER_MODULE_REQ
    bool hasModule = false;
    std::int32_t vehicleKey = 0;               // ECU_REPROGRAM_REQ
    std::uint16_t lastFileId = kSyncNoFileId;  // ECU_REPROGRAM_REQ
};

// The whole request frame for a message id; ids without a body layout (and
// REGISTER_MODULE_REQ with no module queued) get an empty body.
std::vector<std::uint8_t> buildSyncRequest(int msgId, const SyncRequestState& state);

// The leading decimal digits of a policy's vehicle key as a number (0 when
// it does not begin with one; saturates at INT32_MAX).
std::int32_t syncVehicleKeyNumber(const std::string& vehicleKey);

// DATA_INFO_ACK body: +0 result +1 more +2 u16 seq +4 chunk
inline constexpr std::size_t kDataInfoAckFixedBytes = 4;
// ECU_REPROGRAM_ACK body: +0 result +1 more +2 u16 seq +4 u16 file id
//   +6 removed +7 u32 total size +11 u32 chunk size +15 u32 CRC-32 +19 chunk
inline constexpr std::size_t kEcuReprogramAckFixedBytes = 19;

struct DataInfoAck {
    std::uint8_t result = 0;
    char more = kSyncMoreLast;
    std::uint16_t seq = 0;
    const std::uint8_t* chunk = nullptr;
    std::size_t chunkBytes = 0;
};

struct EcuReprogramAck {
    std::uint8_t result = 0;
    char more = kSyncMoreLast;
    std::uint16_t seq = 0;
    std::uint16_t fileId = 0;
    bool removed = false;
    std::uint32_t totalSize = 0;
    std::uint32_t chunkSize = 0;
    std::uint32_t crc = 0;
    const std::uint8_t* chunk = nullptr;
    std::size_t chunkBytes = 0;
};

// False when the body is shorter than the fixed fields (a result-only body
// of result 0 or an error letter is accepted and leaves the rest zero).
bool parseDataInfoAck(const std::vector<std::uint8_t>& body, DataInfoAck* ack);
bool parseEcuReprogramAck(const std::vector<std::uint8_t>& body, EcuReprogramAck* ack);

// The ECU package being assembled from ECU_REPROGRAM_ACK chunks. The first
// chunk of a package fixes its total size (at most kSyncMaxEcuPackageBytes);
// every chunk must be as long as its size field says, announce the same
// total and fit into what is still missing. The sums are compared without
// wrap, so a reply can never grow a package past the total it began with.
class SyncEcuPackageProgress {
public:
    // Counts the reply's chunk; false (nothing counted) when it is refused.
    bool accept(const EcuReprogramAck& ack);
    // Every byte of the announced total has arrived.
    bool complete() const { return m_started && m_received == m_total; }
    // Forgets the package (done, refused or abandoned).
    void reset() { *this = SyncEcuPackageProgress(); }
    bool started() const { return m_started; }
    std::uint32_t received() const { return m_received; }
    std::uint32_t total() const { return m_total; }

private:
    bool m_started = false;
    std::uint32_t m_total = 0;
    std::uint32_t m_received = 0;  // never above m_total
};

// The log name of a message id ("DATA_INFO_REQ"; "" for an unknown id).
const char* syncMessageName(int msgId);
