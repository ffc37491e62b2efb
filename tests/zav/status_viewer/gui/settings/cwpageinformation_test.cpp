// The information page: versions from the install tools (the desktop root's
// stand-ins), the uptime on a 64-bit tick, and the server address and port
// through their popups, which refuse what is not an address or a port.
#include "gui/settings/cwpageinformation.h"
#include "support/event_wait.h"

#include "gui/popup/cwipinputpopup.h"
#include "gui/popup/cwportinputpopup.h"
#include "lte/ltemanager.h"
#include "zav/status_viewer/gui/pages_fixture.h"
#include "support/pseudo_terminal.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace {

// The page is built after PageTest::SetUp and destroyed before PageTest::TearDown, so it only
// lives while the base fixture's state does.
class InformationPage : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        page = std::make_unique<CWPageInformation>();
        page->resize(1024, 560);
        page->show();
    }
    void TearDown() override
    {
        page.reset();
        PageTest::TearDown();
    }
    // Looks the name up as a push button first and then as a label, because the server address and
    // port are shown on buttons and the other values on labels.
    QString text(const char* name) const
    {
        if (auto* button = page->findChild<QPushButton*>(QLatin1String(name)))
            return button->text();
        return page->findChild<QLabel*>(QLatin1String(name))->text();
    }
    // Reads a key of the "SYNC" settings group as text.
    QString stored(int key) const { return ORVA::getSetting("SYNC", key).toString(); }

    std::unique_ptr<CWPageInformation> page;
};

TEST(InformationText, UptimeOnASixtyFourBitTick)
{
    // 3723000 ms is 3600 + 120 + 3 seconds, giving 01:02:03. Hours do not wrap at 24, as the
    // 100:00:00 case shows.
    EXPECT_EQ(CWPageInformation::elapsedText(3723000), ": 01:02:03");
    EXPECT_EQ(CWPageInformation::elapsedText(qint64(100) * 3600 * 1000), ": 100:00:00");
    // Past the 24.8 days a signed 32-bit tick holds.
    EXPECT_EQ(CWPageInformation::elapsedText(qint64(30) * 24 * 3600 * 1000 + 59999), ": 720:00:59");
    // Milliseconds below a full second are dropped.
    EXPECT_EQ(CWPageInformation::elapsedText(999), ": 00:00:00");
}

TEST(InformationText, PhoneLineOnlyWhileTheModemPortIsOpen)
{
    // While the port is open, the number and the network follow in parentheses even when both are
    // empty; when it is closed, only ":" remains.
    EXPECT_EQ(CWPageInformation::ctnText(true, "01012345678", "LTE"), ": 01012345678 (LTE)");
    EXPECT_EQ(CWPageInformation::ctnText(true, "", ""), ":  ()");
    EXPECT_EQ(CWPageInformation::ctnText(false, "01012345678", "LTE"), ":");
}

TEST(InformationText, VersionFromTheSecondLine)
{
    // The result is taken from the second line starting at the given offset. "Version     :" is 13
    // characters, which leaves " 1.2". A second line shorter than the offset gives "", a single
    // line gives "No Version Info", and offset 0 returns the whole second line.
    EXPECT_EQ(CWPageInformation::parseVersion("tool\nVersion     : 1.2\n", 13), " 1.2");
    EXPECT_EQ(CWPageInformation::parseVersion("tool\nshort\n", 13), "");
    EXPECT_EQ(CWPageInformation::parseVersion("one line\n", 13), "No Version Info");
    EXPECT_EQ(CWPageInformation::parseVersion("", 0), "No Version Info");
    EXPECT_EQ(CWPageInformation::parseVersion("a\nperformance\n", 0), "performance");
}

TEST_F(InformationPage, VersionsComeFromTheRootsInstallTools)
{
    // The desktop root as the product prepares it, with the desktop runner.
    QProcess prepare;
    // Prepares the test root with the product's own script; the script's stderr is printed if it
    // exits non-zero.
    prepare.start("bash", {QStringLiteral(ZAV_SOURCE_DIR "/scripts/prepare-root.sh"), root.path()});
    ASSERT_TRUE(prepare.waitForFinished(zav::test::kEventWaitMs));
    ASSERT_EQ(prepare.exitCode(), 0) << prepare.readAllStandardError().toStdString();
    // Commands run through DesktopRunner for the rest of this test.
    zav::platform::ScopedCommandRunner desktop(std::make_shared<zav::platform::DesktopRunner>());
    // Versions arrive asynchronously, so the test waits for versionsRead before reading the
    // labels.
    QSignalSpy read(page.get(), &CWPageInformation::versionsRead);
    page->enter(PAGE_MENU);
    ASSERT_TRUE(read.wait(zav::test::kEventWaitMs));
    EXPECT_EQ(text("labVerFac"), ": 1.0.0-desktop");
    EXPECT_EQ(text("labVerRm"), ": 1.0.0-desktop");
    EXPECT_EQ(text("labVerBSP_rootfs"), ": 1.0.0-desktop");
    EXPECT_EQ(text("labCPU"), ": No Version Info");  // not a tool of the root
    // Read once per process; a language change keeps them.
    page->retranslate();
    EXPECT_EQ(text("labVerFac"), ": 1.0.0-desktop");
}

