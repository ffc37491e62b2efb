// The hub with its real command link and live-data server on loopback, the
// engine's side of both played by the test: what a new connection of the
// engine's command monitor gets again (the signal lists, the storage mode),
// and the signal lists' marks across drops and time-outs.

#include "datahub/datamanager.h"

#include "support/test_support.h"

#include "datahub_fixtures.h"
#include "hub_fixture.h"

#include "common/monitor_frame.h"
#include "common/storage_mode.h"
#include "common/visual_frame.h"
#include "links/deliveruserdata.h"
#include "links/tcpserver.h"
#include "services/orva.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpSocket>

#include <memory>
#include <utility>
#include <vector>

using datahub_test::dbcSignal;
using datahub_test::HubTest;
using datahub_test::sentListsAndMarks;
using datahub_test::sentMarks;

namespace {

QByteArray frameBytes(quint8 type, const QByteArray& payload)
{
    const std::vector<std::uint8_t> frame = monitorFrame_make(type, payload.constData(), std::size_t(payload.size()));
    return QByteArray(reinterpret_cast<const char*>(frame.data()), int(frame.size()));
}

MonitorFrame monitorFrame(quint8 type, const QByteArray& payload)
{
    return MonitorFrame{type, std::vector<std::uint8_t>(payload.cbegin(), payload.cend())};
}

MonitorFrame markFrame(quint8 listType, quint32 mark)
{
    return MonitorFrame{
        MSG_SIGNAL_LIST_MARK,
        {listType, std::uint8_t(mark >> 24), std::uint8_t(mark >> 16), std::uint8_t(mark >> 8), std::uint8_t(mark)}};
}

// The hub with its real links on loopback ports of their own, and the
// engine's side of both played by the test: its command monitor, a client
// of the command link that reads what the link writes, and its live view, a
// client of the live-data server that writes the engine's answers and
// values. The hub hears of each new connection of the command link as it
// does in the product. The clock is the test's. (A suite of its own: its
// links run a QThread, which the ThreadSanitizer run leaves out.)
class HubOverLoopback : public HubTest {
protected:
    static constexpr int kTimeout = DataManager::kListMarkTimeoutMs;

    void SetUp() override
    {
        ORVA::closeSettingsStore();
        ORVA::updateSetting(QStringLiteral("SYNC"), OrvaKey::Ip, QStringLiteral("10.1.2.3"));
        ORVA::updateSetting(QStringLiteral("SYNC"), OrvaKey::Port, 5553);
        commandLink.setClock([this] { return now; });
        ASSERT_TRUE(commandLink.start());
        ASSERT_TRUE(liveData.StartServer());
        DataManagerServices services;
        services.sendToEngine = [this](quint8 type, const QByteArray& payload) {
            sent.append({type, payload});
            commandLink.send(frameBytes(type, payload));
        };
        services.steadyMs = [this] { return now; };
        services.commandLinkUpSinceMs = [this] { return commandLink.connectedSinceMs(); };
        hub.setServices(services);
        QObject::connect(&commandLink, &DeliverUserData::engineConnected, &hub, &DataManager::commandLinkConnected);
        QObject::connect(&commandLink, &DeliverUserData::engineConnected, &commandLink, [this] { ++connections; });
        liveView.connectToHost(QHostAddress::LocalHost, liveData.serverPort());
        ASSERT_TRUE(zav::test::runEventsUntil([this] { return liveData.activeConnections() == 1; }));
    }
    void TearDown() override { ORVA::closeSettingsStore(); }

    // Waits for an event of the links. Each step of a case depends on the
    // one before, and the helpers below can only EXPECT: once a wait of the
    // case ran out, the later ones only look, so that a failing case ends
    // after one limit.
    template <typename Done>
    bool waitFor(Done done)
    {
        m_waitRanOut = !zav::test::runEventsUntil(done, m_waitRanOut ? 0 : zav::test::kEventWaitMs);
        return !m_waitRanOut;
    }

