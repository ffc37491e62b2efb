// The synchronisation client against a server started by the test on a free
// loopback port. The test encodes and decodes the frames itself, so the
// client's codec is checked against an independent reading of the format.
#include "sync/syncprotocol.h"

#include "engine/core/engine_log.h"
#include "services/orva.h"
#include "tests/support/test_support.h"
#include "common/status_block.h"
#include "zavControl/zavcontroller.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>
#include <mutex>

namespace {

QByteArray be16(quint16 v)
{
    QByteArray b(2, '\0');
    b[0] = char(v >> 8);
    b[1] = char(v);
    return b;
}

QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (24 - 8 * i));
    return b;
}

QByteArray padded(const QByteArray& text, int size)
{
    QByteArray b = text.left(size);
    b.append(QByteArray(size - b.size(), '\0'));
    return b;
}

QByteArray frame(quint8 id, const QByteArray& body, qint32 length = -0x7fffffff)
{
    QByteArray f;
    f.append(char(2));
    f.append(char(id));
    f.append(be32(0));
    f.append(be32(quint32(length == -0x7fffffff ? body.size() : length)));
    f.append(body);
    return f;
}

QByteArray dataInfoAck(char result, char more, quint16 seq, const QByteArray& chunk)
{
    QByteArray body;
    body.append(result);
    body.append(more);
    body.append(be16(seq));
    body.append(chunk);
    return frame(12, body);
}

QByteArray ecuAck(char more, quint16 seq, quint16 fileId, bool removed, quint32 total, quint32 crc,
                  const QByteArray& chunk)
{
    QByteArray body;
    body.append(char(1));
    body.append(more);
    body.append(be16(seq));
    body.append(be16(fileId));
    body.append(char(removed ? 1 : 0));
    body.append(be32(total));
    body.append(be32(quint32(chunk.size())));
    body.append(be32(crc));
    body.append(chunk);
    return frame(18, body);
}

// The expected DATA_INFO_REQ frame.
QByteArray dataInfoReq(char more, quint16 seq, const QByteArray& query)
{
    QByteArray body(11, '\0');
    body.append(more);
    body.append(be16(seq));
    body.append(padded("VEHICLE_INFO", 30));
    body.append(padded(query, 80));
    return frame(11, body);
}

struct Package {
    QByteArray bytes;
    quint32 crc = 0;
};

// A tar.gz written by Python's tarfile and its CRC-32 from Python's zlib.
Package makePackage(const QString& dir, const QString& kind)
{
    const QString path = dir + QStringLiteral("/package.tar.gz");
    bool ok = false;
    const QString out = zav::test::runPython(QStringLiteral(R"PY(
import io, sys, tarfile, zlib
path, kind = sys.argv[1], sys.argv[2]
with tarfile.open(path, "w:gz", format=tarfile.USTAR_FORMAT) as tar:
    def add(name, data):
        info = tarfile.TarInfo(name); info.size = len(data); tar.addfile(info, io.BytesIO(data))
    if kind == "good":
        add("17/ecu.bin", bytes(range(256)) * 64)
        add("17/info.txt", b"ecu 17\n")
    else:
        add("../../escaped.bin", b"evil")
print(zlib.crc32(open(path, "rb").read()) & 0xffffffff)
)PY"),
                                             {path, kind}, &ok);
    EXPECT_TRUE(ok) << out.toStdString();
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    Package package{file.readAll(), out.trimmed().toUInt()};
    file.close();
    QFile::remove(path);
    return package;
}

class SyncProtocolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(openSharedMemory(), nullptr);
        m_controller = std::make_unique<ZAVController>();
        ORVA::closeSettingsStore();
        ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        ORVA::updateSetting(QStringLiteral("SYNC"), OrvaKey::Ip, QStringLiteral("127.0.0.1"));
        ORVA::updateSetting(QStringLiteral("SYNC"), OrvaKey::Port, int(m_server.serverPort()));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            m_peer = m_server.nextPendingConnection();
            // Each reply leaves at once, not held until the last one was acknowledged.
            m_peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            m_received.clear();
            QObject::connect(m_peer, &QTcpSocket::readyRead, [this] { m_received.append(m_peer->readAll()); });
        });
    }
    void TearDown() override { ORVA::closeSettingsStore(); }

    // Waits for an event of the exchange. Each step of a case depends on the
    // one before: once a wait of the case ran out, the later ones only look,
    // so that a failing case ends after one limit.
    template <typename Done>
    bool waitFor(Done done)
    {
        m_waitRanOut = !QTest::qWaitFor(done, m_waitRanOut ? 0 : zav::test::kEventWaitMs);
        return !m_waitRanOut;
    }
    // Waits until the client has sent `size` bytes since the last take and returns them.
    QByteArray take(int size)
    {
        EXPECT_TRUE(waitFor([&] { return m_received.size() >= size; }))
            << "got " << m_received.size() << " of " << size;
        const QByteArray bytes = m_received.left(size);
        m_received.remove(0, size);
        return bytes;
    }
    void reply(const QByteArray& bytes)
    {
        ASSERT_NE(m_peer, nullptr);
        m_peer->write(bytes);
        m_peer->flush();
    }
    bool peerClosed()
    {
        return waitFor([&] { return m_peer && m_peer->state() == QAbstractSocket::UnconnectedState; });
    }
    QByteArray fileBytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    std::unique_ptr<ZAVController> m_controller;  // the status block the inspection flags go to
    zav::test::ScopedDeviceRoot m_root;
    QTcpServer m_server;
    QTcpSocket* m_peer = nullptr;  // child of m_server
    QByteArray m_received;
    bool m_waitRanOut = false;  // a wait of this case ran out
    SyncProtocol m_client;
};

TEST_F(SyncProtocolTest, VehicleListRequestHasTheExactBytes)
{
    const QByteArray longQuery(100, 'q');
    m_client.setQuery(QString::fromLatin1(longQuery));
    m_client.sendRequest(DATA_INFO_REQ);
    const QByteArray sent = take(134);
    EXPECT_EQ(sent.toHex(), dataInfoReq('0', 0, longQuery.left(80)).toHex());
    EXPECT_EQ(quint8(sent[0]), 2);
    EXPECT_EQ(sent.mid(2, 4), QByteArray(4, '\0'));
}

TEST_F(SyncProtocolTest, MultiChunkListLandsInVehicleInfoXml)
{
    QSignalSpy finished(&m_client, &SyncProtocol::downloadFinished);
    QSignalSpy failed(&m_client, &SyncProtocol::downloadFailed);
    QSignalSpy downloading(&m_client, &SyncProtocol::downloading);
    m_client.setQuery(QStringLiteral("AB,,"));
    m_client.sendRequest(DATA_INFO_REQ);
    EXPECT_EQ(take(134), dataInfoReq('0', 0, "AB,,"));
    reply(dataInfoAck(1, '1', 5, "<List><Record><Field2>A</Field2>"));
    // The same request again, echoing more '1' and seq 5.
    EXPECT_EQ(take(134), dataInfoReq('1', 5, "AB,,"));
    reply(dataInfoAck(1, '0', 6, "</Record></List>"));
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    EXPECT_TRUE(peerClosed());
    EXPECT_EQ(fileBytes(SyncProtocol::vehicleListPath()),
              QByteArray("<List><Record><Field2>A</Field2></Record></List>"));
    EXPECT_EQ(failed.count(), 0);
    EXPECT_GE(downloading.count(), 1);
    EXPECT_TRUE(m_client.pendingRequests().isEmpty());
    EXPECT_TRUE(ZAVController::getInspectionFlag(INSP_CAR_INFO_LIST));
}

