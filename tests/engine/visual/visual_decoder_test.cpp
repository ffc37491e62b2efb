// The engine's DBC reader and signal decoder against canmatrix, and the
// signal-list registration with its limits.

#include "engine_test_support.h"

#include "engine/visual/visual_decoder.h"
#include "engine/visual/visual_task.h"
#include "common/monitor_frame.h"

#include <QString>
#include <QStringList>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>

using namespace zav::test;

namespace {

// The vehicle DBC that both the engine and the canmatrix oracle read.
const std::string kDbcPath = std::string(ZAV_TEST_DATA_DIR) + "/vehicle.dbc";

// Bit 31 of dbcId marks an extended identifier; the tests strip it before passing the bare
// identifier and an extended flag.
struct Message {
    uint32_t dbcId;  // as the DBC file writes it
    std::string name;
    std::vector<std::string> signalNames;
};

// The signals registerAll puts in the display table, keyed in this order from 0. The six messages
// carry 26 signals, so the keys run 0..25.
const std::vector<Message> kMessages = {
    {100, "EngineData", {"EngineSpeed", "CoolantTemp", "TorqueRequest", "ThrottlePos", "OddField"}},
    {291, "BrakeStatus", {"BrakePressure", "WheelSpeedFL", "YawRate", "BrakeFlag", "LongCounter"}},
    {512, "MuxMessage", {"Selector", "PageZeroA", "PageZeroB", "PageOneA", "PageTwoBig", "Common"}},
    {0x80000000u | 0x18FEF100u,
     "CCVS",
     {"WheelBasedVehicleSpeed", "CruiseCtrlSetSpeed", "ParkingBrakeSwitch", "BigSigned"}},
    {0x80000000u | 0x0CF00400u, "EEC1", {"EngSpeed", "ActualEngPercentTorque", "DriverDemandTorque", "EngTorqueMode"}},
    {1024, "Wide", {"Whole64", "Motorola64"}},
};

// Two uppercase hex digits per byte, high nibble first; for example {0x0A, 0xF3} gives "0AF3". The
// oracle input and the failure messages both use this form.
std::string hex(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// Each test starts from an empty signal table with vehicle.dbc loaded on channel 1; a load returns
// 1 when it succeeds.
class VisualDecoder : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        visual_reset();
        ASSERT_EQ(visual_dbc_load(1, kDbcPath.c_str()), 1);
    }
    void TearDown() override
    {
        visual_reset();
        EngineTest::TearDown();
    }

    // Registers every signal of the messages on channel 1 as display signals,
    // keys in order; returns key -> signal name.
    std::map<int, std::string> registerAll()
    {
        std::vector<MonitorSignalEntry> entries;
        std::map<int, std::string> names;
        // The key is a uint8_t, which is enough for the 26 signals registered here.
        uint8_t key = 0;
        for (const Message& message : kMessages)
            for (const std::string& signal : message.signalNames) {
                entries.push_back({1, message.dbcId, message.name, signal, key});
                names[key++] = signal;
            }
        const std::vector<uint8_t> payload = monitorSignalList_encode(entries);
        // Command 3 fills the display table, and the call returns how many entries it took. Every
        // entry is expected to register.
        EXPECT_EQ(visual_rcv_data_divided_sig(payload.data(), payload.size(), 3), static_cast<int>(entries.size()));
        return names;
    }
};

