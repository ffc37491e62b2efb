// The network page on the real interface handlers (Ethernet, LTE, ping) with
// a recording command runner, and a scripted Wi-Fi handler behind the
// IWirelessNetwork interface: switches and their failures, the dongle check,
// the list's order, merge, reuse and deletion, long presses, joining by
// hand, link changes and the state handed to the services.

#include "gui/network/cwpagenetwork.h"

#include "gui/network/cwwifilist.h"
#include "gui/network/demowirelessnetwork.h"
#include "gui/network/cwaddwifipopup.h"
#include "gui/popup/cwmsgpopup.h"
#include "gui/network/cwpasspopup.h"
#include "gui/images/widgets/widgetresources.h"
#include "lte/ltemanager.h"
#include "network/iwirelessnetwork.h"
#include "services/orva.h"
#include "platform/command_runner.h"
#include "support/test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

using zav::platform::Command;
using zav::platform::CommandResult;
using zav::platform::RecordingRunner;

// One connectAp call as the scripted handler records it.
struct JoinCall {
    QString ssid;
    QString bssid;
    QString flags;
    QString password;
};

// A Wi-Fi handler that answers from a script and records what the page asks.
class FakeWireless : public IWirelessNetwork {
public:
    // Handlers constructed minus handlers destroyed; a value of 0 after a failed switch-on shows
    // the page deleted the handler it made.
    static int alive;  // handlers not yet deleted

    FakeWireless() { ++alive; }
    ~FakeWireless() override { --alive; }

    // Records each requested state; switching on returns switchOnResult, so a test sets -1 to make
    // it fail, while switching off always returns 0.
    int setIfaceState(bool on) override
    {
        states.push_back(on);
        return on ? switchOnResult : 0;
    }
    void reconnect() override { ++reconnects; }
    void setWifiEnabled(bool) override {}
    void scan() override { ++scans; }
    // Emits the current scan map as if a scan had finished, which drives the page's merge and row
    // rebuild.
    void scanResult() override { emit scanResultEvent(&m_scanList); }
    QStringList getStatus() override { return status; }
    QMap<QString, SavedNetworkItem>* loadSavedNetworks() override { return &m_savedNetworks; }
    // Records the call and returns joinResult; setting it to -1 makes the page report a refused
    // join.
    int connectAp(QString ssid, QString bssid, QString flags, QString password) override
    {
        joins.push_back({ssid, bssid, flags, password});
        return joinResult;
    }
    // Records the bssid and forgets the saved entry under that key, which is what the page's
    // delete button asks for.
    void removeAp(QString bssid) override
    {
        removed << bssid;
        m_savedNetworks.remove(bssid);
    }
    void saveConfig() override {}
    QMap<QString, ScanListItem>* scanList() override { return &m_scanList; }
    QString connectedBssid() override { return connected; }

    // Sets the inherited connecting flag that the page checks before it asks for a scan.
    void setConnecting(bool on) { m_connecting = on; }
    // Entries are keyed by bssid, so adding the same bssid again replaces the earlier entry; the
    // frequency is always 2412.
    void addScan(const QString& ssid, const QString& bssid, const QString& signal, const QString& flags = QString())
    {
        m_scanList.insert(bssid, ScanListItem(ssid, bssid, QStringLiteral("2412"), signal, flags));
    }
    void addSaved(const QString& id, const QString& ssid, const QString& bssid)
    {
        m_savedNetworks.insert(bssid, SavedNetworkItem(id, ssid, bssid, QString()));
    }

    int switchOnResult = 0;
    int joinResult = 0;
    std::vector<bool> states;
    std::vector<JoinCall> joins;
    QStringList removed;
    QStringList status;
    QString connected;
    int scans = 0;
    int reconnects = 0;
};
// A static count shared by every test; it returns to 0 only when each handler made has been
// deleted.
int FakeWireless::alive = 0;

class NetworkPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ORVA::closeSettingsStore();
        // Each switch-on gets a new scripted handler carrying the switch-on result set beforehand;
        // made keeps every one, including handlers the page has since deleted.
        CWPageNetwork::setWirelessFactory([this]() -> IWirelessNetwork* {
            auto* handler = new FakeWireless;
            handler->switchOnResult = nextSwitchOnResult;
            made.push_back(handler);
            return handler;
        });
        // No dongle and working interfaces unless a test says otherwise.
        runner->script([this](const Command& command) {
            // One script for all commands: ifconfig answers with dongleExit, ip answers with
            // ipExit, and any other program exits 0; tests change those fields to change later
            // answers.
            if (command.program == "ifconfig")
                return CommandResult{true, dongleExit, {}};
            if (command.program == "ip")
                return CommandResult{true, ipExit, {}};
            return CommandResult{true, 0, {}};
        });
        host.resize(1024, 600);
    }
    void TearDown() override
    {
        page.reset();
        // Clears the factory so each test starts from the product's own choice unless it sets one
        // again.
        CWPageNetwork::setWirelessFactory(nullptr);
        ORVA::closeSettingsStore();
        // Links 0, 1 and 2, the internet flag and the signal level are shared service state that
        // outlives the page, so each is cleared.
        ORVA::setNetConnected(0, false);
        ORVA::setNetConnected(1, false);
        ORVA::setNetConnected(2, false);
        ORVA::setInternetConnected(false);
        ORVA::setWifiSignalLevel(0);
    }

    // The constructor already applies the stored switches, so a test has to write settings before
    // calling this.
    CWPageNetwork& makePage()
    {
        page = std::make_unique<CWPageNetwork>(&host);
        host.show();
        page->show();
        page->enter(PAGE_MENU);
        return *page;
    }
    template <typename T>
    T* child(const char* name) const
    {
        return page->findChild<T*>(QLatin1String(name));
    }
    // Flips the box and emits clicked with the new state, the way a user tap would; setChecked
    // alone does not emit clicked.
    void click(const char* checkBox)
    {
        QCheckBox* box = child<QCheckBox>(checkBox);
        box->setChecked(!box->isChecked());
        emit box->clicked(box->isChecked());
    }
    // Wi-Fi switched on through the page; its handler.
    FakeWireless* wifiOn()
    {
        click("chkWifi");
        // Returns the newest handler, or null if none was ever made, so it is meant to be called
        // while Wi-Fi is off.
        return made.empty() ? nullptr : made.back();
    }
    static bool setting(int index) { return ORVA::getSetting(QStringLiteral("NETWORK"), index).toBool(); }
    QStringList rowSsids() const
    {
        QStringList ssids;
        for (int i = 0; i < page->rowCount(); ++i)
            ssids << page->row(i)->getSsid();
        return ssids;
    }
    // Runs pending deleteLater deletions, so QPointer checks see rows that were removed.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    zav::test::ScopedDeviceRoot root;
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
    zav::platform::ScopedCommandRunner scopedRunner{runner};
    QWidget host;
    std::unique_ptr<CWPageNetwork> page;
    std::vector<FakeWireless*> made;
    int nextSwitchOnResult = 0;
    // 0 makes the dongle check find wlan1, and 1 falls back to wlan0.
    int dongleExit = 1;  // "ifconfig wlan1 up"
    // Any nonzero value makes switching an interface on fail.
    int ipExit = 0;      // "ip link set dev ... up|down"
};

