/*
 * Keeps the engine's system values behind mhSys_getValue and mhSys_setValue, which dispatch on an
 * id and an index and pass a SysValue that is either a plain number or an address. Values owned by
 * this module live in namespace-scope variables, each group under its own mutex or in an atomic.
 * The other values are fields of the shared status block, reached through getSharedMemory under a
 * StatusBlockLock. A set tries the engine group first, then the status-block groups in turn until
 * one claims the id, and anything needing the log, the policy source or another lock is done
 * before the block's lock is taken. The boot counter, first-PID table and ECU log also go to files
 * through the storage services.
 */
#include "engine/core/sys_values.h"

#include "engine/core/engine_log.h"
#include "engine/core/platform_layer.h"
#include "engine/storage/file_services.h"
#include "common/app_state.h"
#include "common/status_block.h"
#include "common/storage_mode.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace {

// Only indices 2 through 5 of g_appHandles are read or written; slots 0 and 1 stay null.
constexpr int kAppHandleFirst = 2;
constexpr int kAppHandleLast = 5;
// Size of the ECU log folder buffer including its terminating zero, so a folder is cut to 255
// characters.
constexpr int kEcuFolderBytes = 256;
// Each separator line is this many dashes followed by a newline.
constexpr int kEcuSeparatorWidth = 105;
// Time-sync records and auto-start blocks are copied whole from the caller's address, so a set
// must point at least this many bytes.
constexpr int kTimeSyncRecordBytes = 8;
constexpr int kAutoStartBytes = 12;

// Engine variables. Every status-block field is read and written under the
// block's own lock (StatusBlockLock), which is taken last: the log and the
// other locks of this module are used before it is taken or after it is
// released.
std::atomic<void*> g_appHandles[kAppHandleLast + 1];
char g_serialNumber[kSerialNumberBytes + 1];  // zero; written only by sysValues_reset

std::mutex g_bootCountMutex;
uint32_t g_bootCount = 0;      // guarded by g_bootCountMutex
bool g_bootCountRead = false;  // guarded by g_bootCountMutex; rootCount.txt was read in this run

std::mutex g_firstPidMutex;
// All zero means not loaded; readFirstPid then tries the file again on each read.
uint8_t g_firstPid[kFirstPidBytes];  // guarded by g_firstPidMutex

// The storage mode in the low byte, the pulls the viewer told of above it.
std::atomic<uint32_t> g_sdCardState{0};

std::mutex g_timeSyncMutex;
// Set from the low 32 bits of the set value only.
uint64_t g_timeSyncValue = 0;                    // guarded by g_timeSyncMutex
uint8_t g_timeSyncRecord[kTimeSyncRecordBytes];  // guarded by g_timeSyncMutex

// Set from the SysValue cut to 32 bits by a SYSVAL_COLLECT_PAUSE set; sysValues_collectPaused
// treats only 1 as paused.
std::atomic<int32_t> g_collectPause{0};

std::mutex g_fileCounterMutex;
// Index 0 selects counter 0 and every other index selects counter 1; sets add to them and
// newBootSession zeroes both.
uint32_t g_fileCounters[2];  // guarded by g_fileCounterMutex

std::mutex g_autoStartMutex;
uint8_t g_autoStart[kAutoStartBytes];  // guarded by g_autoStartMutex

std::mutex g_serverMutex;
// copyText only ever fills the first kServerAddressBytes bytes, so the extra byte stays zero and
// the text is always terminated.
char g_serverAddress[kServerAddressBytes + 1];  // guarded by g_serverMutex
int32_t g_serverPort = kDefaultServerPort;      // guarded by g_serverMutex

std::mutex g_ecuLogMutex;
// Folder and menu id together name the ECU log file, folder/menuId.log.
char g_ecuFolder[kEcuFolderBytes];  // guarded by g_ecuLogMutex
int32_t g_ecuMenuId = 0;            // guarded by g_ecuLogMutex

std::mutex g_policySourceMutex;
// Held as a shared_ptr so policyValue can copy it out and call it after releasing the mutex, even
// while sysValues_setPolicySource replaces it.
std::shared_ptr<PolicyValueSource> g_policySource;  // guarded by g_policySourceMutex

SHARED_STATUS_s* block()
{
    // May be null; callers check the pointer before touching a field.
    return getSharedMemory();
}

uint8_t lowByte(SysValue value)
{
    // Drops everything above bit 7: 0x1234 gives 0x34.
    return static_cast<uint8_t>(value & 0xFF);
}

template <typename T>
T readPointed(SysValue value)
{
    // memcpy reads the bytes without assuming the address is aligned for T; value must be the
    // address of at least sizeof(T) readable bytes.
    T result;
    std::memcpy(&result, reinterpret_cast<const void*>(value), sizeof result);
    return result;
}

void logInvalidId(int id)
{
    // Always tagged with mhSys_setValue, its only caller.
    engLog("Error: %s invalid enSysVal %d", "mhSys_setValue", id);
}

// Copies at most size characters of text into a zero-filled field; a text of
// size characters or more leaves no terminating zero.
void copyText(char* field, size_t size, const char* text)
{
    // Zeroing the whole field first leaves no earlier text behind and terminates a shorter one; a
    // null text leaves the field empty.
    std::memset(field, 0, size);
    if (text)
        std::memcpy(field, text, strnlen(text, size));
}

SysValue policyValue(int index)
{
    // The source is copied under the mutex and called after it is released, so a slow policy
    // function never holds g_policySourceMutex; no source, or an empty function, gives 0.
    std::shared_ptr<PolicyValueSource> source;
    {
        std::lock_guard<std::mutex> lock(g_policySourceMutex);
        source = g_policySource;
    }
    return source && *source ? (*source)(index) : 0;
}

// ---- boot counter -----------------------------------------------------------

// Reads rootCount.txt into g_bootCount when it can be read; caller holds the lock.
void readBootCountLocked()
{
    char text[16] = {};
    // At most 15 bytes are asked for, so text[n] stays inside the 16-byte buffer.
    const int n = msFile_loadFile(kBootCountFile, text, 15);
    // A failed or empty read leaves both the count and the read flag as they were.
    if (n <= 0)
        return;
    text[n] = '\0';
    // Only the first line counts: "42\r\n" becomes "42".
    if (char* lineEnd = std::strpbrk(text, "\r\n"))
        *lineEnd = '\0';
    // strtoul stops at the first non-digit and gives 0 for text with no leading digits; that still
    // marks the file as read.
    g_bootCount = static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
    g_bootCountRead = true;
}

