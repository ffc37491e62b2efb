// The command link: frame bytes, the signal list, and the server as a test
// engine (a plain TCP client) sees it.
#include "links/deliveruserdata.h"
#include "services/orva.h"
#include "common/monitor_frame.h"

#include "support/fake_log_clock.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies a QByteArray into the vector type the frame functions return, so the two can be compared.
Bytes bytesOf(const QByteArray& data)
{
    return Bytes(data.begin(), data.end());
}

TEST(MonitorFrameCodec, KnownFrames)
{
    struct Case {
        const char* name;
        Bytes frame;
        Bytes expected;
    };
    // Each frame is a type byte, a two-byte big-endian payload length, then the payload; for
    // example, port 5553 is 0x15B1 and is sent as the four bytes 00 00 15 B1 after the length 00
    // 04.
    const Case cases[] = {
        {"empty policy update", monitorFrame_empty(MSG_POLICY_UPDATED), {0x00, 0x00, 0x00}},
        {"byte", monitorFrame_byte(MSG_CCP_STARTSTOP, 1), {0x02, 0x00, 0x01, 0x01}},
        {"short big-endian", monitorFrame_short(MSG_CAN_BITRATE, 0x1234), {0x2A, 0x00, 0x02, 0x12, 0x34}},
        {"port 5553", monitorFrame_int(MSG_SERVER_PORT, 5553), {0x0E, 0x00, 0x04, 0x00, 0x00, 0x15, 0xB1}},
        {"text", monitorFrame_text(MSG_SERVER_IP, "1.2"), {0x0D, 0x00, 0x03, '1', '.', '2'}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.frame, c.expected) << c.name;
    // 70000 does not fit the two-byte length, so no frame is made; 65535 is the largest payload,
    // giving 3 + 65535 = 65538 bytes.
    EXPECT_TRUE(monitorFrame_make(0x27, nullptr, 70000).empty());
    const std::string longest(65535, 'x');
    EXPECT_EQ(monitorFrame_make(0x27, longest.data(), longest.size()).size(), 65538u);
}

TEST(MonitorFrameCodec, EncoderWrappersOfTheServicesObject)
{
    // A port text that is not a number gives port 0.
    EXPECT_EQ(bytesOf(ORVA::serverPortFrame(QStringLiteral("abc"))), (Bytes{0x0E, 0x00, 0x04, 0, 0, 0, 0}));
    EXPECT_EQ(bytesOf(ORVA::serverPortFrame(QStringLiteral("5553"))), (Bytes{0x0E, 0x00, 0x04, 0, 0, 0x15, 0xB1}));
    // Two Hangul syllables: six UTF-8 bytes.
    const QByteArray hangul = ORVA::serverIpFrame(QString::fromUtf8("\xED\x95\x9C\xEA\xB8\x80"));
    // The IP text is sent as UTF-8, and the length counts bytes, not characters.
    EXPECT_EQ(bytesOf(hangul), (Bytes{0x0D, 0x00, 0x06, 0xED, 0x95, 0x9C, 0xEA, 0xB8, 0x80}));
}

TEST(MonitorFrameCodec, DecoderReassemblesFramesCutAnywhere)
{
    Bytes stream;
    // The stream is 7 + 3 + 12 + 4 = 26 bytes: an int frame, an empty frame, a nine-character text
    // frame and a byte frame.
    for (const Bytes& frame : {monitorFrame_int(MSG_SERVER_PORT, 5553), monitorFrame_empty(MSG_RECORD_KEY),
                               monitorFrame_text(MSG_SERVER_IP, "127.0.0.1"), monitorFrame_byte(MSG_DISPLAY_TICK, 1)})
        stream.insert(stream.end(), frame.begin(), frame.end());
    // Every piece size from one byte to the whole stream, so each frame is cut at every possible
    // point, including inside its length field.
    for (std::size_t piece = 1; piece <= stream.size(); ++piece) {
        MonitorFrameDecoder decoder;
        std::vector<MonitorFrame> frames;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            decoder.feed(stream.data() + at, std::min(piece, stream.size() - at));
            MonitorFrame frame;
            // Frames are drained after each feed, as a reader would do after each read.
            while (decoder.next(frame))
                frames.push_back(frame);
        }
        ASSERT_EQ(frames.size(), 4u) << piece;
        EXPECT_EQ(frames[0].type, MSG_SERVER_PORT);
        EXPECT_EQ(frames[0].payload, (Bytes{0, 0, 0x15, 0xB1}));
        EXPECT_EQ(frames[1].type, MSG_RECORD_KEY);
        EXPECT_TRUE(frames[1].payload.empty());
        EXPECT_EQ(frames[2].payload.size(), 9u);
        EXPECT_EQ(frames[3].payload, Bytes{1});
        // No leftover bytes: the decoder took exactly the four frames.
        EXPECT_EQ(decoder.pending(), 0u);
    }
}

