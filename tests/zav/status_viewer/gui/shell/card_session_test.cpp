// The SD card while the product runs: the viewer with the real engine in
// this process, the card pulled and put back by scripts/sdcard.sh as a user
// of a desktop run does. The card gets every record internal storage gets,
// or each one it misses is told and counted; no file of the card is lost.
#include "running_product_support.h"

#include "gui/settings/cwpagesetting.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/shellservices.h"
#include "links/deliveruserdata.h"
#include "services/orva.h"
#include "services/sdcard.h"
#include "support/test_support.h"
#include "engine/core/kelp_task.h"
#include "engine/core/sys_values.h"
#include "engine/monitor/monitor_task.h"
#include "engine/storage/car_log.h"
#include "engine/storage/data_save.h"
#include "platform/device_paths.h"
#include "common/byte_order.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using running_product::carLogs;
using running_product::expectDemoCarLogsRead;
using running_product::prepareDemoRoot;
using running_product::ProductLines;
using running_product::quickEngineServices;
using zav::test::kEventWaitMs;

namespace {

// scripts/sdcard.sh insert or eject on this test's device root, as a user
// of a desktop run pulls and puts back the card.
bool runSdCardScript(const QString& action)
{
    QProcess script;
    script.start(QStringLiteral("bash"), {QStringLiteral(ZAV_SOURCE_DIR "/scripts/sdcard.sh"), action,
                                          QString::fromStdString(zav::platform::DevicePaths::root())});
    return script.waitForFinished(kEventWaitMs) && script.exitStatus() == QProcess::NormalExit &&
           script.exitCode() == 0;
}

// The engine's end of the command link (this process holds both ends): the
// one socket connected to the viewer's command port; -1 when there is none
// or more than one.
int enginesCommandSocket(quint16 commandPort)
{
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds)
        return -1;
    int found = -1;
    int count = 0;
    while (const dirent* entry = ::readdir(fds)) {
        const int fd = std::atoi(entry->d_name);
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        if (entry->d_name[0] == '.' || ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
            peer.sin_family != AF_INET || ntohs(peer.sin_port) != commandPort)
            continue;
        found = fd;
        ++count;
    }
    ::closedir(fds);
    return count == 1 ? found : -1;
}

// The engine's command monitor drops its link as a receive error or a close
// on its side makes it: its end stops receiving, and it closes that socket
// without reading anything more from it. Back once it has left the
// connection, with no event of the viewer's handled meanwhile: the viewer
// still takes the link for up, so the next frame it writes is lost.
bool dropTheEnginesCommandLink()
{
    const int socket = enginesCommandSocket(ORVA::getInstance()->commandLink()->serverPort());
    if (socket < 0 || ::shutdown(socket, SHUT_RD) != 0)
        return false;
    return zav::test::sleepUntil([] { return !MonitorTask_connected(); });
}

// The records of the car logs in files (in the name order carLogs gives),
// per data type: the bytes after each file's header, as the encoder wrote
// them. A card file holds, after its header, the records of every write-out
// appended to it; internal storage holds a file per write-out.
QMap<int, QByteArray> recordsByType(const QStringList& files)
{
    QMap<int, QByteArray> records;
    for (const QString& path : files) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray bytes = file.readAll();
        if (bytes.size() < kCarLogHeaderBytes) {
            ADD_FAILURE() << path.toStdString() << " is shorter than a header";
            continue;
        }
        const int type = quint8(bytes[25]);
        records[type] += bytes.mid(FS_headerBytes(type));  // the CXCP header carries the first-PID table
    }
    return records;
}

// The card's car logs, by their paths inside the card.
QStringList cardLogs(const QString& card)
{
    QStringList names;
    for (const QString& file : carLogs(card))
        names << QDir(card).relativeFilePath(file);
    return names;
}

// Every user file byte for byte, and every car log seen before, on the card
// whose files are in folder.
void expectCardKeeps(const QString& folder, const QMap<QString, QByteArray>& userFiles, const QStringList& logs)
{
    for (auto it = userFiles.cbegin(); it != userFiles.cend(); ++it) {
        QFile file(folder + QLatin1Char('/') + it.key());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly) && file.readAll() == it.value()) << it.key().toStdString();
    }
    for (const QString& log : logs)
        EXPECT_TRUE(QFileInfo(folder + QLatin1Char('/') + log).isFile()) << log.toStdString();
}

