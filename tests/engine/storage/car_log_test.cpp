// Car-log record and header encoding, file names and the append path.

#include "engine_test_support.h"

#include "engine/storage/car_log.h"

#include <fcntl.h>

#include <cstring>
#include <random>
#include <set>

using namespace zav::test;

namespace {

std::vector<uint8_t> encode(const S_CANDATA_BASE* record)
{
    std::vector<uint8_t> out(static_cast<size_t>(FS_encodedSize(record->length)));
    const int n = FS_encodeRecord(out.data(), record);
    EXPECT_EQ(n, static_cast<int>(out.size()));
    return out;
}

}  // namespace

TEST(CarLogRecord, EncodesTheDocumentedExampleByteForByte)
{
    S_CANDATA_BASE* record = makeRecord(1, 1700000000, 312500, 2, 0x7E8, {1, 2, 3, 4, 5, 6, 7, 8});
    const std::vector<uint8_t> expected = {0x08, 0x00, 0x00, 0x4E, 0x20, 0x00, 0x02, 0x00, 0x00, 0x07,
                                           0xE8, 1,    2,    3,    4,    5,    6,    7,    8};
    EXPECT_EQ(encode(record), expected);
    FS_freeRecord(record);
}

TEST(CarLogRecord, LengthCodesAndPadding)
{
    struct Case {
        int length;
        uint8_t code;
        int stored;
    };
    const Case cases[] = {{0, 0, 0},    {8, 8, 8},    {9, 9, 12},      {11, 9, 12},    {12, 9, 12},  {13, 10, 16},
                          {15, 10, 16}, {16, 10, 16}, {17, 17, 17},    {20, 11, 20},   {24, 12, 24}, {32, 13, 32},
                          {48, 14, 48}, {64, 15, 64}, {100, 100, 100}, {255, 255, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::vector<uint8_t> payload(static_cast<size_t>(c.length), 0xAB);
        S_CANDATA_BASE* record = makeRecord(1, 1, 0, 0, 1, payload);
        const std::vector<uint8_t> bytes = encode(record);
        EXPECT_EQ(bytes[0], c.code);
        EXPECT_EQ(FS_dlcToLength(bytes[0]), c.stored);
        ASSERT_EQ(static_cast<int>(bytes.size()), 11 + c.stored);
        for (int i = 0; i < c.stored; ++i)
            EXPECT_EQ(bytes[static_cast<size_t>(11 + i)], i < c.length ? 0xAB : 0x00);
        FS_freeRecord(record);
    }
}

TEST(CarLogRecord, TimeIsTheTickIn50MicrosecondUnitsAndWraps)
{
    struct Case {
        int64_t tick;
        uint32_t time;
    };
    // 2^32 x 50 us = 2^32 x 125 / 8 ticks
    const Case cases[] = {{0, 0},
                          {1, 0},
                          {15, 0},
                          {16, 1},
                          {312500, 20000},
                          {(int64_t(1) << 32) * 125 / 8, 0},
                          {(int64_t(1) << 32) * 125 / 8 + 16, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(FS_tickToRecordTime(c.tick), c.time) << c.tick;
        EXPECT_EQ(FS_tickToRecordTime(c.tick), static_cast<uint32_t>(static_cast<int64_t>(c.tick * 3.2 / 50)));
    }
}

TEST(CarLogHeader, FieldsAreBigEndianAtTheirOffsets)
{
    CarLogHeader header{};
    header.vehicleKey = 0xFFFFFFFF;
    header.policyVersion = 0x0102;
    header.recordCount = 0x0A0B0C0D;
    std::memcpy(header.serial, "SN123456789", 11);
    header.startTime = 0x65432100;
    header.dataType = 2;
    uint8_t out[26];
    FS_encodeHeader(out, header);
    const uint8_t expected[26] = {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x0A, 0x0B, 0x0C, 0x0D, 'S',  'N',  '1',
                                  '2',  '3',  '4',  '5',  '6',  '7',  '8',  '9',  0x65, 0x43, 0x21, 0x00, 2};
    EXPECT_EQ(0, std::memcmp(out, expected, sizeof expected));
}

TEST(CarLogTypes, TagsOfEveryDataType)
{
    const std::pair<int, const char*> tags[] = {{1, "CAN"},   {2, "CXCP"},   {3, "J1979"}, {4, "DIAG"},  {5, "ECU"},
                                                {6, "GPS"},   {7, "PWR"},    {8, "SND"},   {9, "THER"},  {10, "ANAL"},
                                                {11, "CN_X"}, {12, "VIDEO"}, {13, "BUSR"}, {15, "LN_X"}, {20, "OUT"}};
    for (const auto& [type, tag] : tags)
        EXPECT_STREQ(FS_typeTag(type), tag);
    for (int type : {0, 14, 16, 19, 21, 255})
        EXPECT_EQ(FS_typeTag(type), nullptr);
}

class CarLogFiles : public EngineTest {};

TEST_F(CarLogFiles, InternalNameCarriesBootCountDateVersionCounterAndTag)
{
    enginePolicy_set(basicPolicy());
    writeFile(host("./rootCount.txt"), "123456");
    mhSys_initValues();
    const int64_t saveTime = 0;
    char path[129];
    ASSERT_EQ(FS_genSaveFileName(1, 0, &saveTime, 100000042, path, 0), 0);
    const std::string name(path);
    ASSERT_EQ(name.rfind("./data/23456_", 0), 0u) << name;
    EXPECT_NE(name.find("_0007_00000042_CAN.bin"), std::string::npos) << name;
    EXPECT_EQ(name.size(), std::string("./data/23456_20261212_133000_0007_00000042_CAN.bin").size());
}

TEST_F(CarLogFiles, NameRefusals)
{
    const int64_t saveTime = 0;
    char path[129];
    EXPECT_EQ(FS_genSaveFileName(1, 0, nullptr, 0, path, 0), -1);
    EXPECT_TRUE(logged("fileName or saveTime is NULL"));
    EXPECT_EQ(FS_genSaveFileName(14, 0, &saveTime, 0, path, 0), -1);
    EXPECT_TRUE(logged("unknown type : 14"));
    // An empty mount-point folder is not a card.
    std::filesystem::create_directories(host("/media/mmc-mmcblk1p1"));
    EXPECT_EQ(FS_genSaveFileName(1, 1, &saveTime, 0, path, 0), -1);
    EXPECT_TRUE(logged(":Error:access"));
}

TEST_F(CarLogFiles, SdNameIsKeptPerTypeUntilTheFilePasses100MiB)
{
    insertSdCard();
    const int64_t saveTime = 0;
    char first[129];
    char again[129];
    ASSERT_EQ(FS_genSaveFileName(1, 1, &saveTime, 0, first, 0), 0);
    ASSERT_EQ(std::string(first).rfind("/media/mmc-mmcblk1p1//", 0), 0u) << first;
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(host(first)).parent_path()));
    ASSERT_EQ(FS_genSaveFileName(1, 1, &saveTime, 5, again, 0), 0);
    EXPECT_STREQ(first, again);

    // Exactly 100 MiB is still extended; one byte more rolls over.
    writeFile(host(first), "x");
    std::filesystem::resize_file(host(first), 104857600);
    ASSERT_EQ(FS_genSaveFileName(1, 1, &saveTime, 6, again, 0), 0);
    EXPECT_STREQ(first, again);
    EXPECT_EQ(Comp_queueLength(), 0u);
    std::filesystem::resize_file(host(first), 104857601);
    ASSERT_EQ(FS_genSaveFileName(1, 1, &saveTime, 7, again, 0), 0);
    EXPECT_STRNE(first, again);
    EXPECT_EQ(Comp_queueLength(), 1u);

    // newFiles asks for a new name for every type.
    char fresh[129];
    ASSERT_EQ(FS_genSaveFileName(1, 1, &saveTime, 8, fresh, 1), 0);
    EXPECT_NE(std::string(fresh).find("_00000008_CAN.bin"), std::string::npos);
}

