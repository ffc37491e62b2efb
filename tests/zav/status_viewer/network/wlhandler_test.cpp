/*
 * Tests the wl tool path: the scan-listing parser and the RSSI-to-signal mapping, then WLHandler.
 * In the handler tests, every command goes to a RecordingRunner. It answers "wl scanresults" with
 * the fixture's listing, and every other command exits 0. Timer delays are cut to 1 ms so scans,
 * DHCP and the address check finish within one wait. "lo" serves as the interface because it
 * already holds an address. Tests check the exact wl argument lists, that keys stay out of logs
 * and printed commands, and how joins are saved to and reused from the profile.
 */
#include "network/wlhandler.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

#include "network/wlscan.h"
#include "platform/command_runner.h"
#include "support/test_support.h"
#include "wifi_fixtures.h"

using zav::platform::Command;
using zav::platform::CommandResult;
using zav::platform::RecordingRunner;
using zav::platform::ScopedCommandRunner;
using zav::test::kEventWaitMs;

namespace {

// Filtering on this name separates tool calls from ifconfig, udhcpc and the others.
const std::string kWl = WLHandler::kWlProgram;

// A listing in the tool's layout: five networks and one malformed block.
const QString kListing = QStringLiteral(
    "SSID: \"home\"\n"
    "Mode: Managed\tRSSI: -45 dBm\tSNR: 0 dB\tnoise: -92 dBm\tFlags: RSSI on-channel \tChannel: 6\n"
    "BSSID: 02:00:00:00:00:01\tCapability: ESS ShortSlot \n"
    "Supported Rates: [ 1(b) 2(b) 5.5(b) 11(b) ]\n"
    "WPA:\n"
    "\tmulticast cipher: TKIP\n"
    "\tAKM Suites: WPA-PSK\n"
    "\n"
    "SSID: \"$(reboot) ;x\"\n"
    "Mode: Managed\tRSSI: -85 dBm\tSNR: 0 dB\tnoise: -92 dBm\tChannel: 1\n"
    "BSSID: 02:00:00:00:00:02\tCapability: ESS Privacy \n"
    "WEP\n"
    "\n"
    "SSID: \"mixed\"\n"
    "Mode: Managed\tRSSI: -20 dBm\tSNR: 0 dB\tnoise: -92 dBm\tChannel: 1\n"
    "BSSID: 02:00:00:00:00:03\tCapability: ESS \n"
    "\tAKM Suites: WPA-PSK\n"
    "\tWEP group cipher\n"
    "\n"
    "SSID: \"wpa2 only\"\n"
    "Mode: Managed\tRSSI: -10 dBm\tSNR: 0 dB\tnoise: -92 dBm\tChannel: 1\n"
    "BSSID: 02:00:00:00:00:04\tCapability: ESS \n"
    "\tAKM Suites: WPA2-PSK\n"
    "\n"
    "SSID: \"broken\"\n"
    "Mode: Managed\n"
    "\n"
    "SSID: \"home again\"\n"
    "Mode: Managed\tRSSI: bad dBm\n"
    "BSSID: 02:00:00:00:00:01\tCapability: ESS \n");

TEST(WlScan, ListingParses)
{
    const auto list = wl::parseScanListing(kListing);
    // Six blocks give four keys, in sorted order. The broken block has no BSSID, and "home again"
    // reuses the first block's BSSID.
    ASSERT_EQ(list.keys(),
              (QStringList{"02:00:00:00:00:01", "02:00:00:00:00:02", "02:00:00:00:00:03", "02:00:00:00:00:04"}));
    struct Row {
        const char* bssid;
        const char* ssid;
        const char* signal;
        const char* flags;
    };
    const Row kRows[] = {
        {"02:00:00:00:00:01", "home again", "124", "NONE"},  // the later block wins; no RSSI reads as 0
        {"02:00:00:00:00:02", "$(reboot) ;x", "20", "WEP"},
        {"02:00:00:00:00:03", "mixed", "100", "WEP"},
        {"02:00:00:00:00:04", "wpa2 only", "112", "NONE"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.bssid);
        const ScanListItem item = list.value(row.bssid);
        EXPECT_EQ(item.ssid, row.ssid);
        EXPECT_EQ(item.bssid, row.bssid);
        EXPECT_EQ(item.signal, row.signal);
        EXPECT_EQ(item.flags, row.flags);
        // The listing gives channels only, so no frequency is filled in.
        EXPECT_TRUE(item.frequency.isEmpty());
    }
    // Text without SSID blocks and empty text both give an empty map.
    EXPECT_TRUE(wl::parseScanListing("no networks here\n").isEmpty());
    EXPECT_TRUE(wl::parseScanListing("").isEmpty());
}

TEST(WlScan, SignalFormula)
{
    // A stronger RSSI gives a higher value with no cap at 100: -10 gives 112 and 0 gives 124,
    // while -100 gives 2.
    const std::pair<int, int> kCases[] = {{-45, 70}, {-85, 20}, {-20, 100}, {-10, 112}, {0, 124}, {-100, 2}};
    for (const auto& [rssi, signal] : kCases)
        EXPECT_EQ(wl::signalFromRssi(rssi), signal) << rssi;
}

class WLHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda reads listing at call time, so a test that reassigns it changes later
        // scanresults answers.
        runner->script([this](const Command& command) {
            CommandResult result;
            result.started = true;
            result.exitCode = 0;
            if (command.program == kWl && command.args == std::vector<std::string>{"scanresults"})
                result.output = listing;
            return result;
        });
        handler = std::make_unique<WLHandler>();
        WLHandler::Timing timing;
        timing.scanResultDelayMs = 1;
        timing.dhcpDelayMs = 1;
        timing.checkDelayMs = 1;
        // The 1 ms delays let the scan-result, DHCP and check timers fire within a test's wait.
        handler->setTiming(timing);
        // "lo" holds an address, so the address check after a join succeeds.
        handler->setIfaceName("lo", false);
    }

    std::vector<Command> wlCommands() const
    {
        std::vector<Command> wl;
        for (const Command& command : runner->commands()) {
            if (command.program == kWl)
                wl.push_back(command);
        }
        return wl;
    }

    static Command wl(std::vector<std::string> args) { return Command{kWl, std::move(args)}; }

    zav::test::ScopedDeviceRoot root;
    std::string listing = kListing.toStdString();
    // The runner is built before scope, which installs it. The handler is declared last, so it is
    // destroyed while the runner is still installed.
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
    ScopedCommandRunner scope{runner};
    std::unique_ptr<WLHandler> handler;
};