// Records per data type in car logs, by their headers' counts.
QMap<int, qint64> recordCounts(const QStringList& files)
{
    QMap<int, qint64> counts;
    for (const QString& path : files) {
        QFile file(path);
        const QByteArray header = file.open(QIODevice::ReadOnly) ? file.read(kCarLogHeaderBytes) : QByteArray();
        if (header.size() < kCarLogHeaderBytes) {
            ADD_FAILURE() << path.toStdString() << " is shorter than a header";
            continue;
        }
        counts[quint8(header[25])] += byteOrder_be32(reinterpret_cast<const uint8_t*>(header.constData()) + 6);
    }
    return counts;
}

}  // namespace

// The card in at the launch with the storage setting naming it, the engine's
// passes made by the test (no timed pass runs: each comes from
// passesUntil), a write-out at every pass: a card test holds every step it
// needs.
class CardSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(prepareDemoRoot());
        QDir(data).removeRecursively();
        QDir(sdcard::standIn::cardFolder()).removeRecursively();
        QDir(sdcard::mountPoint()).removeRecursively();
        ASSERT_TRUE(runSdCardScript(QStringLiteral("insert")));
        ORVA::updateSetting(OrvaKey::kGroupOrva, OrvaKey::Storage, 1);
    }
    void TearDown() override
    {
        if (ORVA::isSDCardMounted()) {
            EXPECT_TRUE(runSdCardScript(QStringLiteral("eject")));
        }
    }

    // Starts the engine as the product does, with short intervals.
    static int startEngine()
    {
        bindEngineLinks();
        EngineOptions options = standardEngineOptions();
        options.startDelayMs = 200;
        options.savePassIntervalMs = 24 * 3600 * 1000;
        options.maxBufferAgeMs = 100;
        options.canSimPeriodUs = 2000;
        return engine_startWith(options);
    }
    static ShellServices services()
    {
        ShellServices services;
        services.startEngine = [] { return startEngine(); };
        return services;
    }
    // Passes of the data-saving task, one per look, until done() holds.
    static bool passesUntil(const std::function<bool()>& done)
    {
        return QTest::qWaitFor(
            [&] {
                DataSave_wake();
                return done();
            },
            kEventWaitMs);
    }
    // Passes that make n more internal write-outs.
    bool writeOuts(int n) const
    {
        const qsizetype before = carLogs(data).size();
        return passesUntil([&] { return carLogs(data).size() >= before + n; });
    }
    static SysValue storageMode() { return mhSys_getValue(SYSVAL_SDCARD_STATE, 0); }
    QStringList card() const { return carLogs(sdcard::mountPoint()); }

    // After the engine's stop: the card holds every record internal storage
    // holds, each type's count the same, and the reader accepts both.
    void expectTheCardHoldsEveryRecord()
    {
        const QStringList onCard = card();
        const QStringList internal = carLogs(data);
        ASSERT_FALSE(onCard.isEmpty());
        expectDemoCarLogsRead(onCard);
        expectDemoCarLogsRead(internal);
        const QMap<int, QByteArray> cardRecords = recordsByType(onCard);
        const QMap<int, QByteArray> internalRecords = recordsByType(internal);
        EXPECT_EQ(cardRecords.keys(), internalRecords.keys());
        for (auto it = internalRecords.begin(); it != internalRecords.end(); ++it) {
            SCOPED_TRACE(it.key());
            EXPECT_FALSE(it.value().isEmpty());
            EXPECT_EQ(cardRecords.value(it.key()).size(), it.value().size());
            EXPECT_TRUE(cardRecords.value(it.key()) == it.value())
                << "the card's records differ from internal storage's";
        }
        EXPECT_EQ(lines.engineCount(QStringLiteral("the SD card misses")), 0);
    }

    const QString data = QString::fromStdString(zav::platform::DevicePaths::workDir()) + QStringLiteral("/data");
    ProductLines lines;
};

