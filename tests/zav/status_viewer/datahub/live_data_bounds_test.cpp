// The live-data server against a hostile neighbour on the same machine: a
// storm of connections under a lowered file limit, a flood of new extension-
// module ids, modules that fall silent, and a port another program holds.

#include "support/test_support.h"
#include "datahub_fixtures.h"
#include "links/tcpserverthread.h"
#include "zavControl/zavcontroller.h"
#include "common/status_block.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <sys/resource.h>

using namespace datahub_test;
using namespace zav::visual;
using zav::test::kEventWaitMs;
using zav::test::runEventsUntil;

namespace {

constexpr quint32 kSlotModule = 0x5A01;

int openFiles()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

void putModuleInSlot(quint32 id)
{
    if (ZAVController::getStatusBlock() == nullptr) {
        openSharedMemory();
        static ZAVController controller;
    }
    SHARED_STATUS_s* block = ZAVController::getStatusBlock();
    std::memset(&block->extModules[0], 0, sizeof block->extModules);
    block->extModules[1].id = id;
    block->extModules[1].channelMask = 0x1;
}

Bytes moduleFrame(quint32 id, float value = 1.0f)
{
    const ExtModuleEntry entry{1, 0, value};
    Bytes out;
    appendExtModuleData(out, id, &entry, 1);
    return out;
}

// Writes one raw CAN frame record (channel 1, 0x123, 01 02) as the engine does.
void sendCanFrame(QTcpSocket& engine)
{
    Bytes frame;
    const std::uint8_t data[2] = {1, 2};
    appendCanRecord(frame, VISUAL_CAN_FRAME, 1, 0x123, data, 2);
    engine.write(reinterpret_cast<const char*>(frame.data()), qint64(frame.size()));
    engine.waitForBytesWritten(kEventWaitMs);
}

// An engine of the test: one connection that writes bytes from its own
// thread. Like the engine, it keeps its link until it is released: a peer
// that is gone before the server takes its connection cannot be told from a
// neighbour, and is refused.
void sendFrom(quint16 port, const Bytes& bytes, const std::atomic<bool>* release)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(kEventWaitMs))
        return;
    socket.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kEventWaitMs)) {
    }
    QDeadlineTimer limit(kEventWaitMs);
    while (!*release && !limit.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(kEventWaitMs);
}

class LiveDataBounds : public ::testing::Test {
protected:
    void SetUp() override { putModuleInSlot(kSlotModule); }
    void TearDown() override { putModuleInSlot(0); }
};

}  // namespace

