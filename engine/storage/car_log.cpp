#include "engine/storage/car_log.h"

#include "common/byte_order.h"
#include "engine/core/engine_log.h"
#include "engine/core/platform_layer.h"
#include "engine/core/sys_values.h"
#include "engine/storage/file_services.h"
#include "platform/device_paths.h"
#include "platform/log_limiter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

S_CANDATA_BASE* FS_allocRecord(int length)
{
    if (length < 0 || length > 255)
        return nullptr;
    return static_cast<S_CANDATA_BASE*>(std::malloc(sizeof(S_CANDATA_BASE) + static_cast<size_t>(length)));
}

void FS_freeRecord(S_CANDATA_BASE* record)
{
    std::free(record);
}

const char* FS_typeTag(int type)
{
    switch (type) {
    case CARLOG_CAN:
        return "CAN";
    case CARLOG_CXCP:
        return "CXCP";
    case CARLOG_J1979:
        return "J1979";
    case CARLOG_DIAG:
        return "DIAG";
    case CARLOG_ECU:
        return "ECU";
    case CARLOG_GPS:
        return "GPS";
    case CARLOG_PWR:
        return "PWR";
    case CARLOG_SND:
        return "SND";
    case CARLOG_THER:
        return "THER";
    case CARLOG_ANAL:
        return "ANAL";
    case CARLOG_CN_X:
        return "CN_X";
    case CARLOG_VIDEO:
        return "VIDEO";
    case CARLOG_BUSR:
        return "BUSR";
    case CARLOG_LN_X:
        return "LN_X";
    case CARLOG_OUT:
        return "OUT";
    default:
        return nullptr;
    }
}

namespace {
// The CAN FD payload sizes behind the length codes 9..15.
constexpr int kFdSizes[] = {12, 16, 20, 24, 32, 48, 64};
constexpr uint8_t kFirstFdCode = 9;
}  // namespace

uint8_t FS_lengthToDlc(int length)
{
    for (uint8_t i = 0; i < sizeof kFdSizes / sizeof kFdSizes[0]; ++i)
        if (kFdSizes[i] == length)
            return static_cast<uint8_t>(kFirstFdCode + i);
    return static_cast<uint8_t>(length);
}

int FS_dlcToLength(uint8_t code)
{
    return code >= kFirstFdCode && code < kFirstFdCode + 7 ? kFdSizes[code - kFirstFdCode] : code;
}

int FS_storedLength(int length)
{
    if (length >= 9 && length <= 11)
        return 12;
    if (length >= 13 && length <= 15)
        return 16;
    return length;
}

uint32_t FS_tickToRecordTime(int64_t tick)
{
    // tick x 3.2 / 50 = tick x 8 / 125, exact in integers (and equal to the
    // truncated floating-point result for every tick a session reaches).
    return static_cast<uint32_t>(static_cast<uint64_t>(tick * 8 / 125));
}

int FS_encodeRecord(uint8_t* out, const S_CANDATA_BASE* record)
{
    const int length = record->length;
    const int stored = FS_storedLength(length);
    out[0] = FS_lengthToDlc(stored);
    byteOrder_putBe32(out + 1, FS_tickToRecordTime(record->tick));
    out[5] = record->canInfo;
    out[6] = record->channel;
    byteOrder_putBe32(out + 7, record->id);
    std::memcpy(out + kCarLogRecordHeadBytes, record->payload(), static_cast<size_t>(length));
    if (stored > length)
        std::memset(out + kCarLogRecordHeadBytes + length, 0, static_cast<size_t>(stored - length));
    return kCarLogRecordHeadBytes + stored;
}

void FS_encodeHeader(uint8_t* out, const CarLogHeader& header)
{
    byteOrder_putBe32(out, header.vehicleKey);
    byteOrder_putBe16(out + 4, header.policyVersion);
    byteOrder_putBe32(out + 6, header.recordCount);
    std::memcpy(out + 10, header.serial, kCarLogSerialBytes);
    byteOrder_putBe32(out + 21, header.startTime);
    out[25] = header.dataType;
}

// ---- file names -------------------------------------------------------------

