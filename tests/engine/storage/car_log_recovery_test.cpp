// The recovery of car logs after a cut: the record rule (the CAN hub's),
// files as a kill or a cut supply leaves them, and names that are not the
// logger's files (links, FIFOs, folders, second links).

#include "car_log_fixtures.h"

#include "engine/storage/car_log_recovery.h"

#include <sys/stat.h>

#include <cstring>
#include <map>
#include <random>
#include <set>

using namespace zav::test;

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
        {"64 bytes written as themselves", CARLOG_CAN, head(64, 1001, 0, 0, 0x123), false},
        {"17 bytes", CARLOG_CAN, head(17, 1001, 0, 0, 0x123), true},
        {"a record longer than a CAN FD frame", CARLOG_CAN, head(100, 1001, 0, 0, 0x123), true},
        {"a record as long as its length field holds", CARLOG_CAN, head(255, 1001, 1, 5, 0x1FFFFFFF), true},
        {"a long local event in the CXCP log", CARLOG_CXCP, head(200, 900, 0, 7, kLocal), true},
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
        {"a LIN record whose ninth byte is 2", CARLOG_LN_X, head(9, 1001, 2, 16, 0x3C), true},
        {"a LIN record whose ninth byte is 255", CARLOG_LN_X, head(9, 1001, 0xFF, 18, 0x1FFFFFFF), true},
        {"a LIN frame of 8 bytes keeps its kind", CARLOG_LN_X, head(8, 1001, 2, 16, 0x3C), false},
        {"a LIN frame of 8 bytes, extended", CARLOG_LN_X, head(8, 1001, 1, 17, 0x1234567), true},
        {"a LIN frame of 8 bytes above 11 bits", CARLOG_LN_X, head(8, 1001, 0, 17, 0x800), false},
        {"a LIN record on a CAN/LIN module's CAN channel", CARLOG_LN_X, head(9, 1001, 0x5A, 14, 0x3C), false},
        {"an extension channel's frame registered on a base channel", CARLOG_CN_X, head(8, 1001, 0, 3, 0x55), true},
        {"a local event in the GPS log", CARLOG_GPS, head(8, 950, 0, 6, kLocal), false},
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

// The mode of an entry as the test makes it.
constexpr int kAsMade = -1;

// One entry of a case's folder, laid as a cut (or a user) leaves it.
struct LaidFile {
    enum Kind {
        File,        // a regular file holding bytes
        Link,        // a symbolic link to a file outside the data folders holding bytes
        SecondLink,  // a second name of a file outside the data folders holding bytes
        Fifo,
        Folder,
    };
    std::string name;  // in the case's folder
    std::string bytes;
    Kind kind = File;
    int mode = kAsMade;  // a file's mode for the recovery's run
};

LaidFile linkTo(const std::string& name, const std::string& bytes)
{
    return {name, bytes, LaidFile::Link};
}

