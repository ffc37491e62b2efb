#include "engine/storage/data_save.h"

#include "common/byte_order.h"
#include "engine/analysis/policy_analysis.h"
#include "engine/can/bus_load.h"
#include "engine/can/can_hub.h"
#include "engine/core/engine_log.h"
#include "engine/core/sys_values.h"
#include "engine/storage/car_log_append.h"
#include "engine/storage/card_state.h"
#include "engine/storage/file_services.h"
#include "common/status_block.h"
#include "engine/visual/visual_task.h"
#include "platform/command_runner.h"
#include "platform/device_paths.h"
#include "platform/log_limiter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace {

// ---- queues (producers on any thread, one consumer) -------------------------

struct SaveQueue {
    std::mutex mutex;
    std::deque<S_CANDATA_BASE*> records;  // guarded by mutex; ascending time, front = oldest
    std::atomic<size_t> count{0};         // written under mutex, read without it by the consumer
};

SaveQueue g_saveQueues[kSaveQueueCount];
std::atomic<int64_t> g_latestBaseTime{0};  // the greatest base time queued so far

std::mutex g_extMutex;
std::deque<EXT_DATA_s*> g_extQueue;  // guarded by g_extMutex

std::mutex g_policyQueueMutex;
std::deque<uint8_t> g_policyQueue;  // guarded by g_policyQueueMutex

std::atomic<int> g_powerOffRequest{0};
std::atomic<bool> g_powerOffDone{false};  // the power-off step ran for the standing request

// ---- counters (any thread) -----------------------------------------------------

std::atomic<uint64_t> g_queued{0};
std::array<std::atomic<uint64_t>, CARLOG_OUT + 1> g_queuedByType{};  // of g_queued, by data type
std::atomic<uint64_t> g_droppedQueueFull{0};
std::atomic<uint64_t> g_droppedUnknownType{0};
std::atomic<uint64_t> g_powerSkipped{0};
std::atomic<uint64_t> g_buffered{0};
std::atomic<uint64_t> g_recordsWritten{0};
std::atomic<uint64_t> g_droppedNoTarget{0};
std::atomic<uint64_t> g_writeFailures{0};
std::atomic<uint64_t> g_droppedRetryFull{0};
std::atomic<uint64_t> g_filesWritten{0};

// ---- task control --------------------------------------------------------------

std::mutex g_taskMutex;
std::condition_variable g_taskWake;
bool g_stopRequested = false;         // guarded by g_taskMutex
bool g_wakeRequested = false;         // guarded by g_taskMutex
bool g_holdRequested = false;         // guarded by g_taskMutex; no pass begins while set
bool g_inPass = false;                // guarded by g_taskMutex; the task is at work, between two waits
std::condition_variable g_passEnded;  // with g_taskMutex: g_inPass went false
DataSaveConfig g_config;              // guarded by g_taskMutex
std::atomic<MonotonicClockMs> g_clock{nullptr};

// ---- state of the data-saving task (that thread only) -----------------------

// A slot's buffer (4 MiB) is made at the slot's first use, from fresh zeroed
// pages: slots a policy never fills cost nothing, and a program that never
// saves (most of the viewer's tests, the tools) carries no 56 MiB of them.
CAR_LOG_INFO_s* g_carLogs[kCarLogSlots] = {};
int g_extSlotMap[kExtSlots];
int64_t g_storageClock = 0;  // tick of the most recent power record
uint16_t g_pwrDecimation = 0;
uint32_t g_sessionWatermark = 0;

// The slot's buffer, made if it is the slot's first use (null, logged, when
// the memory is not there). slot is in range.
CAR_LOG_INFO_s* carLogSlot(int slot)
{
    if (!g_carLogs[slot]) {
        // calloc: the buffer's pages stay untouched until records fill them.
        auto* info = static_cast<CAR_LOG_INFO_s*>(std::calloc(1, sizeof(CAR_LOG_INFO_s)));
        if (!info) {
            engLog("%s(%d): no memory for the buffer of car-log slot %d", "carLogSlot", __LINE__, slot);
            return nullptr;
        }
        info->index = slot;
        g_carLogs[slot] = info;
    }
    return g_carLogs[slot];
}

// The policy values one pass needs, read once per pass instead of per record.
struct PassPolicy {
    SysValue vehicleKey = 0;
    SysValue owner = 0;
    SysValue powerCollect = 0;
    uint8_t sdState = 0;
};
PassPolicy g_pass;

void refreshPassPolicy()
{
    g_pass.vehicleKey = mhSys_getValue(SYSVAL_POLICY, POLICY_VEHICLE_KEY);
    g_pass.owner = mhSys_getValue(SYSVAL_POLICY, POLICY_OWNER);
    g_pass.powerCollect = mhSys_getValue(SYSVAL_POLICY, POLICY_POWER_COLLECT);
    g_pass.sdState = static_cast<uint8_t>(mhSys_getValue(SYSVAL_SDCARD_STATE, 0));
}

