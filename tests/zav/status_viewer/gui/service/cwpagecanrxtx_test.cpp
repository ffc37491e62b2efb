/*
 * Tests the CAN receive/transmit page, first through its pure helpers and then through a live
 * widget whose outgoing frames go to a recording sender. The helper tests pin the byte layout of a
 * send row and the text of a received row. The page tests click buttons, feed frames into
 * CAN_RXTXSlot, and read the model, the recorded sends, a card folder and a virtual bus. The
 * fixture's clock moves only when a test steps nowMs, so response gaps are set by the test.
 * Periodic sends and scans run on real timers, so the tests wait for them.
 */
#include "gui/service/cwpagecanrxtx.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHostAddress>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTcpSocket>

#include "common/monitor_frame.h"
#include "common/visual_frame.h"
#include "engine/can/can_hub.h"
#include "engine/can/virtual_bus.h"
#include "engine/monitor/monitor_task.h"
#include "links/tcpserver.h"
#include "services/orva.h"
#include "services/sdcard.h"
#include "support/test_support.h"
#include "zav/status_viewer/gui/visualization/viz_test_fixture.h"

namespace {

// One call to the page's frame sender, holding the message type and the payload as passed.
struct SentFrame {
    quint8 type;
    QByteArray payload;
};

// Builds a received frame with the channel in bits 16 and up of info and the byte count in the low
// bits, so channel 2 with two bytes gives info 0x00020002.
RawCanData frame(int channel, quint32 id, QByteArray data)
{
    RawCanData f;
    f.id = id;
    f.info = (quint32(channel) << 16) | quint32(data.size());
    f.data = std::move(data);
    return f;
}

TEST(CanTestPayloadTest, SendRowsTable)
{
    // Each case gives ID, channel, length and data texts, where a trailing x asks for an extended
    // ID. An accepted row gives 17 bytes: the channel, the ID as four little-endian bytes, the
    // length as four bytes, and then eight data bytes padded with zeros. For example, 7FFx on
    // channel 1 gives 01, FF 07 00 00, 08 00 00 00, 01 22 33 and five zeros. Lengths outside 0..8
    // are brought into range, so 12 becomes 8 and -3 becomes 0.
    const struct {
        const char *id, *channel, *length, *data;
        bool extended;
        QByteArray expected;  // empty: refused
    } kCases[] = {
        {"7FFx", "1", "12", "1 22  333", false, {}},  // 333 is no byte
        {"7FFx", "1", "12", "1 22  33", true, QByteArray::fromHex("01FF070000080000000122330000000000")},
        {"700", "0", "8", "", false, QByteArray::fromHex("0000070000080000000000000000000000")},
        {"800", "0", "8", "", false, {}},  // standard above 0x7FF
        {"1FFFFFFFx", "0", "0", "", true, QByteArray::fromHex("00FFFFFF1F000000000000000000000000")},
        {"20000000x", "0", "0", "", true, {}},  // extended above 0x1FFFFFFF
        {"7g0", "0", "8", "", false, {}},
        {"700", "19", "8", "", false, {}},  // no such channel
        {"700", "0", "-3", "", false, QByteArray::fromHex("0000070000000000000000000000000000")},
        {"700", "0", "8", "1 2 3 4 5 6 7 8 9", false, {}},  // nine bytes
    };
    for (const auto& c : kCases) {
        bool extended = false;
        const QByteArray& expected = c.expected;
        const QByteArray payload = cantest::sendPayload(QString::fromLatin1(c.id), QString::fromLatin1(c.channel),
                                                        QString::fromLatin1(c.length), QString::fromLatin1(c.data),
                                                        &extended);
        EXPECT_EQ(payload.toHex(), expected.toHex()) << c.id << " " << c.data;
        // The extended flag is compared only for accepted rows, because a refused row gives no
        // payload to match it against.
        if (!payload.isEmpty()) {
            EXPECT_EQ(payload.size(), cantest::kSendPayloadBytes);
            EXPECT_EQ(extended, c.extended);
        }
    }
}

TEST(CanTestPayloadTest, CellsAndLineLimit)
{
    // A received row has five cells: the time as hh:mm:ss:zzz, the channel, the ID in upper-case
    // hex with bit 31 shown as a trailing x (0x800001AB gives 1ABx), the byte count, and each data
    // byte followed by one space.
    const QStringList cells = cantest::rxCells(frame(2, 0x800001ABu, QByteArray::fromHex("0AFF")), QTime(9, 8, 7, 6));
    EXPECT_EQ(cells, (QStringList{"09:08:07:006", "2", "1ABx", "2", "0A FF "}));
    EXPECT_EQ(cantest::rxCells(frame(0, 0x123, {}), QTime(0, 0))[4], QString());
    EXPECT_EQ(cantest::rxCells(frame(0, 0x123, QByteArray::fromHex("00112233445566ff")), QTime(0, 0))[4],
              QStringLiteral("00 11 22 33 44 55 66 FF "));
    // Only a positive number is taken as a line limit; zero, negative, empty and non-numeric texts
    // fall back to the default.
    EXPECT_EQ(cantest::lineLimit(QStringLiteral("5")), 5);
    for (const char* text : {"0", "-4", "", "abc"})
        EXPECT_EQ(cantest::lineLimit(QString::fromLatin1(text)), cantest::kDefaultLineLimit) << text;
}

// Builds one page per test, with a sender that records frames and a clock that reads nowMs;
// child() finds widgets by object name, and count() counts the recorded frames of one type.
class CanPageTest : public viztest::VizTest {
protected:
    void SetUp() override
    {
        VizTest::SetUp();
        page = new CWPageCANRxTx(&host);
        // Frames go into the vector in place of a link, so each test reads exactly what the page
        // sent and in what order.
        page->setFrameSender([this](quint8 type, const QByteArray& payload) { sent.push_back({type, payload}); });
        page->setClock([this] { return nowMs; });
    }
    template <typename T>
    T* child(const QString& name)
    {
        return page->findChild<T*>(name);
    }
    QLineEdit* edit(const QString& name) { return child<QLineEdit>(name); }
    QPushButton* button(const QString& name) { return child<QPushButton>(name); }
    int count(quint8 type) const
    {
        return int(std::count_if(sent.begin(), sent.end(), [type](const SentFrame& s) { return s.type == type; }));
    }

