// The control client against a real wpa_supplicant (Debian's wpasupplicant)
// on the wired driver, on a veth end in a network namespace of the test's own.
#include "network/wpaclient.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "network/wpaprotocol.h"
#include "platform/command_runner.h"
#include "support/test_support.h"
#include "wifi_fixtures.h"

using zav::platform::RecordingRunner;
using zav::platform::ScopedCommandRunner;
using zav::test::kEventWaitMs;

namespace {

// Fixture that starts a real daemon for each test and waits for its control socket; each test then
// drives the daemon only through WPAClient.
class RealSupplicant : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        // Without a namespace of its own the test is skipped rather than failed, so it never
        // touches the host's interfaces.
        if (!wifi_test::enterPrivateNetwork(&why))
            GTEST_SKIP() << why.toStdString();
        if (!QFile::exists(wifi_test::kSupplicantProgram))
            GTEST_SKIP() << "wpa_supplicant is not installed (scripts/install-deps.sh)";
        // The recording runner lets only the supplicant program really run, and the scope installs
        // that runner for the client's commands until TearDown.
        runner = std::make_shared<RecordingRunner>();
        runner->allowReal(wifi_test::kSupplicantProgram);
        scope = std::make_unique<ScopedCommandRunner>(runner);
        options = wifi_test::testOptions(dir);
        client = std::make_unique<WPAClient>("wlan0", options);
        // The spy exists before startSupplicant, so a connection that comes up quickly is not
        // missed.
        QSignalSpy connected(client.get(), &WPAClient::ctrlConnected);
        client->startSupplicant();
        ASSERT_TRUE(connected.wait(kEventWaitMs)) << "the daemon's control socket never came up";
    }

    void TearDown() override
    {
        client.reset();  // TERMINATE, then the process is stopped
        // The runner scope is dropped only after the client, so stopping the daemon still goes
        // through it.
        scope.reset();
    }

    // The SSIDs of LIST_NETWORKS, decoded, by network id.
    QMap<int, QString> savedSsids()
    {
        // Lines whose first field is not a strict decimal id, such as the trailing empty line, are
        // left out; SSIDs are decoded from the daemon's escaped form before they are compared.
        QMap<int, QString> ssids;
        for (const QString& line : client->listNetworks()) {
            const QStringList fields = line.split('\t');
            int id = 0;
            if (fields.size() >= 2 && wpa::parseNetworkId(fields[0], &id))
                ssids.insert(id, wpa::displaySsid(fields[1]));
        }
        return ssids;
    }

    wifi_test::SocketFolder dir;
    std::shared_ptr<RecordingRunner> runner;
    std::unique_ptr<ScopedCommandRunner> scope;
    WPAClient::Options options;
    std::unique_ptr<WPAClient> client;
};

TEST_F(RealSupplicant, HostileSsidsAndPassphrasesRoundTripThroughTheDaemonAndItsFile)
{
    struct Case {
        const char* name;
        QString ssid;
        QString flags;
        QString password;
    };
    // Each case is an SSID or secret that would break a command, a shell line or the config file
    // if it were passed through unquoted; only the last three carry a password.
    const Case kCases[] = {
        {"quotes", "a \"quoted\" name", "NONE", ""},
        {"newline and tab", "two\nlines\there", "NONE", ""},
        {"command substitution", "$(reboot)`id`; rm -rf /", "NONE", ""},
        {"backslashes and escapes", "back\\slash \\x41 \\\"", "NONE", ""},
        {"32 bytes of UTF-8",
         QString::fromUtf8("\xec\x95\x88\xeb\x85\x95\xed\x95\x98\xec\x84\xb8\xec\x9a\x94"
                           "\xec\x95\x88\xeb\x85\x95\xed\x95\x98\xec\x84\xb8\xec\x9a\x94xx"),
         "NONE", ""},
        {"passphrase with quotes and $()", "psk \"net\"", "[WPA2-PSK-CCMP][ESS]", "pa\"ss $(reboot) \"x"},
        {"raw key", "raw", "WPA2-PSK", QString(64, 'c')},
        {"WEP text key", "wep \"x\"", "WEP", "a\"b$c"},
    };
    // Holds the UTF-8 case at exactly 32 bytes, the most an SSID may take.
    ASSERT_EQ(kCases[4].ssid.toUtf8().size(), 32);
    // Captures log output from here on, so the end of the test can check that no password was
    // written.
    zav::test::MessageCapture capture;
    QMap<int, QString> expected;
    for (const Case& c : kCases) {
        const int id = client->addAp(c.ssid, QString(), c.flags, c.password);
        ASSERT_GE(id, 0) << c.name;
        // Ids come from the daemon, so the expected map is keyed by what addAp returned.
        expected.insert(id, c.ssid);
    }
    EXPECT_EQ(savedSsids(), expected);

    // Written to the file and read back by the daemon itself. The file the
    // daemon writes is owner-only by itself, before the client's own check.
    QString reply;
    // SAVE_CONFIG is sent raw first, so the mode of the daemon's own file is checked before
    // saveConfig runs.
    ASSERT_EQ(client->ctrlRequest("SAVE_CONFIG", reply), 0);
    EXPECT_EQ(reply, "OK\n");
    EXPECT_EQ(wifi_test::fileMode(options.configFile), 0600);
    ASSERT_EQ(client->saveConfig(), 0);
    EXPECT_EQ(wifi_test::fileMode(options.configFile), 0600);
    // After this the daemon has re-read its file, so the second comparison checks what was
    // written, not what was held in memory.
    client->reConfigure();
    EXPECT_EQ(savedSsids(), expected);

    for (const Case& c : kCases) {
        // Open networks have empty passwords and are skipped, since an empty string would be found
        // in every line.
        if (!c.password.isEmpty()) {
            EXPECT_EQ(wifi_test::linesContaining(capture.lines(), c.password), QStringList()) << c.name;
        }
    }
}