int64_t monotonicMs()
{
    if (MonotonicClockMs clock = g_clock.load())
        return clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The lines of faults that repeat with every record, write-out or retry
// (a full disk, a flood of records) are limited in time (kWriteOutLinePolicy
// for those that come with every write-out); the card's lines are
// card_state.cpp's.
zav::platform::LogLimiter g_dropLines;
zav::platform::LogLimiter g_keptForRetryLines(kWriteOutLinePolicy);
zav::platform::LogLimiter g_retryFullLines;
zav::platform::LogLimiter g_noTargetLines(kWriteOutLinePolicy);

void logDrop(const char* what, uint64_t total)
{
    engLogLimited(g_dropLines, "%s(%d): %s (%llu dropped so far)", "FS_fileWrite", __LINE__, what,
                  static_cast<unsigned long long>(total));
}

// ---- failed write-outs waiting for a retry ----------------------------------------

enum { kTargetInternal = 0, kTargetSd = 1 };

// A failed write-out waits for its next attempt: the first retry comes
// kRetryFirstPauseMs after the failure, and every failure doubles the pause
// up to kRetryLongestPauseMs, so a full disk is not asked again and again; a
// write-out that reaches the same target ends the pauses of its waiting ones.
struct PendingWrite {
    int target;
    int type;
    int count;
    int newFiles = 0;             // the write-out asked for new SD files
    bool internalTarget = false;  // internal storage took (or waits to take) its records too
    int64_t saveTime;
    std::vector<uint8_t> bytes;  // header + records; empty while internalCopy holds them
    std::string internalCopy;    // a card write-out made while the card was away: its internal file
    int64_t retryPauseMs = 0;    // after the last failed attempt; 0 before the first
    int64_t retryAtMs = 0;       // monotonic clock of the next attempt (0: whenever its turn comes)
};
std::deque<PendingWrite> g_pending;  // data-saving task only, oldest first
size_t g_pendingBytes = 0;

// Card write-outs in the retry list (data-saving task only).
size_t g_cardWaiting = 0;

int eventFlagOfType(int type)
{
    switch (type) {
    case CARLOG_CAN:
        return INSP_COLLECT_CAN;
    case CARLOG_CXCP:
        return INSP_COLLECT_CXCP;
    case CARLOG_J1979:
        return INSP_COLLECT_J1979;
    case CARLOG_DIAG:
        return INSP_COLLECT_DIAG;
    case CARLOG_GPS:
        return INSP_COLLECT_GPS;
    case CARLOG_PWR:
        return INSP_COLLECT_POWER;
    case CARLOG_THER:
        return INSP_THERMO_COLLECT;
    case CARLOG_ANAL:
        return INSP_ANALOG_COLLECT;
    case CARLOG_CN_X:
    case CARLOG_LN_X:
        return INSP_CANLIN_COLLECT;
    default:
        return -1;
    }
}

// The write-out goes into the card file its type extends, or begins one. A
// file the logger may not extend (its name taken by something else, its
// length, header or last record not the ones the logger left it with) ends
// there, and the write-out begins a new file at once.
bool writeSdBytes(const PendingWrite& job, const std::vector<uint8_t>& bytes)
{
    const int length = static_cast<int>(bytes.size());
    for (int attempt = 0; attempt < 3; ++attempt) {
        char path[kCarLogPathBytes + 1];
        const uint32_t counter = static_cast<uint32_t>(mhSys_getValue(SYSVAL_FILE_COUNTER, 1));
        if (FS_genSaveFileName(job.type, 1, &job.saveTime, counter, path, job.newFiles) != 0)
            return false;
        if (!msFile_exists(path)) {
            if (msFile_saveFile(path, bytes.data(), length) != length)
                return false;
            const size_t headerBytes = std::min(bytes.size(), static_cast<size_t>(FS_headerBytes(job.type)));
            FS_noteCardFile(path, length, bytes.data(), static_cast<int>(headerBytes), bytes.data() + headerBytes,
                            bytes.size() - headerBytes);
            mhSys_setValue(SYSVAL_FILE_COUNTER, 1, 1);
            engLog("Save - %s", path);
            LogFile_remove_data(1);
            mhSys_setValue(SYSVAL_EVENT_FLAG, INSP_SAVE_TO_SD, 1);
            return true;
        }
        if (FS_cardFileLength(path) < 0) {
            // A file the logger did not write under the name it just made
            // (the clock stepped back): the next counter value.
            engLog("%s(%d): name in use, next counter (%s)", "FS_saveCarLog", __LINE__, path);
            mhSys_setValue(SYSVAL_FILE_COUNTER, 1, 1);
            FS_forgetSdName(job.type);
            continue;
        }
        if (FS_appendCarLogData(path, bytes.data(), length, job.count, job.type) == 0)
            return true;
        if (FS_isCardFileInUse(path))
            return false;  // the file stays the type's: the write-out is tried again
    }
    return false;
}

// The bytes of a card write-out kept by its internal copy: false when that
// file is gone or no longer the one written (header count and type).
bool readInternalCopy(const PendingWrite& job, std::vector<uint8_t>* bytes)
{
    const int64_t size = msFile_getSize(job.internalCopy.c_str());
    if (size < kCarLogHeaderBytes || size > kCarLogBufferBytes)
        return false;
    bytes->resize(static_cast<size_t>(size));
    if (msFile_loadFile(job.internalCopy.c_str(), bytes->data(), static_cast<int>(size)) != size)
        return false;
    return byteOrder_be32(bytes->data() + 6) == static_cast<uint32_t>(job.count) && (*bytes)[25] == job.type;
}

bool writeSd(const PendingWrite& job)
{
    if (job.internalCopy.empty())
        return writeSdBytes(job, job.bytes);
    std::vector<uint8_t> bytes;
    return readInternalCopy(job, &bytes) && writeSdBytes(job, bytes);
}

bool writeInternal(const PendingWrite& job, std::string* writtenPath)
{
    char path[kCarLogPathBytes + 1];
    // A name that is taken (the clock stepped back within a session) moves on
    // to the next counter value instead of failing the write-out.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const uint32_t counter = static_cast<uint32_t>(mhSys_getValue(SYSVAL_FILE_COUNTER, 0));
        if (FS_genSaveFileName(job.type, 0, &job.saveTime, counter, path, 0) != 0)
            return false;
        if (msFile_exists(path)) {
            engLog("%s(%d): name in use, next counter (%s)", "FS_saveCarLog", __LINE__, path);
            mhSys_setValue(SYSVAL_FILE_COUNTER, 0, 1);
            continue;
        }
        const int length = static_cast<int>(job.bytes.size());
        if (msFile_saveFile(path, job.bytes.data(), length) != length)
            return false;
        mhSys_setValue(SYSVAL_SAVE_COUNT, 0, length);
        mhSys_setValue(SYSVAL_SAVE_COUNT, 1, 1);
        mhSys_setValue(SYSVAL_FILE_COUNTER, 0, 1);
        engLog("Save - %s", path);
        if (writtenPath)
            *writtenPath = path;
        LogFile_remove_data(0);
        const int flag = eventFlagOfType(job.type);
        if (flag >= 0)
            mhSys_setValue(SYSVAL_EVENT_FLAG, flag, 1);
        return true;
    }
    return false;
}

