// Storage queues and write-outs: ordering, the reorder window, power records,
// targets, flush age, and nothing lost when a write fails.

#include "engine_test_support.h"
#include "car_log_fixtures.h"

#include "engine/visual/visual_task.h"
#include "support/log_lines.h"
#include "support/stepped_clock.h"
#include "platform/command_runner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <mutex>
#include <condition_variable>
#include <csignal>

using namespace zav::test;

namespace {

std::atomic<int64_t> g_fakeNow{0};
int64_t fakeClock()
{
    return g_fakeNow.load();
}

bool fullDisk(const char*, size_t)
{
    return false;
}

}  // namespace

class Storage : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        enginePolicy_set(basicPolicy());
        g_fakeNow = 1000;
        FS_setMonotonicClock(fakeClock);
    }

    // Records per file in ./data, read back by the encoder's own layout.
    std::vector<std::string> internalFiles() { return filesIn(host("./data"), ".bin"); }
    static uint32_t countOf(const std::string& bytes)
    {
        return byteOrder_be32(reinterpret_cast<const uint8_t*>(bytes.data()) + 6);
    }
    uint32_t recordsIn(const std::vector<std::string>& files)
    {
        uint32_t total = 0;
        for (const std::string& file : files)
            total += countOf(readFile(file));
        return total;
    }
};

TEST_F(Storage, QueueKeepsTimeOrderAndPutsEqualTicksAhead)
{
    FS_fileWrite(makeRecord(1, 100, 10, 0, 1, {}));
    FS_fileWrite(makeRecord(1, 100, 30, 0, 2, {}));
    FS_fileWrite(makeRecord(1, 100, 20, 0, 3, {}));
    FS_fileWrite(makeRecord(1, 100, 20, 0, 4, {}));
    // A later session goes to the back whatever its tick.
    FS_fileWrite(makeRecord(1, 200, 1, 0, 5, {}));
    EXPECT_EQ(FS_queueLength(0), 5u);
    FS_flushAll();
    const std::vector<std::string> files = internalFiles();
    ASSERT_EQ(files.size(), 2u);  // the new session wrote the first buffer out
    const std::string first = readFile(files[0]);
    ASSERT_EQ(countOf(first), 4u);
    std::vector<uint32_t> ids;
    for (size_t offset = 26; offset < first.size(); offset += 11)
        ids.push_back(byteOrder_be32(reinterpret_cast<const uint8_t*>(first.data()) + offset + 7));
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 4, 3, 2}));
}

TEST_F(Storage, ReorderWindowLeaves700Records)
{
    for (int i = 0; i < 701; ++i)
        FS_fileWrite(makeRecord(1, 100, i, 0, 1, {1}));
    FS_processSaveQueues(kSaveQueueReorderWindow);
    EXPECT_EQ(FS_queueLength(0), 700u);
    EXPECT_EQ(FS_getStats().buffered, 1u);
    FS_flushAll();
    EXPECT_EQ(FS_queueLength(0), 0u);
    EXPECT_EQ(recordsIn(internalFiles()), 701u);
}

TEST_F(Storage, UnknownTypesAndNullRecordsAreRefusedWithALogLine)
{
    EXPECT_EQ(FS_fileWrite(nullptr), 0);
    EXPECT_TRUE(logged("null data"));
    EXPECT_EQ(FS_fileWrite(makeRecord(13, 100, 0, 0, 1, {})), 1);
    EXPECT_TRUE(logged("unknown type 13"));
    EXPECT_EQ(FS_getStats().droppedUnknownType, 1u);
    FS_fileWrite(makeRecord(11, 100, 0, 12, 1, {}));
    FS_fileWrite(makeRecord(15, 100, 0, 16, 1, {}));
    EXPECT_EQ(FS_queueLength(1), 1u);
    EXPECT_EQ(FS_queueLength(2), 1u);
    // Queued records are counted by their type; a refused one is not.
    EXPECT_EQ(FS_getStats().queued, 2u);
    EXPECT_EQ(FS_queuedRecords(CARLOG_CN_X), 1u);
    EXPECT_EQ(FS_queuedRecords(CARLOG_LN_X), 1u);
    for (int type : {-1, int{CARLOG_CAN}, int{CARLOG_BUSR}, CARLOG_OUT + 1})
        EXPECT_EQ(FS_queuedRecords(type), 0u) << type;
}

TEST_F(Storage, PowerRecordsAdvanceTheStorageClockAndOneInTenIsKept)
{
    for (int i = 0; i < 30; ++i)
        FS_fileWrite(makeRecord(7, 100, i, 7, 0, {1, 2, 3, 4}));
    FS_flushAll();
    EXPECT_EQ(recordsIn(internalFiles()), 0u);  // PowerMessageCollectYn is 0
    EXPECT_EQ(FS_getStats().powerSkipped, 30u);

    EnginePolicy policy = basicPolicy();
    policy.powerMessageCollectYn = 1;
    enginePolicy_set(policy);
    for (int i = 0; i < 30; ++i)
        FS_fileWrite(makeRecord(7, 100, 100 + i, 7, 0, {1, 2, 3, 4}));
    FS_flushAll();
    EXPECT_EQ(recordsIn(internalFiles()), 3u);
}

TEST_F(Storage, BuffersAgeOnTheMonotonicClock)
{
    FS_setConfig(DataSaveConfig{1000, 60000});
    FS_fileWrite(makeRecord(1, 100, 0, 0, 1, {1}));
    FS_processSaveQueues(0);
    g_fakeNow += 60000;
    FS_checkSaveTime();
    EXPECT_TRUE(internalFiles().empty());
    g_fakeNow += 1;
    FS_checkSaveTime();
    EXPECT_EQ(internalFiles().size(), 1u);
}

TEST_F(Storage, AFullBufferIsWrittenOutAndARecordThatWouldNotFitGoesToTheNextFile)
{
    std::vector<uint8_t> payload(255, 0x5A);
    const int perRecord = FS_encodedSize(255);
    const int records = (kCarLogFlushBytes - 26) / perRecord + 1;
    for (int i = 0; i < records + 10; ++i)
        FS_fileWrite(makeRecord(1, 100, i, 0, 1, payload));
    FS_flushAll();
    const std::vector<std::string> files = internalFiles();
    ASSERT_EQ(files.size(), 2u);
    for (const std::string& file : files) {
        const std::string bytes = readFile(file);
        EXPECT_LE(bytes.size(), static_cast<size_t>(kCarLogBufferBytes));
        EXPECT_EQ(bytes.size(), 26u + countOf(bytes) * static_cast<size_t>(perRecord));
    }
    EXPECT_EQ(recordsIn(files), static_cast<uint32_t>(records + 10));
}

TEST_F(Storage, TargetsFollowTheSdStateAndThePolicy)
{
    insertSdCard();
    struct Case {
        const char* name;
        const char* vehicleKey;
        int owner;
        int sdState;
        bool internal;
        bool sd;
    };
    const Case cases[] = {
        {"internal only", "1234", 0, 0, true, false},
        {"both", "1234", 0, 1, true, true},
        {"basic policy on SD", "All", 0, 1, false, true},
        {"a word that is no mode: internal only stays", "1234", 0, 2, true, false},
        {"own vehicle, SD", "1234", 1, 1, false, true},
        {"no policy", "0", 0, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(host("./data"));
        std::filesystem::create_directories(host("./data"));
        std::filesystem::remove_all(host("/media/mmc-mmcblk1p1/20261212"));
        for (const auto& entry : std::filesystem::directory_iterator(host("/media/mmc-mmcblk1p1")))
            if (entry.is_directory())
                std::filesystem::remove_all(entry.path());
        FS_resetStorage();
        EnginePolicy policy = basicPolicy();
        policy.vehicleKey = c.vehicleKey;
        policy.policyOwner = c.owner;
        enginePolicy_set(policy);
        mhSys_setValue(SYSVAL_SDCARD_STATE, 0, kStorageModeInternal);
        mhSys_setValue(SYSVAL_SDCARD_STATE, 0, c.sdState);
        // What the engine tells about its targets is where it writes.
        const CarLogTargets told = FS_carLogTargets();
        EXPECT_EQ(told.internal, c.internal);
        EXPECT_EQ(told.sdCard, c.sd);
        FS_fileWrite(makeRecord(1, 100, 0, 0, 1, {1}));
        FS_flushAll();
        EXPECT_EQ(internalFiles().size(), c.internal ? 1u : 0u);
        EXPECT_EQ(filesIn(host("/media/mmc-mmcblk1p1"), ".bin").size(), c.sd ? 1u : 0u);
        if (!c.internal && !c.sd) {
            EXPECT_EQ(FS_getStats().droppedNoTarget, 1u);
        }
    }
}

// The hold a test takes before it changes a medium behind the task's back
// waits out the work under way (here the stop's write-out, held at its
// first write): when the hold returns, that write-out is whole.
TEST_F(Storage, AHoldReturnsOnceTheWorkUnderWayIsDone)
{
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;  // guarded by mutex
        bool open = false;     // guarded by mutex
    };
    static Gate gate;
    gate.entered = false;
    gate.open = false;
    msFile_setWriteGate([](const char*, size_t) {
        std::unique_lock<std::mutex> lock(gate.mutex);
        gate.entered = true;
        gate.changed.notify_all();
        gate.changed.wait(lock, [] { return gate.open; });
        return true;
    });
    FS_fileWrite(makeRecord(1, 100, 0, 0, 1, {1}));
    DataSave_requestStop();
    std::thread task([] { DataSaveTask(nullptr); });
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        ASSERT_TRUE(gate.changed.wait_for(lock, std::chrono::milliseconds(zav::test::kEventWaitMs),
                                          [] { return gate.entered; }));
    }
    std::atomic<bool> held{false};
    bool writtenWhenHeld = false;
    std::thread holder([&] {
        DataSave_hold();
        writtenWhenHeld = !internalFiles().empty();
        held = true;
    });
    EXPECT_FALSE(held.load()) << "the write-out still waits at its first write";
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.open = true;
    }
    gate.changed.notify_all();
    holder.join();
    task.join();
    EXPECT_TRUE(writtenWhenHeld);
    DataSave_release();
    DataSave_clearStop();
    msFile_setWriteGate(nullptr);
}

