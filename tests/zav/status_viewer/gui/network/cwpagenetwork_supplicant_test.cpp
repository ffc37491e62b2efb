// The network page end to end on the product's own Wi-Fi handler: the page
// makes a SupplicantHandler, whose control client talks to a stand-in of
// wpa_supplicant's control socket in a test folder; device commands go to a
// recording runner. A scan event becomes rows; a long press and a typed
// password become the supplicant's join commands, and the password goes
// nowhere else.

#include "gui/network/cwpagenetwork.h"

#include "gui/network/cwwifilist.h"
#include "gui/network/cwpasspopup.h"
#include "network/supplicanthandler.h"
#include "network/wpaclient.h"
#include "services/orva.h"
#include "platform/command_runner.h"
#include "support/test_support.h"
#include "zav/status_viewer/network/fake_wpa_peer.h"
#include "zav/status_viewer/network/wifi_fixtures.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

using zav::platform::Command;
using zav::platform::CommandResult;
using zav::platform::RecordingRunner;

// The LIST_NETWORKS and SCAN_RESULTS answers begin with these header lines; tab-separated rows
// follow.
const QByteArray kListHeader = "network id / ssid / bssid / flags\n";
const QByteArray kScanHeader = "bssid / frequency / signal level / flags / ssid\n";

// Processes events until the condition holds or kEventWaitMs runs out; the result comes from one
// last call, so a condition met on the final pass still counts.
template <typename Condition>
bool waitFor(Condition condition)
{
    QDeadlineTimer deadline(zav::test::kEventWaitMs);
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(1);
    }
    return condition();
}

class NetworkPageSupplicantTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Called in both SetUp and TearDown, so the settings store is closed on each side of every
        // test.
        ORVA::closeSettingsStore();
        // No dongle: the handler serves "wlan0".
        runner->script("ifconfig", CommandResult{true, 1, {}});
        QDir().mkpath(dir.path() + "/run");
        // The peer listens in dir/run for wlan0; ASSERT stops the test if its socket could not be
        // set up.
        peer = std::make_unique<FakeWpaPeer>(dir.path() + "/run", QStringLiteral("wlan0"));
        ASSERT_TRUE(peer->isListening());
        // The client's default options are saved here and restored in TearDown, because
        // setDefaultOptions changes them for every client created later.
        previous = WPAClient::defaultOptions();
        WPAClient::setDefaultOptions(wifi_test::testOptions(dir, "wpa_supplicant", QString()));
        host.resize(1024, 600);
    }
    void TearDown() override
    {
        // The page is destroyed first, so its handler and client stop before the peer they talk to
        // goes away.
        page.reset();
        peer.reset();
        WPAClient::setDefaultOptions(previous);
        ORVA::closeSettingsStore();
        // Resets the shared service state this test changes: link 1 and the Wi-Fi signal level.
        ORVA::setNetConnected(1, false);
        ORVA::setWifiSignalLevel(0);
    }

    QStringList rowSsids() const
    {
        QStringList ssids;
        for (int i = 0; i < page->rowCount(); ++i)
            ssids << page->row(i)->getSsid();
        return ssids;
    }

    // Members are destroyed in reverse order, so the page and the peer go before the runner scope,
    // the socket folder and the device root they rely on.
    zav::test::ScopedDeviceRoot root;
    wifi_test::SocketFolder dir;
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
    zav::platform::ScopedCommandRunner scopedRunner{runner};
    WPAClient::Options previous;
    std::unique_ptr<FakeWpaPeer> peer;
    QWidget host;
    std::unique_ptr<CWPageNetwork> page;
};

