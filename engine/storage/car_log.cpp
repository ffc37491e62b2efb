#include "engine/storage/car_log.h"

#include "common/byte_order.h"
#include "engine/can/can_hub.h"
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
#include <zlib.h>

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

bool isDigits(const std::string& text, size_t from, size_t count)
{
    return from + count <= text.size() && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                                                      text.begin() + static_cast<std::ptrdiff_t>(from + count),
                                                      [](char c) { return c >= '0' && c <= '9'; });
}

// The data types the CAN hub stores S_CANDATA_BASE records under; the others
// (9, 10, 20) may also hold an extension module's own records.
bool hubType(int type)
{
    return (type >= CARLOG_CAN && type <= CARLOG_PWR) || type == CARLOG_CN_X || type == CARLOG_LN_X;
}

constexpr uint32_t kLocalEventId = static_cast<uint32_t>(kCanLocalEventId);

// Stamped with the session base by the hub: the GPS channel's records and
// local events.
bool baseStamped(const uint8_t* head)
{
    return head[6] == kCanGpsChannel || byteOrder_be32(head + 7) == kLocalEventId;
}

// Whether the hub stores a record of this kind, channel and identifier under
// `type` (mhCan_updateEvent with the type lookup).
bool hubStores(int type, const uint8_t* head, int length)
{
    const uint8_t info = head[5];
    const uint8_t channel = head[6];
    const uint32_t id = byteOrder_be32(head + 7);
    if (info == CAN_INFO_LOCAL)
        return type == CARLOG_CAN;  // whatever its channel and identifier
    // A LIN record's info byte is its ninth data byte: any value.
    if (type != CARLOG_LN_X && info != CAN_INFO_STANDARD && info != CAN_INFO_EXTENDED)
        return false;
    if (channel >= kCanChannelCount)
        return false;
    if (id == kLocalEventId)
        return (channel == kCanPowerChannel && type == CARLOG_CXCP) ||
               (channel == kCanGpsChannel && type == CARLOG_CAN);
    if (channel == kCanPowerChannel)
        return type == CARLOG_PWR;
    if (channel == kCanGpsChannel)
        return type == CARLOG_GPS;
    const uint32_t maxId = info == CAN_INFO_EXTENDED || type == CARLOG_LN_X ? kCanMaxExtendedId
                                                                            : kCanStandardIdCount - 1;
    return id <= maxId && length <= kCanMaxFrameBytes;
}

bool follows(bool any, uint32_t last, uint32_t time)
{
    return !any || static_cast<int32_t>(time - last) >= 0;
}

}  // namespace

