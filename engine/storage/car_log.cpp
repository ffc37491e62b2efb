#include "engine/storage/car_log.h"

#include "common/byte_order.h"
#include "engine/core/engine_log.h"
#include "engine/core/platform_layer.h"
#include "engine/core/sys_values.h"
#include "engine/storage/file_services.h"
#include "platform/device_paths.h"
#include "platform/log_limiter.h"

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

S_CANDATA_BASE* FS_allocRecord(int length)
{
    if (length < 0 || length > kCarLogMaxPayloadBytes)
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

std::mutex g_nameCacheMutex;
char g_nameCache[kCarLogNameCacheEntries][kCarLogPathBytes + 1];  // guarded by g_nameCacheMutex
// What the logger left each card file as; length -1 before its first write.
CardFileLeft g_nameCacheLeft[kCarLogNameCacheEntries];  // guarded by g_nameCacheMutex
int64_t g_nameCacheBootCount = -1;                      // guarded by g_nameCacheMutex
uint64_t g_cardOuts = 0;  // guarded by g_nameCacheMutex; FS_noteCardMayHaveBeenOut's calls

// Whether the card may have been out since the logger left a card file so.
// Under g_nameCacheMutex.
bool cardOutSince(const CardFileLeft& left)
{
    return left.cardOuts != g_cardOuts;
}

// Where the card was when a card file the logger left went, for its line.
const char* cardPlace(bool out)
{
    return out ? "out" : "in";
}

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

// Lines of a card folder that is not a folder; limited (every write-out asks).
zav::platform::LogLimiter g_cardFolderLines;

void tellNotAFolder(const std::string& path, EN_FILE_KIND kind)
{
    engLogLimited(g_cardFolderLines, "%s(%d): %s is %s, not a folder: no card file is written there",
                  "FS_genSaveFileName", __LINE__, path.c_str(), msFile_kindText(kind));
}

// The card folder at path is a folder of its own: made when missing, refused
// (logged) when the name is taken by a link or anything else, so that no
// name on the card sends the logger's files elsewhere. *made tells whether
// it was made now.
bool cardFolder(const std::string& path, bool* made)
{
    *made = false;
    const EN_FILE_KIND kind = msFile_kindOf(path.c_str());
    if (kind == FILE_KIND_FOLDER)
        return true;
    if (kind == FILE_KIND_MISSING && msFile_mkdir(path.c_str()) == 0) {
        *made = true;
        return true;
    }
    if (kind == FILE_KIND_MISSING)
        engLog("%s(%d):Error:msFile_mkdir", "FS_genSaveFileName", __LINE__);
    else
        tellNotAFolder(path, kind);
    return false;
}

// The day's folder was made now where the name cache kept card files the
// logger had written: it was gone, and they with it (removed or renamed
// while the card was out, or in: after the newest write of any of them).
// One line for the folder, not one per type: the cache is cleared after it,
// and every type begins a new file. A new day's folder holds no file of the
// cache, and is not told. Under g_nameCacheMutex.
void tellDateFolderGone(const std::string& folder)
{
    const std::string prefix = folder + "/";
    int written = 0;
    bool out = true;  // the card may have been out since every one of them was written
    for (int type = 0; type < kCarLogNameCacheEntries; ++type) {
        const CardFileLeft& left = g_nameCacheLeft[type];
        if (left.length < 0 || std::strncmp(g_nameCache[type], prefix.c_str(), prefix.size()) != 0)
            continue;
        ++written;
        out = out && cardOutSince(left);
    }
    if (written > 0)
        engLog(
            "%s(%d): %s: gone with %d card %s the logger was extending: removed or renamed while the card was "
            "%s; every type's write-out begins a new file",
            "FS_genSaveFileName", __LINE__, folder.c_str(), written, engLog_plural(written, "file", "files"),
            cardPlace(out));
}

}  // namespace

std::string FS_cardCarLogFolder()
{
    char serial[kCarLogSerialBytes + 1];
    serialText(serial);
    // The card's car logs lie in date folders below its serial-number folder:
    // "/media/mmc-mmcblk1p1/<serial>/<yyyymmdd>/".
    return std::string(zav::platform::kSdCardMount) + "/" + serial;
}

bool FS_isCardFileInUse(const char* path)
{
    if (!path)
        return false;
    std::lock_guard<std::mutex> lock(g_nameCacheMutex);
    for (const char* entry : g_nameCache)
        if (entry[0] != '\0' && std::strcmp(entry, path) == 0)
            return true;
    return false;
}

void FS_clearNameCache()
{
    std::lock_guard<std::mutex> lock(g_nameCacheMutex);
    std::memset(g_nameCache, 0, sizeof g_nameCache);
    g_nameCacheBootCount = -1;
}

void FS_noteCardMayHaveBeenOut()
{
    std::lock_guard<std::mutex> lock(g_nameCacheMutex);
    ++g_cardOuts;
}

void FS_forgetSdName(int type)
{
    if (type < 0 || type >= kCarLogNameCacheEntries)
        return;
    std::lock_guard<std::mutex> lock(g_nameCacheMutex);
    g_nameCache[type][0] = '\0';
}