// The card is in at the start and the storage setting names it; it is pulled
// (scripts/sdcard.sh) before the data-saving task's first pass, a write-out is
// made while it is away, and it is put back. Once the viewer has switched it
// on again it gets what waited for it. Then it is pulled and put back
// between two of the engine's looks, with a write-out at the look between:
// the viewer switches the card off for the pull (the engine takes the
// command), its display tick is held, the card is put back, and the engine
// writes out while the card is in and not switched on again. That look sees
// a pull, not the user's "no card": the write-out waits for the viewer's
// tick to switch the card on. The engine's command monitor drops its link
// right then, and the tick's switch-on is written to the connection it left:
// lost. The monitor connects again, and the new connection brings the
// storage mode the settings hold, so the card is switched on again (the
// engine's passes wait for that here). At the end the card holds every record internal storage holds, in
// the same order, and the monitor's lines of the broken link have their
// rows.
TEST_F(CardSession, APullBeforeTheFirstPassAndOneWithinALookCostNoRecord)
{
    ScopedShellServices scoped(services());
    {
        MainWindow window(nullptr, MainWindowOptions{0});
        window.show();
        ASSERT_EQ(window.currentPage(), PAGE_MENU);
        ASSERT_TRUE(engine_running());
        ASSERT_TRUE(runSdCardScript(QStringLiteral("eject")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return storageMode() == 0; }, kEventWaitMs)) << "the viewer switched it off";
        ASSERT_TRUE(passesUntil([&] { return !carLogs(data).isEmpty(); })) << "a write-out while the card is away";
        ASSERT_TRUE(runSdCardScript(QStringLiteral("insert")));
        ASSERT_TRUE(passesUntil([&] { return storageMode() == 1; })) << "the viewer switched it on again";
        EXPECT_TRUE(passesUntil([&] { return !card().isEmpty(); }));

        ASSERT_TRUE(runSdCardScript(QStringLiteral("eject")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return storageMode() == 0; }, kEventWaitMs)) << "the viewer switched it off";
        window.displayTimer()->stop();  // the viewer's next look waits
        ASSERT_TRUE(runSdCardScript(QStringLiteral("insert")));
        ASSERT_TRUE(writeOuts(1)) << "a write-out while the card is in and not switched on";
        EXPECT_EQ(storageMode(), 0);
        EXPECT_EQ(lines.engineCount(QStringLiteral("the SD card misses")), 0);
        ASSERT_TRUE(dropTheEnginesCommandLink());
        // The tick's look at the card: the switch-on goes to the dropped connection.
        auto* settings = qobject_cast<CWPageSetting*>(window.page(PAGE_SETTING));
        ASSERT_NE(settings, nullptr);
        settings->setStorageEnvSetting(true);
        EXPECT_EQ(ORVA::getSetting(OrvaKey::kGroupOrva, OrvaKey::Storage).toInt(), 1);
        window.displayTimer()->start();
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return MonitorTask_connected() && ORVA::getInstance()->commandLink()->isConnected(); }, kEventWaitMs))
            << "the monitor connected again";
        // No pass until the mode is there: the card's wait is not what is tried here.
        ASSERT_TRUE(QTest::qWaitFor([&] { return storageMode() == 1; }, kEventWaitMs))
            << "the new connection brought the mode";
        ASSERT_TRUE(writeOuts(2));
    }
    EXPECT_FALSE(engine_running());
    expectTheCardHoldsEveryRecord();
    EXPECT_EQ(lines.engineCount(QStringLiteral("MONITOR: Server closed")), 1);
    EXPECT_GE(lines.engineCount(QStringLiteral("MONITOR: retry socket connect")), 1);
    EXPECT_TRUE(lines.documented());
}

// The card is in at the product's launch with the storage setting naming it,
// and pulled before the engine starts: the engine's start is held until the
// viewer has switched the card off for the pull. The card stays wanted from
// the launch: the write-outs made while it is away wait for it, and once it
// is back and switched on it holds every record internal storage holds.
TEST_F(CardSession, ACardPulledBeforeTheEnginesStartIsWaitedFor)
{
    bool asked = false;
    ShellServices held;
    held.startEngine = [&asked] {
        asked = true;  // the test starts it below
        return 0;
    };
    ScopedShellServices scoped(held);
    {
        MainWindow window(nullptr, MainWindowOptions{0});
        window.show();
        ASSERT_TRUE(asked);
        ASSERT_FALSE(engine_running());
        ASSERT_TRUE(runSdCardScript(QStringLiteral("eject")));
        ASSERT_TRUE(QTest::qWaitFor([] { return ORVA::getSetting(OrvaKey::kGroupOrva, OrvaKey::Storage).toInt() == 0; },
                                    kEventWaitMs))
            << "the viewer switched the card off";
        ASSERT_EQ(startEngine(), 0);
        ASSERT_TRUE(engine_running());
        ASSERT_TRUE(writeOuts(6)) << "write-outs while the card is away";
        EXPECT_TRUE(card().isEmpty());
        ASSERT_TRUE(runSdCardScript(QStringLiteral("insert")));
        ASSERT_TRUE(passesUntil([&] { return storageMode() == 1; })) << "the viewer switched it on again";
        EXPECT_TRUE(passesUntil([&] { return !card().isEmpty(); }));
    }
    EXPECT_FALSE(engine_running());
    expectTheCardHoldsEveryRecord();
    EXPECT_TRUE(lines.documented());
}