TEST_F(Storage, SdFileIsExtendedAcrossWriteOuts)
{
    insertSdCard();
    mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 1);
    for (int flush = 0; flush < 3; ++flush) {
        for (int i = 0; i < 5; ++i)
            FS_fileWrite(makeRecord(1, 100, flush * 10 + i, 0, 1, {1, 2}));
        FS_flushAll();
    }
    const std::vector<std::string> sd = filesIn(host("/media/mmc-mmcblk1p1"), ".bin");
    ASSERT_EQ(sd.size(), 1u);
    EXPECT_EQ(countOf(readFile(sd[0])), 15u);
    EXPECT_EQ(internalFiles().size(), 3u);
    EXPECT_EQ(FIELD(m_status->eventFlags[15]), 1);
    EXPECT_EQ(FIELD(m_status->eventFlags[7]), 1);
    EXPECT_EQ(FIELD(m_status->savedFiles), 3u);
}

TEST_F(Storage, AFullDiskKeepsTheWriteOutAndRetriesIt)
{
    msFile_setWriteGate(fullDisk);
    for (int i = 0; i < 10; ++i)
        FS_fileWrite(makeRecord(1, 100, i, 0, 1, {1}));
    FS_flushAll();
    for (int i = 10; i < 20; ++i)
        FS_fileWrite(makeRecord(1, 100, i, 0, 1, {1}));
    FS_flushAll();
    EXPECT_TRUE(internalFiles().empty());
    EXPECT_EQ(FS_pendingWriteCount(), 2u);
    EXPECT_GE(FS_getStats().writeFailures, 1u);
    EXPECT_TRUE(logged("kept for retry"));
    msFile_setWriteGate(nullptr);
    EXPECT_EQ(FS_retryPendingWrites(), 0u);
    EXPECT_EQ(recordsIn(internalFiles()), 20u);
}

// Four minutes of a full disk with a write-out every minute and a retry
// every second: the repeated fault lines come a few at first, then at most
// one per 10 s each, and nothing is lost.
TEST_F(Storage, AFullDiskForFourMinutesWritesItsFaultLinesAtABoundedRate)
{
    msFile_setWriteGate(fullDisk);
    int records = 0;
    for (int second = 0; second < 240; ++second) {
        if (second % 60 == 0) {
            for (int i = 0; i < 3; ++i, ++records)
                FS_fileWrite(makeRecord(1, 100, records, 0, 1, {1}));
            FS_flushAll();
        }
        FS_retryPendingWrites();
        m_logClock.advance(std::chrono::seconds(1));
    }
    EXPECT_GE(FS_getStats().writeFailures, 240u);
    constexpr int kMostLines = 5 + 240 / 10;
    EXPECT_LE(logCount("write error"), kMostLines);
    EXPECT_GE(logCount("write error"), 240 / 10);  // the fault stays visible
    EXPECT_LE(logCount("kept for retry"), kMostLines);
    EXPECT_TRUE(logged("more since the last line)"));
    msFile_setWriteGate(nullptr);
    EXPECT_EQ(FS_retryPendingWrites(), 0u);
    EXPECT_EQ(recordsIn(internalFiles()), uint32_t(records));
}

// The task's passes (one a second) through four minutes of a full disk with a
// write-out of four types every minute: each waiting write-out is tried
// again after 1, 2, 4 ... up to 30 s, the "kept for retry" line comes once per
// write-out period after its first ones, and once the disk has room again the
// next write-out that reaches it lets every waiting one follow at the next
// pass, with nothing lost.
TEST_F(Storage, AFullDiskIsRetriedWithGrowingPausesAndLosesNothing)
{
    constexpr int kTypes[] = {CARLOG_CAN, CARLOG_J1979, CARLOG_DIAG, CARLOG_GPS};
    constexpr int kSeconds = 240;
    msFile_setWriteGate(fullDisk);
    int records = 0;
    const auto writeOut = [&records](const std::vector<int>& types) {
        for (int type : types)
            for (int i = 0; i < 3; ++i, ++records)
                FS_fileWrite(makeRecord(type, 100, records, 0, 1, {1}));
        FS_flushAll();
    };
    for (int second = 0; second < kSeconds; ++second) {
        if (second % 60 == 0)
            writeOut({std::begin(kTypes), std::end(kTypes)});
        FS_retryDueWrites();
        g_fakeNow += 1000;
        m_logClock.advance(std::chrono::seconds(1));
    }
    // Per type: the write-out itself, retries after 1, 2, 4, 8 and 16 s, then
    // one per 30 s: 6 + (240 - 31) / 30 = 12 attempts, where a retry every
    // pass made 240.
    const uint64_t attempts = FS_getStats().writeFailures;
    EXPECT_LE(attempts, std::size(kTypes) * 12u);
    EXPECT_GE(attempts, std::size(kTypes) * kSeconds / 30u);  // the target is still tried
    // Five lines, then one per write-out period: the write-outs at 120 and 180 s.
    EXPECT_LE(logCount("kept for retry"), 5 + 2) << "a new burst at every write-out";
    EXPECT_EQ(FS_getStats().droppedRetryFull, 0u);
    EXPECT_TRUE(internalFiles().empty());

    // The disk has room again: the next write-out reaches it and ends every
    // waiting write-out's pause.
    msFile_setWriteGate(nullptr);
    writeOut({CARLOG_ECU});
    EXPECT_EQ(FS_retryDueWrites(), 0u);
    EXPECT_EQ(recordsIn(internalFiles()), uint32_t(records));
    EXPECT_EQ(FS_getStats().droppedRetryFull, 0u);
}

TEST_F(Storage, CardPulledMidRunLosesNothing)
{
    insertSdCard();
    mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 1);
    for (int i = 0; i < 5; ++i)
        FS_fileWrite(makeRecord(1, 100, i, 0, 1, {1}));
    FS_flushAll();
    // The card goes: only its mount point stays behind, empty.
    std::filesystem::remove_all(host("/media/mmc-mmcblk1p1"));
    std::filesystem::create_directories(host("/media/mmc-mmcblk1p1"));
    for (int i = 5; i < 12; ++i)
        FS_fileWrite(makeRecord(1, 100, i, 0, 1, {1}));
    FS_flushAll();
    EXPECT_EQ(FS_pendingWriteCount(), 1u);
    EXPECT_TRUE(filesIn(host("/media/mmc-mmcblk1p1"), ".bin").empty());
    // The card comes back: the kept write-out goes to it.
    insertSdCard();
    EXPECT_EQ(FS_retryPendingWrites(), 0u);
    EXPECT_EQ(recordsIn(filesIn(host("/media/mmc-mmcblk1p1"), ".bin")), 7u);
    EXPECT_EQ(recordsIn(internalFiles()), 12u);
}