void newBootSession()
{
    uint32_t count;
    {
        std::lock_guard<std::mutex> lock(g_bootCountMutex);
        // The file is read again every session, so the increment starts from the stored count when
        // one can be read; otherwise the in-memory count goes up, and a first session after reset
        // writes 1.
        if (msFile_exists(kBootCountFile))
            readBootCountLocked();
        ++g_bootCount;
        count = g_bootCount;
        char text[16];
        // Written as bare decimal text with no newline, e.g. "42".
        const int length = std::snprintf(text, sizeof text, "%u", count);
        // Replaced atomically: a power loss leaves the old or the new count.
        msFile_replaceFile(kBootCountFile, text, length);
    }
    {
        // File counters restart at zero for each boot session; this lock is taken only after the
        // boot-count lock is released.
        std::lock_guard<std::mutex> lock(g_fileCounterMutex);
        g_fileCounters[0] = 0;
        g_fileCounters[1] = 0;
    }
    // Posted outside both locks and wrapped at 100000: a count of 123456 posts 23456.
    Comp_postValue(count % 100000);
}

// ---- first-PID table --------------------------------------------------------

bool allZero(const uint8_t* bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        if (bytes[i])
            return false;
    return true;
}

SysValue readFirstPid()
{
    std::lock_guard<std::mutex> lock(g_firstPidMutex);
    // An all-zero table counts as not loaded, so the file is retried on each read until it yields
    // exactly kFirstPidBytes bytes.
    if (allZero(g_firstPid, sizeof g_firstPid)) {
        uint8_t loaded[kFirstPidBytes];
        // A missing file is treated like a short read (-1) and logged the same way.
        const int n = msFile_exists(kFirstPidFile) ? msFile_loadFile(kFirstPidFile, loaded, kFirstPidBytes) : -1;
        if (n != kFirstPidBytes)
            engLog("%s(%d): Error: FirstPid read error", "mhSys_loadFirstPid", 261);
        else
            std::memcpy(g_firstPid, loaded, sizeof g_firstPid);
    }
    // Answers the table's address, the same on every call, or 0 while the table is still all zero.
    return allZero(g_firstPid, sizeof g_firstPid) ? 0 : reinterpret_cast<SysValue>(g_firstPid);
}

void writeFirstPid(SysValue value)
{
    // A null address changes neither the table nor the file.
    if (!value)
        return;
    std::lock_guard<std::mutex> lock(g_firstPidMutex);
    // Copies kFirstPidBytes bytes from the caller's address, so it must point at a full table; the
    // in-memory table changes even when the file write fails.
    std::memcpy(g_firstPid, reinterpret_cast<const void*>(value), sizeof g_firstPid);
    // Replaced atomically, so a reader never sees a short file.
    if (msFile_replaceFile(kFirstPidFile, g_firstPid, kFirstPidBytes) != kFirstPidBytes)
        engLog("%s(%d): Error: FirstPid write error", "mhSys_saveFirstPid", 278);
}

// ---- ECU reprogramming log --------------------------------------------------

void appendEcuLog(const char* text, bool separator)
{
    // Folder and menu id are copied under the lock and the file work runs after it is released, so
    // a slow write does not block setters of either.
    char folder[kEcuFolderBytes];
    int menuId;
    {
        std::lock_guard<std::mutex> lock(g_ecuLogMutex);
        std::memcpy(folder, g_ecuFolder, sizeof folder);
        menuId = g_ecuMenuId;
    }
    std::string line;
    if (separator) {
        // A separator ignores text, so a null text is accepted.
        line.assign(kEcuSeparatorWidth, '-');
        line += '\n';
    } else {
        // Entry lines are the local time, a tab and a bar, then text; a cancel entry ends in
        // "Cancel\t|".
        MD_DATETIME now{};
        mhSys_getLocalTime(&now);
        char stamp[40];
        std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d\t| ", now.nYear, now.nMonth, now.nDay,
                      now.nHour, now.nMinute, now.nSecond);
        line = stamp;
        line += text;
        line += '\n';
    }
    char path[kEcuFolderBytes + 32];
    // With folder "logs" and menu id 7 the path is logs/7.log.
    std::snprintf(path, sizeof path, "%s/%d.log", folder, menuId);
    // Each line is appended through its own open and close, so every entry is written out before
    // the function returns.
    FILE* file = std::fopen(msFile_hostPath(path).c_str(), "a");
    // An open failure drops the line after logging it; there is no retry.
    if (!file) {
        engLog("ECU_LOG : can not open file - %s", path);
        return;
    }
    if (std::fwrite(line.data(), 1, line.size(), file) != line.size())
        engLog("ECU_LOG : write failed - %s", path);
    // Close errors are logged like write errors, since buffered data is only written at close.
    if (std::fclose(file) != 0)
        engLog("ECU_LOG : write failed - %s", path);
}

// Runs write on the block under its lock; nothing without a block.
template <typename Write>
void writeBlock(Write write)
{
    // The lock is taken before block() so the pointer is read and used under it; a null block is
    // skipped while still locked.
    const StatusBlockLock lock;
    if (SHARED_STATUS_s* status = block())
        write(*status);
}