// The card is not in at the launch. Once the engine runs it is put in, the
// viewer switches it on, and it is pulled again, all before the engine's
// data-saving task looks at it: no look ever sees it switched on. The
// viewer's switch-off for the pull tells the engine that the card was in
// and switched on, so the write-outs made while it is away wait for it, and
// once it is back and switched on it holds every record internal storage
// holds.
TEST_F(CardSession, ACardSwitchedOnAndPulledBeforeTheEngineLooksIsWaitedFor)
{
    ASSERT_TRUE(runSdCardScript(QStringLiteral("eject")));
    const auto pullsTold = [] { return mhSys_getValue(SYSVAL_SDCARD_STATE, SDCARD_STATE_WITH_PULLS) >> 8; };
    ScopedShellServices scoped(services());
    {
        MainWindow window(nullptr, MainWindowOptions{0});
        window.show();
        ASSERT_TRUE(engine_running());
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return MonitorTask_connected() && ORVA::getInstance()->commandLink()->isConnected(); }, kEventWaitMs))
            << "the command link is up";
        ASSERT_EQ(storageMode(), 0);
        const SysValue pullsBefore = pullsTold();
        ASSERT_TRUE(runSdCardScript(QStringLiteral("insert")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return storageMode() == 1; }, kEventWaitMs)) << "the viewer switched it on";
        ASSERT_TRUE(runSdCardScript(QStringLiteral("eject")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return pullsTold() > pullsBefore; }, kEventWaitMs))
            << "the viewer switched it off for the pull";
        ASSERT_TRUE(writeOuts(2)) << "write-outs while the card is away";
        EXPECT_GE(lines.engineCount(QStringLiteral("): the SD card is away; ")), 1);
        ASSERT_TRUE(runSdCardScript(QStringLiteral("insert")));
        ASSERT_TRUE(passesUntil([&] { return storageMode() == 1; })) << "the viewer switched it on again";
        EXPECT_TRUE(passesUntil([&] { return !card().isEmpty(); }));
    }
    EXPECT_FALSE(engine_running());
    expectTheCardHoldsEveryRecord();
    EXPECT_TRUE(lines.documented());
}

