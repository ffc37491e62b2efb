// Who may use the local links: the socket-table reader on a known table, the
// kernel's lookup of one socket, the verdict on real connections from this
// process and from another one, and the log limit of refusals.
#include "links/peerguard.h"

#include "support/fake_log_clock.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace {

// /proc/net/tcp and /proc/net/tcp6 as a little-endian machine prints them.
const QByteArray kTable =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:07E4 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 4001 1 0 100 0 0 10 0\n"
    "   1: 0100007F:07E4 0100007F:A1B2 01 00000000:00000000 00:00000000 00000000  1000        0 4002 1 0 20 4\n"
    "   2: 0100007F:A1B2 0100007F:07E4 01 00000000:00000000 00:00000000 00000000  1000        0 4003 1 0 20 4\n"
    "   3: 0100007F:C3D4 0100007F:07E4 06 00000000:00000000 03:00000D14 00000000     0        0 0 3 0\n"
    "   4: 00000000000000000000000001000000:1F90 00000000000000000000000001000000:E001 01 00000000:00000000 "
    "00:00000000 00000000  1000        0 5005 1 0 20 4 30 10 -1\n"
    "   5: broken\n";

// Each case names a local and a remote field exactly as the table prints them, and the reader must
// find the one row whose two ends match in that order; an inode of 0 is the answer for no match.
// The "broken" row must be passed over without harming the other rows. Swapping the ends of row 3
// finds nothing, because no row has local 07E4 with remote C3D4.
TEST(PeerGuard, FindsTheSocketByItsTwoEnds)
{
    // One lookup in kTable: its label for the failure message, the two hex address:port fields,
    // and the inode expected back.
    struct Case {
        const char* name;
        const char* local;
        const char* remote;
        quint64 inode;
    };
    // Rows 1 and 2 are the two ends of one connection, told apart only by which field holds which
    // end. Row 3 is in state 06 with inode 0, so finding it still yields 0.
    const Case kCases[] = {
        {"the peer's socket, not the server's end of it", "0100007F:A1B2", "0100007F:07E4", 4003},
        {"the server's end", "0100007F:07E4", "0100007F:A1B2", 4002},
        {"a closing socket has no inode", "0100007F:C3D4", "0100007F:07E4", 0},
        {"IPv6 loopback", "00000000000000000000000001000000:1F90", "00000000000000000000000001000000:E001", 5005},
        {"ends swapped in the remote field", "0100007F:07E4", "0100007F:C3D4", 0},
        {"no such socket", "0100007F:0001", "0100007F:07E4", 0},
        {"empty end", "", "0100007F:07E4", 0},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(socketInodeInTable(kTable, c.local, c.remote), c.inode) << c.name;
    // An empty table has no rows and gives the same 0 as a miss.
    EXPECT_EQ(socketInodeInTable(QByteArray(), "0100007F:A1B2", "0100007F:07E4"), 0u);
    // Inode 0, the lookup's value for "not found", must never count as a socket of this process.
    EXPECT_FALSE(isSocketOfThisProcess(0));
}

TEST(PeerGuard, TellsThisProcessFromANeighbour)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // Takes a connection that is already queued, or else waits up to kEventWaitMs for one; nullptr
    // on a timeout makes the ASSERT_TRUE below fail instead of dereferencing. The unique_ptrs are
    // declared after server, so each accepted socket is destroyed before its server.
    const auto accept = [&server]() -> std::unique_ptr<QTcpSocket> {
        if (!server.hasPendingConnections() && !server.waitForNewConnection(zav::test::kEventWaitMs))
            return nullptr;
        return std::unique_ptr<QTcpSocket>(server.nextPendingConnection());
    };

    // A client in this very process: the server's accepted end of it must be judged to belong to
    // this process.
    QTcpSocket own;
    own.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(own.waitForConnected(zav::test::kEventWaitMs));
    const std::unique_ptr<QTcpSocket> fromOwn = accept();
    ASSERT_TRUE(fromOwn);
    EXPECT_TRUE(isOwnProcessPeer(fromOwn->socketDescriptor()));
    // The peer text is the far end of the accepted socket, that is the loopback address with the
    // client's own local port.
    EXPECT_EQ(peerText(fromOwn->socketDescriptor()), QStringLiteral("127.0.0.1:%1").arg(own.localPort()));

    // A client run by another process, which must be refused as not our own.
    zav::test::Neighbour neighbour(server.serverPort(), 1);
    ASSERT_TRUE(neighbour.waitConnected());
    const std::unique_ptr<QTcpSocket> fromNeighbour = accept();
    ASSERT_TRUE(fromNeighbour);
    EXPECT_FALSE(isOwnProcessPeer(fromNeighbour->socketDescriptor()));
    neighbour.finish();
    // An invalid descriptor is never this process's peer.
    EXPECT_FALSE(isOwnProcessPeer(-1));
}