bool attemptWrite(const PendingWrite& job, std::string* writtenPath = nullptr)
{
    const bool ok = job.target == kTargetSd ? writeSd(job) : writeInternal(job, writtenPath);
    if (ok) {
        g_recordsWritten += static_cast<uint64_t>(job.count);
        ++g_filesWritten;
    } else {
        ++g_writeFailures;
    }
    return ok;
}

// A failed attempt: the next one waits twice as long as the last (the first
// retry after kRetryFirstPauseMs).
void pauseRetry(PendingWrite& job)
{
    job.retryPauseMs = job.retryPauseMs == 0 ? kRetryFirstPauseMs
                                             : std::min(2 * job.retryPauseMs, kRetryLongestPauseMs);
    job.retryAtMs = monotonicMs() + job.retryPauseMs;
}

// The target took a write-out: its waiting write-outs go at the next pass.
void endRetryPauses(int target)
{
    for (PendingWrite& job : g_pending) {
        if (job.target == target) {
            job.retryPauseMs = 0;
            job.retryAtMs = 0;
        }
    }
}

bool hasPendingFor(int target, int type)
{
    for (const PendingWrite& job : g_pending)
        if (job.target == target && job.type == type)
            return true;
    return false;
}

// Takes a waiting write-out out of the list.
std::deque<PendingWrite>::iterator dropPending(std::deque<PendingWrite>::iterator it)
{
    g_pendingBytes -= it->bytes.size();
    if (it->target == kTargetSd)
        --g_cardWaiting;
    return g_pending.erase(it);
}

// Gives up a waiting write-out to make room; a card write-out says what the
// card misses (counted there, not as dropped: internal storage may hold it).
void dropForRoom(std::deque<PendingWrite>::iterator it, const char* why)
{
    if (it->target == kTargetSd) {
        const auto records = static_cast<uint64_t>(it->count);
        FS_cardMisses(it->type, records, it->internalTarget ? 0 : records, why);
    } else {
        g_droppedRetryFull += static_cast<uint64_t>(it->count);
        engLogLimited(g_retryFullLines, "%s(%d): retry list full, %d %s of type %d lost", "FS_saveCarLog", __LINE__,
                      it->count, engLog_plural(it->count, "record", "records"), it->type);
    }
    dropPending(it);
}

// Gives up every card write-out waiting: the card misses them, counted per
// type in one line each (at the stop, lines the limit does not hold back).
void giveUpCardWriteOuts(const char* why, bool atStop = false)
{
    uint64_t missed[kCarLogNameCacheEntries] = {};
    uint64_t storedNowhere[kCarLogNameCacheEntries] = {};
    for (auto it = g_pending.begin(); it != g_pending.end();) {
        if (it->target != kTargetSd) {
            ++it;
            continue;
        }
        if (it->type >= 0 && it->type < kCarLogNameCacheEntries) {
            missed[it->type] += static_cast<uint64_t>(it->count);
            if (!it->internalTarget)
                storedNowhere[it->type] += static_cast<uint64_t>(it->count);
        }
        it = dropPending(it);
    }
    for (int type = 0; type < kCarLogNameCacheEntries; ++type)
        if (missed[type] > 0)
            FS_cardMisses(type, missed[type], storedNowhere[type], why, atStop);
}

// Puts a write-out in the retry list, the oldest giving way where a bound
// says so.
void keepPending(PendingWrite job)
{
    while (!g_pending.empty() && g_pendingBytes + job.bytes.size() > kRetryBytesCapacity)
        dropForRoom(g_pending.begin(), "retry list full");
    if (job.target == kTargetSd && g_cardWaiting >= kCardWaitingCapacity)
        dropForRoom(std::find_if(g_pending.begin(), g_pending.end(),
                                 [](const PendingWrite& waiting) { return waiting.target == kTargetSd; }),
                    "too many write-outs wait for the card");
    g_pendingBytes += job.bytes.size();
    if (job.target == kTargetSd)
        ++g_cardWaiting;
    g_pending.push_back(std::move(job));
}

void keepForRetry(PendingWrite job)
{
    engLogLimited(g_keptForRetryLines, "%s(%d): write-out of %d %s (type %d, %s) kept for retry", "FS_saveCarLog",
                  __LINE__, job.count, engLog_plural(job.count, "record", "records"), job.type,
                  job.target == kTargetSd ? "SD card" : "internal");
    keepPending(std::move(job));
}

bool writeOrKeep(PendingWrite job, std::string* writtenPath = nullptr)
{
    // Earlier failed write-outs of the same file go first, so an SD file is
    // always extended in time order.
    if (!hasPendingFor(job.target, job.type)) {
        if (attemptWrite(job, writtenPath)) {
            endRetryPauses(job.target);
            return true;
        }
        pauseRetry(job);
    }
    keepForRetry(std::move(job));
    return false;
}

// A look at the card; a card no longer wanted has its waiting write-outs
// given up.
void lookAtCard()
{
    if (const char* why = FS_cardLook(monotonicMs()))
        giveUpCardWriteOuts(why);
}

// A card write-out that the card cannot take now (away, or in and not
// switched on yet) waits for it, by its internal copy where there is one.
void waitForCard(PendingWrite job, const std::string& internalCopy)
{
    job.target = kTargetSd;
    if (!internalCopy.empty()) {
        job.internalCopy = internalCopy;
        job.bytes.clear();
        job.bytes.shrink_to_fit();
    }
    FS_cardWriteOutWaits(job.type, job.count);
    keepPending(std::move(job));
}

