#pragma once

// Storage queues and the data-saving task.
//
// Producers on any thread hand records to FS_fileWrite, which files them into
// one of three save queues kept in ascending time order. DataSaveTask, the
// only consumer, wakes once per pass, leaves the newest 700 records of each
// queue for the next pass (so producers may deliver that far out of order),
// encodes the older ones into fourteen 4 MiB car-log buffers and writes a
// buffer out as a car-log file when it is nearly full, when it is older than
// the flush age on the monotonic clock, at a new session, after a policy
// update, at power-off and when the engine stops.
//
// A write-out that fails (disk full, card pulled, name clash) is not lost: its
// bytes wait in a retry list and go before newer write-outs of the same target
// and type. A waiting write-out is tried again after a pause that doubles with
// every failure (1 s, 2 s, 4 s ... up to 30 s); one that reaches its target
// ends the pauses of the others waiting for it. Every drop (queue full, retry list
// full, no policy loaded) is counted and logged.
//
// The card gets every record stored while the user wants it there, also
// those written out while it is away: a write-out made meanwhile waits for it,
// read back from its internal copy or kept in memory where there is none, and
// goes onto it in order once it is back and switched on, whether or not a
// card file was begun before. What the task knows of the card and every
// record the card misses (told by type, counted for the stop's totals) are
// in card_state.h.
//
// A power cut may stop the logger at any write. The task's start recovers
// "./data" and the card, and every pass recovers a card just put in, before
// it takes a write-out (FS_recoverCarLogFolder): nothing a reader would
// reject stays on either storage.

#include "engine/storage/car_log.h"
#include "engine/storage/car_log_targets.h"
#include "engine/storage/write_out.h"
#include "common/storage_mode.h"

#include <cstddef>
#include <cstdint>

inline constexpr int kCarLogFlushBytes = 4194176;  // 4 MiB - 128: write out above this
inline constexpr int kCarLogOverflowBytes = 4194304;
inline constexpr int kCarLogSlots = 14;
inline constexpr int kExtSlots = 4;
inline constexpr int kSaveQueueCount = 3;
inline constexpr size_t kSaveQueueReorderWindow = 700;
// A save queue holds at most this many records (about 12 s of all 19 channels
// at their bus limit); beyond it records are dropped, counted and logged.
inline constexpr size_t kSaveQueueCapacity = 2u << 20;
inline constexpr size_t kExtQueueCapacity = 4096;
inline constexpr size_t kPolicyQueueCapacity = 64;
// Failed write-outs kept for retrying, in bytes over all targets.
inline constexpr size_t kRetryBytesCapacity = 64u << 20;
// The pause before a failed write-out is tried again: the first, and the
// longest that doubling reaches (half the write-out period, so a target that
// is back takes its waiting write-outs before the next ones come).
inline constexpr int64_t kRetryFirstPauseMs = 1000;
inline constexpr int64_t kRetryLongestPauseMs = 30000;
// The write-out period (kCarLogMaxAgeMs) and the policy of the write-out's
// fault lines (kWriteOutLinePolicy): write_out.h.
// Card write-outs waiting for the card, by their internal copy or in memory
// (a day of one type's write-outs once a minute); the retry list's bytes
// bound those in memory as well.
inline constexpr size_t kCardWaitingCapacity = 1440;
// How long a card put back stays wanted while it is not switched on
// (kCardSwitchOnWaitMs) is the viewer's and the engine's contract:
// common/storage_mode.h.

// One car-log buffer, owned by the data-saving task.
struct CAR_LOG_INFO_s {
    int32_t type;
    int32_t index;
    int32_t writeCount;  // records in the buffer
    uint64_t startTime;  // base time of the first record
    int64_t startTick;   // tick of the first record
    int64_t openTick;    // storage clock (tick of the last power record) at the first record
    int32_t writeLen;    // bytes used, header included
    int64_t openedAtMs;  // monotonic clock at the first record; the flush age runs on it
    uint8_t buffer[kCarLogBufferBytes];
};

// One chunk of pre-encoded car-log records from an extension module.
struct EXT_DATA_s {
    uint32_t moduleId;
    uint32_t dataType;  // 9 THER, 10 ANAL, 20 OUT
    char serial[16];    // the first 11 characters go into the header
    uint32_t baseTime;
    int32_t recordCount;
    uint32_t length;  // bytes of record data
    uint8_t* data;    // malloc'ed by the producer, freed after buffering
};

// ---- producers ----------------------------------------------------------

// Queues a record by its data type (takes ownership). 0 for a null record,
// else 1 (an unknown type is logged and dropped).
int FS_fileWrite(S_CANDATA_BASE* record);
void FS_extMgrWrite(EXT_DATA_s* chunk);
void FS_policyUpdated();
void FS_setPowerOffRequest(int flag);
int FS_getPowerOffRequest();

