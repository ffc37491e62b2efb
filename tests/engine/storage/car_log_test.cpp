// Car-log record and header encoding, file names and the append path (the
// repair it runs first is tested with the recovery).

#include "car_log_fixtures.h"

#include "engine/storage/car_log.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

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

// A card pulled while card files are named: the mount point it left is
// never made again (a folder there with the logger's files in it would be
// taken for the card). The card leaves and comes back by renames of its
// folder, as the desktop's stand-in moves it; each coming back fails when a
// folder with something in it stands at the mount point.
TEST_F(CarLogFiles, APulledCardsMountPointIsNeverMadeAgain)
{
    insertSdCard();
    const std::string mount = host("/media/mmc-mmcblk1p1");
    const std::string away = host("/dev/mmcblk1p1");
    std::filesystem::create_directories(std::filesystem::path(away).parent_path());
    std::atomic<bool> done{false};
    int remade = 0;  // written by the puller, read after its join
    std::thread puller([&] {
        for (int i = 0; i < 20000 && remade == 0; ++i) {
            if (std::rename(mount.c_str(), away.c_str()) != 0 || std::rename(away.c_str(), mount.c_str()) != 0)
                ++remade;
        }
        done = true;
    });
    const int64_t saveTime = 0;
    char path[129];
    for (uint32_t counter = 0; !done; ++counter)
        FS_genSaveFileName(CARLOG_CAN, 1, &saveTime, counter, path, 1);
    puller.join();
    EXPECT_EQ(remade, 0);
}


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

// A card file is extended only while its name and its marker's hold the
// logger's own files: whatever else stands there (a link to a user's file,
// a FIFO, a folder, a second link) is neither written nor waited on, and the
// type's card file ends, so that the write-out goes into a new file.
TEST_F(CarLogFiles, AnAppendExtendsOnlyTheLoggersOwnFile)
{
    insertSdCard();
    const int64_t saveTime = 0;
    const std::string buffer = carLogFile(1, 3, 3, 0, 8);
    const std::string user = host("./user/notes.bin");
    struct Case {
        const char* what;
        bool onMarker;  // the entry stands under the marker's name, the file is the logger's
        std::function<void(const std::string& hostPath)> lay;
        const char* line;
    };
    const Case cases[] = {
        {"a link to a user's file", false,
         [&](const std::string& at) {
             writeFile(user, carLogFile(1, 5, 5));
             std::filesystem::create_symlink(user, at);
         },
         "a symbolic link, not a file the logger wrote"},
        {"a second link of a user's file", false,
         [&](const std::string& at) {
             writeFile(user, carLogFile(1, 5, 5));
             std::filesystem::create_hard_link(user, at);
         },
         "a file with another link, not a file the logger wrote"},
        {"a FIFO", false, [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); },
         "a FIFO, not a file the logger wrote"},
        {"a FIFO as its marker", true, [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); },
         ".extending: a FIFO, not a file the logger wrote"},
        {"a folder as its marker", true, [](const std::string& at) { std::filesystem::create_directories(at); },
         ".extending: a folder, not a file the logger wrote"},
        {"a link as its marker", true,
         [&](const std::string& at) {
             writeFile(user, "a user's text");
             std::filesystem::create_symlink(user, at);
         },
         ".extending: a symbolic link, not a file the logger wrote"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(host("./user"));
        FS_clearNameCache();
        clearLog();
        char path[129];
        ASSERT_EQ(FS_genSaveFileName(CARLOG_CAN, 1, &saveTime, 0, path, 0), 0);
        std::filesystem::remove_all(host(path));
        std::filesystem::remove_all(host(std::string(path) + kCarLogExtendingSuffix));
        const std::string at = host(std::string(path) + (c.onMarker ? kCarLogExtendingSuffix : ""));
        if (c.onMarker)
            writeFile(host(path), carLogFile(1, 5, 5));
        c.lay(at);
        const std::string before = c.onMarker ? readFile(host(path)) : readFile(user);
        EXPECT_EQ(FS_appendCarLogData(path, reinterpret_cast<const uint8_t*>(buffer.data()),
                                      static_cast<int>(buffer.size()), 3, CARLOG_CAN),
                  -1);
        EXPECT_TRUE(logged(c.line));
        EXPECT_TRUE(logged("left as it is; the next write-out of type 1 begins a new file"));
        EXPECT_EQ(c.onMarker ? readFile(host(path)) : readFile(user), before);
        if (!c.onMarker && std::filesystem::exists(user)) {
            EXPECT_EQ(readFile(user), carLogFile(1, 5, 5));
        }
        // The next write-out of the type goes into a new file.
        char next[129];
        ASSERT_EQ(FS_genSaveFileName(CARLOG_CAN, 1, &saveTime, 1, next, 0), 0);
        EXPECT_STRNE(next, path);
    }
}