namespace {

std::vector<uint32_t> idRange(uint32_t first, uint32_t last)
{
    std::vector<uint32_t> ids;
    for (uint32_t id = first; id <= last; ++id)
        ids.push_back(id);
    return ids;
}

}  // namespace

// The card pulled and put back as the viewer sees it: it switches the card
// off when the card goes (saying that it saw it pulled) and on again when it
// is back.
class CardSwap : public Storage {
protected:
    std::string mount() { return host("/media/mmc-mmcblk1p1"); }
    std::string away() { return host("/dev/mmcblk1p1"); }
    void pull()
    {
        std::filesystem::create_directories(host("/dev"));
        std::filesystem::rename(mount(), away());
        mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 0 | kStorageModeCardAway << 8);
    }
    // The user switches the card off (or on) on the settings page.
    static void switchCard(int mode) { mhSys_setValue(SYSVAL_SDCARD_STATE, 0, mode); }
    // The card is in again; the viewer switches it on at its next look.
    void putBackSwitchedOff() { std::filesystem::rename(away(), mount()); }
    void putBack()
    {
        putBackSwitchedOff();
        mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 1);
    }
};

// The card is pulled and put back; meanwhile the viewer switches the card
// off and on. The write-out made while it was away goes onto it once it is
// back, before the next one: the card's file has no hole.
class CardAway : public CardSwap {
protected:
    void SetUp() override
    {
        CardSwap::SetUp();
        insertSdCard();
        mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 1);
        writeOut(1, 5);
    }
    // n records with identifiers first.. and rising ticks, then a write-out.
    static void writeOut(uint32_t first, uint32_t n)
    {
        for (uint32_t id = first; id < first + n; ++id)
            FS_fileWrite(makeRecord(1, 100, 10 * id, 0, id, {1}));
        FS_flushAll();
    }
    // Per card file (in name order) the identifiers of its records, read by
    // the layout (the header count, 11-byte heads, the one-byte payloads
    // written above).
    std::vector<std::vector<uint32_t>> cardRecordIds()
    {
        std::vector<std::vector<uint32_t>> files;
        for (const std::string& file : filesIn(mount(), ".bin")) {
            const std::string bytes = readFile(file);
            const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
            std::vector<uint32_t> ids;
            for (size_t offset = 26; offset + 12 <= bytes.size(); offset += 12)
                ids.push_back(byteOrder_be32(p + offset + 7));
            EXPECT_EQ(byteOrder_be32(p + 6), ids.size()) << file;
            files.push_back(ids);
        }
        return files;
    }
};

TEST_F(CardAway, TheWriteOutMadeWhileTheCardWasOutReachesItInOrder)
{
    pull();
    writeOut(6, 7);
    EXPECT_EQ(recordsIn(internalFiles()), 12u);
    EXPECT_TRUE(logged("the SD card is away; 7 records of type 1 wait for it"));
    EXPECT_EQ(FS_retryPendingWrites(), 1u);  // still away: it waits
    putBack();
    writeOut(13, 4);
    EXPECT_EQ(FS_retryPendingWrites(), 0u);
    EXPECT_EQ(cardRecordIds(), (std::vector<std::vector<uint32_t>>{idRange(1, 16)}));
    EXPECT_EQ(recordsIn(internalFiles()), 16u);
}

// A count of one record reads as one: the waiting and the missing lines.
TEST_F(CardAway, AWriteOutOfOneRecordIsToldInTheSingular)
{
    pull();
    writeOut(6, 1);
    EXPECT_EQ(logCount("): the SD card is away; 1 record of type 1 waits for it"), 1);
    putBackSwitchedOff();
    writeOut(7, 1);
    EXPECT_EQ(logCount("): the SD card is not switched on; 1 record of type 1 waits for it"), 1);
    mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 1);
    writeOut(8, 1);
    EXPECT_EQ(FS_retryPendingWrites(), 0u);
    // Switched off while in: the write-out made then is missed.
    mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 0);
    writeOut(9, 1);
    mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 1);
    writeOut(10, 1);
    EXPECT_EQ(logCount("): the SD card misses 1 record of type 1 (the card is switched off)"), 1);
    EXPECT_EQ(logCount(" records of type"), 0);
}

TEST_F(CardAway, ACardSwitchedOffWhileInEndsItsFile)
{
    mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 0);
    writeOut(6, 7);
    mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 1);
    writeOut(13, 4);
    EXPECT_EQ(FS_retryPendingWrites(), 0u);
    EXPECT_TRUE(logged("the SD card misses 7 records of type 1 (the card is switched off)"));
    EXPECT_EQ(cardRecordIds(), (std::vector<std::vector<uint32_t>>{idRange(1, 5), idRange(13, 16)}));
}

TEST_F(CardAway, AWriteOutWhoseInternalCopyIsGoneEndsTheCardFile)
{
    pull();
    writeOut(6, 7);
    for (const std::string& file : internalFiles())
        if (countOf(readFile(file)) == 7u)
            std::filesystem::remove(file);
    putBack();
    writeOut(13, 4);
    EXPECT_EQ(FS_retryPendingWrites(), 0u);
    EXPECT_TRUE(logged("the SD card misses 7 records of type 1 (its internal copy is gone)"));
    EXPECT_EQ(cardRecordIds(), (std::vector<std::vector<uint32_t>>{idRange(1, 5), idRange(13, 16)}));
}

namespace {

// The card pulled in the middle of a write-out, at its first write to the
// card (a write gate sees every write before it is made): the card's folder
// moves to the card's place, as a pull does on a desktop. Then the write
// goes on, through the file already open, into the card that is away
// (the temporary of a new file is written whole, its rename into place finds
// no folder), or the card refuses it (an extension: the file goes back to
// its old length through the open file, and the marker, removed by its
// name, stays beside it on the card).
struct CardPullAtWrite {
    std::string mount;  // host paths
    std::string away;
    bool armed = false;
    bool refuse = false;
};
CardPullAtWrite g_pullAtWrite;

bool pullAtCardWrite(const char* path, size_t)
{
    if (!g_pullAtWrite.armed || !std::strstr(path, "/media/mmc-mmcblk1p1/"))
        return true;
    g_pullAtWrite.armed = false;
    std::filesystem::rename(g_pullAtWrite.mount, g_pullAtWrite.away);
    return !g_pullAtWrite.refuse;
}

}  // namespace

// A card pulled in the middle of a write-out: the write-out waits, and once
// the card is back it goes onto it whole, once. What the cut left on the
// card (a new file's temporary, or records past an extended file's count
// beside its marker) is never kept beside it: the card file reads back in
// time order with every record once.
class CardPulledMidWriteOut : public CardAway {
protected:
    void SetUp() override { CardSwap::SetUp(); }  // each case begins with empty storage
    // Empty storage, the card in and switched on, the pull armed.
    void fresh()
    {
        for (const std::string& folder : {host("./data"), mount(), away()})
            std::filesystem::remove_all(folder);
        std::filesystem::create_directories(host("./data"));
        FS_resetStorage();
        enginePolicy_set(basicPolicy());
        insertSdCard();
        mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 1);
        DataSave_pass();
        clearLog();
        g_pullAtWrite = CardPullAtWrite{mount(), away()};
        msFile_setWriteGate(pullAtCardWrite);
    }
    // The bytes of the internal file that holds n records.
    std::string internalCopyOf(uint32_t n)
    {
        for (const std::string& file : internalFiles())
            if (countOf(readFile(file)) == n)
                return readFile(file);
        ADD_FAILURE() << "no internal file of " << n << " records";
        return {};
    }
};