TEST_F(VisualDecoder, DecodedValuesEqualCanmatrixForBothByteOrdersSignedAndMultiplexed)
{
    const std::map<int, std::string> names = registerAll();
    // A fixed seed makes the 240 random frames the same on every run.
    std::mt19937 random(20261212);
    std::ostringstream input;
    struct Frame {
        const Message* message;
        std::vector<uint8_t> payload;
    };
    std::vector<Frame> frames;
    for (int round = 0; round < 40; ++round)
        for (const Message& message : kMessages) {
            Frame frame{&message, std::vector<uint8_t>(8)};
            for (uint8_t& b : frame.payload)
                b = static_cast<uint8_t>(random());
            // The low nibble of MuxMessage's first byte becomes round % 4, so selector values 0 to
            // 3 each occur ten times over the 40 rounds.
            if (message.name == "MuxMessage")
                frame.payload[0] = static_cast<uint8_t>((frame.payload[0] & 0xF0) | (round % 4));
            frames.push_back(frame);
            const bool extended = message.dbcId & 0x80000000u;
            // Each oracle input line is the bare identifier, 1 for extended or 0 for standard, and
            // the payload in hex.
            input << (message.dbcId & 0x7FFFFFFFu) << ' ' << (extended ? 1 : 0) << ' ' << hex(frame.payload) << '\n';
        }
    const std::string inputPath = zav::platform::DevicePaths::workDir() + "/frames.txt";
    writeFile(inputPath, input.str());
    const QString script = QString::fromStdString(readFile(std::string(ZAV_TEST_DATA_DIR) + "/oracle.py"));
    bool ok = false;
    const QString output = runPython(script, {QString::fromStdString(kDbcPath), QString::fromStdString(inputPath)},
                                     &ok);
    ASSERT_TRUE(ok) << output.toStdString();
    std::istringstream lines(output.toStdString());
    std::vector<VisualDecodedValue> values;
    size_t compared = 0;
    for (const Frame& frame : frames) {
        std::map<std::string, double> expected;
        std::string name;
        // For each frame the oracle prints name and value pairs and ends the frame with "--". The
        // frames are read back in the order they were written.
        while (lines >> name && name != "--") {
            double value;
            lines >> value;
            expected[name] = value;
        }
        const bool extended = frame.message->dbcId & 0x80000000u;
        ASSERT_TRUE(visual_decodeFrame(VISUAL_TABLE_DISPLAY, extended ? 1 : 0, 1, frame.message->dbcId & 0x7FFFFFFFu,
                                       frame.payload.data(), frame.payload.size(), &values));
        std::map<std::string, double> decoded;
        for (const VisualDecodedValue& value : values)
            decoded[names.at(value.key)] = value.value;
        // Equal counts show that the engine neither adds nor leaves out signals, such as a
        // multiplexed signal of a page the selector does not choose.
        ASSERT_EQ(decoded.size(), expected.size()) << frame.message->name << " " << hex(frame.payload);
        for (const auto& [signal, value] : expected) {
            ASSERT_TRUE(decoded.count(signal)) << signal;
            // The tolerance is relative (1e-12 of the value) plus an absolute 1e-9 for values near
            // zero.
            EXPECT_NEAR(decoded[signal], value, std::fabs(value) * 1e-12 + 1e-9)
                << signal << " in " << hex(frame.payload);
            ++compared;
        }
    }
    // 240 frames must yield more than 800 comparisons, so an oracle that prints almost nothing
    // cannot pass.
    EXPECT_GT(compared, 800u);
}

struct BitCase {
    const char* name;
    uint16_t start;
    uint8_t length;
    uint8_t byteOrder;
    uint8_t isSigned;
    double factor;
    std::vector<uint8_t> payload;
    double expected;
};

// In the first case, bits 4..15 of the little-endian value 0x0080 are 0x008, that is 8. A signed
// 0xFF is -1, and -1 x 0.5 gives -0.5. Bit 39 alone, read as signed, is -2^39. Bit 63 alone, read
// as unsigned, is 2^63.
TEST(VisualBits, KnownAnswers)
{
    const BitCase cases[] = {
        {"little-endian, top bit of first byte stays in place", 4, 12, 1, 0, 1, {0x80, 0x00}, 8},
        {"big-endian 16 bits", 7, 16, 0, 0, 1, {0x12, 0x34}, 0x1234},
        {"signed byte 0xFF, factor 0.5", 0, 8, 1, 1, 0.5, {0xFF}, -0.5},
        {"unsigned byte 0xFF, factor 0.5", 0, 8, 1, 0, 0.5, {0xFF}, 127.5},
        {"signed 40 bits with bit 39 set", 0, 40, 1, 1, 1, {0, 0, 0, 0, 0x80}, -549755813888.0},
        {"64-bit unsigned", 0, 64, 1, 0, 1, {0, 0, 0, 0, 0, 0, 0, 0x80}, 9223372036854775808.0},
    };
    for (const BitCase& c : cases) {
        VisualSignalLayout layout;
        layout.startBit = c.start;
        layout.bitLength = c.length;
        layout.byteOrder = c.byteOrder;
        layout.isSigned = c.isSigned;
        layout.factor = c.factor;
        EXPECT_DOUBLE_EQ(visual_realData(c.payload.data(), c.payload.size(), layout), c.expected) << c.name;
    }
}