void setEcuLog(int index, SysValue value)
{
    switch (index) {
    case ECU_LOG_TOTAL_KB:
        // Progress sizes go to the block only; nothing is logged for them.
        writeBlock([&](SHARED_STATUS_s& status) { status.ecuReprogram.totalKB = static_cast<uint32_t>(value); });
        break;
    case ECU_LOG_DONE_KB:
        writeBlock([&](SHARED_STATUS_s& status) { status.ecuReprogram.doneKB = static_cast<uint32_t>(value); });
        break;
    case ECU_LOG_STATE: {
        // The state is written under the block lock, which is released before the log line is
        // built and appended.
        writeBlock([&](SHARED_STATUS_s& status) { status.ecuReprogram.state = static_cast<uint32_t>(value); });
        const char* name = appStateName(static_cast<int>(value));
        char text[64];
        // A state without a name is logged as "Unknown".
        std::snprintf(text, sizeof text, "%s\t|\t\t|", name ? name : "Unknown");
        appendEcuLog(text, false);
        break;
    }
    case ECU_LOG_MESSAGE: {
        const char* text = reinterpret_cast<const char*>(value);
        // The message is cut to kEcuMessageBytes - 1 characters and zero-filled, so the block
        // always gets a terminated string; a null text writes an empty message and still appends a
        // line.
        char message[kEcuMessageBytes] = {};
        if (text)
            std::strncpy(message, text, kEcuMessageBytes - 1);
        writeBlock([&](SHARED_STATUS_s& status) { std::memcpy(status.ecuReprogram.message, message, sizeof message); });
        std::string line = "\t| ";
        line += message;
        appendEcuLog(line.c_str(), false);
        break;
    }
    case ECU_LOG_CLEAR:
        // Zeroes the whole ecuReprogram record: sizes, state and message.
        writeBlock([](SHARED_STATUS_s& status) { std::memset(&status.ecuReprogram, 0, sizeof status.ecuReprogram); });
        break;
    case ECU_LOG_SEPARATOR:
        appendEcuLog(nullptr, true);
        break;
    case ECU_LOG_CANCEL:
        appendEcuLog("Cancel\t|", false);
        break;
    case ECU_LOG_FOLDER: {
        std::lock_guard<std::mutex> lock(g_ecuLogMutex);
        // Zero-filled and then given at most 255 characters, so the folder stays terminated; a
        // null address empties it.
        std::memset(g_ecuFolder, 0, sizeof g_ecuFolder);
        if (const char* text = reinterpret_cast<const char*>(value))
            std::strncpy(g_ecuFolder, text, sizeof g_ecuFolder - 1);
        break;
    }
    case ECU_LOG_MENU_ID: {
        std::lock_guard<std::mutex> lock(g_ecuLogMutex);
        // Only affects the name of the next file opened by appendEcuLog.
        g_ecuMenuId = static_cast<int32_t>(value);
        break;
    }
    // Other indexes do nothing.
    default:
        break;
    }
}

// ---- extension modules ------------------------------------------------------

// Caller holds the block's lock.
void setEventFlag(SHARED_STATUS_s& status, int index, bool on)
{
    // Out-of-range flag indexes are ignored without logging.
    if (index >= 0 && index < kEventFlagCount)
        status.eventFlags[index] = on ? 1 : 0;
}

// Caller holds the block's lock.
void extModuleAdd(SHARED_STATUS_s& status, const EXT_MODULE_INFO_s* source)
{
    if (!source)
        return;
    // Takes the first slot, scanning from slot 0, that holds the same id or is empty (id 0); a
    // full table with no matching id drops the module.
    EXT_MODULE_INFO_s* slot = nullptr;
    for (EXT_MODULE_INFO_s& candidate : status.extModules) {
        if (candidate.id == source->id || candidate.id == 0) {
            slot = &candidate;
            break;
        }
    }
    if (!slot)
        return;
    slot->id = source->id;
    slot->channelCount = source->channelCount;
    slot->type = source->type;
    // Clamped to leave room for the terminating zero: with a capacity of 32 bytes, a length of 40
    // copies 31 bytes.
    uint32_t versionLen = source->versionLen;
    if (versionLen > kExtModuleVersionBytes - 1)
        versionLen = kExtModuleVersionBytes - 1;
    std::memcpy(slot->version, source->version, versionLen);
    slot->version[versionLen] = '\0';
    slot->versionLen = versionLen;
    slot->picVersion = source->picVersion;
    std::memcpy(slot->sn, source->sn, sizeof slot->sn);
    // Each known module type raises its connected flag; adding never clears a flag, and other
    // types raise none.
    const uint32_t type = source->type;
    if (type == EXT_MODULE_THERMOCOUPLE)
        setEventFlag(status, INSP_THERMO_CONNECTED, true);
    else if (type == EXT_MODULE_ANALOG)
        setEventFlag(status, INSP_ANALOG_CONNECTED, true);
    else if (type == EXT_MODULE_CANLIN)
        setEventFlag(status, INSP_CANLIN_CONNECTED, true);
}

// Caller holds the block's lock.
void extModuleDelete(SHARED_STATUS_s& status, uint32_t id)
{
    // Removes the first slot with the id, shifts later slots down one so used slots stay packed at
    // the front, and zeroes the last slot; an unknown id changes nothing.
    for (int i = 0; i < kExtModuleSlots; ++i) {
        if (status.extModules[i].id != id)
            continue;
        for (int j = i; j + 1 < kExtModuleSlots; ++j)
            status.extModules[j] = status.extModules[j + 1];
        std::memset(&status.extModules[kExtModuleSlots - 1], 0, sizeof(EXT_MODULE_INFO_s));
        return;
    }
}

// Whether the policy and the SD card leave the extension modules' values
// without a storage target (the policy's own lock is taken here, so this
// runs before the block's lock).
bool extModuleStorageOff()
{
    const SysValue vehicleKey = policyValue(POLICY_VEHICLE_KEY);
    const uint8_t sdState = static_cast<uint8_t>(g_sdCardState.load());
    // Off when the vehicle-key policy is 0, when it is -1 and the storage mode byte is 0, or when
    // the owner policy is 1 and the mode byte is 0; the pull count above the low byte is ignored.
    return vehicleKey == 0 || (vehicleKey == -1 && sdState == 0) || (policyValue(POLICY_OWNER) == 1 && sdState == 0);
}

// Caller holds the block's lock.
void extModuleData(SHARED_STATUS_s& status, const EXT_MODULE_INFO_s* source, bool storageOff)
{
    if (!source)
        return;
    // With storage off, every slot's state is zeroed, not only the source's, and nothing is copied
    // from the source.
    if (storageOff) {
        for (EXT_MODULE_INFO_s& slot : status.extModules)
            slot.state = 0;
        return;
    }
    // Otherwise only the slot with the same id takes the channel mask, state and CAN load; an id
    // never added is ignored.
    for (EXT_MODULE_INFO_s& slot : status.extModules) {
        if (slot.id == source->id) {
            slot.channelMask = source->channelMask;
            slot.state = source->state;
            std::memcpy(slot.canLoad, source->canLoad, sizeof slot.canLoad);
            return;
        }
    }
}