    widgettest::Host host;
    CWPageCANRxTx* page = nullptr;
    std::vector<SentFrame> sent;
    qint64 nowMs = 1000;  // the page's clock: time passes only as a case steps it
};

TEST_F(CanPageTest, StartSendsTheRowsFilterListAndLocksRows)
{
    // Scan is offered only once the page is started.
    EXPECT_FALSE(button(QStringLiteral("btnScan"))->isEnabled());
    button(QStringLiteral("btnStartStop"))->click();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, MSG_CAN_FILTER_LIST);
    // The list is mode byte 01 followed by one five-byte entry per row: the channel, then the
    // little-endian ID. So 0111070000 is channel 1 with ID 0x711, and six rows make 1 + 6 × 5 = 31
    // bytes.
    EXPECT_EQ(sent[0].payload.toHex(), QByteArray("01"
                                                  "0000070000"
                                                  "0111070000"
                                                  "0222070000"
                                                  "0333070000"
                                                  "0444070000"
                                                  "0555070000"));
    EXPECT_TRUE(page->isStarted());
    EXPECT_EQ(button(QStringLiteral("btnStartStop"))->text(), QStringLiteral("STOP"));
    EXPECT_TRUE(button(QStringLiteral("btnScan"))->isEnabled());

    child<QComboBox>(QStringLiteral("comboBox_CanCh"))->setCurrentIndex(1);
    child<QComboBox>(QStringLiteral("comboBox_ClockSpeed"))->setCurrentIndex(2);
    button(QStringLiteral("btnClockSet"))->click();
    // The bitrate goes out only on the set button, as a two-byte message built from the two combo
    // choices.
    EXPECT_EQ(sent.back().type, MSG_CAN_BITRATE);
    EXPECT_EQ(sent.back().payload.toHex(), QByteArray("0302"));
}

