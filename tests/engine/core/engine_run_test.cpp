// A headless engine run: the simulated CAN traffic goes through the hub, the
// storage queues and the car-log encoder into internal and SD-card files,
// which an independent reader (Python, written from the file format alone)
// checks; an SD file is then compressed and checked with gzip and zcat.

#include "engine_test_support.h"
#include "support/log_lines.h"

#include "engine/measure/scripted_ecus.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

using namespace zav::test;

class EngineRun : public EngineTest {
protected:
    static QJsonObject readCarLogs(const std::vector<std::string>& files)
    {
        return zav::test::readCarLogs(files, {"--vehicle-key", "1234", "--can-channel0"});
    }
    static int64_t records(const QJsonObject& result, int type, int channel)
    {
        return carLogRecords(result, type, channel);
    }
    // Hands the storage ten CAN records stamped at the session base, as the
    // hub stores them, with no traffic task running.
    static void storeTenCanRecords()
    {
        int64_t base = 0;
        int64_t tick = 0;
        mhCan_getBaseTime(&base, &tick);
        for (int i = 0; i < 10; ++i)
            FS_fileWrite(makeRecord(1, static_cast<uint32_t>(base), i, 0, 1 + i, {1, 2}));
    }
    // Starts the engine on the basic policy with that vehicle key and that
    // storage mode, where only the stop writes: no save pass runs, and the
    // framework task and the monitor never start.
    static void startWhereOnlyTheStopWrites(const std::string& vehicleKey, int storageMode)
    {
        enginePolicy_setLoader([vehicleKey](const std::string&, EnginePolicy* out) {
            *out = basicPolicy();
            out->vehicleKey = vehicleKey;
            return true;
        });
        EngineOptions options;
        options.savePassIntervalMs = 100000;
        options.startDelayMs = 100000;
        options.startCanSim = false;
        options.storageMode = storageMode;
        engine_startWith(options);
    }
};

TEST_F(EngineRun, SimulatedTrafficReachesInternalAndSdFilesComplete)
{
    insertSdCard();
    mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 1);
    enginePolicy_setLoader([](const std::string&, EnginePolicy* out) {
        *out = basicPolicy();
        out->vehicleKey = "1234";
        return true;
    });
    EngineOptions options;
    options.savePassIntervalMs = 20;
    options.maxBufferAgeMs = 150;
    options.canSimPeriodUs = 100;
    options.startDelayMs = 0;
    options.compressPollMs = 10;
    ASSERT_EQ(engine_startWith(options), 0);
    sleepUntil([] { return CanSim_framesGenerated() >= 6000; });  // the checks below say what came
    engine_stop();

    const uint64_t generated = CanSim_framesGenerated();
    ASSERT_GE(generated, 6000u);
    // The traffic counts identifiers 1 to 2,048; the hub refuses 2,048 on every
    // lap, counts each refusal and logs the first one as it is.
    const auto refused = static_cast<int64_t>(mhCan_refusedCount());
    EXPECT_EQ(static_cast<uint64_t>(refused), generated / 2048);
    EXPECT_EQ(logCount("mhCan_getType_br(250) ch(0) id(2048)"), 1);

    const std::vector<std::string> internal = filesIn(host("./data"), ".bin");
    const std::vector<std::string> sd = filesIn(host("/media/mmc-mmcblk1p1"), ".bin");
    ASSERT_FALSE(internal.empty());
    ASSERT_FALSE(sd.empty());
    const QJsonObject internalResult = readCarLogs(internal);
    const QJsonObject sdResult = readCarLogs(sd);
    EXPECT_TRUE(internalResult["errors"].toArray().isEmpty())
        << QJsonDocument(internalResult["errors"].toArray()).toJson().toStdString();
    EXPECT_TRUE(sdResult["errors"].toArray().isEmpty())
        << QJsonDocument(sdResult["errors"].toArray()).toJson().toStdString();
    // Every generated frame is in the files, or was refused and counted;
    // beside them the demo power module's frames of channel 5.
    EXPECT_EQ(records(internalResult, 1, 0) + refused, static_cast<int64_t>(generated));
    EXPECT_EQ(records(sdResult, 1, 0) + refused, static_cast<int64_t>(generated));
    EXPECT_GT(records(internalResult, 1, kDemoPowerChannel), 0);
    EXPECT_EQ(records(sdResult, 1, kDemoPowerChannel), records(internalResult, 1, kDemoPowerChannel));
    EXPECT_EQ(FS_getStats().droppedQueueFull, 0u);

    // Compress an SD file as the roll-over would, and check the archive.
    const std::string sdFile = sd.front();
    const std::string original = readFile(sdFile);
    const std::string root = zav::platform::DevicePaths::root();
    ASSERT_EQ(sdFile.rfind(root, 0), 0u);
    ASSERT_EQ(Comp_makeCompressFile(sdFile.substr(root.size()).c_str()), 0);
    QProcess gzip;
    gzip.start("gzip", {"-t", QString::fromStdString(sdFile + ".gz")});
    ASSERT_TRUE(gzip.waitForFinished(kEventWaitMs));
    EXPECT_EQ(gzip.exitCode(), 0);
    QProcess zcat;
    zcat.start("zcat", {QString::fromStdString(sdFile + ".gz")});
    ASSERT_TRUE(zcat.waitForFinished(kEventWaitMs));
    EXPECT_EQ(zcat.readAllStandardOutput().toStdString(), original);
}