struct RecoveryCase {
    std::string what;
    std::vector<LaidFile> before;
    std::vector<LaidFile> after;  // every entry of the case afterwards; the others are gone
    std::string line;             // in the recovery's log ("" for none)
    bool readable = true;         // its car logs are the logger's: the reader accepts them
    bool cardOnly = false;        // archives: on internal storage, where the logger compresses nothing, all stays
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

// One record as the encoder writes it.
std::string encoded(int type, int64_t tick, uint8_t info, uint8_t channel, uint32_t id,
                    const std::vector<uint8_t>& payload)
{
    S_CANDATA_BASE* record = makeRecord(type, 1, tick, channel, id, payload, info);
    std::string bytes(static_cast<size_t>(FS_encodedSize(record->length)), '\0');
    FS_encodeRecord(reinterpret_cast<uint8_t*>(bytes.data()), record);
    FS_freeRecord(record);
    return bytes;
}

// A LIN log of 256 records on channels 15-18, whose info bytes are their
// frames' ninth bytes, 0 to 255.
std::string linFile(uint32_t count, uint32_t session)
{
    std::string file = carLogFile(CARLOG_LN_X, count, 0, session);
    for (int ninth = 0; ninth < 256; ++ninth) {
        const auto byte = static_cast<uint8_t>(ninth);
        file += encoded(CARLOG_LN_X, ninth * 16, byte, static_cast<uint8_t>(15 + ninth % 4),
                        static_cast<uint32_t>(ninth % 64), {1, 2, 3, 4, 5, 6, 7, 8, byte});
    }
    return file;
}

// Records no hub stores: frames on channel 19, later in time than any laid.
std::string channel19Records(int records)
{
    std::string bytes;
    for (int i = 0; i < records; ++i)
        bytes += encoded(CARLOG_CAN, (5000 + i) * 16, 0, 19, 0x123, {1, 2});
    return bytes;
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
    using Files = std::vector<LaidFile>;
    auto addCase = [&](const std::string& what, auto laid, auto left, const std::string& line, bool readable,
                       bool cardOnly) {
        const auto session = static_cast<uint32_t>(cases.size() + 1);
        const std::string name = carLogName(static_cast<int>(session), "CAN");
        cases.push_back({what, laid(name, session), left(name, session), line, readable, cardOnly});
    };
    auto add = [&](const std::string& what, auto laid, auto left, const std::string& line, bool readable = true) {
        addCase(what, laid, left, line, readable, false);
    };
    // Files left as they were laid.
    auto stays = [&](const std::string& what, auto laid, const std::string& line, bool cardOnly = false) {
        addCase(what, laid, laid, line, false, cardOnly);
    };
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
    // A count the card holds but not the records it counts: the count is
    // what the cut left, every record is checked.
    extension(
        "a count beyond the records, zeros after them",
        [&](uint32_t s) { return good(3000, 2000, s) + std::string(100 * kRecord, '\0'); },
        [&](uint32_t s) { return good(2000, 2000, s); },
        "header said 3000 records, file holds 2000 whole records; 1300 bytes after them cut off; count set to 2000");
    extension(
        "a count beyond the records, random bytes after them",
        [&](uint32_t s) { return good(3000, 2000, s) + bytesOf(s, 13 * kRecord); },
        [&](uint32_t s) { return good(2000, 2000, s); },
        "header said 3000 records, file holds 2000 whole records; 169 bytes after them cut off");
    extension(
        "a count beyond the records, records of channel 19 after them",
        [&](uint32_t s) { return good(3000, 2000, s) + channel19Records(1000); },
        [&](uint32_t s) { return good(2000, 2000, s); },
        "header said 3000 records, file holds 2000 whole records; 13000 bytes after them cut off");
    add(
        "a LIN file's records, every ninth byte as their info",
        [&](const std::string& name, uint32_t s) {
            const std::string lin = name.substr(0, name.size() - 7) + "LN_X.bin";
            return Files{{lin, linFile(0, s)}, {lin + marker, ""}};
        },
        [&](const std::string& name, uint32_t s) {
            return Files{{name.substr(0, name.size() - 7) + "LN_X.bin", linFile(256, s)}};
        },
        "header said 0 records, file holds 256 whole records; count set to 256");
    add(
        "a CXCP file's records after its long header",
        [&](const std::string& name, uint32_t s) {
            const std::string cxcp = name.substr(0, name.size() - 7) + "CXCP.bin";
            return Files{{cxcp, carLogFile(CARLOG_CXCP, 1, 3, s)}, {cxcp + marker, ""}};
        },
        [&](const std::string& name, uint32_t s) {
            return Files{{name.substr(0, name.size() - 7) + "CXCP.bin", carLogFile(CARLOG_CXCP, 3, 3, s)}};
        },
        "header said 1 record, file holds 3 whole records; count set to 3");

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
        "a new file whose header counts none of its whole records", [&](uint32_t s) { return good(0, 2000, s); },
        [&](uint32_t s) { return good(2000, 2000, s); },
        "a new file cut before its rename: header said 0 records, file holds 2000 whole records; count set to 2000; "
        "put in place");
    newFile(
        "a new file with only its header", [&](uint32_t s) { return good(100, 0, s); }, [](uint32_t) { return ""; },
        "a new file cut before its rename, nothing whole in it: removed");
    newFile(
        "a new file's header on the card, its records not: zeros",
        [&](uint32_t s) { return good(100, 0, s) + std::string(100 * kRecord, '\0'); }, [](uint32_t) { return ""; },
        "nothing whole in it: removed");
    newFile(
        "a new file all zeros", [](uint32_t) { return std::string(1326, '\0'); }, [](uint32_t) { return ""; },
        "a new file cut before its rename, a header of zeros and 1300 bytes after it: removed");
    newFile(
        "a header of zeros over whole records",
        [&](uint32_t s) { return std::string(26, '\0') + recordsOf(good(10, 10, s)); }, [](uint32_t) { return ""; },
        "a new file cut before its rename, a header of zeros and 130 bytes after it: removed");
    newFile(
        "a whole new file of one record", [&](uint32_t s) { return good(1, 1, s); },
        [&](uint32_t s) { return good(1, 1, s); }, "a new file cut before its rename, whole (1 record): put in place");
    newFile(
        "a torn new file of one whole record", [&](uint32_t s) { return good(1, 2, s).substr(0, 26 + kRecord + 3); },
        [&](uint32_t s) { return good(1, 1, s); },
        "header said 1 record, file holds 1 whole record; 3 bytes after it cut off; count set to 1; put in place");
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
    stays(
        "a new file's temporary under a CAN name with a GPS header",
        [](const std::string& name, uint32_t s) {
            return Files{{name + kSaveFileTemporarySuffix, carLogFile(CARLOG_GPS, 3, 3, s)}};
        },
        ".bin.part: its header is not one of a CAN car log: left as it is");