    // The engine's command monitor connects; back once its connection is
    // the link and what the link sends on a connection went out on it.
    std::unique_ptr<QTcpSocket> connectMonitor()
    {
        const int before = connections;
        auto monitor = std::make_unique<QTcpSocket>();
        monitor->connectToHost(QHostAddress::LocalHost, commandLink.serverPort());
        EXPECT_TRUE(waitFor([&] { return connections > before; }));
        return monitor;
    }
    // The frames the link has written to the monitor so far, in order: an
    // end frame sent through the link after them tells when all are read.
    std::vector<MonitorFrame> framesSoFar(QTcpSocket& monitor)
    {
        const MonitorFrame end{MSG_DISPLAY_TICK, {1}};
        EXPECT_GT(commandLink.send(frameBytes(end.type, QByteArray(1, '\x01'))), 0);
        MonitorFrameDecoder decoder;
        std::vector<MonitorFrame> frames;
        bool ended = false;
        EXPECT_TRUE(waitFor([&] {
            const QByteArray bytes = monitor.readAll();
            decoder.feed(bytes.constData(), std::size_t(bytes.size()));
            for (MonitorFrame frame; !ended && decoder.next(frame);) {
                if (frame == end)
                    ended = true;
                else
                    frames.push_back(frame);
            }
            return ended;
        }));
        return frames;
    }
    // What a new connection hears first: the collection server's address
    // and port from the settings.
    static std::vector<MonitorFrame> greeting()
    {
        return {MonitorFrame{MSG_SERVER_IP, {'1', '0', '.', '1', '.', '2', '.', '3'}},
                MonitorFrame{MSG_SERVER_PORT, {0, 0, 0x15, 0xB1}}};
    }
    static std::vector<MonitorFrame> join(std::vector<MonitorFrame> first, const std::vector<MonitorFrame>& then)
    {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    }
    // The engine's live view answers these marks and then sends a value of
    // the normal chart's signal under key 0; back once the hub took the
    // value, so the answers before it were handled too.
    void answerThenSendValue(const std::vector<std::pair<quint8, quint32>>& marks, double value)
    {
        std::vector<std::uint8_t> bytes;
        for (const auto& [listType, mark] : marks)
            zav::visual::appendSignalListMark(bytes, listType, mark);
        zav::visual::appendSignalValue(bytes, 291, 0, value);
        liveView.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        EXPECT_TRUE(waitFor([&] { return hub.values().readings().value(0, -1.0) == value; }))
            << "the value " << value << " was not taken";
    }

    qint64 now = 50000;
    DeliverUserData commandLink{nullptr, 0};
    TcpServer liveData{nullptr, 0, &hub};
    QTcpSocket liveView;
    int connections = 0;        // of the command link, as the hub hears of them
    bool m_waitRanOut = false;  // a wait of this case ran out
    zav::test::MessageCapture capture;
};

}  // namespace

// A start whose stored preset opens the chart before the engine runs. The
// engine's live-view sender connects first; its command monitor connects
// seconds later (a pause at the engine's start, then the monitor's own
// before its first attempt). Until then the list and its mark wait in the
// command link's queue, which is no lost answer: no line comes and nothing
// is sent again, however long it takes. The engine connects and gets the
// list and the mark once, from the queue, before the server address;
// nothing is sent again for the new connection. It answers on the live-data
// link, and its value reaches the chart's key. A mark the connected engine
// then leaves unanswered for the time-out goes again with its list, with its
// line.
TEST_F(HubOverLoopback, AListSentBeforeTheEngineConnectsIsAnsweredWithoutAFaultLine)
{
    hub.values().reset(nullptr, {0});
    const QMap<int, PresetDbcSignal> counter{{0, dbcSignal(0, "StatusCounter")}};
    hub.sendSignalList(MSG_DBC_SIGNAL_LIST, counter);
    for (int i = 0; i < 3; ++i) {
        now += kTimeout;
        hub.resendOverdueLists();
        EXPECT_EQ(hub.listMarkTimerInterval(), kTimeout);  // only a look again later
    }
    EXPECT_EQ(sentMarks(sent), QStringList{"20:1"});
    EXPECT_FALSE(capture.contains(QStringLiteral("not answered")));
    EXPECT_FALSE(hub.values().update(0, 1.0));

    // The monitor connects: the queue brings it the list, then the mark.
    const std::unique_ptr<QTcpSocket> monitor = connectMonitor();
    const QByteArray list = DataManager::buildSignalList(counter);
    EXPECT_EQ(framesSoFar(*monitor),
              join({monitorFrame(MSG_DBC_SIGNAL_LIST, list), markFrame(MSG_DBC_SIGNAL_LIST, 1)}, greeting()));
    EXPECT_EQ(sentListsAndMarks(sent), (QStringList{"20", "20:1"}));
    // Its time-out runs from the connection on.
    now += kTimeout - 1;
    hub.resendOverdueLists();
    EXPECT_EQ(hub.listMarkTimerInterval(), 1);
    EXPECT_EQ(sentMarks(sent), QStringList{"20:1"});

    // The answer and a value on the live-data link: the value is taken.
    answerThenSendValue({{MSG_DBC_SIGNAL_LIST, 1}}, 513.0);
    now += kTimeout;
    hub.resendOverdueLists();
    EXPECT_EQ(hub.listMarkTimerInterval(), -1);
    EXPECT_EQ(sentMarks(sent), QStringList{"20:1"});
    EXPECT_FALSE(capture.contains(QStringLiteral("not answered")));
    EXPECT_FALSE(capture.contains(QStringLiteral("anew")));

    // A newer list whose answer the engine leaves out: the fault it is.
    hub.sendSignalList(MSG_DBC_SIGNAL_LIST, {{0, dbcSignal(0, "StatusFlag")}});
    now += kTimeout;
    hub.resendOverdueLists();
    EXPECT_EQ(sentMarks(sent), (QStringList{"20:1", "20:2", "20:3"}));
    EXPECT_TRUE(capture.contains(QStringLiteral(
        "mark 2 of the normal chart's signal list (0x20) not answered in 2000 ms: the list sent again under mark 3")));
}