TEST_F(SyncProtocolTest, SplitAndMergedFramesAreAllHandled)
{
    QSignalSpy finished(&m_client, &SyncProtocol::downloadFinished);
    QSignalSpy downloading(&m_client, &SyncProtocol::downloading);
    m_client.sendRequest(DATA_INFO_REQ);
    take(134);
    // One reply cut into three reads: each piece goes once the client told
    // of its read of the one before, so no two pieces reach it in one read.
    const auto replyAndWaitForItsRead = [&](const QByteArray& piece) {
        const int reads = downloading.count();
        reply(piece);
        return waitFor([&] { return downloading.count() > reads; });
    };
    const QByteArray first = dataInfoAck(1, '1', 1, "part-one;");
    ASSERT_TRUE(replyAndWaitForItsRead(first.left(3)));
    ASSERT_TRUE(replyAndWaitForItsRead(first.mid(3, 9)));
    // No part of a frame is answered: the client writes what it sends before
    // it tells of the read, so anything it sent is here to be read by now.
    m_peer->waitForReadyRead(0);
    EXPECT_TRUE(m_received.isEmpty());
    reply(first.mid(12));
    EXPECT_EQ(take(134), dataInfoReq('1', 1, ""));
    EXPECT_GE(downloading.count(), 3);
    // Two replies in one read: both are handled.
    reply(dataInfoAck(1, '1', 2, "part-two;") + dataInfoAck(1, '0', 0, "end"));
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    EXPECT_EQ(fileBytes(SyncProtocol::vehicleListPath()), QByteArray("part-one;part-two;end"));
}

TEST_F(SyncProtocolTest, RefusedLengthsDropTheRequestAndKeepTheOldList)
{
    struct Case {
        const char* name;
        qint32 length;
    };
    const Case kCases[] = {{"negative", -1}, {"most negative", qint32(0x80000000)}, {"oversized", 0x7fffffff}};
    for (const Case& c : kCases) {
        QFile old(SyncProtocol::vehicleListPath());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old list");
        old.close();
        QSignalSpy failed(&m_client, &SyncProtocol::downloadFailed);
        m_client.sendRequest(DATA_INFO_REQ);
        take(134);
        reply(frame(12,
                    QByteArray("\x01"
                               "0\0\0abc",
                               7),
                    c.length));
        ASSERT_TRUE(waitFor([&] { return failed.count() == 1; })) << c.name;
        EXPECT_TRUE(m_client.pendingRequests().isEmpty()) << c.name;
        EXPECT_EQ(fileBytes(SyncProtocol::vehicleListPath()), QByteArray("old list")) << c.name;
        EXPECT_TRUE(peerClosed()) << c.name;
    }
}

TEST_F(SyncProtocolTest, ShortBodiesAndErrorLettersEndTheRequest)
{
    QSignalSpy errors(&m_client, &SyncProtocol::recvError);
    QSignalSpy failed(&m_client, &SyncProtocol::downloadFailed);
    m_client.sendRequest(DATA_INFO_REQ);
    m_client.sendRequest(ECU_REPROGRAM_REQ);
    take(134);
    reply(frame(12, "E"));
    // The error ends the list request; the ECU request goes out next.
    const QByteArray ecu = take(30);
    EXPECT_EQ(quint8(ecu[1]), 17);
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(0).value<char>(), 'E');
    // A body too short for its fields is refused.
    reply(frame(18, QByteArray("\x01"
                               "0",
                               2)));
    ASSERT_TRUE(waitFor([&] { return failed.count() == 1; }));
    EXPECT_TRUE(m_client.pendingRequests().isEmpty());
}

TEST_F(SyncProtocolTest, ARequestQueuedBehindAVehicleListGoesOutOnTheSameConnection)
{
    QSignalSpy finished(&m_client, &SyncProtocol::downloadFinished);
    QSignalSpy none(&m_client, &SyncProtocol::noEcuReprogData);
    m_client.sendRequest(DATA_INFO_REQ);
    m_client.sendRequest(ECU_REPROGRAM_REQ);
    take(134);
    QTcpSocket* const first = m_peer;
    reply(dataInfoAck(1, '0', 0, "<List/>"));
    // The list is complete; the ECU request follows at once on the same connection.
    const QByteArray ecu = take(30);
    ASSERT_EQ(ecu.size(), 30);
    EXPECT_EQ(quint8(ecu[1]), quint8(ECU_REPROGRAM_REQ));
    EXPECT_EQ(m_peer, first);
    EXPECT_EQ(finished.count(), 1);
    reply(frame(18, QByteArray(1, '\0')));
    ASSERT_TRUE(waitFor([&] { return none.count() == 1; }));
    EXPECT_TRUE(peerClosed()) << "the queue ran empty";
    EXPECT_TRUE(m_client.pendingRequests().isEmpty());
}

