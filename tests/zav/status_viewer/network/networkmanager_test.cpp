/*
 * Tests NetworkManager: bringing an interface up runs DHCP, then a ping whose exit decides success
 * or failure. A wireless interface gets a WPAClient that talks to a FakeWpaPeer, the interface
 * hook can refuse a name, and interface indexes are turned into names. For each test, the fixture
 * points WPAClient's default options at a temporary socket folder and restores them afterwards. It
 * also installs a RecordingRunner, so every command is recorded and answered from its script.
 */
#include "network/networkmanager.h"
#include "support/event_wait.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "fake_wpa_peer.h"
#include "network/wpaclient.h"
#include "platform/command_runner.h"
#include "wifi_fixtures.h"

using zav::platform::Command;
using zav::platform::CommandResult;
using zav::platform::RecordingRunner;
using zav::platform::ScopedCommandRunner;
using zav::test::kEventWaitMs;

namespace {

// A result for a program that started and exited with the given code.
CommandResult exitWith(int code)
{
    CommandResult result;
    result.started = true;
    result.exitCode = code;
    return result;
}

class NetworkManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = WPAClient::defaultOptions();
        WPAClient::setDefaultOptions(wifi_test::testOptions(dir, "wpa_supplicant", QString()));
    }
    void TearDown() override { WPAClient::setDefaultOptions(previous); }

    // Keeps only one program's recorded commands, in run order.
    std::vector<Command> commandsOf(const std::string& program) const
    {
        std::vector<Command> found;
        for (const Command& command : runner->commands()) {
            if (command.program == program)
                found.push_back(command);
        }
        return found;
    }

    wifi_test::SocketFolder dir;
    WPAClient::Options previous;
    // runner is declared before scope, so it already exists when scope is built from it.
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
    ScopedCommandRunner scope{runner};
};

TEST_F(NetworkManagerTest, DhcpThenPingDecideTheOutcome)
{
    struct Case {
        int pingExit;
        bool succeeded;
    };
    for (const Case& c : {Case{0, true}, Case{1, false}, Case{-1, false}}) {
        SCOPED_TRACE(c.pingExit);
        // A new runner and scope per case. The inner scope stays installed over the fixture's for
        // the loop body.
        runner = std::make_shared<RecordingRunner>();  // a script's first answer for a program stays
        ScopedCommandRunner caseScope(runner);
        runner->script("ping", exitWith(c.pingExit));
        runner->script("udhcpc", exitWith(1));  // the DHCP client's own verdict plays no part
        NetworkManager manager;
        QSignalSpy succeeded(&manager, &NetworkManager::connectSucceed);
        QSignalSpy failed(&manager, &NetworkManager::connectFailed);
        manager.ifaceUpHandler(QStringLiteral("wlan0"));
        // Waits for the signal this case should give. The count check then shows that the other
        // signal did not arrive as well.
        ASSERT_TRUE((c.succeeded ? succeeded : failed).wait(kEventWaitMs));
        EXPECT_EQ(succeeded.count() + failed.count(), 1);
        const auto dhcp = commandsOf("udhcpc");
        ASSERT_EQ(dhcp.size(), 1u);
        EXPECT_EQ(dhcp[0].args[0], "-i");
        EXPECT_EQ(dhcp[0].args[1], "wlan0");
        EXPECT_EQ(dhcp[0].args[2], "-s");
        EXPECT_EQ(commandsOf("ping"), std::vector<Command>{(Command{"ping", {"-c", "5", "8.8.8.8"}})});
    }
}