// ---- Construction and switches -------------------------------------------------

TEST_F(NetworkPageTest, DefaultSettingsSwitchOnlyEthernetOn)
{
    CWPageNetwork& p = makePage();
    EXPECT_TRUE(child<QCheckBox>("chkEth")->isChecked());
    EXPECT_FALSE(child<QCheckBox>("chkWifi")->isChecked());
    EXPECT_FALSE(child<QCheckBox>("chkLte")->isChecked());
    EXPECT_TRUE(setting(OrvaKey::Ethernet));
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(p.wifiHandler(), nullptr);
    EXPECT_FALSE(p.lteTimer()->isActive());
    EXPECT_TRUE(p.pingChecker().isActive());  // the internet check runs anyway
    // Intervals are in milliseconds: a scan every 10 s and an LTE check every second.
    EXPECT_EQ(p.scanTimer()->interval(), 10000);
    EXPECT_EQ(p.lteTimer()->interval(), 1000);
    const auto commands = runner->commands();
    // Ethernet is switched on at construction through the runner, with the command given as an
    // argument list.
    EXPECT_NE(std::find(commands.begin(), commands.end(), Command{"ip", {"link", "set", "dev", "eth0", "up"}}),
              commands.end());
    // Known interfaces get fixed priorities: eth0 1, wlan0 20, eth1 30.
    EXPECT_EQ(p.interfacePriority(QStringLiteral("eth0")), 1);
    EXPECT_EQ(p.interfacePriority(QStringLiteral("wlan0")), 20);
    EXPECT_EQ(p.interfacePriority(QStringLiteral("eth1")), 30);
    EXPECT_EQ(p.interfacePriority(QStringLiteral("wlan1")), 0);  // added with 0
}

TEST_F(NetworkPageTest, StoredSwitchesAreRestored)
{
    // Written before makePage, so the constructor restores these switches.
    ORVA::updateSetting(QStringLiteral("NETWORK"), OrvaKey::Ethernet, false);
    ORVA::updateSetting(QStringLiteral("NETWORK"), OrvaKey::WiFi, true);
    ORVA::updateSetting(QStringLiteral("NETWORK"), OrvaKey::LTE, true);
    CWPageNetwork& p = makePage();
    EXPECT_FALSE(child<QCheckBox>("chkEth")->isChecked());
    EXPECT_TRUE(child<QCheckBox>("chkWifi")->isChecked());
    EXPECT_TRUE(child<QCheckBox>("chkLte")->isChecked());
    // Exactly one handler, made by restoring Wi-Fi at construction.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(p.wifiHandler(), made[0]);
    EXPECT_TRUE(p.isWifiOn());
    EXPECT_TRUE(p.scanTimer()->isActive());
    EXPECT_TRUE(p.lteTimer()->isActive());
}

TEST_F(NetworkPageTest, SwitchFailuresTurnTheSwitchBackAndSaveOff)
{
    // With ip exiting 2, every ip call fails, including Ethernet's switch-on during construction.
    ipExit = 2;
    CWPageNetwork& p = makePage();  // Ethernet's switch-on fails at construction
    EXPECT_FALSE(child<QCheckBox>("chkEth")->isChecked());
    EXPECT_FALSE(setting(OrvaKey::Ethernet));
    EXPECT_TRUE(p.messagePopup()->isVisible());
    EXPECT_EQ(child<QLabel>("labMsg")->text(), QStringLiteral("eth0 on failed"));

    nextSwitchOnResult = -1;
    // A failing switch-on still builds a handler, which the page then has to delete.
    FakeWireless* handler = wifiOn();
    ASSERT_NE(handler, nullptr);
    EXPECT_FALSE(child<QCheckBox>("chkWifi")->isChecked());
    EXPECT_FALSE(setting(OrvaKey::WiFi));
    EXPECT_FALSE(p.isWifiOn());
    EXPECT_EQ(child<QLabel>("labMsg")->text(), QStringLiteral("Wifi on failed"));
    EXPECT_EQ(p.wifiHandler(), nullptr);  // not kept,
    EXPECT_EQ(FakeWireless::alive, 0);    // and not leaked
    EXPECT_FALSE(p.scanTimer()->isActive());

    nextSwitchOnResult = 0;  // the next switch-on works
    wifiOn();
    EXPECT_TRUE(p.isWifiOn());
    EXPECT_EQ(FakeWireless::alive, 1);
    EXPECT_TRUE(setting(OrvaKey::WiFi));
}