TEST_F(InformationPage, RefreshShowsPolicyClockAndServer)
{
    page->enter(PAGE_MENU);
    EXPECT_EQ(text("labProtocolVer"), ": 2");
    EXPECT_EQ(text("labServerNTP"), QStringLiteral(": ") + CWPageInformation::kTimeServer);
    EXPECT_TRUE(text("labCurrentTime").startsWith(": 20"));
    EXPECT_TRUE(text("labElapsedTime").startsWith(": "));
    EXPECT_EQ(text("btnServerIp"), "127.0.0.1");
    EXPECT_EQ(text("btnServerPort"), "5553");
    EXPECT_EQ(text("labNetCTN"), ":");
}

TEST_F(InformationPage, PhoneLineFollowsTheOpenModem)
{
    // The modem port is a link to a pseudo-terminal's slave side.
    zav::test::PseudoTerminal modem;
    QDir().mkpath(root.map(QStringLiteral("/dev")));
    // /dev/ttyACM0 under the test root becomes a link to the pseudo-terminal, so the LTE manager
    // opens that slave side.
    ASSERT_TRUE(QFile::link(QString::fromStdString(modem.slavePath()), root.map(QStringLiteral("/dev/ttyACM0"))));
    LTEManager* lte = ORVA::getLTEManager();
    lte->open();
    ASSERT_TRUE(lte->isOpen());
    // Modem text is fed in directly. "@NSI" supplies the network "LTE" and "+CNUM" the number,
    // which is shown with its quotes.
    lte->newDataReceived("\r\n@NSI: 3,0,0,0,LTE\r\n+CNUM: \"\",\"01012345678\",129\r\n");
    // updatePart rereads the modem state, so the label changes only after this call.
    page->updatePart();
    EXPECT_EQ(text("labNetCTN"), QStringLiteral(": \"01012345678\" (LTE)"));
    lte->close();
    page->updatePart();
    EXPECT_EQ(text("labNetCTN"), ":");
}

TEST_F(InformationPage, EmptyStoredServerGetsTheDefaultsBack)
{
    // Empty stored values are replaced by the defaults on retranslate and written back to the
    // settings.
    ORVA::updateSetting("SYNC", OrvaKey::Ip, QString());
    ORVA::updateSetting("SYNC", OrvaKey::Port, QString());
    page->retranslate();
    EXPECT_EQ(stored(OrvaKey::Ip), "127.0.0.1");
    EXPECT_EQ(stored(OrvaKey::Port), "5553");
    EXPECT_EQ(text("btnServerPort"), "5553");
}

TEST_F(InformationPage, AddressesAndPortsAreCheckedBeforeTheyAreStored)
{
    struct Case {
        const char* ip;
        bool accepted;
    };
    // Only four dot-separated decimal fields of 0 to 255 are accepted. Empty fields, values over
    // 255, three or five fields, letters and signs are refused.
    const Case ips[] = {{"10.0.0.7", true},   {"1..2.3", false},        {"300.1.1.1", false}, {"1.2.3", false},
                        {"1.2.3.4.5", false}, {"a.b.c.d", false},       {"", false},          {"1.2.3.-4", false},
                        {"0.0.0.0", true},    {"255.255.255.255", true}};
    for (const Case& c : ips) {
        // The stored value is reset before each case, so a refused address can be recognised by
        // the old value staying.
        ORVA::updateSetting("SYNC", OrvaKey::Ip, "192.168.0.1");
        page->changeIp(QString::fromLatin1(c.ip));
        EXPECT_EQ(stored(OrvaKey::Ip), c.accepted ? QString::fromLatin1(c.ip) : QString("192.168.0.1")) << c.ip;
        EXPECT_EQ(CWPageInformation::isValidIp(QString::fromLatin1(c.ip)), c.accepted) << c.ip;
    }
    // 0 to 65535 in plain digits is accepted; a sign or trailing letters are refused.
    const Case ports[] = {{"0", true},    {"65535", true}, {"65536", false}, {"-1", false},
                          {"80a", false}, {"", false},     {"+80", false},   {"8080", true}};
    for (const Case& c : ports) {
        ORVA::updateSetting("SYNC", OrvaKey::Port, "5553");
        page->changPort(QString::fromLatin1(c.ip));
        EXPECT_EQ(stored(OrvaKey::Port), c.accepted ? QString::fromLatin1(c.ip) : QString("5553")) << c.ip;
    }
    // 8080 is the last accepted port, and the button shows it.
    EXPECT_EQ(text("btnServerPort"), "8080");
}