// ---- power loads ------------------------------------------------------------

// Whether (module << 16) | load names an entry of the block's 3 x 100 load
// table; logs the index when it does not.
bool validLoadIndex(int index)
{
    // The index packs the module in the high 16 bits and the load in the low 16: 0x00020005 is
    // module 2, load 5. A negative index gives a module of 32768 or more and fails.
    const uint32_t word = static_cast<uint32_t>(index);
    const uint32_t module = word >> 16;
    const uint32_t load = word & 0xFFFF;
    if (module < kPwrModuleCount && load < kPwrLoadsPerModule)
        return true;
    engLog("%s(%d): power load index out of range (module %u, load %u)", "mhSys_setValue", __LINE__, module, load);
    return false;
}

// The load entry of a valid index.
PWR_LOAD_VALUE_s* loadEntry(SHARED_STATUS_s* status, int index)
{
    const uint32_t word = static_cast<uint32_t>(index);
    // No bounds check here; callers pass only indexes that validLoadIndex accepted.
    return &status->loadValues[word >> 16][word & 0xFFFF];
}

void setGenerator(SHARED_STATUS_s* status, int index, SysValue value)
{
    // Indices 0 to 2 read a float from the address in value and ignore a null address; index 3
    // stores value itself, cut to 32 bits, even when zero; other indices do nothing.
    if (index >= 0 && index <= 2 && value) {
        const float v = readPointed<float>(value);
        if (index == 0)
            status->generator.output = v;
        else if (index == 1)
            status->generator.voltage = v;
        else
            status->generator.accumulated = v;
    } else if (index == 3) {
        status->generator.time = static_cast<uint32_t>(value);
    }
}

void setBattery(SHARED_STATUS_s* status, int index, SysValue value)
{
    // Indices 0 to 3 read a float from the address in value; index 4 stores value as the time only
    // when it is non-zero; a null address or any other index does nothing.
    if (index >= 0 && index <= 3 && value) {
        const float v = readPointed<float>(value);
        if (index == 0)
            status->battery.current = v;
        else if (index == 1)
            status->battery.voltage = v;
        else if (index == 2)
            status->battery.stateOfCharge = v;
        else
            status->battery.accumulatedDischarge = v;
    } else if (index == 4 && value) {
        status->battery.time = static_cast<uint32_t>(value);
    }
}

// The index was checked by validLoadIndex.
void setPowerLoad(SHARED_STATUS_s* status, int id, int index, SysValue value)
{
    // VALUE reads a float into currentA, VALUE2 a float into averageA, and VALUE3 a double into
    // consumedAh, so the address must hold that type.
    PWR_LOAD_VALUE_s* entry = loadEntry(status, index);
    if (id == SYSVAL_POWER_LOAD_VALUE)
        entry->currentA = readPointed<float>(value);
    else if (id == SYSVAL_POWER_LOAD_VALUE2)
        entry->averageA = readPointed<float>(value);
    else
        entry->consumedAh = readPointed<double>(value);
}

void setAppText(int8_t& state, char* text, int index, SysValue value)
{
    // The index becomes the new state even when no text is given; a null value keeps the previous
    // message.
    state = static_cast<int8_t>(index);
    if (value)
        copyText(text, kAppMessageBytes, reinterpret_cast<const char*>(value));
}

}  // namespace

// ---- public -----------------------------------------------------------------

void sysValues_setPolicySource(PolicyValueSource source)
{
    std::lock_guard<std::mutex> lock(g_policySourceMutex);
    // An empty function is stored as no source at all; a source already copied out by policyValue
    // stays alive until that call ends.
    g_policySource = source ? std::make_shared<PolicyValueSource>(std::move(source)) : nullptr;
}

bool sysValues_collectPaused()
{
    // Only a stored 1 means paused, so 0, 2 or -1 all answer false; the relaxed load orders no
    // other memory.
    return g_collectPause.load(std::memory_order_relaxed) == 1;
}

void sysValues_reset()
{
    // Returns the values this module owns, other than the policy source, to their starting state;
    // status-block fields are not touched.
    for (auto& handle : g_appHandles)
        handle.store(nullptr);
    std::memset(g_serialNumber, 0, sizeof g_serialNumber);
    {
        std::lock_guard<std::mutex> lock(g_bootCountMutex);
        g_bootCount = 0;
        // Clearing the read flag lets sysValues_readBootCountOnce read the file again.
        g_bootCountRead = false;
    }
    {
        std::lock_guard<std::mutex> lock(g_firstPidMutex);
        std::memset(g_firstPid, 0, sizeof g_firstPid);
    }
    g_sdCardState.store(0);
    {
        std::lock_guard<std::mutex> lock(g_timeSyncMutex);
        g_timeSyncValue = 0;
        std::memset(g_timeSyncRecord, 0, sizeof g_timeSyncRecord);
    }
    g_collectPause.store(0);
    {
        std::lock_guard<std::mutex> lock(g_fileCounterMutex);
        g_fileCounters[0] = g_fileCounters[1] = 0;
    }
    {
        std::lock_guard<std::mutex> lock(g_autoStartMutex);
        std::memset(g_autoStart, 0, sizeof g_autoStart);
    }
    {
        std::lock_guard<std::mutex> lock(g_serverMutex);
        copyText(g_serverAddress, kServerAddressBytes, kDefaultServerAddress);
        g_serverPort = kDefaultServerPort;
    }
    {
        std::lock_guard<std::mutex> lock(g_ecuLogMutex);
        std::memset(g_ecuFolder, 0, sizeof g_ecuFolder);
        g_ecuMenuId = 0;
    }
}

void sysValues_readBootCountOnce()
{
    std::lock_guard<std::mutex> lock(g_bootCountMutex);
    // Only the first successful read does anything; a failed read leaves the flag clear for
    // another try.
    if (!g_bootCountRead && msFile_exists(kBootCountFile))
        readBootCountLocked();
}

