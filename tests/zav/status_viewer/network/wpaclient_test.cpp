/*
 * Tests WPAClient with no daemon running. FakeSupplicant installs a recording command runner, so
 * startSupplicant only records its command line, and a FakeWpaPeer listens where the client looks
 * for its control socket, answers requests from canned replies and pushes events. Each test builds
 * the client and connects it by waiting for ctrlConnected. It then scripts the peer's answers and
 * checks the exact command strings the peer received, the signals emitted and the captured log.
 * Answers are set before the client call that sends the command, and the peer's command list is
 * fresh or cleared before the part under test.
 */
#include "network/wpaclient.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "fake_wpa_peer.h"
#include "network/wpaprotocol.h"
#include "platform/command_runner.h"
#include "support/test_support.h"
#include "wifi_fixtures.h"

using zav::platform::Command;
using zav::platform::RecordingRunner;
using zav::platform::ScopedCommandRunner;
using zav::test::kEventWaitMs;

namespace {

// A client connected to a fake control socket; the daemon itself is only
// recorded, never run.
struct FakeSupplicant {
    // The peer listens under dir/run, where the client looks for its socket, and the empty driver
    // keeps any -D flag off the command line.
    explicit FakeSupplicant(const QString& iface = QStringLiteral("wlan0"))
        : runner(std::make_shared<RecordingRunner>()), scope(runner)
    {
        QDir().mkpath(dir.path() + "/run");
        peer = std::make_unique<FakeWpaPeer>(dir.path() + "/run", iface);
        options = wifi_test::testOptions(dir, "wpa_supplicant", QString());
        client = std::make_unique<WPAClient>(iface, options);
    }

    // Returns whether the control connection came up within kEventWaitMs; the spy is made before
    // the start so an early signal still counts.
    bool connect()
    {
        QSignalSpy connected(client.get(), &WPAClient::ctrlConnected);
        client->startSupplicant();
        return connected.wait(kEventWaitMs);
    }