TEST(VisualBits, BitsOutsideThePayloadAreRefused)
{
    const uint8_t payload[2] = {0xFF, 0xFF};
    struct Case {
        uint16_t start;
        uint8_t length;
        uint8_t byteOrder;
    };
    // Each layout needs a bit beyond the two bytes or has no bits at all. Eight little-endian bits
    // plus one run past bit 15. Start bit 23 lies in a third byte. Big-endian from bit 1 covers
    // bits 1 and 0 and then all of byte 1, which is 10 bits, so the 11th would be in byte 2.
    // Length 0 is refused as well.
    for (const Case& c : {Case{8, 9, 1}, Case{16, 1, 1}, Case{23, 8, 0}, Case{1, 11, 0}, Case{0, 0, 1}}) {
        VisualSignalLayout layout;
        layout.startBit = c.start;
        layout.bitLength = c.length;
        layout.byteOrder = c.byteOrder;
        uint64_t raw = 0;
        // Refusal is the false return; raw is not checked.
        EXPECT_FALSE(visual_rawValue(payload, sizeof payload, layout, &raw)) << c.start << "|" << int(c.length);
    }
}

// Selector is registered with key 1 and PageTwoBig with key 2. Only selector value 2 should bring
// out the page signal, while the selector itself is decoded for every frame.
TEST_F(VisualDecoder, MultiplexedSignalOnlyWithItsSelectorAndSelectorAlways)
{
    std::vector<MonitorSignalEntry> entries = {{1, 512, "MuxMessage", "Selector", 1},
                                               {1, 512, "MuxMessage", "PageTwoBig", 2}};
    const auto payload = monitorSignalList_encode(entries);
    ASSERT_EQ(visual_rcv_data_divided_sig(payload.data(), payload.size(), 3), 2);
    std::vector<VisualDecodedValue> values;
    const uint8_t pageOne[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t pageTwo[8] = {2, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(visual_decodeFrame(VISUAL_TABLE_DISPLAY, 0, 1, 512, pageOne, 8, &values));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].key, 1);
    // The same values vector is passed again; its size of 2 shows that it is refilled for this
    // frame rather than appended to.
    ASSERT_TRUE(visual_decodeFrame(VISUAL_TABLE_DISPLAY, 0, 1, 512, pageTwo, 8, &values));
    EXPECT_EQ(values.size(), 2u);
}

TEST_F(VisualDecoder, SlotsPerMessageAndTheTwentyFirstMessageIsRefused)
{
    // M1 has three signals and M2..M21 one each, 21 messages in all on channel 2.
    std::string dbc =
        "BO_ 1 M1: 8 ECU\n SG_ A : 0|8@1+ (1,0) [0|0] \"\" X\n SG_ B : 8|8@1+ (1,0) [0|0] \"\" X\n"
        " SG_ C : 16|8@1+ (1,0) [0|0] \"\" X\n";
    for (int i = 2; i <= 21; ++i)
        dbc += "BO_ " + std::to_string(i) + " M" + std::to_string(i) + ": 8 ECU\n SG_ S : 0|8@1+ (1,0) [0|0] \"\" X\n";
    writeFile(zav::platform::DevicePaths::workDir() + "/can_2.dat", dbc);
    ASSERT_EQ(visual_dbc_load(2, (zav::platform::DevicePaths::workDir() + "/can_2.dat").c_str()), 1);
    std::vector<MonitorSignalEntry> entries = {{2, 1, "M1", "A", 0}, {2, 1, "M1", "B", 1}, {2, 1, "M1", "C", 2}};
    for (int i = 2; i <= 21; ++i)
        entries.push_back({2, static_cast<uint32_t>(i), "M" + std::to_string(i), "S", static_cast<uint8_t>(i + 1)});
    const auto payload = monitorSignalList_encode(entries);
    // 22 of the 23 entries register: M1's three and the single signals of M2..M20. The one signal
    // of M21 finds no free slot.
    EXPECT_EQ(visual_rcv_data_divided_sig(payload.data(), payload.size(), 3), 22);
    // Twenty message slots per channel are taken, one per message, however many signals a message
    // has.
    EXPECT_EQ(visual_sigTable(VISUAL_TABLE_DISPLAY)->channels[2].slotCount, 20);
    ASSERT_NE(visual_findSig(1, 2), nullptr);
    // M1's three signals share its one slot.
    EXPECT_EQ(visual_findSig(1, 2)->entries.size(), 3u);
    EXPECT_EQ(visual_findSig(21, 2), nullptr);
    EXPECT_TRUE(logged("no free message slot on ch 2"));
}