// The engine's command monitor drops its connection before it read the
// list written to it (any receive error or close does), and connects again:
// with the close of the old connection seen first, or with the new
// connection taking the link from the old one. The new connection carries
// the server address, the port, then the list once more under a fresh mark,
// and one line says so (an empty list, as the engine starts with, does not
// go again). The keys stay closed until the engine answers that
// mark; its answer opens them, and the chart takes the engine's values.
TEST_F(HubOverLoopback, AListInFlightWhenTheMonitorDropsGoesAgainOnItsNewConnection)
{
    struct Case {
        const char* name;
        bool closeSeenFirst;
    };
    const Case kCases[] = {{"the old connection's close seen first", true}, {"the new connection comes first", false}};
    quint32 lastMark = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        hub.values().clearLists();
        hub.values().reset(nullptr, {0});
        std::unique_ptr<QTcpSocket> monitor = connectMonitor();
        EXPECT_EQ(framesSoFar(*monitor), greeting());

        const QMap<int, PresetDbcSignal> counter{{0, dbcSignal(0, c.closeSeenFirst ? "StatusCounter" : "StatusFlag")}};
        const QByteArray list = DataManager::buildSignalList(counter);
        hub.sendSignalList(MSG_PWR_SIGNAL_LIST, {});  // the empty list the engine starts with: no mark
        hub.sendSignalList(MSG_DBC_SIGNAL_LIST, counter);
        const quint32 firstMark = ++lastMark;
        EXPECT_EQ(sentMarks(sent).last(), QStringLiteral("20:%1").arg(firstMark));
        // The monitor drops the connection without reading it.
        if (c.closeSeenFirst) {
            monitor->abort();
            ASSERT_TRUE(waitFor([this] { return !commandLink.isConnected(); }));
        }
        const std::unique_ptr<QTcpSocket> again = connectMonitor();
        monitor.reset();
        const quint32 freshMark = ++lastMark;
        EXPECT_EQ(framesSoFar(*again), join(greeting(), {monitorFrame(MSG_DBC_SIGNAL_LIST, list),
                                                         markFrame(MSG_DBC_SIGNAL_LIST, freshMark)}));
        EXPECT_EQ(capture.lines()
                      .filter(QStringLiteral("the engine connected to the command link anew: the normal chart's "
                                             "signal list (0x20) sent again under mark %1")
                                  .arg(freshMark))
                      .size(),
                  1);
        EXPECT_FALSE(hub.values().update(0, 1.0));

        answerThenSendValue({{MSG_DBC_SIGNAL_LIST, freshMark}}, 600.0 + freshMark);
        now += kTimeout;
        hub.resendOverdueLists();
        EXPECT_EQ(hub.listMarkTimerInterval(), -1);
        EXPECT_FALSE(capture.contains(QStringLiteral("not answered")));
    }
}