TEST_F(CanPageTest, PeriodicRowRepeatsWhileStartedAndOnceAfterStop)
{
    // Row 6 gets ID 0x123 and a 20 ms period; while the page is stopped, a send click gives a
    // single frame.
    edit(QStringLiteral("lineEdit_ID6"))->setText(QStringLiteral("123"));
    edit(QStringLiteral("lineEdit_PERIOD6"))->setText(QStringLiteral("20"));
    button(QStringLiteral("btnSend_6"))->click();
    // Three of the row's periods, counted by a timer of that period: a
    // repeat the stopped page armed would have come by then.
    constexpr int kRowPeriodMs = 20;
    ASSERT_TRUE(zav::test::letPeriodsPass(kRowPeriodMs, 3));
    EXPECT_EQ(count(MSG_CAN_SEND_STD), 1);  // stopped: one frame
    // START sends a filter list, which count() leaves out because it counts only standard sends.
    button(QStringLiteral("btnStartStop"))->click();
    button(QStringLiteral("btnSend_6"))->click();
    // Once started, the same click keeps repeating the row; four frames show at least three
    // repeats.
    ASSERT_TRUE(QTest::qWaitFor([&] { return count(MSG_CAN_SEND_STD) >= 4; }, zav::test::kEventWaitMs));
    button(QStringLiteral("btnStartStop"))->click();
    const int atStop = count(MSG_CAN_SEND_STD);
    ASSERT_TRUE(zav::test::letPeriodsPass(kRowPeriodMs, 5));
    // At most one frame may follow STOP; after that the repeats must have ended.
    EXPECT_LE(count(MSG_CAN_SEND_STD), atStop + 1);
}

TEST_F(CanPageTest, AutoResponseIgnoresOwnEchoAndKeepsAGap)
{
    // A row's RESP text names the ID it answers, and the row's own ID is what it sends back. Here
    // row 6 answers 0x1AB with 0x456, and row 7 answers 0x456 on channel 2 with 0x1AB.
    edit(QStringLiteral("lineEdit_ID6"))->setText(QStringLiteral("456"));
    edit(QStringLiteral("lineEdit_RESP6"))->setText(QStringLiteral("1ab"));
    edit(QStringLiteral("lineEdit_ID7"))->setText(QStringLiteral("1AB"));
    edit(QStringLiteral("lineEdit_CH7"))->setText(QStringLiteral("2"));
    edit(QStringLiteral("lineEdit_RESP7"))->setText(QStringLiteral("456"));
    child<QCheckBox>(QStringLiteral("checkBox_PERIOD6"))->setChecked(false);
    child<QCheckBox>(QStringLiteral("checkBox_PERIOD7"))->setChecked(false);

    page->CAN_RXTXSlot(frame(2, 0x800001ABu, QByteArray::fromHex("01")));  // extended 0x1AB on channel 2
    ASSERT_EQ(count(MSG_CAN_SEND_STD), 1);
    // Payload bytes 1..4 hold the ID little-endian, so 56 04 00 00 is 0x456. Row 6 answered even
    // though the incoming ID was extended and its RESP text had no x.
    EXPECT_EQ(sent.back().payload.mid(1, 4).toHex(), QByteArray("56040000"));
    // The bus echoes 0x456 back: row 7 would answer it and row 6 answer that,
    // for ever. The page's own frame is not answered.
    page->CAN_RXTXSlot(frame(2, 0x456, {}));
    EXPECT_EQ(count(MSG_CAN_SEND_STD), 1);
    // A burst from another node, a frame a millisecond, is answered at most
    // once per gap.
    for (int i = 0; i < 50; ++i) {
        // Each frame is one millisecond after the last, so the whole burst falls in 50 ms of page
        // time.
        ++nowMs;
        page->CAN_RXTXSlot(frame(2, 0x1AB, {}));
    }
    EXPECT_LT(count(MSG_CAN_SEND_STD), 10);
    // Non-matching texts, after a gap that would let a match be answered.
    const int before = count(MSG_CAN_SEND_STD);
    // The clock is moved past the gap, so a missing answer below comes from a text or channel
    // mismatch and not from the gap.
    nowMs += CWPageCANRxTx::kMinResponseGapMs + 5;
    page->CAN_RXTXSlot(frame(3, 0x1AB, {}));  // other channel
    // The text 01AB names the same number, but it is not taken as a match for 0x1AB.
    edit(QStringLiteral("lineEdit_RESP6"))->setText(QStringLiteral("01AB"));
    page->CAN_RXTXSlot(frame(2, 0x1AB, {}));
    EXPECT_EQ(count(MSG_CAN_SEND_STD), before);
}

