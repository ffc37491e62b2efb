// A raw CAN flood from the engine must not freeze the GUI thread: the relay
// keeps at most its capacity (dropping and counting the rest), and the GUI
// thread's event loop gets a turn after every batch of frames.

#include "datahub_fixtures.h"
#include "links/tcpserverthread.h"
#include "support/event_wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace datahub_test;
using namespace zav::visual;
using zav::test::kEventWaitMs;

namespace {

// The engine side: sends count raw frames in bursts of burst frames, with
// pauseUs between bursts (0: as fast as the socket takes them), then sets
// written. Like the engine, it keeps its link until release: a peer that is
// gone before the server takes its connection cannot be told from a
// neighbour, and is refused.
void runEngine(quint16 port, int count, int burst, int pauseUs, std::atomic<bool>* written,
               const std::atomic<bool>* release)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(kEventWaitMs)) {
        *written = true;
        return;
    }
    Bytes chunk;
    int sent = 0;
    while (sent < count) {
        chunk.clear();
        const int n = std::min(burst, count - sent);
        for (int i = 0; i < n; ++i) {
            const quint32 id = static_cast<quint32>(sent + i);
            const std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, static_cast<std::uint8_t>(id)};
            appendCanRecord(chunk, VISUAL_CAN_FRAME, 1, id, data, 8);
        }
        socket.write(reinterpret_cast<const char*>(chunk.data()), static_cast<qint64>(chunk.size()));
        socket.waitForBytesWritten(kEventWaitMs);
        sent += n;
        if (pauseUs > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(pauseUs));
    }
    socket.waitForBytesWritten(kEventWaitMs);
    *written = true;
    QDeadlineTimer limit(kEventWaitMs);
    while (!*release && !limit.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(kEventWaitMs);
}

struct FloodResult {
    int delivered = 0;
    quint64 dropped = 0;
    int highWater = 0;
    int maxFramesBetweenTicks = 0;
    int ticks = 0;
    bool ordered = true;
};

// pageCostUs: busy work per frame in the page's slot (a slow page).
FloodResult flood(int count, int burst, int pauseUs, int pageCostUs)
{
    DataManager hub;
    TcpServer server(nullptr, 0, &hub);
    EXPECT_TRUE(server.StartServer());

    FloodResult result;
    int sinceTick = 0;
    quint32 lastId = 0;
    QObject::connect(&server, &TcpServer::transmitDataSignal, [&](RawCanData frame) {
        if (result.delivered > 0 && frame.id <= lastId)
            result.ordered = false;
        lastId = frame.id;
        ++result.delivered;
        ++sinceTick;
        if (pageCostUs > 0) {
            QElapsedTimer busy;
            busy.start();
            while (busy.nsecsElapsed() < pageCostUs * 1000LL) {
            }
        }
    });
    // A zero-interval timer fires once per turn of the event loop.
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        result.maxFramesBetweenTicks = std::max(result.maxFramesBetweenTicks, sinceTick);
        sinceTick = 0;
        ++result.ticks;
    });
    tick.start();

    std::atomic<bool> engineWritten{false};
    std::atomic<bool> release{false};
    std::thread engine(runEngine, server.serverPort(), count, burst, pauseUs, &engineWritten, &release);
    const quint64 totalBytes = static_cast<quint64>(count) * (kHeaderBytes + kCanRecordOverheadBytes + 8);
    // The flood's frames are events of their own, and a busy machine takes
    // longer for each: the limit holds from one frame handled to the next.
    QDeadlineTimer limit(kEventWaitMs);
    quint64 handled = 0;
    while (!limit.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (engineWritten && server.bytesHandled() == totalBytes && server.relay()->pendingFrames() == 0 &&
            static_cast<quint64>(result.delivered) + server.relay()->droppedFrames() == static_cast<quint64>(count))
            break;
        const quint64 now = server.bytesHandled() + static_cast<quint64>(result.delivered) +
                            server.relay()->droppedFrames();
        if (now != handled) {
            handled = now;
            limit.setRemainingTime(kEventWaitMs);
        }
    }
    release = true;
    engine.join();
    // The last turns: nothing is left behind in the event queue.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    result.maxFramesBetweenTicks = std::max(result.maxFramesBetweenTicks, sinceTick);
    result.dropped = server.relay()->droppedFrames();
    result.highWater = server.relay()->highWater();
    EXPECT_EQ(server.bytesHandled(), totalBytes);
    EXPECT_LE(result.highWater, server.relay()->capacity());
    return result;
}

}  // namespace

