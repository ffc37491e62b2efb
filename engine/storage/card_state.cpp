// What the data-saving task knows of the SD card, what waits for it and what
// it misses (see card_state.h).

#include "engine/storage/card_state.h"

#include "common/storage_mode.h"
#include "engine/core/engine_log.h"
#include "engine/storage/car_log.h"
#include "engine/storage/car_log_recovery.h"
#include "engine/storage/file_services.h"
#include "engine/storage/write_out.h"

#include <atomic>

namespace {

// What the task has seen of the card (data-saving task only).
struct CardSeen {
    bool wanted = false;             // the card is to get the write-outs
    bool wantedThisRun = false;      // the card was wanted at a look since the start
    int64_t inSinceMs = -1;          // monotonic clock when the task first saw the card in; -1 while it is away
    bool switchedOnSinceIn = false;  // the task saw it switched on since then
    uint64_t pullsTold = 0;          // the viewer's pulls counted at the last look
};
CardSeen g_cardSeen;

bool g_cardRecovered = false;  // data-saving task only; the card now in had its car logs recovered
uint64_t g_cardMissedOfType[kCarLogNameCacheEntries];   // data-saving task only; records missed this run, per type
uint64_t g_cardNowhereOfType[kCarLogNameCacheEntries];  // data-saving task only; of those, the ones no medium got
std::atomic<uint64_t> g_cardMissedTotal{0};             // written by the task, read by the engine's stop and tests
std::atomic<uint64_t> g_cardNowhereTotal{0};            // the same

// The card's lines come with every write-out while it is away or missed.
zav::platform::LogLimiter g_cardWaitLines(kWriteOutLinePolicy);
zav::platform::LogLimiter g_cardMissLines(kWriteOutLinePolicy);

bool knownType(int type)
{
    return type >= 0 && type < kCarLogNameCacheEntries;
}

}  // namespace

// ---- wanted, in, switched on ----------------------------------------------------

void FS_cardLookAtStart(bool wantedByViewer, int64_t nowMs)
{
    FS_cardReset();               // nothing of an earlier run in this process counts for this one
    FS_noteCardMayHaveBeenOut();  // no look saw the card while no engine ran
    const auto state = static_cast<uint64_t>(mhSys_getValue(SYSVAL_SDCARD_STATE, SDCARD_STATE_WITH_PULLS));
    g_cardSeen.pullsTold = state >> 8;  // pulls told before this start are the viewer's own business
    if (wantedByViewer) {
        g_cardSeen.wanted = true;
        g_cardSeen.wantedThisRun = true;
    }
    FS_cardLook(nowMs);
}

const char* FS_cardLook(int64_t nowMs)
{
    // The mode with the pulls told, read at once: the switch-off of a pull
    // never comes without its count (sys_values.h).
    const auto state = static_cast<uint64_t>(mhSys_getValue(SYSVAL_SDCARD_STATE, SDCARD_STATE_WITH_PULLS));
    const uint64_t pulls = state >> 8;
    const auto mode = static_cast<uint8_t>(state & 0xFF);
    if (pulls != g_cardSeen.pullsTold) {
        // The viewer saw the card pulled since the last look. It tells a
        // pull only of a card that was in and switched on, so the card is
        // wanted, also when no look saw it switched on (the switch-on and
        // the pull both came between two looks, or before the command link
        // was up, which holds only the newest storage mode). A card in now
        // was put back since, whatever the mode says yet.
        g_cardSeen.pullsTold = pulls;
        g_cardSeen.wanted = true;
        g_cardSeen.wantedThisRun = true;
        g_cardSeen.inSinceMs = -1;
        g_cardSeen.switchedOnSinceIn = false;
        FS_noteCardMayHaveBeenOut();
    }
    if (!msFile_sdCardMounted()) {
        FS_noteCardMayHaveBeenOut();
        g_cardSeen.inSinceMs = -1;
        g_cardSeen.switchedOnSinceIn = false;
        return nullptr;
    }
    if (g_cardSeen.inSinceMs < 0)
        g_cardSeen.inSinceMs = nowMs;
    if (mode == kStorageModeAlsoCard) {
        g_cardSeen.wanted = true;
        g_cardSeen.wantedThisRun = true;
        g_cardSeen.switchedOnSinceIn = true;
        return nullptr;
    }
    if (!g_cardSeen.wanted)
        return nullptr;
    if (g_cardSeen.switchedOnSinceIn) {
        g_cardSeen.wanted = false;
        return "the card is switched off";
    }
    if (nowMs - g_cardSeen.inSinceMs >= kCardSwitchOnWaitMs) {
        g_cardSeen.wanted = false;
        return "the card came back switched off";
    }
    return nullptr;
}