TEST_F(SyncProtocolTest, AFailedConnectionFailsEveryQueuedRequestOnceAndNoneIsQueuedTwice)
{
    // Both pages ask; the vehicle page asks again before anything happened.
    const auto queueRequests = [this](const char* name) {
        m_client.sendRequest(DATA_INFO_REQ);
        m_client.sendRequest(ECU_REPROGRAM_REQ);
        m_client.sendRequest(DATA_INFO_REQ);
        EXPECT_EQ(m_client.pendingRequests(), (QList<int>{DATA_INFO_REQ, ECU_REPROGRAM_REQ})) << name;
    };
    const auto expectAllFailed = [this](const char* name, QSignalSpy& failed, QSignalSpy& requestFailed) {
        ASSERT_TRUE(waitFor([&] { return requestFailed.count() == 2; })) << name;
        EXPECT_EQ(requestFailed.at(0).at(0).toInt(), int(DATA_INFO_REQ)) << name;
        EXPECT_EQ(requestFailed.at(1).at(0).toInt(), int(ECU_REPROGRAM_REQ)) << name;
        EXPECT_EQ(failed.count(), 1) << name;
        EXPECT_TRUE(m_client.pendingRequests().isEmpty()) << name;
    };
    {
        QSignalSpy failed(&m_client, &SyncProtocol::downloadFailed);
        QSignalSpy requestFailed(&m_client, &SyncProtocol::requestFailed);
        queueRequests("connect time-out");
        // The connect timer runs out before the connection is up.
        QMetaObject::invokeMethod(&m_client, "connectionTimeout", Qt::DirectConnection);
        expectAllFailed("connect time-out", failed, requestFailed);
    }
    {
        m_server.close();  // the port is free: the connect is refused
        QSignalSpy failed(&m_client, &SyncProtocol::downloadFailed);
        QSignalSpy requestFailed(&m_client, &SyncProtocol::requestFailed);
        queueRequests("nothing listens");
        expectAllFailed("nothing listens", failed, requestFailed);
    }
}

TEST_F(SyncProtocolTest, ACancelledRequestGivesWayToTheNextOnANewConnection)
{
    QSignalSpy requestFailed(&m_client, &SyncProtocol::requestFailed);
    m_client.sendRequest(DATA_INFO_REQ);
    take(134);
    QTcpSocket* const first = m_peer;
    m_client.sendRequest(ECU_REPROGRAM_REQ);
    // The vehicle page gives up waiting for its list.
    m_client.cancelRequest(DATA_INFO_REQ);
    EXPECT_EQ(m_client.pendingRequests(), QList<int>{ECU_REPROGRAM_REQ});
    ASSERT_TRUE(waitFor([&] { return m_peer != first; }));
    const QByteArray ecu = take(30);
    ASSERT_EQ(ecu.size(), 30);
    EXPECT_EQ(quint8(ecu[1]), quint8(ECU_REPROGRAM_REQ)) << "no stale list request first";
    EXPECT_TRUE(requestFailed.isEmpty());
    m_client.cancelRequest(ECU_REPROGRAM_REQ);
    EXPECT_TRUE(peerClosed());
    EXPECT_TRUE(m_client.pendingRequests().isEmpty());
}

// Every line the client writes: the viewer's, its own (with "[UI SYNC]" or
// "UI Sync") and those of the services it calls (a file removed), and the
// engine log's, where hex dumps went.
class SyncLines {
public:
    SyncLines()
    {
        engLog_setObserver([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_engineLines.append(QString::fromStdString(line));
        });
    }
    ~SyncLines() { engLog_setObserver(nullptr); }
    QStringList lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_capture.lines() + m_engineLines;
    }

private:
    zav::test::MessageCapture m_capture;
    mutable std::mutex m_mutex;
    QStringList m_engineLines;  // guarded by m_mutex
};