TEST_F(CardPulledMidWriteOut, TheWriteOutGoesOntoTheCardWholeOnceItIsBack)
{
    const struct {
        const char* name;
        bool extension;  // the write-out cut extends the card's file, else it begins it
        bool seenAway;   // a pass saw the card away, so the next one recovers the card put back
    } cases[] = {
        {"a new file's temporary written whole, a pass saw the card away", false, true},
        {"a new file's temporary written whole, the card back before a pass", false, false},
        {"an extension cut after 3 of its 7 records, a pass saw the card away", true, true},
        {"an extension cut after 3 of its 7 records, the card back before a pass", true, false},
    };
    constexpr uint32_t kCut = 7;  // records of the write-out cut
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        const uint32_t first = c.extension ? 6 : 1;
        if (c.extension)
            writeOut(1, 5);
        g_pullAtWrite.armed = true;
        g_pullAtWrite.refuse = c.extension;
        writeOut(first, kCut);
        ASSERT_FALSE(g_pullAtWrite.armed) << "the card was pulled at the write-out";
        EXPECT_EQ(FS_pendingWriteCount(), 1u);
        if (c.extension) {
            // On the device the card may have taken some of the records
            // before it went, not the raised count: they stand past the
            // count, the marker beside the file.
            const std::vector<std::string> onCard = filesIn(away(), ".bin");
            ASSERT_EQ(onCard.size(), 1u);
            ASSERT_TRUE(std::filesystem::exists(onCard[0] + kCarLogExtendingSuffix));
            std::ofstream(onCard[0], std::ios::binary | std::ios::app) << internalCopyOf(kCut).substr(26, 3 * 12);
        } else {
            ASSERT_EQ(filesIn(away(), ".part").size(), 1u);
        }
        mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 0);  // the viewer sees the card away
        if (c.seenAway)
            DataSave_pass();
        putBack();
        g_fakeNow += kRetryFirstPauseMs;
        DataSave_pass();
        writeOut(first + kCut, 4);
        EXPECT_EQ(FS_pendingWriteCount(), 0u);
        EXPECT_EQ(cardRecordIds(), (std::vector<std::vector<uint32_t>>{idRange(1, first + kCut + 3)}));
        EXPECT_EQ(carLogErrors(readCarLogs(filesIn(mount(), ".bin"), {})), "");
        EXPECT_TRUE(filesIn(mount(), ".part").empty());
        EXPECT_TRUE(filesIn(mount(), kCarLogExtendingSuffix).empty());
        EXPECT_EQ(FS_getStats().cardMissed, 0u);
        EXPECT_FALSE(logged("put in place"));
        if (c.extension) {
            EXPECT_EQ(logCount(": an extension cut while its write-out waits: 36 bytes after its 5 records cut off"),
                      1);
        } else if (c.seenAway) {
            EXPECT_EQ(logCount(".part: a new file cut before its rename while its write-out waits: removed (the "
                               "write-out writes it whole)"),
                      1);
        }
    }
}

// The data-saving task's passes, one per second of the monotonic clock, with
// the card pulled and put back as the viewer tells it; the engine's stop
// ends the run.
class CardRun : public CardSwap {
protected:
    // Who first sees the card in and switched on: a pass of the task, the
    // engine's start, before the task's first pass, or the viewer, at the
    // product's launch, with the card pulled before the engine's start.
    enum class FirstLook { Pass, EngineStart, ViewerBeforeEngineStart };
    // Empty storage and a card seen in and switched on.
    void fresh(const char* vehicleKey, FirstLook firstLook = FirstLook::Pass)
    {
        for (const std::string& folder : {host("./data"), mount(), away()})
            std::filesystem::remove_all(folder);
        std::filesystem::create_directories(host("./data"));
        FS_resetStorage();
        EnginePolicy policy = basicPolicy();
        policy.vehicleKey = vehicleKey;
        enginePolicy_set(policy);
        insertSdCard();
        mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 1);
        if (firstLook == FirstLook::Pass) {
            DataSave_pass();
        } else if (firstLook == FirstLook::EngineStart) {
            DataSave_lookAtCardAtStart();
        } else {
            pull();
            DataSave_lookAtCardAtStart(true);
        }
        m_records = 0;
        m_seconds = 0;
        clearLog();
        m_logClock.advance(std::chrono::hours(1));  // every case's lines begin a burst
    }
    // Seconds of the run: 40 records of each of two types, then a pass.
    void seconds(int n)
    {
        for (int second = 0; second < n; ++second, ++m_seconds) {
            for (int type : {CARLOG_CAN, CARLOG_GPS})
                for (int i = 0; i < 40; ++i)
                    FS_fileWrite(makeRecord(type, 100, int64_t{m_seconds} * 312500 + i, 0, ++m_records, {1}));
            DataSave_pass();
            g_fakeNow += 1000;
        }
    }
    // n CAN records of 255 bytes, then everything is written out.
    void writeOut(uint32_t n)
    {
        const std::vector<uint8_t> payload(255, 0x5A);
        for (uint32_t i = 0; i < n; ++i, ++m_records)
            FS_fileWrite(makeRecord(CARLOG_CAN, 100, m_records, 0, m_records + 1, payload));
        FS_flushAll();
    }
    // The engine stops: the task starts (its recovery finds nothing to mend)
    // and stops at once, writing everything out and trying every waiting
    // write-out once more.
    static void stop()
    {
        DataSave_requestStop();
        DataSaveTask(nullptr);
        DataSave_clearStop();
    }
    // The (type, identifier) of every record in the files, sorted, as the
    // independent reader reads them; it finds no fault.
    static std::vector<std::pair<int, uint32_t>> recordsOf(const std::vector<std::string>& files)
    {
        std::vector<std::pair<int, uint32_t>> records;
        if (files.empty())
            return records;
        const QJsonObject result = readCarLogs(files, {});
        EXPECT_EQ(carLogErrors(result), "");
        for (const QJsonValue& file : result["files"].toArray())
            for (const QJsonValue& id : file.toObject()["ids"].toArray())
                records.emplace_back(file.toObject()["type"].toInt(), static_cast<uint32_t>(id.toDouble()));
        std::sort(records.begin(), records.end());
        return records;
    }

    uint32_t m_records = 0;  // records stored so far; the last one's identifier
    int m_seconds = 0;
};

// The card is in and switched on at the start and pulled before the first
// write-out, also before the task's first pass when the engine's start saw
// it; two write-outs later it is put back, and the task looks at it once
// before the viewer switches it on again. The card then holds every record,
// each once: the same as internal storage, or, with the basic policy, which
// keeps nothing internally, every record stored.
TEST_F(CardRun, TheCardPulledBeforeItsFirstFileGetsEveryRecord)
{
    const struct {
        const char* name;
        const char* vehicleKey;
        bool internal;
        FirstLook firstLook;
        int secondsIn;    // before the pull
        int secondsAway;  // two write-outs of each type
    } cases[] = {
        {"vehicle policy: the card's write-outs wait by their internal copies", "1234", true, FirstLook::Pass, 20, 120},
        {"basic policy: they wait in memory", "All", false, FirstLook::Pass, 20, 120},
        {"pulled before the task's first pass, vehicle policy", "1234", true, FirstLook::EngineStart, 0, 140},
        {"pulled before the task's first pass, basic policy", "All", false, FirstLook::EngineStart, 0, 140},
        {"pulled before the engine's start, vehicle policy", "1234", true, FirstLook::ViewerBeforeEngineStart, 0, 140},
        {"pulled before the engine's start, basic policy", "All", false, FirstLook::ViewerBeforeEngineStart, 0, 140},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh(c.vehicleKey, c.firstLook);
        seconds(c.secondsIn);
        if (c.firstLook != FirstLook::ViewerBeforeEngineStart)
            pull();
        seconds(c.secondsAway);
        EXPECT_EQ(FS_pendingWriteCount(), 4u) << "two write-outs of each type wait";
        putBackSwitchedOff();
        seconds(1);
        mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 1);
        seconds(60);
        stop();
        const std::vector<std::pair<int, uint32_t>> card = recordsOf(filesIn(mount(), ".bin"));
        EXPECT_EQ(card.size(), m_records);
        EXPECT_EQ(std::adjacent_find(card.begin(), card.end()), card.end()) << "a record twice";
        if (c.internal) {
            EXPECT_EQ(recordsOf(internalFiles()), card);
        }
        EXPECT_EQ(FS_pendingWriteCount(), 0u);
        EXPECT_EQ(FS_getStats().cardMissed, 0u);
        EXPECT_FALSE(logged("the SD card misses"));
    }
}

