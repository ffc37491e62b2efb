// The data-saving task's passes through a run with the SD card pulled, put
// back and switched off and on: what the card gets, and each record it
// misses told, counted and added up at the engine's stop.

#include "data_save_fixtures.h"

#include "support/log_lines.h"

#include <algorithm>
#include <iterator>

using namespace zav::test;

// The data-saving task's passes, one per second of the monotonic clock, with
// the card pulled and put back as the viewer tells it; the engine's stop
// ends the run.
class CardRun : public CardSwap {
protected:
    // Who first sees the card in and switched on: a pass of the task, the
    // engine's start, before the task's first pass, or the viewer, at the
    // product's launch, with the card pulled before the engine's start.
    enum class FirstLook { Pass, EngineStart, ViewerBeforeEngineStart };
    // Empty storage and an empty card in, under the policy of vehicleKey.
    void emptyStorage(const char* vehicleKey)
    {
        for (const std::string& folder : {host("./data"), mount(), away()})
            std::filesystem::remove_all(folder);
        std::filesystem::create_directories(host("./data"));
        FS_resetStorage();
        EnginePolicy policy = basicPolicy();
        policy.vehicleKey = vehicleKey;
        enginePolicy_set(policy);
        insertSdCard();
    }
    // The run's records and lines begin now.
    void beginRun()
    {
        m_records = 0;
        m_seconds = 0;
        clearLog();
        m_logClock.advance(std::chrono::hours(1));  // every case's lines begin a burst
    }
    // Empty storage and a card seen in and switched on.
    void fresh(const char* vehicleKey, FirstLook firstLook = FirstLook::Pass)
    {
        emptyStorage(vehicleKey);
        mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 1);
        if (firstLook == FirstLook::Pass) {
            DataSave_pass();
        } else if (firstLook == FirstLook::EngineStart) {
            DataSave_lookAtCardAtStart();
        } else {
            pull();
            DataSave_lookAtCardAtStart(true);
        }
        beginRun();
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

    // The records the card misses of each of the two types, told in one line
    // with why and again in the stop's total for the type.
    void expectEachTypesMissesTold(const std::vector<std::pair<int, uint32_t>>& missing, const std::string& why)
    {
        for (int type : {CARLOG_CAN, CARLOG_GPS}) {
            SCOPED_TRACE(type);
            const auto n = std::count_if(missing.begin(), missing.end(),
                                         [&](const auto& r) { return r.first == type; });
            EXPECT_GT(n, 0);
            const std::string records = std::to_string(n) + " records of type " + std::to_string(type);
            EXPECT_EQ(logCount("): the SD card misses " + records + " (" + why + ")"), 1);
            EXPECT_EQ(logCount("): this run the SD card misses " + records), 1);
        }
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

// The card switched on and pulled before the engine ever saw it switched on:
// the viewer's switch-off for the pull is the first the engine hears of
// the card. It came in one of three ways: put in after the product's
// launch and pulled before the command link was up (the link held only
// its newest storage-mode frame, the pull's); in and switched off at the
// engine's start (the storage setting at the server alone), switched on by
// the viewer and pulled before the task's next look; or put in, switched on
// and pulled between two looks of a run. The card is
// wanted all the same: the write-outs made while it is away wait for it,
// and a card put back and switched on holds every record internal storage
// holds; one still away at the stop lacks only records that the lines tell
// and the stop counts.
TEST_F(CardRun, ACardSwitchedOnAndPulledUnseenIsWaitedFor)
{
    enum class Route { PulledBeforeTheLinkWasUp, SwitchedOnAfterTheStartAndPulled, PutInAndPulledBetweenLooks };
    const struct {
        const char* name;
        Route route;
        bool back;  // put back and switched on again, else still away at the stop
    } cases[] = {
        {"put in after the launch, pulled before the link was up; put back", Route::PulledBeforeTheLinkWasUp, true},
        {"put in after the launch, pulled before the link was up; away at the stop", Route::PulledBeforeTheLinkWasUp,
         false},
        {"in at the start and off, switched on and pulled; put back", Route::SwitchedOnAfterTheStartAndPulled, true},
        {"in at the start and off, switched on and pulled; away at the stop", Route::SwitchedOnAfterTheStartAndPulled,
         false},
        {"put in, switched on and pulled between two looks; put back", Route::PutInAndPulledBetweenLooks, true},
        {"put in, switched on and pulled between two looks; away at the stop", Route::PutInAndPulledBetweenLooks,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emptyStorage("1234");
        if (c.route != Route::SwitchedOnAfterTheStartAndPulled)
            std::filesystem::rename(mount(), away());  // not in at the start
        switchCard(0);
        DataSave_lookAtCardAtStart(false);
        beginRun();
        seconds(3);
        switch (c.route) {
        case Route::PulledBeforeTheLinkWasUp:
            // Only the pull's switch-off reaches the engine.
            mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 0 | kStorageModeCardAway << 8);
            break;
        case Route::SwitchedOnAfterTheStartAndPulled:
            switchCard(1);
            pull();
            break;
        case Route::PutInAndPulledBetweenLooks:
            putBackSwitchedOff();
            switchCard(1);
            pull();
            break;
        }
        seconds(140);
        EXPECT_EQ(FS_pendingWriteCount(), 4u) << "two write-outs of each type wait for the card";
        if (c.back) {
            putBackSwitchedOff();
            seconds(1);
            switchCard(1);
            seconds(60);
        }
        stop();
        if (!c.back)
            putBackSwitchedOff();  // to read what it holds
        const std::vector<std::pair<int, uint32_t>> card = recordsOf(filesIn(mount(), ".bin"));
        const std::vector<std::pair<int, uint32_t>> internal = recordsOf(internalFiles());
        ASSERT_EQ(internal.size(), m_records);
        std::vector<std::pair<int, uint32_t>> missing;
        std::set_difference(internal.begin(), internal.end(), card.begin(), card.end(), std::back_inserter(missing));
        EXPECT_EQ(card.size() + missing.size(), internal.size()) << "the card holds no record internal storage lacks";
        EXPECT_EQ(FS_getStats().cardMissed, missing.size());
        if (c.back) {
            EXPECT_TRUE(missing.empty());
            EXPECT_FALSE(logged("the SD card misses"));
            continue;
        }
        EXPECT_TRUE(card.empty());
        expectEachTypesMissesTold(missing, "the engine stops");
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
        expectEachTypesMissesTold(missing, "the card is switched off");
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