    // Compression, on the card: <name>.gz beside <name>, or <name>.gz.part.
    auto archived = [&](const std::string& what, auto archive, bool whole, const std::string& line) {
        addCase(
            what,
            [&](const std::string& name, uint32_t s) {
                return Files{{name, good(100, 100, s)}, {name + ".gz", archive(good(100, 100, s))}};
            },
            [&](const std::string& name, uint32_t s) {
                return whole ? Files{{name + ".gz", archiveOf(good(100, 100, s))}} : Files{{name, good(100, 100, s)}};
            },
            line, true, true);
    };
    archived(
        "a whole archive beside its car log", [](const std::string& bytes) { return archiveOf(bytes); }, true,
        "reads whole: removed");
    const std::string big = good(200000, 200000, 0);  // 2.6 MB: three gzip members
    const std::string bigArchive = archiveOf(big);
    addCase(
        "a whole archive of several members beside its car log",
        [&](const std::string& name, uint32_t) {
            return Files{{name, big}, {name + ".gz", bigArchive}};
        },
        [&](const std::string& name, uint32_t) {
            return Files{{name + ".gz", bigArchive}};
        },
        "reads whole: removed", true, true);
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
    addCase(
        "a compression cut before its rename",
        [&](const std::string& name, uint32_t s) {
            return Files{{name, good(10, 10, s)}, {name + kCompressedTemporarySuffix, "\x1f\x8b"}};
        },
        [&](const std::string& name, uint32_t s) {
            return Files{{name, good(10, 10, s)}};
        },
        ".gz.part: a compression cut before its rename, removed (its car log stays)", true, true);
    add(
        "a car log shorter than a header",
        [](const std::string& name, uint32_t) {
            return Files{{name, std::string(25, '\0')}};
        },
        [](const std::string&, uint32_t) { return Files{}; }, " holds 25 bytes, less than a header: removed");

    // Files the logger did not write stay as they are, whatever lies beside
    // them.
    stays(
        "a driver's own files",
        [&](const std::string&, uint32_t s) {
            return Files{{"my_notes.bin.part", bytesOf(s, 700)}, {"firmware.bin", bytesOf(s + 1, 900)},
                         {"firmware.bin.extending", ""},         {"firmware.bin.gz", bytesOf(s + 2, 90)},
                         {"a_CAN.bin.part", good(3, 3, s)},      {"notes.txt", ""}};
        },
        "");
    stays(
        "a car log's name on a file of another kind",
        [](const std::string& name, uint32_t s) {
            const std::string other = carLogFile(CARLOG_GPS, 3, 3, s) + bytesOf(s, 100);
            return Files{{name, other}, {name + kCarLogExtendingSuffix, ""}};
        },
        "its header is not one of a CAN car log: left as it is");
    // Names that are not the logger's files: nothing is opened through them,
    // and none of them decides what happens beside it.
    stays(
        "a link to a user's file, with a marker beside it",
        [&](const std::string& name, uint32_t s) {
            return Files{linkTo(name, good(5, 8, s) + std::string(500, '\0')), {name + marker, ""}};
        },
        ": a symbolic link, not a file the logger wrote: left as it is");
    stays(
        "a link as a new file's temporary",
        [&](const std::string& name, uint32_t s) {
            return Files{linkTo(name + part, good(100, 40, s) + bytesOf(s, 300))};
        },
        ".bin.part: a symbolic link, not a file the logger wrote: left as it is");
    stays(
        "a marked file with a second link",
        [&](const std::string& name, uint32_t s) {
            return Files{{name, good(5, 8, s) + bytesOf(s, 30), LaidFile::SecondLink}, {name + marker, ""}};
        },
        ": a file with another link, not a file the logger wrote: left as it is");
    stays(
        "a FIFO as a car log's marker",
        [&](const std::string& name, uint32_t s) {
            return Files{{name, good(5, 8, s)}, {name + marker, "", LaidFile::Fifo}};
        },
        ".bin.extending: a FIFO, not a file the logger wrote: left as it is");
    stays(
        "a FIFO beside a whole archive",
        [&](const std::string& name, uint32_t s) {
            return Files{{name, "", LaidFile::Fifo}, {name + ".gz", archiveOf(good(100, 100, s))}};
        },
        ".bin: a FIFO, not a file the logger wrote: left as it is");
    stays(
        "a folder beside a whole archive",
        [&](const std::string& name, uint32_t s) {
            return Files{{name, "", LaidFile::Folder}, {name + ".gz", archiveOf(good(100, 100, s))}};
        },
        ".bin: a folder, not a file the logger wrote: left as it is");
    stays(
        "a link as an archive beside its car log",
        [&](const std::string& name, uint32_t s) {
            return Files{{name, good(100, 100, s)}, linkTo(name + ".gz", bytesOf(s, 64))};
        },
        ".bin.gz: a symbolic link, not a file the logger wrote: left as it is", true);
    return cases;
}