TEST_F(NetworkPageTest, DongleCheckRunsThroughTheRunnerWithAnArgumentList)
{
    CWPageNetwork& p = makePage();
    struct Case {
        int exitCode;
        const char* iface;
    };
    // Exit code 0 gives wlan1 and 1 gives wlan0; each check runs exactly one command, ifconfig
    // with "wlan1" and "up" as separate arguments.
    for (const Case c : {Case{0, "wlan1"}, Case{1, "wlan0"}}) {
        runner->clear();
        dongleExit = c.exitCode;
        EXPECT_EQ(p.checkWifiDongleExist(), QLatin1String(c.iface));
        ASSERT_EQ(runner->commands().size(), 1u);
        EXPECT_EQ(runner->commands()[0], (Command{"ifconfig", {"wlan1", "up"}}));
    }
    dongleExit = 0;
    // With the dongle present, both the handler and the services name wlan1.
    FakeWireless* handler = wifiOn();
    EXPECT_EQ(handler->getIfaceName(), QStringLiteral("wlan1"));
    EXPECT_EQ(ORVA::getWifiInterface(), QStringLiteral("wlan1"));
}

TEST_F(NetworkPageTest, WifiOffDeletesTheHandlerAndClearsTheState)
{
    CWPageNetwork& p = makePage();
    FakeWireless* handler = wifiOn();
    // A signal of 80 on the joined network gives level 3 in the top bar, as checked below.
    handler->addScan(QStringLiteral("a"), QStringLiteral("00:00:00:00:00:01"), QStringLiteral("80"));
    handler->addSaved(QStringLiteral("0"), QStringLiteral("a"), QStringLiteral("00:00:00:00:00:01"));
    handler->connected = QStringLiteral("00:00:00:00:00:01");
    // The link-up signal marks link 1, the Wi-Fi index, as connected.
    emit handler->connectStateChangedSignal(true, QStringLiteral("wlan0"));
    EXPECT_TRUE(ORVA::isNetConnected(1));
    EXPECT_EQ(ORVA::getWifiSignalLevel(), 3);

    click("chkWifi");
    EXPECT_EQ(FakeWireless::alive, 0);
    EXPECT_EQ(p.wifiHandler(), nullptr);
    EXPECT_FALSE(p.isWifiOn());
    EXPECT_FALSE(p.scanTimer()->isActive());
    EXPECT_TRUE(child<QListWidget>("listBody")->isHidden());
    EXPECT_FALSE(ORVA::isNetConnected(1));
    EXPECT_EQ(ORVA::getWifiSignalLevel(), 0);
    EXPECT_FALSE(setting(OrvaKey::WiFi));
    EXPECT_EQ(p.rowCount(), 1);  // kept in the hidden list for the next switch-on
}

TEST_F(NetworkPageTest, LteWaitsForItsInterfaceAndClosesTheModemWhenOff)
{
    CWPageNetwork& p = makePage();
    click("chkLte");
    EXPECT_TRUE(p.lteTimer()->isActive());
    EXPECT_TRUE(setting(OrvaKey::LTE));
    p.tryLteDeviceUp();  // this machine has no "eth1"
    EXPECT_FALSE(p.isLteInterfacePresent());
    // Without eth1 the timer keeps running so it can try again.
    EXPECT_TRUE(p.lteTimer()->isActive());
    // Link 2 is marked up so that switching LTE off can be seen to clear it.
    ORVA::setNetConnected(2, true);
    click("chkLte");
    EXPECT_FALSE(p.lteTimer()->isActive());
    EXPECT_FALSE(ORVA::getLTEManager()->isOpen());
    EXPECT_FALSE(ORVA::isNetConnected(2));
    EXPECT_FALSE(setting(OrvaKey::LTE));
}

// ---- The list's order ---------------------------------------------------------------

ScanListItem entry(const char* ssid, const char* signal, bool saved = false, bool connected = false)
{
    // ssid and bssid are both set to the name and the signal is kept as text; saved and connected
    // set the two flags the order checks.
    const QString name = QLatin1String(ssid);
    ScanListItem item(name, name, QString(), QLatin1String(signal), QString());
    item.saved = saved;
    item.connected = connected;
    return item;
}