// A new connection of the command monitor after every list was answered
// (the monitor's link broke, or the engine started anew with empty lists):
// it gets every list in force again, the normal chart's, the policy's and
// the power chart's, each under a fresh mark, after the server address and
// port. The keys stay open meanwhile (the lists are the ones in force), and
// the answers leave no mark awaited.
TEST_F(HubOverLoopback, ANewConnectionGetsEveryListInForceAgainUnderFreshMarks)
{
    hub.values().reset(nullptr, {0, 21, 50});
    const std::unique_ptr<QTcpSocket> monitor = connectMonitor();
    const QMap<int, PresetDbcSignal> normal{{0, dbcSignal(0, "StatusCounter")}};
    const QMap<int, PresetDbcSignal> policy{{50, dbcSignal(50, "DoorOpen")}};
    const QMap<int, PresetDbcSignal> power{{21, dbcSignal(21, "GeneratorCurrent")}};
    // What a connection carries: the greeting, then each list under its mark.
    const auto threeListsUnder = [&](quint32 firstMark) {
        return join(greeting(), {monitorFrame(MSG_DBC_SIGNAL_LIST, DataManager::buildSignalList(normal)),
                                 markFrame(MSG_DBC_SIGNAL_LIST, firstMark),
                                 monitorFrame(MSG_POLICY_SIGNAL_LIST, DataManager::buildSignalList(policy)),
                                 markFrame(MSG_POLICY_SIGNAL_LIST, firstMark + 1),
                                 monitorFrame(MSG_PWR_SIGNAL_LIST, DataManager::buildSignalList(power)),
                                 markFrame(MSG_PWR_SIGNAL_LIST, firstMark + 2)});
    };
    hub.sendSignalList(MSG_DBC_SIGNAL_LIST, normal);
    hub.sendSignalList(MSG_POLICY_SIGNAL_LIST, policy);
    hub.sendSignalList(MSG_PWR_SIGNAL_LIST, power);
    EXPECT_EQ(framesSoFar(*monitor), threeListsUnder(1));
    answerThenSendValue({{MSG_DBC_SIGNAL_LIST, 1}, {MSG_POLICY_SIGNAL_LIST, 2}, {MSG_PWR_SIGNAL_LIST, 3}}, 513.0);
    now += kTimeout;
    hub.resendOverdueLists();
    EXPECT_EQ(hub.listMarkTimerInterval(), -1);

    monitor->abort();
    ASSERT_TRUE(waitFor([this] { return !commandLink.isConnected(); }));
    now += 1000;
    const std::unique_ptr<QTcpSocket> again = connectMonitor();
    EXPECT_EQ(framesSoFar(*again), threeListsUnder(4));
    for (const char* whose : {"the normal chart's signal list (0x20) sent again under mark 4",
                              "the policy's signal list (0x21) sent again under mark 5",
                              "the power chart's signal list (0x43) sent again under mark 6"})
        EXPECT_TRUE(
            capture.contains(QStringLiteral("the engine connected to the command link anew: ") + QLatin1String(whose)))
            << whose;
    for (int key : {0, 21, 50})
        EXPECT_TRUE(hub.values().update(key, 7.0)) << key;
    EXPECT_EQ(hub.listMarkTimerInterval(), kTimeout);

    answerThenSendValue({{MSG_DBC_SIGNAL_LIST, 4}, {MSG_POLICY_SIGNAL_LIST, 5}, {MSG_PWR_SIGNAL_LIST, 6}}, 514.0);
    now += kTimeout;
    hub.resendOverdueLists();
    EXPECT_EQ(hub.listMarkTimerInterval(), -1);
    EXPECT_EQ(sentMarks(sent).size(), 6);
    EXPECT_FALSE(capture.contains(QStringLiteral("not answered")));
}

// The engine's monitor read nothing of a changed list, or its answer was
// lost: once the mark is overdue, the list goes again on the connection
// under a fresh mark, with its line, and the answer to that mark opens the
// keys.
TEST_F(HubOverLoopback, AnOverdueMarkGoesAgainWithItsListUnderAFreshMark)
{
    hub.values().reset(nullptr, {0});
    const std::unique_ptr<QTcpSocket> monitor = connectMonitor();
    EXPECT_EQ(framesSoFar(*monitor), greeting());
    const QMap<int, PresetDbcSignal> counter{{0, dbcSignal(0, "StatusCounter")}};
    const MonitorFrame list = monitorFrame(MSG_DBC_SIGNAL_LIST, DataManager::buildSignalList(counter));
    hub.sendSignalList(MSG_DBC_SIGNAL_LIST, counter);
    EXPECT_EQ(framesSoFar(*monitor), (std::vector<MonitorFrame>{list, markFrame(MSG_DBC_SIGNAL_LIST, 1)}));

    // The engine answers nothing.
    now += kTimeout - 1;
    hub.resendOverdueLists();
    EXPECT_EQ(framesSoFar(*monitor), std::vector<MonitorFrame>{});
    now += 1;
    hub.resendOverdueLists();
    EXPECT_EQ(framesSoFar(*monitor), (std::vector<MonitorFrame>{list, markFrame(MSG_DBC_SIGNAL_LIST, 2)}));
    EXPECT_TRUE(capture.contains(QStringLiteral(
        "mark 1 of the normal chart's signal list (0x20) not answered in 2000 ms: the list sent again under mark 2")));
    EXPECT_FALSE(hub.values().update(0, 1.0));

    answerThenSendValue({{MSG_DBC_SIGNAL_LIST, 2}}, 513.0);
    now += kTimeout;
    hub.resendOverdueLists();
    EXPECT_EQ(hub.listMarkTimerInterval(), -1);
    EXPECT_EQ(sentMarks(sent), (QStringList{"20:1", "20:2"}));
}