TEST_F(WLHandlerTest, ScanRunsTheToolAndListsItsResults)
{
    QSignalSpy listed(handler.get(), &IWirelessNetwork::scanResultEvent);
    handler->scan();
    ASSERT_TRUE(listed.wait(kEventWaitMs));
    EXPECT_EQ(listed.at(0).at(0).value<ScanList*>(), handler->scanList());
    EXPECT_EQ(handler->scanList()->size(), 4);
    // A scan makes two calls: scan starts it, and scanresults fetches the listing after the result
    // delay.
    EXPECT_EQ(wlCommands(), (std::vector<Command>{wl({"scan"}), wl({"scanresults"})}));

    // A listing without networks still reports, with an empty list.
    static const char kCutListing[] = "\0SSID: \"x\"\nMode: Managed\tRSSI: -45 dBm\nBSSID: 02:00:00:00:00:09\n";
    // sizeof - 1 drops only the literal's terminator, so the data keeps the leading zero byte and
    // the block after it. The empty list shows that this block is not parsed.
    listing.assign(kCutListing, sizeof(kCutListing) - 1);  // nothing before the zero byte
    handler->scan();
    ASSERT_TRUE(listed.wait(kEventWaitMs));
    EXPECT_TRUE(handler->scanList()->isEmpty());
}