bool FS_cardFileOpen(int type)
{
    if (type < 0 || type >= kCarLogNameCacheEntries)
        return false;
    std::lock_guard<std::mutex> lock(g_nameCacheMutex);
    return g_nameCache[type][0] != '\0' && g_nameCacheLeft[type].length >= 0;
}

void FS_noteCardFile(const char* path, int64_t length, const uint8_t* header, int headerBytes, const uint8_t* records,
                     size_t recordBytes)
{
    if (!path || !header || headerBytes < 0 || headerBytes > kCarLogCxcpHeaderBytes || (recordBytes && !records))
        return;
    CardFileLeft left;
    left.length = length;
    left.headerBytes = headerBytes;
    std::memcpy(left.header, header, static_cast<size_t>(headerBytes));
    const size_t endBytes = std::min(recordBytes, static_cast<size_t>(kCarLogMaxRecordBytes));
    left.endBytes = static_cast<int>(endBytes);
    if (endBytes)
        std::memcpy(left.end, records + recordBytes - endBytes, endBytes);
    std::lock_guard<std::mutex> lock(g_nameCacheMutex);
    left.cardOuts = g_cardOuts;
    for (int type = 0; type < kCarLogNameCacheEntries; ++type)
        if (g_nameCache[type][0] != '\0' && std::strcmp(g_nameCache[type], path) == 0)
            g_nameCacheLeft[type] = left;
}

CardFileLeft FS_cardFileLeft(const char* path)
{
    if (!path)
        return {};
    std::lock_guard<std::mutex> lock(g_nameCacheMutex);
    for (int type = 0; type < kCarLogNameCacheEntries; ++type)
        if (g_nameCache[type][0] != '\0' && std::strcmp(g_nameCache[type], path) == 0)
            return g_nameCacheLeft[type];
    return {};
}

int64_t FS_cardFileLength(const char* path)
{
    return FS_cardFileLeft(path).length;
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
    char date[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d", now.nYear, now.nMonth, now.nDay);
    const std::string deviceFolder = FS_cardCarLogFolder();
    const std::string folder = deviceFolder + "/" + date;
    // The serial-number folder is looked at once and never made here: a
    // card pulled since the check above has left it (on a desktop it is the
    // mount point itself), and a folder made in its place would be taken for
    // the card.
    if (const EN_FILE_KIND kind = msFile_kindOf(deviceFolder.c_str());
        kind != FILE_KIND_MISSING && kind != FILE_KIND_FOLDER) {
        tellNotAFolder(deviceFolder, kind);
        return -1;
    }
    bool made = false;
    if (!cardFolder(folder, &made))
        return -1;
    const std::string path = folder + "/" + name;

    std::lock_guard<std::mutex> lock(g_nameCacheMutex);
    if (made) {
        // A new day, or the day's folder gone: new files for every type,
        // whichever type's write-out made the folder.
        tellDateFolderGone(folder);
        newFiles = 1;
        std::memset(g_nameCache, 0, sizeof g_nameCache);
    }
    if (type == CARLOG_OUT)
        return copyPath(out, path);
    if (static_cast<int64_t>(boot) != g_nameCacheBootCount || newFiles) {
        std::memset(g_nameCache, 0, sizeof g_nameCache);
        g_nameCacheBootCount = boot;
    }
    char* entry = g_nameCache[type];
    bool makeNew = entry[0] == '\0';
    if (!makeNew) {
        int64_t size = 0;
        const EN_FILE_KIND kind = msFile_kindOf(entry, &size);
        if (kind == FILE_KIND_OWN && size > kCarLogRollOverBytes) {
            Comp_postFile(entry);
            makeNew = true;
        } else if (kind == FILE_KIND_MISSING && g_nameCacheLeft[type].length >= 0) {
            // The logger wrote the file, and it is gone: written anew under
            // its name, a file of the later records alone would pass for the
            // one taken away. A file ends once: its line is not limited.
            engLog(
                "%s(%d): %s: gone: removed or renamed while the card was %s; this write-out of type %d begins "
                "a new file",
                kFunction, __LINE__, entry, cardPlace(cardOutSince(g_nameCacheLeft[type])), type);
            makeNew = true;
        } else if (kind != FILE_KIND_OWN && kind != FILE_KIND_MISSING) {
            // Something else took the file's name (a second link made to it,
            // a link, a FIFO, a folder): it is not extended. A file ends
            // once: its line is not limited.
            engLog(
                "%s(%d): %s: %s, not a file the logger wrote: left as it is; this write-out of type %d begins a "
                "new file",
                kFunction, __LINE__, entry, msFile_kindText(kind), type);
            makeNew = true;
        }
    }
    if (makeNew) {
        if (copyPath(entry, path) != 0)
            return -1;
        g_nameCacheLeft[type] = CardFileLeft{};  // the logger has not written it yet
    }
    return copyPath(out, entry);
}

// ---- names --------------------------------------------------------------------

namespace {

bool isDigits(const std::string& text, size_t from, size_t count)
{
    return from + count <= text.size() && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                                                      text.begin() + static_cast<std::ptrdiff_t>(from + count),
                                                      [](char c) { return c >= '0' && c <= '9'; });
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
