// The sync frame codec: request layouts, reply fields and the frame reader
// fed the same stream cut at every size.
#include "sync/syncmessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a frame in the layout the reader expects. The 10-byte header is 2, the id, four zero
// bytes, then the body length as a big-endian 32-bit count, and the body follows it. For example,
// a 300-byte body gives the length bytes 0, 0, 1, 0x2C.
Bytes frameBytes(std::uint8_t id, const Bytes& body)
{
    Bytes f = {2, id, 0, 0, 0, 0};
    const auto n = std::uint32_t(body.size());
    f.push_back(std::uint8_t(n >> 24));
    f.push_back(std::uint8_t(n >> 16));
    f.push_back(std::uint8_t(n >> 8));
    f.push_back(std::uint8_t(n));
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

TEST(SyncRequest, Layouts)
{
    SyncRequestState state;
    state.serial = "SN0123456789XYZ";  // only 11 bytes go out
    state.more = '1';
    state.seq = 0x1234;
    state.query = "team,7,car";
    Bytes req = buildSyncRequest(DATA_INFO_REQ, state);
    // The 134 bytes are the 10-byte header, 11 serial bytes, the more byte, two seq bytes, a
    // 30-byte name field and an 80-byte query field: 10 + 11 + 1 + 2 + 30 + 80 = 134.
    ASSERT_EQ(req.size(), 134u);
    EXPECT_EQ(std::string(req.begin() + 10, req.begin() + 21), "SN012345678");
    EXPECT_EQ(req[21], '1');
    EXPECT_EQ(req[22], 0x12);
    EXPECT_EQ(req[23], 0x34);
    // These fields are read as C strings, so the checks depend on each field being zero-padded
    // after its text.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&req[24])), "VEHICLE_INFO");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&req[54])), "team,7,car");

    struct Case {
        const char* name;
        int id;
        char more;
        bool hasModule;
        std::size_t size;
    };
    // Each size includes the 10-byte header. An unknown id gives the header alone, and so does
    // register without a module.
    const Case kCases[] = {
        {"register with a module", REGISTER_MODULE_REQ, '0', true, 33},
        {"register without a module", REGISTER_MODULE_REQ, '0', false, 10},
        {"reprogram, last", REPROGRAM_REQ, '0', false, 91},
        {"reprogram, more", REPROGRAM_REQ, '1', false, 24},
        {"ecu package", ECU_REPROGRAM_REQ, '0', false, 30},
        {"unknown id", 99, '0', false, 10},
    };
    for (const Case& c : kCases) {
        SyncRequestState s;
        s.more = c.more;
        s.hasModule = c.hasModule;
        req = buildSyncRequest(c.id, s);
        EXPECT_EQ(req.size(), c.size) << c.name;
        EXPECT_EQ(req[1], std::uint8_t(c.id)) << c.name;
        // Byte 9 is the low byte of the length field, so it equals the size minus 10, e.g. 91 - 10
        // = 81. This holds only while bodies stay under 256 bytes.
        EXPECT_EQ(req[9], std::uint8_t(c.size - 10)) << c.name;
    }

    SyncRequestState ecu;
    ecu.vehicleKey = syncVehicleKeyNumber("1234abc");
    ecu.seq = 7;
    req = buildSyncRequest(ECU_REPROGRAM_REQ, ecu);
    const Bytes fields(req.begin() + 21, req.end());
    // After the header and 11 serial bytes come the key 1234 as a big-endian 32-bit value
    // (0x04D2), the default more '0', seq 7 in two bytes and two 0xFF bytes. The key "1234abc" is
    // reduced to its leading digits.
    EXPECT_EQ(fields, (Bytes{0, 0, 0x04, 0xD2, '0', 0, 7, 0xFF, 0xFF}));
}

TEST(SyncRequest, VehicleKeyNumber)
{
    // Only a leading number counts. Text without digits and the empty string give 0, a sign is
    // kept while trailing letters are dropped, and values past the 32-bit range clamp to
    // INT32_MAX.
    EXPECT_EQ(syncVehicleKeyNumber("All"), 0);
    EXPECT_EQ(syncVehicleKeyNumber(""), 0);
    EXPECT_EQ(syncVehicleKeyNumber("42"), 42);
    EXPECT_EQ(syncVehicleKeyNumber("-5x"), -5);
    EXPECT_EQ(syncVehicleKeyNumber("99999999999999"), INT32_MAX);
}

TEST(SyncReply, ShortBodiesAreRefused)
{
    DataInfoAck info;
    EXPECT_FALSE(parseDataInfoAck({}, &info));
    // A body needs result, more and two seq bytes, so 3 bytes are refused. A lone 0 or 'E' result
    // is accepted by itself. chunkBytes counts what follows the fourth byte: 2 here.
    EXPECT_FALSE(parseDataInfoAck({1, '0', 0}, &info));
    EXPECT_TRUE(parseDataInfoAck({0}, &info));
    EXPECT_TRUE(parseDataInfoAck({'E'}, &info));
    ASSERT_TRUE(parseDataInfoAck({1, '1', 0, 5, 'x', 'y'}, &info));
    EXPECT_EQ(info.seq, 5);
    EXPECT_EQ(info.chunkBytes, 2u);

    EcuReprogramAck ecu;
    // The fixed part is 19 bytes: result, more, seq(2), fileId(2), removed(1), total(4), chunk
    // size(4) and crc(4). A body of 18 bytes falls short by one.
    EXPECT_FALSE(parseEcuReprogramAck(Bytes(18, 1), &ecu));
    Bytes body = {1, '1', 0, 9, 0, 17, 1, 0, 0, 0, 3, 0, 0, 0, 3, 0xDE, 0xAD, 0xBE, 0xEF, 'a', 'b', 'c'};
    ASSERT_TRUE(parseEcuReprogramAck(body, &ecu));
    EXPECT_EQ(ecu.seq, 9);
    EXPECT_EQ(ecu.fileId, 17);
    EXPECT_TRUE(ecu.removed);
    EXPECT_EQ(ecu.totalSize, 3u);
    EXPECT_EQ(ecu.chunkSize, 3u);
    EXPECT_EQ(ecu.crc, 0xDEADBEEFu);
    EXPECT_EQ(ecu.chunkBytes, 3u);
}

TEST(SyncEcuPackageProgress, KeepsTheFirstTotalAndNeverWraps)
{
    struct Chunk {
        std::uint32_t total;
        std::uint32_t size;
        std::size_t bytes;
        bool accepted;
    };
    struct Case {
        const char* name;
        std::vector<Chunk> chunks;
        bool complete;
    };
    // A chunk is refused if its size field differs from the bytes it carries, if its total differs
    // from the first chunk's, if the total exceeds kSyncMaxEcuPackageBytes, or if it is larger
    // than what is still missing. In the last case 6 of 10 bytes are in, so 6 + 0xFFFFFFFF would
    // wrap to 5 in 32 bits, yet the chunk is still refused.
    const Case kCases[] = {
        {"two chunks", {{10, 6, 6, true}, {10, 4, 4, true}}, true},
        {"empty package", {{0, 0, 0, true}}, true},
        {"total below the bytes received", {{10, 6, 6, true}, {4, 4, 4, false}}, false},
        {"total grows", {{10, 6, 6, true}, {20, 10, 10, false}}, false},
        {"chunk beyond the rest", {{10, 6, 6, true}, {10, 5, 5, false}}, false},
        {"size field and chunk differ", {{10, 6, 5, false}}, false},
        {"total above the cap", {{kSyncMaxEcuPackageBytes + 1, 1, 1, false}}, false},
        {"largest chunk against a wrapped rest", {{10, 6, 6, true}, {10, 0xFFFFFFFF, 0xFFFFFFFF, false}}, false},
    };
    for (const Case& c : kCases) {
        SyncEcuPackageProgress progress;
        std::uint32_t received = 0;
        for (const Chunk& chunk : c.chunks) {
            EcuReprogramAck ack;
            ack.totalSize = chunk.total;
            ack.chunkSize = chunk.size;
            ack.chunkBytes = chunk.bytes;
            EXPECT_EQ(progress.accept(ack), chunk.accepted) << c.name;
            if (chunk.accepted)
                received += chunk.size;
            EXPECT_EQ(progress.received(), received) << c.name << ": a refused chunk counts nothing";
            EXPECT_LE(progress.received(), progress.total()) << c.name;
        }
        EXPECT_EQ(progress.complete(), c.complete) << c.name;
        progress.reset();
        EXPECT_FALSE(progress.started());
    }
}

TEST(SyncFrameReader, SameStreamCutAtEverySize)
{
    Bytes stream;
    // The four frames get ids 12, 14, 16 and 18, with bodies of 0, 4, 300 and 1 bytes. Every cut
    // from 1 byte up to the whole stream must yield the same frames, and leave nothing buffered.
    const std::vector<Bytes> bodies = {{}, {1, '0', 0, 0}, Bytes(300, 0xAB), {'E'}};
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const Bytes f = frameBytes(std::uint8_t(12 + 2 * i), bodies[i]);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    for (std::size_t cut = 1; cut <= stream.size(); ++cut) {
        SyncFrameReader reader;
        std::vector<SyncFrame> frames;
        for (std::size_t at = 0; at < stream.size(); at += cut) {
            reader.append(stream.data() + at, std::min(cut, stream.size() - at));
            SyncFrame frame;
            // The reader is drained after each append, because one piece can complete several
            // frames.
            while (reader.next(&frame) == SyncFrameReader::Status::kFrame)
                frames.push_back(frame);
        }
        ASSERT_EQ(frames.size(), bodies.size()) << "cut " << cut;
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            EXPECT_EQ(frames[i].header.msgId, 12 + 2 * i);
            EXPECT_EQ(frames[i].body, bodies[i]) << "cut " << cut;
        }
        EXPECT_EQ(reader.buffered(), 0u);
    }
}