void resetBuffer(CAR_LOG_INFO_s* info)
{
    info->writeCount = 0;
    info->writeLen = 0;
    if (info->type == CARLOG_THER || info->type == CARLOG_ANAL || info->type == CARLOG_OUT) {
        const int slot = info->index - 10;
        if (slot >= 0 && slot < kExtSlots)
            g_extSlotMap[slot] = 0;
    }
}

void checkWrittenBufferSize(CAR_LOG_INFO_s* info)
{
    if (info->writeLen > kCarLogFlushBytes) {
        if (info->writeLen > kCarLogOverflowBytes)
            engLog("%s(%d): buffer over flow", "FS_checkWrittenBufferSize", __LINE__);
        FS_saveCarLog(info, 0);
    }
}

void checkCollectFilter(const S_CANDATA_BASE* record)
{
    if (!mhSys_getValue(SYSVAL_EVENT_FLAG, INSP_FILTER_CHECK))
        return;
    const uint32_t key = record->canInfo == CAN_INFO_EXTENDED ? (record->id | kCanExtendedKeyBit) : record->id;
    if (!FS_policyCollectsRecord(record->channel, key))
        mhSys_setValue(SYSVAL_EVENT_FLAG, INSP_CAN_FILTER, 0);
}

// Takes up to n records from the front of a queue.
size_t popFront(SaveQueue& queue, size_t n, std::vector<S_CANDATA_BASE*>& out)
{
    std::lock_guard<std::mutex> lock(queue.mutex);
    n = std::min(n, queue.records.size());
    out.assign(queue.records.begin(), queue.records.begin() + static_cast<std::ptrdiff_t>(n));
    queue.records.erase(queue.records.begin(), queue.records.begin() + static_cast<std::ptrdiff_t>(n));
    queue.count.store(queue.records.size());
    return n;
}

}  // namespace

// ---- producers ------------------------------------------------------------------

int FS_fileWrite(S_CANDATA_BASE* record)
{
    if (!record) {
        engLog("%s(%d) null data", "FS_fileWrite", __LINE__);
        return 0;
    }
    int queueIndex;
    switch (record->dataType) {
    case CARLOG_CAN:
    case CARLOG_CXCP:
    case CARLOG_J1979:
    case CARLOG_DIAG:
    case CARLOG_ECU:
    case CARLOG_GPS:
    case CARLOG_PWR:
        queueIndex = 0;
        break;
    case CARLOG_CN_X:
        queueIndex = 1;
        break;
    case CARLOG_LN_X:
        queueIndex = 2;
        break;
    default:
        engLog("%s(%d): unknown type %d", "FS_fileWrite", __LINE__, record->dataType);
        ++g_droppedUnknownType;
        FS_freeRecord(record);
        return 1;
    }
    // A record of a later session than any before goes to the back whatever
    // its tick; the others are placed by tick, behind the last older record.
    const int64_t base = record->baseTime;
    int64_t latest = g_latestBaseTime.load(std::memory_order_relaxed);
    bool newest = false;
    while (base > latest) {
        if (g_latestBaseTime.compare_exchange_weak(latest, base, std::memory_order_relaxed)) {
            newest = true;
            break;
        }
    }
    SaveQueue& queue = g_saveQueues[queueIndex];
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        if (queue.records.size() < kSaveQueueCapacity) {
            auto position = queue.records.end();
            if (!newest) {
                while (position != queue.records.begin() && (*(position - 1))->tick >= record->tick)
                    --position;
            }
            queue.records.insert(position, record);
            queue.count.store(queue.records.size(), std::memory_order_relaxed);
            ++g_queued;
            ++g_queuedByType[record->dataType];
            return 1;
        }
    }
    FS_freeRecord(record);
    logDrop("save queue full, record dropped", ++g_droppedQueueFull);
    return 1;
}

void FS_extMgrWrite(EXT_DATA_s* chunk)
{
    if (!chunk)
        return;
    {
        std::lock_guard<std::mutex> lock(g_extMutex);
        if (g_extQueue.size() < kExtQueueCapacity) {
            g_extQueue.push_back(chunk);
            return;
        }
    }
    engLog("%s(%d): extension queue full, chunk of %d %s dropped", "FS_extMgrWrite", __LINE__, chunk->recordCount,
           engLog_plural(chunk->recordCount, "record", "records"));
    std::free(chunk->data);
    std::free(chunk);
}

void FS_policyUpdated()
{
    std::lock_guard<std::mutex> lock(g_policyQueueMutex);
    // Updates beyond the cap add nothing: each one reloads the same file.
    if (g_policyQueue.size() < kPolicyQueueCapacity)
        g_policyQueue.push_back(1);
}

void FS_setPowerOffRequest(int flag)
{
    if (flag)
        mhSys_setValue(SYSVAL_COLLECT_PAUSE, 0, 1);
    g_powerOffDone.store(false);
    g_powerOffRequest.store(flag);
    if (flag)
        DataSave_wake();
}

int FS_getPowerOffRequest()
{
    return g_powerOffRequest.load();
}

// ---- configuration and control ------------------------------------------------

void FS_setConfig(const DataSaveConfig& config)
{
    std::lock_guard<std::mutex> lock(g_taskMutex);
    g_config = config;
}

DataSaveConfig FS_getConfig()
{
    std::lock_guard<std::mutex> lock(g_taskMutex);
    return g_config;
}

void FS_setMonotonicClock(MonotonicClockMs clock)
{
    g_clock.store(clock);
}

void DataSave_requestStop()
{
    {
        std::lock_guard<std::mutex> lock(g_taskMutex);
        g_stopRequested = true;
    }
    g_taskWake.notify_all();
}