// Write-outs made while the card is away that it will not get: each drop is
// one line with the records and their type, and nothing waits for the card
// any more. The card gets the newer records, and the next write-outs.
TEST_F(CardRun, WhatTheCardWillNotGetIsCountedInALine)
{
    const uint32_t fullBuffer = (kCarLogBufferBytes - 26) / FS_encodedSize(255);
    constexpr uint32_t kMost = kCardWaitingCapacity;
    const char* const kStop = "the engine stops";
    const char* const kTooMany = "too many write-outs wait for the card";
    // The card comes back switched on, comes back and stays switched off, or
    // is still away when the engine stops.
    enum class Back { On, Off, Never };
    struct Miss {
        uint32_t records;  // the oldest not missed before
        const char* why;
    };
    const struct {
        const char* name;
        const char* vehicleKey;
        uint32_t writeOuts;  // made while the card is away
        uint32_t records;    // in each
        Back back;
        std::vector<Miss> misses;  // the lines, in order
    } cases[] = {
        {"back, left switched off", "1234", 2, 7, Back::Off, {{14, "the card came back switched off"}}},
        {"away at the stop", "1234", 2, 7, Back::Never, {{14, kStop}}},
        // 64 MiB hold 16 full write-outs.
        {"64 MiB in memory", "All", 17, fullBuffer, Back::On, {{fullBuffer, "retry list full"}}},
        {"1,441 write-outs", "All", kMost + 1, 1, Back::Never, {{1, kTooMany}, {kMost, kStop}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh(c.vehicleKey);
        pull();
        for (uint32_t i = 0; i < c.writeOuts; ++i)
            writeOut(c.records);
        switch (c.back) {
        case Back::On:
            putBack();
            DataSave_pass();
            break;
        case Back::Off:
            putBackSwitchedOff();
            DataSave_pass();
            EXPECT_EQ(FS_pendingWriteCount(), 2u) << "the viewer has a moment to switch it on";
            g_fakeNow += kCardSwitchOnWaitMs;
            DataSave_pass();
            break;
        case Back::Never:
            stop();
            break;
        }
        EXPECT_EQ(FS_pendingWriteCount(), 0u);
        uint32_t missed = 0;
        for (const Miss& miss : c.misses) {
            missed += miss.records;
            EXPECT_EQ(logCount("the SD card misses " + std::to_string(miss.records) +
                               (miss.records == 1 ? " record" : " records") + " of type 1 (" + miss.why + ")"),
                      1);
        }
        EXPECT_EQ(logCount("): the SD card misses"), int(c.misses.size()));
        EXPECT_EQ(FS_getStats().cardMissed, missed);
        EXPECT_EQ(FS_getStats().droppedRetryFull, 0u) << "the card's records are counted once, as missed";
        if (c.back == Back::Off)
            mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 1);
        if (c.back != Back::Never) {
            writeOut(4);
            stop();
        }
        // The stop adds them up.
        EXPECT_EQ(logCount("): this run the SD card misses " + std::to_string(missed) + " records of type 1"), 1);
        // The card holds the records from the first it did not miss on, each
        // once.
        const std::vector<std::pair<int, uint32_t>> card = recordsOf(filesIn(mount(), ".bin"));
        ASSERT_EQ(card.size(), m_records - missed);
        if (!card.empty()) {
            EXPECT_EQ(card.front(), std::make_pair(int(CARLOG_CAN), missed + 1));
            EXPECT_EQ(card.back(), std::make_pair(int(CARLOG_CAN), m_records));
            EXPECT_EQ(std::adjacent_find(card.begin(), card.end()), card.end()) << "a record twice";
        }
        EXPECT_EQ(recordsOf(internalFiles()).size(), c.vehicleKey == std::string("All") ? 0u : m_records);
    }
}

// The viewer switches the card off for a pull it saw, and the card is back
// (and maybe switched on again) before the task looks at it again: the pull
// is still a pull, told by the viewer's count, and the card gets every
// record. A switch-off by the user while the card is in is the user's "no
// card": each write-out the card does not get then is told by type, whether
// or not a card file was begun, counted, and the stop adds them up.
TEST_F(CardRun, APullBetweenTwoLooksIsAPullAndWhatTheUsersSwitchOffCostsIsCounted)
{
    enum class Between { PullAndPutBack, PullPutBackAndSwitchOn, UserSwitchesOff };
    const struct {
        const char* name;
        Between between;
    } cases[] = {
        {"pulled and put back; the write-out's look comes before the viewer switches it on", Between::PullAndPutBack},
        {"pulled, put back and switched on again between two looks", Between::PullPutBackAndSwitchOn},
        {"switched off by the user while in, over the first write-out", Between::UserSwitchesOff},
    };
    // Write-outs every 10 s: the first of each type comes about 19 s in
    // (records reach a buffer once 700 are queued after them).
    const DataSaveConfig standard = FS_getConfig();
    struct Restore {
        DataSaveConfig config;
        ~Restore() { FS_setConfig(config); }
    } restore{standard};
    DataSaveConfig config = standard;
    config.maxBufferAgeMs = 10000;
    FS_setConfig(config);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh("1234");
        seconds(14);
        switch (c.between) {
        case Between::PullAndPutBack:
            pull();
            putBackSwitchedOff();
            break;
        case Between::PullPutBackAndSwitchOn:
            pull();
            putBack();
            break;
        case Between::UserSwitchesOff:
            switchCard(0);
            break;
        }
        seconds(8);
        switchCard(1);
        seconds(20);
        stop();
        const std::vector<std::pair<int, uint32_t>> card = recordsOf(filesIn(mount(), ".bin"));
        const std::vector<std::pair<int, uint32_t>> internal = recordsOf(internalFiles());
        ASSERT_EQ(internal.size(), m_records);
        EXPECT_TRUE(std::includes(internal.begin(), internal.end(), card.begin(), card.end()));
        std::vector<std::pair<int, uint32_t>> missing;
        std::set_difference(internal.begin(), internal.end(), card.begin(), card.end(), std::back_inserter(missing));
        EXPECT_EQ(FS_getStats().cardMissed, missing.size());
        if (c.between != Between::UserSwitchesOff) {
            EXPECT_TRUE(missing.empty());
            EXPECT_FALSE(logged("the SD card misses"));
            if (c.between == Between::PullAndPutBack) {
                EXPECT_TRUE(logged("): the SD card is not switched on; "));
            }
            continue;
        }
        // Told at the write-out and again in the stop's total, per type.
        for (int type : {CARLOG_CAN, CARLOG_GPS}) {
            const auto n = std::count_if(missing.begin(), missing.end(),
                                         [&](const auto& r) { return r.first == type; });
            ASSERT_GT(n, 0);
            const std::string records = std::to_string(n) + " records of type " + std::to_string(type);
            EXPECT_EQ(logCount("): the SD card misses " + records + " (the card is switched off)"), 1);
            EXPECT_EQ(logCount("): this run the SD card misses " + records), 1);
        }
        EXPECT_EQ(logCount("the SD card misses"), 4);
    }
}

// A card in while the user keeps the storage setting at internal storage
// only, from the start on: the user never wanted it, so it misses nothing,
// and no line says it does; the stop counts nothing.
TEST_F(CardRun, ACardTheUserNeverSwitchedOnMissesNothing)
{
    for (const bool engineStartSawIt : {false, true}) {
        SCOPED_TRACE(engineStartSawIt ? "seen by the engine's start" : "seen by a pass");
        fresh("1234");
        FS_resetStorage();
        switchCard(0);
        if (engineStartSawIt)
            DataSave_lookAtCardAtStart();
        DataSave_pass();
        for (int i = 0; i < 4; ++i)
            writeOut(3);
        stop();
        EXPECT_FALSE(logged("the SD card miss"));
        EXPECT_EQ(FS_getStats().cardMissed, 0u);
        EXPECT_EQ(recordsOf(internalFiles()).size(), 12u);
        EXPECT_TRUE(filesIn(mount(), ".bin").empty());
    }
}

// The engine started again in one process (as the tests of the running
// product do): what the card missed in the earlier run is not this run's.
// The second run's card gets every record and its stop tells no miss.
TEST_F(CardRun, EachRunOfTheEngineCountsWhatTheCardMissesAfresh)
{
    fresh("1234");
    pull();
    writeOut(3);
    stop();
    ASSERT_EQ(logCount("): this run the SD card misses 3 records of type 1"), 1);
    ASSERT_EQ(FS_getStats().cardMissed, 3u);

    putBack();
    DataSave_lookAtCardAtStart();
    clearLog();
    writeOut(2);
    stop();
    EXPECT_FALSE(logged("the SD card miss"));
    EXPECT_EQ(FS_getStats().cardMissed, 0u);
    EXPECT_EQ(recordsOf(filesIn(mount(), ".bin")).size(), 2u);
}

// The engine started again in one process keeps extending the card file
// its earlier run began, so a miss of the new run ends that file as it
// ends one begun in the run: the next write-out begins a new file and no
// file holds a hole where the missed records were.
TEST_F(CardRun, AMissAfterTheEngineStartsAgainEndsTheCardFileTheEarlierRunBegan)
{
    fresh("1234");
    writeOut(2);  // the type's card file is begun
    stop();
    ASSERT_EQ(filesIn(mount(), ".bin").size(), 1u);

    DataSave_lookAtCardAtStart();
    clearLog();
    switchCard(0);  // the user: the card misses the next write-out
    writeOut(3);
    EXPECT_EQ(logCount("): the SD card misses 3 records of type 1 (the card is switched off); its next write-out "
                       "begins a new file"),
              1);
    switchCard(1);
    writeOut(2);
    stop();

    const std::vector<std::string> files = filesIn(mount(), ".bin");
    ASSERT_EQ(files.size(), 2u);
    std::vector<std::vector<std::pair<int, uint32_t>>> perFile;
    for (const std::string& file : files)
        perFile.push_back(recordsOf({file}));
    std::sort(perFile.begin(), perFile.end());
    const std::vector<std::vector<std::pair<int, uint32_t>>> expected{
        {{CARLOG_CAN, 1}, {CARLOG_CAN, 2}},
        {{CARLOG_CAN, 6}, {CARLOG_CAN, 7}},
    };
    EXPECT_EQ(perFile, expected);
}

