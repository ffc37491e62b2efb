// Fuzz target: the recovery of car logs after a cut, on files as a cut may
// leave them. The input is one file:
//   byte 0  what the cut left: 0 a card file beside its marker (an extension
//           cut), 1 a new file's temporary (<name>.part), 2 an archive beside
//           its car log on the card (a compression cut after the archive's
//           rename);
//   byte 1  the data type of the name (an index into kTypes);
//   byte 2  bit 0 set: the header's type byte stays as the input has it,
//           else it is made the name's;
//   then    the file's bytes (for 2: the archive's; its car log is fixed).
// After the recovery:
//   - a car log left is a prefix of the input, its count the whole records
//     it holds, every one of them plausible in order (the CAN hub's rule and
//     the time order), and it stops only where the input's next record is
//     torn, not plausible, or beyond what the cut file could hold;
//   - a marked file whose header is not of its name's type stays as it was,
//     marker and all; so does a new file's temporary with another type's
//     header, while one with a header of zeros, shorter than a header or
//     with nothing whole in it is removed;
//   - of an archive and its car log exactly one stays: the archive only when
//     zlib reads it back as the car log's bytes, else the car log, unchanged
//     and queued for compression again.
#include "common/byte_order.h"
#include "engine/core/engine_log.h"
#include "engine/storage/car_log.h"
#include "engine/storage/car_log_recovery.h"
#include "engine/storage/file_services.h"
#include "platform/device_paths.h"

#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr int kTypes[] = {CARLOG_CAN, CARLOG_CXCP, CARLOG_J1979, CARLOG_DIAG, CARLOG_ECU,  CARLOG_GPS,
                          CARLOG_PWR, CARLOG_THER, CARLOG_ANAL,  CARLOG_CN_X, CARLOG_LN_X, CARLOG_OUT};
constexpr size_t kFixedBytes = 3;

// A private device root, made once per process, with its "./data" and a
// card mounted; the host paths of "./data" and of a date folder of this
// device's car logs on the card.
struct Folders {
    std::string data;
    std::string card;
    std::string cardDevice;  // the card folder as a device path
};