void DataSave_clearStop()
{
    std::lock_guard<std::mutex> lock(g_taskMutex);
    g_stopRequested = false;
}

void DataSave_wake()
{
    {
        std::lock_guard<std::mutex> lock(g_taskMutex);
        g_wakeRequested = true;
    }
    g_taskWake.notify_all();
}

void DataSave_hold()
{
    std::unique_lock<std::mutex> lock(g_taskMutex);
    g_holdRequested = true;
    g_passEnded.wait(lock, [] { return !g_inPass; });
}

void DataSave_release()
{
    {
        std::lock_guard<std::mutex> lock(g_taskMutex);
        g_holdRequested = false;
    }
    g_taskWake.notify_all();
}

// ---- the task -------------------------------------------------------------------

namespace {

// Between two passes: the task is idle until the pass interval ends, a wake
// or a stop comes, and no hold stands. False when the task is to stop.
bool awaitNextPass()
{
    std::unique_lock<std::mutex> lock(g_taskMutex);
    g_inPass = false;
    g_passEnded.notify_all();
    const auto interval = std::chrono::milliseconds(g_config.passIntervalMs);
    g_taskWake.wait_for(lock, interval, [] { return g_stopRequested || g_wakeRequested; });
    g_taskWake.wait(lock, [] { return g_stopRequested || !g_holdRequested; });
    g_wakeRequested = false;
    g_inPass = true;  // a pass, or the stop's last write-outs
    return !g_stopRequested;
}

}  // namespace

void DataSaveTask(void*)
{
    {
        std::lock_guard<std::mutex> lock(g_taskMutex);
        g_inPass = true;  // the start's recovery writes as a pass does
    }
    engLog("%s", "DataSaveTask");
    if (!msFile_exists("./data"))
        msFile_mkdir("./data");
    // What a power cut left half written is made whole before anything new.
    FS_recoverCarLogFolder("./data");
    FS_cardRecoverWhenPutIn();
    FS_policyAnalysingData();
    while (awaitNextPass())
        DataSave_pass();
    // Engine stop: nothing queued or buffered may stay behind.
    FS_flushAll();
    if (const size_t left = FS_retryPendingWrites()) {
        engLog("%s(%d): %zu write-outs could not be written at stop", "DataSaveTask", __LINE__, left);
        giveUpCardWriteOuts("the engine stops", true);
    }
    FS_cardTellMissTotals();
    std::lock_guard<std::mutex> lock(g_taskMutex);
    // A hold ends with the engine's stop: one left standing (a test that
    // failed before its release) does not hold the next start's passes.
    g_holdRequested = false;
    g_inPass = false;
    g_passEnded.notify_all();
}

void DataSave_lookAtCardAtStart(bool wantedByViewer)
{
    FS_cardLookAtStart(wantedByViewer, monotonicMs());
}

void DataSave_pass()
{
    FS_cardRecoverWhenPutIn();
    lookAtCard();
    FS_processSaveQueues(kSaveQueueReorderWindow);
    FS_retryDueWrites();
    FS_checkSaveTime();
    FS_processPolicyUpdate();
    FS_processPowerOff();
    BusLoad_tick(monotonicMs());
}

void FS_processSaveQueues(size_t window)
{
    refreshPassPolicy();
    std::vector<S_CANDATA_BASE*> batch;
    for (int q = 0; q < kSaveQueueCount; ++q) {
        SaveQueue& queue = g_saveQueues[q];
        for (;;) {
            const size_t count = queue.count.load(std::memory_order_relaxed);
            if (count <= window)
                break;
            // In batches of at most 4,096 so producers never wait long.
            if (popFront(queue, std::min<size_t>(count - window, 4096), batch) == 0)
                break;
            for (S_CANDATA_BASE* record : batch) {
                if (q == 0)
                    checkCollectFilter(record);
                FS_storeRecord(record);
            }
        }
    }
    for (;;) {
        EXT_DATA_s* chunk = nullptr;
        {
            std::lock_guard<std::mutex> lock(g_extMutex);
            if (g_extQueue.empty())
                break;
            chunk = g_extQueue.front();
            g_extQueue.pop_front();
        }
        FS_bufferedExtMgr(chunk);
    }
}

void FS_storeRecord(S_CANDATA_BASE* record)
{
    if (!record)
        return;
    if (g_sessionWatermark == 0)
        g_sessionWatermark = record->baseTime;
    if (record->baseTime > g_sessionWatermark) {
        FS_saveAllCarLogs(1);
        mhSys_setValue(SYSVAL_NEW_SESSION, 0, 1);
        g_sessionWatermark = record->baseTime;
    }
    FS_bufferedCarLog(record);
    FS_freeRecord(record);
}

void FS_bufferedCarLog(const S_CANDATA_BASE* record)
{
    if (!record || record->dataType == 0)
        return;
    if (record->dataType == CARLOG_PWR) {
        g_storageClock = record->tick;
        if (g_pass.powerCollect != 1) {
            ++g_powerSkipped;
            return;
        }
        g_pwrDecimation = static_cast<uint16_t>((g_pwrDecimation + 1) % 10);
        if (g_pwrDecimation != 0) {
            ++g_powerSkipped;
            return;
        }
    }
    CAR_LOG_INFO_s* info = FS_getCarLogInfoFromLogIdx(FS_getCarLogInfoIndex(record->dataType));
    if (!info) {
        engLog("%s(%d) : Null ptr error", "FS_bufferedCarLog", __LINE__);
        return;
    }
    const int size = FS_encodedSize(record->length);
    // A record that would not fit sends the buffer out first.
    if (info->writeCount > 0 && info->writeLen + size > kCarLogBufferBytes)
        FS_saveCarLog(info, 0);
    if (info->writeCount == 0) {
        info->type = record->dataType;
        info->openTick = g_storageClock;
        info->openedAtMs = monotonicMs();
        info->startTime = record->baseTime;
        info->startTick = record->tick;
        info->writeLen = FS_headerBytes(record->dataType);
    }
    FS_encodeRecord(info->buffer + info->writeLen, record);
    info->writeLen += size;
    ++info->writeCount;
    ++g_buffered;
    if (record->channel < kCanChannelCount && g_pass.vehicleKey != 0 &&
        (g_pass.sdState != 0 || (g_pass.vehicleKey != -1 && g_pass.owner != 1)))
        mhSys_setValue(SYSVAL_CHANNEL_BYTES, record->channel, size);
    checkWrittenBufferSize(info);
}

