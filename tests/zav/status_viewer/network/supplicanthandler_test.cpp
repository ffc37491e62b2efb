/*
 * Drives SupplicantHandler against a FakeWpaPeer that answers control commands on a Unix socket in
 * a private folder. Device programs such as ip, ifconfig and udhcpc go to a RecordingRunner
 * instead of running. The fixture installs test client options, brings the interface up and waits
 * for the first reconnect. Each test then checks the commands the peer received. Events are pushed
 * from the peer and followed by a marker, so a test knows when the client has handled them. The
 * last test runs the real daemon on a veth pair in a private network namespace and is skipped
 * without root.
 */
#include "network/supplicanthandler.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

#include "fake_wpa_peer.h"
#include "network/wpaclient.h"
#include "platform/command_runner.h"
#include "support/test_support.h"
#include "wifi_fixtures.h"

using zav::platform::Command;
using zav::platform::CommandResult;
using zav::platform::RecordingRunner;
using zav::platform::ScopedCommandRunner;
using zav::test::kEventWaitMs;

namespace {

const QByteArray kListHeader = "network id / ssid / bssid / flags\n";
const QByteArray kScanHeader = "bssid / frequency / signal level / flags / ssid\n";

// The check ignores order, since the handler may run other device commands around the one a test
// looks for.
bool hasCommand(const std::vector<Command>& commands, const Command& wanted)
{
    return std::find(commands.begin(), commands.end(), wanted) != commands.end();
}

// A handler whose client talks to a fake control socket; device commands are
// recorded.
class SupplicantHandlerTest : public ::testing::Test {
protected:
    void start(const QString& iface = QStringLiteral("wlan0"), const QByteArray& networks = {})
    {
        // The peer binds its socket under <dir>/run, the folder testOptions() names as the control
        // directory, so the folder must exist first.
        QDir().mkpath(dir.path() + "/run");
        peer = std::make_unique<FakeWpaPeer>(dir.path() + "/run", iface);
        peer->answer("LIST_NETWORKS", kListHeader + networks);
        previous = WPAClient::defaultOptions();
        // Installed before the handler exists and restored in TearDown(). The daemon start goes
        // only to the recording runner, so the fake peer answers in its place.
        WPAClient::setDefaultOptions(wifi_test::testOptions(dir, "wpa_supplicant", QString()));
        handler = std::make_unique<SupplicantHandler>();
        handler->setIfaceName(iface, false);
        // 0 means the link came up. A failing ip makes this negative and leaves no client, as the
        // refusal test shows.
        ASSERT_EQ(handler->setIfaceState(true), 0);
        ASSERT_TRUE(handler->client());
        // Connected: reconnect() has run and ended with SCAN or REASSOCIATE.
        ASSERT_TRUE(zav::test::runEventsUntil([this] {
            const QStringList commands = peer->commands();
            return commands.contains("SCAN") || commands.contains("REASSOCIATE");
        }));
    }

    void TearDown() override
    {
        // The handler goes first, so its client is gone before the socket it talks to. Loop tests
        // call TearDown() themselves and gtest calls it again at the end. The second call only
        // resets empty pointers and restores the same options.
        handler.reset();
        peer.reset();
        WPAClient::setDefaultOptions(previous);
    }

    // The supplicant commands so far, without the SCAN_RESULTS that event()'s
    // marker causes.
    QStringList commandsSent() const
    {
        QStringList commands = peer->commands();
        // Each marker makes the client request SCAN_RESULTS, which would otherwise appear in every
        // expected list.
        commands.removeAll("SCAN_RESULTS");
        return commands;
    }

    // Sends an event, followed by a scan-results marker that tells when the
    // client has handled both.
    void event(const QString& text)
    {
        // The spy exists before anything is sent, so a fast reply is not missed. Events arrive in
        // order on the socket, so the marker's signal means the first event was handled too.
        QSignalSpy marker(handler->client(), &WPAClient::eventScanResult);
        peer->sendEvent(text);
        peer->sendEvent("CTRL-EVENT-SCAN-RESULTS marker");
        ASSERT_TRUE(marker.wait(kEventWaitMs));
    }