TEST_F(EngineRun, StopWritesOutEverythingQueuedIncludingTheReorderWindow)
{
    enginePolicy_setLoader([](const std::string&, EnginePolicy* out) {
        *out = basicPolicy();
        return true;
    });
    EngineOptions options;
    options.savePassIntervalMs = 100000;  // no pass runs: only the stop writes
    options.startDelayMs = 0;
    options.startCanSim = false;
    engine_startWith(options);
    for (int i = 0; i < 500; ++i)
        FS_fileWrite(makeRecord(1, 100, i, 0, 1 + i, {1, 2}));
    engine_stop();
    uint32_t total = 0;
    for (const std::string& file : filesIn(host("./data"), ".bin"))
        total += byteOrder_be32(reinterpret_cast<const uint8_t*>(readFile(file).data()) + 6);
    EXPECT_EQ(total, 500u);
}

// What reaches the framework task's queue after the task stopped (the bus
// runs on after it, so that the applications' stop frames are stored) is
// freed by the stop: nothing is left for a next start, and no block leaks.
TEST_F(EngineRun, AStopEmptiesTheFrameworkTasksQueue)
{
    EngineOptions options;
    options.startDelayMs = 0;
    options.startCanSim = false;
    options.startFramework = false;  // nothing takes what is posted
    ASSERT_EQ(engine_startWith(options), 0);
    for (int type : {CARLOG_CXCP, CARLOG_DIAG}) {
        void* frame = std::malloc(15);
        std::memset(frame, 0, 15);
        KelpTask_postData(KELP_MODULE_APP_DATA, type, frame, 15);
    }
    KelpTask_postData(KELP_MODULE_VIEWER, EVENT_POWER_START, nullptr, 0);
    engine_stop();
    KELP_COMMAND_s left{};
    EXPECT_EQ(KelpTask_pop(&left), 0u);
}

// A session stopped before the framework task and the command link are up
// (a stop 0.5 s after the start): its files carry this boot's count, which
// the viewer writes just after it starts the engine, and go where the
// viewer's storage mode, given at the start, sends them.
TEST_F(EngineRun, AStopInTheFirstSecondsNamesItsFilesByThisBootAndWritesTheCardToo)
{
    writeFile(host("./rootCount.txt"), "40");
    insertSdCard();
    startWhereOnlyTheStopWrites("1234", 1);
    writeFile(host("./rootCount.txt"), "41");
    storeTenCanRecords();
    engine_stop();
    const std::vector<std::string> internal = filesIn(host("./data"), ".bin");
    const std::vector<std::string> card = filesIn(host("/media/mmc-mmcblk1p1"), ".bin");
    ASSERT_FALSE(internal.empty());
    ASSERT_EQ(card.size(), internal.size());
    std::vector<std::string> files = internal;
    files.insert(files.end(), card.begin(), card.end());
    for (const std::string& file : files)
        EXPECT_EQ(std::filesystem::path(file).filename().string().rfind("00041_", 0), 0u) << file;
    const QJsonObject result = readCarLogs(files);
    EXPECT_EQ(carLogErrors(result), "");
    EXPECT_EQ(records(result, 1, 0), 2 * 10);
}