void FS_bufferedExtMgr(EXT_DATA_s* chunk)
{
    if (!chunk)
        return;
    struct ChunkOwner {
        EXT_DATA_s* chunk;
        ~ChunkOwner()
        {
            std::free(chunk->data);
            std::free(chunk);
        }
    } owner{chunk};
    if (chunk->dataType != CARLOG_THER && chunk->dataType != CARLOG_ANAL && chunk->dataType != CARLOG_OUT) {
        engLog("%s(%d): not extension type(%u)", "FS_bufferedExtMgr", __LINE__, chunk->dataType);
        return;
    }
    if (chunk->length + static_cast<uint64_t>(kCarLogHeaderBytes) > static_cast<uint64_t>(kCarLogOverflowBytes)) {
        engLog("%s(%d): dataLen is too big, do not process data", "FS_bufferedExtMgr", __LINE__);
        return;
    }
    for (;;) {
        int slot = -1;
        for (int i = 0; i < kExtSlots; ++i)
            if (g_extSlotMap[i] == static_cast<int>(chunk->moduleId))
                slot = i;
        if (slot < 0) {
            for (int i = kExtSlots - 1; i >= 0 && slot < 0; --i)
                if (g_extSlotMap[i] == 0)
                    slot = i;
            if (slot < 0) {
                engLog("%s(%d):Error :FS_getCarLogInfoFromExtId", "FS_bufferedExtMgr", __LINE__);
                return;
            }
            g_extSlotMap[slot] = static_cast<int>(chunk->moduleId);
        }
        CAR_LOG_INFO_s* info = carLogSlot(10 + slot);
        if (!info) {
            g_extSlotMap[slot] = 0;
            return;
        }
        if (info->writeCount == 0 && info->writeLen == 0) {
            info->type = static_cast<int32_t>(chunk->dataType);
            info->openTick = g_storageClock;
            info->openedAtMs = monotonicMs();
            info->startTime = chunk->baseTime;
            info->startTick = chunk->length >= 5 && chunk->data ? byteOrder_be32(chunk->data + 1) : 0;
            std::memset(info->buffer, 0, kCarLogHeaderBytes);
            std::memcpy(info->buffer + 10, chunk->serial, kCarLogSerialBytes);
            info->writeLen = kCarLogHeaderBytes;
        } else if (info->writeLen + static_cast<int64_t>(chunk->length) >= kCarLogOverflowBytes) {
            FS_saveCarLog(info, 0);
            continue;  // the slot was freed; find it again
        }
        if (chunk->length && chunk->data)
            std::memcpy(info->buffer + info->writeLen, chunk->data, chunk->length);
        info->writeLen += static_cast<int32_t>(chunk->length);
        info->writeCount += chunk->recordCount;
        checkWrittenBufferSize(info);
        return;
    }
}

void FS_saveCarLog(CAR_LOG_INFO_s* info, int newFiles)
{
    static const char* const kFunction = "FS_saveCarLog";
    if (!info)
        return;
    if (info->writeCount <= 0) {
        if (info->writeLen != 0)
            engLog("%s(%d): Error: info->writeLen != 0", kFunction, __LINE__);
        resetBuffer(info);
        return;
    }
    refreshPassPolicy();
    lookAtCard();
    sysValues_readBootCountOnce();  // the file names carry this boot's count
    const SysValue vehicleKey = g_pass.vehicleKey;
    const CarLogTargets targets = FS_carLogTargetsFor(vehicleKey, g_pass.owner, g_pass.sdState);
    // The card is written now, or waits for the write-out while it is wanted
    // (card_state.h).
    const bool toSd = vehicleKey != 0 && (targets.sdCard || FS_cardWanted());
    const bool toInternal = targets.internal;
    if (!toSd && !toInternal) {
        // No policy loaded, or storage switched off: the records have nowhere to go.
        g_droppedNoTarget += static_cast<uint64_t>(info->writeCount);
        engLogLimited(g_noTargetLines, "%s(%d): no storage target (vehicle key %ld, SD state %u), %d %s not saved",
                      kFunction, __LINE__, static_cast<long>(vehicleKey), g_pass.sdState, info->writeCount,
                      engLog_plural(info->writeCount, "record", "records"));
        const auto records = static_cast<uint64_t>(info->writeCount);
        FS_cardMissesWriteOut(info->type, records, records, "no storage target");
        resetBuffer(info);
        return;
    }
    const bool extension = info->type == CARLOG_THER || info->type == CARLOG_ANAL || info->type == CARLOG_OUT;
    CarLogHeader header{};
    header.vehicleKey = static_cast<uint32_t>(vehicleKey);
    header.policyVersion = static_cast<uint16_t>(mhSys_getValue(SYSVAL_POLICY, POLICY_VERSION));
    header.recordCount = static_cast<uint32_t>(info->writeCount);
    if (extension)
        std::memcpy(header.serial, info->buffer + 10, kCarLogSerialBytes);
    else if (const auto* serial = reinterpret_cast<const char*>(mhSys_getValue(SYSVAL_SERIAL_NUMBER, 0)))
        std::memcpy(header.serial, serial, kCarLogSerialBytes);
    header.startTime = static_cast<uint32_t>(info->startTime);
    header.dataType = static_cast<uint8_t>(info->type);
    FS_encodeHeader(info->buffer, header);
    if (info->type == CARLOG_CXCP) {
        const auto* table = reinterpret_cast<const uint8_t*>(mhSys_getValue(SYSVAL_FIRST_PID, 0));
        if (table) {
            std::memcpy(info->buffer + kCarLogHeaderBytes, table, kCarLogFirstPidBytes);
            // The live view gets the table as well.
            if (void* copy = std::malloc(kCarLogFirstPidBytes)) {
                std::memcpy(copy, table, kCarLogFirstPidBytes);
                visual_post(VISUAL_CMD_FIRST_PID, 0, copy, kCarLogFirstPidBytes);
            }
        } else {
            // Without a table the records are still kept; 0xFF marks "no first PID".
            engLog("%s(%d): Error: FirstPid is NULL", kFunction, __LINE__);
            std::memset(info->buffer + kCarLogHeaderBytes, 0xFF, kCarLogFirstPidBytes);
        }
    }
    PendingWrite job;
    job.type = info->type;
    job.count = info->writeCount;
    job.newFiles = newFiles;
    job.internalTarget = toInternal;
    job.saveTime = static_cast<int64_t>(info->startTime) + info->startTick * 32 / 10000000;
    job.bytes.assign(info->buffer, info->buffer + info->writeLen);
    if (toSd && FS_cardWritable()) {
        job.target = kTargetSd;
        if (toInternal) {
            PendingWrite copy = job;
            writeOrKeep(std::move(copy));
            job.target = kTargetInternal;
            writeOrKeep(std::move(job));
        } else {
            writeOrKeep(std::move(job));
        }
    } else {
        // Internal storage first: the card's write-out waits by that copy.
        std::string internalCopy;
        if (toInternal) {
            PendingWrite copy = job;
            copy.target = kTargetInternal;
            writeOrKeep(std::move(copy), &internalCopy);
        }
        if (toSd)
            waitForCard(std::move(job), internalCopy);
        else
            FS_cardMissesWriteOut(job.type, static_cast<uint64_t>(job.count), 0, "the card is switched off");
    }
    resetBuffer(info);
}