TEST(MonitorFrameCodec, SignalList)
{
    // An empty list is a single count byte.
    EXPECT_EQ(monitorSignalList_encode({}), Bytes{0x00});
    const std::vector<MonitorSignalEntry> entries = {{2, 0x18FEF100, "EEC1", "RPM", 7}, {0, 0x100, "", "S", 8}};
    const Bytes payload = monitorSignalList_encode(entries);
    // A count byte, then for each entry its first field as one byte, the 32-bit id in
    // little-endian order, each name after a length byte, and the last field as one byte.
    const Bytes expected = {2,   2,   0x00, 0xF1, 0xFE, 0x18, 4,    'E',  'E', 'C', '1', 3, 'R',
                            'P', 'M', 7,    0,    0x00, 0x01, 0x00, 0x00, 0,   1,   'S', 8};
    EXPECT_EQ(payload, expected);
    std::vector<MonitorSignalEntry> decoded;
    ASSERT_TRUE(monitorSignalList_decode(payload.data(), payload.size(), decoded));
    EXPECT_EQ(decoded, entries);
    // With the last field's byte missing, the decode fails.
    EXPECT_FALSE(monitorSignalList_decode(payload.data(), payload.size() - 1, decoded));

    // Over-long names are cut so that the length byte stays true.
    const std::vector<MonitorSignalEntry> longName = {{1, 1, std::string(300, 'm'), "s", 1}};
    const Bytes cut = monitorSignalList_encode(longName);
    ASSERT_TRUE(monitorSignalList_decode(cut.data(), cut.size(), decoded));
    // A length byte holds at most 255, so the 300-character name is cut to 255.
    EXPECT_EQ(decoded[0].messageName.size(), 255u);
}

// A test engine: a plain TCP client of the command server.
class CommandLink : public ::testing::Test {
protected:
    // Puts a server IP and port in the SYNC settings, which the link sends to each engine after
    // its queued frames. It then starts a link asking for port 0 and checks that a real port was
    // bound.
    void SetUp() override
    {
        ORVA::closeSettingsStore();
        ORVA::updateSetting(QStringLiteral("SYNC"), OrvaKey::Ip, QStringLiteral("10.1.2.3"));
        ORVA::updateSetting(QStringLiteral("SYNC"), OrvaKey::Port, 5553);
        m_link = std::make_unique<DeliverUserData>(nullptr, 0);
        ASSERT_TRUE(m_link->start());
        ASSERT_NE(m_link->serverPort(), 0);
    }
    void TearDown() override { ORVA::closeSettingsStore(); }

    std::unique_ptr<QTcpSocket> connectEngine()
    {
        // Connects over loopback to whatever port the link bound; a failed connect is reported,
        // but the socket is still returned.
        auto engine = std::make_unique<QTcpSocket>();
        engine->connectToHost(QHostAddress::LocalHost, m_link->serverPort());
        EXPECT_TRUE(engine->waitForConnected(zav::test::kEventWaitMs));
        return engine;
    }
    // Reads until count bytes arrived (the server writes before it returns),
    // the connection closed or the limit of a wait passed.
    static QByteArray readBytes(QTcpSocket& engine, int count)
    {
        QByteArray data;
        const QDeadlineTimer limit(zav::test::kEventWaitMs);
        while (data.size() < count && !limit.hasExpired()) {
            // Processes this thread's events between waits, so anything the link does through this
            // thread's event loop can run.
            QCoreApplication::processEvents();
            // Waits in 100 ms steps and stops early only when nothing arrived and the socket is no
            // longer connected.
            if (!engine.waitForReadyRead(100) && engine.state() != QAbstractSocket::ConnectedState)
                break;
            data += engine.readAll();
        }
        return data;
    }

    zav::test::ScopedDeviceRoot m_root;
    std::unique_ptr<DeliverUserData> m_link;
};

QByteArray concat(std::initializer_list<QByteArray> parts)
{
    QByteArray all;
    for (const QByteArray& part : parts)
        all += part;
    return all;
}

