// Car-log record and header encoding and file names.

#include "car_log_fixtures.h"

#include "engine/storage/car_log.h"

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

// The record's time field comes from tick 312500, which the time test maps to 20000; the payload
// is 8 bytes, so its length byte carries no padding.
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
    // Each case gives a payload length, the length byte the encoder must write, and how many
    // payload bytes it then stores.
    struct Case {
        int length;
        uint8_t code;
        int stored;
    };
    // Lengths up to 8 are stored as they are. Lengths 9 to 12 share code 9 and are padded to 12;
    // 13 to 16 share code 10 and are padded to 16. Lengths with no code of their own, such as 17,
    // 100 and 255, are written as their own value.
    const Case cases[] = {{0, 0, 0},    {8, 8, 8},    {9, 9, 12},      {11, 9, 12},    {12, 9, 12},  {13, 10, 16},
                          {15, 10, 16}, {16, 10, 16}, {17, 17, 17},    {20, 11, 20},   {24, 12, 24}, {32, 13, 32},
                          {48, 14, 48}, {64, 15, 64}, {100, 100, 100}, {255, 255, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // Every payload byte is 0xAB, so any zero in the stored area can only be padding.
        std::vector<uint8_t> payload(static_cast<size_t>(c.length), 0xAB);
        S_CANDATA_BASE* record = makeRecord(1, 1, 0, 0, 1, payload);
        const std::vector<uint8_t> bytes = encode(record);
        EXPECT_EQ(bytes[0], c.code);
        EXPECT_EQ(FS_dlcToLength(bytes[0]), c.stored);
        // An encoded record is an 11-byte head plus the stored length. For example, length 11 is
        // stored as 12 bytes, so the record is 23 bytes.
        ASSERT_EQ(static_cast<int>(bytes.size()), 11 + c.stored);
        for (int i = 0; i < c.stored; ++i)
            EXPECT_EQ(bytes[static_cast<size_t>(11 + i)], i < c.length ? 0xAB : 0x00);
        FS_freeRecord(record);
    }
}

TEST(CarLogRecord, TimeIsTheTickIn50MicrosecondUnitsAndWraps)
{
    // Each case pairs a tick with the 32-bit record time it must become.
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
        // This cross-checks each case against the plain formula: multiply by 3.2, divide by 50,
        // truncate to 64 bits, then keep the low 32 bits. The last step is what makes the
        // wrap-around case come out as 0.
        EXPECT_EQ(FS_tickToRecordTime(c.tick), static_cast<uint32_t>(static_cast<int64_t>(c.tick * 3.2 / 50)));
    }
}

TEST(CarLogHeader, FieldsAreBigEndianAtTheirOffsets)
{
    // The header is zero-initialised, so any field the test does not set encodes as zeros.
    CarLogHeader header{};
    header.vehicleKey = 0xFFFFFFFF;
    header.policyVersion = 0x0102;
    header.recordCount = 0x0A0B0C0D;
    std::memcpy(header.serial, "SN123456789", 11);
    header.startTime = 0x65432100;
    header.dataType = 2;
    uint8_t out[26];
    FS_encodeHeader(out, header);
    // Fields are laid out in order and big-endian: key at offset 0, policy version at 4, record
    // count at 6, the 11-byte serial at 10 with no terminator, start time at 21, and the data type
    // as the single byte at 25.
    const uint8_t expected[26] = {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x0A, 0x0B, 0x0C, 0x0D, 'S',  'N',  '1',
                                  '2',  '3',  '4',  '5',  '6',  '7',  '8',  '9',  0x65, 0x43, 0x21, 0x00, 2};
    EXPECT_EQ(0, std::memcmp(out, expected, sizeof expected));
}