TEST(NetworkListOrder, IsAStrictWeakOrder)
{
    // Covers joined, saved and other networks, zero signals and a non-numeric signal, with several
    // items in each tie group.
    const std::vector<ScanListItem> items = {
        entry("joined", "40", true, true), entry("joined2", "70", true, true), entry("savedStrong", "90", true),
        entry("savedWeak", "30", true),    entry("otherStrong", "95"),         entry("otherWeak", "21"),
        entry("savedGone", "0", true),     entry("savedGone2", "0", true),     entry("garbage", "abc"),
    };
    // Checks irreflexivity, asymmetry, transitivity and transitive equivalence over every pair and
    // triple, which std::stable_sort requires of its comparator.
    for (const ScanListItem& a : items) {
        EXPECT_FALSE(CWPageNetwork::scanItemLessThan(a, a)) << a.ssid.toStdString();
        for (const ScanListItem& b : items) {
            if (CWPageNetwork::scanItemLessThan(a, b)) {
                EXPECT_FALSE(CWPageNetwork::scanItemLessThan(b, a)) << a.ssid.toStdString() << b.ssid.toStdString();
            }
            for (const ScanListItem& c : items) {
                const bool ab = CWPageNetwork::scanItemLessThan(a, b);
                const bool bc = CWPageNetwork::scanItemLessThan(b, c);
                if (ab && bc) {
                    EXPECT_TRUE(CWPageNetwork::scanItemLessThan(a, c));
                }
                // Equivalence is transitive as well.
                const bool abEqual = !ab && !CWPageNetwork::scanItemLessThan(b, a);
                const bool bcEqual = !bc && !CWPageNetwork::scanItemLessThan(c, b);
                if (abEqual && bcEqual) {
                    EXPECT_FALSE(CWPageNetwork::scanItemLessThan(a, c));
                }
            }
        }
    }
    // Sorting any shuffle gives the order the user sees.
    std::mt19937 random(7);
    // The generator's fixed seed makes the 20 shuffles the same on every run.
    for (int round = 0; round < 20; ++round) {
        std::vector<ScanListItem> shuffled = items;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        std::stable_sort(shuffled.begin(), shuffled.end(), &CWPageNetwork::scanItemLessThan);
        QStringList order;
        for (const ScanListItem& item : shuffled)
            order << item.ssid;
        EXPECT_EQ(order.mid(0, 2), (QStringList{"joined2", "joined"}));  // two joined rows: the stronger first
        // Next come saved networks before the others, each group ordered by strength.
        EXPECT_EQ(order.mid(2, 4), (QStringList{"savedStrong", "savedWeak", "otherStrong", "otherWeak"}));
        // Zero and unreadable signals come last; their order among themselves is not checked, only
        // which items they are.
        const QStringList last = order.mid(6);
        EXPECT_EQ(QSet<QString>(last.begin(), last.end()), (QSet<QString>{"savedGone", "savedGone2", "garbage"}));
    }
}

// ---- Refresh: merge, order, reuse, deletion -------------------------------------------

TEST_F(NetworkPageTest, RefreshMergesSavedNetworksAndOrdersTheRows)
{
    makePage();
    FakeWireless* handler = wifiOn();
    handler->addScan(QStringLiteral("Cafe"), QStringLiteral("00:00:00:00:00:01"), QStringLiteral("60"));
    handler->addScan(QStringLiteral("Depot"), QStringLiteral("00:00:00:00:00:02"), QStringLiteral("40"),
                     QStringLiteral("[WPA2-PSK-CCMP]"));
    handler->addScan(QStringLiteral("Office"), QStringLiteral("00:00:00:00:00:03"), QStringLiteral("90"),
                     QStringLiteral("[WPA2-PSK-CCMP]"));
    // Depot is both scanned and saved, while Home is saved but missing from the scan.
    handler->addSaved(QStringLiteral("0"), QStringLiteral("Depot"), QStringLiteral("00:00:00:00:00:02"));
    handler->addSaved(QStringLiteral("1"), QStringLiteral("Home"), QStringLiteral("00:00:00:00:00:09"));
    handler->connected = QStringLiteral("00:00:00:00:00:02");
    handler->scanResult();

    // Depot comes first because it is joined, despite its signal of 40; then Office at 90 and Cafe
    // at 60 by strength; Home comes last with no scan entry.
    ASSERT_EQ(rowSsids(), (QStringList{"Depot", "Office", "Cafe", "Home"}));
    CWWifiItem* depot = page->row(0);
    EXPECT_TRUE(depot->isConnected());
    EXPECT_TRUE(depot->isSaved());
    EXPECT_EQ(depot->getNetworkId(), QStringLiteral("0"));
    EXPECT_EQ(depot->gaugeIndex(), 5);  // level 1 with a lock
    EXPECT_FALSE(page->row(1)->isSaved());
    // Office, at 90 with a lock, gets gauge 7.
    EXPECT_EQ(page->row(1)->gaugeIndex(), 7);
    CWWifiItem* home = page->row(3);
    EXPECT_TRUE(home->isSaved());
    // A saved network missing from the scan gets signal "0" and no gauge (-1), and its delete
    // button is shown.
    EXPECT_EQ(home->getSignal(), QStringLiteral("0"));
    EXPECT_EQ(home->gaugeIndex(), -1);
    EXPECT_FALSE(home->findChild<QPushButton*>(QStringLiteral("btnDelete"))->isHidden());
    // Backgrounds alternate, with type 1 on the first row.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(page->row(i)->backgroundType(), i % 2 ? 0 : 1) << i;
    EXPECT_EQ(ORVA::getWifiSignalLevel(), 1);  // the joined network's level for the top bar
}

TEST_F(NetworkPageTest, EmptyScanWithTwoSavedNetworksGivesTwoRowsWithoutSignal)
{
    makePage();
    FakeWireless* handler = wifiOn();
    handler->addSaved(QStringLiteral("0"), QStringLiteral("A"), QStringLiteral("00:00:00:00:00:0a"));
    handler->addSaved(QStringLiteral("1"), QStringLiteral("B"), QStringLiteral("00:00:00:00:00:0b"));
    // An empty scan still lists every saved network.
    handler->scanResult();
    ASSERT_EQ(page->rowCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(page->row(i)->getSignal(), QStringLiteral("0"));
        EXPECT_EQ(page->row(i)->gaugeIndex(), -1);
        EXPECT_TRUE(page->row(i)->isSaved());
    }
}