TEST_F(CanPageTest, LimitsAndRefusedRows)
{
    // A zero buffer size is read at START and replaced by the default limit.
    edit(QStringLiteral("lineEdit_BUFSIZE"))->setText(QStringLiteral("0"));
    button(QStringLiteral("btnStartStop"))->click();
    EXPECT_EQ(page->currentLineLimit(), cantest::kDefaultLineLimit);
    for (int i = 0; i < 1001; ++i)
        page->CAN_RXTXSlot(frame(0, quint32(i), {}));
    // 1001 frames with IDs 0..1000 leave 1000 rows, newest on top. Row 0 holds ID 1000 (3E8 in
    // hex), and ID 0 was dropped.
    EXPECT_EQ(page->rxModel()->rowCount(), 1000);
    EXPECT_EQ(page->rxModel()->item(0, 2)->text(), QStringLiteral("3E8"));
    button(QStringLiteral("btnStartStop"))->click();
    // The size is read again at the next START, so the new limit of 1 takes effect after a stop
    // and start.
    edit(QStringLiteral("lineEdit_BUFSIZE"))->setText(QStringLiteral("1"));
    button(QStringLiteral("btnStartStop"))->click();
    page->CAN_RXTXSlot(frame(0, 0x42, {}));
    EXPECT_EQ(page->rxModel()->rowCount(), 1);

    // The earlier STARTs sent filter lists; clearing them means the empty check below covers only
    // the two send clicks.
    sent.clear();
    edit(QStringLiteral("lineEdit_ID0"))->setText(QStringLiteral("FFF"));  // above 0x7FF
    button(QStringLiteral("btnSend_0"))->click();
    // 0x3FFFFFFF is above the extended maximum of 0x1FFFFFFF.
    edit(QStringLiteral("lineEdit_ID1"))->setText(QStringLiteral("3FFFFFFFx"));
    button(QStringLiteral("btnSend_1"))->click();
    EXPECT_TRUE(sent.empty());
}