TEST_F(SyncProtocolTest, ASessionWritesFewLinesWhateverTheServerSends)
{
    enum class Reply { kListChunk, kPackageFailingItsCheck, kPackage };
    struct Case {
        const char* name;
        int replies;
        bool byteByByte;  // each reply written one byte per turn of the event loop
        Reply reply;
    };
    const Case kCases[] = {
        {"a vehicle list in 1-byte reads", 40, true, Reply::kListChunk},
        {"a vehicle list in 300 chunks", 300, false, Reply::kListChunk},
        {"300 packages that fail their check", 300, false, Reply::kPackageFailingItsCheck},
        // Each is stored, unpacked and its archive removed.
        {"12 packages unpacked", 12, false, Reply::kPackage},
    };
    const Package package = makePackage(m_root.path(), QStringLiteral("good"));
    // Besides the frames' and the repeated outcomes' lines: connected, the
    // list saved and finished, and the session's closing line.
    constexpr int kOneOffLines = 4;
    for (const Case& c : kCases) {
        SyncLines log;
        QSignalSpy finished(&m_client, &SyncProtocol::downloadFinished);
        QSignalSpy unpacked(&m_client, &SyncProtocol::ecuReprogDownFinished);
        const bool list = c.reply == Reply::kListChunk;
        const int requestBytes = list ? 134 : 30;
        int replied = 0;
        QByteArray out;
        // The server answers every request with its next reply.
        QTimer server;
        QObject::connect(&server, &QTimer::timeout, [&] {
            if (out.isEmpty() && replied < c.replies && m_received.size() >= requestBytes) {
                m_received.remove(0, requestBytes);
                const char more = replied + 1 < c.replies ? '1' : '0';
                const quint16 seq = quint16(replied);
                switch (c.reply) {
                case Reply::kListChunk:
                    out = dataInfoAck(1, more, quint16(replied + 1), QByteArray(1, char('a' + replied % 26)));
                    break;
                case Reply::kPackageFailingItsCheck:
                    out = ecuAck(more, seq, 7, false, 3, 0xBAD, "abc");
                    break;
                case Reply::kPackage:
                    out = ecuAck(more, seq, 17, false, quint32(package.bytes.size()), package.crc, package.bytes);
                    break;
                }
                ++replied;
            }
            if (!out.isEmpty()) {
                m_peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);  // no byte waits for the last
                const int size = c.byteByByte ? 1 : out.size();
                reply(out.left(size));
                out.remove(0, size);
            }
        });
        server.start(0);
        m_client.sendRequest(list ? DATA_INFO_REQ : ECU_REPROGRAM_REQ);
        // The event loop turns without a pause: the client reads the replies
        // as they come, a byte at a time when they come so.
        // Each reply is an event of its own: the limit holds from one to the next.
        QDeadlineTimer limit(zav::test::kEventWaitMs);
        auto progress = std::make_pair(replied, out.size());
        while (!(replied == c.replies && out.isEmpty()) && !limit.hasExpired()) {
            QCoreApplication::processEvents();
            const auto now = std::make_pair(replied, out.size());
            if (now != progress) {
                progress = now;
                limit.setRemainingTime(zav::test::kEventWaitMs);
            }
        }
        ASSERT_EQ(replied, c.replies) << c.name;
        ASSERT_TRUE(peerClosed()) << c.name;
        server.stop();
        if (list) {
            ASSERT_EQ(finished.count(), 1) << c.name;
            EXPECT_EQ(fileBytes(SyncProtocol::vehicleListPath()).size(), c.replies) << c.name;
        }
        if (c.reply == Reply::kPackage) {
            EXPECT_EQ(unpacked.count(), c.replies) << c.name;
            EXPECT_FALSE(QFile::exists(SyncProtocol::ecuFilePath())) << c.name;
        }
        const QStringList lines = log.lines();
        EXPECT_LE(lines.size(), SyncSessionLog::kFrameLines + SyncSessionLog::kEventLines + kOneOffLines)
            << c.name << ":\n"
            << lines.join(QLatin1Char('\n')).toStdString();
        // One line says what the session did.
        const QStringList closing = lines.filter(QStringLiteral("[UI SYNC] session ended"));
        ASSERT_EQ(closing.size(), 1) << c.name;
        EXPECT_TRUE(closing[0].contains(QStringLiteral("%1 requests sent").arg(c.replies))) << closing[0].toStdString();
        EXPECT_TRUE(closing[0].contains(QStringLiteral("%1 replies handled").arg(c.replies)))
            << closing[0].toStdString();
        if (!list) {
            // Each package's request, reply and outcome (check failed, or
            // archive removed): the lines past the budgets are counted.
            const int leftOut = 3 * c.replies - SyncSessionLog::kFrameLines - SyncSessionLog::kEventLines;
            EXPECT_TRUE(closing[0].contains(QStringLiteral(", %1 lines left out").arg(leftOut)))
                << c.name << ": " << closing[0].toStdString();
        }
    }
}