// Misses beyond the lines' limit: while the run goes on most are held back,
// and the stop tells what was: the count of the write-outs left out since
// the last line, the write-outs the stop gives up, by type, and each type's
// total for the run.
TEST_F(CardRun, TheStopTellsWhatTheLinesLimitHeldBack)
{
    fresh("1234");
    switchCard(0);  // the user: the card gets none of these
    for (int i = 0; i < 8; ++i)
        writeOut(3);
    EXPECT_EQ(logCount("): the SD card misses 3 records of type 1 (the card is switched off)"), 5);
    switchCard(1);
    writeOut(2);
    pull();  // never put back: these wait until the stop
    for (int i = 0; i < 8; ++i)
        writeOut(3);
    stop();
    EXPECT_EQ(logCount("): the SD card missed records in 3 more write-outs since the last line"), 1);
    EXPECT_EQ(logCount("): the SD card misses 24 records of type 1 (the engine stops)"), 1);
    EXPECT_EQ(logCount("): this run the SD card misses 48 records of type 1"), 1);
    EXPECT_EQ(FS_getStats().cardMissed, 48u);
    EXPECT_EQ(recordsOf(internalFiles()).size(), 50u);
    putBack();
    EXPECT_EQ(recordsOf(filesIn(mount(), ".bin")),
              (std::vector<std::pair<int, uint32_t>>{{CARLOG_CAN, 25}, {CARLOG_CAN, 26}}));
}

// A write-out given up ends its type's card file: during the run its line
// says that the type's next card write-out begins a new file; at the stop
// there is none, and the line says nothing of it.
TEST_F(CardRun, AGiveUpAtTheStopSaysNothingOfANextWriteOut)
{
    const struct {
        const char* name;
        bool atStop;
        const char* line;  // its end
    } cases[] = {
        {"the card comes back and stays switched off", false,
         "): the SD card misses 3 records of type 1 (the card came back switched off); its next write-out begins a "
         "new file"},
        {"the card is still away at the stop", true, "): the SD card misses 3 records of type 1 (the engine stops)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh("1234");
        writeOut(2);  // the type's card file is begun
        pull();
        writeOut(3);
        if (c.atStop) {
            stop();
        } else {
            putBackSwitchedOff();
            DataSave_pass();
            g_fakeNow += kCardSwitchOnWaitMs;
            DataSave_pass();
        }
        std::vector<std::string> misses;
        for (const std::string& line : log())
            if (line.find("): the SD card misses ") != std::string::npos)
                misses.push_back(line);
        ASSERT_EQ(misses.size(), 1u);
        EXPECT_TRUE(endsWith(misses[0], c.line)) << misses[0];
    }
}

// The stop's totals tell what only the card missed (internal storage holds
// it) from what no medium got: with no policy in force (vehicle key 0) a
// write-out has no storage target at all, and under the basic policy
// internal storage keeps nothing, so a card write-out given up is lost. The
// total of a run whose misses internal storage holds reads as ever.
TEST_F(CardRun, TheStopsTotalsTellWhatNoMediumGot)
{
    const struct {
        const char* name;
        const char* vehicleKey;
        bool noPolicyLater;  // then no policy is in force for two more records
        const char* total;   // the end of the type's total line
        uint64_t storedNowhere;
    } cases[] = {
        {"vehicle policy: internal storage holds them", "1234", false,
         "): this run the SD card misses 3 records of type 1", 0},
        {"no policy (vehicle key 0)", "0", false,
         "): this run the SD card misses 3 records of type 1 (not stored anywhere)", 3},
        {"basic policy: kept in memory for the card", "All", false,
         "): this run the SD card misses 3 records of type 1 (not stored anywhere)", 3},
        {"vehicle policy, then none", "1234", true,
         "): this run the SD card misses 5 records of type 1 (2 of them not stored anywhere)", 2},
    };
    QByteArray printed;  // every line, for the lines' page
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh(c.vehicleKey);
        pull();
        writeOut(3);
        if (c.noPolicyLater) {
            EnginePolicy none = basicPolicy();
            none.vehicleKey = "0";
            enginePolicy_set(none);
            writeOut(2);
        }
        stop();
        printed += printedLog();
        std::vector<std::string> totals;
        for (const std::string& line : log()) {
            if (line.find("): this run the SD card misses ") != std::string::npos)
                totals.push_back(line);
        }
        ASSERT_EQ(totals.size(), 1u);
        EXPECT_TRUE(endsWith(totals[0], c.total)) << totals[0];
        EXPECT_EQ(FS_getStats().cardMissedStoredNowhere, c.storedNowhere);
    }
    EXPECT_TRUE(everyLineHasItsRow(printed));
}

// A card file someone changed while the card was out (lengthened by a
// writer of their own, cut short, its count or its last record rewritten in
// place, or replaced by a copy of another car log of the run cut to its
// length): the logger writes nothing after bytes it did not write. The file
// stays as it is, one line says why, and the write-out goes into a new file
// at once; the card misses nothing. A file left as it was is extended, also
// when the engine stopped and started again while the card was out.
TEST_F(CardAway, ACardFileChangedWhileOutIsLeftAsItIsAndTheWriteOutBeginsANewFile)
{
    const std::string changedWhileOut = ": changed while the card was out";
    const std::string header = ": its header is not the one the logger wrote" + changedWhileOut;
    const std::string lastRecord = ": its last record is not the one the logger wrote" + changedWhileOut;
    const auto setCount = [](std::string& bytes, uint32_t count) {
        byteOrder_putBe32(reinterpret_cast<uint8_t*>(bytes.data()) + 6, count);
    };
    // Another car log of this run's CAN records, from the identifier first
    // on, as the logger writes them (the card file's header, whose count
    // says count), cut to the card file's length.
    const auto otherCarLog = [&](std::string& bytes, uint32_t count, uint32_t first) {
        const size_t length = bytes.size();
        bytes.resize(26);
        setCount(bytes, count);
        for (uint32_t id = first; bytes.size() < length; ++id) {
            S_CANDATA_BASE* record = makeRecord(1, 100, 10 * id, 0, id, {1});
            std::string encoded(static_cast<size_t>(FS_encodedSize(1)), '\0');
            FS_encodeRecord(reinterpret_cast<uint8_t*>(encoded.data()), record);
            FS_freeRecord(record);
            bytes += encoded;
        }
        bytes.resize(length);
    };
    const struct {
        const char* name;
        std::function<void(std::string& bytes)> change;  // the card file's bytes, while the card is out
        bool restart;                                    // the engine stops and starts again while it is out
        std::string line;                                // empty: left as it was, and extended
    } cases[] = {
        {"5,000 bytes added", [](std::string& bytes) { bytes += std::string(5000, 'x'); }, false,
         ": 5086 bytes long, not the 86 the logger left it at" + changedWhileOut},
        {"its last record cut off", [](std::string& bytes) { bytes.resize(bytes.size() - 12); }, false,
         ": 74 bytes long, not the 86 the logger left it at" + changedWhileOut},
        {"its record count raised in place", [&](std::string& bytes) { setCount(bytes, 6); }, false, header},
        {"its last record rewritten in place", [](std::string& bytes) { bytes.back() = '\x7F'; }, false, lastRecord},
        {"a copy of another car log of the run, cut to its length",
         [&](std::string& bytes) { otherCarLog(bytes, 7, 6); }, false, header},
        {"that copy with its count set to the records it holds", [&](std::string& bytes) { otherCarLog(bytes, 5, 6); },
         false, lastRecord},
        {"its record count raised, the engine restarted meanwhile", [&](std::string& bytes) { setCount(bytes, 6); },
         true, header},
        {"left as it was", nullptr, false, ""},
        {"left as it was, the engine restarted meanwhile", nullptr, true, ""},
    };
    QByteArray printed;  // every line, for the lines' page
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A card of five records, in a file of its own.
        pull();
        std::filesystem::remove_all(away());
        std::filesystem::create_directories(away());
        insertSdCard();
        mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 1);
        FS_resetStorage();
        enginePolicy_set(basicPolicy());
        DataSave_pass();
        writeOut(1, 5);
        clearLog();
        ASSERT_EQ(filesIn(mount(), ".bin").size(), 1u);
        const std::string name = filesIn(mount(), ".bin")[0].substr(mount().size());
        pull();
        const std::string file = away() + name;
        std::string bytes = readFile(file);
        ASSERT_EQ(bytes.size(), 86u);
        if (c.change) {
            c.change(bytes);
            writeFile(file, bytes);
        }
        if (c.restart) {
            DataSave_requestStop();
            DataSaveTask(nullptr);
            DataSave_clearStop();
        }
        putBack();
        DataSave_pass();  // the card put in is recovered: the change is not a cut's
        writeOut(6, 7);
        EXPECT_EQ(FS_pendingWriteCount(), 0u);
        EXPECT_EQ(FS_getStats().cardMissed, 0u);
        printed += printedLog();
        if (c.line.empty()) {
            EXPECT_FALSE(logged("left as it is"));
            EXPECT_EQ(cardRecordIds(), (std::vector<std::vector<uint32_t>>{idRange(1, 12)}));
            continue;
        }
        EXPECT_EQ(readFile(mount() + name), bytes);
        EXPECT_EQ(logCount(c.line + ": left as it is; this write-out of type 1 goes into a new file"), 1);
        const std::vector<std::string> files = filesIn(mount(), ".bin");
        EXPECT_EQ(files.size(), 2u);
        if (files.size() != 2u)
            continue;
        EXPECT_EQ(carLogErrors(readCarLogs({files[1]}, {})), "");
        const std::string fresh = readFile(files[1]);
        EXPECT_EQ(countOf(fresh), 7u);
        EXPECT_EQ(byteOrder_be32(reinterpret_cast<const uint8_t*>(fresh.data()) + 26 + 7), 6u);
    }
    EXPECT_TRUE(everyLineHasItsRow(printed));
}