    wifi_test::SocketFolder dir;
    // The runner is declared before scope, so it is built first. The handler is declared last, so
    // it is destroyed while the runner is still installed and its cleanup commands are still
    // recorded.
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
    ScopedCommandRunner scope{runner};
    WPAClient::Options previous;
    std::unique_ptr<FakeWpaPeer> peer;
    std::unique_ptr<SupplicantHandler> handler;
};

TEST_F(SupplicantHandlerTest, ReconnectAtStart)
{
    struct Case {
        const char* name;
        QByteArray networks;
        QStringList commands;
    };
    // The LIST_NETWORKS answer decides the path. With none saved, the handler scans. Otherwise
    // every listed id is enabled, [DISABLED] included, and then REASSOCIATE is sent.
    const Case kCases[] = {
        {"no saved networks: scan", "", {"LIST_NETWORKS", "SCAN"}},
        {"two saved networks: enable both and reassociate",
         "0\thome\tany\t\n1\twork\t02:00:00:00:00:01\t[DISABLED]\n",
         {"LIST_NETWORKS", "ENABLE_NETWORK 0", "ENABLE_NETWORK 1", "REASSOCIATE"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        start("wlan0", c.networks);
        EXPECT_EQ(peer->commands(), c.commands);
        const std::vector<Command> device = runner->commands();
        EXPECT_TRUE(hasCommand(device, Command{"ip", {"link", "set", "dev", "wlan0", "up"}}));
        // Cleans up by hand so the next case can call start() again, and clears the recorded
        // device commands.
        TearDown();
        runner->clear();
    }
}

TEST_F(SupplicantHandlerTest, AnInterfaceThatCannotComeUpStartsNothing)
{
    CommandResult failed;
    failed.started = true;
    failed.exitCode = 1;
    // Every ip call exits 1, so bringing the link up fails before any client exists. Every later
    // call must cope with the missing client.
    runner->script("ip", failed);
    SupplicantHandler handler;
    handler.setIfaceName("wlan0", false);
    EXPECT_LT(handler.setIfaceState(true), 0);
    EXPECT_EQ(handler.client(), nullptr);
    EXPECT_TRUE(handler.getStatus().isEmpty());
    EXPECT_EQ(handler.connectAp("home", "", "NONE", ""), -1);
    EXPECT_FALSE(handler.isConnecting());
}

TEST_F(SupplicantHandlerTest, ScanResultsBecomeTheListEvent)
{
    start();
    // The answer is set before the event, because the client requests SCAN_RESULTS when the event
    // arrives.
    peer->answer("SCAN_RESULTS", kScanHeader +
                                     "02:00:00:00:00:01\t2412\t-50\t[WPA2-PSK-CCMP][ESS]\thome\n"
                                     "02:00:00:00:00:02\t2437\t-101\t[ESS]\tweak\n"
                                     "02:00:00:00:00:03\t2437\t-40\t[WPA2-EAP-CCMP][ESS]\tcorp\n"
                                     "02:00:00:00:00:04\t2437\t-100\t[ESS]\t$(reboot) \\\"q\\\"\n");
    QSignalSpy listed(handler.get(), &IWirelessNetwork::scanResultEvent);
    peer->sendEvent("CTRL-EVENT-SCAN-RESULTS ");
    ASSERT_TRUE(listed.wait(kEventWaitMs));
    auto* list = listed.at(0).at(0).value<QMap<QString, ScanListItem>*>();
    // The signal carries a pointer to the handler's own map, not a copy.
    EXPECT_EQ(list, handler->scanList());
    // From these rows: the -101 dBm entry and the EAP entry drop out. -50 gives 60 and -100 gives
    // 20. The keys come in QMap's sorted order. Escaped quotes in the SSID are unescaped, and the
    // shell syntax is kept verbatim.
    ASSERT_EQ(list->keys(), (QStringList{"02:00:00:00:00:01", "02:00:00:00:00:04"}));
    EXPECT_EQ(list->value("02:00:00:00:00:01").signal, "60");
    EXPECT_EQ(list->value("02:00:00:00:00:04").signal, "20");
    EXPECT_EQ(list->value("02:00:00:00:00:04").ssid, "$(reboot) \"q\"");
}

TEST_F(SupplicantHandlerTest, JoiningASavedNetworkSelectsItThenConnects)
{
    start("wlan0", "3\thome\t02:00:00:00:00:01\t\n");
    ASSERT_TRUE(handler->loadSavedNetworks()->contains("02:00:00:00:00:01"));
    peer->clearCommands();
    QSignalSpy connecting(handler.get(), &IWirelessNetwork::connectingEvent);
    EXPECT_EQ(handler->connectAp("home", "02:00:00:00:00:01", "[WPA2-PSK-CCMP]", ""), 0);
    EXPECT_TRUE(handler->isConnecting());
    // A saved entry is selected by its LIST_NETWORKS id, with no ADD_NETWORK.
    EXPECT_EQ(peer->commands(), (QStringList{"DISCONNECT", "SELECT_NETWORK 3"}));

    event("Trying to associate with 02:00:00:00:00:01 (SSID='home' freq=2412 MHz)");
    EXPECT_EQ(connecting.count(), 1);
    // A disconnect during the join does not re-enable the saved networks.
    peer->clearCommands();
    event("CTRL-EVENT-DISCONNECTED bssid=02:00:00:00:00:01 reason=3");
    // Outside a join, the same event does cause LIST_NETWORKS, as the disconnect test shows.
    EXPECT_FALSE(peer->commands().contains("LIST_NETWORKS"));

    // STATUS is answered before the connected event. The handler reads id 3 from it and pins that
    // network to the joined BSSID.
    peer->answer("STATUS", "bssid=02:00:00:00:00:01\nid=3\nwpa_state=COMPLETED\n");
    event("CTRL-EVENT-CONNECTED - Connection to 02:00:00:00:00:01 completed [id=3 id_str=]");
    EXPECT_FALSE(handler->isConnecting());
    const QStringList commands = peer->commands();
    EXPECT_TRUE(commands.contains("BSSID 3 02:00:00:00:00:01"));
    EXPECT_TRUE(commands.contains("SAVE_CONFIG"));
    // DHCP starts after the event is handled, so events are pumped until udhcpc appears with the
    // interface as its second argument.
    EXPECT_TRUE(zav::test::runEventsUntil([this] {
        for (const Command& command : runner->commands()) {
            if (command.program == "udhcpc" && command.args.size() > 1 && command.args[1] == "wlan0")
                return true;
        }
        return false;
    })) << "DHCP starts on the joined interface";
}

TEST_F(SupplicantHandlerTest, JoiningANewNetworkBuildsItFirst)
{
    start();
    peer->answer("ADD_NETWORK", "2\n");
    peer->clearCommands();
    EXPECT_EQ(handler->connectAp("$(reboot)", "02:00:00:00:00:05", "[ESS]", ""), 0);
    // DISCONNECT comes first. The id 2 returned by ADD_NETWORK is then filled in and pinned before
    // SELECT_NETWORK. The open flags [ESS] become key_mgmt NONE.
    EXPECT_EQ(peer->commands(),
              (QStringList{"DISCONNECT", "ADD_NETWORK", "SET_NETWORK 2 ssid 24287265626f6f7429",
                           "BSSID 2 02:00:00:00:00:05", "SET_NETWORK 2 key_mgmt NONE", "SELECT_NETWORK 2"}));
    // No shell is started for the join, so the SSID's shell syntax never reaches one.
    for (const Command& command : runner->commands()) {
        EXPECT_NE(command.program, "sh");
        EXPECT_NE(command.program, "/bin/sh");
    }
}

TEST_F(SupplicantHandlerTest, ARefusedJoinChangesNothing)
{
    start();
    peer->clearCommands();
    // All three are refused before DISCONNECT, so a bad request leaves the current link alone: a
    // five-character PSK passphrase, an empty SSID, and EAP flags.
    EXPECT_EQ(handler->connectAp("home", "02:00:00:00:00:05", "[WPA2-PSK-CCMP]", "short"), -1);
    EXPECT_EQ(handler->connectAp("", "", "NONE", ""), -1);
    EXPECT_EQ(handler->connectAp("corp", "", "[WPA2-EAP-CCMP]", "password1"), -1);
    EXPECT_FALSE(handler->isConnecting());
    EXPECT_TRUE(peer->commands().isEmpty());
}

TEST_F(SupplicantHandlerTest, ARejectedEntryGivesTheSavedNetworksBack)
{
    start("wlan0", "0\thome\tany\t\n");
    peer->answer("ADD_NETWORK", "FAIL\n");
    peer->clearCommands();
    QSignalSpy state(handler.get(), &IConnectionChecker::connectStateChangedSignal);
    // ADD_NETWORK answering FAIL ends the join at once. The handler re-enables the saved networks
    // and reports disconnected exactly once.
    EXPECT_EQ(handler->connectAp("new", "", "NONE", ""), -1);
    EXPECT_FALSE(handler->isConnecting());
    EXPECT_EQ(peer->commands(),
              (QStringList{"DISCONNECT", "ADD_NETWORK", "LIST_NETWORKS", "ENABLE_NETWORK 0", "REASSOCIATE"}));
    ASSERT_EQ(state.count(), 1);
    EXPECT_FALSE(state.at(0).at(0).toBool());
}

TEST_F(SupplicantHandlerTest, AFailedJoinEndsTheJoin)
{
    for (const char* failure : {"WPA: 4-Way Handshake failed - pre-shared key may be incorrect",
                                "CTRL-EVENT-ASSOC-REJECT bssid=02:00:00:00:00:01 status_code=17"}) {
        SCOPED_TRACE(failure);
        start();
        peer->answer("ADD_NETWORK", "0\n");
        // The 13-character passphrase is accepted. These flags carry no brackets.
        ASSERT_EQ(handler->connectAp("home", "", "WPA2-PSK", "correct horse"), 0);
        peer->clearCommands();
        QSignalSpy state(handler.get(), &IConnectionChecker::connectStateChangedSignal);
        event(failure);
        EXPECT_FALSE(handler->isConnecting());
        // Both failures get the same reaction: DISCONNECT, RECONFIGURE, and one disconnected state
        // naming the interface.
        EXPECT_EQ(commandsSent(), (QStringList{"DISCONNECT", "RECONFIGURE"}));
        ASSERT_EQ(state.count(), 1);
        EXPECT_EQ(state.at(0), (QVariantList{false, "wlan0"}));
        TearDown();
    }
}

TEST_F(SupplicantHandlerTest, ADisconnectClearsTheOwnInterfaceAndReconnects)
{
    // wlan1 shows that the address flush and the state signal follow the handler's own interface.
    start("wlan1", "0\thome\tany\t\n");
    peer->clearCommands();
    runner->clear();
    QSignalSpy state(handler.get(), &IConnectionChecker::connectStateChangedSignal);
    event("CTRL-EVENT-DISCONNECTED bssid=02:00:00:00:00:01 reason=4");
    // The address flush is the only device command the disconnect causes.
    EXPECT_EQ(runner->commands(), std::vector<Command>{(Command{"ifconfig", {"wlan1", "0.0.0.0"}})});
    ASSERT_EQ(state.count(), 1);
    EXPECT_EQ(state.at(0), (QVariantList{false, "wlan1"}));
    EXPECT_EQ(commandsSent(), (QStringList{"LIST_NETWORKS", "ENABLE_NETWORK 0", "REASSOCIATE"}));
}

TEST_F(SupplicantHandlerTest, RemovingForgetsOnlyASavedNetwork)
{
    start("wlan0",
          "0\thome\t02:00:00:00:00:01\t[CURRENT]\n1\twork\t02:00:00:00:00:02\t\nx\tbroken\t02:00:00:00:00:03\t\n");
    handler->loadSavedNetworks();
    peer->answer("STATUS", "bssid=02:00:00:00:00:01\nwpa_state=COMPLETED\n");

    struct Case {
        const char* bssid;
        QStringList commands;
    };
    // The cases run in order on one handler. A saved network is removed by its numeric id with
    // REMOVE_NETWORK and SAVE_CONFIG, and then STATUS is read. When STATUS names the removed
    // BSSID, DISCONNECT follows as well.
    const Case kCases[] = {
        {"02:00:00:00:00:09", {}},  // nothing saved under it: not network 0
        {"02:00:00:00:00:03", {}},  // no numeric id
        {"02:00:00:00:00:02", {"REMOVE_NETWORK 1", "SAVE_CONFIG", "STATUS"}},
        {"02:00:00:00:00:01", {"REMOVE_NETWORK 0", "SAVE_CONFIG", "STATUS", "DISCONNECT"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.bssid);
        peer->clearCommands();
        handler->removeAp(c.bssid);
        EXPECT_EQ(peer->commands(), c.commands);
    }
}

TEST_F(SupplicantHandlerTest, SwitchingOffStopsEverything)
{
    start();
    runner->clear();
    // Switching off takes the link down, sends TERMINATE and drops the client, so the status is
    // empty afterwards.
    EXPECT_EQ(handler->setIfaceState(false), 0);
    EXPECT_EQ(handler->client(), nullptr);
    EXPECT_TRUE(hasCommand(runner->commands(), Command{"ip", {"link", "set", "dev", "wlan0", "down"}}));
    EXPECT_TRUE(peer->commands().contains("TERMINATE"));
    EXPECT_TRUE(handler->getStatus().isEmpty());
}

// The whole handler against the real daemon on the wired driver.
TEST(SupplicantHandlerReal, JoinDhcpRemoveAndReconnect)
{
    QString why;
    // unshare needs root. Without it the test is skipped with the reason rather than failed.
    if (!wifi_test::enterPrivateNetwork(&why))
        GTEST_SKIP() << why.toStdString();
    wifi_test::SocketFolder dir;
    auto runner = std::make_shared<RecordingRunner>();
    // Only the daemon runs for real. udhcpc, ifconfig and the other device commands are still only
    // recorded.
    runner->allowReal(wifi_test::kSupplicantProgram);
    ScopedCommandRunner scope(runner);
    const WPAClient::Options previous = WPAClient::defaultOptions();
    WPAClient::setDefaultOptions(wifi_test::testOptions(dir));
    zav::test::MessageCapture capture;
    {
        // The handler lives in this block, so it is destroyed before the previous options are
        // restored.
        SupplicantHandler handler;
        handler.setIfaceName("wlan0", false);
        ASSERT_EQ(handler.setIfaceState(true), 0);
        QSignalSpy ctrl(handler.client(), &WPAClient::ctrlConnected);
        // Waits until the client has reached the daemon's control socket before any join is
        // issued.
        ASSERT_TRUE(ctrl.wait(kEventWaitMs));

        QSignalSpy connected(handler.client(), &WPAClient::eventConnected);
        // This SSID, with quotes and shell syntax, must come back unchanged from the saved list
        // below.
        ASSERT_EQ(handler.connectAp("lab \"$(id)\"", "", "NONE", ""), 0);
        ASSERT_TRUE(connected.wait(kEventWaitMs));
        EXPECT_FALSE(handler.isConnecting());
        // The BSSID the handler records is the peer address the wired driver reports.
        EXPECT_EQ(handler.connectedBssid(), wifi_test::kWiredBssid);
        EXPECT_TRUE(zav::test::runEventsUntil([&] {
            for (const Command& command : runner->commands()) {
                if (command.program == "udhcpc")
                    return true;
            }
            return false;
        }));

        const auto* saved = handler.loadSavedNetworks();
        ASSERT_TRUE(saved->contains(wifi_test::kWiredBssid));
        EXPECT_EQ(saved->value(wifi_test::kWiredBssid).ssid, "lab \"$(id)\"");

        QSignalSpy state(&handler, &IConnectionChecker::connectStateChangedSignal);
        runner->clear();
        handler.removeAp(wifi_test::kWiredBssid);
        // The state signal arrives asynchronously, so events are pumped until it comes.
        ASSERT_TRUE(zav::test::runEventsUntil([&] { return state.count() > 0; }));
        EXPECT_EQ(state.at(0), (QVariantList{false, "wlan0"}));
        EXPECT_TRUE(hasCommand(runner->commands(), Command{"ifconfig", {"wlan0", "0.0.0.0"}}));
        EXPECT_TRUE(handler.loadSavedNetworks()->isEmpty());
        // The configuration the daemon wrote is readable and writable by its owner only.
        EXPECT_EQ(wifi_test::fileMode(dir.path() + "/wpa_supplicant.conf"), 0600);
        EXPECT_EQ(handler.setIfaceState(false), 0);
    }
    WPAClient::setDefaultOptions(previous);
}

}  // namespace
