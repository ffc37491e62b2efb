// Write-outs: the flush age, full buffers, the targets by the storage mode
// and the policy, the card file extended, names in use, the first-PID table.

#include "data_save_fixtures.h"

#include "engine/visual/visual_task.h"
#include "support/log_lines.h"
#include "support/stepped_clock.h"

using namespace zav::test;

// With the second config value at 60000, a buffer whose age on g_fakeNow is exactly 60000 is not
// written out, and one more tick writes it. The age test is therefore strictly greater than.
TEST_F(Storage, BuffersAgeOnTheMonotonicClock)
{
    FS_setConfig(DataSaveConfig{1000, 60000});
    FS_fileWrite(makeRecord(1, 100, 0, 0, 1, {1}));
    // The record is handed on before the clock moves, so its age is measured from the g_fakeNow
    // that holds here.
    FS_processSaveQueues(0);
    g_fakeNow += 60000;
    FS_checkSaveTime();
    EXPECT_TRUE(internalFiles().empty());
    g_fakeNow += 1;
    FS_checkSaveTime();
    EXPECT_EQ(internalFiles().size(), 1u);
}

// A full buffer is written out before its age comes due, and each file ends on a whole record.
TEST_F(Storage, AFullBufferIsWrittenOutAndARecordThatWouldNotFitGoesToTheNextFile)
{
    std::vector<uint8_t> payload(255, 0x5A);
    const int perRecord = FS_encodedSize(255);
    // This is one record more than fits between the 26-byte header and the flush size. For
    // example, a flush size of 1026 and records of 100 bytes give (1026 - 26) / 100 + 1 = 11. The
    // ten extra records make sure the second file is not empty.
    const int records = (kCarLogFlushBytes - 26) / perRecord + 1;
    for (int i = 0; i < records + 10; ++i)
        FS_fileWrite(makeRecord(1, 100, i, 0, 1, payload));
    // FS_flushAll writes out whatever is still buffered, so the second file holds the overflow.
    FS_flushAll();
    const std::vector<std::string> files = internalFiles();
    ASSERT_EQ(files.size(), 2u);
    for (const std::string& file : files) {
        const std::string bytes = readFile(file);
        EXPECT_LE(bytes.size(), static_cast<size_t>(kCarLogBufferBytes));
        // Each file is the 26-byte header followed by whole records, so no record is split between
        // the two files.
        EXPECT_EQ(bytes.size(), 26u + countOf(bytes) * static_cast<size_t>(perRecord));
    }
    // Across both files every record written is found, none lost at the file boundary.
    EXPECT_EQ(recordsIn(files), static_cast<uint32_t>(records + 10));
}

// Each case sets the policy's vehicle key and owner and the SD state. It then checks both what
// FS_carLogTargets reports and where one record actually lands.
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
        // The internal data folder and every folder on the card are emptied, so each case counts
        // only the files it wrote itself.
        std::filesystem::remove_all(host("./data"));
        std::filesystem::create_directories(host("./data"));
        std::filesystem::remove_all(host("/media/mmc-mmcblk1p1/20261212"));
        for (const auto& entry : std::filesystem::directory_iterator(host("/media/mmc-mmcblk1p1")))
            if (entry.is_directory())
                std::filesystem::remove_all(entry.path());
        // Resetting storage clears the engine's targets, open files and stats from the previous
        // case.
        FS_resetStorage();
        EnginePolicy policy = basicPolicy();
        policy.vehicleKey = c.vehicleKey;
        policy.policyOwner = c.owner;
        enginePolicy_set(policy);
        // The internal-only state is set first, so the case whose state is no valid mode shows
        // that the earlier mode is kept rather than replaced.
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
        // With neither target, the record is not kept anywhere and is counted as dropped.
        if (!c.internal && !c.sd) {
            EXPECT_EQ(FS_getStats().droppedNoTarget, 1u);
        }
    }
}

// Three write-outs go to one SD file that keeps growing, while each write-out makes a new internal
// file.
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
    // All 15 records, five per write-out, are in the one card file.
    EXPECT_EQ(countOf(readFile(sd[0])), 15u);
    EXPECT_EQ(internalFiles().size(), 3u);
    EXPECT_EQ(FIELD(m_status->eventFlags[15]), 1);
    EXPECT_EQ(FIELD(m_status->eventFlags[7]), 1);
    // The status counts three saved files, one per write-out.
    EXPECT_EQ(FIELD(m_status->savedFiles), 3u);
}