TEST_F(NetworkPageTest, RowsAreReusedInPlaceAndSurplusRowsDeleted)
{
    makePage();
    FakeWireless* handler = wifiOn();
    // Five networks with signals from 90 down to 50, so sorting keeps them in the order added.
    for (int i = 1; i <= 5; ++i)
        handler->addScan(QStringLiteral("net%1").arg(i), QStringLiteral("00:00:00:00:00:0%1").arg(i),
                         QString::number(100 - i * 10));
    handler->scanResult();
    ASSERT_EQ(page->rowCount(), 5);
    QList<QPointer<CWWifiItem>> before;
    for (int i = 0; i < 5; ++i)
        before << page->row(i);

    // Clearing the handler's map means the next scan result holds only x, y and z.
    handler->scanList()->clear();
    handler->addScan(QStringLiteral("x"), QStringLiteral("00:00:00:00:01:01"), QStringLiteral("30"));
    handler->addScan(QStringLiteral("y"), QStringLiteral("00:00:00:00:01:02"), QStringLiteral("70"));
    handler->addScan(QStringLiteral("z"), QStringLiteral("00:00:00:00:01:03"), QStringLiteral("50"));
    handler->scanResult();
    // Surplus rows are removed with deleteLater; settle runs those deletions before the QPointers
    // are checked.
    settle();
    // Ordered by strength: y at 70, z at 50, x at 30.
    ASSERT_EQ(rowSsids(), (QStringList{"y", "z", "x"}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(page->row(i), before[i].data()) << i;  // the same widgets, rewritten
        EXPECT_EQ(page->row(i)->backgroundType(), i % 2 ? 0 : 1);
    }
    EXPECT_TRUE(before[3].isNull());
    EXPECT_TRUE(before[4].isNull());
}

TEST_F(NetworkPageTest, RefreshWaitsWhileTheListIsPressedOrAPopupIsOpen)
{
    makePage();
    FakeWireless* handler = wifiOn();
    handler->addScan(QStringLiteral("a"), QStringLiteral("00:00:00:00:00:01"), QStringLiteral("80"));
    // Each case blocks the refresh in one way and then unblocks it.
    struct Case {
        const char* name;
        std::function<void()> block;
        std::function<void()> unblock;
    };
    const Case cases[] = {
        {"list pressed", [&] { page->pressedAction(QModelIndex()); }, [&] { page->releasedAction(); }},
        {"password popup", [&] { page->passPopup()->show(); }, [&] { page->passPopup()->clearAndHide(); }},
        {"add popup", [&] { page->btnAddWifiClicked(); }, [&] { page->addWifiPopup()->clearAndHide(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is emptied first, so a refresh shows up as a row count of 1.
        page->clearList();
        settle();
        c.block();
        // While blocked, a scan result adds no rows.
        handler->scanResult();
        EXPECT_EQ(page->rowCount(), 0);
        c.unblock();
        handler->scanResult();
        EXPECT_EQ(page->rowCount(), 1);
    }
}

TEST_F(NetworkPageTest, DeletingASavedRowForgetsTheNetwork)
{
    makePage();
    FakeWireless* handler = wifiOn();
    handler->addScan(QStringLiteral("a"), QStringLiteral("00:00:00:00:00:01"), QStringLiteral("80"));
    handler->addScan(QStringLiteral("b"), QStringLiteral("00:00:00:00:00:02"), QStringLiteral("60"));
    handler->addSaved(QStringLiteral("4"), QStringLiteral("b"), QStringLiteral("00:00:00:00:00:02"));
    // gone is saved but not scanned, so it sorts last and shows its delete button.
    handler->addSaved(QStringLiteral("5"), QStringLiteral("gone"), QStringLiteral("00:00:00:00:00:07"));
    handler->scanResult();
    ASSERT_EQ(rowSsids(), (QStringList{"b", "a", "gone"}));
    QPointer<CWWifiItem> gone = page->row(2);
    page->row(2)->show();
    // Clicking delete asks the handler to forget this bssid and removes the row later, hence the
    // settle before the checks.
    QTest::mouseClick(gone->findChild<QPushButton*>(QStringLiteral("btnDelete")), Qt::LeftButton);
    settle();
    EXPECT_EQ(handler->removed, QStringList{"00:00:00:00:00:07"});
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(rowSsids(), (QStringList{"b", "a"}));
}

// ---- Joining ------------------------------------------------------------------------------

TEST_F(NetworkPageTest, LongPressJoinsASavedRowAndAsksAPasswordForAnyOther)
{
    // The log is captured so it can be searched for the password at the end.
    zav::test::MessageCapture log;
    makePage();
    FakeWireless* handler = wifiOn();
    handler->addScan(QStringLiteral("Saved"), QStringLiteral("00:00:00:00:00:01"), QStringLiteral("80"),
                     QStringLiteral("[WPA2-PSK-CCMP]"));
    handler->addScan(QStringLiteral("Open"), QStringLiteral("00:00:00:00:00:02"), QStringLiteral("60"));
    handler->addScan(QStringLiteral("Locked"), QStringLiteral("00:00:00:00:00:03"), QStringLiteral("50"),
                     QStringLiteral("[WPA2-PSK-CCMP]"));
    handler->addSaved(QStringLiteral("0"), QStringLiteral("Saved"), QStringLiteral("00:00:00:00:00:01"));
    handler->scanResult();
    auto* list = child<QListWidget>("listBody");
    ASSERT_EQ(rowSsids(), (QStringList{"Saved", "Open", "Locked"}));

    // A long press on a saved row joins at once with an empty password, and the list stays pressed
    // until it is released.
    page->longPressedAction(list->item(0));
    ASSERT_EQ(handler->joins.size(), 1u);
    EXPECT_EQ(handler->joins[0].ssid, QStringLiteral("Saved"));
    EXPECT_EQ(handler->joins[0].bssid, QStringLiteral("00:00:00:00:00:01"));
    EXPECT_EQ(handler->joins[0].flags, QStringLiteral("[WPA2-PSK-CCMP]"));
    EXPECT_TRUE(handler->joins[0].password.isEmpty());
    EXPECT_TRUE(page->passPopup()->isHidden());
    EXPECT_TRUE(page->isListPressed());
    page->releasedAction();

    // The open row 1 and the locked row 2 both open the password popup titled with the row's name
    // and remember the row; row 1 is cancelled without joining.
    for (int position : {1, 2}) {
        page->longPressedAction(list->item(position));
        EXPECT_TRUE(page->passPopup()->isVisible());
        EXPECT_EQ(page->passPopup()->findChild<QLabel*>(QStringLiteral("labName"))->text(),
                  page->row(position)->getSsid());
        EXPECT_EQ(page->selectedRow(), page->row(position));
        page->releasedAction();
        if (position == 1) {
            QTest::mouseClick(page->passPopup()->findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
            EXPECT_EQ(handler->joins.size(), 1u);
        }
    }
    // The popup is still open for row 2, so Connect joins Locked with the typed password.
    page->passPopup()->findChild<QLineEdit*>(QStringLiteral("editPassword"))->setText(QStringLiteral("s3cret-psk!"));
    QTest::mouseClick(page->passPopup()->findChild<QPushButton*>(QStringLiteral("btnConnect")), Qt::LeftButton);
    ASSERT_EQ(handler->joins.size(), 2u);
    EXPECT_EQ(handler->joins[1].ssid, QStringLiteral("Locked"));
    EXPECT_EQ(handler->joins[1].password, QStringLiteral("s3cret-psk!"));

    // The password went to the handler only: no log line, no label keeps it.
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("s3cret"))) << line.toStdString();
    for (const QLabel* label : page->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("s3cret")));
    for (const QLineEdit* edit : page->findChildren<QLineEdit*>())
        EXPECT_FALSE(edit->text().contains(QStringLiteral("s3cret")));
}

TEST_F(NetworkPageTest, NetworkAddedByHandJoinsWithItsSecurityText)
{
    zav::test::MessageCapture log;
    makePage();
    page->tryAddWifi(QStringLiteral("Hidden"), WIFI_SECURITY_WPA2_PSK, QStringLiteral("pw-while-off"));
    EXPECT_TRUE(made.empty());  // Wi-Fi off: nothing to join with

    FakeWireless* handler = wifiOn();
    struct Case {
        int kind;
        const char* flags;
    };
    // The flags text expected for each kind; 7 is outside the named kinds and should give empty
    // flags and a log line.
    const Case cases[] = {
        {WIFI_SECURITY_NONE, "NONE"}, {WIFI_SECURITY_WEP, "WEP"}, {WIFI_SECURITY_WPA2_PSK, "WPA2-PSK"}, {7, ""}};
    for (const Case& c : cases) {
        handler->joins.clear();
        // Emitting the popup's signal directly reaches the page's join path; a network added by
        // hand has no bssid.
        emit page->addWifiPopup()->addWifi(QStringLiteral("Hidden"), EN_WIFI_SECURITY_KIND(c.kind),
                                           QStringLiteral("pw-%1").arg(c.kind));
        ASSERT_EQ(handler->joins.size(), 1u);
        EXPECT_EQ(handler->joins[0].ssid, QStringLiteral("Hidden"));
        EXPECT_TRUE(handler->joins[0].bssid.isEmpty());
        EXPECT_EQ(handler->joins[0].flags, QLatin1String(c.flags));
        EXPECT_EQ(handler->joins[0].password, QStringLiteral("pw-%1").arg(c.kind));
    }
    // Every password here starts with "pw-", so no log line may contain that prefix.
    EXPECT_TRUE(log.contains(QStringLiteral("not defined case")));
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("pw-"))) << line.toStdString();
}