namespace {

// A car log of `records` 13-byte records (times first, first + 1, ...) whose
// header says `count`.
std::string carLogFile(int type, uint32_t count, int records, uint32_t startTime = 0, int first = 0)
{
    std::string bytes(static_cast<size_t>(FS_headerBytes(type)), '\0');
    CarLogHeader header{};
    header.vehicleKey = 1;
    header.recordCount = count;
    header.startTime = startTime;
    header.dataType = static_cast<uint8_t>(type);
    FS_encodeHeader(reinterpret_cast<uint8_t*>(bytes.data()), header);
    for (int i = first; i < first + records; ++i) {
        S_CANDATA_BASE* record = makeRecord(type, 1, i * 16, 0, static_cast<uint32_t>(i + 1), {1, 2});
        std::vector<uint8_t> encoded(static_cast<size_t>(FS_encodedSize(2)));
        FS_encodeRecord(encoded.data(), record);
        bytes.append(encoded.begin(), encoded.end());
        FS_freeRecord(record);
    }
    return bytes;
}

uint32_t countOf(const std::string& file)
{
    return byteOrder_be32(reinterpret_cast<const uint8_t*>(file.data()) + 6);
}

}  // namespace

TEST_F(CarLogFiles, AppendAddsRecordsAndRaisesTheCount)
{
    writeFile(host("./data/a.bin"), carLogFile(1, 5, 5));
    const std::string buffer = carLogFile(1, 10, 10);
    ASSERT_EQ(FS_appendCarLogData("./data/a.bin", reinterpret_cast<const uint8_t*>(buffer.data()),
                                  static_cast<int>(buffer.size()), 10, 1),
              0);
    const std::string file = readFile(host("./data/a.bin"));
    EXPECT_EQ(countOf(file), 15u);
    EXPECT_EQ(file.size(), carLogFile(1, 5, 5).size() + buffer.size() - 26);
}