TEST(CarLogTypes, TagsOfEveryDataType)
{
    // Type 14 and types 16 to 19 have no tag; only 20 is accepted above 15.
    const std::pair<int, const char*> tags[] = {{1, "CAN"},   {2, "CXCP"},   {3, "J1979"}, {4, "DIAG"},  {5, "ECU"},
                                                {6, "GPS"},   {7, "PWR"},    {8, "SND"},   {9, "THER"},  {10, "ANAL"},
                                                {11, "CN_X"}, {12, "VIDEO"}, {13, "BUSR"}, {15, "LN_X"}, {20, "OUT"}};
    for (const auto& [type, tag] : tags)
        EXPECT_STREQ(FS_typeTag(type), tag);
    // Types with no tag give a null pointer rather than an empty string.
    for (int type : {0, 14, 16, 19, 21, 255})
        EXPECT_EQ(FS_typeTag(type), nullptr);
}

class CarLogFiles : public EngineTest {};

TEST_F(CarLogFiles, InternalNameCarriesBootCountDateVersionCounterAndTag)
{
    enginePolicy_set(basicPolicy());
    // The boot count file holds 123456, but the name keeps only its last five digits, 23456.
    writeFile(host("./rootCount.txt"), "123456");
    mhSys_initValues();
    const int64_t saveTime = 0;
    char path[129];
    // The counter 100000042 appears as 00000042, so only its low eight digits reach the name.
    ASSERT_EQ(FS_genSaveFileName(1, 0, &saveTime, 100000042, path, 0), 0);
    const std::string name(path);
    ASSERT_EQ(name.rfind("./data/23456_", 0), 0u) << name;
    EXPECT_NE(name.find("_0007_00000042_CAN.bin"), std::string::npos) << name;
    // Date and time depend on the fixture's clock, so only the length of the name is checked
    // against a sample name.
    EXPECT_EQ(name.size(), std::string("./data/23456_20261212_133000_0007_00000042_CAN.bin").size());
}

TEST_F(CarLogFiles, NameRefusals)
{
    const int64_t saveTime = 0;
    char path[129];
    // A null saveTime is refused before any other argument is looked at.
    EXPECT_EQ(FS_genSaveFileName(1, 0, nullptr, 0, path, 0), -1);
    EXPECT_TRUE(logged("fileName or saveTime is NULL"));
    // Type 14 has no tag, so no name can be built for it.
    EXPECT_EQ(FS_genSaveFileName(14, 0, &saveTime, 0, path, 0), -1);
    EXPECT_TRUE(logged("unknown type : 14"));
    // An empty mount-point folder is not a card.
    std::filesystem::create_directories(host("/media/mmc-mmcblk1p1"));
    // Card type 1 is refused because nothing in the mount folder marks it as a mounted card.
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
    // Card names sit in a per-date folder under the mount point, and that folder is created as the
    // name is built.
    ASSERT_EQ(std::string(first).rfind("/media/mmc-mmcblk1p1//", 0), 0u) << first;
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(host(first)).parent_path()));
    // With newFiles at 0 the type's earlier name comes back even though the counter changed.
    ASSERT_EQ(FS_genSaveFileName(1, 1, &saveTime, 5, again, 0), 0);
    EXPECT_STREQ(first, again);

    // Exactly 100 MiB is still extended; one byte more rolls over.
    writeFile(host(first), "x");
    // 104857600 bytes is exactly 100 MiB, the largest size at which the file is still extended.
    std::filesystem::resize_file(host(first), 104857600);
    ASSERT_EQ(FS_genSaveFileName(1, 1, &saveTime, 6, again, 0), 0);
    EXPECT_STREQ(first, again);
    // Nothing is queued yet because the file was not rolled over.
    EXPECT_EQ(Comp_queueLength(), 0u);
    std::filesystem::resize_file(host(first), 104857601);
    ASSERT_EQ(FS_genSaveFileName(1, 1, &saveTime, 7, again, 0), 0);
    EXPECT_STRNE(first, again);
    // Rolling over posts the finished file to the compression queue, which is why the queue now
    // holds one entry.
    EXPECT_EQ(Comp_queueLength(), 1u);

    // newFiles asks for a new name for every type.
    char fresh[129];
    // Passing 1 as the last argument forces a new name, and the new name carries this call's
    // counter, 8.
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
        // A rename only fails once something has been put at the mount point while the card folder
        // is away. The first failure ends the loop, and so does reaching 20000 rounds.
        for (int i = 0; i < 20000 && remade == 0; ++i) {
            if (std::rename(mount.c_str(), away.c_str()) != 0 || std::rename(away.c_str(), mount.c_str()) != 0)
                ++remade;
        }
        // Setting the atomic flag ends the main loop; remade needs no atomic because it is only
        // read after the join.
        done = true;
    });
    const int64_t saveTime = 0;
    char path[129];
    for (uint32_t counter = 0; !done; ++counter)
        FS_genSaveFileName(CARLOG_CAN, 1, &saveTime, counter, path, 1);
    puller.join();
    EXPECT_EQ(remade, 0);
}