TEST_F(CanPageTest, FramesArriveOverTheLiveDataLink)
{
    // Port 0 lets the server take any free port, which serverPort() reads back.
    TcpServer server(nullptr, 0, hub);
    ASSERT_TRUE(server.StartServer());
    QObject::connect(&server, &TcpServer::CAN_RXTXSignal, page, &CWPageCANRxTx::CAN_RXTXSlot);
    QTcpSocket engine;
    engine.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(engine.waitForConnected(zav::test::kEventWaitMs));
    std::vector<std::uint8_t> bytes;
    const std::uint8_t data[3] = {0x0A, 0xFF, 0x10};
    // Two records go out in one write: extended 0x1AB with three bytes on channel 2, then standard
    // 0x123 with one byte on channel 1. Both must become rows.
    zav::visual::appendCanRecord(bytes, VISUAL_CAN_RXTX_FRAME, 2, 0x800001ABu, data, 3);
    zav::visual::appendCanRecord(bytes, VISUAL_CAN_RXTX_FRAME, 1, 0x123, data, 1);
    engine.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    engine.flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->rxModel()->rowCount() == 2; }, zav::test::kEventWaitMs));
    // The newest row is on top, so the first record sent ends up in row 1.
    EXPECT_EQ(page->rxModel()->item(1, 1)->text(), QStringLiteral("2"));
    EXPECT_EQ(page->rxModel()->item(1, 2)->text(), QStringLiteral("1ABx"));
    EXPECT_EQ(page->rxModel()->item(1, 3)->text(), QStringLiteral("3"));
    EXPECT_EQ(page->rxModel()->item(1, 4)->text(), QStringLiteral("0A FF 10 "));
    EXPECT_EQ(page->rxModel()->item(0, 2)->text(), QStringLiteral("123"));
}

TEST_F(CanPageTest, CopiesToTheCardNeverReplaceOneAnotherAndAppearWhole)
{
    // The card folder is created first, and insert() must succeed before any copy is made.
    QDir().mkpath(sdcard::standIn::cardFolder());
    ASSERT_TRUE(sdcard::standIn::insert());
    page->CAN_RXTXSlot(frame(0, 0x100, QByteArray::fromHex("01")));
    page->CAN_RXTXSlot(frame(1, 0x200, QByteArray::fromHex("0202")));
    page->CAN_RXTXSlot(frame(2, 0x300, QByteArray::fromHex("030303")));
    // Three copies within the same second (or two at most).
    constexpr int kCopies = 3;
    // Three clicks in a row mostly fall within one second, so the file names must differ by a _n
    // suffix and not by time alone.
    for (int i = 0; i < kCopies; ++i)
        button(QStringLiteral("btnCopy"))->click();

    const QDir folder(sdcard::mountPoint() + QLatin1Char('/') + ORVA::getSerialNumber() + QStringLiteral("/can_log"));
    // Hidden files are listed too, so a leftover temporary file would push the count above three.
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    ASSERT_EQ(names.size(), kCopies) << names.join(QLatin1Char(' ')).toStdString() << ": no temporary file is left";
    const QRegularExpression pattern(QStringLiteral("^\\d{8}_\\d{6}(_\\d+)?\\.txt$"));
    for (const QString& name : names) {
        EXPECT_TRUE(pattern.match(name).hasMatch()) << name.toStdString();
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        ASSERT_EQ(lines.size(), 4) << name.toStdString();  // three rows, then the end of the last line
        // Each line ends with the channel, ID, length and data, separated by tabs and closed by a
        // tab. The file runs oldest first, the reverse of the model's newest-on-top order.
        EXPECT_TRUE(lines[0].endsWith("\t0\t100\t1\t01 \t")) << lines[0].constData();  // the oldest first
        EXPECT_TRUE(lines[2].endsWith("\t2\t300\t3\t03 03 03 \t")) << lines[2].constData();
        // Other users must be able to read each copy.
        EXPECT_EQ(file.permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);
    }
}