TEST_F(NetworkManagerTest, WirelessStartUpEnablesSavedNetworks)
{
    QDir().mkpath(dir.path() + "/run");
    // The peer binds "<folder>/run/wlan0", where the client is expected to connect.
    FakeWpaPeer peer(dir.path() + "/run", "wlan0");
    // Ids 0 and 2 are listed, and the expected commands enable exactly those ids before
    // REASSOCIATE.
    peer.answer("LIST_NETWORKS", "network id / ssid / bssid / flags\n0\ta\tany\t\n2\tb\tany\t\n");
    NetworkManager manager;
    QList<std::pair<QString, bool>> hookCalls;
    manager.setIfaceStateHook([&](const QString& name, bool up) {
        hookCalls.append({name, up});
        return 0;
    });
    ASSERT_EQ(manager.openInterface("wlan0"), 0);
    ASSERT_TRUE(manager.client());
    QSignalSpy connected(manager.client(), &WPAClient::ctrlConnected);
    ASSERT_TRUE(connected.wait(kEventWaitMs));
    EXPECT_EQ(peer.commands(), (QStringList{"LIST_NETWORKS", "ENABLE_NETWORK 0", "ENABLE_NETWORK 2", "REASSOCIATE"}));

    // The supplicant's connection starts DHCP on the client's interface.
    peer.answer("STATUS", "wpa_state=COMPLETED\n");
    // After this event, STATUS reports COMPLETED and DHCP is expected to start on wlan0. The
    // scripted ping failure then ends the attempt with connectFailed.
    peer.sendEvent("CTRL-EVENT-CONNECTED - Connection to 02:00:00:00:00:01 completed");
    QSignalSpy failed(&manager, &NetworkManager::connectFailed);
    runner->script("ping", exitWith(1));
    ASSERT_TRUE(failed.wait(kEventWaitMs));
    ASSERT_FALSE(commandsOf("udhcpc").empty());
    EXPECT_EQ(commandsOf("udhcpc")[0].args[1], "wlan0");

    EXPECT_EQ(manager.closeInterface("wlan0"), 0);
    EXPECT_EQ(manager.client(), nullptr);
    EXPECT_TRUE(peer.commands().contains("TERMINATE"));
    // The hook is expected once with true on open and once with false on close.
    EXPECT_EQ(hookCalls, (QList<std::pair<QString, bool>>{{"wlan0", true}, {"wlan0", false}}));
}

TEST_F(NetworkManagerTest, InterfaceHookAndWiredNames)
{
    NetworkManager manager;
    // The hook fails only for wlan9, so that open returns -1 with no client. eth0 opens with no
    // client and runs no command.
    manager.setIfaceStateHook([](const QString& name, bool) { return name == "wlan9" ? -1 : 0; });
    EXPECT_EQ(manager.openInterface("wlan9"), -1);
    EXPECT_EQ(manager.client(), nullptr);
    EXPECT_EQ(manager.openInterface("eth0"), 0);
    EXPECT_EQ(manager.client(), nullptr);
    EXPECT_EQ(manager.closeInterface("eth0"), 0);
    EXPECT_TRUE(runner->commands().empty());
}

TEST_F(NetworkManagerTest, ASecondDhcpRunReplacesTheFirst)
{
    // A recorded run's answer arrives from the event loop, so the first run
    // is still going when the second starts: it is stopped and reports nothing.
    runner->script("udhcpc", exitWith(0));
    runner->script("ping", exitWith(0));
    NetworkManager manager;
    QSignalSpy succeeded(&manager, &NetworkManager::connectSucceed);
    manager.ifaceUpHandler(QStringLiteral("wlan0"));
    EXPECT_TRUE(manager.isDhcpRunning());
    manager.ifaceUpHandler(QStringLiteral("wlan1"));
    EXPECT_TRUE(manager.isDhcpRunning());
    const auto dhcp = commandsOf("udhcpc");
    ASSERT_EQ(dhcp.size(), 2u);
    EXPECT_EQ(dhcp[1].args[1], "wlan1");
    ASSERT_TRUE(succeeded.wait(kEventWaitMs));
    // The first run's answer was posted before the second's: whatever it
    // brought came before that success. The check looks a little longer.
    constexpr int kAfterTheSuccessMs = 50;
    // Gives a late report from the first run 50 ms to arrive, so a second success or ping would be
    // counted.
    QTest::qWait(kAfterTheSuccessMs);
    EXPECT_EQ(commandsOf("ping").size(), 1u) << "one ping, after the second run only";
    EXPECT_EQ(succeeded.count(), 1);
}

TEST_F(NetworkManagerTest, InterfaceIndexes)
{
    runner->script("ping", exitWith(0));
    NetworkManager manager;
    manager.ifaceUpHandler(1);  // index 1 is "lo" in every namespace
    const auto dhcp = commandsOf("udhcpc");
    ASSERT_EQ(dhcp.size(), 1u);
    EXPECT_EQ(dhcp[0].args[1], "lo");
    // A negative index and one far past any interface give no name, so no second DHCP run is
    // expected.
    manager.ifaceUpHandler(-3);
    manager.ifaceUpHandler(999999);
    EXPECT_EQ(commandsOf("udhcpc").size(), 1u);
}

}  // namespace