namespace {

// The card's car logs lie in date folders below its serial-number folder:
// "/media/mmc-mmcblk1p1/<serial>/<yyyymmdd>/".
std::string cardCarLogFolder(const char* serial)
{
    return std::string(zav::platform::kSdCardMount) + "/" + serial;
}

std::mutex g_nameCacheMutex;
char g_nameCache[kCarLogNameCacheEntries][kCarLogPathBytes + 1];  // guarded by g_nameCacheMutex
int64_t g_nameCacheBootCount = -1;                                // guarded by g_nameCacheMutex

void serialText(char out[kCarLogSerialBytes + 1])
{
    std::memset(out, 0, kCarLogSerialBytes + 1);
    if (const auto* serial = reinterpret_cast<const char*>(mhSys_getValue(SYSVAL_SERIAL_NUMBER, 0)))
        std::memcpy(out, serial, kCarLogSerialBytes);
}

// Copies a path of at most 128 characters; longer paths are refused.
int copyPath(char* out, const std::string& path)
{
    if (path.size() > static_cast<size_t>(kCarLogPathBytes)) {
        engLog("%s(%d): path too long (%s)", "FS_genSaveFileName", __LINE__, path.c_str());
        return -1;
    }
    std::memcpy(out, path.c_str(), path.size() + 1);
    return 0;
}

}  // namespace

void FS_clearNameCache()
{
    std::lock_guard<std::mutex> lock(g_nameCacheMutex);
    std::memset(g_nameCache, 0, sizeof g_nameCache);
    g_nameCacheBootCount = -1;
}

void FS_forgetSdName(int type)
{
    if (type < 0 || type >= kCarLogNameCacheEntries)
        return;
    std::lock_guard<std::mutex> lock(g_nameCacheMutex);
    g_nameCache[type][0] = '\0';
}