TEST_F(CanPageTest, ScanSendsBlocksOfSixteenThenTheRowsList)
{
    button(QStringLiteral("btnStartStop"))->click();
    sent.clear();
    // Scanning disables START/STOP and shows the channel being scanned on the button.
    button(QStringLiteral("btnScan"))->click();
    EXPECT_FALSE(button(QStringLiteral("btnStartStop"))->isEnabled());
    EXPECT_EQ(button(QStringLiteral("btnScan"))->text(), QStringLiteral("CH: 0"));
    button(QStringLiteral("btnScan"))->click();  // ignored while scanning
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, MSG_CAN_FILTER_LIST);
    // The 81 bytes are mode 01 followed by sixteen entries for channel 0 with IDs 0x0 to 0xF.
    ASSERT_EQ(sent[0].payload.size(), 81);
    EXPECT_EQ(sent[0].payload.left(11).toHex(), QByteArray("01"
                                                           "0000000000"
                                                           "0001000000"));
    EXPECT_EQ(sent[0].payload.right(5).toHex(), QByteArray("000f000000"));
    // After the block, the rows' list is sent again, and then the next block starting at 0x10.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.size() >= 3; }, zav::test::kEventWaitMs));
    EXPECT_EQ(sent[1].payload.left(1).toHex(), QByteArray("00"));  // the rows' list, mode 0
    // The 31 bytes are the mode byte plus six rows of five bytes.
    EXPECT_EQ(sent[1].payload.size(), 31);
    EXPECT_EQ(sent[2].payload.mid(1, 5).toHex(), QByteArray("0010000000"));  // next block from 0x10
}

// The page's commands go through the engine's command parser to the CAN hub
// and onto the user-space bus, as in the running product.
TEST_F(CanPageTest, SentRowsReachTheVirtualBusThroughTheEngine)
{
    // The bus starts empty and attached, and with hub delivery off the listener records every
    // frame that reaches the bus.
    VirtualBus_reset();
    VirtualBus_attach();
    VirtualBus_setHubDelivery(false);
    std::vector<CanBusFrame> onBus;
    const int key = VirtualBus_addListener(
        [](const CanBusFrame& f, void* context) { static_cast<std::vector<CanBusFrame>*>(context)->push_back(f); },
        &onBus);
    // A key of 0 means the listener was not added.
    ASSERT_NE(key, 0);
    MonitorTask_resetParser();
    // Each page message is wrapped into a monitor frame and fed to the engine's parser in place of
    // the link.
    page->setFrameSender([](quint8 type, const QByteArray& payload) {
        const std::vector<std::uint8_t> bytes = monitorFrame_make(type, payload.constData(), size_t(payload.size()));
        MonitorTask_parse(bytes.data(), int(bytes.size()));
    });

    edit(QStringLiteral("lineEdit_ID0"))->setText(QStringLiteral("1ABx"));
    edit(QStringLiteral("lineEdit_CH0"))->setText(QStringLiteral("3"));
    edit(QStringLiteral("lineEdit_DLC0"))->setText(QStringLiteral("3"));
    edit(QStringLiteral("lineEdit_DATA0"))->setText(QStringLiteral("de ad be"));
    button(QStringLiteral("btnSend_0"))->click();
    button(QStringLiteral("btnSend_1"))->click();
    // Sent frames wait on the bus until runDue() delivers them.
    VirtualBus_runDue();
    ASSERT_EQ(onBus.size(), 2u);
    EXPECT_EQ(onBus[0].channel, 3);
    EXPECT_EQ(onBus[0].id, 0x1ABu);
    EXPECT_TRUE(onBus[0].extended);
    ASSERT_EQ(onBus[0].length, 3);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(onBus[0].data), 3), QByteArray::fromHex("DEADBE"));
    // Row 1 keeps its default standard ID, 0x711.
    EXPECT_EQ(onBus[1].id, 0x711u);
    EXPECT_FALSE(onBus[1].extended);

    // START fills the engine's CAN-test list with the checked rows; STOP empties it.
    button(QStringLiteral("btnStartStop"))->click();
    EXPECT_GE(mhCan_inRxTxList(0, 1, 0x711), 0);
    button(QStringLiteral("btnStartStop"))->click();
    EXPECT_LT(mhCan_inRxTxList(0, 1, 0x711), 0);

    // The listener points at a local vector, so it must be removed before the test returns.
    VirtualBus_removeListener(key);
    VirtualBus_reset();
}

}  // namespace