TEST(RawFlood, TenThousandFramesPerSecondReachThePagesWithoutLoss)
{
    // 100 frames every 10 ms.
    const FloodResult r = flood(5000, 100, 10000, 0);
    EXPECT_EQ(r.delivered, 5000);
    EXPECT_EQ(r.dropped, 0u);
    EXPECT_TRUE(r.ordered);
    // One drain call per turn, and perhaps one more that a new burst started.
    EXPECT_LE(r.maxFramesBetweenTicks, 2 * TcpServer::kDrainBatch);
    EXPECT_GT(r.ticks, 0);
}

TEST(RawFlood, SlowPageUnderFloodDropsAndCountsButKeepsTheLoopTurning)
{
    // As fast as the socket goes, into a page that spends 20 us per frame.
    const int count = 60000;
    const FloodResult r = flood(count, 1000, 0, 20);
    EXPECT_EQ(static_cast<quint64>(r.delivered) + r.dropped, static_cast<quint64>(count));
    RecordProperty("dropped", static_cast<int>(r.dropped));
    RecordProperty("maxFramesBetweenTicks", r.maxFramesBetweenTicks);
    EXPECT_TRUE(r.ordered);
    EXPECT_LE(r.maxFramesBetweenTicks, 2 * TcpServer::kDrainBatch);
    EXPECT_GT(r.ticks, 0);
}

TEST(RawCanRelay, BoundedQueueAndSingleWakeUp)
{
    RawCanRelay relay(4);
    int wakeUps = 0;
    QObject::connect(&relay, &RawCanRelay::framesPending, [&wakeUps] { ++wakeUps; });
    for (quint32 id = 0; id < 6; ++id) {
        RawCanData frame;
        frame.id = id;
        relay.push(RawCanRelay::Path::Pages, frame);
    }
    EXPECT_EQ(wakeUps, 1);
    EXPECT_EQ(relay.pendingFrames(), 4);
    EXPECT_EQ(relay.droppedFrames(), 2u);
    QVector<RawCanRelay::Item> items;
    EXPECT_TRUE(relay.take(3, &items));
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].frame.id, 0u);
    // Frames remain: no new wake-up until the relay was emptied.
    relay.push(RawCanRelay::Path::CanTest, RawCanData());
    EXPECT_EQ(wakeUps, 1);
    EXPECT_FALSE(relay.take(10, &items));
    EXPECT_EQ(items.size(), 5);
    EXPECT_EQ(items.last().path, RawCanRelay::Path::CanTest);
    relay.push(RawCanRelay::Path::Pages, RawCanData());
    EXPECT_EQ(wakeUps, 2);
    EXPECT_EQ(relay.highWater(), 4);
}

// A reader's whole read goes in under one lock, with the same order, bound
// and single wake-up as frame-by-frame pushes.
TEST(RawCanRelay, PushAllKeepsOrderBoundAndSingleWakeUp)
{
    RawCanRelay relay(4);
    int wakeUps = 0;
    QObject::connect(&relay, &RawCanRelay::framesPending, [&wakeUps] { ++wakeUps; });
    std::vector<RawCanRelay::Item> items;
    for (quint32 id = 0; id < 6; ++id) {
        RawCanData frame;
        frame.id = id;
        items.push_back({id == 1 ? RawCanRelay::Path::CanTest : RawCanRelay::Path::Pages, frame});
    }
    EXPECT_EQ(relay.pushAll(&items), 2);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(wakeUps, 1);
    EXPECT_EQ(relay.droppedFrames(), 2u);
    EXPECT_EQ(relay.highWater(), 4);
    QVector<RawCanRelay::Item> taken;
    EXPECT_FALSE(relay.take(10, &taken));
    ASSERT_EQ(taken.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(taken[i].frame.id, static_cast<quint32>(i));
    EXPECT_EQ(taken[1].path, RawCanRelay::Path::CanTest);
    EXPECT_EQ(relay.pushAll(&items), 0);  // nothing to hand on: no wake-up
    EXPECT_EQ(wakeUps, 1);
}