TEST_F(NetworkPageTest, RefusedJoinIsShownWithoutThePassword)
{
    makePage();
    FakeWireless* handler = wifiOn();
    // -1 makes every join fail.
    handler->joinResult = -1;
    page->tryAddWifi(QStringLiteral("Hidden"), WIFI_SECURITY_WPA2_PSK, QStringLiteral("short"));
    EXPECT_TRUE(page->messagePopup()->isVisible());
    const QString shown = child<QLabel>("labMsg")->text();
    // The message begins with "Connect failed" and must not include the password.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Connect failed"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("short")));
}

// ---- Scans, links, internet ----------------------------------------------------------------

TEST_F(NetworkPageTest, ScanIsAskedOnlyWhileOnVisibleAndNotJoining)
{
    makePage();
    page->scanRequest();  // Wi-Fi off
    FakeWireless* handler = wifiOn();
    page->scanRequest();
    // Only one scan, from the call made with Wi-Fi on and the page visible.
    EXPECT_EQ(handler->scans, 1);
    // While a join is in progress, scan requests are dropped.
    handler->setConnecting(true);
    page->scanRequest();
    EXPECT_EQ(handler->scans, 1);
    handler->setConnecting(false);
    // A hidden page asks for no scans.
    page->hide();
    page->scanRequest();
    EXPECT_EQ(handler->scans, 1);
}