QByteArray frame(const Bytes& bytes)
{
    // The same bytes as a QByteArray, the form that send and the settings frame helpers use.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

TEST_F(CommandLink, QueuedFramesArriveInOrderThenTheServerAddressAndPort)
{
    const QByteArray first = frame(monitorFrame_byte(MSG_CCP_STARTSTOP, 1));
    const QByteArray second = frame(monitorFrame_empty(MSG_POLICY_UPDATED));
    // With no engine connected, send returns -1 and queues the frame.
    EXPECT_EQ(m_link->send(first), -1);
    EXPECT_EQ(m_link->send(second), -1);
    EXPECT_FALSE(m_link->isConnected());

    auto engine = connectEngine();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_link->isConnected(); }, zav::test::kEventWaitMs));
    // Queued frames come first, in the order sent, then the server IP and port frames built from
    // the SYNC settings in SetUp.
    const QByteArray expected = concat({first, second, ORVA::serverIpFrame(QStringLiteral("10.1.2.3")),
                                        ORVA::serverPortFrame(QStringLiteral("5553"))});
    EXPECT_EQ(readBytes(*engine, expected.size()), expected);
    // Once sent, the queue is empty.
    EXPECT_TRUE(m_link->pendingFrames().isEmpty());

    // Connected: frames go straight out.
    const QByteArray tick = frame(monitorFrame_byte(MSG_DISPLAY_TICK, 1));
    // Once connected, send returns the number of bytes written.
    EXPECT_EQ(m_link->send(tick), tick.size());
    EXPECT_EQ(readBytes(*engine, tick.size()), tick);
}

TEST_F(CommandLink, ANewerEngineConnectionReplacesTheOlderOneAsTheLink)
{
    auto engine = connectEngine();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_link->isConnected(); }, zav::test::kEventWaitMs));
    // What a fresh connection hears when nothing is queued: the IP frame, then the port frame.
    const QByteArray greeting = concat(
        {ORVA::serverIpFrame(QStringLiteral("10.1.2.3")), ORVA::serverPortFrame(QStringLiteral("5553"))});
    EXPECT_EQ(readBytes(*engine, greeting.size()), greeting);

    // The engine reconnects while its old socket is still up: the newer
    // connection becomes the link at once, hears the server address, and the
    // older one is closed.
    auto reconnected = connectEngine();
    EXPECT_EQ(readBytes(*reconnected, greeting.size()), greeting);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return engine->state() == QAbstractSocket::UnconnectedState; }, zav::test::kEventWaitMs));
    // The engine's second connection takes over the link rather than being counted as refused.
    EXPECT_EQ(m_link->refusedPeers(), 0u);
    ASSERT_TRUE(m_link->isConnected());
    const QByteArray tick = frame(monitorFrame_byte(MSG_DISPLAY_TICK, 1));
    EXPECT_EQ(m_link->send(tick), tick.size());
    EXPECT_EQ(readBytes(*reconnected, tick.size()), tick);
    // readBytes already emptied the old socket above, so any byte here arrived after the switch.
    EXPECT_TRUE(engine->readAll().isEmpty()) << "the older connection still heard a frame";

    // The link drops: frames queue, and the next connection becomes the link.
    reconnected->disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_link->isConnected(); }, zav::test::kEventWaitMs));
    EXPECT_EQ(m_link->send(tick), -1);
    // While the link is down, this frame is the whole queue; after reconnecting, it comes before
    // the greeting.
    EXPECT_EQ(m_link->pendingFrames(), tick);
    auto restarted = connectEngine();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_link->isConnected(); }, zav::test::kEventWaitMs));
    EXPECT_EQ(readBytes(*restarted, tick.size() + greeting.size()), tick + greeting);
}