    wifi_test::SocketFolder dir;
    std::shared_ptr<RecordingRunner> runner;
    // Declared after runner because the initializer list builds it from runner, and members are
    // built in declaration order.
    ScopedCommandRunner scope;
    std::unique_ptr<FakeWpaPeer> peer;
    WPAClient::Options options;
    std::unique_ptr<WPAClient> client;
};

// The "wired" driver is given only to wlan0; wlan1 gets -Dwext, and clearing the driver leaves the
// flag off altogether.
TEST(WPAClient, DaemonArgumentsPerInterface)
{
    wifi_test::SocketFolder dir;
    const WPAClient::Options options = wifi_test::testOptions(dir, "wpa_supplicant", "wired");
    const QString conf = options.configFile;
    EXPECT_EQ(WPAClient("wlan0", options).supplicantArguments(), (QStringList{"-i", "wlan0", "-c", conf, "-Dwired"}));
    EXPECT_EQ(WPAClient("wlan1", options).supplicantArguments(), (QStringList{"-i", "wlan1", "-c", conf, "-Dwext"}));
    WPAClient::Options device = options;
    device.driver.clear();
    EXPECT_EQ(WPAClient("wlan0", device).supplicantArguments(), (QStringList{"-i", "wlan0", "-c", conf}));
    // The device's own paths are checked only by their endings.
    const WPAClient::Options defaults = WPAClient::deviceOptions();
    EXPECT_EQ(defaults.program, "/usr/local/sbin/wpa_supplicant");
    EXPECT_TRUE(defaults.configFile.endsWith("/home/orva/wpa_supplicant.conf"));
    EXPECT_TRUE(defaults.controlDir.endsWith("/var/run/wpa_supplicant/"));
}

TEST(WPAClient, StartsTheDaemonAsAnArgumentListAndConnects)
{
    FakeSupplicant fake;
    ASSERT_TRUE(fake.peer->isListening());
    ASSERT_TRUE(fake.connect());
    EXPECT_TRUE(fake.client->isConnected());
    EXPECT_EQ(fake.peer->attachedCount(), 1);
    const std::vector<Command> commands = fake.runner->commands();
    ASSERT_FALSE(commands.empty());
    // The daemon is started as a program and an argument list, not as a shell line; the empty
    // driver gives no -D.
    EXPECT_EQ(commands[0], (Command{"wpa_supplicant", {"-i", "wlan0", "-c", fake.options.configFile.toStdString()}}));
    // The configuration the daemon is started with exists, owner-only.
    EXPECT_EQ(wifi_test::fileMode(fake.options.configFile), 0600);
    EXPECT_TRUE(QDir(fake.options.tmpDir).exists());
}

TEST(WPAClient, EventsBecomeSignals)
{
    FakeSupplicant fake;
    ASSERT_TRUE(fake.connect());
    // STATUS is answered in advance because the connected event makes the client ask for it.
    fake.peer->answer("STATUS", "bssid=02:00:00:00:00:09\nid=0\nwpa_state=COMPLETED\n");

    struct Case {
        const char* event;
        const char* signal;
        QStringList commands;
    };
    // Failure events make the client disconnect and reload its config. A connected event makes it
    // read STATUS, pin the reported BSSID to the reported id and save. "Trying ... failed" still
    // counts as connecting, and AUTHENTICATION FAILED maps to no signal at all.
    const Case kCases[] = {
        {"Trying to associate with 02:00:00:00:00:09", "connecting", {}},
        {"Trying ... failed", "connecting", {}},
        {"WPA: 4-Way Handshake failed - pre-shared key may be incorrect", "failed", {"DISCONNECT", "RECONFIGURE"}},
        {"CTRL-EVENT-ASSOC-REJECT bssid=02:00:00:00:00:09 status_code=1", "failed", {"DISCONNECT", "RECONFIGURE"}},
        {"CTRL-EVENT-DISCONNECTED bssid=02:00:00:00:00:09 reason=3", "disconnected", {}},
        {"CTRL-EVENT-SCAN-RESULTS ", "scan", {}},
        {"CTRL-EVENT-CONNECTED - Connection to 02:00:00:00:00:09 completed [id=0 id_str=]",
         "connected",
         {"STATUS", "BSSID 0 02:00:00:00:00:09", "SAVE_CONFIG"}},
        {"AUTHENTICATION FAILED", "", {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.event);
        QSignalSpy connecting(fake.client.get(), &WPAClient::eventConnecting);
        QSignalSpy failed(fake.client.get(), &WPAClient::eventFailed);
        QSignalSpy disconnected(fake.client.get(), &WPAClient::eventDisconnected);
        QSignalSpy scan(fake.client.get(), &WPAClient::eventScanResult);
        QSignalSpy connected(fake.client.get(), &WPAClient::eventConnected);
        // Stays null for the case that expects no signal.
        QSignalSpy* expected = nullptr;
        const QString signal = QString::fromLatin1(c.signal);
        for (auto [name, spy] : {std::pair<const char*, QSignalSpy*>{"connecting", &connecting},
                                 {"failed", &failed},
                                 {"disconnected", &disconnected},
                                 {"scan", &scan},
                                 {"connected", &connected}}) {
            if (signal == QLatin1String(name))
                expected = spy;
        }
        // Clears the peer's list so only the commands caused by this event are compared.
        fake.peer->clearCommands();
        // A marker event after the one under test tells when both were handled.
        QSignalSpy marker(fake.client.get(), &WPAClient::eventScanResult);
        fake.peer->sendEvent(c.event);
        fake.peer->sendEvent("CTRL-EVENT-SCAN-RESULTS marker");
        // The marker can already have been handled while the client waited on a reply of its own,
        // as for STATUS in the connected case, so the test waits only if the marker has not been
        // counted yet.
        ASSERT_TRUE(marker.count() > 0 || marker.wait(kEventWaitMs));
        const int total = connecting.count() + failed.count() + disconnected.count() + scan.count() + connected.count();
        if (expected) {
            // The marker is itself a scan result, so for the scan case the scan spy sees 2.
            EXPECT_EQ(expected->count(), expected == &scan ? 2 : 1);
            EXPECT_EQ(total, 2) << "the event's signal and the marker, nothing else";
        } else {
            EXPECT_EQ(total, 1) << "only the marker";
        }
        EXPECT_EQ(fake.peer->commands(), c.commands);
    }
}

TEST(WPAClient, ConnectedPinsTheNetworkTheSupplicantReports)
{
    struct Case {
        const char* name;
        QByteArray status;
        QStringList commands;
    };
    // Each case selects network 1 first. The id from STATUS wins over it when present, the
    // selection is used when there is no id line, and without a bssid line nothing is pinned but
    // the config is still saved.
    const Case kCases[] = {
        {"reported id wins over the last selection",
         "bssid=02:00:00:00:00:01\nssid=home\nid=2\n",
         {"SELECT_NETWORK 1", "STATUS", "BSSID 2 02:00:00:00:00:01", "SAVE_CONFIG"}},
        {"no id line: the last selection",
         "bssid=02:00:00:00:00:01\n",
         {"SELECT_NETWORK 1", "STATUS", "BSSID 1 02:00:00:00:00:01", "SAVE_CONFIG"}},
        {"no bssid line: only saved", "wpa_state=COMPLETED\n", {"SELECT_NETWORK 1", "STATUS", "SAVE_CONFIG"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh fake for each case, so every case starts from an empty command list.
        FakeSupplicant fake;
        ASSERT_TRUE(fake.connect());
        fake.peer->answer("STATUS", c.status);
        fake.client->selectNetwork(1);
        QSignalSpy connected(fake.client.get(), &WPAClient::eventConnected);
        fake.peer->sendEvent("CTRL-EVENT-CONNECTED - Connection to 02:00:00:00:00:01 completed");
        ASSERT_TRUE(connected.wait(kEventWaitMs));
        EXPECT_EQ(fake.peer->commands(), c.commands);
    }
}

TEST(WPAClient, AddApCommandSequences)
{
    struct Case {
        const char* name;
        QString ssid;
        QString bssid;
        QString flags;
        QString password;
        QStringList commands;
    };
    // The SSID is sent as hex, so it needs no quoting.
    const QString hexHome = "686f6d65";
    // ADD_NETWORK returns id 4 in every case, and a BSSID is pinned only when one is given. CCMP
    // pairwise comes only from scanned flags that name it; by-hand WPA2-PSK gets TKIP. Passphrases
    // go quoted and a 64-character key goes raw, while WEP text keys go as hex of their bytes.
    // Refused inputs send no command at all.
    const Case kCases[] = {
        {"scanned WPA2-PSK CCMP",
         "home",
         "02:00:00:00:00:01",
         "[WPA2-PSK-CCMP][ESS]",
         "pass phrase",
         {"ADD_NETWORK", "SET_NETWORK 4 ssid " + hexHome, "BSSID 4 02:00:00:00:00:01", "SET_NETWORK 4 proto WPA2",
          "SET_NETWORK 4 key_mgmt WPA-PSK", "SET_NETWORK 4 pairwise CCMP", "SET_NETWORK 4 group TKIP CCMP WEP104 WEP40",
          "SET_NETWORK 4 psk \"pass phrase\""}},
        {"by hand WPA2-PSK, raw key",
         "home",
         "",
         "WPA2-PSK",
         QString(64, 'a'),
         {"ADD_NETWORK", "SET_NETWORK 4 ssid " + hexHome, "SET_NETWORK 4 proto WPA2", "SET_NETWORK 4 key_mgmt WPA-PSK",
          "SET_NETWORK 4 pairwise TKIP", "SET_NETWORK 4 group TKIP CCMP WEP104 WEP40",
          "SET_NETWORK 4 psk " + QString(64, 'a')}},
        {"WEP hex key",
         "home",
         "",
         "WEP",
         "0123456789abcdef0123456789",
         {"ADD_NETWORK", "SET_NETWORK 4 ssid " + hexHome, "SET_NETWORK 4 key_mgmt NONE",
          "SET_NETWORK 4 wep_key0 0123456789abcdef0123456789"}},
        {"WEP text key goes as hex",
         "home",
         "",
         "WEP",
         "ab\"de",
         {"ADD_NETWORK", "SET_NETWORK 4 ssid " + hexHome, "SET_NETWORK 4 key_mgmt NONE",
          "SET_NETWORK 4 wep_key0 6162226465"}},
        {"open",
         "home",
         "",
         "NONE",
         "",
         {"ADD_NETWORK", "SET_NETWORK 4 ssid " + hexHome, "SET_NETWORK 4 key_mgmt NONE"}},
        {"refused passphrase", "home", "", "WPA2-PSK", "short", {}},
        {"refused BSSID", "home", "any; reboot", "NONE", "", {}},
        {"refused 33-byte SSID", QString(33, 'x'), "", "NONE", "", {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        FakeSupplicant fake;
        ASSERT_TRUE(fake.connect());
        fake.peer->answer("ADD_NETWORK", "4\n");
        const int id = fake.client->addAp(c.ssid, c.bssid, c.flags, c.password);
        // An empty command list marks a refused case, which returns -1.
        EXPECT_EQ(id, c.commands.isEmpty() ? -1 : 4);
        EXPECT_EQ(fake.peer->commands(), c.commands);
    }
}

TEST(WPAClient, FailedAddNetworkTouchesNoExistingNetwork)
{
    // A FAIL reply, no reply at all and a reply that is not a strict decimal each count as a
    // failed ADD_NETWORK.
    for (const QByteArray& reply : {QByteArray("FAIL\n"), QByteArray(""), QByteArray("x1\n")}) {
        SCOPED_TRACE(reply.toStdString());
        FakeSupplicant fake;
        fake.options.requestTimeoutMs = WpaCtrlConnection::kDefaultTimeoutMs;  // the device's own give-up
        fake.client = std::make_unique<WPAClient>("wlan0", fake.options);
        ASSERT_TRUE(fake.connect());
        fake.peer->answer("ADD_NETWORK", reply);
        EXPECT_EQ(fake.client->addAp("home", "", "NONE", ""), -1);
        // No REMOVE_NETWORK follows because no id was obtained, so no network that already exists
        // is touched.
        EXPECT_EQ(fake.peer->commands(), QStringList{"ADD_NETWORK"});
    }
}

TEST(WPAClient, AFailedStepRemovesTheHalfMadeNetwork)
{
    FakeSupplicant fake;
    ASSERT_TRUE(fake.connect());
    fake.peer->answer("ADD_NETWORK", "7\n");
    // The handler takes only the psk command and answers FAIL; returning false leaves every other
    // command to the fixed answers.
    fake.peer->answerWith([](const QString& command, QByteArray* reply) {
        if (!command.startsWith("SET_NETWORK 7 psk"))
            return false;
        *reply = "FAIL\n";
        return true;
    });
    EXPECT_EQ(fake.client->addAp("home", "", "WPA2-PSK", "secret-passphrase"), -1);
    const QStringList commands = fake.peer->commands();
    ASSERT_FALSE(commands.isEmpty());
    // The half-made network 7 is removed as the last step.
    EXPECT_EQ(commands.last(), "REMOVE_NETWORK 7");
}

TEST(WPAClient, SecretsNeverReachTheLog)
{
    const QString passphrase = "s3cret-\"pass\"-phrase";
    const QString wepKey = "0a1b2c3d4e";
    FakeSupplicant fake;
    fake.options.requestTimeoutMs = WpaCtrlConnection::kDefaultTimeoutMs;  // the device's own give-up
    fake.client = std::make_unique<WPAClient>("wlan0", fake.options);
    ASSERT_TRUE(fake.connect());
    zav::test::MessageCapture capture;
    fake.peer->answer("ADD_NETWORK", "3\n");
    // Every secret-carrying command fails once as "FAIL" and once without a reply.
    fake.peer->answer("SET_NETWORK 3 psk \"" + passphrase + "\"", "FAIL\n");
    fake.peer->answer("SET_NETWORK 3 wep_key0 " + wepKey, "");
    EXPECT_EQ(fake.client->addAp("home", "", "[WPA2-PSK-CCMP]", passphrase), -1);
    EXPECT_EQ(fake.client->addAp("home", "", "WEP", wepKey), -1);
    // A direct setNetwork with quoting on must also be logged with its value hidden.
    fake.client->setNetwork(3, "psk", passphrase, true);
    const QStringList lines = capture.lines();
    EXPECT_TRUE(capture.contains("SET_NETWORK 3 psk <hidden>"));
    // The timeout message names the command, but with the value hidden.
    EXPECT_TRUE(capture.contains("command timed out SET_NETWORK 3 wep_key0 <hidden>"));
    EXPECT_EQ(wifi_test::linesContaining(lines, passphrase), QStringList());
    // A fragment of the passphrase is checked too, so a partial leak into the log is also caught.
    EXPECT_EQ(wifi_test::linesContaining(lines, "s3cret"), QStringList());
    EXPECT_EQ(wifi_test::linesContaining(lines, wepKey), QStringList());
}

TEST(WPAClient, ControlCharactersNeverReachACommand)
{
    FakeSupplicant fake;
    ASSERT_TRUE(fake.connect());
    // Newlines and tabs are refused with -1 before anything is sent, quoted or not.
    EXPECT_EQ(fake.client->setNetwork(1, "psk", "line\nbreak", true), -1);
    EXPECT_EQ(fake.client->setNetwork(1, "id_str", "tab\there", false), -1);
    EXPECT_TRUE(fake.peer->commands().isEmpty());
    EXPECT_EQ(fake.client->setNetwork(1, "id_str", "plain", true), 0);
    // The last argument true wraps the value in double quotes.
    EXPECT_EQ(fake.peer->commands(), QStringList{"SET_NETWORK 1 id_str \"plain\""});
}

TEST(WPAClient, FailRepliesAreLoggedAndSelectionStillCounts)
{
    FakeSupplicant fake;
    ASSERT_TRUE(fake.connect());
    zav::test::MessageCapture capture;
    fake.peer->answer("ENABLE_NETWORK", "FAIL\n");
    fake.peer->answer("SELECT_NETWORK", "FAIL\n");
    EXPECT_EQ(fake.client->enableNetwork(5), -1);
    // The FAIL reply is logged with the method's name and the command.
    EXPECT_TRUE(capture.contains("Error: WPAClient::enableNetwork ENABLE_NETWORK 5"));
    EXPECT_EQ(fake.client->selectNetwork(6), -1);
    // The selection is recorded even though the daemon answered FAIL.
    EXPECT_EQ(fake.client->currentNetworkId(), 6);
}

TEST(WPAClient, QueriesSplitReplies)
{
    FakeSupplicant fake;
    ASSERT_TRUE(fake.connect());
    fake.peer->answer("STATUS", "bssid=02:00:00:00:00:01\nwpa_state=COMPLETED\n");
    fake.peer->answer("LIST_NETWORKS", "network id / ssid / bssid / flags\n0\thome\tany\t\n");
    fake.peer->answer("SCAN_RESULTS", "bssid / frequency / signal level / flags / ssid\n");
    // status splits the reply on newlines and keeps the empty string after the last one.
    EXPECT_EQ(fake.client->status(), (QStringList{"bssid=02:00:00:00:00:01", "wpa_state=COMPLETED", ""}));
    EXPECT_EQ(fake.client->currentBssid(), "02:00:00:00:00:01");
    // listNetworks drops the header line but keeps the trailing empty line; scanResults with only
    // a header gives just that empty line.
    EXPECT_EQ(fake.client->listNetworks(), (QStringList{"0\thome\tany\t", ""}));
    EXPECT_EQ(fake.client->scanResults(), QStringList{""});
}

TEST(WPAClient, WithoutConnectionCommandsAreDropped)
{
    wifi_test::SocketFolder dir;
    // No startSupplicant here, so the client never has a connection.
    WPAClient client("wlan0", wifi_test::testOptions(dir));
    zav::test::MessageCapture capture;
    QString reply;
    EXPECT_EQ(client.ctrlRequest("SCAN", reply), -1);
    EXPECT_TRUE(client.listNetworks().isEmpty());
    EXPECT_TRUE(client.status().isEmpty());
    EXPECT_EQ(client.addNetwork(), -1);
    // Dropped commands log this message.
    EXPECT_TRUE(capture.contains("Not connected to wpa_supplicant - command dropped."));
}

TEST(WPAClient, OneWakeUpReadsABoundedNumberOfMessages)
{
    FakeSupplicant fake;
    fake.options.maxMessagesPerWakeup = 3;
    // The client is rebuilt because it takes its options when it is constructed.
    fake.client = std::make_unique<WPAClient>("wlan0", fake.options);
    ASSERT_TRUE(fake.connect());
    QSignalSpy scans(fake.client.get(), &WPAClient::eventScanResult);
    for (int i = 0; i < 8; ++i)
        fake.peer->sendEvent("CTRL-EVENT-SCAN-RESULTS ");
    // Of the 8 queued events each call takes at most three: 3, then 3, then the last 2.
    fake.client->receiveMsgs();  // directly, without the event loop
    EXPECT_EQ(scans.count(), 3);
    fake.client->receiveMsgs();
    EXPECT_EQ(scans.count(), 6);
    fake.client->receiveMsgs();
    EXPECT_EQ(scans.count(), 8);
}

TEST(WPAClient, RetriesUntilTheControlSocketAppearsAndReconnectsAfterAFailedPing)
{
    wifi_test::SocketFolder dir;
    auto runner = std::make_shared<RecordingRunner>();
    ScopedCommandRunner scope(runner);
    WPAClient::Options options = wifi_test::testOptions(dir, "wpa_supplicant", QString());
    options.requestTimeoutMs = WpaCtrlConnection::kDefaultTimeoutMs;  // the device's own give-up
    WPAClient client("wlan0", options);
    QSignalSpy connected(&client, &WPAClient::ctrlConnected);
    // The attempts begin while no socket exists yet.
    client.startSupplicant();
    // No socket yet: the attempts go on, none of them connects however long
    // the test looks.
    constexpr int kAttemptsWithoutASocketMs = 100;
    QTest::qWait(kAttemptsWithoutASocketMs);
    EXPECT_EQ(connected.count(), 0);
    EXPECT_FALSE(client.isConnected());

    // The socket appears only now, and a later attempt connects.
    auto peer = std::make_unique<FakeWpaPeer>(dir.path() + "/run", "wlan0");
    ASSERT_TRUE(connected.wait(kEventWaitMs));

    // The supplicant goes away and comes back: a failed PING reconnects.
    zav::test::MessageCapture capture;
    // The peer goes away and comes back at the same path; a failed PING then makes the client
    // reconnect.
    peer.reset();
    peer = std::make_unique<FakeWpaPeer>(dir.path() + "/run", "wlan0");
    ASSERT_TRUE(connected.wait(kEventWaitMs));
    EXPECT_TRUE(capture.contains("WPA ping failed - trying to reconnect."));
    // The new peer sees one ATTACH, so the client attached again after reconnecting.
    EXPECT_EQ(peer->attachedCount(), 1);
}

}  // namespace