TEST(SyncFrameReader, RefusedLengths)
{
    struct Case {
        const char* name;
        Bytes header;
        SyncFrameReader::Status status;
    };
    // The length is read as signed, so 0xFFFFFFFF and 0x80000000 are negative and refused. With
    // the cap at 0x00400000, one byte above it is refused. A length exactly at the cap waits for
    // its body, as does a header that has only 5 bytes.
    const Case kCases[] = {
        {"negative", {2, 12, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, SyncFrameReader::Status::kBadLength},
        {"most negative", {2, 12, 0, 0, 0, 0, 0x80, 0, 0, 0}, SyncFrameReader::Status::kBadLength},
        {"above the cap", {2, 12, 0, 0, 0, 0, 0x00, 0x40, 0, 1}, SyncFrameReader::Status::kBadLength},
        {"at the cap, waiting", {2, 12, 0, 0, 0, 0, 0x00, 0x40, 0, 0}, SyncFrameReader::Status::kNeedMore},
        {"header incomplete", {2, 12, 0, 0, 0}, SyncFrameReader::Status::kNeedMore},
    };
    for (const Case& c : kCases) {
        SyncFrameReader reader;
        reader.append(c.header.data(), c.header.size());
        SyncFrame frame;
        EXPECT_EQ(reader.next(&frame), c.status) << c.name;
    }
}

}  // namespace