TEST_F(VisualDecoder, MalformedSignalListsRegisterNothing)
{
    const std::vector<MonitorSignalEntry> good = {{1, 100, "EngineData", "EngineSpeed", 7}};
    std::vector<uint8_t> payload = monitorSignalList_encode(good);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> countTooHigh = payload;
    // The first byte is the item count; 2 claims an item that the payload does not hold.
    countTooHigh[0] = 2;
    std::vector<uint8_t> nameTooLong = payload;
    nameTooLong[6] = 200;  // message name length beyond the payload
    std::vector<uint8_t> trailing = payload;
    trailing.push_back(0);
    const Case cases[] = {{"empty", {}},
                          {"count above the items", countTooHigh},
                          {"name length past the end", nameTooLong},
                          {"bytes after the last item", trailing},
                          {"cut inside an item", std::vector<uint8_t>(payload.begin(), payload.end() - 3)}};
    for (const Case& c : cases) {
        // Any fault in the framing refuses the whole list (-1) and registers none of its items,
        // including the good one.
        EXPECT_EQ(visual_rcv_data_divided_sig(c.bytes.data(), c.bytes.size(), 3), -1) << c.name;
        EXPECT_EQ(visual_findSig(100, 1), nullptr) << c.name;
    }
    // Long names and unknown channels are refused one item at a time.
    const std::vector<MonitorSignalEntry> mixed = {{1, 100, "EngineData", std::string(200, 'E'), 1},
                                                   {9, 100, "EngineData", "EngineSpeed", 2},
                                                   {1, 100, "EngineData", "EngineSpeed", 3}};
    payload = monitorSignalList_encode(mixed);
    EXPECT_EQ(visual_rcv_data_divided_sig(payload.data(), payload.size(), 3), 1);
    EXPECT_TRUE(logged("unknown ch"));
}

TEST_F(VisualDecoder, VectorXxxMessagesContributeAndNoMultiplexorLeavesNone)
{
    // CRLF line endings are parsed like LF. Lone has a signal marked m3 but no signal marked as
    // its multiplexor.
    const std::string dbc =
        "BO_ 5 Ghost: 8 Vector__XXX\r\n SG_ G : 0|8@1+ (1,0) [0|0] \"\" X\r\n"
        "BO_ 6 Lone: 8 ECU\r\n SG_ L m3 : 0|8@1+ (1,0) [0|0] \"\" X\r\n SG_ P : 8|8@1+ (1,0) [0|0] \"\" X\r\n";
    VisualDbcTable table;
    ASSERT_EQ(visual_dbc_parser_text(dbc.data(), dbc.size(), &table), 1);
    // "Vector__XXX" is the DBC placeholder for "no node": its messages are real.
    const VisualDbcEntry* ghost = visual_dbcFind(&table, 5, "Ghost", "G");
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->transmitter, "Vector__XXX");
    ASSERT_NE(visual_dbcFind(&table, 6, "Lone", "P"), nullptr);
    const VisualDbcEntry* lone = visual_dbcFind(&table, 6, "Lone", "L");
    ASSERT_NE(lone, nullptr);
    // With no multiplexor in its message, the m3 signal is kept but is linked to none.
    EXPECT_EQ(lone->multiplexor, nullptr);
}