TEST_F(InformationPage, PopupsRefuseWhatIsNotAnAddressOrAPort)
{
    // The address popup: a field takes no value above 255.
    page->findChild<QPushButton*>("btnServerIp")->click();
    auto* ipPopup = page->findChild<CWIpInputPopup*>();
    ASSERT_TRUE(ipPopup->isVisible());
    QLineEdit* first = ipPopup->octetFields().at(0);
    first->clear();
    // Typed key by key, "299" cannot be entered in full.
    QTest::keyClicks(first, "299");
    EXPECT_NE(first->text(), "299");
    const QStringList octets{"10", "1", "2", "3"};
    for (int i = 0; i < 4; ++i) {
        // setText bypasses the typing check; the accept step then stores the joined octets.
        ipPopup->octetFields().at(i)->setText(octets[i]);
    }
    ipPopup->btnAcceptClicked();
    EXPECT_EQ(stored(OrvaKey::Ip), "10.1.2.3");
    EXPECT_EQ(text("btnServerIp"), "10.1.2.3");

    // The port popup: no value above 65535 can be typed.
    page->findChild<QPushButton*>("btnServerPort")->click();
    auto* portPopup = page->findChild<CWPortInputPopup*>();
    ASSERT_TRUE(portPopup->isVisible());
    auto* field = portPopup->findChild<QLineEdit*>("edtPort");
    // Typed key by key, "70000" cannot be entered in full.
    QTest::keyClicks(field, "70000");
    EXPECT_NE(field->text(), "70000");
    field->setText("6000");
    portPopup->btnAcceptClicked();
    EXPECT_EQ(stored(OrvaKey::Port), "6000");
    // Accepting stores the port and hides the popup.
    EXPECT_FALSE(portPopup->isVisible());
}

// Each popup opens on the address or port in force; an entry given up with
// Cancel is not offered the next time, an accepted one is.
TEST_F(InformationPage, PopupsOpenOnTheValuesInForceAndForgetACancelledEntry)
{
    ORVA::updateSetting("SYNC", OrvaKey::Ip, "192.168.0.7");
    ORVA::updateSetting("SYNC", OrvaKey::Port, "5553");
    auto* ipPopup = page->findChild<CWIpInputPopup*>();
    // Joins the popup's four octet fields with dots, the way the address is stored.
    const auto octets = [ipPopup] {
        QStringList shown;
        for (const QLineEdit* field : ipPopup->octetFields())
            shown << field->text();
        return shown.join(QLatin1Char('.'));
    };
    page->findChild<QPushButton*>("btnServerIp")->click();
    ASSERT_TRUE(ipPopup->isVisible());
    EXPECT_EQ(octets(), "192.168.0.7");
    // An edit followed by Cancel must not come back when the popup reopens.
    ipPopup->octetFields().at(3)->setText("99");
    ipPopup->findChild<QPushButton*>("btnCancel")->click();
    EXPECT_FALSE(ipPopup->isVisible());
    EXPECT_EQ(stored(OrvaKey::Ip), "192.168.0.7");
    page->findChild<QPushButton*>("btnServerIp")->click();
    EXPECT_EQ(octets(), "192.168.0.7");
    ipPopup->octetFields().at(3)->setText("8");
    ipPopup->findChild<QPushButton*>("btnAccept")->click();
    page->findChild<QPushButton*>("btnServerIp")->click();
    EXPECT_EQ(octets(), "192.168.0.8");
    // Closes the popup that was left open.
    ipPopup->findChild<QPushButton*>("btnCancel")->click();

    auto* portPopup = page->findChild<CWPortInputPopup*>();
    auto* port = portPopup->findChild<QLineEdit*>("edtPort");
    page->findChild<QPushButton*>("btnServerPort")->click();
    ASSERT_TRUE(portPopup->isVisible());
    // The port popup follows the same rule: a cancelled 6000 is forgotten and an accepted 6001 is
    // offered next time.
    EXPECT_EQ(port->text(), "5553");
    port->setText("6000");
    portPopup->findChild<QPushButton*>("btnCancel")->click();
    page->findChild<QPushButton*>("btnServerPort")->click();
    EXPECT_EQ(port->text(), "5553");
    port->setText("6001");
    portPopup->findChild<QPushButton*>("btnAccept")->click();
    page->findChild<QPushButton*>("btnServerPort")->click();
    EXPECT_EQ(port->text(), "6001");
}

}  // namespace