void mhSys_initValues()
{
    uint32_t count;
    {
        std::lock_guard<std::mutex> lock(g_bootCountMutex);
        // Reads the stored count without incrementing it, unlike newBootSession, and posts it
        // modulo 100000.
        if (msFile_exists(kBootCountFile))
            readBootCountLocked();
        count = g_bootCount;
    }
    Comp_postValue(count % 100000);

    // No serial-number source exists in this system: the number stays zero
    // (it is never written while the engine runs, so readers need no lock).
    engLog("Fail read serialNum");
    {
        std::lock_guard<std::mutex> lock(g_serverMutex);
        // A server address set before init is kept; only an empty one gets the default.
        if (g_serverAddress[0] == '\0')
            copyText(g_serverAddress, kServerAddressBytes, kDefaultServerAddress);
    }
    // The block's default server fields always get the built-in defaults, whatever g_serverAddress
    // holds.
    writeBlock([](SHARED_STATUS_s& status) {
        copyText(status.defaultServerAddress, kServerAddressBytes, kDefaultServerAddress);
        status.defaultServerPort = kDefaultServerPort;
    });
}

namespace {

// The system values that are fields of the block, read under its lock. The
// addresses handed out for records (extension modules, CCP channel flags,
// load values, load configuration, power signal definitions) are read by
// their callers under a StatusBlockLock of their own. 0 for any other id.
SysValue getStatusBlockValue(int id, int index)
{
    // Checked (and logged) before the block's lock is taken.
    const bool loadIndexValid = (id == SYSVAL_POWER_LOAD_VALUE2 || id == SYSVAL_POWER_LOAD_VALUE3) &&
                                validLoadIndex(index);
    const StatusBlockLock lock;
    SHARED_STATUS_s* status = block();
    switch (id) {
    case SYSVAL_EVENT_FLAG:
        // Each indexed case answers 0 when the block is missing or the index is out of range, the
        // same as a zero field.
        return status && index >= 0 && index < kEventFlagCount ? status->eventFlags[index] : 0;
    case SYSVAL_VERSION_DATE:
        return status ? status->versionDate : 0;
    case SYSVAL_IGNITION_STATE:
        // Reads one bit of powerInputs for indexes 0 to 2: with powerInputs 0b0101, index 2
        // answers 1 and index 1 answers 0.
        return status && index >= 0 && index <= 2 ? (status->powerInputs >> index) & 1 : 0;
    case SYSVAL_APP_RUN:
        if (!status)
            return 0;
        // Unknown collection indexes answer 0.
        return index == COLLECTION_CXCP    ? status->ccpRunning
               : index == COLLECTION_J1979 ? status->j1979Running
               : index == COLLECTION_DIAG  ? status->diagRunning
                                           : 0;
    case SYSVAL_BUS_LOAD:
        return status && index >= 0 && index < kStatusChannelCount ? status->busLoad[index] : 0;
    case SYSVAL_EXT_MODULE:
        return status ? reinterpret_cast<SysValue>(status->extModules) : 0;
    case SYSVAL_EXT_MODULE_INDEX:
        // The index is a module id and the answer is its slot plus 8, so slot 0 gives 8 and slot 2
        // gives 10; id 0, which marks empty slots, and an id not found answer 0.
        if (!status || index == 0)
            return 0;
        for (int slot = 0; slot < kExtModuleSlots; ++slot)
            if (status->extModules[slot].id == static_cast<uint32_t>(index))
                return 8 + slot;
        return 0;
    case SYSVAL_CCP_CHANNEL_FLAGS:
        return status ? reinterpret_cast<SysValue>(status->ccpChannelFlags) : 0;
    case SYSVAL_POWER_LOAD_VALUE2:
    case SYSVAL_POWER_LOAD_VALUE3: {
        if (!status || !loadIndexValid)
            return 0;
        // VALUE2 answers the address of the entry's averageA and VALUE3 that of its consumedAh;
        // SYSVAL_POWER_LOAD_VALUE has no read case and answers 0.
        const size_t offset = id == SYSVAL_POWER_LOAD_VALUE2 ? offsetof(PWR_LOAD_VALUE_s, averageA)
                                                             : offsetof(PWR_LOAD_VALUE_s, consumedAh);
        return reinterpret_cast<SysValue>(reinterpret_cast<uint8_t*>(loadEntry(status, index)) + offset);
    }
    case SYSVAL_POWER_LOAD_CONFIG:
        return status && index >= 0 && index < kPwrLoadConfigCount
                   ? reinterpret_cast<SysValue>(&status->loadConfig[index])
                   : 0;
    case SYSVAL_POWER_LOAD_COUNT:
        return status ? status->loadConfigCount : 0;
    case SYSVAL_PWR_SIGNAL_DEF:
        return status && index >= 0 && index < kPwrSignalDefCount
                   ? reinterpret_cast<SysValue>(&status->pwrSignalDefs[index])
                   : 0;
    default:
        return 0;
    }
}

}  // namespace