TEST_F(Storage, ANameClashMovesToTheNextCounter)
{
    const int64_t saveTime = 0;
    char path[129];
    ASSERT_EQ(FS_genSaveFileName(1, 0, &saveTime, 0, path, 0), 0);
    writeFile(host(path), "someone else's file");
    FS_fileWrite(makeRecord(1, 100, 0, 0, 1, {1}));
    FS_flushAll();
    EXPECT_EQ(readFile(host(path)), "someone else's file");
    EXPECT_EQ(FS_pendingWriteCount(), 0u);
    EXPECT_EQ(FS_getStats().recordsWritten, 1u);
}

// A fresh card name that a file the logger did not write already holds (a
// car log of the same type put there while the card was out, or left under
// that name before the clock stepped back): the write-out takes the next
// counter value, and the file stays as it is, byte for byte.
TEST_F(Storage, AFreshCardNameThatAnUnknownFileHoldsTakesTheNextCounter)
{
    // The clock stands still: the name the write-out makes is the one below.
    ScopedDeviceClock clock(std::make_shared<SteppedClock>(int64_t{1797000000} * 1000000, 0));
    insertSdCard();
    mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 1);
    const int64_t saveTime = 0;
    char taken[kCarLogPathBytes + 1];
    ASSERT_EQ(FS_genSaveFileName(CARLOG_CAN, 1, &saveTime, 0, taken, 0), 0);
    const std::string first = "_00000000_CAN.bin";
    ASSERT_TRUE(endsWith(taken, first));
    const std::string placed = carLogFile(CARLOG_CAN, 5, 5);
    writeFile(host(taken), placed);
    clearLog();
    for (uint32_t id = 1; id <= 3; ++id)
        FS_fileWrite(makeRecord(CARLOG_CAN, 100, id, 0, id, {1}));
    FS_flushAll();
    EXPECT_EQ(readFile(host(taken)), placed);
    const std::string next = std::string(taken, std::strlen(taken) - first.size()) + "_00000001_CAN.bin";
    std::vector<std::string> names;
    for (const std::string& file : filesIn(host("/media/mmc-mmcblk1p1"), ".bin"))
        names.push_back(std::filesystem::path(file).filename());
    EXPECT_EQ(names, (std::vector<std::string>{std::filesystem::path(taken).filename(),
                                               std::filesystem::path(next).filename()}));
    EXPECT_EQ(countOf(readFile(host(next))), 3u);
    EXPECT_EQ(logCount("name in use"), 1);
    EXPECT_TRUE(logged(std::string("): name in use, next counter (") + taken + ")"));
    EXPECT_TRUE(everyLineHasItsRow(printedLog()));
}

TEST_F(Storage, CxcpWithoutFirstPidTableIsKeptWithAnFFTable)
{
    FS_fileWrite(makeRecord(2, 100, 0, 3, 0x7E8, {1, 2, 3}));
    FS_flushAll();
    const std::vector<std::string> files = internalFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::string bytes = readFile(files[0]);
    ASSERT_EQ(bytes.size(), 154u + 14u);
    EXPECT_EQ(bytes.substr(26, 128), std::string(128, '\xFF'));
    EXPECT_TRUE(logged("FirstPid is NULL"));
}

TEST_F(Storage, CxcpWriteOutCarriesTheFirstPidTableAndSendsItToTheLiveView)
{
    visual_clearQueue();
    uint8_t table[128];
    for (int i = 0; i < 128; ++i)
        table[i] = static_cast<uint8_t>(i);
    mhSys_setValue(SYSVAL_FIRST_PID, 0, reinterpret_cast<SysValue>(table));
    FS_fileWrite(makeRecord(2, 100, 0, 3, 0x7E8, {1, 2, 3}));
    FS_flushAll();
    const std::vector<std::string> files = internalFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(readFile(files[0]).substr(26, 128), std::string(reinterpret_cast<char*>(table), 128));
    VISUAL_COMMAND_s command{};
    ASSERT_EQ(visual_popQueue(&command), 1);
    EXPECT_EQ(command.command, 12);
    EXPECT_EQ(command.length, 128);
    EXPECT_EQ(std::memcmp(command.data, table, 128), 0);
    std::free(command.data);
}

TEST_F(Storage, PolicyUpdateFlushesAndRaisesTheVersionFlag)
{
    EnginePolicy next = basicPolicy();
    next.policyVersion = 8;
    enginePolicy_setLoader([next](const std::string&, EnginePolicy* out) {
        *out = next;
        return true;
    });
    FS_fileWrite(makeRecord(1, 100, 0, 0, 1, {1}));
    FS_policyUpdated();
    FS_processPolicyUpdate();
    EXPECT_EQ(recordsIn(internalFiles()), 1u);
    EXPECT_EQ(FIELD(m_status->eventFlags[5]), 1);
    EXPECT_EQ(FIELD(m_status->policyUpdated), 1);
    m_status->eventFlags[5] = 0;
    FS_policyUpdated();
    FS_processPolicyUpdate();
    EXPECT_EQ(FIELD(m_status->eventFlags[5]), 0);
}

TEST_F(Storage, PowerOffFlushesEverythingUnmountsOnceAndPauses)
{
    auto runner = std::make_shared<zav::platform::RecordingRunner>();
    zav::platform::ScopedCommandRunner scoped(runner);
    insertSdCard();
    for (int i = 0; i < 50; ++i)
        FS_fileWrite(makeRecord(1, 100, i, 0, 1, {1}));
    FS_setPowerOffRequest(1);
    EXPECT_TRUE(sysValues_collectPaused());
    FS_processPowerOff();
    FS_processPowerOff();
    EXPECT_EQ(recordsIn(internalFiles()), 50u);
    ASSERT_EQ(runner->commands().size(), 1u);
    EXPECT_EQ(runner->commands()[0].program, "/bin/umount");
    EXPECT_EQ(runner->commands()[0].args.at(0), "-l");
}

TEST_F(Storage, PowerOffWithAnEmptyMountPointRunsNoUnmount)
{
    auto runner = std::make_shared<zav::platform::RecordingRunner>();
    zav::platform::ScopedCommandRunner scoped(runner);
    std::filesystem::create_directories(host("/media/mmc-mmcblk1p1"));
    FS_setPowerOffRequest(1);
    FS_processPowerOff();
    EXPECT_TRUE(runner->commands().empty());
}