TEST_F(RealSupplicant, JoinPinsTheAccessPointAndDisconnectsAreReported)
{
    QSignalSpy connected(client.get(), &WPAClient::eventConnected);
    QSignalSpy disconnected(client.get(), &WPAClient::eventDisconnected);
    // Flags "NONE" give an open network, which the wired driver can join.
    const int id = client->addAp("wired \"lab\"", QString(), "NONE", QString());
    ASSERT_GE(id, 0);
    ASSERT_EQ(client->selectNetwork(id), 0);
    // The selected id is recorded at once, before any connected event arrives.
    EXPECT_EQ(client->currentNetworkId(), id);
    ASSERT_TRUE(connected.wait(kEventWaitMs));

    // The client pinned the network to the access point it reached and saved it.
    EXPECT_EQ(client->currentBssid(), wifi_test::kWiredBssid);
    // Saved networks are keyed by BSSID, so finding the wired one shows that the pin reached the
    // daemon.
    const auto saved = wpa::parseSavedNetworks(client->listNetworks());
    ASSERT_TRUE(saved.contains(wifi_test::kWiredBssid));
    EXPECT_EQ(saved.value(wifi_test::kWiredBssid).networkId, QString::number(id));
    EXPECT_EQ(saved.value(wifi_test::kWiredBssid).ssid, "wired \"lab\"");
    QFile config(options.configFile);
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    // The pin is in the file too, so it outlasts a restart of the daemon.
    EXPECT_TRUE(config.readAll().contains(QByteArray("bssid=") + wifi_test::kWiredBssid));
    EXPECT_EQ(wifi_test::fileMode(options.configFile), 0600);

    client->disconnect();
    ASSERT_TRUE(disconnected.wait(kEventWaitMs));

    // Enabling and reassociating joins again; removing the joined network
    // makes the daemon leave it by itself.
    client->enableNetwork(id);
    client->reassociate();
    ASSERT_TRUE(connected.wait(kEventWaitMs));
    EXPECT_EQ(client->removeNetwork(id), 0);
    ASSERT_TRUE(disconnected.wait(kEventWaitMs));
    EXPECT_TRUE(client->currentBssid().isEmpty());
}

TEST_F(RealSupplicant, StoppingTerminatesTheDaemon)
{
    // controlDir ends with a slash, so the socket path is the folder followed by the interface
    // name.
    const QString socketPath = options.controlDir + "wlan0";
    ASSERT_TRUE(QFile::exists(socketPath));
    QSignalSpy disconnected(client.get(), &WPAClient::ctrlDisconnected);
    client->stopSupplicant();
    client->closeCtrlConnection();
    // Stopping and then closing give exactly one ctrlDisconnected between them.
    EXPECT_EQ(disconnected.count(), 1);
    // The daemon removes its socket when it ends.
    zav::test::runEventsUntil([&socketPath] { return !QFile::exists(socketPath); });
    EXPECT_FALSE(QFile::exists(socketPath));
    QString reply;
    // With the connection closed, a request returns -1.
    EXPECT_EQ(client->ctrlRequest("PING", reply), -1);
}

}  // namespace