TEST_F(SyncProtocolTest, AServerThatClosesMidRequestIsToldOnceAndEndsTheSession)
{
    SyncLines log;
    QSignalSpy failed(&m_client, &SyncProtocol::requestFailed);
    m_client.sendRequest(DATA_INFO_REQ);
    take(134);
    m_peer->disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return failed.count() == 1; }));
    const QStringList lines = log.lines();
    EXPECT_EQ(lines.filter(QStringLiteral("[UI SYNC] connection closed by server.")).size(), 1)
        << lines.join(QLatin1Char('\n')).toStdString();
    const QStringList closing = lines.filter(QStringLiteral("[UI SYNC] session ended"));
    ASSERT_EQ(closing.size(), 1);
    EXPECT_TRUE(closing[0].contains(QStringLiteral("1 requests sent"))) << closing[0].toStdString();
}

TEST(SyncSessionLogTest, EachSessionWritesItsFirstLinesAndCountsTheRest)
{
    zav::test::MessageCapture capture;
    SyncSessionLog log;
    for (int session = 0; session < 2; ++session) {
        log.begin();
        int framesMade = 0;
        for (int i = 0; i < 20; ++i) {
            log.frame([&framesMade, i] {
                ++framesMade;
                return QStringLiteral("frame %1").arg(i);
            });
            log.event(QStringLiteral("event %1").arg(i));
        }
        EXPECT_EQ(log.linesLeftOut(), quint64(40 - SyncSessionLog::kFrameLines - SyncSessionLog::kEventLines));
        EXPECT_EQ(framesMade, SyncSessionLog::kFrameLines);  // a line left out is not made
        log.end(QStringLiteral("done"));
        log.end(QStringLiteral("twice"));  // a session ends once
    }
    const QStringList lines = capture.lines();
    EXPECT_EQ(lines.filter(QStringLiteral("frame ")).size(), 2 * SyncSessionLog::kFrameLines);
    EXPECT_EQ(lines.filter(QStringLiteral("event ")).size(), 2 * SyncSessionLog::kEventLines);
    EXPECT_EQ(lines.filter(QStringLiteral("[UI SYNC] session ended (done)")).size(), 2);
    EXPECT_TRUE(lines.filter(QStringLiteral("twice")).isEmpty());
}

TEST(SyncSessionLogTest, HexDumpsOnlyWithTheirLoggingCategoryOn)
{
    const unsigned char frame[] = {0x02, 0x0B, 0x00, 0x7C};
    zav::test::MessageCapture capture;
    SyncSessionLog::dump(frame, int(sizeof frame));
    EXPECT_TRUE(capture.lines().isEmpty()) << capture.lines().join(QLatin1Char('|')).toStdString();
    QLoggingCategory::setFilterRules(QStringLiteral("zav.sync.dump.debug=true"));
    SyncSessionLog::dump(frame, int(sizeof frame));
    QLoggingCategory::setFilterRules(QString());
    EXPECT_EQ(capture.lines(), QStringList{QStringLiteral("02 0B 00 7C ")});
}

// ---- ECU packages -----------------------------------------------------------