// The storage mode the settings page sends stands for a state in force, as
// the lists do: the engine keeps the card switched off for as long as the
// last mode it read says so. The monitor reads nothing of the mode written
// to it and drops the connection (any receive error or close on its side
// does), then connects again, with the old connection's close seen first
// or with the new connection taking the link from it: the new connection
// gets the mode, once, before the server address and port.
TEST_F(HubOverLoopback, TheStorageModeInFlightWhenTheMonitorDropsGoesAgainOnItsNewConnection)
{
    const struct {
        const char* name;
        bool closeSeenFirst;
    } kCases[] = {{"the old connection's close seen first", true}, {"the new connection comes first", false}};
    const MonitorFrame switchedOn{MSG_SDCARD, {kStorageModeAlsoCard}};
    std::vector<MonitorFrame> modeInForce;  // none sent yet
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QTcpSocket> monitor = connectMonitor();
        EXPECT_EQ(framesSoFar(*monitor), join(modeInForce, greeting()));
        // A put-back's switch-on, written to the connection and never read.
        EXPECT_GT(commandLink.send(frameBytes(MSG_SDCARD, QByteArray(1, char(kStorageModeAlsoCard)))), 0);
        modeInForce = {switchedOn};
        if (c.closeSeenFirst) {
            monitor->abort();
            ASSERT_TRUE(waitFor([this] { return !commandLink.isConnected(); }));
        }
        const std::unique_ptr<QTcpSocket> again = connectMonitor();
        monitor.reset();
        EXPECT_EQ(framesSoFar(*again), join({switchedOn}, greeting()));
    }
}

// While no engine is connected the storage mode is held, not queued: a later
// mode replaces the one held, and the connection gets the last one once,
// after the frames that waited in the queue, with its "why" as it was sent
// (a pull told twice is still one card away for the engine). So does every
// later connection, and a mode sent while one is up goes on it as it is.
TEST_F(HubOverLoopback, TheLastStorageModeGoesOnceOnEveryNewConnection)
{
    const QByteArray away = QByteArray(1, char(kStorageModeInternal)) + char(kStorageModeCardAway);
    const MonitorFrame switchedOffAway{MSG_SDCARD, {kStorageModeInternal, kStorageModeCardAway}};
    const MonitorFrame ccpStart{MSG_CCP_STARTSTOP, {1}};
    EXPECT_EQ(commandLink.send(frameBytes(MSG_SDCARD, QByteArray(1, char(kStorageModeAlsoCard)))), -1);
    EXPECT_EQ(commandLink.send(frameBytes(MSG_CCP_STARTSTOP, QByteArray(1, '\x01'))), -1);
    EXPECT_EQ(commandLink.send(frameBytes(MSG_SDCARD, away)), -1);

    std::unique_ptr<QTcpSocket> monitor = connectMonitor();
    EXPECT_EQ(framesSoFar(*monitor), join({ccpStart, switchedOffAway}, greeting()));
    monitor->abort();
    ASSERT_TRUE(waitFor([this] { return !commandLink.isConnected(); }));
    monitor = connectMonitor();
    EXPECT_EQ(framesSoFar(*monitor), join({switchedOffAway}, greeting()));

    const MonitorFrame chosenOn{MSG_SDCARD, {kStorageModeAlsoCard}};
    EXPECT_GT(commandLink.send(frameBytes(MSG_SDCARD, QByteArray(1, char(kStorageModeAlsoCard)))), 0);
    EXPECT_EQ(framesSoFar(*monitor), std::vector<MonitorFrame>{chosenOn});
}