// The card file a type extends is extended only while its name holds the
// logger's own file: one whose name something else took between two
// write-outs (a second link made to it, a link, a FIFO, a folder) is left as
// it is with one line, and the write-out goes into a new file.
TEST_F(CarLogFiles, ACardFileWhoseNameIsTakenBetweenWriteOutsEndsWithOneLine)
{
    insertSdCard();
    const int64_t saveTime = 0;
    const std::string user = host("./user/notes.bin");
    struct Case {
        const char* what;
        // Each case has a function that, between two calls, replaces or shares the card file's
        // name, plus the kind the logged line must give for it.
        std::function<void(const std::string& hostPath)> take;
        const char* kind;
    };
    const Case cases[] = {
        {"a second link made to it", [&](const std::string& at) { std::filesystem::create_hard_link(at, user); },
         "a file with another link"},
        {"a link to a user's file",
         [&](const std::string& at) {
             std::filesystem::remove(at);
             // The user's file holds valid car-log content, so the logger must reject the link
             // itself, not the contents behind it.
             writeFile(user, carLogFile(1, 5, 5));
             std::filesystem::create_symlink(user, at);
         },
         "a symbolic link"},
        {"a FIFO",
         [](const std::string& at) {
             std::filesystem::remove(at);
             ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
         },
         "a FIFO"},
        {"a folder",
         [](const std::string& at) {
             std::filesystem::remove(at);
             std::filesystem::create_directories(at);
         },
         "a folder"},
    };
    uint32_t counter = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share the same user file path, so the folder is emptied before each case.
        std::filesystem::remove_all(host("./user"));
        std::filesystem::create_directories(host("./user"));
        char path[129];
        // newFiles set to 1 starts a fresh card file for each case; the counter goes up on every
        // call, so each new name is different.
        ASSERT_EQ(FS_genSaveFileName(CARLOG_CAN, 1, &saveTime, ++counter, path, 1), 0);
        writeFile(host(path), carLogFile(1, 5, 5));
        c.take(host(path));
        clearLog();
        char next[129];
        // newFiles is 0 here, so only the changed name forces a new file.
        ASSERT_EQ(FS_genSaveFileName(CARLOG_CAN, 1, &saveTime, ++counter, next, 0), 0);
        EXPECT_STRNE(next, path);
        ASSERT_EQ(log().size(), 1u);
        // Exactly one line is logged, and it starts with the function's name.
        EXPECT_EQ(log()[0].rfind("FS_genSaveFileName(", 0), 0u) << log()[0];
        EXPECT_TRUE(endsWith(log()[0], std::string("): ") + path + ": " + c.kind +
                                           ", not a file the logger wrote: left as it is; this write-out of type 1 "
                                           "begins a new file"))
            << log()[0];
        // The new file's name stays the type's; the line is not told again.
        char again[129];
        // The replacement name is kept and extended, and no second line is logged.
        ASSERT_EQ(FS_genSaveFileName(CARLOG_CAN, 1, &saveTime, ++counter, again, 0), 0);
        EXPECT_STREQ(again, next);
        EXPECT_EQ(log().size(), 1u);
    }
}

TEST(CarLogNames, OnlyTheLoggersOwnNamesAreCarLogs)
{
    // A car-log name has a five-digit count, an eight-digit date, six time digits, four digits, an
    // eight-digit counter, a known tag and exactly .bin. Any folder prefix is allowed. Anything
    // else, including a changed digit count, separator, case or suffix, gives 0.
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