TEST_F(SyncProtocolTest, ThreeChunkEcuPackageUnpacksAndIsAnnounced)
{
    QSignalSpy done(&m_client, &SyncProtocol::ecuReprogDownFinished);
    const Package package = makePackage(m_root.path(), QStringLiteral("good"));
    ASSERT_GT(package.bytes.size(), 30);
    const int third = package.bytes.size() / 3;
    const QByteArray chunks[] = {package.bytes.left(third), package.bytes.mid(third, third),
                                 package.bytes.mid(2 * third)};
    const quint32 total = quint32(package.bytes.size());

    m_client.sendRequest(ECU_REPROGRAM_REQ);
    QByteArray request = take(30);
    // serial, vehicle key 0 (no policy), more '0', seq 0, no stored package.
    EXPECT_EQ(request.toHex(),
              frame(17, QByteArray(11, '\0') + be32(0) + QByteArray("0") + be16(0) + be16(0xFFFF)).toHex());
    reply(ecuAck('1', 40, 17, false, total, package.crc, chunks[0]));
    request = take(30);
    EXPECT_EQ(request.mid(10 + 15, 3).toHex(), (QByteArray("1") + be16(41)).toHex());
    reply(ecuAck('1', 41, 17, false, total, package.crc, chunks[1]));
    request = take(30);
    EXPECT_EQ(request.mid(10 + 15, 3).toHex(), (QByteArray("1") + be16(42)).toHex());
    reply(ecuAck('0', 42, 17, false, total, package.crc, chunks[2]));

    ASSERT_TRUE(waitFor([&] { return done.count() == 1; }));
    EXPECT_EQ(done.at(0).at(0).toInt(), 0);
    EXPECT_EQ(done.at(0).at(1).toInt(), 17);
    EXPECT_EQ(done.at(0).at(2).toBool(), false);
    const QString unpacked = SyncProtocol::ecuUnpackDir();
    EXPECT_EQ(fileBytes(unpacked + QStringLiteral("/17/info.txt")), QByteArray("ecu 17\n"));
    EXPECT_EQ(QFileInfo(unpacked + QStringLiteral("/17/ecu.bin")).size(), 256 * 64);
    EXPECT_FALSE(QFile::exists(SyncProtocol::ecuFilePath()));
    EXPECT_TRUE(peerClosed());
}

TEST_F(SyncProtocolTest, HostileOrCorruptPackagesAreNotUnpacked)
{
    QSignalSpy done(&m_client, &SyncProtocol::ecuReprogDownFinished);
    QSignalSpy refused(&m_client, &SyncProtocol::ecuPackageRefused);
    zav::test::MessageCapture log;
    const Package hostile = makePackage(m_root.path(), QStringLiteral("hostile"));
    m_client.sendRequest(ECU_REPROGRAM_REQ);
    take(30);
    reply(ecuAck('0', 0, 3, false, quint32(hostile.bytes.size()), hostile.crc, hostile.bytes));
    // The refusal is reported as soon as the package is complete, with the
    // extractor's reason, for the page that waits for it.
    ASSERT_TRUE(waitFor([&] { return refused.count() == 1; }));
    EXPECT_EQ(refused[0][0].toInt(), 3);
    EXPECT_EQ(refused[0][1].toString(), QStringLiteral("unsafe entry name: ../../escaped.bin"));
    ASSERT_TRUE(peerClosed());
    EXPECT_EQ(done.count(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("[UI SYNC] tar failed")));
    EXPECT_FALSE(QFile::exists(m_root.path() + QStringLiteral("/escaped.bin")));
    EXPECT_FALSE(QFile::exists(QFileInfo(SyncProtocol::ecuUnpackDir()).path() + QStringLiteral("/../escaped.bin")));
    EXPECT_FALSE(QFile::exists(SyncProtocol::ecuUnpackDir()));
    EXPECT_FALSE(QFile::exists(SyncProtocol::ecuFilePath()));

    // A CRC mismatch with more '1': asked again from the last good sequence number.
    const Package good = makePackage(m_root.path(), QStringLiteral("good"));
    m_client.sendRequest(ECU_REPROGRAM_REQ);
    take(30);
    reply(ecuAck('1', 9, 17, false, quint32(good.bytes.size()), good.crc ^ 1u, good.bytes));
    const QByteArray again = take(30);
    EXPECT_EQ(again.mid(10 + 15, 3).toHex(), (QByteArray("0") + be16(0)).toHex());
    EXPECT_TRUE(log.contains(QStringLiteral("[UI SYNC] ECU_REPROGRAM_ACK : CRC Failed")));
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(refused.count(), 1);  // a transmission fault is asked for again, not refused
}

