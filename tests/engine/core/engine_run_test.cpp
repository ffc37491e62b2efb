// A headless engine run: the simulated CAN traffic goes through the hub, the
// storage queues and the car-log encoder into internal and SD-card files,
// which an independent reader (Python, written from the file format alone)
// checks; an SD file is then compressed and checked with gzip and zcat.

#include "engine_test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <chrono>
#include <thread>

using namespace zav::test;

class EngineRun : public EngineTest {
protected:
    static QJsonObject readCarLogs(const std::vector<std::string>& files)
    {
        QFile script(QStringLiteral(ZAV_TEST_DATA_DIR "/carlog_reader.py"));
        EXPECT_TRUE(script.open(QIODevice::ReadOnly));
        QStringList args{"--vehicle-key", "1234", "--can-channel0"};
        for (const std::string& file : files)
            args << QString::fromStdString(file);
        bool ok = false;
        const QString output = runPython(QString::fromUtf8(script.readAll()), args, &ok);
        EXPECT_TRUE(ok) << output.toStdString();
        return QJsonDocument::fromJson(output.toUtf8()).object();
    }
    // The records of one data type on one channel.
    static int64_t records(const QJsonObject& result, int type, int channel)
    {
        int64_t total = 0;
        for (const QJsonValue& file : result["files"].toArray())
            if (file.toObject()["type"].toInt() == type)
                total += file.toObject()["channels"].toObject()[QString::number(channel)].toInt();
        return total;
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
    for (int i = 0; i < 20000 && CanSim_framesGenerated() < 6000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
    ASSERT_TRUE(gzip.waitForFinished(60000));
    EXPECT_EQ(gzip.exitCode(), 0);
    QProcess zcat;
    zcat.start("zcat", {QString::fromStdString(sdFile + ".gz")});
    ASSERT_TRUE(zcat.waitForFinished(60000));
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