// A date folder of the card as a user or a failing card leaves it.
struct CardFolderCase {
    std::string what;
    std::string folder;              // the date folder's name
    int mode = kAsMade;              // its mode for the recovery's run
    bool link = false;               // a link to a folder outside the card holding the files stands in its place
    std::vector<LaidFile> before;    // in the folder (for a link, in the folder it points at)
    std::vector<LaidFile> after;     // every entry afterwards
    std::vector<std::string> lines;  // each logged once, as the end of a line ("<function>(<n>): <text>")
};

}  // namespace

class CarLogRecoveryFiles : public EngineTest {
protected:
    // Lays an entry into a folder; links and second links point into `outside`,
    // a folder beside the data folders.
    static void lay(const std::string& folder, const std::string& outside, const LaidFile& file)
    {
        const std::string path = folder + file.name;
        const std::string target = outside + file.name;
        switch (file.kind) {
        case LaidFile::File:
            writeFile(path, file.bytes);
            break;
        case LaidFile::Link:
            writeFile(target, file.bytes);
            std::filesystem::create_symlink(target, path);
            break;
        case LaidFile::SecondLink:
            writeFile(target, file.bytes);
            std::filesystem::create_hard_link(target, path);
            break;
        case LaidFile::Fifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
            break;
        case LaidFile::Folder:
            std::filesystem::create_directories(path);
            break;
        }
    }

    // What stands at path, and what it holds, in words.
    static std::string stateOf(const std::string& path)
    {
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
        switch (status.type()) {
        case std::filesystem::file_type::not_found:
            return "nothing";
        case std::filesystem::file_type::symlink: {
            const std::string target = std::filesystem::read_symlink(path).string();
            return "a link to " + target + " holding " + std::to_string(std::hash<std::string>{}(readFile(target)));
        }
        case std::filesystem::file_type::fifo:
            return "a FIFO";
        case std::filesystem::file_type::directory:
            return "a folder";
        case std::filesystem::file_type::regular:
            return std::to_string(std::filesystem::hard_link_count(path)) + " link(s) holding " +
                   std::to_string(std::hash<std::string>{}(readFile(path)));
        default:
            return "something else";
        }
    }

    // Runs the card's recovery as a user the permission bits hold
    // (runAsAUser), the cases' folder and file modes in force for the run
    // and undone after it. Returns the run's log lines.
    static std::vector<std::string> recoverCardAsAUser(const std::vector<CardFolderCase>& cases)
    {
        const std::string card = host(FS_cardCarLogFolder()) + "/";
        const auto setModes = [&](bool forTheRun) {
            for (const CardFolderCase& c : cases) {
                if (c.link)
                    continue;
                // The folder's mode last for the run, first after it.
                const std::string folder = card + c.folder;
                if (c.mode != kAsMade && !forTheRun) {
                    EXPECT_EQ(::chmod(folder.c_str(), 0755), 0) << folder;
                }
                for (const LaidFile& file : c.before) {
                    const auto mode = static_cast<mode_t>(forTheRun ? file.mode : 0644);
                    if (file.mode != kAsMade) {
                        EXPECT_EQ(::chmod((folder + "/" + file.name).c_str(), mode), 0) << file.name;
                    }
                }
                if (c.mode != kAsMade && forTheRun) {
                    EXPECT_EQ(::chmod(folder.c_str(), static_cast<mode_t>(c.mode)), 0) << folder;
                }
            }
        };
        setModes(true);
        const std::vector<std::string> lines = runAsAUser(host("/media/mmc-mmcblk1p1"),
                                                          [] { FS_recoverCardCarLogs(); });
        setModes(false);
        return lines;
    }

    // What a laid entry must be.
    static std::string expectedState(const std::string& outside, const LaidFile& file)
    {
        const std::string holding = std::to_string(std::hash<std::string>{}(file.bytes));
        switch (file.kind) {
        case LaidFile::File:
            return "1 link(s) holding " + holding;
        case LaidFile::Link:
            return "a link to " + outside + file.name + " holding " + holding;
        case LaidFile::SecondLink:
            return "2 link(s) holding " + holding;
        case LaidFile::Fifo:
            return "a FIFO";
        case LaidFile::Folder:
            return "a folder";
        }
        return "";
    }
};