// The name the first write-out would take is made in advance and filled by a foreign file. The
// write-out must leave that file alone and still write its record.
TEST_F(Storage, ANameClashMovesToTheNextCounter)
{
    const int64_t saveTime = 0;
    char path[129];
    ASSERT_EQ(FS_genSaveFileName(1, 0, &saveTime, 0, path, 0), 0);
    writeFile(host(path), "someone else's file");
    FS_fileWrite(makeRecord(1, 100, 0, 0, 1, {1}));
    FS_flushAll();
    EXPECT_EQ(readFile(host(path)), "someone else's file");
    // Nothing stays pending after the clash; the record went to another name.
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
    // The generated name ends in a zero counter, the first one a fresh card file takes.
    ASSERT_EQ(FS_genSaveFileName(CARLOG_CAN, 1, &saveTime, 0, taken, 0), 0);
    const std::string first = "_00000000_CAN.bin";
    ASSERT_TRUE(endsWith(taken, first));
    // The placed file is a genuine car log of the same type, so its content does not give it away
    // as foreign.
    const std::string placed = carLogFile(CARLOG_CAN, 5, 5);
    writeFile(host(taken), placed);
    // Clearing the log makes the log counts below start from this point.
    clearLog();
    for (uint32_t id = 1; id <= 3; ++id)
        FS_fileWrite(makeRecord(CARLOG_CAN, 100, id, 0, id, {1}));
    FS_flushAll();
    EXPECT_EQ(readFile(host(taken)), placed);
    // The next name keeps the same prefix and differs only in the counter, which goes from
    // 00000000 to 00000001.
    const std::string next = std::string(taken, std::strlen(taken) - first.size()) + "_00000001_CAN.bin";
    std::vector<std::string> names;
    for (const std::string& file : filesIn(host("/media/mmc-mmcblk1p1"), ".bin"))
        names.push_back(std::filesystem::path(file).filename());
    // Exactly the foreign file and the new one are on the card, and no third name was tried.
    EXPECT_EQ(names, (std::vector<std::string>{std::filesystem::path(taken).filename(),
                                               std::filesystem::path(next).filename()}));
    EXPECT_EQ(countOf(readFile(host(next))), 3u);
    EXPECT_EQ(logCount("name in use"), 1);
    EXPECT_TRUE(logged(std::string("): name in use, next counter (") + taken + ")"));
    EXPECT_TRUE(everyLineHasItsRow(printedLog()));
}

// A type-2 record with no first-PID table set still gets a file. The 128 table bytes after the
// 26-byte header are filled with 0xFF.
TEST_F(Storage, CxcpWithoutFirstPidTableIsKeptWithAnFFTable)
{
    FS_fileWrite(makeRecord(2, 100, 0, 3, 0x7E8, {1, 2, 3}));
    FS_flushAll();
    const std::vector<std::string> files = internalFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::string bytes = readFile(files[0]);
    // 26 header bytes plus the 128-byte table make 154. The one record with three payload bytes
    // takes the remaining 14.
    ASSERT_EQ(bytes.size(), 154u + 14u);
    EXPECT_EQ(bytes.substr(26, 128), std::string(128, '\xFF'));
    EXPECT_TRUE(logged("FirstPid is NULL"));
}

TEST_F(Storage, CxcpWriteOutCarriesTheFirstPidTableAndSendsItToTheLiveView)
{
    // The queue is emptied first, so the only command popped below comes from this write-out.
    visual_clearQueue();
    uint8_t table[128];
    for (int i = 0; i < 128; ++i)
        table[i] = static_cast<uint8_t>(i);
    // The table is handed over as a pointer cast to SysValue. Its bytes 0..127 make every position
    // checkable.
    mhSys_setValue(SYSVAL_FIRST_PID, 0, reinterpret_cast<SysValue>(table));
    FS_fileWrite(makeRecord(2, 100, 0, 3, 0x7E8, {1, 2, 3}));
    FS_flushAll();
    const std::vector<std::string> files = internalFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(readFile(files[0]).substr(26, 128), std::string(reinterpret_cast<char*>(table), 128));
    VISUAL_COMMAND_s command{};
    // The write-out also posts command 12 with a 128-byte copy of the table. The popped command
    // owns that copy, which is why the test frees it.
    ASSERT_EQ(visual_popQueue(&command), 1);
    EXPECT_EQ(command.command, 12);
    EXPECT_EQ(command.length, 128);
    EXPECT_EQ(std::memcmp(command.data, table, 128), 0);
    std::free(command.data);
}