namespace {

// Per (target, type) the oldest failed write-out must succeed before the
// next one of the same file is tried; the card's write-outs wait while the
// card cannot take them, and with onlyDue a write-out waits out its pause.
size_t retryPendingWrites(bool onlyDue)
{
    const bool cardReady = FS_cardWritable();
    const int64_t now = monotonicMs();
    std::vector<std::pair<int, int>> blocked;
    for (auto it = g_pending.begin(); it != g_pending.end();) {
        const std::pair<int, int> key{it->target, it->type};
        if (std::find(blocked.begin(), blocked.end(), key) != blocked.end()) {
            ++it;  // an older write-out of the same file waits
            continue;
        }
        blocked.push_back(key);
        if ((it->target == kTargetSd && !cardReady) || (onlyDue && now < it->retryAtMs)) {
            ++it;
            continue;
        }
        if (attemptWrite(*it)) {
            endRetryPauses(it->target);
            blocked.pop_back();  // the next of the same file may follow at once
            it = dropPending(it);
            continue;
        }
        pauseRetry(*it);
        std::vector<uint8_t> bytes;
        if (!it->internalCopy.empty() && !readInternalCopy(*it, &bytes)) {
            // The internal copy is gone: these records never reach the card.
            FS_cardMisses(it->type, static_cast<uint64_t>(it->count), 0, "its internal copy is gone");
            blocked.pop_back();
            it = dropPending(it);
            continue;
        }
        ++it;
    }
    return g_pending.size();
}

}  // namespace

size_t FS_retryPendingWrites()
{
    return retryPendingWrites(false);
}

size_t FS_retryDueWrites()
{
    return retryPendingWrites(true);
}

void FS_saveAllCarLogs(int newFiles)
{
    for (CAR_LOG_INFO_s* info : g_carLogs)
        FS_saveCarLog(info, newFiles);  // a slot never used has no buffer (null)
}

void FS_saveCarLogByIdx(int slot, int newFiles)
{
    if (slot < 0 || slot >= kCarLogSlots) {
        engLog("%s(%d): Error: out of range", "FS_saveCarLogByIdx", __LINE__);
        return;
    }
    FS_saveCarLog(g_carLogs[slot], newFiles);  // a slot never used has nothing to save
}

void FS_checkSaveTime()
{
    const int64_t maxAge = FS_getConfig().maxBufferAgeMs;
    const int64_t now = monotonicMs();
    for (CAR_LOG_INFO_s* info : g_carLogs) {
        if (info && info->writeCount > 0 && now - info->openedAtMs > maxAge)
            FS_saveCarLog(info, 0);
    }
}

void FS_flushAll()
{
    FS_processSaveQueues(0);
    FS_saveAllCarLogs(0);
}

CarLogTargets FS_carLogTargetsFor(int64_t vehicleKey, int64_t owner, uint8_t sdState)
{
    CarLogTargets targets;
    if (vehicleKey == 0)
        return targets;
    targets.sdCard = sdState == 1;
    targets.internal = (sdState == 0 || sdState == 1) && vehicleKey != -1 && owner != 1;
    return targets;
}

CarLogTargets FS_carLogTargets()
{
    return FS_carLogTargetsFor(mhSys_getValue(SYSVAL_POLICY, POLICY_VEHICLE_KEY),
                               mhSys_getValue(SYSVAL_POLICY, POLICY_OWNER),
                               static_cast<uint8_t>(mhSys_getValue(SYSVAL_SDCARD_STATE, 0)));
}

bool FS_hasPolicy()
{
    return mhSys_getValue(SYSVAL_POLICY, POLICY_VERSION) % 10000 != 0 ||
           mhSys_getValue(SYSVAL_POLICY, POLICY_OWNER) != 0;
}