// The kernel's socket diagnostics name the connected socket itself (its
// inode is the one the socket's descriptor has), tell "no such socket" from
// "no diagnostics", and refuse ends of two families.
TEST(PeerGuard, TheKernelLooksUpOneSocketByItsTwoEnds)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(client.waitForConnected(zav::test::kEventWaitMs));
    ASSERT_TRUE(server.waitForNewConnection(zav::test::kEventWaitMs));
    const std::unique_ptr<QTcpSocket> accepted(server.nextPendingConnection());
    ASSERT_TRUE(accepted);

    // serverEnd is the accepted socket's own address and clientEnd is its peer, so each lookup
    // below is given a local end and a remote end in that order.
    sockaddr_storage serverEnd{};
    sockaddr_storage clientEnd{};
    socklen_t length = sizeof serverEnd;
    ASSERT_EQ(::getsockname(int(accepted->socketDescriptor()), reinterpret_cast<sockaddr*>(&serverEnd), &length), 0);
    length = sizeof clientEnd;
    ASSERT_EQ(::getpeername(int(accepted->socketDescriptor()), reinterpret_cast<sockaddr*>(&clientEnd), &length), 0);

    // fstat gives the inode of each descriptor's socket, against which the kernel's answer is
    // checked.
    struct stat clientSocket {};
    struct stat serverSocket {};
    ASSERT_EQ(::fstat(int(client.socketDescriptor()), &clientSocket), 0);
    ASSERT_EQ(::fstat(int(accepted->socketDescriptor()), &serverSocket), 0);
    // The first argument is the local end of the socket looked up, so client-then-server finds the
    // client's socket, and the swapped order below finds the accepted one.
    const KernelSocketLookup fromClient = socketInodeFromKernel(clientEnd, serverEnd);
    // answered is false when the kernel gives no diagnostics at all; the test stops there rather
    // than mistaking that for a miss.
    ASSERT_TRUE(fromClient.answered) << "this kernel has no TCP socket diagnostics";
    EXPECT_EQ(fromClient.inode, quint64(clientSocket.st_ino));
    const KernelSocketLookup fromServer = socketInodeFromKernel(serverEnd, clientEnd);
    EXPECT_TRUE(fromServer.answered);
    EXPECT_EQ(fromServer.inode, quint64(serverSocket.st_ino));

    // The client's end with its port changed to 1 matches no socket: the kernel still answers, but
    // with inode 0, which is how "no such socket" differs from "no diagnostics".
    sockaddr_storage elsewhere = clientEnd;
    // The cast is valid because the server listens on the IPv4 loopback, so clientEnd is an IPv4
    // address.
    reinterpret_cast<sockaddr_in&>(elsewhere).sin_port = htons(1);
    const KernelSocketLookup none = socketInodeFromKernel(elsewhere, serverEnd);
    EXPECT_TRUE(none.answered);
    EXPECT_EQ(none.inode, 0u);

    // An IPv6 end paired with an IPv4 end, and two ends with no family set, are refused without an
    // answer.
    sockaddr_storage otherFamily{};
    otherFamily.ss_family = AF_INET6;
    EXPECT_FALSE(socketInodeFromKernel(otherFamily, serverEnd).answered);
    EXPECT_FALSE(socketInodeFromKernel(sockaddr_storage{}, sockaddr_storage{}).answered);
}

// A neighbour connecting 2,000 times a second for a minute: a few lines,
// then one per 10 s, each with the refusals left out since the line before.
TEST(PeerGuard, RefusalsAreLimitedInTimeWithTheirCount)
{
    // Time passes for the counter only through clock.advance, so the whole minute runs without any
    // waiting.
    zav::test::FakeLogClock clock;
    RefusalCounter counter;
    QList<quint64> logged;
    QList<quint64> leftOut;
    // 60 seconds of 2,000 refusals each, 120,000 in all, as checked at the end.
    for (int second = 0; second < 60; ++second) {
        for (int i = 0; i < 2000; ++i) {
            const zav::platform::LogLimiter::Verdict line = counter.count();
            if (line.log) {
                // refused() already includes the refusal that has just been counted, so the first
                // logged line shows 1.
                logged << counter.refused();
                leftOut << line.skipped;
            }
        }
        clock.advance(std::chrono::seconds(1));
    }
    // The first five refusals each get a line. The next line falls at the start of second 10,
    // after 10 × 2,000 refusals, at 20,001; later lines come every 10 s. The refusals of seconds
    // 50 to 59 are never logged, since the loop ends before the clock reaches 60 s.
    const QList<quint64> expected = {1, 2, 3, 4, 5, 20001, 40001, 60001, 80001, 100001};
    EXPECT_EQ(logged, expected);
    // Skipped counts the refusals between two logged lines, e.g. 20,001 − 5 − 1 = 19,995, then
    // 40,001 − 20,001 − 1 = 19,999.
    EXPECT_EQ(leftOut, (QList<quint64>{0, 0, 0, 0, 0, 19995, 19999, 19999, 19999, 19999}));
    EXPECT_EQ(counter.refused(), 120000u);
}

}  // namespace