TEST_F(WLHandlerTest, JoinCommandsAreArgumentListsAndKeysStayOutOfTheLog)
{
    struct Case {
        const char* name;
        const char* bssid;
        QString ssid;
        QString flags;
        QString password;
        std::vector<Command> commands;
    };
    const QString hostile = QStringLiteral("$(reboot) \"x\" `id`");
    const std::string hostileArg = hostile.toStdString();
    // WPA-PSK sets wsec 4, sup_wpa 1 and the key through set_pmk, then joins with amode wpa2psk.
    // WEP sets wsec 1 and passes the key to join. An open network gets only disassoc. A
    // five-character passphrase and a 33-byte SSID are refused before any call.
    const Case kCases[] = {
        {"WPA-PSK",
         "02:00:00:00:00:11",
         hostile,
         "WPA-PSK",
         "pass \"phrase\" $(x)",
         {wl({"disassoc"}), wl({"wsec", "4"}), wl({"sup_wpa", "1"}), wl({"set_pmk", "pass \"phrase\" $(x)"}),
          wl({"join", hostileArg, "imode", "bss", "amode", "wpa2psk"})}},
        {"WEP",
         "02:00:00:00:00:12",
         hostile,
         "WEP",
         "abcde",
         {wl({"disassoc"}), wl({"wsec", "1"}), wl({"join", hostileArg, "key", "abcde"})}},
        {"open: no join", "02:00:00:00:00:13", "cafe", "NONE", "", {wl({"disassoc"})}},
        {"refused passphrase", "02:00:00:00:00:14", "home", "WPA-PSK", "short", {}},
        {"refused 33-byte SSID", "02:00:00:00:00:15", QString(33, 'x'), "NONE", "", {}},
    };
    // Each case ends its join with checkConnection(), because a join still pending from the
    // previous case would refuse the next.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        runner->clear();
        zav::test::MessageCapture capture;
        const int result = handler->connectAp(c.ssid, c.bssid, c.flags, c.password);
        // A case that issued commands is a started join: it returns 0 and is left pending.
        EXPECT_EQ(result, c.commands.empty() ? -1 : 0);
        EXPECT_EQ(wlCommands(), c.commands);
        EXPECT_EQ(handler->isConnecting(), !c.commands.empty());
        if (!c.password.isEmpty()) {
            EXPECT_EQ(wifi_test::linesContaining(capture.lines(), c.password), QStringList());
        }
        for (const Command& command : runner->commands()) {
            if (!c.password.isEmpty()) {
                // The key is in set_pmk's or join's arguments, yet toString() must not show it.
                EXPECT_EQ(QString::fromStdString(command.toString()).contains(c.password), false);
            }
        }
        handler->checkConnection();  // ends the join (lo has an address: saved)
    }
}