// Engine variables are answered here under their own locks; every other id goes to the
// status-block reader, which answers 0 for ids it does not know.
SysValue mhSys_getValue(int id, int index)
{
    switch (id) {
    case SYSVAL_APP_HANDLE:
        // Out-of-range handle slots answer 0, the same as an unset handle.
        return index >= kAppHandleFirst && index <= kAppHandleLast
                   ? reinterpret_cast<SysValue>(g_appHandles[index].load())
                   : 0;
    case SYSVAL_SERIAL_NUMBER:
        return reinterpret_cast<SysValue>(g_serialNumber);
    case SYSVAL_BOOT_COUNT: {
        std::lock_guard<std::mutex> lock(g_bootCountMutex);
        return g_bootCount;
    }
    case SYSVAL_POLICY:
        return policyValue(index);
    case SYSVAL_FIRST_PID:
        return readFirstPid();
    case SYSVAL_SDCARD_STATE: {
        const uint32_t state = g_sdCardState.load();
        // With pulls the whole word is answered, otherwise only the mode byte: a state of 0x203
        // answers 0x203 or 3.
        return index == SDCARD_STATE_WITH_PULLS ? static_cast<SysValue>(state) : (state & 0xFF);
    }
    case SYSVAL_TIME_SYNC: {
        std::lock_guard<std::mutex> lock(g_timeSyncMutex);
        // The value answers as a number and the record as the buffer's address, which stays valid
        // after the mutex is released; other indexes answer 0.
        if (index == SYSVAL_TIME_SYNC_VALUE)
            return static_cast<SysValue>(g_timeSyncValue);
        return index == SYSVAL_TIME_SYNC_RECORD ? reinterpret_cast<SysValue>(g_timeSyncRecord) : 0;
    }
    case SYSVAL_COLLECT_PAUSE:
        return g_collectPause.load();
    case SYSVAL_FILE_COUNTER: {
        std::lock_guard<std::mutex> lock(g_fileCounterMutex);
        // Index 0 reads counter 0; any other index, negative ones included, reads counter 1.
        return g_fileCounters[index == 0 ? 0 : 1];
    }
    case SYSVAL_AUTO_START:
        return reinterpret_cast<SysValue>(g_autoStart);
    case SYSVAL_SERVER_ADDRESS: {
        std::lock_guard<std::mutex> lock(g_serverMutex);
        if (index == SYSVAL_SERVER_TEXT)
            return reinterpret_cast<SysValue>(g_serverAddress);
        // The text index answers the buffer's address, the port index the port, any other index 0.
        return index == SYSVAL_SERVER_PORT ? g_serverPort : 0;
    }
    case SYSVAL_ECU_LOG: {
        std::lock_guard<std::mutex> lock(g_ecuLogMutex);
        if (index == ECU_LOG_FOLDER)
            return reinterpret_cast<SysValue>(g_ecuFolder);
        return index == ECU_LOG_MENU_ID ? g_ecuMenuId : 0;
    }
    default:
        // Unknown ids also end there and answer 0 without logging.
        return getStatusBlockValue(id, index);
    }
}

