/*
 * Tests how EthHandler wires NetLink link events, its IpGetter and its PingChecker while a
 * RecordingRunner records or answers ip, route and udhcpc. Activation of the handler's own
 * interface starts DHCP, and a result with a lease turns on the ping watch. A ping failure removes
 * the default route only under route control, and connect-state changes switch the ping interval
 * and are re-emitted with the interface name. setIfaceName's boolean decides whether the name is
 * registered with NetLink for the handler's lifetime.
 */
#include "network/ethhandler.h"

#include "network/netlink.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

using zav::platform::Command;
using zav::platform::CommandResult;
using zav::platform::RecordingRunner;
using zav::platform::ScopedCommandRunner;

namespace {


// Keeps only the recorded commands of one program, in their original order, for example the udhcpc
// attempts among ip and route calls.
std::vector<Command> commandsOf(const RecordingRunner& recorder, const std::string& program)
{
    std::vector<Command> found;
    for (const Command& command : recorder.commands()) {
        if (command.program == program)
            found.push_back(command);
    }
    return found;
}

}  // namespace

TEST(EthHandler, DestroyingTheCheckerUnregistersItsName)
{
    NetLink::getInstance()->stopMonitoring();
    {
        EthHandler lte;
        // Passing true registers eth1 with NetLink, while wlan0, set with false, stays out of the
        // list.
        lte.setIfaceName(QStringLiteral("eth1"), true);
        EthHandler unregistered;
        unregistered.setIfaceName(QStringLiteral("wlan0"), false);
        EXPECT_EQ(NetLink::getInstance()->registeredIfaces(), QList<QString>{QStringLiteral("eth1")});
    }
    // Leaving the block destroys both handlers, and eth1 leaves the registered list along with its
    // owner.
    EXPECT_TRUE(NetLink::getInstance()->registeredIfaces().isEmpty());
}

TEST(EthHandler, RemovesTheDefaultRouteOnlyUnderRouteControl)
{
    for (bool routeControl : {false, true}) {
        SCOPED_TRACE(routeControl ? "route control on" : "route control off");
        auto recorder = std::make_shared<RecordingRunner>();
        // route is answered with exit code 7, a failed removal, to show the ping watch stops
        // regardless.
        recorder->script("route", CommandResult::exited(7));
        ScopedCommandRunner scope(recorder);
        EthHandler eth;
        eth.setIfaceName(QStringLiteral("eth0"), false);
        eth.setRouteControl(routeControl);
        eth.pingChecker().setEnabled(true);
        // Emitting pingFailed directly simulates a failed check without running ping.
        emit eth.pingChecker().pingFailed();
        if (routeControl) {
            const std::vector<Command> expected = {{"route", {"del", "default", "gw", "0.0.0.0", "dev", "eth0"}}};
            EXPECT_EQ(recorder->commands(), expected);
            EXPECT_FALSE(eth.pingChecker().isActive()) << "the ping watch stops even when the route stays";
        } else {
            EXPECT_TRUE(recorder->commands().empty());
            EXPECT_TRUE(eth.pingChecker().isActive());
        }
    }
}

TEST(EthHandler, PingsSlowerWhileConnected)
{
    EthHandler eth;
    eth.setIfaceName(QStringLiteral("eth0"), false);
    QSignalSpy changed(&eth, &IConnectionChecker::connectStateChangedSignal);
    // Each state change resets the ping interval and is re-emitted as (state, interface name).
    eth.connStateChanged(true);
    EXPECT_EQ(eth.pingChecker().interval(), IConnectionChecker::kConnectedPingIntervalMs);
    EXPECT_TRUE(eth.pingChecker().isActive());
    eth.connStateChanged(false);
    EXPECT_EQ(eth.pingChecker().interval(), IConnectionChecker::kDisconnectedPingIntervalMs);
    ASSERT_EQ(changed.size(), 2);
    EXPECT_TRUE(changed.at(0).at(0).toBool());
    EXPECT_EQ(changed.at(0).at(1).toString(), QStringLiteral("eth0"));
    EXPECT_FALSE(changed.at(1).at(0).toBool());
}