const Folders& folders()
{
    static const Folders made = [] {
        char root[] = "/tmp/zav_car_log_recovery_fuzz_XXXXXX";
        if (::mkdtemp(root) == nullptr)
            std::abort();
        zav::platform::DevicePaths::setRoot(root);
        zav::platform::DevicePaths::prepareRoot();
        static const std::string rootPath = root;
        std::atexit([] { std::filesystem::remove_all(rootPath); });
        engLog_setPrinting(false);
        Folders f;
        f.data = zav::platform::DevicePaths::map("./data");
        const std::string mount = zav::platform::DevicePaths::map(zav::platform::kSdCardMount);
        std::filesystem::create_directories(mount);
        std::ofstream(mount + "/.card") << "card";
        f.cardDevice = FS_cardCarLogFolder() + "/20261212";
        f.card = zav::platform::DevicePaths::map(f.cardDevice);
        return f;
    }();
    return made;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

bool exists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

void check(bool holds)
{
    if (!holds)
        std::abort();
}

uint32_t countOf(const std::string& file)
{
    return byteOrder_be32(reinterpret_cast<const uint8_t*>(file.data()) + 6);
}

// The whole records of a car log from its header on, each plausible after
// those before it (the rule the repair keeps by), at most `most` of them and
// none ending past `limit`: how many, and where they end.
size_t walk(const std::string& file, int type, uint32_t most, size_t limit, uint32_t* records)
{
    size_t offset = static_cast<size_t>(FS_headerBytes(type));
    CarLogTimeOrder order;
    *records = 0;
    while (*records < most && offset + kCarLogRecordHeadBytes <= file.size()) {
        const auto* head = reinterpret_cast<const uint8_t*>(file.data() + offset);
        const size_t next = offset + kCarLogRecordHeadBytes + static_cast<size_t>(FS_dlcToLength(head[0]));
        if (next > file.size() || next > limit || !FS_recordPlausible(type, head, order))
            break;
        FS_takeRecordTime(head, type, &order);
        offset = next;
        ++*records;
    }
    return offset;
}

// A car log left by the recovery out of `before`: a prefix of it (its count
// aside) holding as many whole records as `before` has within the bounds of
// the cut.
void checkKept(const std::string& before, const std::string& after, int type, bool newFile)
{
    const size_t header = static_cast<size_t>(FS_headerBytes(type));
    check(after.size() >= header && after.size() <= before.size());
    check(after.compare(0, 6, before, 0, 6) == 0);
    check(after.compare(10, std::string::npos, before, 10, after.size() - 10) == 0);
    // A new file holds one buffer and at most what its header counts; an
    // extension adds one buffer's records to those its count covered, which
    // the walk meets first (every record is checked either way).
    const uint32_t counted = countOf(before);
    const uint32_t most = newFile && counted > 0 ? counted : UINT32_MAX;
    uint32_t records = 0;
    size_t limit = before.size();
    if (newFile) {
        limit = std::min<size_t>(limit, kCarLogBufferBytes);
    } else {
        uint32_t covered = 0;
        const size_t end = walk(before, type, counted, before.size(), &covered);
        limit = std::min<size_t>(limit, end + kCarLogBufferBytes - header);
    }
    const size_t end = walk(before, type, most, limit, &records);
    check(end == after.size() && records == countOf(after));
}

// The car log beside the archive: a header and 40 CAN records of two bytes.
std::string fixedCarLog()
{
    std::string file(kCarLogHeaderBytes, '\0');
    CarLogHeader header{};
    header.recordCount = 40;
    header.dataType = CARLOG_CAN;
    FS_encodeHeader(reinterpret_cast<uint8_t*>(file.data()), header);
    for (uint32_t i = 0; i < 40; ++i) {
        uint8_t record[13] = {2, 0, 0, 0, static_cast<uint8_t>(i), 0, 0, 0, 0, 0, static_cast<uint8_t>(i + 1), 1, 2};
        file.append(reinterpret_cast<const char*>(record), sizeof record);
    }
    return file;
}

// What zlib's gzip reader makes of the file at path, or "\x01" (no car log
// starts so) when it cannot read it whole.
std::string gunzip(const std::string& path)
{
    gzFile in = gzopen(path.c_str(), "rb");
    if (!in)
        return "\x01";
    std::string out;
    char buffer[4096];
    int n;
    while ((n = gzread(in, buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<size_t>(n));
    int error = Z_OK;
    gzerror(in, &error);
    gzclose(in);
    return n < 0 || error != Z_OK ? std::string("\x01") : out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Folders& folder = folders();
    if (size < kFixedBytes)
        return 0;
    for (const std::string& path : {folder.data, folder.card}) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    Comp_clearQueue();
    const int kind = data[0] % 3;
    const int type = kTypes[data[1] % std::size(kTypes)];
    const bool typeAsGiven = data[2] & 1;
    std::string bytes(reinterpret_cast<const char*>(data + kFixedBytes), size - kFixedBytes);
    if (!typeAsGiven && bytes.size() > 25)
        bytes[25] = static_cast<char>(type);
    const std::string name = std::string("00001_20261212_133000_0007_00000001_") + FS_typeTag(type) + ".bin";
    const std::string carLog = folder.data + "/" + name;
    const int headerBytes = FS_headerBytes(type);
    const bool short_ = bytes.size() < static_cast<size_t>(headerBytes);
    const bool foreign = !short_ && static_cast<uint8_t>(bytes[25]) != type;
    const bool zeroHeader = !short_ && bytes.find_first_not_of('\0') >= static_cast<size_t>(kCarLogHeaderBytes);

    if (kind == 0) {
        const std::string marker = carLog + kCarLogExtendingSuffix;
        writeFile(carLog, bytes);
        writeFile(marker, "");
        FS_recoverCarLogFolder("./data");
        if (short_) {
            check(!exists(carLog) && !exists(marker));
        } else if (foreign) {
            check(readFile(carLog) == bytes && exists(marker));
        } else {
            checkKept(bytes, readFile(carLog), type, false);
            check(!exists(marker));
        }
    } else if (kind == 1) {
        const std::string temporary = carLog + kSaveFileTemporarySuffix;
        writeFile(temporary, bytes);
        FS_recoverCarLogFolder("./data");
        if (foreign && !zeroHeader) {
            check(readFile(temporary) == bytes && !exists(carLog));
        } else {
            check(!exists(temporary));
            if (exists(carLog)) {
                const std::string after = readFile(carLog);
                check(!short_ && !foreign);
                checkKept(bytes, after, type, true);
                check(countOf(after) >= 1);
            }
        }
    } else {
        const std::string canLog = folder.card + "/00001_20261212_133000_0007_00000001_CAN.bin";
        const std::string archive = canLog + ".gz";
        const std::string original = fixedCarLog();
        writeFile(canLog, original);
        writeFile(archive, std::string(reinterpret_cast<const char*>(data + kFixedBytes), size - kFixedBytes));
        FS_recoverCardCarLogs();
        check(exists(canLog) != exists(archive));
        if (exists(archive))
            check(gunzip(archive) == original);
        else
            check(readFile(canLog) == original && Comp_queueLength() == 1);
    }
    return 0;
}