// Scaling and range fields: a range that does not parse keeps the signal,
// a factor or offset that is not finite refuses it, SIG_VALTYPE_ marks
// IEEE values.
TEST_F(VisualDecoder, RangeScalingAndValueTypes)
{
    const std::string dbc =
        "BO_ 7 M: 8 ECU\n"
        " SG_ NoRange : 0|8@1+ (2,1) [x|y] \"\" X\n"
        " SG_ NanFactor : 8|8@1+ (nan,0) [0|1] \"\" X\n"
        " SG_ InfOffset : 16|8@1+ (1,inf) [0|1] \"\" X\n"
        " SG_ F : 32|32@1- (1,0) [0|0] \"\" X\n"
        "BO_ 8 D: 8 ECU\n"
        " SG_ Dbl : 0|64@1- (0.5,0) [0|0] \"\" X\n"
        " SG_ NotFloat : 0|16@1+ (1,0) [0|0] \"\" X\n"
        "SIG_VALTYPE_ 7 F : 1;\n"
        "SIG_VALTYPE_ 8 Dbl : 2;\n"
        "SIG_VALTYPE_ 8 NotFloat : 1;\n";
    VisualDbcTable table;
    ASSERT_EQ(visual_dbc_parser_text(dbc.data(), dbc.size(), &table), 1);
    const VisualDbcEntry* noRange = visual_dbcFind(&table, 7, "M", "NoRange");
    ASSERT_NE(noRange, nullptr);
    EXPECT_EQ(noRange->layout.factor, 2);
    // A range that does not parse leaves minimum and maximum at 0, while the factor of 2 from the
    // same line is kept.
    EXPECT_EQ(noRange->layout.minimum, 0);
    EXPECT_EQ(noRange->layout.maximum, 0);
    EXPECT_EQ(visual_dbcFind(&table, 7, "M", "NanFactor"), nullptr);
    EXPECT_EQ(visual_dbcFind(&table, 7, "M", "InfOffset"), nullptr);

    const VisualDbcEntry* single = visual_dbcFind(&table, 7, "M", "F");
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->layout.valueType, VISUAL_VALUE_FLOAT);
    uint8_t payload[8] = {};
    const float f = -1.5f;
    // Start bit 32, little-endian, is byte 4. The float's bytes are put there in host order.
    std::memcpy(payload + 4, &f, 4);
    EXPECT_DOUBLE_EQ(visual_realData(payload, 8, single->layout), -1.5);

    const VisualDbcEntry* wide = visual_dbcFind(&table, 8, "D", "Dbl");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->layout.valueType, VISUAL_VALUE_DOUBLE);
    const double d = 1234.25;
    std::memcpy(payload, &d, 8);
    // The factor applies to the IEEE value as well: 1234.25 x 0.5 = 617.125.
    EXPECT_DOUBLE_EQ(visual_realData(payload, 8, wide->layout), 617.125);
    // A type that does not match the signal's size is not taken.
    EXPECT_EQ(visual_dbcFind(&table, 8, "D", "NotFloat")->layout.valueType, VISUAL_VALUE_INTEGER);
}