TEST_F(SyncProtocolTest, EcuByteCounterStartsAgainWithEveryRequest)
{
    QSignalSpy done(&m_client, &SyncProtocol::ecuReprogDownFinished);
    const Package good = makePackage(m_root.path(), QStringLiteral("good"));
    const quint32 total = quint32(good.bytes.size());
    // The first request ends after half a package (the server stops).
    m_client.sendRequest(ECU_REPROGRAM_REQ);
    take(30);
    reply(ecuAck('0', 0, 17, false, total, good.crc, good.bytes.left(int(total / 2))));
    ASSERT_TRUE(peerClosed());
    // The next request gets the whole package in one chunk: it completes.
    m_client.sendRequest(ECU_REPROGRAM_REQ);
    take(30);
    reply(ecuAck('0', 0, 17, false, total, good.crc, good.bytes));
    ASSERT_TRUE(waitFor([&] { return done.count() == 1; }));
    EXPECT_TRUE(QFile::exists(SyncProtocol::ecuUnpackDir() + QStringLiteral("/17/info.txt")));
}

TEST_F(SyncProtocolTest, APackageNeverGrowsPastTheTotalItsFirstChunkAnnounced)
{
    struct Case {
        const char* name;
        quint32 secondTotal;
        int secondChunk;
    };
    // The first chunk: 6 bytes of a 10-byte package.
    const Case kCases[] = {
        {"total below the bytes received", 4, 4},
        {"total grows within the package", 20, 10},
        {"chunk beyond what is missing", 10, 5},
    };
    for (const Case& c : kCases) {
        QSignalSpy failed(&m_client, &SyncProtocol::downloadFailed);
        QSignalSpy done(&m_client, &SyncProtocol::ecuReprogDownFinished);
        m_client.sendRequest(ECU_REPROGRAM_REQ);
        take(30);
        reply(ecuAck('1', 0, 7, false, 10, 0, QByteArray(6, 'a')));
        take(30);
        reply(ecuAck('1', 1, 7, false, c.secondTotal, 0, QByteArray(c.secondChunk, 'b')));
        ASSERT_TRUE(waitFor([&] { return failed.count() == 1; })) << c.name;
        EXPECT_TRUE(peerClosed()) << c.name;
        EXPECT_TRUE(m_client.pendingRequests().isEmpty()) << c.name;
        EXPECT_EQ(done.count(), 0) << c.name;
        EXPECT_TRUE(m_received.isEmpty()) << c.name << ": asked for more";
    }
}

TEST_F(SyncProtocolTest, EcuRequestNamesTheNewestStoredServerPackage)
{
    const QString server = QFileInfo(SyncProtocol::ecuUnpackDir()).path() + QStringLiteral("/server/");
    for (const char* name : {"7", "12", "notanumber", "99999"})
        ASSERT_TRUE(QDir().mkpath(server + QLatin1String(name)));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(SyncProtocol::ecuUnpackDir()).path() + QStringLiteral("/sd/40")));
    m_client.sendRequest(ECU_REPROGRAM_REQ);
    const QByteArray request = take(30);
    // 99999 does not fit the 16-bit field and is skipped; the sd package is another source.
    EXPECT_EQ(request.mid(10 + 18, 2).toHex(), be16(12).toHex());
}

TEST_F(SyncProtocolTest, RemovedPackageIsAnnouncedWithoutUnpacking)
{
    QSignalSpy done(&m_client, &SyncProtocol::ecuReprogDownFinished);
    QSignalSpy none(&m_client, &SyncProtocol::noEcuReprogData);
    m_client.sendRequest(ECU_REPROGRAM_REQ);
    take(30);
    reply(ecuAck('1', 0, 5, true, 4, 0, "gone"));
    take(30);
    reply(frame(18, QByteArray(1, '\0')));
    ASSERT_TRUE(waitFor([&] { return none.count() == 1; }));
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done.at(0).at(1).toInt(), 5);
    EXPECT_TRUE(done.at(0).at(2).toBool());
    EXPECT_FALSE(QFile::exists(SyncProtocol::ecuUnpackDir()));
}

}  // namespace