TEST_F(NetworkPageTest, LinkChangesReachTheServicesAndTheMessages)
{
    CWPageNetwork& p = makePage();
    FakeWireless* handler = wifiOn();
    handler->status = QStringList{QStringLiteral("wpa_state=COMPLETED"), QStringLiteral("ssid=Depot")};

    struct Case {
        const char* iface;
        bool connected;
        int index;  // -1: none
    };
    // Interface names map to service indexes: eth0 to 0, wlan1 to 1, eth1 to 2; any name can
    // arrive on the Ethernet handler's signal.
    const Case cases[] = {
        {"eth0", true, 0}, {"eth1", true, 2}, {"wlan1", true, 1}, {"eth0", false, 0}, {"wlan1", false, 1},
    };
    for (const Case& c : cases) {
        emit p.ethHandler().connectStateChangedSignal(c.connected, QLatin1String(c.iface));
        EXPECT_EQ(ORVA::isNetConnected(c.index), c.connected) << c.iface;
    }
    EXPECT_EQ(p.interfacePriority(QStringLiteral("wlan1")), 0);  // added when it connected

    // A Wi-Fi link-up shows "Connected" plus the status lines, each ending in a newline; a
    // link-down shows "Connect failed" and clears them.
    emit handler->connectStateChangedSignal(true, QStringLiteral("wlan1"));
    EXPECT_EQ(child<QLabel>("labMsg")->text(), QStringLiteral("Connected"));
    EXPECT_EQ(child<QLabel>("labInfoTitle1")->text(), QStringLiteral("wpa_state=COMPLETED\nssid=Depot\n"));
    emit handler->connectStateChangedSignal(false, QStringLiteral("wlan1"));
    EXPECT_EQ(child<QLabel>("labMsg")->text(), QStringLiteral("Connect failed"));
    EXPECT_TRUE(child<QLabel>("labInfoTitle1")->text().isEmpty());

    // A join in progress shows "Connecting.." in a popup that is not in timeout mode.
    emit handler->connectingEvent();
    EXPECT_EQ(child<QLabel>("labMsg")->text(), QStringLiteral("Connecting.."));
    EXPECT_FALSE(p.messagePopup()->isTimeoutMode());

    zav::test::MessageCapture log;
    ORVA::setNetConnected(0, true);
    // An unknown interface name is logged and leaves every link state unchanged.
    emit p.ethHandler().connectStateChangedSignal(false, QStringLiteral("ppp0"));
    EXPECT_TRUE(log.contains(QStringLiteral("(CWPageNetwork::connChanged) unknown iface name : ppp0")));
    EXPECT_TRUE(ORVA::isNetConnected(0));  // nothing handed over

    emit p.ethHandler().connectStateChangedSignal(true, QStringLiteral("eth0"));
    // Ethernet status follows link changes and becomes off when its switch is turned off.
    EXPECT_EQ(ORVA::getEthStatus(), kNetStatusConnected);
    emit p.ethHandler().connectStateChangedSignal(false, QStringLiteral("eth0"));
    EXPECT_EQ(ORVA::getEthStatus(), kNetStatusDisconnected);
    click("chkEth");
    EXPECT_EQ(ORVA::getEthStatus(), kNetStatusOff);
}

TEST_F(NetworkPageTest, InternetVerdictAndReconnectAfterRepeatedFailures)
{
    CWPageNetwork& p = makePage();
    // The ping verdict sets the internet flag directly.
    emit p.pingChecker().notifyPingState(true);
    EXPECT_TRUE(ORVA::isInternetConnected());
    emit p.pingChecker().notifyPingState(false);
    EXPECT_FALSE(ORVA::isInternetConnected());

    // With Wi-Fi off there is no handler for these failures to reconnect.
    for (int i = 0; i < 2 * CWPageNetwork::kReconnectAfterFailures; ++i)
        emit p.pingChecker().pingFailed();  // Wi-Fi off: nothing to reconnect
    FakeWireless* handler = wifiOn();
    // kReconnectAfterFailures - 1 failures leave the handler alone, and the next failure asks for
    // exactly one reconnect.
    for (int i = 0; i < CWPageNetwork::kReconnectAfterFailures - 1; ++i)
        emit p.pingChecker().pingFailed();
    EXPECT_EQ(handler->reconnects, 0);
    emit p.pingChecker().pingFailed();
    EXPECT_EQ(handler->reconnects, 1);
    emit p.pingChecker().notifyPingState(true);  // an answer starts the count again
    for (int i = 0; i < CWPageNetwork::kReconnectAfterFailures - 1; ++i)
        emit p.pingChecker().pingFailed();
    EXPECT_EQ(handler->reconnects, 1);
}

// ---- Page life -------------------------------------------------------------------------------

TEST_F(NetworkPageTest, LeaveClosesTheAddPopupButKeepsThePasswordPopup)
{
    CWPageNetwork& p = makePage();
    p.btnAddWifiClicked();
    p.addWifiPopup()->findChild<QLineEdit*>(QStringLiteral("editPassword"))->setText(QStringLiteral("typed"));
    p.passPopup()->show();
    // leave stops updates and clears and hides the add popup, typed password included, but leaves
    // the password popup open; enter turns updates back on.
    p.leave();
    EXPECT_FALSE(p.updatesEnabled());
    EXPECT_TRUE(p.addWifiPopup()->isHidden());
    EXPECT_TRUE(p.addWifiPopup()->findChild<QLineEdit*>(QStringLiteral("editPassword"))->text().isEmpty());
    EXPECT_TRUE(p.passPopup()->isVisible());
    p.enter(PAGE_MENU);
    EXPECT_TRUE(p.updatesEnabled());
}

