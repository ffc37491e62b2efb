// The recovery of car logs after a power cut: the record rule it keeps by,
// the repair of a cut file, the folder walk and the archive check (see
// car_log_recovery.h).

#include "engine/storage/car_log_recovery.h"

#include "common/byte_order.h"
#include "engine/can/can_hub.h"
#include "engine/core/engine_log.h"
#include "engine/storage/car_log.h"
#include "engine/storage/file_services.h"
#include "platform/log_limiter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// ---- the record rule ------------------------------------------------------------

namespace {

// The extension modules' types: their files hold the modules' own records,
// pre-encoded (FS_extMgrWrite), which only their time orders.
bool moduleType(int type)
{
    return type == CARLOG_THER || type == CARLOG_ANAL || type == CARLOG_OUT;
}

bool baseStamped(const uint8_t* head)
{
    return mhCan_stampedWithBase(head[6], byteOrder_be32(head + 7));
}

bool follows(bool any, uint32_t last, uint32_t time)
{
    return !any || static_cast<int32_t>(time - last) >= 0;
}

}  // namespace

bool FS_recordPlausible(int type, const uint8_t* head, const CarLogTimeOrder& order)
{
    if (std::all_of(head, head + kCarLogRecordHeadBytes, [](uint8_t byte) { return byte == 0; }))
        return false;
    const uint32_t time = byteOrder_be32(head + 1);
    if (moduleType(type))
        return follows(order.busStamped, order.busTime, time);
    // The encoder writes the CAN FD sizes as the codes 9..15, never as
    // themselves.
    const int length = FS_dlcToLength(head[0]);
    if (FS_lengthToDlc(length) != head[0] ||
        !mhCan_storesRecord(type, head[5], head[6], byteOrder_be32(head + 7), length))
        return false;
    return baseStamped(head) ? follows(order.baseStamped, order.baseTime, time)
                             : follows(order.busStamped, order.busTime, time);
}

void FS_takeRecordTime(const uint8_t* head, int type, CarLogTimeOrder* order)
{
    const uint32_t time = byteOrder_be32(head + 1);
    if (!moduleType(type) && baseStamped(head)) {
        order->baseStamped = true;
        order->baseTime = time;
    } else {
        order->busStamped = true;
        order->busTime = time;
    }
}

// ---- the repair of a cut file -------------------------------------------------------

