// A power cut at any write of a write-out, and a card put in with files a
// cut left: the next start (or pass) leaves every car log whole.

#include "data_save_fixtures.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

using namespace zav::test;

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