TEST_F(Storage, ExtensionChunksShareTheirModuleSlot)
{
    auto chunk = [](uint32_t module, uint32_t type, int records) {
        auto* c = static_cast<EXT_DATA_s*>(std::calloc(1, sizeof(EXT_DATA_s)));
        c->moduleId = module;
        c->dataType = type;
        std::memcpy(c->serial, "EXTSERIAL01", 11);
        c->baseTime = 100;
        c->recordCount = records;
        c->length = static_cast<uint32_t>(records * 13);
        c->data = static_cast<uint8_t*>(std::calloc(1, c->length));
        for (int i = 0; i < records; ++i)
            c->data[i * 13] = 2;
        return c;
    };
    FS_extMgrWrite(chunk(7, 9, 3));
    FS_extMgrWrite(chunk(7, 9, 2));
    FS_extMgrWrite(chunk(8, 5, 2));
    FS_flushAll();
    EXPECT_TRUE(logged("not extension type(5)"));
    const std::vector<std::string> files = internalFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::string bytes = readFile(files[0]);
    EXPECT_EQ(countOf(bytes), 5u);
    EXPECT_EQ(bytes.substr(10, 11), "EXTSERIAL01");
    EXPECT_EQ(FS_getExtMgrIndexMap(3), 0);
}

TEST_F(Storage, SaveQueueCapDropsWithACounterAndALogLine)
{
    // Fill one queue past its capacity cheaply: records of zero length.
    const size_t capacity = kSaveQueueCapacity;
    for (size_t i = 0; i < capacity + 3; ++i)
        FS_fileWrite(makeRecord(1, 100, static_cast<int64_t>(i), 0, 1, {}));
    EXPECT_EQ(FS_queueLength(0), capacity);
    EXPECT_EQ(FS_getStats().droppedQueueFull, 3u);
    EXPECT_TRUE(logged("save queue full"));
}

// A cut of the supply at any write of a write-out. The records are buffered,
// then a child process writes them out and is killed (SIGKILL) just before
// the chosen write step; then the storage starts afresh (the data-saving
// task's start), as after a power cut. Every car log must then read whole
// for the independent reader, with no temporary or marker left, and the
// card file must keep every record it held before.
class PowerCut : public Storage {
protected:
    struct Scenario {
        const char* name;
        const char* vehicleKey;  // "All": the card alone is written
        bool card;               // the card is in and switched on
        bool extend;             // a first write-out made the card file; the cut hits its extension
    };

    void freshStorage(const Scenario& scenario)
    {
        std::filesystem::remove_all(host("./data"));
        std::filesystem::create_directories(host("./data"));
        std::filesystem::remove_all(mount());
        FS_resetStorage();
        EnginePolicy policy = basicPolicy();
        policy.vehicleKey = scenario.vehicleKey;
        enginePolicy_set(policy);
        if (scenario.card)
            insertSdCard();
        mhSys_setValue(SYSVAL_SDCARD_STATE, 0, scenario.card ? 1 : 0);
        if (scenario.extend) {
            buffer(1, 5);
            FS_saveAllCarLogs(0);
        }
        buffer(6, 7);
    }
    static void buffer(uint32_t first, uint32_t n)
    {
        for (uint32_t id = first; id < first + n; ++id)
            FS_fileWrite(makeRecord(1, 100, 10 * id, 0, id, {1, 2, 3, 4, 5, 6, 7, 8}));
        FS_processSaveQueues(0);
    }
    // Writes the buffered records out in a child killed before write step
    // `step`; true when the kill came.
    static bool writeOutKilledAt(uint64_t step)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            msFile_setKillAtWriteStep(step);
            FS_saveAllCarLogs(0);
            ::_exit(0);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
    // A new start of the storage: nothing in memory, then the data-saving
    // task's start (it ends at once).
    static void restart()
    {
        FS_resetStorage();
        DataSave_requestStop();
        DataSaveTask(nullptr);
        DataSave_clearStop();
    }
    std::string mount() { return host("/media/mmc-mmcblk1p1"); }
};

TEST_F(PowerCut, AKillAtAnyWriteOfAWriteOutLeavesEveryCarLogValidAfterTheRestart)
{
#if defined(__SANITIZE_THREAD__)
    // No thread runs here; a fork per write step is slow under
    // ThreadSanitizer, and the ASan tree runs the case.
    GTEST_SKIP() << "the ASan tree runs the kills";
#endif
    const Scenario scenarios[] = {
        {"new internal file", "1234", false, false},
        {"new card file", "All", true, false},
        {"card file extended", "All", true, true},
    };
    const std::string kept = host("/kept");
    int cases = 0;
    for (const Scenario& scenario : scenarios) {
        // The write steps of the write-out, counted on a run without a kill.
        freshStorage(scenario);
        clearLog();
        msFile_setKillAtWriteStep(UINT64_MAX);
        FS_saveAllCarLogs(0);
        msFile_setKillAtWriteStep(0);
        const int steps = logCount("write step ");
        EXPECT_GE(steps, scenario.extend ? 4 : 3) << scenario.name;
        for (int step = 1; step <= steps; ++step) {
            SCOPED_TRACE(std::string(scenario.name) + ", killed before write step " + std::to_string(step));
            freshStorage(scenario);
            EXPECT_TRUE(writeOutKilledAt(static_cast<uint64_t>(step)));
            restart();
            std::vector<std::string> files = filesIn(host("./data"));
            for (const std::string& file : filesIn(mount()))
                files.push_back(file);
            for (const std::string& file : files)
                EXPECT_TRUE(endsWith(file, ".bin") || endsWith(file, "/.card")) << file << " left behind";
            if (scenario.extend) {
                const std::vector<std::string> card = filesIn(mount(), ".bin");
                ASSERT_EQ(card.size(), 1u);
                EXPECT_GE(countOf(readFile(card[0])), 5u);
            }
            // Each case's files, kept for one run of the reader below.
            const std::string folder = kept + "/" + std::to_string(cases++);
            std::filesystem::create_directories(folder);
            std::filesystem::copy(host("./data"), folder + "/data", std::filesystem::copy_options::recursive);
            if (scenario.card)
                std::filesystem::copy(mount(), folder + "/card", std::filesystem::copy_options::recursive);
        }
    }
    const QJsonObject result = readCarLogs(filesIn(kept, ".bin"), {});
    EXPECT_EQ(carLogErrors(result), "");
    EXPECT_GE(cases, 10);
}

// A card put in while the engine runs (its files cut while it was in this
// device before) is recovered at the next pass, before it takes a write-out;
// a card that stays in is not looked through again.
TEST_F(Storage, ACardPutInIsRecoveredAtTheNextPass)
{
    const std::string folder = "/media/mmc-mmcblk1p1//20261212/";
    auto cutFile = [&](const std::string& name) {
        std::string bytes(26, '\0');
        CarLogHeader header{};
        header.vehicleKey = 1234;
        header.recordCount = 1;
        header.dataType = 1;
        FS_encodeHeader(reinterpret_cast<uint8_t*>(bytes.data()), header);
        for (uint32_t id = 1; id <= 3; ++id) {
            S_CANDATA_BASE* record = makeRecord(1, 100, id * 16, 0, id, {1});
            std::string encoded(static_cast<size_t>(FS_encodedSize(1)), '\0');
            FS_encodeRecord(reinterpret_cast<uint8_t*>(encoded.data()), record);
            bytes += encoded;
            FS_freeRecord(record);
        }
        writeFile(host(folder + name), bytes);
        writeFile(host(folder + name + kCarLogExtendingSuffix), "");
    };
    DataSave_pass();  // no card yet
    insertSdCard();
    const std::string first = "00001_20261212_133000_0007_00000001_CAN.bin";
    const std::string second = "00001_20261212_133100_0007_00000002_CAN.bin";
    cutFile(first);
    DataSave_pass();
    EXPECT_EQ(countOf(readFile(host(folder + first))), 3u);
    EXPECT_EQ(logCount("FS_repairCarLog"), 1);
    cutFile(second);
    DataSave_pass();
    EXPECT_EQ(countOf(readFile(host(folder + second))), 1u);
    // Pulled (the mount point stays, empty) and put back.
    const std::string mount = host("/media/mmc-mmcblk1p1");
    std::filesystem::rename(mount, host("/card-away"));
    std::filesystem::create_directories(mount);
    DataSave_pass();
    std::filesystem::remove(mount);
    std::filesystem::rename(host("/card-away"), mount);
    DataSave_pass();
    EXPECT_EQ(countOf(readFile(host(folder + second))), 3u);
    EXPECT_EQ(logCount("FS_repairCarLog"), 2);
    EXPECT_TRUE(filesIn(mount, kCarLogExtendingSuffix).empty());
}