namespace {

constexpr const char* kRepairFunction = "FS_repairCarLog";
constexpr const char* kRecoverFunction = "FS_recoverCarLogs";

// The lines of files left as they are or not changed: limited per run, the
// run ends with the count of those left out (closeRecoveryLines).
zav::platform::LogLimiter g_recoveryLines(zav::platform::LogLimiter::Policy{
    kCarLogRecoveryLineBurst, std::chrono::seconds(10), std::chrono::minutes(1)});

void closeRecoveryLines()
{
    if (const uint64_t left = g_recoveryLines.closeSeries(true))
        engLog("%s(%d): %llu more lines of this recovery left out", kRecoverFunction, __LINE__,
               static_cast<unsigned long long>(left));
    g_recoveryLines.reset();
}

// What a repair may take from a cut file.
enum class CutFile {
    // A file whose extension was cut: the records its count covers were
    // synced before the count was raised; after them come at most one
    // buffer's records.
    Extension,
    // A new file's temporary: one buffer, whose header counts every record
    // it was to hold.
    NewFile,
    // A card file this run still extends, whose extension was cut while its
    // write-out waits to be written again (the card pulled in the middle of
    // it): the records its count covers stay; whatever follows is the cut
    // write-out's, which goes on whole at its retry.
    WaitingExtension,
};

// The whole records of a car log from its header on: how many, and where the
// last one ends.
struct RecordWalk {
    uint32_t records = 0;
    int64_t end = 0;  // offset just past the last whole record
};

// Walks the records, each checked (FS_recordPlausible), up to the first that
// is not whole. Reads the file in large chunks; only the 11-byte heads are
// looked at.
bool walkRecords(int fd, int64_t size, int type, uint32_t count, CutFile kind, RecordWalk* walk)
{
    const size_t chunkBytes = static_cast<size_t>(std::min<int64_t>(size, 1 << 20));
    std::vector<uint8_t> chunk(chunkBytes);
    int64_t chunkStart = 0;
    size_t chunkLength = 0;
    const int headerBytes = FS_headerBytes(type);
    // One buffer's records after the counted ones of an extension; a new
    // file is one buffer, and holds at most what its header counts (a count
    // of 0, which no write-out has, bounds nothing); an extension whose
    // write-out waits keeps only its counted records.
    const uint32_t counted = kind == CutFile::NewFile ? 0 : count;
    uint32_t most = UINT32_MAX;
    if ((kind == CutFile::NewFile && count > 0) || kind == CutFile::WaitingExtension)
        most = count;
    int64_t limit = size;
    int64_t offset = headerBytes;
    uint32_t records = 0;
    CarLogTimeOrder order;
    while (records < most && offset + kCarLogRecordHeadBytes <= size) {
        if (records == counted)
            limit = offset + kCarLogBufferBytes - headerBytes;
        if (offset < chunkStart || offset + kCarLogRecordHeadBytes > chunkStart + static_cast<int64_t>(chunkLength)) {
            ssize_t n;
            do
                n = ::pread(fd, chunk.data(), chunkBytes, static_cast<off_t>(offset));
            while (n < 0 && errno == EINTR);
            if (n < kCarLogRecordHeadBytes)
                return false;
            chunkStart = offset;
            chunkLength = static_cast<size_t>(n);
        }
        const uint8_t* head = chunk.data() + (offset - chunkStart);
        const int64_t next = offset + kCarLogRecordHeadBytes + FS_dlcToLength(head[0]);
        if (next > size || (records >= counted && next > limit) || !FS_recordPlausible(type, head, order))
            break;
        FS_takeRecordTime(head, type, &order);
        offset = next;
        ++records;
    }
    walk->records = records;
    walk->end = offset;
    return true;
}

// Sets the header's record count.
bool writeCount(int fd, uint32_t count)
{
    uint8_t field[4];
    byteOrder_putBe32(field, count);
    return ::pwrite(fd, field, sizeof field, 6) == static_cast<ssize_t>(sizeof field);
}

// How a cut file was made to agree with its records.
struct Repair {
    EN_FILE_KIND kind = FILE_KIND_MISSING;  // what stands under its name
    bool foreign = false;                   // its header's data type is not its name's: left as it is
    bool zeroHeader = false;                // its header is all zeros: the write's first bytes never arrived
    bool short_ = false;                    // shorter than its header: nothing in it is whole
    bool changed = false;                   // its count was set or bytes were cut off
    uint32_t headerCount = 0;
    RecordWalk walk;
    int64_t size = 0;

    bool found() const { return kind != FILE_KIND_MISSING; }
    bool own() const { return kind == FILE_KIND_OWN; }