bool FS_cardWanted()
{
    return g_cardSeen.wanted;
}

bool FS_cardWritable()
{
    return mhSys_getValue(SYSVAL_SDCARD_STATE, SDCARD_STATE_MODE) == kStorageModeAlsoCard && msFile_sdCardMounted();
}

void FS_cardRecoverWhenPutIn()
{
    if (!msFile_sdCardMounted()) {
        g_cardRecovered = false;
        return;
    }
    if (!g_cardRecovered) {
        g_cardRecovered = true;
        FS_recoverCardCarLogs();
    }
}

// ---- what the card waits for and misses -----------------------------------------

void FS_cardWriteOutWaits(int type, int records)
{
    const char* const word = engLog_plural(records, "record", "records");
    const char* const waits = engLog_plural(records, "waits", "wait");
    if (msFile_sdCardMounted())
        engLogLimited(g_cardWaitLines, "%s(%d): the SD card is not switched on; %d %s of type %d %s for it",
                      "FS_saveCarLog", __LINE__, records, word, type, waits);
    else
        engLogLimited(g_cardWaitLines, "%s(%d): the SD card is away; %d %s of type %d %s for it", "FS_saveCarLog",
                      __LINE__, records, word, type, waits);
}

void FS_cardMisses(int type, uint64_t records, uint64_t storedNowhere, const char* why, bool atStop)
{
    g_cardMissedTotal += records;
    g_cardNowhereTotal += storedNowhere;
    if (knownType(type)) {
        g_cardMissedOfType[type] += records;
        g_cardNowhereOfType[type] += storedNowhere;
    }
    // The type's card file ends here, whichever run of the engine began it:
    // extended past this miss, it would hold a hole where these records were.
    const bool fileEnds = FS_cardFileOpen(type);
    if (fileEnds)
        FS_forgetSdName(type);
    static const char* const kFormat = "%s(%d): the SD card misses %llu %s of type %d (%s)%s";
    const auto count = static_cast<unsigned long long>(records);
    const char* const word = engLog_plural(records, "record", "records");
    if (atStop) {
        // The engine stops: no write-out comes after this one.
        engLog(kFormat, "FS_saveCarLog", __LINE__, count, word, type, why, "");
        return;
    }
    const char* const ends = fileEnds ? "; its next write-out begins a new file" : "";
    engLogLimited(g_cardMissLines, kFormat, "FS_saveCarLog", __LINE__, count, word, type, why, ends);
}

void FS_cardMissesWriteOut(int type, uint64_t records, uint64_t storedNowhere, const char* why)
{
    if (g_cardSeen.wantedThisRun)
        FS_cardMisses(type, records, storedNowhere, why);
}

std::string FS_cardStoredNowhereNote(uint64_t missed, uint64_t storedNowhere)
{
    if (storedNowhere == 0)
        return "";
    if (storedNowhere >= missed)
        return " (not stored anywhere)";
    return " (" + std::to_string(storedNowhere) + " of them not stored anywhere)";
}

void FS_cardTellMissTotals()
{
    if (const uint64_t untold = g_cardMissLines.closeSeries(true))
        engLog("%s(%d): the SD card missed records in %llu more write-outs since the last line", "FS_saveCarLog",
               __LINE__, static_cast<unsigned long long>(untold));
    for (int type = 0; type < kCarLogNameCacheEntries; ++type) {
        const uint64_t records = g_cardMissedOfType[type];
        if (records > 0)
            engLog("%s(%d): this run the SD card misses %llu %s of type %d%s", "DataSaveTask", __LINE__,
                   static_cast<unsigned long long>(records), engLog_plural(records, "record", "records"), type,
                   FS_cardStoredNowhereNote(records, g_cardNowhereOfType[type]).c_str());
    }
}

uint64_t FS_cardMissedRecords()
{
    return g_cardMissedTotal.load();
}

uint64_t FS_cardMissedStoredNowhere()
{
    return g_cardNowhereTotal.load();
}

void FS_cardReset()
{
    g_cardSeen = CardSeen{};
    for (uint64_t& records : g_cardMissedOfType)
        records = 0;
    for (uint64_t& records : g_cardNowhereOfType)
        records = 0;
    g_cardMissedTotal.store(0);
    g_cardNowhereTotal.store(0);
    g_cardRecovered = false;
    g_cardWaitLines.reset();
    g_cardMissLines.reset();
}