int FS_carLogTypeOfName(const char* path)
{
    if (!path)
        return 0;
    std::string name(path);
    if (const size_t slash = name.rfind('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    // "BBBBB_YYYYMMDD_hhmmss_VVVV_CCCCCCCC_" then the tag and ".bin".
    constexpr size_t kFixedBytes = 36;
    constexpr const char* kSuffix = ".bin";
    const size_t fields[][2] = {{0, 5}, {6, 8}, {15, 6}, {22, 4}, {27, 8}};
    if (name.size() <= kFixedBytes + 4 || name.compare(name.size() - 4, 4, kSuffix) != 0)
        return 0;
    for (const auto& field : fields)
        if (!isDigits(name, field[0], field[1]) || name[field[0] + field[1]] != '_')
            return 0;
    const std::string tag = name.substr(kFixedBytes, name.size() - kFixedBytes - 4);
    for (int type = 1; type < kCarLogNameCacheEntries; ++type)
        if (const char* known = FS_typeTag(type); known && tag == known)
            return type;
    return 0;
}

bool FS_recordPlausible(int type, const uint8_t* head, const CarLogTimeOrder& order)
{
    if (std::all_of(head, head + kCarLogRecordHeadBytes, [](uint8_t byte) { return byte == 0; }))
        return false;
    const uint32_t time = byteOrder_be32(head + 1);
    if (!hubType(type))
        return follows(order.busStamped, order.busTime, time);
    // The encoder writes the CAN FD sizes as the codes 9..15, never as
    // themselves.
    const int length = FS_dlcToLength(head[0]);
    if (FS_lengthToDlc(length) != head[0] || !hubStores(type, head, length))
        return false;
    return baseStamped(head) ? follows(order.baseStamped, order.baseTime, time)
                             : follows(order.busStamped, order.busTime, time);
}

void FS_takeRecordTime(const uint8_t* head, int type, CarLogTimeOrder* order)
{
    const uint32_t time = byteOrder_be32(head + 1);
    if (hubType(type) && baseStamped(head)) {
        order->baseStamped = true;
        order->baseTime = time;
    } else {
        order->busStamped = true;
        order->busTime = time;
    }
}

namespace {

// What a repair may take from a cut file.
enum class CutFile {
    // A file whose extension was cut: the records its count covers were
    // synced before the count was raised; after them come at most one
    // buffer's records.
    Extension,
    // A new file's temporary: one buffer, whose header counts every record
    // it was to hold.
    NewFile,
};

// The whole records of a car log from its header on: how many, and where the
// last one ends. Reads the file in large chunks; only the 11-byte heads are
// looked at.
struct RecordWalk {
    uint32_t records = 0;
    int64_t end = 0;  // offset just past the last whole record
};

bool walkRecords(int fd, int64_t size, int type, uint32_t count, CutFile kind, RecordWalk* walk)
{
    const size_t chunkBytes = static_cast<size_t>(std::min<int64_t>(size, 1 << 20));
    std::vector<uint8_t> chunk(chunkBytes);
    int64_t chunkStart = 0;
    size_t chunkLength = 0;
    const int headerBytes = FS_headerBytes(type);
    const uint32_t kept = kind == CutFile::Extension ? count : 0;  // taken as they are
    const uint32_t most = kind == CutFile::NewFile ? count : UINT32_MAX;
    int64_t limit = size;  // where one buffer's records after the kept ones end
    int64_t offset = headerBytes;
    uint32_t records = 0;
    CarLogTimeOrder order;
    while (records < most && offset + kCarLogRecordHeadBytes <= size) {
        if (records == kept)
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
        if (next > size)
            break;  // torn
        if (records >= kept && (next > limit || !FS_recordPlausible(type, head, order)))
            break;
        FS_takeRecordTime(head, type, &order);
        offset = next;
        ++records;
    }
    walk->records = records;
    walk->end = offset;
    return true;
}

zav::platform::LogLimiter g_repairErrorLines;

// How a cut file was made to agree with its records.
struct Repair {
    bool found = false;    // the file exists
    bool foreign = false;  // its header's data type is not its name's: left as it is
    bool removed = false;  // shorter than its header: removed
    bool changed = false;  // its count was set or bytes were cut off
    uint32_t headerCount = 0;
    RecordWalk walk;
    int64_t size = 0;

    // "header said N records, file holds M whole records[; K bytes after
    // them cut off]; count set to M"
    std::string said() const
    {
        char text[160];
        std::snprintf(text, sizeof text, "header said %u records, file holds %u whole records", headerCount,
                      walk.records);
        std::string line = text;
        if (walk.end != size) {
            std::snprintf(text, sizeof text, "; %lld bytes after them cut off",
                          static_cast<long long>(size - walk.end));
            line += text;
        }
        std::snprintf(text, sizeof text, "; count set to %u", walk.records);
        return line + text;
    }
};

// Makes the car log at path agree with its records (see CutFile); a file
// whose header is not of its name's type is left as it is. 0, or -1 when it
// could not be read or changed.
int repairCutFile(const char* path, int type, CutFile kind, Repair* repair)
{
    static const char* const kFunction = "FS_repairCarLog";
    const std::string host = msFile_hostPath(path);
    const int fd = ::open(host.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return 0;
        engLogLimited(g_repairErrorLines, "%s(%d): %s (%s)", kFunction, __LINE__, std::strerror(errno), path);
        return -1;
    }
    repair->found = true;
    const int headerBytes = FS_headerBytes(type);
    struct stat info {};
    uint8_t header[kCarLogHeaderBytes] = {};
    bool ok = ::fstat(fd, &info) == 0;
    repair->size = info.st_size;
    if (ok && repair->size < headerBytes) {
        ::close(fd);
        msFile_writeStep("remove", host);
        if (::unlink(host.c_str()) != 0)
            return -1;
        msFile_syncFolderOf(path);
        repair->removed = true;
        return 0;
    }
    ok = ok && ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
    if (ok && header[25] != type) {
        ::close(fd);
        repair->foreign = true;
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
            uint8_t countField[4];
            byteOrder_putBe32(countField, walk.records);
            msFile_writeStep("count", host);
            ok = writeAt(fd, countField, sizeof countField, 6);
        }
        ok = ok && ::fsync(fd) == 0;
        repair->changed = ok;
    }
    if (!ok)
        engLogLimited(g_repairErrorLines, "%s(%d): %s (%s)", kFunction, __LINE__, std::strerror(errno), path);
    ::close(fd);
    return ok ? 0 : -1;
}

// FS_repairCarLog; *changed tells whether it changed or removed the file.
int repairCarLog(const char* path, bool* changed)
{
    static const char* const kFunction = "FS_repairCarLog";
    *changed = false;
    const int type = FS_carLogTypeOfName(path);
    if (type == 0) {
        engLogLimited(g_repairErrorLines, "%s(%d): %s is not a car log's name: left as it is", kFunction, __LINE__,
                      path);
        return -1;
    }
    Repair repair;
    if (repairCutFile(path, type, CutFile::Extension, &repair) != 0)
        return -1;
    if (repair.foreign) {
        engLogLimited(g_repairErrorLines, "%s(%d): %s: its header is not one of a %s car log: left as it is", kFunction,
                      __LINE__, path, FS_typeTag(type));
        return -1;
    }
    if (repair.removed)
        engLog("%s(%d): %s holds %lld bytes, less than a header: removed", kFunction, __LINE__, path,
               static_cast<long long>(repair.size));
    else if (repair.changed)
        engLog("%s(%d): %s: %s", kFunction, __LINE__, path, repair.said().c_str());
    *changed = repair.removed || repair.changed;
    return 0;
}

}  // namespace

int FS_repairCarLog(const char* path)
{
    bool changed = false;
    return path ? repairCarLog(path, &changed) : -1;
}

namespace {

constexpr const char* kRecoverFunction = "FS_recoverCarLogs";

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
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

// The car log a companion file stands for (<car log><suffix>), or "" when
// the name does not end so or what is left is not a car log's name.
std::string carLogOf(const std::string& name, const std::string& suffix)
{
    if (!endsWith(name, suffix))
        return {};
    std::string carLog = name.substr(0, name.size() - suffix.size());
    return FS_carLogTypeOfName(carLog.c_str()) ? carLog : std::string();
}

bool removeFile(const std::string& path)
{
    msFile_writeStep("remove", msFile_hostPath(path.c_str()));
    return msFile_remove(path.c_str()) == 0;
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

// Whether the gzip file at archive reads whole and holds the car log: every
// member's trailer (CRC-32 and length) checks, nothing follows the last one,
// and what it holds is the car log's bytes, to the last.
bool archiveHolds(const std::string& archive, const std::string& carLog)
{
    const int in = msFile_open(archive.c_str(), O_RDONLY);
    const int original = msFile_open(carLog.c_str(), O_RDONLY);
    z_stream stream{};
    bool ok = in >= 0 && original >= 0 && inflateInit2(&stream, 16 + MAX_WBITS) == Z_OK;
    const bool inflating = ok;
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
    if (in >= 0)
        ::close(in);
    if (original >= 0)
        ::close(original);
    return ok;
}

// <car log>.gz.part: a compression cut before its rename. The car log it was
// made of is still there, whole.
int dropCutArchive(const std::string& path)
{
    if (!removeFile(path))
        return 0;
    engLog("%s(%d): %s: a compression cut before its rename, removed (its car log stays)", kRecoverFunction, __LINE__,
           path.c_str());
    return 1;
}

// <car log> beside <car log>.gz: a compression cut after the archive's rename,
// before the car log's removal. Whichever is not whole goes.
int settleArchive(const std::string& carLog)
{
    const std::string archive = carLog + ".gz";
    if (archiveHolds(archive, carLog)) {
        if (!removeFile(carLog))
            return 0;
        engLog("%s(%d): %s: its archive %s reads whole: removed", kRecoverFunction, __LINE__, carLog.c_str(),
               archive.c_str());
        return 1;
    }
    if (!removeFile(archive))
        return 0;
    engLog("%s(%d): %s: does not read whole: removed (its car log stays and is compressed again)", kRecoverFunction,
           __LINE__, archive.c_str());
    Comp_postFile(carLog.c_str());
    return 1;
}

// <car log>.extending: the extension of the car log was cut.
int repairMarked(const std::string& marker, const std::string& carLog)
{
    bool repaired = false;
    if (repairCarLog(carLog.c_str(), &repaired) == 0)
        removeMarker(marker);
    return repaired ? 1 : 0;
}

// <car log>.part: a new file cut before its rename. What is whole in it is
// its car log; it goes in place under its name, never over another file.
int recoverNewFile(const std::string& temporary, const std::string& carLog)
{
    if (msFile_exists(carLog.c_str())) {
        engLogLimited(g_repairErrorLines, "%s(%d): %s: a new file cut before its rename, but %s exists: left as it is",
                      kRecoverFunction, __LINE__, temporary.c_str(), carLog.c_str());
        return 0;
    }
    Repair repair;
    const int type = FS_carLogTypeOfName(carLog.c_str());
    if (repairCutFile(temporary.c_str(), type, CutFile::NewFile, &repair) != 0 || !repair.found)
        return 0;
    // A header not of its type: the write's first bytes never reached the
    // medium, so nothing after them can be told either.
    if (repair.removed || repair.foreign || repair.walk.records == 0) {
        if (!repair.removed && !removeFile(temporary))
            return 0;
        engLog("%s(%d): %s: a new file cut before its rename, nothing whole in it: removed", kRecoverFunction, __LINE__,
               temporary.c_str());
        return 1;
    }
    msFile_writeStep("rename", msFile_hostPath(carLog.c_str()));
    if (msFile_renameNoReplace(temporary.c_str(), carLog.c_str()) != 0) {
        engLogLimited(g_repairErrorLines, "%s(%d): %s: %s (rename to %s)", kRecoverFunction, __LINE__,
                      temporary.c_str(), std::strerror(errno), carLog.c_str());
        return 0;
    }
    msFile_syncFolderOf(carLog.c_str());
    if (repair.changed)
        engLog("%s(%d): %s: a new file cut before its rename: %s; put in place", kRecoverFunction, __LINE__,
               temporary.c_str(), repair.said().c_str());
    else
        engLog("%s(%d): %s: a new file cut before its rename, whole (%u records): put in place", kRecoverFunction,
               __LINE__, temporary.c_str(), repair.walk.records);
    return 1;
}

// A car log shorter than its header: nothing is whole in it.
int removeShort(const std::string& path, int type)
{
    const int64_t size = msFile_getSize(path.c_str());
    if (size < 0 || size >= FS_headerBytes(type) || !removeFile(path))
        return 0;
    engLog("%s(%d): %s holds %lld bytes, less than a header: removed", kRecoverFunction, __LINE__, path.c_str(),
           static_cast<long long>(size));
    return 1;
}

}  // namespace

int FS_recoverCarLogFolder(const char* folder)
{
    if (!folder)
        return 0;
    const std::string base = std::string(folder) + "/";
    const std::string temporarySuffix = kSaveFileTemporarySuffix;
    int changed = 0;
    // Archives first (their car logs may go), then the markers, then the new
    // files' temporaries, whose car logs may then exist.
    for (const std::string& name : entriesOf(folder, false)) {
        if (const std::string carLog = carLogOf(name, kCompressedTemporarySuffix); !carLog.empty())
            changed += dropCutArchive(base + name);
        else if (const std::string archived = carLogOf(name, ".gz"); !archived.empty())
            changed += msFile_exists((base + archived).c_str()) ? settleArchive(base + archived) : 0;
    }
    for (const std::string& name : entriesOf(folder, false))
        if (const std::string carLog = carLogOf(name, kCarLogExtendingSuffix); !carLog.empty())
            changed += repairMarked(base + name, base + carLog);
    for (const std::string& name : entriesOf(folder, false))
        if (const std::string carLog = carLogOf(name, temporarySuffix); !carLog.empty())
            changed += recoverNewFile(base + name, base + carLog);
    for (const std::string& name : entriesOf(folder, false))
        if (const int type = FS_carLogTypeOfName(name.c_str()))
            changed += removeShort(base + name, type);
    if (changed)
        msFile_syncFolderOf(base.c_str());
    return changed;
}

int FS_recoverCardCarLogs()
{
    if (!msFile_sdCardMounted())
        return 0;
    char serial[kCarLogSerialBytes + 1];
    serialText(serial);
    // The date folders ("%04d%02d%02d") below this device's serial-number
    // folder; another device's folder beside it is not looked at.
    const std::string base = cardCarLogFolder(serial);
    int changed = 0;
    for (const std::string& name : entriesOf(base, true)) {
        if (name.size() == 8 && isDigits(name, 0, 8))
            changed += FS_recoverCarLogFolder((base + "/" + name).c_str());
    }
    return changed;
}
