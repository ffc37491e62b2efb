// Car-log record and header encoding, file names and the append path.

#include "engine_test_support.h"

#include "engine/storage/car_log.h"

#include <fcntl.h>

#include <cstring>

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

// What a cut of an extension leaves beside its marker, and what the recovery
// makes of it: the count set to the whole records present, a torn last
// record cut off, one line per file it changed; the independent reader
// then accepts every file.
TEST_F(CarLogFiles, RecoveryMakesAFileWhoseExtensionWasCutAgreeWithItsRecords)
{
    // Each file a session of its own (start times 1, 2, ...).
    const std::string eight = carLogFile(1, 5, 8, 1);  // records appended, the count not yet raised
    const size_t record = 13;                          // 11-byte head, 2-byte payload
    struct Case {
        const char* name;
        std::string file;
        uint32_t count;  // after the recovery
        size_t size;
        bool changed;
    };
    const Case cases[] = {
        {"records appended, count not raised", eight, 8, 26 + 8 * record, true},
        {"last record torn in its payload", carLogFile(1, 5, 8, 2).substr(0, 26 + 7 * record + 12), 7, 26 + 7 * record,
         true},
        {"last record torn in its head", carLogFile(1, 5, 8, 3).substr(0, 26 + 7 * record + 5), 7, 26 + 7 * record,
         true},
        {"nothing appended yet", carLogFile(1, 5, 5, 4), 5, 26 + 5 * record, false},
        {"count raised, marker not yet removed", carLogFile(1, 8, 8, 5), 8, 26 + 8 * record, false},
        {"a CXCP file, records after its long header", carLogFile(2, 1, 3, 6), 3, 154 + 3 * record, true},
        {"all appended records torn", carLogFile(1, 0, 1, 7).substr(0, 30), 0, 26, true},
    };
    std::vector<std::string> paths;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string path = "./data/" + std::to_string(i) + (c.size > 154 ? "_CXCP.bin" : "_CAN.bin");
        writeFile(host(path), c.file);
        writeFile(host(path + kCarLogExtendingSuffix), "");
        paths.push_back(path);
    }
    clearLog();
    EXPECT_EQ(FS_recoverCarLogFolder("./data"), 5);
    EXPECT_EQ(logCount("FS_repairCarLog"), 5);
    EXPECT_TRUE(logged("header said 5 records, file holds 8 whole records; count set to 8"));
    EXPECT_TRUE(logged("file holds 7 whole records and 12 bytes of a torn one (cut off); count set to 7"));
    std::vector<std::string> hostPaths;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string file = readFile(host(paths[i]));
        EXPECT_EQ(countOf(file), cases[i].count);
        EXPECT_EQ(file.size(), cases[i].size);
        EXPECT_FALSE(std::filesystem::exists(host(paths[i] + kCarLogExtendingSuffix)));
        hostPaths.push_back(host(paths[i]));
    }
    EXPECT_EQ(carLogErrors(readCarLogs(hostPaths, {})), "");
}

TEST_F(CarLogFiles, RecoveryRemovesUnfinishedNewFilesAndCarLogsShorterThanAHeader)
{
    struct Case {
        const char* name;
        size_t bytes;
        bool kept;
    };
    const Case cases[] = {
        {"a_CAN.bin.part", 300, false},   {"b_CAN.bin", 0, false}, {"c_CXCP.bin", 100, false},
        {"d_LN_X.bin", 25, false},        {"e_CAN.bin", 26, true}, {"f_CXCP.bin", 154, true},
        {"notes.txt", 0, true},           {"g.bin", 3, true},      {"h_CAN.bin.gz", 0, true},
        {"e_CAN.bin.gz.part", 40, false},
    };
    for (const Case& c : cases)
        writeFile(host(std::string("./data/") + c.name), std::string(c.bytes, '\0'));
    clearLog();
    EXPECT_EQ(FS_recoverCarLogFolder("./data"), 5);
    for (const Case& c : cases)
        EXPECT_EQ(std::filesystem::exists(host(std::string("./data/") + c.name)), c.kept) << c.name;
    EXPECT_EQ(logCount("FS_recoverCarLogs"), 5);
    EXPECT_TRUE(logged("./data/a_CAN.bin.part: a new file cut before its rename, removed"));
    EXPECT_TRUE(logged("./data/c_CXCP.bin holds 100 bytes, less than a header: removed"));
    EXPECT_TRUE(logged("./data/e_CAN.bin.gz.part: a compression cut before its rename, removed (its car log stays)"));
}

// A card file whose last extension was cut is repaired before it grows again.
TEST_F(CarLogFiles, AnAppendRepairsTheFileFirstWhenAnEarlierExtensionWasCut)
{
    writeFile(host("./data/a_CAN.bin"), carLogFile(1, 5, 8) + std::string(4, '\x08'));
    writeFile(host("./data/a_CAN.bin" + std::string(kCarLogExtendingSuffix)), "");
    const std::string buffer = carLogFile(1, 3, 3, 0, 8);
    ASSERT_EQ(FS_appendCarLogData("./data/a_CAN.bin", reinterpret_cast<const uint8_t*>(buffer.data()),
                                  static_cast<int>(buffer.size()), 3, 1),
              0);
    const std::string file = readFile(host("./data/a_CAN.bin"));
    EXPECT_EQ(countOf(file), 11u);
    EXPECT_EQ(file.size(), 26u + 11u * 13u);
    EXPECT_FALSE(std::filesystem::exists(host("./data/a_CAN.bin" + std::string(kCarLogExtendingSuffix))));
    EXPECT_EQ(logCount("header said 5 records, file holds 8 whole records and 4 bytes of a torn one"), 1);

    // A failed extension leaves the file as it was, and no marker.
    msFile_setWriteGate([](const char*, size_t) { return false; });
    EXPECT_EQ(FS_appendCarLogData("./data/a_CAN.bin", reinterpret_cast<const uint8_t*>(buffer.data()),
                                  static_cast<int>(buffer.size()), 3, 1),
              -1);
    msFile_setWriteGate(nullptr);
    EXPECT_EQ(readFile(host("./data/a_CAN.bin")), file);
    EXPECT_FALSE(std::filesystem::exists(host("./data/a_CAN.bin" + std::string(kCarLogExtendingSuffix))));
}