// A storage mode the engine cannot store by (a damaged setting handed to
// the start) is refused with a line: the mode in force stays, and the
// records go where it sends them.
TEST_F(EngineRun, AStartRefusesAStorageModeItCannotStoreBy)
{
    mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 0);
    startWhereOnlyTheStopWrites("1234", 2);
    EXPECT_EQ(mhSys_getValue(SYSVAL_SDCARD_STATE, 0), 0);
    storeTenCanRecords();
    engine_stop();
    EXPECT_EQ(logCount("engine_start: storage mode 2 refused: the mode in force stays"), 1);
    EXPECT_TRUE(zav::test::everyLineHasItsRow(printedLog()));
    const QJsonObject result = readCarLogs(filesIn(host("./data"), ".bin"));
    EXPECT_EQ(carLogErrors(result), "");
    EXPECT_EQ(records(result, 1, 0), 10);
}

// A card in and switched on at the start is wanted from the start: pulled
// before the data-saving task's first pass (here none runs) and still away at
// the stop, it has the stop's write-out wait for it, and the stop gives that
// up in a line and counts it in its totals; internal storage has it all.
TEST_F(EngineRun, ACardPulledBeforeTheFirstPassIsToldWhatItMisses)
{
    insertSdCard();
    startWhereOnlyTheStopWrites("1234", 1);
    // The card goes; the viewer switches it off.
    std::filesystem::create_directories(host("/dev"));
    std::filesystem::rename(host("/media/mmc-mmcblk1p1"), host("/dev/mmcblk1p1"));
    mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 0);
    storeTenCanRecords();
    engine_stop();
    EXPECT_EQ(records(readCarLogs(filesIn(host("./data"), ".bin")), 1, 0), 10);
    EXPECT_TRUE(filesIn(host("/dev/mmcblk1p1"), ".bin").empty());
    EXPECT_EQ(FS_getStats().cardMissed, 10u);
    EXPECT_EQ(logCount("the SD card misses 10 records of type 1 (the engine stops)"), 1);
    // The other totals count what this process's earlier cases dropped too.
    EXPECT_EQ(logCount("engine_stop: dropped 0 records, "), 1);
    EXPECT_EQ(logCount(" live-view frames; the SD card misses 10 records"), 1);
}

// With no policy in force (vehicle key 0) nothing is stored anywhere: the
// card, in and switched on from the start, misses the stop's write-out like
// any medium, and the stop's totals say that no medium got those records.
TEST_F(EngineRun, WithNoPolicyTheStopsTotalsSayNoMediumGotWhatTheCardMisses)
{
    insertSdCard();
    startWhereOnlyTheStopWrites("0", 1);
    storeTenCanRecords();
    engine_stop();
    EXPECT_TRUE(filesIn(host("./data"), ".bin").empty());
    EXPECT_TRUE(filesIn(host("/media/mmc-mmcblk1p1"), ".bin").empty());
    EXPECT_EQ(logCount("): the SD card misses 10 records of type 1 (no storage target)"), 1);
    EXPECT_EQ(logCount("): this run the SD card misses 10 records of type 1 (not stored anywhere)"), 1);
    EXPECT_EQ(logCount(" live-view frames; the SD card misses 10 records (not stored anywhere)"), 1);
}