TEST_F(WLHandlerTest, ASuccessfulJoinIsSavedOwnerOnlyAndReusedNextTime)
{
    const QString password = "s3cret passphrase";
    ASSERT_EQ(handler->connectAp("home", "02:00:00:00:00:01", "WPA-PSK", password), 0);
    // A second join while this one is pending is refused.
    EXPECT_EQ(handler->connectAp("other", "02:00:00:00:00:02", "NONE", ""), -1);
    EXPECT_TRUE(handler->isConnecting());

    // The test calls the timer slots itself to step the join: DHCP first, then the address check.
    handler->dhcpTimeout();
    const std::vector<Command> afterDhcp = runner->commands();
    EXPECT_TRUE(
        std::any_of(afterDhcp.begin(), afterDhcp.end(), [](const Command& c) { return c.program == "udhcpc"; }));
    handler->checkConnection();
    EXPECT_FALSE(handler->isConnecting());
    EXPECT_EQ(handler->connectedBssid(), "02:00:00:00:00:01");

    // The profile holds the passphrase and is written for owner read and write only.
    EXPECT_EQ(wifi_test::fileMode(handler->profilePath()), 0600);
    const auto* saved = handler->loadSavedNetworks();
    ASSERT_EQ(saved->keys(), QStringList{"02:00:00:00:00:01"});
    EXPECT_EQ(saved->value("02:00:00:00:00:01").ssid, "home");
    EXPECT_EQ(saved->value("02:00:00:00:00:01").flags, "WPA-PSK");
    // Unlike supplicant entries, these entries carry no network id.
    EXPECT_TRUE(saved->value("02:00:00:00:00:01").networkId.isEmpty());

    // The saved entry decides the next join, whatever the arguments say.
    runner->clear();
    ASSERT_EQ(handler->connectAp("ignored", "02:00:00:00:00:01", "WEP", ""), 0);
    // The saved WPA-PSK entry and its password replace the passed WEP flags and the "ignored"
    // SSID.
    EXPECT_EQ(wlCommands(), (std::vector<Command>{wl({"disassoc"}), wl({"wsec", "4"}), wl({"sup_wpa", "1"}),
                                                  wl({"set_pmk", password.toStdString()}),
                                                  wl({"join", "home", "imode", "bss", "amode", "wpa2psk"})}));
    handler->checkConnection();

    // Forgetting: an unknown BSSID changes nothing, a saved one goes.
    handler->removeAp("02:00:00:00:00:09");
    EXPECT_EQ(handler->loadSavedNetworks()->size(), 1);
    handler->removeAp("02:00:00:00:00:01");
    EXPECT_TRUE(handler->loadSavedNetworks()->isEmpty());
    // Rewriting the profile after a removal keeps mode 0600.
    EXPECT_EQ(wifi_test::fileMode(handler->profilePath()), 0600);
}

TEST_F(WLHandlerTest, AJoinWithoutAnAddressFails)
{
    handler->setIfaceName("wlan9", false);  // no such interface, no address
    QSignalSpy state(handler.get(), &IConnectionChecker::connectStateChangedSignal);
    ASSERT_EQ(handler->connectAp("home", "02:00:00:00:00:01", "WEP", "0123456789"), 0);
    // The timers run the rest: DHCP, then the address check.
    ASSERT_TRUE(state.wait(kEventWaitMs));
    // The failed address check reports disconnected for wlan9 and saves nothing.
    EXPECT_EQ(state.at(0), (QVariantList{false, "wlan9"}));
    EXPECT_FALSE(handler->isConnecting());
    EXPECT_TRUE(handler->connectedBssid().isEmpty());
    EXPECT_TRUE(handler->loadSavedNetworks()->isEmpty());
}

TEST_F(WLHandlerTest, DirectJoinOnWlan1)
{
    // Here the join targets wlan1. It brings wlan1 up with ifconfig before any wl call, then runs
    // wl up and the WPA2-PSK sequence.
    ASSERT_EQ(handler->wlConnection("a \"b\"", "[WPA2-PSK-CCMP]", "passphrase!"), 0);
    const std::vector<Command> commands = runner->commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands[0], (Command{"ifconfig", {"wlan1", "up"}}));
    EXPECT_EQ(wlCommands(),
              (std::vector<Command>{wl({"up"}), wl({"wsec", "4"}), wl({"sup_wpa", "1"}), wl({"set_pmk", "passphrase!"}),
                                    wl({"join", "a \"b\"", "imode", "bss", "amode", "wpa2psk"})}));
    runner->clear();
    // This pair, open flags with a key, is refused before any command runs.
    EXPECT_EQ(handler->wlConnection("x", "NONE", "bad key"), -1);
    EXPECT_TRUE(runner->commands().empty());
}

TEST_F(WLHandlerTest, InterfaceUpAndDown)
{
    EXPECT_EQ(handler->setIfaceState(true), 0);
    // Bringing the interface up runs wl up and starts a scan at once. Bringing it down only
    // disassociates through wl and clears the status.
    EXPECT_EQ(wlCommands(), (std::vector<Command>{wl({"up"}), wl({"scan"})}));
    runner->clear();
    EXPECT_EQ(handler->setIfaceState(false), 0);
    EXPECT_EQ(wlCommands(), std::vector<Command>{wl({"disassoc"})});
    EXPECT_TRUE(handler->getStatus().isEmpty());
}

}  // namespace