TEST_F(CommandLink, NeighboursThatConnectFirstHearNothingAndTheEngineGetsTheLink)
{
    const QByteArray queued = frame(monitorFrame_byte(MSG_CCP_STARTSTOP, 1));
    EXPECT_EQ(m_link->send(queued), -1);

    // Another process connects first, forty times over: every connection is
    // refused, and the log names the first few and then only counts.
    constexpr int kNeighbourConnections = 40;
    // Keeps all refusals within one interval of the log limiter, so the logged lines equal its
    // burst and no later interval adds more.
    zav::test::FakeLogClock logClock;  // the refusals all come within one interval
    zav::test::MessageCapture log;
    zav::test::Neighbour neighbour(m_link->serverPort(), kNeighbourConnections);
    ASSERT_TRUE(neighbour.waitConnected());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_link->refusedPeers() >= quint64(kNeighbourConnections); },
                                zav::test::kEventWaitMs))
        << m_link->refusedPeers() << " refused";
    EXPECT_EQ(m_link->refusedPeers(), quint64(kNeighbourConnections));
    EXPECT_FALSE(m_link->isConnected());
    const int logged = log.lines().filter(QStringLiteral("command link refused:")).size();
    // Only the line policy's burst is logged; every refusal is still counted by refusedPeers.
    EXPECT_EQ(logged, int(RefusalCounter::kLinePolicy.burst));

    // The engine comes later and still gets the queued frame first.
    auto engine = connectEngine();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_link->isConnected(); }, zav::test::kEventWaitMs));
    const QByteArray expected = concat(
        {queued, ORVA::serverIpFrame(QStringLiteral("10.1.2.3")), ORVA::serverPortFrame(QStringLiteral("5553"))});
    EXPECT_EQ(readBytes(*engine, expected.size()), expected);
    const QList<int> heard = neighbour.finish();
    EXPECT_EQ(heard.size(), kNeighbourConnections);
    // Each entry is what one neighbour connection heard, and all must be zero.
    EXPECT_EQ(heard.count(0), heard.size()) << "a neighbour heard a command";
}

TEST_F(CommandLink, AHeldPortGivesAFreeLoopbackPortAndSaysSo)
{
    // Holds a loopback port so the link cannot bind it.
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    const quint16 held = squatter.serverPort();
    DeliverUserData link(nullptr, held);
    ASSERT_TRUE(link.start());
    // The link falls back to another free port instead of failing, and its notice names the held
    // port.
    EXPECT_NE(link.serverPort(), held);
    EXPECT_NE(link.serverPort(), 0);
    EXPECT_EQ(link.serverAddress(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_TRUE(link.portNotice().contains(QString::number(held))) << link.portNotice().toStdString();
    // The fixture's link asked for any free port, so it has no notice.
    EXPECT_TRUE(m_link->portNotice().isEmpty());
}

TEST_F(CommandLink, ListensOnLoopbackOnly)
{
    EXPECT_EQ(m_link->serverAddress(), QHostAddress(QHostAddress::LocalHost));
    QHostAddress outside;
    // Picks the first IPv4 address of this machine that is not loopback.
    for (const QHostAddress& address : QNetworkInterface::allAddresses())
        if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol) {
            outside = address;
            break;
        }
    if (outside.isNull())
        GTEST_SKIP() << "this machine has no address outside loopback";
    // How long the stranger's connection is given: the kernel answers a
    // connection to an address of this machine at once, whoever listens.
    constexpr int kStrangerConnectMs = 2000;
    QTcpSocket stranger;
    stranger.connectToHost(outside, m_link->serverPort());
    // A refused connection and a timeout both fail the connect, and neither becomes the link.
    EXPECT_FALSE(stranger.waitForConnected(kStrangerConnectMs));
    EXPECT_FALSE(m_link->isConnected());
}

TEST_F(CommandLink, TheQueueKeepsTheNewestFramesWithinItsBound)
{
    // Each frame is 3 + 60000 = 60003 bytes, so the forty frames total 2,400,120 bytes, and the
    // checks below hold for whatever part of that the bound keeps.
    const QByteArray big = frame(monitorFrame_make(MSG_TEST_TRIGGER, std::string(60000, 'x').data(), 60000));
    for (int i = 0; i < 40; ++i)
        m_link->send(big);
    const QByteArray last = frame(monitorFrame_empty(MSG_RECORD_KEY));
    m_link->send(last);
    EXPECT_LE(m_link->pendingFrames().size(), DeliverUserData::kMaxPendingBytes);
    // The newest frame survives the trimming.
    EXPECT_TRUE(m_link->pendingFrames().endsWith(last));
    // What is left is still a sequence of whole frames.
    MonitorFrameDecoder decoder;
    decoder.feed(m_link->pendingFrames().constData(), std::size_t(m_link->pendingFrames().size()));
    MonitorFrame f;
    int frames = 0;
    while (decoder.next(f))
        ++frames;
    // More than one frame remains, so the trimming did not throw away everything but the last.
    EXPECT_GT(frames, 1);
    // Zero pending bytes means the trimming dropped whole frames, never part of one.
    EXPECT_EQ(decoder.pending(), 0u);
}

}  // namespace