TEST(EthHandler, LinkEventsOfItsOwnInterfaceDriveDhcp)
{
    auto recorder = std::make_shared<RecordingRunner>();
    ScopedCommandRunner scope(recorder);
    EthHandler eth;
    eth.setIfaceName(QStringLiteral("lo"), false);
    // Another interface's activation must be ignored, so nothing reaches the runner.
    emit NetLink::getInstance()->deviceActivated(QStringLiteral("eth1"));
    EXPECT_TRUE(recorder->commands().empty()) << "another interface's link";

    QSignalSpy result(&eth.ipGetter(), &IpGetter::notifyDhcpResult);
    // The DHCP result arrives asynchronously, so the spy waits for it before counting udhcpc runs.
    emit NetLink::getInstance()->deviceActivated(QStringLiteral("lo"));
    ASSERT_TRUE(result.wait(zav::test::kEventWaitMs));
    EXPECT_EQ(commandsOf(*recorder, "udhcpc").size(), 1u);
    EXPECT_TRUE(eth.pingChecker().isActive()) << "a lease starts the ping watch";

    // Deactivation stops the ping watch synchronously, with no event-loop turn.
    emit NetLink::getInstance()->deviceDeactivated(QStringLiteral("lo"));
    EXPECT_FALSE(eth.pingChecker().isActive());
}

TEST(EthHandler, AFailedDhcpAttemptIsRetriedWithBackOffForGood)
{
    auto recorder = std::make_shared<RecordingRunner>();
    ScopedCommandRunner scope(recorder);
    EthHandler eth;
    IpGetter::Timing timing;
    // Delays of 1 and 2 ms reach the back-off cap quickly. Twelve results show retries keep going
    // past the cap, and the ping watch stays off because none counted as a lease.
    timing.firstRetryDelayMs = 1;
    timing.maxRetryDelayMs = 2;
    eth.ipGetter().setTiming(timing);
    eth.setIfaceName(QStringLiteral("nosuchif0"), false);
    QSignalSpy result(&eth.ipGetter(), &IpGetter::notifyDhcpResult);
    eth.ipGetter().runDhcp();
    while (result.count() < 12)
        ASSERT_TRUE(result.wait(zav::test::kEventWaitMs)) << "retries stopped after " << result.count() << " attempts";
    EXPECT_GE(commandsOf(*recorder, "udhcpc").size(), 12u);
    EXPECT_FALSE(eth.pingChecker().isActive());
    // stopDhcp also cancels the retry scheduled after the last failure.
    eth.ipGetter().stopDhcp();
    EXPECT_FALSE(eth.ipGetter().isRetryPending());
}

TEST(EthHandler, SwitchesTheInterfaceThroughNetLink)
{
    auto recorder = std::make_shared<RecordingRunner>();
    ScopedCommandRunner scope(recorder);
    EthHandler eth;
    // Without an interface name setIfaceState returns -1 and runs nothing, since the recorded list
    // starts with eth0.
    EXPECT_EQ(eth.setIfaceState(true), -1) << "no interface name";
    eth.setIfaceName(QStringLiteral("eth0"), false);
    EXPECT_EQ(eth.setIfaceState(true), 0);
    EXPECT_EQ(eth.setIfaceState(false), 0);
    // A scripted exit code 2 for ip makes setIfaceState return -1, though the command is still
    // recorded.
    recorder->script("ip", CommandResult::exited(2));
    EXPECT_EQ(eth.setIfaceState(true), -1);
    const std::vector<Command> expected = {
        {"ip", {"link", "set", "dev", "eth0", "up"}},
        {"ip", {"link", "set", "dev", "eth0", "down"}},
        {"ip", {"link", "set", "dev", "eth0", "up"}},
    };
    EXPECT_EQ(recorder->commands(), expected);

    // getIfaceState looks at the actual interface: lo exists and gives 0, while an unknown name
    // gives -1.
    eth.setIfaceName(QStringLiteral("lo"), false);
    EXPECT_EQ(eth.getIfaceState(), 0);
    eth.setIfaceName(QStringLiteral("nosuchif0"), false);
    EXPECT_EQ(eth.getIfaceState(), -1);
}