namespace {

// mhSys_setValue answers 1 for every id but one; the groups below answer
// kNotInGroup for the ids they do not handle.
constexpr int kNotInGroup = -1;

// Engine variables of this module (not in the status block).
int setEngineValue(int id, int index, SysValue value)
{
    // Every id of this group answers 1, whether or not its index or value was used; only ids
    // outside the group answer kNotInGroup.
    switch (id) {
    case SYSVAL_APP_HANDLE:
        // Handles outside 2..5 are ignored.
        if (index >= kAppHandleFirst && index <= kAppHandleLast)
            g_appHandles[index].store(reinterpret_cast<void*>(value));
        return 1;
    // Accepted and ignored; the boot count changes only through SYSVAL_NEW_SESSION.
    case SYSVAL_BOOT_COUNT:
    case SYSVAL_CCP_RESERVED:
    case SYSVAL_J1979_RESERVED:
    case SYSVAL_DIAG_RESERVED:
        return 1;
    case SYSVAL_NEW_SESSION:
        newBootSession();
        return 1;
    case SYSVAL_POLICY:
        // Policy values come from the policy source and are never stored here; index 4 and indexes
        // above POLICY_OWNER are only logged.
        if (index == 4 || index > POLICY_OWNER)
            engLog("Error: %s invalid nIndex %d", "mhSys_setValue", index);
        return 1;
    case SYSVAL_FIRST_PID:
        writeFirstPid(value);
        return 1;
    case SYSVAL_SDCARD_STATE: {
        // Only SDCARD_STATE_MODE may be set; the pull count above the low byte changes only as a
        // side effect of it.
        if (index != SDCARD_STATE_MODE) {
            engLog("Error: %s invalid nIndex %d", "mhSys_setValue", index);
            return 1;
        }
        // The word is the mode in its low byte and why above it; a word
        // that is not that pair (a mode nothing is stored by, an unknown why
        // taken for the user's choice, higher bits) is refused.
        if (!isStorageModeWord(value)) {
            engLog("Error: %s invalid storage mode word 0x%llx: the mode in force stays", "mhSys_setValue",
                   static_cast<unsigned long long>(value));
            return 1;
        }
        // The mode and the count of a pull change in one step.
        const uint32_t pull = value >> 8 == kStorageModeCardAway ? 0x100 : 0;
        // Retried until no other setter changed the word in between, since a failed compare
        // reloads state. For example, state 0x102 and a card-away word with mode 1 give 0x201; the
        // count wraps when it overflows the top bits.
        uint32_t state = g_sdCardState.load();
        while (!g_sdCardState.compare_exchange_weak(state, ((state & ~0xFFu) + pull) | lowByte(value))) {
        }
        return 1;
    }
    case SYSVAL_TIME_SYNC: {
        std::lock_guard<std::mutex> lock(g_timeSyncMutex);
        // Only the low 32 bits of value are kept: 0x100000005 stores 5.
        if (index == SYSVAL_TIME_SYNC_VALUE)
            g_timeSyncValue = static_cast<uint64_t>(static_cast<uint32_t>(value));
        else if (index == SYSVAL_TIME_SYNC_RECORD && value)
            std::memcpy(g_timeSyncRecord, reinterpret_cast<const void*>(value), sizeof g_timeSyncRecord);
        return 1;
    }
    case SYSVAL_FILE_COUNTER: {
        std::lock_guard<std::mutex> lock(g_fileCounterMutex);
        // Adds rather than replaces, wrapping modulo 2^32.
        g_fileCounters[index == 0 ? 0 : 1] += static_cast<uint32_t>(value);
        return 1;
    }
    case SYSVAL_AUTO_START:
        // A null address leaves the block unchanged; otherwise kAutoStartBytes bytes are copied
        // from it.
        if (value) {
            std::lock_guard<std::mutex> lock(g_autoStartMutex);
            std::memcpy(g_autoStart, reinterpret_cast<const void*>(value), sizeof g_autoStart);
        }
        return 1;
    case SYSVAL_SERVER_ADDRESS: {
        std::lock_guard<std::mutex> lock(g_serverMutex);
        // Text is copied only from a non-null address; any port, zero included, replaces the old
        // one.
        if (index == SYSVAL_SERVER_TEXT && value)
            copyText(g_serverAddress, kServerAddressBytes, reinterpret_cast<const char*>(value));
        else if (index == SYSVAL_SERVER_PORT)
            g_serverPort = static_cast<int32_t>(value);
        return 1;
    }
    case SYSVAL_ECU_LOG:
        // setEcuLog takes the block lock itself where it needs it, so this id stays out of the
        // status-block path.
        setEcuLog(index, value);
        return 1;
    default:
        return kNotInGroup;
    }
}

// The measurement applications' run flags and state texts.
int setApplicationValue(SHARED_STATUS_s* status, int id, int index, SysValue value)
{
    switch (id) {
    case SYSVAL_APP_RUN:
        if (status) {
            // Only the low byte of value counts, read as a signed flag; unknown indexes do
            // nothing.
            const auto run = static_cast<int8_t>(lowByte(value));
            if (index == COLLECTION_CXCP)
                status->ccpRunning = run;
            else if (index == COLLECTION_J1979)
                status->j1979Running = run;
            else if (index == COLLECTION_DIAG)
                status->diagRunning = run;
        }
        return 1;
    case SYSVAL_CCP_STATE:
        if (status)
            setAppText(status->ccpState, status->ccpMessage, index, value);
        return 1;
    case SYSVAL_J1979_STATE:
        if (status)
            setAppText(status->j1979State, status->j1979Message, index, value);
        return 1;
    case SYSVAL_DIAG_STATE:
        if (status)
            setAppText(status->diagState, status->diagMessage, index, value);
        return 1;
    default:
        return kNotInGroup;
    }
}

// Counters that add up (bytes, records, files) and the per-channel figures.
int setCounterValue(SHARED_STATUS_s* status, int id, int index, SysValue value)
{
    switch (id) {
    case SYSVAL_CHANNEL_BYTES:
        // Adds to the channel's byte count; out-of-range channels are ignored.
        if (status && index >= 0 && index < kStatusChannelCount)
            status->channelBytes[index] += static_cast<uint32_t>(value);
        return 1;
    case SYSVAL_BUS_LOAD:
        if (status && index >= 0 && index < kStatusChannelCount)
            status->busLoad[index] = static_cast<uint16_t>(value);
        return 1;
    case SYSVAL_CHANGE_COUNTER:
        // The index only gates the write: every valid channel sets the same single change counter.
        if (status && index >= 0 && index < kStatusChannelCount)
            status->busLoadChangeCount = static_cast<uint32_t>(value);
        return 1;
    case SYSVAL_DATA_COUNT:
        if (status) {
            // Index 0 adds bytes, 1 records and 2 files; other indexes do nothing.
            if (index == 0)
                status->sentBytes += static_cast<uint32_t>(value);
            else if (index == 1)
                status->sentCounter += static_cast<uint32_t>(value);
            else if (index == 2)
                status->sentFiles += static_cast<uint32_t>(value);
        }
        return 1;
    case SYSVAL_SAVE_COUNT:
        if (status) {
            // Index 0 adds bytes and 1 adds files; other indexes do nothing.
            if (index == 0)
                status->savedBytes += static_cast<uint32_t>(value);
            else if (index == 1)
                status->savedFiles += static_cast<uint32_t>(value);
        }
        return 1;
    case SYSVAL_BASE_ACQUIRED_TICK:
        // A wrong index was logged before the lock was taken.
        if (status && index >= 0 && index < kStatusTickCount)
            status->acquiredTick[index] = static_cast<uint32_t>(value);
        return 1;
    default:
        return kNotInGroup;
    }
}

// The power inputs, the batteries, the generator and the power loads.
int setPowerValue(SHARED_STATUS_s* status, int id, int index, SysValue value)
{
    switch (id) {
    case SYSVAL_BATTERY_LEVEL:
        if (status) {
            // Bits 16 to 18 give the state and bits 0 to 11 the reading: 0x20ABC stores state 2
            // and reading 0xABC, and other bits are dropped.
            status->backupBatteryState = static_cast<uint8_t>((value >> 16) & 0x7);
            status->backupBatteryReading = static_cast<uint16_t>(value & 0xFFF);
        }
        return 1;
    case SYSVAL_VOLTAGE:
        // value is the address of a double; a null address leaves the voltage unchanged.
        if (status && value)
            status->bPlusVoltage = readPointed<double>(value);
        return 1;
    case SYSVAL_IGNITION_STATE:
        // Only the low four input bits are kept, of which mhSys_getValue reads bits 0 to 2.
        if (status)
            status->powerInputs = static_cast<uint16_t>(value & 0xF);
        return 1;
    case SYSVAL_GENERATOR_VALUES:
        if (status)
            setGenerator(status, index, value);
        return 1;
    case SYSVAL_BATTERY_VALUES:
        if (status)
            setBattery(status, index, value);
        return 1;
    case SYSVAL_POWER_VALUES_C:
        // A null address answers 0 before the block is looked at; an index outside 0..5 is ignored
        // but still answers 1.
        if (!value)
            return 0;
        if (status && index >= 0 && index < 6)
            status->powerValues[index] = readPointed<float>(value);
        return 1;
    case SYSVAL_POWER_LOAD_VALUE:
    case SYSVAL_POWER_LOAD_VALUE2:
    case SYSVAL_POWER_LOAD_VALUE3:
        // The index was checked (and a wrong one logged) before the lock was taken.
        if (value && status)
            setPowerLoad(status, id, index, value);
        return 1;
    case SYSVAL_KIVO_FLAG1:
        if (status)
            status->pwrModulesActive = lowByte(value);
        return 1;
    case SYSVAL_KIVO_FLAG2:
        if (status)
            status->pwrMenuEnabled = lowByte(value);
        return 1;
    default:
        return kNotInGroup;
    }
}

// Single status-block fields: flags, states and identities.
int setStatusField(SHARED_STATUS_s* status, int id, int index, SysValue value)
{
    switch (id) {
    case SYSVAL_EVENT_FLAG:
        // Any non-zero value raises the flag and zero clears it.
        if (status)
            setEventFlag(*status, index, value != 0);
        return 1;
    case SYSVAL_POLICY_UPDATE:
        // Sets the flag to 1 whatever value holds.
        if (status)
            status->policyUpdated = 1;
        return 1;
    case SYSVAL_VERSION_DATE:
        if (status)
            status->versionDate = static_cast<uint32_t>(value);
        return 1;
    case SYSVAL_GPS_SATELLITES:
        if (status)
            status->gpsSatellites = lowByte(value);
        return 1;
    case SYSVAL_SHUTDOWN_REQUEST:
        if (status)
            status->shutdownRequest = lowByte(value);
        return 1;
    case SYSVAL_GPS_TIME:
        // value is the address of a 64-bit time; a null address leaves it unchanged.
        if (status && value)
            status->gpsTime = readPointed<uint64_t>(value);
        return 1;
    case SYSVAL_POLICY_SERVER:
        // The text index copies from value's address, and a null address empties the field through
        // copyText; the port is cut to 16 bits.
        if (status && index == SYSVAL_SERVER_TEXT)
            copyText(status->policyServerAddress, kServerAddressBytes, reinterpret_cast<const char*>(value));
        else if (status && index == SYSVAL_SERVER_PORT)
            status->policyServerPort = static_cast<uint16_t>(value);
        return 1;
    case SYSVAL_EXT_MODULE:
        // Add reads a whole module record from value's address, while delete takes the id itself
        // as value.
        if (status && index == EXT_MODULE_ADD)
            extModuleAdd(*status, reinterpret_cast<const EXT_MODULE_INFO_s*>(value));
        else if (status && index == EXT_MODULE_DELETE)
            extModuleDelete(*status, static_cast<uint32_t>(value));
        return 1;
    case SYSVAL_COLLECT_PAUSE:
        // The block keeps only the low byte, while g_collectPause, set before the lock, keeps 32
        // bits.
        if (status)
            status->collectPaused = lowByte(value);
        return 1;
    case SYSVAL_GPS_CONNECTED:
        if (status)
            status->gpsConnected = lowByte(value);
        return 1;
    case SYSVAL_AUX_FLAG1:
        if (status)
            status->auxFlag1 = lowByte(value);
        return 1;
    case SYSVAL_AUX_FLAG2:
        if (status)
            status->auxFlag2 = lowByte(value);
        return 1;
    case SYSVAL_ENGINE_PID:
        if (status)
            status->enginePid = static_cast<uint32_t>(value);
        return 1;
    case SYSVAL_INDICATOR_STATE:
        if (status)
            status->syncIconFrame = lowByte(value);
        return 1;
    case SYSVAL_OTA_UPDATE_REQUEST:
        if (status)
            status->otaUpdateRequest = static_cast<uint32_t>(value);
        return 1;
    case SYSVAL_PC_ECU_FILE_ID:
        if (status)
            status->pcEcuFileId = static_cast<int16_t>(value);
        return 1;
    case SYSVAL_SYNC_STATE:
        // Index 0 sets the flag byte and 1 the letter byte; other indexes do nothing.
        if (status && index == 0)
            status->syncStateFlag = lowByte(value);
        else if (status && index == 1)
            status->syncStateLetter = lowByte(value);
        return 1;
    default:
        return kNotInGroup;
    }
}

// The status-block fields: what needs the log or another lock first, then
// the field groups under the block's lock.
int setStatusBlockValue(int id, int index, SysValue value)
{
    // Works in two phases: first logging, index checks and policy reads that must not run under
    // the block lock, then one locked pass through the field groups.
    bool extModuleStorageIsOff = false;
    switch (id) {
    case SYSVAL_EXT_MODULE:
        if (index == EXT_MODULE_ADD)
            engLog("EXT_MODULE_ADD");
        else if (index == EXT_MODULE_DELETE)
            engLog("EXT_MODULE_DELETE");
        break;
    case SYSVAL_EXT_MODULE_DATA:
        // Computed here because policyValue takes its own mutex, which is never taken under the
        // block lock.
        extModuleStorageIsOff = extModuleStorageOff();
        break;
    case SYSVAL_COLLECT_PAUSE:
        // Stored before the lock, so sysValues_collectPaused sees it without touching the block.
        g_collectPause.store(static_cast<int32_t>(value));
        engLog("SYSVAL_COLLECT_PAUSE : %s", value ? "True" : "False");
        break;
    case SYSVAL_BASE_ACQUIRED_TICK:
        if (index < 0 || index >= kStatusTickCount)
            engLog("SYSVAL_BASE_ACQUIRED_TICK : wrong index - %d", index);
        break;
    case SYSVAL_POWER_LOAD_VALUE:
    case SYSVAL_POWER_LOAD_VALUE2:
    case SYSVAL_POWER_LOAD_VALUE3:
        // A non-zero value with an invalid index stops here after logging and answers 1; with a
        // zero value the locked path ignores it anyway.
        if (value && !validLoadIndex(index))
            return 1;
        break;
    default:
        break;
    }
    const StatusBlockLock lock;
    SHARED_STATUS_s* status = block();
    // Module data is applied directly and answers 1 with or without a block.
    if (id == SYSVAL_EXT_MODULE_DATA) {
        if (status)
            extModuleData(*status, reinterpret_cast<const EXT_MODULE_INFO_s*>(value), extModuleStorageIsOff);
        return 1;
    }
    // Groups are tried in turn and the first that knows the id decides the result; an id none of
    // them knows answers kNotInGroup, and the lock is released on return.
    int result = setApplicationValue(status, id, index, value);
    if (result == kNotInGroup)
        result = setCounterValue(status, id, index, value);
    if (result == kNotInGroup)
        result = setPowerValue(status, id, index, value);
    if (result == kNotInGroup)
        result = setStatusField(status, id, index, value);
    return result;
}

}  // namespace

// Engine variables first, then status-block fields; an id neither group knows is logged and still
// answers 1.
int mhSys_setValue(int id, int index, SysValue value)
{
    int result = setEngineValue(id, index, value);
    if (result == kNotInGroup)
        result = setStatusBlockValue(id, index, value);
    if (result != kNotInGroup)
        return result;
    logInvalidId(id);
    return 1;
}

// Static variables start at the values the module documents.
namespace {
// Constructed during static initialization of this file, so once its statics are set up the server
// address and port hold their defaults and the other values are zero.
struct SysValuesInit {
    SysValuesInit() { sysValues_reset(); }
} g_sysValuesInit;
}  // namespace