    // "header said N records, file holds M whole records[; K bytes after
    // them cut off]; count set to M"
    std::string said() const
    {
        char text[160];
        std::snprintf(text, sizeof text, "header said %u %s, file holds %u whole %s", headerCount,
                      engLog_plural(headerCount, "record", "records"), walk.records,
                      engLog_plural(walk.records, "record", "records"));
        std::string line = text;
        if (walk.end != size) {
            const auto cut = static_cast<uint64_t>(size - walk.end);
            std::snprintf(text, sizeof text, "; %llu %s after %s cut off", static_cast<unsigned long long>(cut),
                          engLog_plural(cut, "byte", "bytes"), engLog_plural(walk.records, "it", "them"));
            line += text;
        }
        std::snprintf(text, sizeof text, "; count set to %u", walk.records);
        return line + text;
    }
};

// Makes the car log at path agree with its records (see CutFile); a file that
// is not the logger's own, or whose header is not of its name's type, is left
// as it is (repair->kind, repair->foreign), and one shorter than a header is
// left to the caller to remove (repair->short_). 0, or -1 when it could not
// be read or changed.
int repairCutFile(const std::string& path, int type, CutFile kind, Repair* repair)
{
    const int fd = msFile_openOwn(path.c_str(), O_RDWR, &repair->kind);
    if (fd < 0) {
        if (repair->kind != FILE_KIND_OWN && repair->kind != FILE_KIND_UNREADABLE)
            return 0;  // missing, or not the logger's: the caller tells
        engLogLimited(g_recoveryLines, "%s(%d): %s (%s)", kRepairFunction, __LINE__, std::strerror(errno),
                      path.c_str());
        return -1;
    }
    const std::string host = msFile_hostPath(path.c_str());
    const int headerBytes = FS_headerBytes(type);
    struct stat info {};
    uint8_t header[kCarLogHeaderBytes] = {};
    bool ok = ::fstat(fd, &info) == 0;
    repair->size = info.st_size;
    if (ok && repair->size < headerBytes) {
        ::close(fd);
        repair->short_ = true;  // nothing is whole in it: the caller removes it
        return 0;
    }
    ok = ok && ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
    if (ok && header[25] != type) {
        ::close(fd);
        repair->zeroHeader = std::all_of(header, header + sizeof header, [](uint8_t byte) { return byte == 0; });
        repair->foreign = !repair->zeroHeader;
        return 0;
    }
    repair->headerCount = byteOrder_be32(header + 6);
    ok = ok && walkRecords(fd, repair->size, type, repair->headerCount, kind, &repair->walk);
    const RecordWalk& walk = repair->walk;
    if (ok && kind == CutFile::NewFile && walk.records == 0) {
        ::close(fd);  // nothing to keep: the caller removes it
        return 0;
    }
    if (ok && (walk.records != repair->headerCount || walk.end != repair->size)) {
        if (walk.end != repair->size) {
            msFile_writeStep("cut", host);
            ok = ::ftruncate(fd, static_cast<off_t>(walk.end)) == 0;
        }
        if (ok && walk.records != repair->headerCount) {
            msFile_writeStep("count", host);
            ok = writeCount(fd, walk.records);
        }
        ok = ok && ::fsync(fd) == 0;
        repair->changed = ok;
    }
    if (!ok)
        engLogLimited(g_recoveryLines, "%s(%d): %s (%s)", kRepairFunction, __LINE__, std::strerror(errno),
                      path.c_str());
    ::close(fd);
    return ok ? 0 : -1;
}

// "<path>: a FIFO, not a file the logger wrote: left as it is"
void tellNotOwn(const char* function, int line, const std::string& path, EN_FILE_KIND kind)
{
    engLogLimited(g_recoveryLines, "%s(%d): %s: %s, not a file the logger wrote: left as it is", function, line,
                  path.c_str(), msFile_kindText(kind));
}

void tellForeign(const char* function, int line, const std::string& path, int type)
{
    engLogLimited(g_recoveryLines, "%s(%d): %s: its header is not one of a %s car log: left as it is", function, line,
                  path.c_str(), FS_typeTag(type));
}

// Removes the logger's own file at path (a device path); a removal the
// medium refuses is told with its path and the error: "<path>: <what>, but
// it cannot be removed (<error>)". A name that is no longer the logger's own
// file is told as such.
bool removeFile(const char* function, const std::string& path, const std::string& what, const char* step = "remove")
{
    msFile_writeStep(step, msFile_hostPath(path.c_str()));
    if (msFile_removeOwn(path.c_str()) == 0)
        return true;
    const int error = errno;
    if (const EN_FILE_KIND kind = msFile_kindOf(path.c_str()); kind != FILE_KIND_OWN) {
        if (kind != FILE_KIND_MISSING)
            tellNotOwn(function, __LINE__, path, kind);
        return false;
    }
    engLogLimited(g_recoveryLines, "%s(%d): %s: %s, but it cannot be removed (%s)", function, __LINE__, path.c_str(),
                  what.c_str(), std::strerror(error));
    return false;
}

std::string shortText(int64_t size)
{
    return "holds " + std::to_string(size) + " " + engLog_plural(static_cast<uint64_t>(size), "byte", "bytes") +
           ", less than a header";
}

// FS_repairCarLog, or FS_cutBackCarLog for CutFile::WaitingExtension;
// *changed tells whether it changed or removed the file.
int repairCarLog(const std::string& path, bool* changed, CutFile kind = CutFile::Extension)
{
    *changed = false;
    const int type = FS_carLogTypeOfName(path.c_str());
    if (type == 0) {
        engLogLimited(g_recoveryLines, "%s(%d): %s is not a car log's name: left as it is", kRepairFunction, __LINE__,
                      path.c_str());
        return -1;
    }
    Repair repair;
    if (repairCutFile(path, type, kind, &repair) != 0)
        return -1;
    if (!repair.found())
        return 0;
    if (!repair.own()) {
        tellNotOwn(kRepairFunction, __LINE__, path, repair.kind);
        return -1;
    }
    if (repair.foreign || repair.zeroHeader) {
        tellForeign(kRepairFunction, __LINE__, path, type);
        return -1;
    }
    if (repair.short_) {
        if (!removeFile(kRepairFunction, path, shortText(repair.size)))
            return -1;
        msFile_syncFolderOf(path.c_str());
        engLog("%s(%d): %s %s: removed", kRepairFunction, __LINE__, path.c_str(), shortText(repair.size).c_str());
    } else if (repair.changed && kind == CutFile::WaitingExtension && repair.walk.records == repair.headerCount) {
        const auto cut = static_cast<uint64_t>(repair.size - repair.walk.end);
        engLog("%s(%d): %s: an extension cut while its write-out waits: %llu %s after its %u %s cut off",
               kRepairFunction, __LINE__, path.c_str(), static_cast<unsigned long long>(cut),
               engLog_plural(cut, "byte", "bytes"), repair.walk.records,
               engLog_plural(repair.walk.records, "record", "records"));
    } else if (repair.changed) {
        engLog("%s(%d): %s: %s", kRepairFunction, __LINE__, path.c_str(), repair.said().c_str());
    }
    *changed = repair.short_ || repair.changed;
    return 0;
}

}  // namespace

