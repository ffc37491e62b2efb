/*
 * Tests WpaCtrlConnection directly against FakeWpaPeer, with no client on top. open binds a local
 * socket in the given folder and connects it to the peer's path, and attach makes the peer push
 * events. request sends one command and waits for its reply, and pending and receive read queued
 * events one at a time. Events that arrive during a request go to the request's callback and are
 * not taken as its reply.
 */
#include "network/wpactrl.h"

#include <QDir>
#include <atomic>

#include <gtest/gtest.h>

#include "fake_wpa_peer.h"
#include "support/event_wait.h"
#include "wifi_fixtures.h"

namespace {

TEST(WpaCtrlConnection, RequestReplyAndEventsOnTheWay)
{
    wifi_test::SocketFolder dir;
    FakeWpaPeer peer(dir.path(), "wlan0");
    ASSERT_TRUE(peer.isListening());
    peer.answer("STATUS", "wpa_state=COMPLETED\nbssid=02:00:00:00:00:01\n");

    QString error;
    // The third argument is the folder for the connection's own socket; error is filled in on
    // failure.
    auto monitor = WpaCtrlConnection::open(peer.path(), &error, dir.path());
    ASSERT_TRUE(monitor) << error.toStdString();
    ASSERT_EQ(monitor->attach(), WpaCtrlConnection::kOk);
    // Right after attach no event is waiting.
    EXPECT_EQ(monitor->pending(), 0);

    // An event that arrives while a request waits is handed aside, not taken
    // for the reply.
    peer.sendEvent("CTRL-EVENT-SCAN-RESULTS ");
    QByteArray reply;
    QList<QByteArray> unsolicited;
    ASSERT_EQ(monitor->request("STATUS", &reply, [&](const QByteArray& m) { unsolicited << m; }),
              WpaCtrlConnection::kOk);
    EXPECT_EQ(reply, "wpa_state=COMPLETED\nbssid=02:00:00:00:00:01\n");
    // Events keep their "<3>" prefix when handed to the callback.
    EXPECT_EQ(unsolicited, QList<QByteArray>{"<3>CTRL-EVENT-SCAN-RESULTS "});

    peer.sendEvent("CTRL-EVENT-CONNECTED - Connection to 02:00:00:00:00:01 completed");
    // Polls until the pushed event can be read.
    zav::test::sleepUntil([&monitor] { return monitor->pending() != 0; });
    ASSERT_EQ(monitor->pending(), 1);
    QByteArray event;
    ASSERT_EQ(monitor->receive(&event), 0);
    EXPECT_EQ(event, "<3>CTRL-EVENT-CONNECTED - Connection to 02:00:00:00:00:01 completed");
    EXPECT_EQ(monitor->pending(), 0);
    EXPECT_EQ(peer.commands(), QStringList{"STATUS"});
}

TEST(WpaCtrlConnection, SilentPeerTimesOut)
{
    wifi_test::SocketFolder dir;
    FakeWpaPeer peer(dir.path(), "wlan0");
    // An empty answer makes the peer never reply.
    peer.answer("SCAN", "");  // never answered
    auto connection = WpaCtrlConnection::open(peer.path(), nullptr, dir.path());
    ASSERT_TRUE(connection);
    QByteArray reply = "untouched";
    // The last argument is the wait in milliseconds; on timeout the reply buffer is left as it
    // was.
    EXPECT_EQ(connection->request("SCAN", &reply, {}, 50), WpaCtrlConnection::kTimedOut);
    EXPECT_EQ(reply, "untouched");
}

TEST(WpaCtrlConnection, ALateReplyIsNeverTakenForTheNextCommandsReply)
{
    wifi_test::SocketFolder dir;
    FakeWpaPeer peer(dir.path(), "wlan0");
    // The peer answers once the client has given up, however late the
    // client's wait began.
    std::atomic<bool> gaveUp{false};
    // The handler holds back its answer until the client has timed out, so the reply always
    // arrives late, however the threads are scheduled.
    peer.answerWith([&gaveUp](const QString& command, QByteArray* reply) {
        if (command != "SCAN")
            return false;
        zav::test::sleepUntil([&gaveUp] { return gaveUp.load(); });
        *reply = "late SCAN reply\n";
        return true;
    });
    peer.answer("STATUS", "wpa_state=COMPLETED\n");
    auto connection = WpaCtrlConnection::open(peer.path(), nullptr, dir.path());
    ASSERT_TRUE(connection);
    QByteArray reply;
    EXPECT_EQ(connection->request("SCAN", &reply, {}, 10), WpaCtrlConnection::kTimedOut);
    gaveUp = true;
    // Wait until the late reply has arrived.
    zav::test::sleepUntil([&connection] { return connection->pending() != 0; });
    ASSERT_EQ(connection->pending(), 1);
    // The late SCAN reply is still waiting, yet the STATUS request must return its own reply.
    ASSERT_EQ(connection->request("STATUS", &reply), WpaCtrlConnection::kOk);
    EXPECT_EQ(reply, "wpa_state=COMPLETED\n");
}

TEST(WpaCtrlConnection, LongRepliesAreCut)
{
    wifi_test::SocketFolder dir;
    FakeWpaPeer peer(dir.path(), "wlan0");
    // 3000 bytes, more than kReplyBytes.
    peer.answer("STATUS", QByteArray(3000, 'x'));
    auto connection = WpaCtrlConnection::open(peer.path(), nullptr, dir.path());
    ASSERT_TRUE(connection);
    QByteArray reply;
    ASSERT_EQ(connection->request("STATUS", &reply), WpaCtrlConnection::kOk);
    EXPECT_EQ(reply.size(), WpaCtrlConnection::kReplyBytes);
}

TEST(WpaCtrlConnection, MissingSocketAndOverlongPathFail)
{
    wifi_test::SocketFolder dir;
    QString error;
    EXPECT_FALSE(WpaCtrlConnection::open(dir.path() + "/wlan0", &error, dir.path()));
    EXPECT_FALSE(error.isEmpty());
    // A 200-character name is longer than a Unix socket path may be, so open fails.
    EXPECT_FALSE(WpaCtrlConnection::open(dir.path() + "/" + QString(200, 'a'), &error, dir.path()));
    // Nothing is left behind in the local folder by failed attempts.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).isEmpty());
}

TEST(WpaCtrlConnection, ClosingRemovesTheLocalSocket)
{
    wifi_test::SocketFolder dir;
    FakeWpaPeer peer(dir.path(), "wlan0");
    auto connection = WpaCtrlConnection::open(peer.path(), nullptr, dir.path());
    ASSERT_TRUE(connection);
    // The peer's socket and the connection's own local socket.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size(), 2);
    connection.reset();
    // Once the connection is destroyed, only the peer's socket is left.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System), QStringList{"wlan0"});
}

}  // namespace