// What the card misses adds up, and nothing the logger writes goes after
// bytes it did not write. Someone lengthens a card log while the card is out
// (5,000 bytes of their own at its end): the file stays as it is, one line
// says so, and the next write-out of its type begins a new file. Then the
// user switches the card off on the settings page for a few write-outs and
// on again, and the card is pulled and never put back while many more
// write-outs are made (past the lines' limit). Every write-out the card does
// not get is told by type, the stop gives up what still waits with a line
// per type and tells each type's total, and the totals line counts them all:
// per type, what internal storage holds more than the card.
TEST_F(CardSession, TheStopCountsEveryRecordTheCardMisses)
{
    ScopedShellServices scoped(services());
    QString changed;
    QByteArray changedBytes;
    {
        MainWindow window(nullptr, MainWindowOptions{0});
        window.show();
        ASSERT_TRUE(engine_running());
        ASSERT_TRUE(passesUntil([&] { return !card().filter(QStringLiteral("_CAN.bin")).isEmpty(); }));
        ASSERT_TRUE(writeOuts(2));

        // The card is pulled and changed at a PC, away from the logger: no
        // write-out of the engine is under way meanwhile (one begun before
        // the pull would still reach the stand-in's card folder, and the
        // cut extension's marker beside it would make the put-back mend
        // the file).
        DataSave_hold();
        struct Release {
            ~Release() { DataSave_release(); }
        } release;
        ASSERT_TRUE(runSdCardScript(QStringLiteral("eject")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return storageMode() == 0; }, kEventWaitMs));
        const QStringList away = carLogs(sdcard::standIn::cardFolder()).filter(QStringLiteral("_CAN.bin"));
        ASSERT_EQ(away.size(), 1);
        QFile file(away.first());
        ASSERT_TRUE(file.open(QIODevice::Append));
        ASSERT_EQ(file.write(QByteArray(5000, 'x')), 5000);
        file.close();
        changed = QDir(sdcard::standIn::cardFolder()).relativeFilePath(away.first());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        changedBytes = file.readAll();
        DataSave_release();
        ASSERT_TRUE(writeOuts(1));
        ASSERT_TRUE(runSdCardScript(QStringLiteral("insert")));
        ASSERT_TRUE(passesUntil([&] { return storageMode() == 1; }));
        ASSERT_TRUE(writeOuts(2));
        EXPECT_EQ(lines.engineCount(QStringLiteral("the SD card misses")), 0);

        window.changePage(PAGE_SETTING);
        auto* storage = window.page(PAGE_SETTING)->findChild<QComboBox*>(QStringLiteral("cmbStorage"));
        ASSERT_NE(storage, nullptr);
        storage->setCurrentIndex(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return storageMode() == 0; }, kEventWaitMs));
        ASSERT_TRUE(writeOuts(8)) << "write-outs the card does not get";
        storage->setCurrentIndex(1);
        ASSERT_TRUE(passesUntil([&] { return storageMode() == 1; }));
        ASSERT_TRUE(writeOuts(4));
        ASSERT_TRUE(runSdCardScript(QStringLiteral("eject")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return storageMode() == 0; }, kEventWaitMs));
        ASSERT_TRUE(writeOuts(20)) << "write-outs that wait for the card until the stop";
    }
    EXPECT_FALSE(engine_running());
    ASSERT_TRUE(runSdCardScript(QStringLiteral("insert")));

    // The changed file as it was left, a new file for its type, every other
    // card file read whole.
    const QString changedPath = sdcard::mountPoint() + QLatin1Char('/') + changed;
    QFile file(changedPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == changedBytes) << "the changed file is left as it is";
    EXPECT_EQ(lines.engineCount(QStringLiteral(" the logger left it at: changed while the card was out: left as it is; "
                                               "this write-out of type 1 goes into a new file")),
              1);
    QStringList others = card();
    others.removeAll(changedPath);
    EXPECT_GE(others.filter(QStringLiteral("_CAN.bin")).size(), 1) << "a new file for the type";
    expectDemoCarLogsRead(others);

    const QMap<int, qint64> onCard = recordCounts(card());
    const QMap<int, qint64> internal = recordCounts(carLogs(data));
    qint64 total = 0;
    for (auto it = internal.begin(); it != internal.end(); ++it) {
        SCOPED_TRACE(it.key());
        const qint64 missing = it.value() - onCard.value(it.key());
        EXPECT_GE(missing, 0);
        total += missing;
        if (missing > 0) {
            EXPECT_EQ(lines.engineCount(QStringLiteral("): this run the SD card misses %1 %2 of type %3")
                                            .arg(missing)
                                            .arg(missing == 1 ? "record" : "records")
                                            .arg(it.key())),
                      1);
        }
    }
    EXPECT_GT(total, 0);
    EXPECT_EQ(lines.engineCount(QStringLiteral("; the SD card misses %1 records").arg(total)), 1)
        << lines.engineLines().filter(QStringLiteral("engine_stop")).join('\n').toStdString();
    EXPECT_GT(lines.engineCount(QStringLiteral(" (the card is switched off)")), 0);
    EXPECT_GT(lines.engineCount(QStringLiteral(" (the engine stops)")), 0);
    // What the limit held back is told: on a later line of the run, or at the stop.
    EXPECT_GE(lines.engineCount(QStringLiteral("more write-outs since the last line")) +
                  lines.engineLines()
                      .filter(QStringLiteral("the SD card misses"))
                      .filter(QStringLiteral("more since the last line"))
                      .size(),
              1);
    EXPECT_TRUE(lines.documented());
}