TEST_F(CarLogFiles, AppendToACxcpFileSkipsTheLongHeader)
{
    writeFile(host("./data/c.bin"), carLogFile(2, 1, 1));
    const std::string buffer = carLogFile(2, 3, 3);
    ASSERT_EQ(FS_appendCarLogData("./data/c.bin", reinterpret_cast<const uint8_t*>(buffer.data()),
                                  static_cast<int>(buffer.size()), 3, 2),
              0);
    const std::string file = readFile(host("./data/c.bin"));
    EXPECT_EQ(countOf(file), 4u);
    EXPECT_EQ(file.size(), 154u + 4u * 13u);
}

TEST_F(CarLogFiles, AppendRefusalsLeaveNoHalfWrite)
{
    const std::string buffer = carLogFile(1, 2, 2);
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
    EXPECT_EQ(FS_appendCarLogData(nullptr, bytes, 10, 1, 1), -1);
    EXPECT_TRUE(logged("Null pointer access"));
    EXPECT_EQ(FS_appendCarLogData("./data/x.bin", bytes, 0, 1, 1), -1);

    // A file with no records is removed instead of extended.
    writeFile(host("./data/empty.bin"), carLogFile(1, 0, 0));
    EXPECT_EQ(FS_appendCarLogData("./data/empty.bin", bytes, static_cast<int>(buffer.size()), 2, 1), -1);
    EXPECT_FALSE(std::filesystem::exists(host("./data/empty.bin")));
    EXPECT_TRUE(logged("file size is zero"));

    // A full disk: the file stays as it was and the call says so.
    const std::string before = carLogFile(1, 3, 3);
    writeFile(host("./data/full.bin"), before);
    msFile_setWriteGate([](const char*, size_t) { return false; });
    EXPECT_EQ(FS_appendCarLogData("./data/full.bin", bytes, static_cast<int>(buffer.size()), 2, 1), -1);
    msFile_setWriteGate(nullptr);
    EXPECT_EQ(readFile(host("./data/full.bin")), before);
}

// A name as the logger gives its car logs (counter tells files apart).
std::string carLogName(int counter, const char* tag)
{
    char name[64];
    std::snprintf(name, sizeof name, "00042_20261212_133000_0007_%08d_%s.bin", counter, tag);
    return name;
}

