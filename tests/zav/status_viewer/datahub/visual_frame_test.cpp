// The live-data frame codec: encoders against byte vectors, record decoders
// against good and bad payloads, and the stream splitter at every cut.

#include "common/visual_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace zav::visual;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Builds one CAN-type frame, failing the test if appendCanRecord refuses it. A refused append
// leaves the output empty, as RefusesWhatAFrameCannotHold checks.
Bytes canFrame(VisualMsgType type, std::uint8_t channel, std::uint32_t id, const Bytes& data)
{
    Bytes out;
    EXPECT_TRUE(appendCanRecord(out, type, channel, id, data.data(), static_cast<std::uint8_t>(data.size())));
    return out;
}

}  // namespace

// Each frame is a type byte, a 16-bit little-endian payload length, then the payload, and
// multi-byte fields are little-endian. The DBC frame's length 10 is the channel byte plus 9 name
// bytes. The raw CAN frame's 16 is channel 1 + id 4 + length 1 + 2 data bytes + 8 trailing bytes,
// zero here.
TEST(VisualFrameEncode, ByteVectors)
{
    struct Case {
        const char* name;
        Bytes encoded;
        Bytes expected;
    };
    Bytes dbc;
    appendDbcLoaded(dbc, 3, "can_3.dat", 9);
    Bytes evt;
    appendEventFile(evt, "ccpEvent.evt", 12);
    Bytes value;
    appendSignalValue(value, 0x12345678, 7, 1.5);  // 1.5 = 0x3FF8000000000000
    Bytes pwr;
    appendPwrSignalValue(pwr, 1, 20, -2.0, kNoMinimum, kNoMaximum);
    const ExtModuleEntry entries[] = {{2, 0xAABBCCDD, 1.0f}};
    Bytes ext;
    appendExtModuleData(ext, 0x01020304, entries, 1);
    const std::uint8_t pids[] = {0x05, 0x0C};
    Bytes firstPids;
    appendFirstPidList(firstPids, pids, 2);

    // The power value's 21 payload bytes are id 4, key 1, a double of 8 and two floats of 4 each.
    // The module's 17 are module id 4, count 4 and one 9-byte entry made of a channel byte, a
    // 32-bit first word and a float.
    const Case cases[] = {
        {"DBC loaded, channel 3", dbc, {0x01, 0x0A, 0x00, 0x03, 'c', 'a', 'n', '_', '3', '.', 'd', 'a', 't'}},
        {"event file", evt, {0x02, 0x0C, 0x00, 'c', 'c', 'p', 'E', 'v', 'e', 'n', 't', '.', 'e', 'v', 't'}},
        {"raw CAN, 2 bytes",
         canFrame(VISUAL_CAN_FRAME, 1, 0x123, {0xAA, 0xBB}),
         {0x04, 0x10, 0x00, 0x01, 0x23, 0x01, 0x00, 0x00, 0x02, 0xAA, 0xBB, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"OBD-II response",
         canFrame(VISUAL_J1979_FRAME, 0, 0x7E8, {0x03, 0x41, 0x0D, 0x32}),
         {0x05, 0x12, 0x00, 0x00, 0xE8, 0x07, 0x00, 0x00, 0x04, 0x03, 0x41, 0x0D, 0x32, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"CAN test frame, extended id",
         canFrame(VISUAL_CAN_RXTX_FRAME, 5, 0x80000001, {}),
         {0x09, 0x0E, 0x00, 0x05, 0x01, 0x00, 0x00, 0x80, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"signal value", value, {0x07, 0x0D, 0x00, 0x78, 0x56, 0x34, 0x12, 0x07, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
        // -2.0 = 0xC000000000000000, 99999f = 0x47C34F80, -99999f = 0xC7C34F80
        {"power value without extremes", pwr, {0x0B, 0x15, 0x00, 0x01, 0,    0,    0,    20,   0,    0,    0,    0,
                                               0,    0,    0,    0xC0, 0x80, 0x4F, 0xC3, 0x47, 0x80, 0x4F, 0xC3, 0xC7}},
        // 1.0f = 0x3F800000
        {"extension module, one entry", ext, {0x08, 0x11, 0x00, 0x04, 0x03, 0x02, 0x01, 0x01, 0,    0,
                                              0,    0x02, 0xDD, 0xCC, 0xBB, 0xAA, 0,    0,    0x80, 0x3F}},
        {"first PIDs", firstPids, {0x0A, 0x02, 0x00, 0x05, 0x0C}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.encoded, c.expected) << c.name;
}

// A CAN record has 14 fixed bytes, so 64 data bytes give a payload of 64 + 14 = 78, read back from
// header bytes 1 and 2.
TEST(VisualFrameEncode, CanFdFrameOf64BytesHasPayload78)
{
    const Bytes data(64, 0x55);
    const Bytes frame = canFrame(VISUAL_CAN_FRAME, 0, 1, data);
    ASSERT_EQ(frame.size(), kHeaderBytes + 78);
    EXPECT_EQ(byteOrder_le16(frame.data() + 1), 78);
}

// Every refusal must leave out empty: 65 data bytes exceed the CAN limit of 64, and 9 exceed the
// CAN test limit of 8. A signal-value type is not a CAN record, 17 entries are more than a module
// record takes, and one byte over kMaxPayloadBytes is too long. Exactly kMaxPayloadBytes is
// accepted and fills a frame of kMaxFrameBytes.
TEST(VisualFrameEncode, RefusesWhatAFrameCannotHold)
{
    Bytes out;
    const Bytes big(65, 0);
    EXPECT_FALSE(appendCanRecord(out, VISUAL_CAN_FRAME, 0, 1, big.data(), 65));
    EXPECT_FALSE(appendCanRecord(out, VISUAL_CAN_RXTX_FRAME, 0, 1, big.data(), 9));
    EXPECT_FALSE(appendCanRecord(out, VISUAL_SIGNAL_VALUE, 0, 1, big.data(), 1));
    const ExtModuleEntry entries[17] = {};
    EXPECT_FALSE(appendExtModuleData(out, 1, entries, 17));
    const Bytes huge(kMaxPayloadBytes + 1, 0);
    EXPECT_FALSE(appendFrame(out, 2, huge.data(), huge.size()));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(appendFrame(out, 2, huge.data(), kMaxPayloadBytes));
    EXPECT_EQ(out.size(), kMaxFrameBytes);
}

// Decoders get the payload without its 3-byte header, hence the +3 and -3. The CAN decoder also
// takes the data limit, here 64.
TEST(VisualFrameDecode, RoundTripsEveryRecord)
{
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8};
    Bytes can = canFrame(VISUAL_CCP_FRAME, 9, 0x80000123, data);
    CanRecord record;
    ASSERT_EQ(decodeCanRecord(can.data() + 3, can.size() - 3, 64, &record), RecordError::None);
    EXPECT_EQ(record.channel, 9);
    EXPECT_EQ(record.id, 0x80000123u);
    ASSERT_EQ(record.length, 8);
    EXPECT_EQ(0, std::memcmp(record.data, data.data(), 8));

    Bytes value;
    appendSignalValue(value, 42, 3, -12.25);
    SignalValue signal;
    ASSERT_EQ(decodeSignalValue(value.data() + 3, value.size() - 3, &signal), RecordError::None);
    EXPECT_EQ(signal.id, 42u);
    EXPECT_EQ(signal.key, 3);
    EXPECT_EQ(signal.value, -12.25);

    Bytes pwr;
    appendPwrSignalValue(pwr, 7, 21, 13.5, 11.0f, 14.0f);
    PwrSignalValue power;
    ASSERT_EQ(decodePwrSignalValue(pwr.data() + 3, pwr.size() - 3, &power), RecordError::None);
    EXPECT_EQ(power.key, 21);
    EXPECT_EQ(power.value, 13.5);
    EXPECT_EQ(power.minimum, 11.0f);
    EXPECT_EQ(power.maximum, 14.0f);

    Bytes mark;
    appendSignalListMark(mark, 0x43, 0xA1B2C3D4u);
    // A list mark's payload is the list byte and a 32-bit little-endian mark: 5 bytes.
    ASSERT_EQ(mark, (Bytes{VISUAL_SIGNAL_LIST_MARK, 5, 0, 0x43, 0xD4, 0xC3, 0xB2, 0xA1}));
    SignalListMark listMark;
    ASSERT_EQ(decodeSignalListMark(mark.data() + 3, mark.size() - 3, &listMark), RecordError::None);
    EXPECT_EQ(listMark.list, 0x43);
    EXPECT_EQ(listMark.mark, 0xA1B2C3D4u);

    const ExtModuleEntry entries[] = {{1, 10, 0.5f}, {4, 20, -3.0f}};
    Bytes ext;
    appendExtModuleData(ext, 77, entries, 2);
    ExtModuleRecord module;
    ASSERT_EQ(decodeExtModuleRecord(ext.data() + 3, ext.size() - 3, &module), RecordError::None);
    EXPECT_EQ(module.moduleId, 77u);
    ASSERT_EQ(module.count, 2u);
    EXPECT_EQ(module.entry(1).channel, 4);
    EXPECT_EQ(module.entry(1).firstWord, 20u);
    EXPECT_EQ(module.entry(1).value, -3.0f);
}

// Fixed-size records must be exact: a signal value is 13 bytes, a power value 21 and a list mark
// 5. One byte less is Truncated, one more is LengthMismatch.
TEST(VisualFrameDecode, RefusesBadRecords)
{
    struct Case {
        const char* name;
        int type;  // 0 CAN (limit 64), 9 CAN test (limit 8), 7, 11, 8
        Bytes payload;
        RecordError expected;
    };
    // The 14 fixed CAN bytes come first, so 13 bytes give Truncated. The length byte, the sixth,
    // is checked against the limit before the total, so 70 gives DataTooLong even in 14 bytes.
    // Then 14 + length must equal the payload: length 4 in 14 bytes and length 0 in 15 both
    // mismatch. A module needs its 8-byte header, and a count above 16 is refused before its size
    // is checked. Count 2 needs 8 + 2*9 = 26 bytes, but only 17 are given.
    const Case cases[] = {
        {"CAN record shorter than its fixed fields", 0, Bytes(13, 0), RecordError::Truncated},
        {"CAN data length 70", 0, {0, 1, 0, 0, 0, 70, 0, 0, 0, 0, 0, 0, 0, 0}, RecordError::DataTooLong},
        {"CAN test data length 9",
         9,
         {0, 1, 0, 0, 0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 0, 0, 0, 0, 0},
         RecordError::DataTooLong},
        {"CAN inner length longer than frame",
         0,
         {0, 1, 0, 0, 0, 4, 1, 2, 0, 0, 0, 0, 0, 0},
         RecordError::LengthMismatch},
        {"CAN inner length shorter than frame",
         0,
         {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xEE},
         RecordError::LengthMismatch},
        {"value of 12 bytes", 7, Bytes(12, 0), RecordError::Truncated},
        {"value of 14 bytes", 7, Bytes(14, 0), RecordError::LengthMismatch},
        {"power value of 20 bytes", 11, Bytes(20, 0), RecordError::Truncated},
        {"power value of 22 bytes", 11, Bytes(22, 0), RecordError::LengthMismatch},
        {"list mark of 4 bytes", 12, Bytes(4, 0), RecordError::Truncated},
        {"list mark of 6 bytes", 12, Bytes(6, 0), RecordError::LengthMismatch},
        {"module header cut", 8, Bytes(7, 0), RecordError::Truncated},
        {"module count 0xFFFFFFFF", 8, {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, RecordError::TooManyEntries},
        {"module count 17", 8, {1, 0, 0, 0, 17, 0, 0, 0}, RecordError::TooManyEntries},
        {"module count 2 with one entry",
         8,
         {1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
         RecordError::LengthMismatch},
    };
    for (const Case& c : cases) {
        RecordError got = RecordError::None;
        // Type 0 and type 9 both decode as CAN records and differ only in the data limit passed.
        switch (c.type) {
        case 0:
        case 9: {
            CanRecord record;
            got = decodeCanRecord(c.payload.data(), c.payload.size(), c.type == 9 ? 8 : 64, &record);
            break;
        }
        case 7: {
            SignalValue value;
            got = decodeSignalValue(c.payload.data(), c.payload.size(), &value);
            break;
        }
        case 11: {
            PwrSignalValue value;
            got = decodePwrSignalValue(c.payload.data(), c.payload.size(), &value);
            break;
        }
        case 8: {
            ExtModuleRecord module;
            got = decodeExtModuleRecord(c.payload.data(), c.payload.size(), &module);
            break;
        }
        case 12: {
            SignalListMark mark;
            got = decodeSignalListMark(c.payload.data(), c.payload.size(), &mark);
            break;
        }
        }
        EXPECT_EQ(got, c.expected) << c.name << ": " << recordErrorName(got);
    }
}

namespace {

// One delivered frame, with its payload copied out of the callback's Frame into a vector, so lists
// of frames from different splitters compare with ==.
struct SeenFrame {
    std::uint8_t type;
    Bytes payload;
    bool operator==(const SeenFrame& o) const { return type == o.type && payload == o.payload; }
};

// Feeds the stream in pieces that end at each cut, then feeds the rest. Cuts must be ascending,
// and equal cuts feed an empty piece.
std::vector<SeenFrame> split(FrameSplitter& splitter, const Bytes& stream, const std::vector<std::size_t>& cuts)
{
    std::vector<SeenFrame> seen;
    auto onFrame = [&seen](const Frame& f) { seen.push_back({f.type, Bytes(f.payload, f.payload + f.length)}); };
    std::size_t start = 0;
    for (std::size_t cut : cuts) {
        splitter.feed(stream.data() + start, cut - start, onFrame);
        start = cut;
    }
    splitter.feed(stream.data() + start, stream.size() - start, onFrame);
    return seen;
}

}  // namespace

// Four frames, including an unknown type 3 with an empty payload, which must still be delivered.
// Every single cut and every ascending pair of cuts, including 0 and the end, must give the same
// frames and leave no bytes pending.
TEST(VisualFrameSplitter, SameFramesWhereverTheStreamIsCut)
{
    Bytes stream;
    appendSignalValue(stream, 1, 2, 3.0);
    const Bytes data = {0x10, 0x20};
    appendCanRecord(stream, VISUAL_CAN_FRAME, 1, 0x100, data.data(), 2);
    appendFrame(stream, 3, nullptr, 0);  // unknown type, empty payload
    appendFirstPidList(stream, data.data(), 2);

    FrameSplitter whole;
    const std::vector<SeenFrame> expected = split(whole, stream, {});
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(whole.pendingBytes(), 0u);

    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        FrameSplitter splitter;
        EXPECT_EQ(split(splitter, stream, {cut}), expected) << "cut at " << cut;
        EXPECT_EQ(splitter.pendingBytes(), 0u);
        for (std::size_t second = cut; second <= stream.size(); ++second) {
            FrameSplitter twice;
            ASSERT_EQ(split(twice, stream, {cut, second}), expected) << "cuts at " << cut << ", " << second;
        }
    }
    // One byte at a time.
    std::vector<std::size_t> everyByte;
    for (std::size_t i = 1; i < stream.size(); ++i)
        everyByte.push_back(i);
    FrameSplitter bytewise;
    EXPECT_EQ(split(bytewise, stream, everyByte), expected);
}

// A lone type byte stays pending. A frame cut after two bytes, before its length field is
// complete, must be delivered exactly once, with its full 13-byte payload, when the rest arrives.
TEST(VisualFrameSplitter, KeepsPartialFrames)
{
    Bytes stream;
    appendSignalValue(stream, 1, 2, 3.0);
    appendSignalValue(stream, 4, 5, 6.0);
    stream.push_back(0x07);  // the first byte of a third frame

    FrameSplitter splitter;
    int frames = 0;
    splitter.feed(stream.data(), stream.size(), [&frames](const Frame&) { ++frames; });
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(splitter.pendingBytes(), 1u);

    // A frame split after its first two bytes is completed once by the next read.
    Bytes third;
    appendSignalValue(third, 7, 8, 9.0);
    FrameSplitter second;
    frames = 0;
    second.feed(third.data(), 2, [&frames](const Frame&) { ++frames; });
    EXPECT_EQ(frames, 0);
    second.feed(third.data() + 2, third.size() - 2, [&frames](const Frame& f) {
        ++frames;
        EXPECT_EQ(f.type, VISUAL_SIGNAL_VALUE);
        EXPECT_EQ(f.length, kSignalValueBytes);
    });
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(second.pendingBytes(), 0u);
}

// The first header announces a payload of 0xFFFF bytes, and the padding makes that frame end
// exactly at kMaxFrameBytes. When fed in 1000-byte reads, the splitter's pending bytes must stay
// below one maximum frame, and nothing may remain once the second frame is out.
TEST(VisualFrameSplitter, TailNeverExceedsOneFrame)
{
    // A header announcing the largest payload, then the bytes in pieces.
    Bytes stream = {0x02, 0xFF, 0xFF};
    stream.resize(kMaxFrameBytes, 'x');
    appendSignalValue(stream, 1, 1, 1.0);
    FrameSplitter splitter;
    std::size_t maxPending = 0;
    int frames = 0;
    for (std::size_t pos = 0; pos < stream.size(); pos += 1000) {
        const std::size_t n = std::min<std::size_t>(1000, stream.size() - pos);
        splitter.feed(stream.data() + pos, n, [&frames](const Frame&) { ++frames; });
        maxPending = std::max(maxPending, splitter.pendingBytes());
    }
    EXPECT_EQ(frames, 2);
    EXPECT_LT(maxPending, kMaxFrameBytes);
    EXPECT_EQ(splitter.pendingBytes(), 0u);
}