TEST_F(LiveDataBounds, TwoHundredThousandNewModuleIdsLeaveTheTableBoundedAndTheSlotModuleIn)
{
    DataManager hub;
    TcpServer server(nullptr, 0, &hub);
    ASSERT_TRUE(server.StartServer());
    const long before = zav::test::memoryInUseKiB();

    Bytes stream;
    constexpr quint32 kFloodIds = 200000;
    for (quint32 id = 1; id <= kFloodIds; ++id) {
        const Bytes frame = moduleFrame(0x100000 + id);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    const Bytes last = moduleFrame(kSlotModule, 42.0f);
    stream.insert(stream.end(), last.begin(), last.end());

    std::atomic<bool> release{false};
    std::thread engine(sendFrom, server.serverPort(), stream, &release);
    // Each frame is an event of its own: the limit holds from one to the next.
    const bool handled = zav::test::runEventsWhileProgressing([&] { return server.bytesHandled() == stream.size(); },
                                                              [&] { return server.bytesHandled(); });
    release = true;
    engine.join();
    ASSERT_TRUE(handled) << server.bytesHandled() << " of " << stream.size();

    EXPECT_LE(hub.extModules().count(), ExtModuleGroups::kMaxModules);
    // The module of a status-block slot always finds room.
    ASSERT_EQ(hub.getExtModuleData(int(kSlotModule)).channels.size(), 1);
    float value = 0;
    std::memcpy(&value, hub.getExtModuleData(int(kSlotModule)).channels.first().raw.data() + 5, sizeof value);
    EXPECT_EQ(value, 42.0f);
    const long grown = zav::test::memoryInUseKiB() - before;
    std::printf("[ figures  ] 200,000 module ids: memory in use grew by %ld KiB, %d ids held\n", grown,
                hub.extModules().count());
    EXPECT_LT(grown, 64 * 1024);
}

TEST_F(LiveDataBounds, TheExpiryPrunesModulesThatFellSilent)
{
    DataManager hub;
    TcpServer server(nullptr, 0, &hub);
    auto now = std::make_shared<std::atomic<qint64>>(1000000);
    server.setClock([now] { return now->load(); });
    ASSERT_TRUE(server.StartServer());

    struct Step {
        qint64 time;
        quint32 module;
        int expectedModules;
    };
    const Step steps[] = {
        {1000000, 0x77, 1},        {1001000, kSlotModule, 2},
        {1003000, kSlotModule, 2},  // 0x77 is 3,000 ms old: still held
        {1003001, kSlotModule, 1},  // 3,001 ms: gone, not only hidden
        {1006002, 0x78, 1},         // the slot module fell silent as well
    };
    QTcpSocket engine;
    engine.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(engine.waitForConnected(kEventWaitMs));
    quint64 sent = 0;
    for (const Step& step : steps) {
        now->store(step.time);
        const Bytes frame = moduleFrame(step.module);
        engine.write(reinterpret_cast<const char*>(frame.data()), qint64(frame.size()));
        engine.waitForBytesWritten(kEventWaitMs);
        sent += frame.size();
        ASSERT_TRUE(runEventsUntil([&] { return server.bytesHandled() == sent; })) << step.time;
        EXPECT_EQ(hub.extModules().count(), step.expectedModules) << step.time;
    }
    EXPECT_TRUE(hub.getExtModuleData(0x77).channels.isEmpty());
    EXPECT_TRUE(hub.getExtModuleData(int(kSlotModule)).channels.isEmpty());
}

TEST_F(LiveDataBounds, AConnectionStormUnderALowFileLimitIsRefusedAndTheEngineKeepsItsLink)
{
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);

    DataManager hub;
    TcpServer server(nullptr, 0, &hub);
    ASSERT_TRUE(server.StartServer());
    int delivered = 0;
    QObject::connect(&server, &TcpServer::transmitDataSignal, [&](RawCanData) { ++delivered; });

    QTcpSocket engine;
    engine.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(engine.waitForConnected(kEventWaitMs));
    ASSERT_TRUE(runEventsUntil([&] { return server.activeConnections() == 1; }));

    // The neighbour: 600 connections held open for a while, from a process
    // of its own with its own file limit. Each connection made is told on
    // its standard error: an event of its own, which the test waits for with
    // the limit of a wait, as the neighbour waits for each connection.
    QProcess storm;
    storm.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import resource, socket, sys, time\n"
                                "hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]\n"
                                "want = 4096 if hard == resource.RLIM_INFINITY else min(4096, hard)\n"
                                "resource.setrlimit(resource.RLIMIT_NOFILE, (want, hard))\n"
                                "port, wait = int(sys.argv[1]), float(sys.argv[2]); held = []\n"
                                "for _ in range(600):\n"
                                "    try:\n"
                                "        s = socket.create_connection(('127.0.0.1', port), wait)\n"
                                "        held.append(s)\n"
                                "        sys.stderr.write('.'); sys.stderr.flush()\n"
                                "    except OSError:\n"
                                "        pass\n"
                                "print(len(held), flush=True)\n"
                                "time.sleep(1.5)\n"),
                 QString::number(server.serverPort()), QString::number(kEventWaitMs / 1000.0)});
    ASSERT_TRUE(storm.waitForStarted(kEventWaitMs));
    int peakConnections = 0;
    int peakFiles = 0;
    qint64 made = 0;
    const bool finished = zav::test::runEventsWhileProgressing(
        [&] {
            peakConnections = std::max(peakConnections, server.activeConnections());
            peakFiles = std::max(peakFiles, openFiles());
            return storm.state() == QProcess::NotRunning;
        },
        [&] { return made += storm.readAllStandardError().size(); });
    ASSERT_TRUE(finished) << made << " connections made, then none";
    const QByteArray madeText = storm.readAllStandardOutput().trimmed();

    // The engine's link still carries frames after the storm.
    sendCanFrame(engine);
    EXPECT_TRUE(runEventsUntil([&] { return delivered == 1; }));

    std::printf("[ figures  ] storm of %s connections: at most %d served, %llu refused, at most %d files open\n",
                madeText.constData(), peakConnections, static_cast<unsigned long long>(server.refusedConnections()),
                peakFiles);
    EXPECT_LE(peakConnections, TcpServer::kMaxConnections);
    EXPECT_GT(server.refusedConnections(), 0u);
    EXPECT_LT(peakFiles, 200);
    setrlimit(RLIMIT_NOFILE, &saved);
}

TEST_F(LiveDataBounds, NeighboursHoldingConnectionsNeverKeepTheEngineOut)
{
    DataManager hub;
    TcpServer server(nullptr, 0, &hub);
    ASSERT_TRUE(server.StartServer());
    int delivered = 0;
    QObject::connect(&server, &TcpServer::transmitDataSignal, [&](RawCanData) { ++delivered; });

    // Another process takes as many connections as the server serves and
    // holds them: none is served, each refusal is counted.
    zav::test::Neighbour neighbour(server.serverPort(), TcpServer::kMaxConnections);
    ASSERT_TRUE(neighbour.waitConnected());
    ASSERT_TRUE(runEventsUntil([&] { return server.refusedConnections() == quint64(TcpServer::kMaxConnections); }));
    EXPECT_EQ(server.activeConnections(), 0);

    // The engine connects while the neighbour still holds its sockets, and its frames arrive.
    QTcpSocket engine;
    engine.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(engine.waitForConnected(kEventWaitMs));
    sendCanFrame(engine);
    EXPECT_TRUE(runEventsUntil([&] { return delivered == 1; }));
    EXPECT_EQ(server.activeConnections(), 1);
    neighbour.finish();
}

TEST_F(LiveDataBounds, AHeldPortGivesAFreeLoopbackPortAndSaysSo)
{
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    const quint16 held = squatter.serverPort();

    TcpServer server(nullptr, held);
    ASSERT_TRUE(server.StartServer());
    EXPECT_NE(server.serverPort(), held);
    EXPECT_NE(server.serverPort(), 0);
    EXPECT_EQ(server.serverAddress(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_TRUE(server.portNotice().contains(QString::number(held))) << server.portNotice().toStdString();
    EXPECT_TRUE(server.portNotice().contains(QString::number(server.serverPort())));

    TcpServer free(nullptr, 0);
    ASSERT_TRUE(free.StartServer());
    EXPECT_TRUE(free.portNotice().isEmpty());
}
