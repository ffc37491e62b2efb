/*
 * Exercises the framework's IPv4 helpers and socket layer over the loopback interface. Address
 * conversion is checked from dotted text to a packed address and back, and each refusal is matched
 * to its log line. The socket tests follow a fixed order of calls: mfcNet_create makes a
 * connection object, sockets are made on it and bound to port 0 to get a free port, then
 * listen/connect/accept or sendTo/receiveFrom run, and mfcNet_close ends it and also releases any
 * socket still open. The last suite makes two processes and checks that a connection answers only
 * to the process that created it.
 */
#include "kelp_fixture.h"
#include "support/event_wait.h"

#include "doreriv/code/source/mfcapplication.h"
#include "doreriv/code/source/mfcevent.h"
#include "doreriv/code/source/mfcnetwork.h"
#include "doreriv/code/source/mfcprocess.h"

#include <tuple>
#include <vector>

namespace {

// Packed the way mfcNet_inetAddr returns addresses, so it can go straight to bind, connect and
// sendTo and be compared with what they report back.
constexpr uint32_t kLoopback = 0x0100007F;  // 127.0.0.1, first part in the lowest byte

using NetworkTest = KelpTest;

TEST_F(NetworkTest, DottedAddressesConvertBothWays)
{
    struct Case {
        const char16_t* text;
        int32_t address;  // -1: refused
    };
    const Case kCases[] = {
        {u"1.2.3.4", 0x04030201},
        {u"127.0.0.1", 0x0100007F},
        {u"0.0.0.0", 0},
        {u"10.0.255.1", 0x01FF000A},
        {u"256.1.1.1", -1},  // a part above 255 no longer wraps to 0.1.1.1
        {u"1.2.3.300", -1},
        {u"1.2.3", -1},
        {u"1.2.3.4.5", -1},
        {u"1..2.3", -1},
        {u"1.2.3.", -1},
        {u"a.b.c.d", -1},
        {u"1.2.3.4 ", -1},
        {u"0001.2.3.4", -1},
        {u"", -1},
    };
    // Every refusal must also leave a bad-format log line; on failure the text is printed,
    // narrowed unit by unit, which is enough for these ASCII cases.
    for (const Case& c : kCases) {
        EXPECT_EQ(mfcNet_inetAddr(c.text), c.address)
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        if (c.address == -1) {
            EXPECT_NE(lastLog().find("pcszIPStr is bad format"), std::string::npos);
        }
    }
    // A null pointer is refused with its own log line, distinct from the one for a malformed
    // string.
    EXPECT_EQ(mfcNet_inetAddr(nullptr), -1);
    EXPECT_NE(lastLog().find("pcszIPStr is null"), std::string::npos);

    MD_WCHAR buf[16];
    // mfcNet_inetNtoa reverses the packing and returns 1 on success; the lowest byte becomes the
    // first part.
    ASSERT_EQ(mfcNet_inetNtoa(0x04030201, buf, 16), 1);
    EXPECT_EQ(std::u16string(buf), u"1.2.3.4");
    ASSERT_EQ(mfcNet_inetNtoa(0xFFFFFFFF, buf, 16), 1);
    EXPECT_EQ(std::u16string(buf), u"255.255.255.255");
    EXPECT_EQ(mfcNet_inetNtoa(0x04030201, buf, 7), 0);
    EXPECT_EQ(mfcKernel_getLastError(), static_cast<uint32_t>(MD_ERR_OVERFLOW));
    EXPECT_EQ(mfcNet_inetNtoa(0x04030201, buf, 8), 1);

    // These expectations assume a little-endian host, where each conversion reverses the byte
    // order and applying it twice restores the value.
    EXPECT_EQ(mfcNet_htonl(0x01020304), 0x04030201u);
    EXPECT_EQ(mfcNet_htons(0x0102), 0x0201);
    EXPECT_EQ(mfcNet_ntohl(mfcNet_htonl(0xDEADBEEF)), 0xDEADBEEFu);
    EXPECT_EQ(mfcNet_ntohs(0xABCD), 0xCDAB);
}

// Receives until n bytes arrived (the loopback delivers at once; the loop
// only covers a partial read), the peer ended the connection (a receive of
// nothing) or the socket failed.
std::vector<uint8_t> receiveAll(MD_HANDLE s, size_t n)
{
    std::vector<uint8_t> got;
    bool ended = false;
    // The lambda is polled through sleepUntil and returns true once enough bytes have arrived or
    // the socket has ended; each poll reads at most 256 bytes.
    zav::test::sleepUntil([&] {
        uint8_t buf[256];
        int32_t err = 0;
        const int32_t r = mfcSocket_receive(s, buf, sizeof(buf), &err);
        // A pending error only means nothing has arrived yet, so polling goes on; a zero-length
        // receive or any other error ends the wait, and the bytes gathered so far are returned,
        // possibly fewer than n.
        if (r > 0)
            got.insert(got.end(), buf, buf + r);
        else
            ended = r == 0 || err != kNetErrPending;
        return ended || got.size() >= n;
    });
    return got;
}

TEST_F(NetworkTest, LoopbackTcpThroughTheFrameworkSockets)
{
    // err starts at -1 so that the check below proves mfcNet_create wrote 0 into it.
    int32_t err = -1;
    MD_HANDLE net = mfcNet_create(0, &err);
    ASSERT_NE(net, 0u);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(mfcNet_connect(net, &err), 1);

    MD_HANDLE server = mfcSocket_create(net, kNetSocketStream, &err);
    ASSERT_NE(server, 0u);
    // Port 0 lets the system choose a free port; getLocalPort reads back the one it picked, and
    // the client later connects to it.
    ASSERT_EQ(mfcSocket_bind(server, kLoopback, 0, &err), 1);
    uint16_t port = mfcSocket_getLocalPort(server);
    ASSERT_NE(port, 0);
    ASSERT_EQ(mfcSocket_listen(server, 4, &err), 1);

    // Nothing waits yet: accept answers pending, silently.
    hooks().logLines.clear();
    EXPECT_EQ(mfcSocket_accept(server, &err), 0u);
    EXPECT_EQ(err, kNetErrPending);
    EXPECT_TRUE(log().empty());

    MD_HANDLE client = mfcSocket_create(net, kNetSocketStream, &err);
    ASSERT_NE(client, 0u);
    uint8_t early[4];
    // A receive on a socket that never connected fails with -1 and kNetErrNotConnected rather than
    // with pending.
    EXPECT_EQ(mfcSocket_receive(client, early, 4, &err), -1);
    EXPECT_EQ(err, kNetErrNotConnected);
    // On the loopback the connect completes within the call, so the state is already connected and
    // the server has a connection waiting to be accepted.
    ASSERT_EQ(mfcSocket_connect(client, kLoopback, port, &err), 1);
    EXPECT_EQ(mfcSocket_getState(client, &err), kNetStateConnected);

    MD_HANDLE peer = mfcSocket_accept(server, &err);
    ASSERT_NE(peer, 0u);
    EXPECT_EQ(mfcSocket_getState(peer, &err), kNetStateConnected);

    // Size 0 sends UTF-16 text with its terminator: "ab" is 6 bytes.
    EXPECT_EQ(mfcSocket_send(client, u"ab", 0, &err), 6);
    // Each UTF-16 unit arrives low byte first, followed by the two-byte terminator.
    EXPECT_EQ(receiveAll(peer, 6), (std::vector<uint8_t>{'a', 0, 'b', 0, 0, 0}));
    const uint8_t reply[] = {1, 2, 3, 250};
    EXPECT_EQ(mfcSocket_send(peer, reply, 4, &err), 4);
    EXPECT_EQ(receiveAll(client, 4), std::vector<uint8_t>(reply, reply + 4));

    uint8_t none[4];
    hooks().logLines.clear();
    // With the reply consumed, a further receive reports pending without logging, which is the
    // quiet path receiveAll relies on.
    EXPECT_EQ(mfcSocket_receive(client, none, 4, &err), -1);
    EXPECT_EQ(err, kNetErrPending);
    EXPECT_TRUE(log().empty());

    // Closing twice: the first releases the socket, the second is refused.
    EXPECT_EQ(mfcSocket_close(client, &err), 1);
    EXPECT_EQ(mfcSocket_close(client, &err), 0);
    EXPECT_NE(lastLog().find("Invalid socket handle"), std::string::npos);
    EXPECT_EQ(receiveAll(peer, 1), std::vector<uint8_t>{});  // the peer sees the end

    // Closing the connection closes its remaining sockets.
    EXPECT_EQ(mfcNet_close(net, &err), 1);
    // All three handles are released by the close, so each query on them fails with -1.
    EXPECT_EQ(mfcSocket_getState(peer, &err), -1);
    EXPECT_EQ(mfcSocket_getState(server, &err), -1);
    EXPECT_EQ(mfcNet_getState(net, &err), -1);
}

TEST_F(NetworkTest, DatagramsGoWhereTheCallerSays)
{
    int32_t err = 0;
    MD_HANDLE net = mfcNet_create(0, &err);
    MD_HANDLE a = mfcSocket_create(net, kNetSocketDatagram, &err);
    MD_HANDLE b = mfcSocket_create(net, kNetSocketDatagram, &err);
    // Both datagram sockets bind to free loopback ports; a's port is what b will see as the
    // sender.
    ASSERT_EQ(mfcSocket_bind(a, kLoopback, 0, &err), 1);
    ASSERT_EQ(mfcSocket_bind(b, kLoopback, 0, &err), 1);
    uint16_t portB = mfcSocket_getLocalPort(b);
    EXPECT_EQ(mfcSocket_sendTo(a, "ping", 4, kLoopback, portB, &err), 4);
    char buf[16];
    uint32_t from = 0;
    uint16_t fromPort = 0;
    int32_t n = -1;
    // receiveFrom returns a negative count while nothing has arrived, so polling stops at the
    // first real datagram.
    zav::test::sleepUntil([&] {
        n = mfcSocket_receiveFrom(b, buf, sizeof(buf), &from, &fromPort, &err);
        return n >= 0;
    });
    ASSERT_EQ(n, 4);
    EXPECT_EQ(std::string(buf, 4), "ping");
    // The sender's address and port come back through the out-parameters.
    EXPECT_EQ(from, kLoopback);
    EXPECT_EQ(fromPort, mfcSocket_getLocalPort(a));
    // A null payload is refused with -1 and a log line.
    EXPECT_EQ(mfcSocket_sendTo(a, nullptr, 4, kLoopback, portB, &err), -1);
    EXPECT_NE(lastLog().find("Fail to send. pData is null"), std::string::npos);
    EXPECT_EQ(mfcNet_close(net, &err), 1);
}

TEST_F(NetworkTest, StatesRefuseOperationsOutOfTurn)
{
    int32_t err = 0;
    MD_HANDLE net = mfcNet_create(0, &err);
    MD_HANDLE s = mfcSocket_create(net, kNetSocketStream, &err);
    // Before any connect, a stream socket refuses to send and sets kNetErrNotConnected.
    EXPECT_EQ(mfcSocket_send(s, "x", 1, &err), -1);
    EXPECT_EQ(err, kNetErrNotConnected);
    EXPECT_NE(lastLog().find("Fail to send. Socket is not connected"), std::string::npos);
    EXPECT_EQ(mfcNet_connect(net, &err), 1);
    EXPECT_EQ(mfcNet_connect(net, &err), 1);  // still created until notified
    mfcNet_notify(net, kNetNotifyConnected);
    EXPECT_EQ(mfcNet_getState(net, &err), kNetStateConnected);
    // Once the connection is notified as connected, a further connect is refused with 0 and
    // MD_ERR_MISMATCH_INFO as the last error.
    EXPECT_EQ(mfcNet_connect(net, &err), 0);
    EXPECT_EQ(mfcKernel_getLastError(), static_cast<uint32_t>(MD_ERR_MISMATCH_INFO));

    // Nothing listens on this port: a socket bound to it, not listening,
    // holds it until the try is over, so that no other program can.
    MD_HANDLE holder = mfcSocket_create(net, kNetSocketStream, &err);
    ASSERT_EQ(mfcSocket_bind(holder, kLoopback, 0, &err), 1);
    const uint16_t heldPort = mfcSocket_getLocalPort(holder);
    // Nothing on the held port accepts, so the connect fails: it returns 0, sets a non-zero error
    // and logs.
    EXPECT_EQ(mfcSocket_connect(s, kLoopback, heldPort, &err), 0);
    EXPECT_NE(err, 0);
    EXPECT_NE(lastLog().find("Fail to connect socket device"), std::string::npos);
    ASSERT_EQ(mfcSocket_close(holder, &err), 1);

    // Name lookup returns the packed address, which can be compared with kLoopback; a name under
    // the reserved .invalid domain never resolves and gives -1.
    EXPECT_EQ(mfcNet_getHostByName(net, u"localhost", &err), static_cast<int32_t>(kLoopback));
    EXPECT_EQ(mfcNet_getHostByName(net, u"example.invalid", &err), -1);
    EXPECT_EQ(mfcNet_close(net, &err), 1);
    // The second close finds the handle already released.
    EXPECT_EQ(mfcNet_close(net, &err), 0);
    EXPECT_NE(lastLog().find("Invalid network handle"), std::string::npos);
}

// Connections belong to the process that made them; its end closes them and
// it hears of closes as event 106.
class NetworkProcessTest : public KelpTest {
protected:
    // Each delivery is stored as (application id, event, p1, p2), in the order it arrived.
    std::vector<std::tuple<int, int32_t, intptr_t, intptr_t>> events;
    void SetUp() override
    {
        KelpTest::SetUp();
        for (int id : {1, 2})
            hooks().apps[id] = [this, id](int32_t e, intptr_t p1, intptr_t p2) {
                events.emplace_back(id, e, p1, p2);
                return 1;
            };
    }
    MD_HANDLE startProcess(int id)
    {
        // Dispatching once lets the new application receive its start; the handle returned is the
        // application's first process.
        MD_HANDLE app = mfcApp_create(id, 0, 0, 0);
        mfcEvent_dispatch(0, 0, 0);
        return mfcApp_getProcess(app, 0);
    }
};

TEST_F(NetworkProcessTest, HandlesOfAnotherProcessAreRefusedAndEventsReachTheOwner)
{
    MD_HANDLE a = startProcess(1);
    MD_HANDLE b = startProcess(2);
    int32_t err = 0;
    // The connection and socket are made while a is current, which makes process a their owner.
    mfcProcess_setCurrent(a);
    MD_HANDLE net = mfcNet_create(0, &err);
    ASSERT_NE(net, 0u);
    MD_HANDLE s = mfcSocket_create(net, kNetSocketStream, &err);
    ASSERT_NE(s, 0u);

    mfcProcess_setCurrent(b);
    // Any call from process b on a's handles is refused, with -1 or 0 and a log line about the
    // network manager info.
    EXPECT_EQ(mfcNet_getState(net, &err), -1);
    EXPECT_NE(lastLog().find("Network manager info is not correct"), std::string::npos);
    EXPECT_EQ(mfcSocket_close(s, &err), 0);
    EXPECT_NE(lastLog().find("Network manager info is not correct"), std::string::npos);

    mfcProcess_setCurrent(a);
    events.clear();
    // A close by the owner succeeds and queues the closed notice, which reaches application 1 only
    // when the queue is dispatched.
    EXPECT_EQ(mfcSocket_close(s, &err), 1);
    mfcEvent_dispatch(0, 0, 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], std::make_tuple(1, MD_EVENT_NETWORK, static_cast<intptr_t>(s),
                                         static_cast<intptr_t>(kSocketNotifyClosed)));

    // The end of process a closes its connection.
    mfcProcess_setCurrent(a);
    mfcApp_terminate(mfcProcess_getApp(a), 0, 0);
    mfcEvent_dispatch(0, 0, 0);
    // No process is current during the check, since a's process is gone; the handle it owned no
    // longer exists.
    mfcProcess_setCurrent(0);
    EXPECT_EQ(mfcNet_getState(net, &err), -1);
    EXPECT_NE(lastLog().find("Invalid network handle"), std::string::npos);
}

}  // namespace