TEST(CarLogNames, OnlyTheLoggersOwnNamesAreCarLogs)
{
    const std::pair<const char*, int> cases[] = {
        {"00042_20261212_133000_0007_00000001_CAN.bin", CARLOG_CAN},
        {"./data/99999_20261231_235959_9999_99999999_CXCP.bin", CARLOG_CXCP},
        {"/media/mmc-mmcblk1p1//20261212/00001_20261212_000000_0000_00000000_LN_X.bin", CARLOG_LN_X},
        {"00042_20261212_133000_0007_00000001_CN_X.bin", CARLOG_CN_X},
        {"00042_20261212_133000_0007_00000001_OUT.bin", CARLOG_OUT},
        {"firmware.bin", 0},
        {"my_notes.bin", 0},
        {"a_CAN.bin", 0},
        {"00042_20261212_133000_0007_00000001_CAN.bin.part", 0},
        {"00042_20261212_133000_0007_00000001_CAN.bin.gz", 0},
        {"00042_20261212_133000_0007_00000001_XYZ.bin", 0},
        {"00042_20261212_133000_0007_00000001_.bin", 0},
        {"0042_20261212_133000_0007_00000001_CAN.bin", 0},
        {"00042_2026121a_133000_0007_00000001_CAN.bin", 0},
        {"00042-20261212_133000_0007_00000001_CAN.bin", 0},
        {"00042_20261212_133000_0007_000000001_CAN.bin", 0},
        {"00042_20261212_133000_0007_00000001_CAN.BIN", 0},
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(FS_carLogTypeOfName(name), type) << name;
    EXPECT_EQ(FS_carLogTypeOfName(nullptr), 0);
}

namespace {

// The 11-byte head of a record.
std::vector<uint8_t> head(uint8_t code, uint32_t time, uint8_t info, uint8_t channel, uint32_t id)
{
    std::vector<uint8_t> bytes(11);
    bytes[0] = code;
    byteOrder_putBe32(bytes.data() + 1, time);
    bytes[5] = info;
    bytes[6] = channel;
    byteOrder_putBe32(bytes.data() + 7, id);
    return bytes;
}

}  // namespace

// What the CAN hub and the encoder can write next, after a bus frame at time
// 1000 (and, where given, a record stamped with the session base at 900).
TEST(CarLogRecovery, ARecordIsPlausibleOnlyAsTheHubAndTheEncoderWriteIt)
{
    constexpr uint32_t kLocal = 0xFFFFFFFF;
    struct Case {
        const char* name;
        int type;
        std::vector<uint8_t> head;
        bool plausible;
    };
    const Case cases[] = {
        {"a standard frame later on", CARLOG_CAN, head(8, 1001, 0, 0, 0x123), true},
        {"at the same time", CARLOG_CAN, head(8, 1000, 0, 3, 0x7FF), true},
        {"time goes back", CARLOG_CAN, head(8, 999, 0, 0, 0x123), false},
        {"an older session's record", CARLOG_CAN, head(8, 12, 0, 0, 0x456), false},
        {"the time field wraps", CARLOG_CAN, head(8, 0x10, 0, 0, 0x123), false},  // 1000 is not near the top
        {"far ahead of the last is behind it, modulo 2^32", CARLOG_CAN, head(8, 0x90000000u, 0, 0, 1), false},
        {"an extended frame", CARLOG_CAN, head(8, 1001, 1, 5, 0x1FFFFFFF), true},
        {"an extended identifier above 29 bits", CARLOG_CAN, head(8, 1001, 1, 5, 0x20000000), false},
        {"a standard identifier above 11 bits", CARLOG_CAN, head(8, 1001, 0, 0, 0x800), false},
        {"channel 19", CARLOG_CAN, head(8, 1001, 0, 19, 0x123), false},
        {"a CAN-info kind the hub never stores", CARLOG_CAN, head(8, 1001, 3, 0, 0x123), false},
        {"a local kind, any channel", CARLOG_CAN, head(4, 1001, 2, 200, 0xABCDEF), true},
        {"a local kind outside the CAN log", CARLOG_J1979, head(4, 1001, 2, 0, 1), false},
        {"a CAN FD frame of 64 bytes", CARLOG_CAN, head(15, 1001, 0, 0, 0x123), true},
        {"16 bytes written as themselves", CARLOG_CAN, head(16, 1001, 0, 0, 0x123), false},
        {"a frame longer than CAN FD's", CARLOG_CAN, head(100, 1001, 0, 0, 0x123), false},
        {"a record key (local event on the GPS channel) stamped with the base", CARLOG_CAN, head(8, 950, 0, 6, kLocal),
         true},
        {"a record key earlier than the base's last", CARLOG_CAN, head(8, 899, 0, 6, kLocal), false},
        {"a local event on a bus channel", CARLOG_CAN, head(8, 1001, 0, 3, kLocal), false},
        {"a trigger record (local event on channel 7) in the CXCP log", CARLOG_CXCP, head(8, 900, 0, 7, kLocal), true},
        {"a trigger record in the CAN log", CARLOG_CAN, head(8, 1001, 0, 7, kLocal), false},
        {"a power record in the PWR log", CARLOG_PWR, head(4, 1001, 0, 7, 0x42), true},
        {"a power record in the CAN log", CARLOG_CAN, head(4, 1001, 0, 7, 0), false},
        {"a GPS sample", CARLOG_GPS, head(10, 900, 0, 6, 0), true},
        {"a LIN record: its info byte is a data byte", CARLOG_LN_X, head(9, 1001, 0x5A, 15, 0x3C), true},
        {"a LIN record on channel 19", CARLOG_LN_X, head(9, 1001, 0x5A, 19, 0x3C), false},
        {"an extension module's own record", CARLOG_THER, head(200, 1001, 0x77, 0x99, 0xDEADBEEF), true},
        {"an extension module's record back in time", CARLOG_THER, head(200, 999, 0x77, 0x99, 0xDEADBEEF), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CarLogTimeOrder order{true, 1000, true, 900};
        EXPECT_EQ(FS_recordPlausible(c.type, c.head.data(), order), c.plausible);
    }
    // A file's first record may come at any time, but an all-zero head is
    // what a card leaves in clusters it never wrote.
    EXPECT_TRUE(FS_recordPlausible(CARLOG_CAN, head(0, 0, 0, 0, 1).data(), CarLogTimeOrder{}));
    EXPECT_FALSE(FS_recordPlausible(CARLOG_CAN, head(0, 0, 0, 0, 0).data(), CarLogTimeOrder{}));
    EXPECT_FALSE(FS_recordPlausible(CARLOG_THER, head(0, 0, 0, 0, 0).data(), CarLogTimeOrder{}));

    // The wrap of the time field after 59.65 hours is a step forward.
    CarLogTimeOrder nearTheTop;
    FS_takeRecordTime(head(8, 0xFFFFFF00u, 0, 0, 1).data(), CARLOG_CAN, &nearTheTop);
    EXPECT_TRUE(FS_recordPlausible(CARLOG_CAN, head(8, 0x10, 0, 0, 2).data(), nearTheTop));
    EXPECT_FALSE(FS_recordPlausible(CARLOG_CAN, head(8, 0xFFFFFE00u, 0, 0, 2).data(), nearTheTop));
}

namespace {

// Files as a cut leaves them, and what the recovery must leave.
struct LaidFile {
    std::string name;  // in the case's folder
    std::string bytes;
};

struct RecoveryCase {
    std::string what;
    std::vector<LaidFile> before;
    std::vector<LaidFile> after;  // every file of the case afterwards; the others are gone
    std::string line;             // in the recovery's log ("" for none)
    bool readable = true;         // its car logs are the logger's: the reader accepts them
};

std::string bytesOf(uint32_t seed, size_t length)
{
    std::mt19937 random(seed);
    std::string bytes(length, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

// The records of a car log, its header left off.
std::string recordsOf(const std::string& file, int type = CARLOG_CAN)
{
    return file.substr(static_cast<size_t>(FS_headerBytes(type)));
}

// The gzip archive the compressor makes of bytes.
std::string archiveOf(const std::string& bytes)
{
    const std::string scratch = "./data/scratch.bin";
    const std::string host = zav::platform::DevicePaths::map(scratch);
    std::ofstream(host, std::ios::binary) << bytes;
    EXPECT_EQ(Comp_makeCompressFile(scratch.c_str()), 0);
    std::ifstream in(host + ".gz", std::ios::binary);
    const std::string archive(std::istreambuf_iterator<char>(in), {});
    std::filesystem::remove(host + ".gz");
    return archive;
}

// Every case of a medium, each a session of its own (its own start time and
// names), so that the reader's check across files holds.
std::vector<RecoveryCase> recoveryCases()
{
    constexpr size_t kRecord = 13;  // 11-byte head, 2-byte payload
    const std::string marker = kCarLogExtendingSuffix;
    std::vector<RecoveryCase> cases;
    auto add = [&](const std::string& what, auto laid, auto left, const std::string& line, bool readable = true) {
        const auto session = static_cast<uint32_t>(cases.size() + 1);
        const std::string name = carLogName(static_cast<int>(session), "CAN");
        cases.push_back({what, laid(name, session), left(name, session), line, readable});
    };
    using Files = std::vector<LaidFile>;
    // An extension cut: the file beside its marker.
    auto extension = [&](const std::string& what, auto laid, auto left, const std::string& line) {
        add(
            what,
            [&](const std::string& name, uint32_t session) {
                return Files{{name, laid(session)}, {name + marker, ""}};
            },
            [&](const std::string& name, uint32_t session) {
                return Files{{name, left(session)}};
            },
            line);
    };
    auto good = [](uint32_t count, int records, uint32_t session) {
        return carLogFile(CARLOG_CAN, count, records, session);
    };
    // An older session's records, as a deleted car log leaves them in a
    // cluster the card gives the file.
    const std::string stale = recordsOf(carLogFile(CARLOG_CAN, 60, 60, 0, 3));

    extension(
        "records appended, the count not raised", [&](uint32_t s) { return good(5, 8, s); },
        [&](uint32_t s) { return good(8, 8, s); }, "header said 5 records, file holds 8 whole records; count set to 8");
    extension(
        "the last record torn in its payload",
        [&](uint32_t s) { return good(5, 8, s).substr(0, 26 + 7 * kRecord + 12); },
        [&](uint32_t s) { return good(7, 7, s); },
        "header said 5 records, file holds 7 whole records; 12 bytes after them cut off; count set to 7");
    extension(
        "the last record torn in its head", [&](uint32_t s) { return good(5, 8, s).substr(0, 26 + 7 * kRecord + 5); },
        [&](uint32_t s) { return good(7, 7, s); }, "; 5 bytes after them cut off; count set to 7");
    extension(
        "nothing appended yet", [&](uint32_t s) { return good(5, 5, s); }, [&](uint32_t s) { return good(5, 5, s); },
        "");
    extension(
        "the count raised, the marker not yet removed", [&](uint32_t s) { return good(8, 8, s); },
        [&](uint32_t s) { return good(8, 8, s); }, "");
    extension(
        "every appended record torn", [&](uint32_t s) { return good(0, 1, s).substr(0, 30); },
        [&](uint32_t s) { return good(0, 0, s); }, "header said 0 records, file holds 0 whole records; 4 bytes");
    extension(
        "zeros after the last whole record", [&](uint32_t s) { return good(100, 100, s) + std::string(1100, '\0'); },
        [&](uint32_t s) { return good(100, 100, s); },
        "header said 100 records, file holds 100 whole records; 1100 bytes after them cut off; count set to 100");
    extension(
        "random bytes after the last whole record", [&](uint32_t s) { return good(100, 100, s) + bytesOf(s, 2000); },
        [&](uint32_t s) { return good(100, 100, s); }, "; 2000 bytes after them cut off; count set to 100");
    extension(
        "records appended, then zeros", [&](uint32_t s) { return good(100, 120, s) + std::string(1100, '\0'); },
        [&](uint32_t s) { return good(120, 120, s); },
        "header said 100 records, file holds 120 whole records; 1100 bytes after them cut off; count set to 120");
    extension(
        "an older session's records after the last whole record", [&](uint32_t s) { return good(100, 100, s) + stale; },
        [&](uint32_t s) { return good(100, 100, s); }, "; 780 bytes after them cut off; count set to 100");
    extension(
        "an older session's records, off the record boundary",
        [&](uint32_t s) { return good(90, 100, s) + stale.substr(5); }, [&](uint32_t s) { return good(100, 100, s); },
        "header said 90 records, file holds 100 whole records; 775 bytes after them cut off");
    add(
        "a CXCP file's records after its long header",
        [&](const std::string& name, uint32_t s) {
            const std::string cxcp = name.substr(0, name.size() - 7) + "CXCP.bin";
            return Files{{cxcp, carLogFile(CARLOG_CXCP, 1, 3, s)}, {cxcp + marker, ""}};
        },
        [&](const std::string& name, uint32_t s) {
            return Files{{name.substr(0, name.size() - 7) + "CXCP.bin", carLogFile(CARLOG_CXCP, 3, 3, s)}};
        },
        "header said 1 records, file holds 3 whole records; count set to 3");

    // A new file cut before its rename: <name>.part.
    const std::string part = kSaveFileTemporarySuffix;
    auto newFile = [&](const std::string& what, auto laid, auto left, const std::string& line) {
        add(
            what,
            [&](const std::string& name, uint32_t s) {
                return Files{{name + part, laid(s)}};
            },
            [&](const std::string& name, uint32_t s) {
                const std::string bytes = left(s);
                return bytes.empty() ? Files{} : Files{{name, bytes}};
            },
            line);
    };
    newFile(
        "a whole new file", [&](uint32_t s) { return good(100, 100, s); },
        [&](uint32_t s) { return good(100, 100, s); },
        "a new file cut before its rename, whole (100 records): put in place");
    newFile(
        "a torn new file", [&](uint32_t s) { return good(100, 100, s).substr(0, 26 + 40 * kRecord + 7); },
        [&](uint32_t s) { return good(40, 40, s); },
        "a new file cut before its rename: header said 100 records, file holds 40 whole records; 7 bytes after them "
        "cut off; count set to 40; put in place");
    newFile(
        "a new file's size on the card before its data: zeros",
        [&](uint32_t s) { return good(100, 40, s) + std::string(60 * kRecord, '\0'); },
        [&](uint32_t s) { return good(40, 40, s); }, "file holds 40 whole records; 780 bytes after them cut off");
    newFile(
        "an older session's records after a new file's count", [&](uint32_t s) { return good(100, 100, s) + stale; },
        [&](uint32_t s) { return good(100, 100, s); }, "file holds 100 whole records; 780 bytes after them cut off");
    newFile(
        "a new file with only its header", [&](uint32_t s) { return good(100, 0, s); }, [](uint32_t) { return ""; },
        "a new file cut before its rename, nothing whole in it: removed");
    newFile(
        "a new file's header on the card, its records not: zeros",
        [&](uint32_t s) { return good(100, 0, s) + std::string(100 * kRecord, '\0'); }, [](uint32_t) { return ""; },
        "nothing whole in it: removed");
    newFile(
        "a new file all zeros", [](uint32_t) { return std::string(1326, '\0'); }, [](uint32_t) { return ""; },
        "nothing whole in it: removed");
    newFile(
        "a new file shorter than a header", [](uint32_t) { return std::string(10, '\x01'); },
        [](uint32_t) { return ""; }, "nothing whole in it: removed");
    add(
        "a new file whose name another file has",
        [&](const std::string& name, uint32_t s) {
            return Files{{name, good(10, 10, s)}, {name + part, good(20, 20, s)}};
        },
        [&](const std::string& name, uint32_t s) {
            return Files{{name, good(10, 10, s)}, {name + part, good(20, 20, s)}};
        },
        "exists: left as it is");

    // Compression: <name>.gz beside <name>, or <name>.gz.part.
    auto archived = [&](const std::string& what, auto archive, bool whole, const std::string& line) {
        add(
            what,
            [&](const std::string& name, uint32_t s) {
                return Files{{name, good(100, 100, s)}, {name + ".gz", archive(good(100, 100, s))}};
            },
            [&](const std::string& name, uint32_t s) {
                return whole ? Files{{name + ".gz", archiveOf(good(100, 100, s))}} : Files{{name, good(100, 100, s)}};
            },
            line);
    };
    archived(
        "a whole archive beside its car log", [](const std::string& bytes) { return archiveOf(bytes); }, true,
        "reads whole: removed");
    const std::string big = good(200000, 200000, 0);  // 2.6 MB: three gzip members
    const std::string bigArchive = archiveOf(big);
    add(
        "a whole archive of several members beside its car log",
        [&](const std::string& name, uint32_t) {
            return Files{{name, big}, {name + ".gz", bigArchive}};
        },
        [&](const std::string& name, uint32_t) {
            return Files{{name + ".gz", bigArchive}};
        },
        "reads whole: removed");
    archived(
        "the archive of another file of the same size",
        [](const std::string& bytes) {
            std::string other = bytes;
            other[bytes.size() / 2] ^= 0x01;
            return archiveOf(other);
        },
        false, ".gz: does not read whole");
    archived(
        "a cut archive beside its car log",
        [](const std::string& bytes) {
            const std::string archive = archiveOf(bytes);
            return archive.substr(0, archive.size() - 6);
        },
        false, ".gz: does not read whole: removed (its car log stays and is compressed again)");
    archived(
        "an archive whose check does not hold",
        [](const std::string& bytes) {
            std::string archive = archiveOf(bytes);
            archive[archive.size() - 8] ^= 0x01;  // the CRC-32 of its member
            return archive;
        },
        false, ".gz: does not read whole");
    archived(
        "zeros after a whole archive",
        [](const std::string& bytes) { return archiveOf(bytes) + std::string(512, '\0'); }, false,
        ".gz: does not read whole");
    add(
        "a compression cut before its rename",
        [&](const std::string& name, uint32_t s) {
            return Files{{name, good(10, 10, s)}, {name + kCompressedTemporarySuffix, "\x1f\x8b"}};
        },
        [&](const std::string& name, uint32_t s) {
            return Files{{name, good(10, 10, s)}};
        },
        ".gz.part: a compression cut before its rename, removed (its car log stays)");
    add(
        "a car log shorter than a header",
        [](const std::string& name, uint32_t) {
            return Files{{name, std::string(25, '\0')}};
        },
        [](const std::string&, uint32_t) { return Files{}; }, " holds 25 bytes, less than a header: removed");

    // Files the logger did not write stay as they are, whatever lies beside
    // them.
    add(
        "a driver's own files",
        [&](const std::string&, uint32_t s) {
            return Files{{"my_notes.bin.part", bytesOf(s, 700)}, {"firmware.bin", bytesOf(s + 1, 900)},
                         {"firmware.bin.extending", ""},         {"firmware.bin.gz", bytesOf(s + 2, 90)},
                         {"a_CAN.bin.part", good(3, 3, s)},      {"notes.txt", ""}};
        },
        [&](const std::string&, uint32_t s) {
            return Files{{"my_notes.bin.part", bytesOf(s, 700)}, {"firmware.bin", bytesOf(s + 1, 900)},
                         {"firmware.bin.extending", ""},         {"firmware.bin.gz", bytesOf(s + 2, 90)},
                         {"a_CAN.bin.part", good(3, 3, s)},      {"notes.txt", ""}};
        },
        "", false);
    add(
        "a car log's name on a file of another kind",
        [](const std::string& name, uint32_t s) {
            const std::string other = carLogFile(CARLOG_GPS, 3, 3, s) + bytesOf(s, 100);
            return Files{{name, other}, {name + kCarLogExtendingSuffix, ""}};
        },
        [](const std::string& name, uint32_t s) {
            const std::string other = carLogFile(CARLOG_GPS, 3, 3, s) + bytesOf(s, 100);
            return Files{{name, other}, {name + kCarLogExtendingSuffix, ""}};
        },
        "its header is not one of a CAN car log: left as it is", false);
    return cases;
}

}  // namespace

// A cut leaves files as a kill (the page cache's bytes) or a cut supply on a
// FAT card (a size that reached the card before its data: zeros, random
// bytes, an older car log's records) leaves them. After the recovery every
// record that was whole is kept once, nothing else is kept, every file the
// logger did not write is as it was, and the independent reader accepts every
// car log; the same on both media.
TEST_F(CarLogFiles, RecoveryKeepsEveryWholeRecordAndOnlyWholeRecords)
{
    insertSdCard();
    const std::vector<RecoveryCase> cases = recoveryCases();
    const std::string media[] = {"./data/", "/media/mmc-mmcblk1p1//20261212/"};
    for (const std::string& folder : media)
        for (const RecoveryCase& c : cases)
            for (const LaidFile& file : c.before)
                writeFile(host(folder + file.name), file.bytes);
    // Another device's car logs on the card are not this logger's to mend.
    const std::string otherDevice = "/media/mmc-mmcblk1p1/AB123456789/20261212/" + carLogName(1, "CAN") + ".part";
    writeFile(host(otherDevice), carLogFile(CARLOG_CAN, 100, 40, 1));
    clearLog();
    FS_recoverCarLogFolder("./data");
    FS_recoverCardCarLogs();

    std::vector<std::string> carLogs;
    int recompressions = 0;
    for (const std::string& folder : media) {
        // Nothing but what the cases leave.
        std::set<std::string> expected;
        for (const RecoveryCase& c : cases)
            for (const LaidFile& file : c.after)
                expected.insert(file.name);
        std::set<std::string> present;
        for (const auto& entry : std::filesystem::directory_iterator(host(folder)))
            if (entry.is_regular_file())
                present.insert(entry.path().filename().string());
        EXPECT_EQ(present, expected);
        for (const RecoveryCase& c : cases) {
            SCOPED_TRACE(folder + ": " + c.what);
            std::set<std::string> names;
            for (const LaidFile& file : c.before)
                names.insert(file.name);
            for (const LaidFile& file : c.after) {
                names.erase(file.name);
                ASSERT_TRUE(std::filesystem::exists(host(folder + file.name))) << file.name << " is gone";
                EXPECT_TRUE(readFile(host(folder + file.name)) == file.bytes) << file.name << " is not as expected";
                if (c.readable && FS_carLogTypeOfName(file.name.c_str()))
                    carLogs.push_back(host(folder + file.name));
            }
            for (const std::string& name : names)
                EXPECT_FALSE(std::filesystem::exists(host(folder + name))) << name << " stayed";
            if (!c.line.empty()) {
                EXPECT_TRUE(logged(c.line)) << c.line;
            }
            // An archive that went leaves its car log to be compressed again.
            for (const LaidFile& file : c.before)
                recompressions += endsWith(file.name, ".bin.gz") &&
                                          FS_carLogTypeOfName(file.name.substr(0, file.name.size() - 3).c_str()) &&
                                          names.count(file.name)
                                      ? 1
                                      : 0;
        }
    }
    EXPECT_EQ(readFile(host(otherDevice)), carLogFile(CARLOG_CAN, 100, 40, 1));
    EXPECT_EQ(static_cast<int>(Comp_queueLength()), recompressions);
    EXPECT_EQ(carLogErrors(readCarLogs(carLogs, {})), "");

    // A second start finds nothing more to do.
    EXPECT_EQ(FS_recoverCarLogFolder("./data"), 0);
    EXPECT_EQ(FS_recoverCardCarLogs(), 0);
}

// A card file whose last extension was cut is repaired before it grows again.
TEST_F(CarLogFiles, AnAppendRepairsTheFileFirstWhenAnEarlierExtensionWasCut)
{
    const std::string path = "./data/" + carLogName(1, "CAN");
    const std::string marker = path + kCarLogExtendingSuffix;
    writeFile(host(path), carLogFile(1, 5, 8) + std::string(4, '\x08'));
    writeFile(host(marker), "");
    const std::string buffer = carLogFile(1, 3, 3, 0, 8);
    ASSERT_EQ(FS_appendCarLogData(path.c_str(), reinterpret_cast<const uint8_t*>(buffer.data()),
                                  static_cast<int>(buffer.size()), 3, 1),
              0);
    const std::string file = readFile(host(path));
    EXPECT_EQ(file, carLogFile(1, 11, 11));
    EXPECT_FALSE(std::filesystem::exists(host(marker)));
    EXPECT_EQ(logCount("header said 5 records, file holds 8 whole records; 4 bytes after them cut off"), 1);

    // A failed extension leaves the file as it was, and no marker.
    msFile_setWriteGate([](const char*, size_t) { return false; });
    EXPECT_EQ(FS_appendCarLogData(path.c_str(), reinterpret_cast<const uint8_t*>(buffer.data()),
                                  static_cast<int>(buffer.size()), 3, 1),
              -1);
    msFile_setWriteGate(nullptr);
    EXPECT_EQ(readFile(host(path)), file);
    EXPECT_FALSE(std::filesystem::exists(host(marker)));

    // A file of another kind under a car log's name is not extended.
    writeFile(host(path), carLogFile(CARLOG_GPS, 5, 8));
    writeFile(host(marker), "");
    EXPECT_EQ(FS_appendCarLogData(path.c_str(), reinterpret_cast<const uint8_t*>(buffer.data()),
                                  static_cast<int>(buffer.size()), 3, 1),
              -1);
    EXPECT_EQ(readFile(host(path)), carLogFile(CARLOG_GPS, 5, 8));
    EXPECT_TRUE(logged("its header is not one of a CAN car log: left as it is"));
}