// ---- the data-saving task ---------------------------------------------------

void DataSaveTask(void* unused);

struct DataSaveConfig {
    int passIntervalMs = 1000;                 // one pass of the task
    int64_t maxBufferAgeMs = kCarLogMaxAgeMs;  // a buffer older than this is written out
};
void FS_setConfig(const DataSaveConfig& config);
DataSaveConfig FS_getConfig();
// Replaces the monotonic millisecond clock of the flush age (tests).
using MonotonicClockMs = int64_t (*)();
void FS_setMonotonicClock(MonotonicClockMs clock);

// Asks DataSaveTask to finish: it leaves its loop, writes every queued and
// buffered record out and returns.
void DataSave_requestStop();
void DataSave_clearStop();
// Wakes the task for an extra pass now (tests, power-off).
void DataSave_wake();
// Test seam: holds the task between two passes, for a test that changes a
// medium as a user does away from the logger (a pulled card at a PC) and so
// must know that no write-out is under way meanwhile. DataSave_hold returns
// once the task is between passes (at once when it is not running), and no
// pass begins until DataSave_release; a stop asked meanwhile still ends the
// task, with its last write-outs. The hold ends with the task at the
// engine's stop: the next start's task is not held.
void DataSave_hold();
void DataSave_release();
// The engine's first look at the card, made by the engine's start before it
// starts DataSaveTask (the task's own state: only while the task is not
// running): a card in and switched on then (the storage setting names it),
// or one the viewer has wanted since before the start (wantedByViewer: in
// with the storage setting naming it at the product's launch or later, and
// not switched off by the user since), is wanted from the start, so that a
// card pulled before the task's first pass, or before the engine's start,
// has its write-outs wait for it, as one pulled later does.
void DataSave_lookAtCardAtStart(bool wantedByViewer = false);

// ---- steps of a pass (run on the data-saving task; tests call them) ----------

// One pass of the task: a card just put in is recovered (FS_recoverCardCarLogs),
// then the queues, the retries, the flush age, a policy update, a power-off.
void DataSave_pass();
void FS_processSaveQueues(size_t window);
void FS_checkSaveTime();
void FS_processPolicyUpdate();
// Power-off request: flush, unmount the SD card, stop CAN. Acts once per request.
void FS_processPowerOff();
// Tries every failed write-out again now (stop, power-off); returns how many
// are still waiting.
size_t FS_retryPendingWrites();
// The same for the write-outs whose pause is over (every pass of the task).
size_t FS_retryDueWrites();
void FS_flushAll();
void FS_storeRecord(S_CANDATA_BASE* record);
void FS_bufferedCarLog(const S_CANDATA_BASE* record);
void FS_bufferedExtMgr(EXT_DATA_s* chunk);
void FS_saveCarLog(CAR_LOG_INFO_s* info, int newFiles);
void FS_saveAllCarLogs(int newFiles);
void FS_saveCarLogByIdx(int slot, int newFiles);
int FS_getCarLogInfoIndex(int type);
CAR_LOG_INFO_s* FS_getCarLogInfoFromLogIdx(int slot);
int FS_getExtMgrIndexMap(int slot);
bool FS_hasPolicy();

// ---- observation ------------------------------------------------------------

struct FS_STATS_s {
    uint64_t queued;                   // records accepted by FS_fileWrite
    uint64_t droppedQueueFull;         // refused: save queue at capacity
    uint64_t droppedUnknownType;       // refused: no queue for the type
    uint64_t powerSkipped;             // power records not kept (collection off or decimated)
    uint64_t buffered;                 // records encoded into a buffer
    uint64_t recordsWritten;           // records in write-outs that reached a target
    uint64_t droppedNoTarget;          // records of write-outs with no policy / no target
    uint64_t writeFailures;            // failed write attempts (kept for retry)
    uint64_t droppedRetryFull;         // records of internal write-outs dropped because the retry list was full
    uint64_t cardMissed;               // records the card will not get (card_state.h)
    uint64_t cardMissedStoredNowhere;  // of those, the ones no medium got (no internal target either)
    uint64_t filesWritten;
};
FS_STATS_s FS_getStats();
// The records of one data type among FS_STATS_s::queued (0 for a type that
// FS_fileWrite does not take).
uint64_t FS_queuedRecords(int type);
size_t FS_queueLength(int queue);
size_t FS_pendingWriteCount();

// Empties every queue, buffer, retry entry, counter and clock (engine restart
// in one process, tests). Only while DataSaveTask is not running.
void FS_resetStorage();