void FS_processPolicyUpdate()
{
    {
        std::lock_guard<std::mutex> lock(g_policyQueueMutex);
        if (g_policyQueue.empty())
            return;
        g_policyQueue.pop_front();
    }
    const auto before = static_cast<int32_t>(mhSys_getValue(SYSVAL_POLICY, POLICY_VERSION));
    FS_flushAll();
    FS_policyAnalysingData();
    mhSys_setValue(SYSVAL_NEW_SESSION, 0, 1);
    if (FS_hasPolicy())
        mhSys_setValue(SYSVAL_POLICY_UPDATE, 0, 1);
    if (before < static_cast<int32_t>(mhSys_getValue(SYSVAL_POLICY, POLICY_VERSION)))
        mhSys_setValue(SYSVAL_EVENT_FLAG, INSP_POLICY_RECEIVED, 1);
}

void FS_processPowerOff()
{
    if (g_powerOffRequest.load() != 1 || g_powerOffDone.exchange(true))
        return;
    FS_flushAll();
    if (const size_t left = FS_retryPendingWrites())
        engLog("%s(%d): %zu write-outs still waiting at power-off", "FS_processPowerOff", __LINE__, left);
    if (msFile_sdCardMounted()) {
        const std::string mount = zav::platform::DevicePaths::map(zav::platform::kSdCardMount);
        zav::platform::CommandRunner::instance().run("/bin/umount", {"-l", mount});
    }
    mhCan_command(CAN_CMD_STOP, 0, 0, 0, nullptr);
}

// ---- slot tables ----------------------------------------------------------------

int FS_getCarLogInfoIndex(int type)
{
    if (type >= CARLOG_CAN && type <= CARLOG_PWR)
        return type - CARLOG_CAN;
    if (type == CARLOG_CN_X)
        return 7;
    if (type == CARLOG_LN_X)
        return 8;
    if (type == CARLOG_OUT)
        return 9;
    engLog("%s(%d): Error: index out of range", "FS_getCarLogInfoIndex", __LINE__);
    return -1;
}

CAR_LOG_INFO_s* FS_getCarLogInfoFromLogIdx(int slot)
{
    if (slot < 0 || slot >= kCarLogSlots) {
        engLog("%s(%d): Error: out of range", "FS_getCarLogInfoFromLogIdx", __LINE__);
        return nullptr;
    }
    return carLogSlot(slot);
}

int FS_getExtMgrIndexMap(int slot)
{
    if (slot < 0 || slot >= kExtSlots) {
        engLog("%s(%d): Error: out of range", "FS_getExtMgrIndexMap", __LINE__);
        return -1;
    }
    return g_extSlotMap[slot];
}

// ---- observation and reset ------------------------------------------------------

FS_STATS_s FS_getStats()
{
    FS_STATS_s stats{};
    stats.queued = g_queued.load();
    stats.droppedQueueFull = g_droppedQueueFull.load();
    stats.droppedUnknownType = g_droppedUnknownType.load();
    stats.powerSkipped = g_powerSkipped.load();
    stats.buffered = g_buffered.load();
    stats.recordsWritten = g_recordsWritten.load();
    stats.droppedNoTarget = g_droppedNoTarget.load();
    stats.writeFailures = g_writeFailures.load();
    stats.droppedRetryFull = g_droppedRetryFull.load();
    stats.cardMissed = FS_cardMissedRecords();
    stats.cardMissedStoredNowhere = FS_cardMissedStoredNowhere();
    stats.filesWritten = g_filesWritten.load();
    return stats;
}

uint64_t FS_queuedRecords(int type)
{
    return type >= 0 && type <= CARLOG_OUT ? g_queuedByType[static_cast<size_t>(type)].load() : 0;
}

size_t FS_queueLength(int queue)
{
    return queue >= 0 && queue < kSaveQueueCount ? g_saveQueues[queue].count.load() : 0;
}

size_t FS_pendingWriteCount()
{
    return g_pending.size();
}

void FS_resetStorage()
{
    for (SaveQueue& queue : g_saveQueues) {
        std::lock_guard<std::mutex> lock(queue.mutex);
        for (S_CANDATA_BASE* record : queue.records)
            FS_freeRecord(record);
        queue.records.clear();
        queue.count.store(0);
    }
    {
        std::lock_guard<std::mutex> lock(g_extMutex);
        for (EXT_DATA_s* chunk : g_extQueue) {
            std::free(chunk->data);
            std::free(chunk);
        }
        g_extQueue.clear();
    }
    {
        std::lock_guard<std::mutex> lock(g_policyQueueMutex);
        g_policyQueue.clear();
    }
    g_latestBaseTime.store(0);
    g_powerOffRequest.store(0);
    g_powerOffDone.store(false);
    for (auto* counter :
         {&g_queued, &g_droppedQueueFull, &g_droppedUnknownType, &g_powerSkipped, &g_buffered, &g_recordsWritten,
          &g_droppedNoTarget, &g_writeFailures, &g_droppedRetryFull, &g_filesWritten})
        counter->store(0);
    for (auto& counter : g_queuedByType)
        counter.store(0);
    for (CAR_LOG_INFO_s* info : g_carLogs) {
        if (info) {
            info->writeCount = 0;
            info->writeLen = 0;
        }
    }
    for (int& id : g_extSlotMap)
        id = 0;
    g_storageClock = 0;
    g_pwrDecimation = 0;
    g_sessionWatermark = 0;
    g_pending.clear();
    g_pendingBytes = 0;
    g_cardWaiting = 0;
    FS_cardReset();
    g_pass = PassPolicy{};
    FS_clearNameCache();
    {
        std::lock_guard<std::mutex> lock(g_taskMutex);
        g_stopRequested = false;
        g_wakeRequested = false;
        g_holdRequested = false;
        g_inPass = false;
    }
}