// The reader the runs above rely on finds a car log whose time goes back,
// within a file and from one file of a session to the next (in the order the
// names' file counters give, whatever the order it is given the files in),
// and lets a new session start lower.
TEST_F(EngineRun, CarLogReaderFindsTimeGoingBack)
{
    struct File {
        int counter;
        uint32_t start;               // session base, seconds
        std::vector<uint32_t> times;  // record times, 50 us units
    };
    struct Case {
        const char* name;
        std::vector<File> files;
        const char* error;  // a part of the one error expected, or "" for none
    };
    const Case cases[] = {
        {"in order", {{1, 1000, {10, 20}}, {2, 1000, {20, 30}}}, ""},
        {"back within a file", {{1, 1000, {10, 5}}}, "time goes back at record 1 (5 < 10)"},
        {"back from the file before", {{1, 1000, {10, 30}}, {2, 1000, {20}}}, "time goes back from"},
        {"back, files given out of order", {{10, 1000, {20}}, {9, 1000, {10, 30}}}, "time goes back from"},
        {"a new session", {{1, 1000, {10, 30}}, {2, 1001, {20}}}, ""},
    };
    int folder = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> paths;
        for (const File& file : c.files) {
            std::string bytes(26, '\0');
            auto* header = reinterpret_cast<uint8_t*>(bytes.data());
            byteOrder_putBe32(header, 1234);
            byteOrder_putBe32(header + 6, static_cast<uint32_t>(file.times.size()));
            byteOrder_putBe32(header + 21, file.start);
            header[25] = CARLOG_CAN;
            for (uint32_t time : file.times) {
                uint8_t record[11 + 8] = {8};
                byteOrder_putBe32(record + 1, time);
                byteOrder_putBe32(record + 7, 0x123);
                bytes.append(reinterpret_cast<const char*>(record), sizeof record);
            }
            char name[64];
            std::snprintf(name, sizeof name, "00001_20240101_000000_0007_%08d_CAN.bin", file.counter);
            paths.push_back(host("./reader/" + std::to_string(folder)) + "/" + name);
            writeFile(paths.back(), bytes);
        }
        ++folder;
        const QJsonObject result = zav::test::readCarLogs(paths, {"--vehicle-key", "1234"});
        const QJsonArray errors = result["errors"].toArray();
        if (*c.error == '\0') {
            EXPECT_TRUE(errors.isEmpty()) << carLogErrors(result);
        } else {
            ASSERT_EQ(errors.size(), 1) << carLogErrors(result);
            EXPECT_NE(errors[0].toString().toStdString().find(c.error), std::string::npos) << carLogErrors(result);
        }
    }
}

// The reader's --can-channel0 check takes what the demo puts into its CAN
// log, and nothing else: the simulated traffic, the power module's load
// message, and the measurement and reprogramming exchanges' frames on their
// channels (an ECU's answer that comes after its application stopped, and a
// reprogramming run, are plain CAN, since the policy collects those channels
// in full).
TEST_F(EngineRun, CarLogReaderTakesTheDemosOwnCanTrafficOnly)
{
    struct Case {
        const char* name;
        int channel;
        int info;
        uint32_t id;
        int length;
        bool taken;
    };
    const Case cases[] = {
        {"simulated traffic", 0, 0, 0x123, 8, true},
        {"power module's load message", kDemoPowerChannel, 1, 0x1001, 64, true},
        {"XCP answer after its application stopped", kDemoCcpChannel, 0, 0x711, 8, true},
        {"OBD-II answer after its application stopped", kDemoDiagChannel, 0, 0x7E8, 8, true},
        {"reprogramming run's request", kDemoDiagChannel, 0, 0x6F0, 8, true},
        {"reprogramming run's answer", kDemoDiagChannel, 0, 0x6F8, 8, true},
        {"reprogramming identifier on the CCP channel", kDemoCcpChannel, 0, 0x6F8, 8, false},
        {"identifier 2048 on channel 0", 0, 0, 2048, 8, false},
        {"a frame outside the exchanges on the CCP channel", kDemoCcpChannel, 0, 0x123, 8, false},
        {"an exchange's identifier on another channel", 3, 0, 0x711, 8, false},
        {"an extended frame on the diagnostic channel", kDemoDiagChannel, 1, 0x7E8, 8, false},
    };
    std::vector<std::string> paths;
    for (const Case& c : cases) {
        std::string bytes(26, '\0');
        CarLogHeader header{};
        header.vehicleKey = 1234;
        header.recordCount = 1;
        header.dataType = CARLOG_CAN;
        FS_encodeHeader(reinterpret_cast<uint8_t*>(bytes.data()), header);
        S_CANDATA_BASE* record = makeRecord(CARLOG_CAN, 0, 0, c.channel, c.id,
                                            std::vector<uint8_t>(static_cast<size_t>(c.length)), c.info);
        std::string encoded(static_cast<size_t>(FS_encodedSize(c.length)), '\0');
        FS_encodeRecord(reinterpret_cast<uint8_t*>(encoded.data()), record);
        FS_freeRecord(record);
        // One folder per case: each file a session of its own.
        paths.push_back(host("./reader/" + std::to_string(paths.size())) +
                        "/00001_20240101_000000_0007_00000001_CAN.bin");
        writeFile(paths.back(), bytes + encoded);
    }
    const std::string errors = carLogErrors(readCarLogs(paths));
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(errors.find(paths[i] + ": record 0 on channel") == std::string::npos, cases[i].taken)
            << cases[i].name << "\n"
            << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 5);
}