TEST_F(NetworkPageSupplicantTest, ScanEventBecomesRowsAndATypedPasswordReachesOnlyTheSupplicant)
{
    zav::test::MessageCapture log;
    // The answers are set before the page exists, so the handler's first commands already get
    // replies.
    peer->answer("LIST_NETWORKS", kListHeader + "0\tDepot\t02:00:00:00:00:02\t[CURRENT]\n");
    peer->answer("STATUS", "bssid=02:00:00:00:00:02\nfreq=2437\nssid=Depot\nid=0\nwpa_state=COMPLETED\n");
    peer->answer("SCAN_RESULTS", kScanHeader +
                                     "02:00:00:00:00:01\t2412\t-70\t[WPA2-PSK-CCMP][ESS]\tWorkshop\n"
                                     "02:00:00:00:00:02\t2437\t-45\t[WPA2-PSK-CCMP][ESS]\tDepot\n"
                                     "02:00:00:00:00:03\t2462\t-40\t[ESS]\tGuest\n"
                                     "02:00:00:00:00:04\t2462\t-30\t[WPA2-EAP-CCMP][ESS]\tCorporate\n");
    // ADD_NETWORK answers with id 1, which is why the join below must end with SELECT_NETWORK 1.
    peer->answer("ADD_NETWORK", "1\n");

    page = std::make_unique<CWPageNetwork>(&host);
    host.show();
    page->show();
    page->enter(PAGE_MENU);
    auto* wifi = page->findChild<QCheckBox*>(QStringLiteral("chkWifi"));
    // setChecked alone does not emit clicked, so the test emits it by hand to run the page's
    // switch handler.
    wifi->setChecked(true);
    emit wifi->clicked(true);
    ASSERT_TRUE(page->isWifiOn());
    auto* handler = qobject_cast<SupplicantHandler*>(page->wifiHandler());
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->getIfaceName(), QStringLiteral("wlan0"));
    // The handler counts as up once REASSOCIATE has reached the peer.
    ASSERT_TRUE(waitFor([&] { return peer->commands().contains(QStringLiteral("REASSOCIATE")); }));

    // The scan event goes out over the socket, so the rows appear asynchronously and waitFor
    // covers the round trip.
    peer->sendEvent(QStringLiteral("CTRL-EVENT-SCAN-RESULTS "));
    ASSERT_TRUE(waitFor([&] { return page->rowCount() == 3; }));
    // Joined first, then the others by strength; 802.1X networks are not listed.
    EXPECT_EQ(rowSsids(), (QStringList{"Depot", "Guest", "Workshop"}));
    EXPECT_TRUE(page->row(0)->isConnected());
    EXPECT_TRUE(page->row(0)->isSaved());
    EXPECT_EQ(page->row(1)->gaugeIndex(), 2);  // open: no lock
    EXPECT_EQ(page->row(2)->gaugeIndex(), 5);  // weaker, with a lock
    EXPECT_EQ(ORVA::getWifiSignalLevel(), 2);  // -45 dBm is a quality of 64

    auto* list = page->findChild<QListWidget*>(QStringLiteral("listBody"));
    // A long press on Workshop, which is locked and not saved, opens the password popup instead of
    // joining.
    page->longPressedAction(list->item(2));
    ASSERT_TRUE(page->passPopup()->isVisible());
    // Releases the press so the list no longer counts as pressed while the popup is used.
    page->releasedAction();
    page->passPopup()->findChild<QLineEdit*>(QStringLiteral("editPassword"))->setText(QStringLiteral("w0rkshop-psk"));
    // Commands are cleared so the checks below search only the commands the join sends.
    peer->clearCommands();
    QTest::mouseClick(page->passPopup()->findChild<QPushButton*>(QStringLiteral("btnConnect")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return peer->commands().contains(QStringLiteral("SELECT_NETWORK 1")); }));
    EXPECT_TRUE(peer->commands().contains(QStringLiteral("SET_NETWORK 1 psk \"w0rkshop-psk\"")))
        << peer->commands().join(QLatin1Char('|')).toStdString();

    // The password is searched for in the captured log, in every runner argument and in every
    // label; it should reach only the peer's socket.
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("w0rkshop"))) << line.toStdString();
    for (const Command& command : runner->commands()) {
        for (const std::string& arg : command.args)
            EXPECT_EQ(arg.find("w0rkshop"), std::string::npos) << command.toString();
    }
    for (const QLabel* label : page->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("w0rkshop")));
    // After Connect the password field is left empty.
    EXPECT_TRUE(page->passPopup()->findChild<QLineEdit*>(QStringLiteral("editPassword"))->text().isEmpty());

    // Switching off stops the client and deletes the handler.
    wifi->setChecked(false);
    emit wifi->clicked(false);
    EXPECT_EQ(page->wifiHandler(), nullptr);
    EXPECT_FALSE(page->isWifiOn());
}

}  // namespace