int FS_genSaveFileName(int type, int target, const int64_t* saveTime, uint32_t counter, char* out, int newFiles)
{
    static const char* const kFunction = "FS_genSaveFileName";
    if (!out || !saveTime) {
        engLog("%s(%d):Error:fileName or saveTime is NULL", kFunction, __LINE__);
        return -1;
    }
    const char* tag = FS_typeTag(type);
    if (!tag) {
        engLog("%s(%d): unknown type : %d", kFunction, __LINE__, type);
        return -1;
    }
    MD_DATETIME now{};
    mhSys_getLocalTime(&now);
    const unsigned boot = static_cast<uint32_t>(mhSys_getValue(SYSVAL_BOOT_COUNT, 0)) % 100000u;
    const unsigned version = static_cast<uint32_t>(mhSys_getValue(SYSVAL_POLICY, POLICY_VERSION)) % 10000u;
    char name[64];
    std::snprintf(name, sizeof name, "%05u_%04d%02d%02d_%02d%02d%02d_%04u_%08u_%s.bin", boot, now.nYear, now.nMonth,
                  now.nDay, now.nHour, now.nMinute, now.nSecond, version, counter % 100000000u, tag);
    if (target == 0)
        return copyPath(out, std::string("./data/") + name);

    if (!msFile_sdCardMounted()) {
        engLog("%s(%d):Error:access", kFunction, __LINE__);
        return -1;
    }
    char serial[kCarLogSerialBytes + 1];
    serialText(serial);
    char date[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d", now.nYear, now.nMonth, now.nDay);
    const std::string folder = cardCarLogFolder(serial) + "/" + date;
    if (!msFile_exists(folder.c_str())) {
        if (msFile_mkdir(folder.c_str()) != 0) {
            engLog("%s(%d):Error:msFile_mkdir", kFunction, __LINE__);
            return -1;
        }
        newFiles = 1;  // a new day starts new files for every type
    }
    const std::string path = folder + "/" + name;
    if (type == CARLOG_OUT)
        return copyPath(out, path);

    std::lock_guard<std::mutex> lock(g_nameCacheMutex);
    if (static_cast<int64_t>(boot) != g_nameCacheBootCount || newFiles) {
        std::memset(g_nameCache, 0, sizeof g_nameCache);
        g_nameCacheBootCount = boot;
    }
    char* entry = g_nameCache[type];
    bool makeNew = entry[0] == '\0';
    if (!makeNew) {
        const int64_t size = msFile_getSize(entry);
        if (size > kCarLogRollOverBytes) {
            Comp_postFile(entry);
            makeNew = true;
        }
    }
    if (makeNew && copyPath(entry, path) != 0)
        return -1;
    return copyPath(out, entry);
}

// ---- appending --------------------------------------------------------------

namespace {

bool writeAt(int fd, const uint8_t* data, size_t length, off_t offset)
{
    while (length > 0) {
        const ssize_t n = ::pwrite(fd, data, length, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

// A full or failing card fails the same append on every retry: its lines
// are limited in time.
zav::platform::LogLimiter g_appendErrorLines;

std::string markerOf(const char* path)
{
    return std::string(path) + kCarLogExtendingSuffix;
}

// Puts the marker beside the file and syncs the folder, so that it is on the
// medium before the first appended byte.
bool placeMarker(const std::string& marker)
{
    const std::string host = msFile_hostPath(marker.c_str());
    msFile_writeStep("marker", host);
    const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool closed = ::close(fd) == 0;
    msFile_syncFolderOf(marker.c_str());
    return closed;
}

void removeMarker(const std::string& marker)
{
    const std::string host = msFile_hostPath(marker.c_str());
    msFile_writeStep("unmark", host);
    ::unlink(host.c_str());
}

}  // namespace

int FS_appendCarLogData(const char* path, const uint8_t* buffer, int writeLen, int count, int type)
{
    static const char* const kFunction = "FS_appendCarLogData";
    if (!path || !buffer) {
        engLog("%s(%d): Error: Null pointer access", kFunction, __LINE__);
        return -1;
    }
    const int headerBytes = FS_headerBytes(type);
    if (writeLen <= headerBytes)
        return -1;
    const std::string marker = markerOf(path);
    if (msFile_exists(marker.c_str())) {
        // An earlier extension of this file was cut: its records and count
        // are made to agree before it grows again.
        if (FS_repairCarLog(path) != 0)
            return -1;
        removeMarker(marker);
    }
    const int64_t size = msFile_getSize(path);
    if (size <= kCarLogHeaderBytes) {
        msFile_remove(path);
        engLog("%s(%d) file size is zero", kFunction, __LINE__);
        return -1;
    }
    const int fd = msFile_open(path, O_RDWR);
    if (fd < 0) {
        const int error = errno;
        engLogLimited(g_appendErrorLines, "%s(%d): %s (%s)", kFunction, __LINE__, std::strerror(error), path);
        return -1;
    }
    uint8_t header[kCarLogHeaderBytes];
    // The marker, then the records (synced), then the count (synced): a cut
    // anywhere leaves a file that agrees with its count, or one with a marker.
    const bool marked = ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
                        placeMarker(marker);
    bool ok = marked;
    const std::string host = msFile_hostPath(path);
    const size_t recordBytes = static_cast<size_t>(writeLen - headerBytes);
    if (ok) {
        msFile_writeStep("records", host, fd, buffer + headerBytes, recordBytes, size);
        ok = msFile_gateWrite(path, recordBytes) == 0 &&
             writeAt(fd, buffer + headerBytes, recordBytes, static_cast<off_t>(size));
    }
    if (ok)
        ok = ::fsync(fd) == 0;
    if (ok) {
        uint8_t countField[4];
        byteOrder_putBe32(countField, byteOrder_be32(header + 6) + static_cast<uint32_t>(count));
        msFile_writeStep("count", host);
        ok = writeAt(fd, countField, sizeof countField, 6) && ::fsync(fd) == 0;
    }
    bool consistent = true;  // nothing is written before the marker stands
    if (!ok) {
        const int error = errno;
        const zav::platform::LogLimiter::Verdict line = g_appendErrorLines.note();
        if (line.log)
            engLog("%s(%d): %s (%s)%s", kFunction, __LINE__, std::strerror(error), path, line.suffix().c_str());
        // Back to the old length and count; the marker stays if that fails.
        if (marked)
            consistent = ::ftruncate(fd, static_cast<off_t>(size)) == 0 && writeAt(fd, header + 6, 4, 6) &&
                         ::fsync(fd) == 0;
        if (!consistent && line.log)
            engLog("%s(%d): truncate failed (%s)", kFunction, __LINE__, path);
    }
    ::close(fd);
    if (marked && consistent)
        removeMarker(marker);
    return ok ? 0 : -1;
}

// ---- repair after a cut -------------------------------------------------------

namespace {

// The whole records of a car log from its header on: how many, and where the
// last one ends. Reads the file in large chunks; only the 11-byte heads are
// looked at.
struct RecordWalk {
    uint32_t records = 0;
    int64_t end = 0;  // offset just past the last whole record
};

bool walkRecords(int fd, int64_t size, int headerBytes, RecordWalk* walk)
{
    constexpr size_t kChunkBytes = 1 << 20;
    std::vector<uint8_t> chunk(kChunkBytes);
    int64_t chunkStart = 0;
    size_t chunkLength = 0;
    int64_t offset = headerBytes;
    uint32_t records = 0;
    while (offset + kCarLogRecordHeadBytes <= size) {
        if (offset < chunkStart || offset + kCarLogRecordHeadBytes > chunkStart + static_cast<int64_t>(chunkLength)) {
            ssize_t n;
            do
                n = ::pread(fd, chunk.data(), kChunkBytes, static_cast<off_t>(offset));
            while (n < 0 && errno == EINTR);
            if (n < kCarLogRecordHeadBytes)
                return false;
            chunkStart = offset;
            chunkLength = static_cast<size_t>(n);
        }
        const int64_t next = offset + kCarLogRecordHeadBytes +
                             FS_dlcToLength(chunk[static_cast<size_t>(offset - chunkStart)]);
        if (next > size)
            break;  // a torn last record
        offset = next;
        ++records;
    }
    walk->records = records;
    walk->end = offset;
    return true;
}

zav::platform::LogLimiter g_repairErrorLines;

// FS_repairCarLog; *changed tells whether it changed or removed the file.
int repairCarLog(const char* path, bool* changed)
{
    static const char* const kFunction = "FS_repairCarLog";
    *changed = false;
    const std::string host = msFile_hostPath(path);
    const int fd = ::open(host.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return 0;
        engLogLimited(g_repairErrorLines, "%s(%d): %s (%s)", kFunction, __LINE__, std::strerror(errno), path);
        return -1;
    }
    struct stat info {};
    uint8_t header[kCarLogHeaderBytes] = {};
    bool ok = ::fstat(fd, &info) == 0;
    const int64_t size = info.st_size;
    if (ok && size >= kCarLogHeaderBytes)
        ok = ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
    const int headerBytes = FS_headerBytes(header[25]);
    if (ok && size < headerBytes) {
        ::close(fd);
        msFile_writeStep("remove", host);
        if (::unlink(host.c_str()) != 0)
            return -1;
        msFile_syncFolderOf(path);
        engLog("%s(%d): %s holds %lld bytes, less than a header: removed", kFunction, __LINE__, path,
               static_cast<long long>(size));
        *changed = true;
        return 0;
    }
    RecordWalk walk;
    ok = ok && walkRecords(fd, size, headerBytes, &walk);
    const uint32_t count = byteOrder_be32(header + 6);
    if (ok && (walk.records != count || walk.end != size)) {
        if (walk.end != size) {
            msFile_writeStep("cut", host);
            ok = ::ftruncate(fd, static_cast<off_t>(walk.end)) == 0;
        }
        if (ok && walk.records != count) {
            uint8_t countField[4];
            byteOrder_putBe32(countField, walk.records);
            msFile_writeStep("count", host);
            ok = writeAt(fd, countField, sizeof countField, 6);
        }
        ok = ok && ::fsync(fd) == 0;
        if (ok) {
            char torn[64] = "";
            if (walk.end != size)
                std::snprintf(torn, sizeof torn, " and %lld bytes of a torn one (cut off)",
                              static_cast<long long>(size - walk.end));
            engLog("%s(%d): %s: header said %u records, file holds %u whole records%s; count set to %u", kFunction,
                   __LINE__, path, count, walk.records, torn, walk.records);
            *changed = true;
        }
    }
    if (!ok)
        engLogLimited(g_repairErrorLines, "%s(%d): %s (%s)", kFunction, __LINE__, std::strerror(errno), path);
    ::close(fd);
    return ok ? 0 : -1;
}

}  // namespace

int FS_repairCarLog(const char* path)
{
    bool changed = false;
    return path ? repairCarLog(path, &changed) : -1;
}

namespace {

bool endsWith(const std::string& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// The header size of a car-log file name ("..._<tag>.bin"), or 0 for a name
// that is not a car log's.
int headerBytesOfName(const std::string& name)
{
    for (int type = 1; type < kCarLogNameCacheEntries; ++type) {
        const char* tag = FS_typeTag(type);
        if (tag && endsWith(name, ("_" + std::string(tag) + ".bin").c_str()))
            return FS_headerBytes(type);
    }
    return 0;
}

std::vector<std::string> entriesOf(const std::string& folder, bool folders)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(msFile_hostPath(folder.c_str()).c_str());
    if (!dir)
        return names;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            isFolder = ::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        }
        if (isFolder == folders)
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

int FS_recoverCarLogFolder(const char* folder)
{
    static const char* const kFunction = "FS_recoverCarLogs";
    if (!folder)
        return 0;
    const std::string base = std::string(folder) + "/";
    const std::string temporarySuffix = std::string(".bin") + kSaveFileTemporarySuffix;
    const std::string archiveSuffix = std::string(".bin") + kCompressedTemporarySuffix;
    const std::string markerSuffix = std::string(".bin") + kCarLogExtendingSuffix;
    int changed = 0;
    std::string removed;  // a file removed here: its folder is synced at the end
    for (const std::string& name : entriesOf(folder, false)) {
        const std::string path = base + name;
        if (endsWith(name, temporarySuffix.c_str())) {
            // A new file cut before it got its name: never a whole file.
            msFile_writeStep("remove", msFile_hostPath(path.c_str()));
            if (msFile_remove(path.c_str()) == 0) {
                engLog("%s(%d): %s: a new file cut before its rename, removed", kFunction, __LINE__, path.c_str());
                removed = path;
                ++changed;
            }
        } else if (endsWith(name, archiveSuffix.c_str())) {
            // A compression cut before its rename: the car log it was made
            // of is still there, whole.
            msFile_writeStep("remove", msFile_hostPath(path.c_str()));
            if (msFile_remove(path.c_str()) == 0) {
                engLog("%s(%d): %s: a compression cut before its rename, removed (its car log stays)", kFunction,
                       __LINE__, path.c_str());
                removed = path;
                ++changed;
            }
        } else if (endsWith(name, markerSuffix.c_str())) {
            const std::string carLog = path.substr(0, path.size() - std::strlen(kCarLogExtendingSuffix));
            bool repaired = false;
            if (repairCarLog(carLog.c_str(), &repaired) == 0)
                removeMarker(path);
            changed += repaired ? 1 : 0;
        }
    }
    for (const std::string& name : entriesOf(folder, false)) {
        const int headerBytes = headerBytesOfName(name);
        const std::string path = base + name;
        const int64_t size = headerBytes ? msFile_getSize(path.c_str()) : -1;
        if (size < 0 || size >= headerBytes)
            continue;
        msFile_writeStep("remove", msFile_hostPath(path.c_str()));
        if (msFile_remove(path.c_str()) == 0) {
            engLog("%s(%d): %s holds %lld bytes, less than a header: removed", kFunction, __LINE__, path.c_str(),
                   static_cast<long long>(size));
            removed = path;
            ++changed;
        }
    }
    if (!removed.empty())
        msFile_syncFolderOf(removed.c_str());
    return changed;
}

int FS_recoverCardCarLogs()
{
    if (!msFile_sdCardMounted())
        return 0;
    char serial[kCarLogSerialBytes + 1];
    serialText(serial);
    // The date folders ("%04d%02d%02d") below the serial-number folder.
    const std::string base = cardCarLogFolder(serial);
    int changed = 0;
    for (const std::string& name : entriesOf(base, true)) {
        if (name.size() == 8 && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            changed += FS_recoverCarLogFolder((base + "/" + name).c_str());
    }
    return changed;
}