// A cut leaves files as a kill (the page cache's bytes) or a cut supply on a
// FAT card (a size that reached the card before its data: zeros, random
// bytes, an older car log's records; a count over records that never came)
// leaves them; a user leaves links, FIFOs and folders under the logger's
// names. After the recovery every record that was whole is kept once,
// nothing else is kept, every entry that is not the logger's is as it was
// (and so is what a link points at), and the independent reader accepts
// every car log; the same on both media, but for the archives, which only
// the card has.
TEST_F(CarLogRecoveryFiles, RecoveryKeepsEveryWholeRecordAndOnlyWholeRecords)
{
    insertSdCard();
    const std::vector<RecoveryCase> cases = recoveryCases();
    struct Medium {
        std::string folder;
        bool card;
    };
    const Medium media[] = {{"./data/", false}, {"/media/mmc-mmcblk1p1//20261212/", true}};
    // Where links and second links point: a user's folder beside the data folders.
    const auto outsideOf = [](const Medium& medium) { return host(medium.card ? "./user/card/" : "./user/data/"); };
    for (const Medium& medium : media) {
        std::filesystem::create_directories(host(medium.folder));
        std::filesystem::create_directories(outsideOf(medium));
        for (const RecoveryCase& c : cases)
            for (const LaidFile& file : c.before)
                lay(host(medium.folder), outsideOf(medium), file);
    }
    // Another device's car logs on the card are not this logger's to mend.
    const std::string otherDevice = "/media/mmc-mmcblk1p1/AB123456789/20261212/" + carLogName(1, "CAN") + ".part";
    writeFile(host(otherDevice), carLogFile(CARLOG_CAN, 100, 40, 1));
    clearLog();
    FS_recoverCarLogFolder("./data");
    FS_recoverCardCarLogs();

    std::vector<std::string> carLogs;
    int recompressions = 0;
    for (const Medium& medium : media) {
        const std::string folder = host(medium.folder);
        // Nothing but what the cases leave.
        std::set<std::string> expected;
        for (const RecoveryCase& c : cases)
            for (const LaidFile& file : c.cardOnly && !medium.card ? c.before : c.after)
                expected.insert(file.name);
        std::set<std::string> present;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            present.insert(entry.path().filename().string());
        EXPECT_EQ(present, expected);
        for (const RecoveryCase& c : cases) {
            SCOPED_TRACE(medium.folder + ": " + c.what);
            const std::vector<LaidFile>& after = c.cardOnly && !medium.card ? c.before : c.after;
            std::set<std::string> names;
            for (const LaidFile& file : c.before)
                names.insert(file.name);
            for (const LaidFile& file : after) {
                names.erase(file.name);
                EXPECT_EQ(stateOf(folder + file.name), expectedState(outsideOf(medium), file)) << file.name;
                if (c.readable && file.kind == LaidFile::File && FS_carLogTypeOfName(file.name.c_str()))
                    carLogs.push_back(folder + file.name);
            }
            for (const std::string& name : names)
                EXPECT_EQ(stateOf(folder + name), "nothing") << name << " stayed";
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

// A card full of names that are not the logger's files tells each of them up
// to a limit per run, and the run's last line counts those it left out.
TEST_F(CarLogRecoveryFiles, WhatARunLeavesIsToldWithinALimitAndCounted)
{
    insertSdCard();
    const std::string folder = "/media/mmc-mmcblk1p1//20261212/";
    std::filesystem::create_directories(host(folder));
    constexpr int kFifos = kCarLogRecoveryLineBurst + 8;
    for (int i = 0; i < kFifos; ++i)
        lay(host(folder), host("./user/"), {carLogName(i, "CAN"), "", LaidFile::Fifo});
    for (int run = 0; run < 2; ++run) {
        clearLog();
        EXPECT_EQ(FS_recoverCardCarLogs(), 0);
        EXPECT_EQ(logCount("a FIFO, not a file the logger wrote: left as it is"), kCarLogRecoveryLineBurst);
        EXPECT_EQ(logCount("FS_recoverCarLogs"), kCarLogRecoveryLineBurst + 1);
        EXPECT_TRUE(logged("8 more lines of this recovery left out")) << "run " << run;
    }
}

// What a card refuses to change (a date folder made read-only) or to show (an
// unreadable one), and what stands in the place of a date folder (a link),
// is told once with its path and the error, and left as it is; nothing else
// in the folder is lost. The recovery runs as a user the permission bits hold.
TEST_F(CarLogRecoveryFiles, WhatTheCardRefusesIsToldOnceWithItsPathAndTheError)
{
    insertSdCard();
    const std::string card = FS_cardCarLogFolder() + "/";
    const auto good = [](uint32_t count, int records, uint32_t session) {
        return carLogFile(CARLOG_CAN, count, records, session);
    };
    const auto name = [](int counter) { return carLogName(counter, "CAN"); };
    const std::string marker = kCarLogExtendingSuffix;
    const std::string readOnly = card + "20261202/";
    const std::string refused = ", but it cannot be removed (Permission denied)";
    const std::string cutArchive = archiveOf(good(100, 100, 6)).substr(0, 40);
    const std::vector<CardFolderCase> cases = {
        {"a read-only date folder",
         "20261202",
         0555,
         false,
         {{name(1), good(5, 8, 1)},
          {name(1) + marker, ""},
          {name(2), good(100, 100, 2)},
          {name(2) + ".gz", archiveOf(good(100, 100, 2))},
          {name(3), good(10, 10, 3)},
          {name(3) + kCompressedTemporarySuffix, "\x1f\x8b"},
          {name(4), std::string(25, '\0')},
          {name(5) + kSaveFileTemporarySuffix, good(100, 0, 5)},
          {name(6), good(100, 100, 6)},
          {name(6) + ".gz", cutArchive}},
         {{name(1), good(8, 8, 1)},
          {name(1) + marker, ""},
          {name(2), good(100, 100, 2)},
          {name(2) + ".gz", archiveOf(good(100, 100, 2))},
          {name(3), good(10, 10, 3)},
          {name(3) + kCompressedTemporarySuffix, "\x1f\x8b"},
          {name(4), std::string(25, '\0')},
          {name(5) + kSaveFileTemporarySuffix, good(100, 0, 5)},
          {name(6), good(100, 100, 6)},
          {name(6) + ".gz", cutArchive}},
         {readOnly + name(1) + ": header said 5 records, file holds 8 whole records; count set to 8",
          readOnly + name(1) + marker + ": its car log agrees with its records" + refused,
          readOnly + name(2) + ": its archive " + readOnly + name(2) + ".gz reads whole and holds its records again" +
              refused,
          readOnly + name(3) + kCompressedTemporarySuffix + ": a compression cut before its rename" + refused,
          readOnly + name(4) + ": holds 25 bytes, less than a header" + refused,
          readOnly + name(5) + kSaveFileTemporarySuffix + ": a new file cut before its rename, nothing whole in it" +
              refused,
          readOnly + name(6) + ".gz: does not read whole" + refused}},
        {"an unreadable date folder",
         "20261204",
         00000,
         false,
         {{name(7), good(5, 8, 7)}, {name(7) + marker, ""}, {name(8), std::string(25, '\0')}},
         {{name(7), good(5, 8, 7)}, {name(7) + marker, ""}, {name(8), std::string(25, '\0')}},
         {card + "20261204: cannot be read (Permission denied): what it holds is left as it is"}},
        {"a car log that cannot be read beside its whole archive",
         "20261203",
         kAsMade,
         false,
         {{name(10), good(100, 100, 10), LaidFile::File, 00000}, {name(10) + ".gz", archiveOf(good(100, 100, 10))}},
         {{name(10), good(100, 100, 10)}, {name(10) + ".gz", archiveOf(good(100, 100, 10))}},
         {card + "20261203/" + name(10) + ": cannot be read (Permission denied): it and its archive " + card +
          "20261203/" + name(10) + ".gz are left as they are"}},
        {"a link in the place of an older date folder",
         "20261201",
         kAsMade,
         true,
         {{name(9), good(5, 8, 9)}, {name(9) + marker, ""}},
         {{name(9), good(5, 8, 9)}, {name(9) + marker, ""}},
         {card + "20261201: a symbolic link, not a folder of the logger's: left as it is"}},
    };
    const std::string outside = host("./user/card/");
    for (const CardFolderCase& c : cases) {
        const std::string folder = host(card + c.folder) + "/";
        if (c.link) {
            std::filesystem::create_directories(outside + c.folder);
            std::filesystem::create_directory_symlink(outside + c.folder, host(card + c.folder));
        }
        std::filesystem::create_directories(c.link ? outside + c.folder : folder);
        for (const LaidFile& file : c.before)
            lay(c.link ? outside + c.folder + "/" : folder, outside, file);
    }
    const std::vector<std::string> lines = recoverCardAsAUser(cases);

    for (const CardFolderCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = (c.link ? outside + c.folder : host(card + c.folder)) + "/";
        std::set<std::string> expected;
        for (const LaidFile& file : c.after) {
            expected.insert(file.name);
            EXPECT_EQ(stateOf(folder + file.name), expectedState(outside, file)) << file.name;
        }
        std::set<std::string> present;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            present.insert(entry.path().filename().string());
        EXPECT_EQ(present, expected);
        for (const std::string& text : c.lines) {
            const auto ends = [&](const std::string& line) { return endsWith(line, "): " + text); };
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(), ends), 1) << text;
        }
    }
}

// A card log past the roll-over size that cannot be read is not queued for
// compression, and says why. Run as a user the file's mode holds.
TEST_F(CarLogRecoveryFiles, ACardLogPastTheRollOverSizeThatCannotBeReadIsTold)
{
    insertSdCard();
    const std::string path = FS_cardCarLogFolder() + "/20261212/" + carLogName(1, "CAN");
    writeFile(host(path), carLogFile(CARLOG_CAN, 10, 10, 1));
    std::filesystem::resize_file(host(path), static_cast<uintmax_t>(kCarLogRollOverBytes + 1));
    ASSERT_EQ(::chmod(host(path).c_str(), 0), 0);
    const std::vector<std::string> lines = runAsAUser(host("/media/mmc-mmcblk1p1"), [] {
        FS_recoverCardCarLogs();
        if (Comp_queueLength() != 0)
            engLog("queued for compression");
    });
    ASSERT_EQ(::chmod(host(path).c_str(), 0644), 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(endsWith(lines[0], "): " + path +
                                       ": over 104857600 bytes and not compressed, but it cannot be read (Permission "
                                       "denied)"))
        << lines[0];
}

namespace {

// The payload bytes 1, 2, ..., length.
std::vector<uint8_t> payloadOf(int length)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
    return bytes;
}

// An extension module's chunk of `records` pre-encoded records, its times
// from `first` on.
EXT_DATA_s* moduleChunk(uint32_t module, uint32_t type, int records, uint32_t first)
{
    std::string data;
    for (int i = 0; i < records; ++i)
        data += encoded(CARLOG_CAN, (first + static_cast<uint32_t>(i)) * 16, 0x40, 0x81, 0xC0DE0000u + i, {7, 7, 7});
    auto* chunk = static_cast<EXT_DATA_s*>(std::calloc(1, sizeof(EXT_DATA_s)));
    chunk->moduleId = module;
    chunk->dataType = type;
    std::memcpy(chunk->serial, "EXTSERIAL01", 11);
    chunk->baseTime = 1000;
    chunk->recordCount = records;
    chunk->length = static_cast<uint32_t>(data.size());
    chunk->data = static_cast<uint8_t*>(std::malloc(data.size()));
    std::memcpy(chunk->data, data.data(), data.size());
    return chunk;
}

}  // namespace

// What the CAN hub stores, through storage into car logs, is what the repair
// keeps: every file of every type it writes, cut as an extension whose count
// was never raised and as a new file whose header counts nothing, comes back
// byte for byte, every record checked.
TEST_F(CarLogRecoveryFiles, EveryRecordTheHubStoresIsKeptByTheRepair)
{
    EnginePolicy policy = basicPolicy();
    policy.gpsMessageCollectYn = 1;
    policy.powerMessageCollectYn = 1;
    enginePolicy_set(policy);
    // The measurement applications' traffic on channel 2, the diagnostic and
    // OBD-II applications sharing identifier 0x7E8; a collection filter
    // giving identifier 0x55 of base channel 3 the CN_X type.
    for (int type : {CARLOG_CXCP, CARLOG_J1979, CARLOG_DIAG, CARLOG_ECU}) {
        const int32_t ids[] = {0x700 + type, 0x7E8};
        MD_CAN_FILTER filter{0, 2, 2, ids, 0, 0, 0};
        ASSERT_EQ(mhCan_setFilter(type, &filter), 1);
    }
    const int32_t canX[] = {0x55};
    MD_CAN_FILTER collect{0, 3, 1, canX, 0, 0, 0};
    ASSERT_EQ(mhCan_setFilter(CAN_FILTER_CN_X, &collect), 1);

    int64_t tick = 0;
    const auto frame = [&tick](int info, int channel, int32_t id, const std::vector<uint8_t>& data) {
        tick += 160;
        return mhCan_updateEvent(info, channel, id, static_cast<int>(data.size()), data.data(), 1000, tick, 0, 0);
    };
    int stored = 0;
    for (int length = 0; length <= kCarLogMaxPayloadBytes; ++length) {
        // Power records (each moves the session base); a GPS sample and the
        // local events, stamped with that base.
        stored += frame(0, kCanPowerChannel, length, {0x60, 0x36, 0x07, 0x00});
        stored += frame(0, kCanGpsChannel, 1, payloadOf(16));
        stored += mhCan_send(kCanPowerChannel, kCanLocalEventId, payloadOf(length).data(), length);  // a trigger
        stored += mhCan_send(kCanGpsChannel, kCanLocalEventId, payloadOf(length).data(), length);    // a record key
        stored += frame(CAN_INFO_LOCAL, 200, 0x12345678, payloadOf(length));
        // Records of every length a record holds (a bus frame's up to 64
        // bytes, an application's longer), both kinds, on base and CAN/LIN
        // channels.
        stored += frame(0, 0, 0x123, payloadOf(length));
        stored += frame(1, 10, 0x1ABCDEF0, payloadOf(length));
        stored += frame(0, 12, 0x7FF, payloadOf(length));
        stored += frame(0, 3, 0x55, payloadOf(length));
        stored += frame(0, 2, 0x700 + length % 4 + CARLOG_CXCP, payloadOf(length));
        stored += frame(0, 2, 0x7E8, payloadOf(length % 9));
        stored += frame(length % 2, 15 + length % 4, 0x3C, payloadOf(length % 9));
    }
    // LIN frames whose ninth byte, every value of it, is their record's info.
    for (int ninth = 0; ninth < 256; ++ninth) {
        std::vector<uint8_t> lin = payloadOf(8);
        lin.push_back(static_cast<uint8_t>(ninth));
        stored += frame(ninth % 2, 15 + ninth % 4, ninth % 2 ? ninth * 0x10101 : ninth * 7, lin);
    }
    // The extension modules' own records.
    FS_extMgrWrite(moduleChunk(21, CARLOG_THER, 40, 0));
    FS_extMgrWrite(moduleChunk(22, CARLOG_ANAL, 40, 0));
    FS_extMgrWrite(moduleChunk(23, CARLOG_OUT, 40, 0));
    EXPECT_EQ(stored, (kCarLogMaxPayloadBytes + 1) * 12 + 256);
    EXPECT_EQ(mhCan_refusedCount(), 0u);
    FS_flushAll();

    std::map<std::string, std::string> written;  // file name -> bytes
    std::set<int> types;
    for (const std::string& file : filesIn(host("./data"), ".bin")) {
        const std::string bytes = readFile(file);
        written[std::filesystem::path(file).filename().string()] = bytes;
        types.insert(static_cast<uint8_t>(bytes[25]));
    }
    EXPECT_EQ(types, (std::set<int>{CARLOG_CAN, CARLOG_CXCP, CARLOG_J1979, CARLOG_DIAG, CARLOG_ECU, CARLOG_GPS,
                                    CARLOG_PWR, CARLOG_THER, CARLOG_ANAL, CARLOG_CN_X, CARLOG_LN_X, CARLOG_OUT}));
    EXPECT_EQ(carLogErrors(readCarLogs(filesIn(host("./data"), ".bin"), {})), "");

    const auto countedAsNothing = [](std::string bytes) {
        byteOrder_putBe32(reinterpret_cast<uint8_t*>(bytes.data()) + 6, 0);
        return bytes;
    };
    const std::string folder = host("./data/");
    for (const auto& [name, bytes] : written) {
        writeFile(folder + name, countedAsNothing(bytes));
        writeFile(folder + name + kCarLogExtendingSuffix, "");
    }
    FS_recoverCarLogFolder("./data");
    for (const auto& [name, bytes] : written) {
        EXPECT_TRUE(readFile(folder + name) == bytes) << name << " lost records as a cut extension";
        std::filesystem::remove(folder + name);
        writeFile(folder + name + kSaveFileTemporarySuffix, countedAsNothing(bytes));
    }
    FS_recoverCarLogFolder("./data");
    for (const auto& [name, bytes] : written)
        EXPECT_TRUE(readFile(folder + name) == bytes) << name << " lost records as a cut new file";
}

// A card log past the roll-over size with no archive (a cut came inside its
// compression, or after a bad archive was removed) is queued for compression
// at the next start, once; the card file its type extends now, a log not
// past the size and internal storage's logs are not.
TEST_F(CarLogRecoveryFiles, ACardLogPastTheRollOverSizeWithoutAnArchiveIsQueuedAtTheStart)
{
    insertSdCard();
    const int64_t saveTime = 0;
    char current[129];
    ASSERT_EQ(FS_genSaveFileName(CARLOG_GPS, 1, &saveTime, 9, current, 0), 0);
    const std::string folder = std::filesystem::path(current).parent_path().string() + "/";
    const auto lay = [](const std::string& path, int64_t size, int type = CARLOG_CAN) {
        writeFile(host(path), carLogFile(type, 10, 10, 1));
        std::filesystem::resize_file(host(path), static_cast<uintmax_t>(size));
    };
    const std::string cut = folder + carLogName(1, "CAN");
    const std::string cutInside = folder + carLogName(2, "CAN");
    const std::string atTheSize = folder + carLogName(3, "CAN");
    const std::string internal = "./data/" + carLogName(4, "CAN");
    lay(cut, kCarLogRollOverBytes + 1);
    lay(cutInside, kCarLogRollOverBytes + 1);
    writeFile(host(cutInside + kCompressedTemporarySuffix), "\x1f\x8b\x08");
    lay(atTheSize, kCarLogRollOverBytes);
    lay(internal, kCarLogRollOverBytes + 1);
    lay(current, kCarLogRollOverBytes + 1, CARLOG_GPS);

    FS_recoverCarLogFolder("./data");
    FS_recoverCardCarLogs();
    EXPECT_TRUE(Comp_isQueued(cut.c_str()));
    EXPECT_TRUE(Comp_isQueued(cutInside.c_str()));
    EXPECT_FALSE(std::filesystem::exists(host(cutInside + kCompressedTemporarySuffix)));
    EXPECT_EQ(Comp_queueLength(), 2u);
    EXPECT_EQ(logCount("not compressed: queued for compression"), 2);
    // A card put in again before the compressor came to them adds nothing.
    FS_recoverCardCarLogs();
    EXPECT_EQ(Comp_queueLength(), 2u);
    // Compressed, the logs leave archives that read back as them.
    while (Comp_process() == 1) {
    }
    EXPECT_FALSE(std::filesystem::exists(host(cut)));
    EXPECT_TRUE(std::filesystem::exists(host(cut + ".gz")));
    EXPECT_TRUE(std::filesystem::exists(host(cutInside + ".gz")));
    EXPECT_EQ(FS_recoverCardCarLogs(), 0);
    EXPECT_EQ(Comp_queueLength(), 0u);
}