TEST_F(NetworkPageTest, PopupMoversAndRetranslate)
{
    CWPageNetwork& p = makePage();
    // With the keyboard up, the add panel moves from y 50 to -86 and the password panel from y 149
    // to 10; x stays the same.
    p.moveAddWifiPopup(true);
    EXPECT_EQ(p.addWifiPopup()->findChild<QWidget*>(QStringLiteral("panAddwifi"))->pos(), QPoint(290, -86));
    p.movePassPopup(true);
    EXPECT_EQ(p.passPopup()->findChild<QWidget*>(QStringLiteral("panPassNet"))->pos(), QPoint(297, 10));
    p.moveAddWifiPopup(false);
    p.movePassPopup(false);
    EXPECT_EQ(p.addWifiPopup()->findChild<QWidget*>(QStringLiteral("panAddwifi"))->pos(), QPoint(290, 50));
    EXPECT_EQ(p.passPopup()->findChild<QWidget*>(QStringLiteral("panPassNet"))->pos(), QPoint(297, 149));

    // A label is overwritten so it can be seen that retranslate restores the built-in text.
    child<QLabel>("labNetwork")->setText(QStringLiteral("changed"));
    p.retranslate();
    EXPECT_EQ(child<QLabel>("labNetwork")->text(), QStringLiteral("WiFi-Network"));
    EXPECT_EQ(child<QPushButton>("btnAddWifi")->text(), QStringLiteral("   추 가"));
}

TEST_F(NetworkPageTest, EnglishTextsReachThePageItsRowsAndItsPopup)
{
    makePage();
    FakeWireless* handler = wifiOn();
    handler->addScan(QStringLiteral("a"), QStringLiteral("00:00:00:00:00:01"), QStringLiteral("80"));
    handler->addSaved(QStringLiteral("0"), QStringLiteral("a"), QStringLiteral("00:00:00:00:00:01"));
    handler->scanResult();
    ASSERT_EQ(page->rowCount(), 1);

    // With English loaded, retranslate reaches the page labels, the delete button of an existing
    // row, and the add popup's title and list.
    zav::gui::initWidgetResources();
    QTranslator english;
    ASSERT_TRUE(english.load(zav::gui::translationResource(1)));
    QCoreApplication::installTranslator(&english);
    page->retranslate();
    EXPECT_EQ(child<QLabel>("labNetwork")->text(), QStringLiteral("Wi-Fi Networks"));
    EXPECT_EQ(child<QLabel>("sttLabNetwork")->text(), QStringLiteral("Connection info"));
    EXPECT_EQ(page->row(0)->findChild<QPushButton*>(QStringLiteral("btnDelete"))->text(), QStringLiteral("Delete"));
    EXPECT_EQ(page->row(0)->getSsid(), QStringLiteral("a"));  // the name stays
    EXPECT_EQ(page->addWifiPopup()->findChild<QLabel*>(QStringLiteral("labPopupName"))->text(),
              QStringLiteral("Add Network"));
    EXPECT_EQ(page->addWifiPopup()->findChild<QComboBox*>(QStringLiteral("cmbSecurity"))->itemText(0),
              QStringLiteral("None"));
    // After the translator is removed, retranslate brings back the built-in texts.
    QCoreApplication::removeTranslator(&english);
    page->retranslate();
    EXPECT_EQ(child<QLabel>("labNetwork")->text(), QStringLiteral("WiFi-Network"));
}

TEST_F(NetworkPageTest, DesktopDemoListOnlyWhenAskedAndMarkedAsDemo)
{
    // The demo is requested only through the environment variable, checked here both unset and
    // set.
    qunsetenv(DemoWirelessNetwork::kEnvironmentVariable);
    EXPECT_FALSE(DemoWirelessNetwork::isRequested());
    qputenv(DemoWirelessNetwork::kEnvironmentVariable, "1");
    EXPECT_TRUE(DemoWirelessNetwork::isRequested());

    // With no factory the page chooses its handler itself, and with the variable set it chooses
    // the demo.
    CWPageNetwork::setWirelessFactory(nullptr);  // the product's own choice
    makePage();
    click("chkWifi");
    // The variable is unset right after switching on, so later tests do not see it; the handler
    // already made stays.
    qunsetenv(DemoWirelessNetwork::kEnvironmentVariable);
    ASSERT_NE(qobject_cast<DemoWirelessNetwork*>(page->wifiHandler()), nullptr);
    // Rows arrive asynchronously, so the test waits until a row is listed and the first one is
    // joined.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return page->rowCount() > 0 && page->row(0)->isConnected(); }, zav::test::kEventWaitMs));
    for (const QString& ssid : rowSsids())
        EXPECT_TRUE(ssid.startsWith(QStringLiteral("DEMO "))) << ssid.toStdString();
    EXPECT_TRUE(runner->commands().size() > 0);  // the dongle check; nothing else runs for the demo
    for (const Command& command : runner->commands())
        EXPECT_NE(command.program, "wpa_supplicant");

    // A join by hand: "Connecting..", then joined; the password is dropped.
    page->tryAddWifi(QStringLiteral("DEMO Workshop"), WIFI_SECURITY_WPA2_PSK, QStringLiteral("demo-pass"));
    EXPECT_EQ(child<QLabel>("labMsg")->text(), QStringLiteral("Connecting.."));
    // Waits for the demo's join to finish before checking the bssid it joined.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->wifiHandler()->isConnecting(); }, zav::test::kEventWaitMs));
    EXPECT_EQ(page->wifiHandler()->connectedBssid(), QStringLiteral("02:00:5e:10:00:03"));
}

TEST_F(NetworkPageTest, SwipeAsksForTheMenu)
{
    CWPageNetwork& p = makePage();
    QSignalSpy asked(&p, &CWPageNetwork::reqChangePage);
    // A swipe asks for the menu page through reqChangePage.
    p.swiped();
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).value<EN_PAGES>(), PAGE_MENU);
}

}  // namespace