// Debian's canmatrix test DBCs: messages of the placeholder node
// (j1939.dbc) and IEEE float signals (test_frame_decoding.dbc) decode
// through the engine path as canmatrix decodes them.
TEST_F(VisualDecoder, CanmatrixTestFilesDecodeAsCanmatrixDoes)
{
    const QString script = QString::fromStdString(readFile(std::string(ZAV_TEST_DATA_DIR) + "/canmatrix_files.py"));
    const std::string folder = "/usr/lib/python3/dist-packages/canmatrix/";
    struct File {
        std::string path;
        int channel;
    };
    size_t vectorXxx = 0;
    size_t vectorXxxCompared = 0;
    size_t floats = 0;
    // j1939.dbc is loaded on channel 2 and the decoding test file on channel 3.
    for (const File& file : {File{folder + "j1939.dbc", 2}, File{folder + "tests/test_frame_decoding.dbc", 3}}) {
        // Both files come from the installed python3-canmatrix package, and the test stops if they
        // are absent.
        ASSERT_TRUE(std::filesystem::exists(file.path)) << file.path << " (python3-canmatrix)";
        ASSERT_EQ(visual_dbc_load(file.channel, file.path.c_str()), 1);
        bool ok = false;
        const QString listed = runPython(script, {QString::fromStdString(file.path), QStringLiteral("list")}, &ok);
        ASSERT_TRUE(ok) << listed.toStdString();
        struct Signal {
            uint32_t id;
            bool extended;
            int size;
            std::string message;
            std::string name;
        };
        std::vector<Signal> signalList;
        std::vector<MonitorSignalEntry> entries;
        std::istringstream lines(listed.toStdString());
        Signal signal;
        int extended = 0;
        std::string transmitter;
        // The oracle lists one signal per line: identifier, extended flag, message size in bytes,
        // message name, signal name and transmitter node.
        while (lines >> signal.id >> extended >> signal.size >> signal.message >> signal.name >> transmitter) {
            signal.extended = extended != 0;
            // Keys are cast to uint8_t, so at most 250 entries keep every key unique.
            if (entries.size() >= 250)
                break;
            vectorXxx += transmitter == "Vector__XXX";
            // Registration wants bit 31 for an extended identifier, while decoding below takes the
            // bare identifier and a separate flag.
            const uint32_t dbcId = signal.extended ? (signal.id | 0x80000000u) : signal.id;
            entries.push_back({static_cast<uint8_t>(file.channel), dbcId, signal.message, signal.name,
                               static_cast<uint8_t>(entries.size())});
            signalList.push_back(signal);
        }
        ASSERT_FALSE(entries.empty());
        const std::vector<uint8_t> list = monitorSignalList_encode(entries);
        // The previous file's registrations are dropped, so keys, which index this file's
        // signalList, do not meet stale entries.
        visual_clearSig();
        // Signals whose bits lie outside their message are refused (j1939.dbc
        // has text fields longer than 8 bytes); every other one registers.
        EXPECT_GE(visual_rcv_data_divided_sig(list.data(), list.size(), VISUAL_CMD_DISPLAY_SIGNALS),
                  static_cast<int>(entries.size() * 9 / 10))
            << file.path;

        // Random payloads of every listed message, decoded by both.
        std::mt19937 random(15);
        std::ostringstream input;
        std::vector<std::pair<const Signal*, std::vector<uint8_t>>> frames;
        std::string lastMessage;
        // One set of 20 random payloads is made for each run of consecutive signals of the same
        // message. The payload is sized to the message's length.
        for (const Signal& s : signalList) {
            if (s.message == lastMessage)
                continue;
            lastMessage = s.message;
            for (int round = 0; round < 20; ++round) {
                std::vector<uint8_t> payload(static_cast<size_t>(s.size));
                for (uint8_t& b : payload)
                    b = static_cast<uint8_t>(random());
                input << s.id << ' ' << (s.extended ? 1 : 0) << ' ' << hex(payload) << '\n';
                // Each frame points at the first listed signal of its message. signalList no
                // longer grows, so these pointers stay valid.
                frames.emplace_back(&s, payload);
            }
        }
        const std::string inputPath = zav::platform::DevicePaths::workDir() + "/frames.txt";
        writeFile(inputPath, input.str());
        const QString output = runPython(
            script, {QString::fromStdString(file.path), QStringLiteral("decode"), QString::fromStdString(inputPath)},
            &ok);
        ASSERT_TRUE(ok) << output.toStdString();
        std::istringstream decodedLines(output.toStdString());
        std::vector<VisualDecodedValue> values;
        for (const auto& [message, payload] : frames) {
            std::map<std::string, double> expected;
            std::string name;
            while (decodedLines >> name && name != "--") {
                std::string text;
                decodedLines >> text;
                // strtod takes text such as "nan" that reading a double from the stream would fail
                // on.
                expected[name] = std::strtod(text.c_str(), nullptr);
            }
            ASSERT_TRUE(visual_decodeFrame(VISUAL_TABLE_DISPLAY, message->extended ? 1 : 0, file.channel, message->id,
                                           payload.data(), payload.size(), &values))
                << message->message;
            std::map<std::string, double> decoded;
            for (const VisualDecodedValue& value : values)
                decoded[signalList.at(value.key).name] = value.value;
            for (const auto& [signalName, value] : expected) {
                if (!decoded.count(signalName))
                    continue;  // a multiplexed signal of another page
                floats += message->message == "testFrameFloat";
                vectorXxxCompared += message->extended;  // every j1939.dbc message is Vector__XXX's
                // NaN never compares near anything, so a NaN from the oracle is only checked to be
                // NaN in the engine's value too.
                if (std::isnan(value)) {
                    EXPECT_TRUE(std::isnan(decoded[signalName])) << signalName;
                    continue;
                }
                EXPECT_NEAR(decoded[signalName], value, std::fabs(value) * 1e-9 + 1e-9)
                    << signalName << " of " << message->message << " " << hex(payload);
            }
        }
    }
    // These counts show that the comparisons really passed through the placeholder node's messages
    // and the IEEE float frame.
    EXPECT_GT(vectorXxx, 100u);
    EXPECT_GT(vectorXxxCompared, 1000u);
    EXPECT_GE(floats, 40u);
}

}  // namespace