int FS_repairCarLog(const char* path)
{
    bool changed = false;
    return path ? repairCarLog(path, &changed) : -1;
}

int FS_cutBackCarLog(const char* path)
{
    bool changed = false;
    return path ? repairCarLog(path, &changed, CutFile::WaitingExtension) : -1;
}

// ---- the folder walk ------------------------------------------------------------------

namespace {

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The names in a folder (a device path), dot names aside, sorted. False
// (errno says why) when the folder cannot be read.
bool readFolder(const std::string& folder, std::vector<std::string>* names)
{
    names->clear();
    DIR* dir = ::opendir(msFile_hostPath(folder.c_str()).c_str());
    if (!dir)
        return false;
    while (dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.')
            names->emplace_back(entry->d_name);
    ::closedir(dir);
    std::sort(names->begin(), names->end());
    return true;
}

// readFolder for the passes after the first: a folder that could be read a
// moment ago and cannot now gives no names (the first pass told it).
std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    readFolder(folder, &names);
    return names;
}

// "<folder>: cannot be read (<error>): ..." for a folder whose entries the
// recovery cannot list; errno says why.
void tellUnreadable(const std::string& folder)
{
    engLogLimited(g_recoveryLines, "%s(%d): %s: cannot be read (%s): what it holds is left as it is", kRecoverFunction,
                  __LINE__, folder.c_str(), std::strerror(errno));
}

// "<path>: a symbolic link, not a folder of the logger's: left as it is" for
// what stands in the place of the card's logger folder or a date folder.
void tellNotFolder(const std::string& path, EN_FILE_KIND kind)
{
    engLogLimited(g_recoveryLines, "%s(%d): %s: %s, not a folder of the logger's: left as it is", kRecoverFunction,
                  __LINE__, path.c_str(), msFile_kindText(kind));
}

// The suffixes of a car log's companions.
const std::string kTemporary = kSaveFileTemporarySuffix;
const std::string kArchive = ".gz";
const std::string kArchiveTemporary = kCompressedTemporarySuffix;
const std::string kMarker = kCarLogExtendingSuffix;

// The car log a companion file stands for (<car log><suffix>), or "" when
// the name does not end so or what is left is not a car log's name.
std::string carLogOf(const std::string& name, const std::string& suffix)
{
    if (!endsWith(name, suffix))
        return {};
    std::string carLog = name.substr(0, name.size() - suffix.size());
    return FS_carLogTypeOfName(carLog.c_str()) ? carLog : std::string();
}

// Whether the name is one recovery may act on: a car log's or a companion's
// on this medium.
bool recoveryName(const std::string& name, bool card)
{
    if (FS_carLogTypeOfName(name.c_str()) || !carLogOf(name, kTemporary).empty() || !carLogOf(name, kMarker).empty())
        return true;
    return card && (!carLogOf(name, kArchive).empty() || !carLogOf(name, kArchiveTemporary).empty());
}

enum class CarLogCheck {
    Whole,       // an own file of its name's type at least a header long
    NotWhole,    // shorter than a header, or its header is of another type
    NotOwn,      // no longer the logger's own file (told with the folder's entries)
    Unreadable,  // the logger's own file, which cannot be opened or read (errno says why)
};

// Whether a car log of the logger's stands at path.
CarLogCheck checkCarLog(const std::string& path, int type)
{
    EN_FILE_KIND kind = FILE_KIND_MISSING;
    const int fd = msFile_openOwn(path.c_str(), O_RDONLY, &kind);
    if (fd < 0)
        return kind == FILE_KIND_OWN || kind == FILE_KIND_UNREADABLE ? CarLogCheck::Unreadable : CarLogCheck::NotOwn;
    struct stat info {};
    uint8_t header[kCarLogHeaderBytes] = {};
    CarLogCheck found = CarLogCheck::Unreadable;
    if (::fstat(fd, &info) == 0 && info.st_size < FS_headerBytes(type))
        found = CarLogCheck::NotWhole;
    else if (::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header))
        found = header[25] == type ? CarLogCheck::Whole : CarLogCheck::NotWhole;
    const int error = errno;
    ::close(fd);
    errno = error;
    return found;
}