// Card pulls while the product runs and polls the card every display tick:
// first the mounted marker alone removed, then quick pulls and insertions by
// scripts/sdcard.sh. Not one file of the card is lost: the user's ECU
// package and notes stay byte for byte, and every car log of the session
// stays.
TEST(CardPulls, NeverCostAFileOfTheCard)
{
    ASSERT_NO_FATAL_FAILURE(prepareDemoRoot());
    const QString card = sdcard::standIn::cardFolder();
    const QString mount = sdcard::mountPoint();
    QByteArray package;
    for (int i = 0; i < 65536; ++i)
        package.append(char(i * 31 % 251));
    const QMap<QString, QByteArray> userFiles = {{QStringLiteral("ECU_PKG_0001.zip"), package},
                                                 {QStringLiteral("notes/lap2.txt"), "brake test, second lap\n"}};
    for (auto it = userFiles.cbegin(); it != userFiles.cend(); ++it) {
        QDir().mkpath(QFileInfo(card + QLatin1Char('/') + it.key()).absolutePath());
        QFile file(card + QLatin1Char('/') + it.key());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(it.value()) == it.value().size());
    }
    ASSERT_TRUE(runSdCardScript(QStringLiteral("insert")));

    ScopedShellServices scoped(quickEngineServices(500));
    ProductLines lines;
    const zav::test::MessageCapture& log = lines.viewer();
    QStringList logs;
    int pulls = 0;
    int ticks = 0;
    qsizetype unmounts = 0;
    {
        MainWindow window(nullptr, MainWindowOptions{0});
        window.show();
        ASSERT_TRUE(engine_running());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !carLogs(mount).isEmpty(); }, kEventWaitMs));

        // The marker alone removed: the card's files stay where they are
        // until the next display tick takes the card for pulled.
        logs = cardLogs(mount);
        ASSERT_TRUE(QFile::remove(mount + QLatin1Char('/') + QLatin1String(sdcard::kMountedMarker)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(mount); }, kEventWaitMs));
        expectCardKeeps(card, userFiles, logs);
        EXPECT_TRUE(log.contains(QStringLiteral("moved back to the card's place")))
            << log.lines().join('\n').toStdString();

        // Quick pulls and insertions by the script, at least 30 of them
        // over at least 60 display ticks, among them at least 3 that
        // unmounted the card. The tick runs every 50 ms here, to see many
        // pulls in a short test.
        ASSERT_TRUE(runSdCardScript(QStringLiteral("insert")));
        logs = cardLogs(mount);
        QObject::connect(window.displayTimer(), &QTimer::timeout, [&ticks] { ++ticks; });
        window.displayTimer()->setInterval(50);
        QTemporaryDir stopFolder;
        const QString stop = stopFolder.filePath(QStringLiteral("stop"));
        QProcess puller;  // one dot per pull and insertion
        puller.start(QStringLiteral("bash"),
                     {QStringLiteral("-c"),
                      QStringLiteral("while [ ! -e \"$1\" ]; do bash \"$2\" eject \"$3\" && bash \"$2\" insert \"$3\" "
                                     "|| exit 1; printf .; done"),
                      QStringLiteral("pulls"), stop, QStringLiteral(ZAV_SOURCE_DIR "/scripts/sdcard.sh"),
                      QString::fromStdString(zav::platform::DevicePaths::root())});
        ASSERT_TRUE(puller.waitForStarted(kEventWaitMs));
        const qsizetype unmountsBefore = log.lines().filter(QStringLiteral("unmount succeed")).size();
        // Each pull, tick and unmount is an event of its own: the limit of a
        // wait holds from one to the next.
        EXPECT_TRUE(zav::test::runEventsWhileProgressing(
            [&] {
                pulls += int(puller.readAllStandardOutput().count('.'));
                unmounts = log.lines().filter(QStringLiteral("unmount succeed")).size() - unmountsBefore;
                return (pulls >= 30 && ticks >= 60 && unmounts >= 3) || puller.state() == QProcess::NotRunning;
            },
            [&] { return pulls + ticks + int(unmounts); }))
            << pulls << " pulls, " << ticks << " ticks, " << unmounts << " unmounts";
        QFile stopFile(stop);
        EXPECT_TRUE(stopFile.open(QIODevice::WriteOnly));
        EXPECT_TRUE(QTest::qWaitFor([&] { return puller.state() == QProcess::NotRunning; }, kEventWaitMs));
        EXPECT_EQ(puller.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(puller.exitCode(), 0) << puller.readAllStandardError().constData();
        pulls += int(puller.readAllStandardOutput().count('.'));
    }
    EXPECT_FALSE(engine_running());
    std::printf("[ figure ] %d pulls and insertions by the script over %d display ticks, %lld of them unmounting\n",
                pulls, ticks, static_cast<long long>(unmounts));

    // Wherever the card is now, it holds everything; the other place nothing.
    const bool in = ORVA::isSDCardMounted();
    const QString folder = in ? mount : card;
    EXPECT_TRUE(QDir(in ? card : mount).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    expectCardKeeps(folder, userFiles, logs);
    // The card's car logs read back whole, each in time order, none holding
    // a record twice: a write-out cut by a pull is written whole at its retry.
    expectDemoCarLogsRead(carLogs(folder));
    EXPECT_TRUE(lines.documented());
}