// Reads length bytes at the file position; false when fewer are there.
bool readFully(int fd, uint8_t* out, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::read(fd, out, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

enum class ArchiveCheck { Holds, DoesNotHold, CannotTell };

// Whether the gzip file at archive reads whole and holds the car log: every
// member's trailer (CRC-32 and length) checks, nothing follows the last one,
// and what it holds is the car log's bytes, to the last. Both must be the
// logger's own files, else it cannot tell.
ArchiveCheck archiveHolds(const std::string& archive, const std::string& carLog)
{
    const int in = msFile_openOwn(archive.c_str(), O_RDONLY);
    const int original = msFile_openOwn(carLog.c_str(), O_RDONLY);
    if (in < 0 || original < 0) {
        if (in >= 0)
            ::close(in);
        if (original >= 0)
            ::close(original);
        return ArchiveCheck::CannotTell;
    }
    z_stream stream{};
    bool ok = inflateInit2(&stream, 16 + MAX_WBITS) == Z_OK;
    const bool inflating = ok;
    bool readError = false;
    constexpr size_t kOutBytes = 1 << 18;
    std::vector<uint8_t> input(1 << 16);
    std::vector<uint8_t> output(kOutBytes);
    std::vector<uint8_t> expected(kOutBytes);
    bool inMember = false;    // bytes of a member read whose trailer is still to come
    bool members = false;     // a member ended
    bool outputFull = false;  // inflate may hold more output for the input it has
    bool end = false;         // the archive's last byte is read
    while (ok) {
        if (stream.avail_in == 0 && !outputFull && !end) {
            const ssize_t n = ::read(in, input.data(), input.size());
            if (n < 0 && errno == EINTR)
                continue;
            ok = n >= 0;
            readError = n < 0;
            end = n == 0;
            stream.next_in = input.data();
            stream.avail_in = static_cast<uInt>(n > 0 ? n : 0);
        }
        if (!ok || (end && stream.avail_in == 0 && !outputFull))
            break;
        stream.next_out = output.data();
        stream.avail_out = static_cast<uInt>(kOutBytes);
        const int status = inflate(&stream, Z_NO_FLUSH);
        const size_t produced = kOutBytes - stream.avail_out;
        outputFull = stream.avail_out == 0;
        if (status == Z_BUF_ERROR && !end && stream.avail_in == 0)
            continue;  // it needs more input
        if (status != Z_OK && status != Z_STREAM_END) {
            ok = false;
            break;
        }
        ok = produced == 0 || (readFully(original, expected.data(), produced) &&
                               std::memcmp(output.data(), expected.data(), produced) == 0);
        inMember = status == Z_OK;
        if (status == Z_STREAM_END) {
            members = true;
            ok = ok && inflateReset(&stream) == Z_OK;
        }
    }
    uint8_t beyond = 0;
    ok = ok && members && !inMember && ::read(original, &beyond, 1) == 0;
    if (inflating)
        inflateEnd(&stream);
    ::close(in);
    ::close(original);
    if (readError || !inflating)
        return ArchiveCheck::CannotTell;
    return ok ? ArchiveCheck::Holds : ArchiveCheck::DoesNotHold;
}

// <car log>.gz.part: a compression cut before its rename. The car log it was
// made of is still there, whole.
int dropCutArchive(const std::string& path)
{
    if (!removeFile(kRecoverFunction, path, "a compression cut before its rename"))
        return 0;
    engLog("%s(%d): %s: a compression cut before its rename, removed (its car log stays)", kRecoverFunction, __LINE__,
           path.c_str());
    return 1;
}

// <car log> beside <car log>.gz: a compression cut after the archive's rename,
// before the car log's removal. Whichever is not whole goes; only a whole
// car log of the logger's decides.
int settleArchive(const std::string& carLog, int type)
{
    const std::string archive = carLog + kArchive;
    int64_t size = 0;
    if (msFile_kindOf(carLog.c_str(), &size) != FILE_KIND_OWN || size < FS_headerBytes(type))
        return 0;  // told with the folder's other entries, or removed below as too short: the archive stays
    switch (checkCarLog(carLog, type)) {
    case CarLogCheck::Whole:
        break;
    case CarLogCheck::NotWhole:
        tellForeign(kRecoverFunction, __LINE__, carLog, type);
        return 0;
    case CarLogCheck::NotOwn:
        return 0;  // told with the folder's other entries
    case CarLogCheck::Unreadable:
        engLogLimited(g_recoveryLines, "%s(%d): %s: cannot be read (%s): it and its archive %s are left as they are",
                      kRecoverFunction, __LINE__, carLog.c_str(), std::strerror(errno), archive.c_str());
        return 0;
    }
    switch (archiveHolds(archive, carLog)) {
    case ArchiveCheck::Holds:
        if (!removeFile(kRecoverFunction, carLog,
                        "its archive " + archive + " reads whole and holds its records again"))
            return 0;
        engLog("%s(%d): %s: its archive %s reads whole: removed", kRecoverFunction, __LINE__, carLog.c_str(),
               archive.c_str());
        return 1;
    case ArchiveCheck::DoesNotHold:
        if (!removeFile(kRecoverFunction, archive, "does not read whole"))
            return 0;
        engLog("%s(%d): %s: does not read whole: removed (its car log stays and is compressed again)", kRecoverFunction,
               __LINE__, archive.c_str());
        Comp_postFile(carLog.c_str());
        return 1;
    case ArchiveCheck::CannotTell:
        break;
    }
    engLogLimited(g_recoveryLines, "%s(%d): %s: cannot be read beside %s: both left as they are", kRecoverFunction,
                  __LINE__, archive.c_str(), carLog.c_str());
    return 0;
}

// <car log>.extending: the extension of the car log was cut. A card file
// this run still extends had its extension cut by a pull, and the write-out
// waits to be written whole: the records it left go (FS_cutBackCarLog).
int repairMarked(const std::string& marker, const std::string& carLog)
{
    if (const EN_FILE_KIND kind = msFile_kindOf(carLog.c_str()); kind != FILE_KIND_OWN && kind != FILE_KIND_MISSING)
        return 0;  // told with the folder's other entries; its marker stays with it
    bool repaired = false;
    const CutFile cut = FS_isCardFileInUse(carLog.c_str()) ? CutFile::WaitingExtension : CutFile::Extension;
    if (repairCarLog(carLog, &repaired, cut) == 0)
        removeFile(kRecoverFunction, marker, "its car log agrees with its records", "unmark");
    return repaired ? 1 : 0;
}

// <car log>.part: a new file cut before its rename. What is whole in it is
// its car log; it goes in place under its name, never over another entry.
int recoverNewFile(const std::string& temporary, const std::string& carLog)
{
    if (FS_isCardFileInUse(carLog.c_str()) && msFile_kindOf(carLog.c_str()) == FILE_KIND_MISSING) {
        // The card file this run begins: its write-out was cut by a pull and
        // waits, and writes the file whole at its retry.
        const char* const found = "a new file cut before its rename while its write-out waits";
        if (!removeFile(kRecoverFunction, temporary, found))
            return 0;
        engLog("%s(%d): %s: %s: removed (the write-out writes it whole)", kRecoverFunction, __LINE__, temporary.c_str(),
               found);
        return 1;
    }
    if (msFile_kindOf(carLog.c_str()) != FILE_KIND_MISSING) {
        engLogLimited(g_recoveryLines, "%s(%d): %s: a new file cut before its rename, but %s exists: left as it is",
                      kRecoverFunction, __LINE__, temporary.c_str(), carLog.c_str());
        return 0;
    }
    Repair repair;
    const int type = FS_carLogTypeOfName(carLog.c_str());
    if (repairCutFile(temporary, type, CutFile::NewFile, &repair) != 0 || !repair.own())
        return 0;
    if (repair.foreign) {
        tellForeign(kRecoverFunction, __LINE__, temporary, type);
        return 0;
    }
    // A header of zeros: the write's first bytes never reached the medium,
    // so nothing after them can be told either, whole records or not.
    if (repair.zeroHeader) {
        char found[96];
        const auto after = static_cast<uint64_t>(repair.size - FS_headerBytes(type));
        std::snprintf(found, sizeof found, "a new file cut before its rename, a header of zeros and %llu %s after it",
                      static_cast<unsigned long long>(after), engLog_plural(after, "byte", "bytes"));
        if (!removeFile(kRecoverFunction, temporary, found))
            return 0;
        engLog("%s(%d): %s: %s: removed", kRecoverFunction, __LINE__, temporary.c_str(), found);
        return 1;
    }
    if (repair.short_ || repair.walk.records == 0) {
        if (!removeFile(kRecoverFunction, temporary, "a new file cut before its rename, nothing whole in it"))
            return 0;
        engLog("%s(%d): %s: a new file cut before its rename, nothing whole in it: removed", kRecoverFunction, __LINE__,
               temporary.c_str());
        return 1;
    }
    msFile_writeStep("rename", msFile_hostPath(carLog.c_str()));
    if (msFile_renameNoReplace(temporary.c_str(), carLog.c_str()) != 0) {
        engLogLimited(g_recoveryLines, "%s(%d): %s: %s (rename to %s)", kRecoverFunction, __LINE__, temporary.c_str(),
                      std::strerror(errno), carLog.c_str());
        return 0;
    }
    msFile_syncFolderOf(carLog.c_str());
    if (repair.changed)
        engLog("%s(%d): %s: a new file cut before its rename: %s; put in place", kRecoverFunction, __LINE__,
               temporary.c_str(), repair.said().c_str());
    else
        engLog("%s(%d): %s: a new file cut before its rename, whole (%u %s): put in place", kRecoverFunction, __LINE__,
               temporary.c_str(), repair.walk.records, engLog_plural(repair.walk.records, "record", "records"));
    return 1;
}

// A car log shorter than its header: nothing is whole in it.
int removeShort(const std::string& path, int type)
{
    int64_t size = 0;
    if (msFile_kindOf(path.c_str(), &size) != FILE_KIND_OWN || size >= FS_headerBytes(type) ||
        !removeFile(kRecoverFunction, path, shortText(size)))
        return 0;
    engLog("%s(%d): %s %s: removed", kRecoverFunction, __LINE__, path.c_str(), shortText(size).c_str());
    return 1;
}

// A card log past the roll-over size with no archive: its compression was
// cut (or never began) before its archive's rename.
int queueCompression(const std::string& path, int type)
{
    int64_t size = 0;
    if (msFile_kindOf(path.c_str(), &size) != FILE_KIND_OWN || size <= kCarLogRollOverBytes ||
        msFile_kindOf((path + kArchive).c_str()) != FILE_KIND_MISSING || FS_isCardFileInUse(path.c_str()) ||
        Comp_isQueued(path.c_str()))
        return 0;
    if (const CarLogCheck found = checkCarLog(path, type); found != CarLogCheck::Whole) {
        if (found == CarLogCheck::Unreadable)
            engLogLimited(g_recoveryLines, "%s(%d): %s: over %lld bytes and not compressed, but it cannot be read (%s)",
                          kRecoverFunction, __LINE__, path.c_str(), static_cast<long long>(kCarLogRollOverBytes),
                          std::strerror(errno));
        return 0;
    }
    Comp_postFile(path.c_str());
    engLog("%s(%d): %s: over %lld bytes and not compressed: queued for compression", kRecoverFunction, __LINE__,
           path.c_str(), static_cast<long long>(kCarLogRollOverBytes));
    return 0;  // nothing on the medium changed yet
}

// Recovers one folder (see FS_recoverCarLogFolder); on the card also the
// archives and the compressions a cut stopped.
int recoverFolder(const std::string& folder, bool card)
{
    const std::string base = folder + "/";
    int changed = 0;
    std::vector<std::string> names;
    if (!readFolder(folder, &names)) {
        tellUnreadable(folder);
        return 0;
    }
    // What is not the logger's own under one of its names is told once and
    // then left as it is: no step below opens, changes or removes it, and
    // none of them lets it decide what happens to the files beside it.
    for (const std::string& name : names)
        if (recoveryName(name, card))
            if (const EN_FILE_KIND kind = msFile_kindOf((base + name).c_str());
                kind != FILE_KIND_OWN && kind != FILE_KIND_MISSING)
                tellNotOwn(kRecoverFunction, __LINE__, base + name, kind);
    // Archives first (their car logs may go), then the markers, then the new
    // files' temporaries, whose car logs may then exist.
    if (card) {
        for (const std::string& name : entriesOf(folder)) {
            if (!carLogOf(name, kArchiveTemporary).empty())
                changed += dropCutArchive(base + name);
            else if (const std::string carLog = carLogOf(name, kArchive);
                     !carLog.empty() && msFile_kindOf((base + name).c_str()) == FILE_KIND_OWN &&
                     msFile_kindOf((base + carLog).c_str()) != FILE_KIND_MISSING)
                changed += settleArchive(base + carLog, FS_carLogTypeOfName(carLog.c_str()));
        }
    }
    for (const std::string& name : entriesOf(folder))
        if (const std::string carLog = carLogOf(name, kMarker);
            !carLog.empty() && msFile_kindOf((base + name).c_str()) == FILE_KIND_OWN)
            changed += repairMarked(base + name, base + carLog);
    for (const std::string& name : entriesOf(folder))
        if (const std::string carLog = carLogOf(name, kTemporary);
            !carLog.empty() && msFile_kindOf((base + name).c_str()) == FILE_KIND_OWN)
            changed += recoverNewFile(base + name, base + carLog);
    for (const std::string& name : entriesOf(folder)) {
        if (const int type = FS_carLogTypeOfName(name.c_str())) {
            changed += removeShort(base + name, type);
            if (card)
                changed += queueCompression(base + name, type);
        }
    }
    if (changed)
        msFile_syncFolderOf(base.c_str());
    return changed;
}

}  // namespace

int FS_recoverCarLogFolder(const char* folder)
{
    if (!folder)
        return 0;
    const int changed = recoverFolder(folder, false);
    closeRecoveryLines();
    return changed;
}

int FS_recoverCardCarLogs()
{
    if (!msFile_sdCardMounted())
        return 0;
    // The date folders ("%04d%02d%02d") below this device's serial-number
    // folder; another device's folder beside it is not looked at, and a link
    // in the place of either is not followed.
    const std::string base = FS_cardCarLogFolder();
    int changed = 0;
    std::vector<std::string> names;
    if (const EN_FILE_KIND kind = msFile_kindOf(base.c_str()); kind != FILE_KIND_FOLDER) {
        if (kind != FILE_KIND_MISSING)
            tellNotFolder(base, kind);
    } else if (!readFolder(base, &names)) {
        tellUnreadable(base);
    }
    for (const std::string& name : names) {
        if (name.size() != 8 || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const std::string folder = base + "/" + name;
        if (const EN_FILE_KIND kind = msFile_kindOf(folder.c_str()); kind == FILE_KIND_FOLDER)
            changed += recoverFolder(folder, true);
        else if (kind != FILE_KIND_MISSING)
            tellNotFolder(folder, kind);
    }
    closeRecoveryLines();
    return changed;
}
