// The vehicle selection page with its keyword chips and the vehicle
// information popup: a list downloaded from a server started by the test,
// the query the popup builds, keyword filtering, and Apply (policy written,
// settings 8 and 9, the policy-updated command; a second Apply writes nothing).
#include "gui/settings/cwpagepolicysetting.h"

#include "common/status_block.h"
#include "links/deliveruserdata.h"
#include "gui/settings/cwpagepolicysettingsearchbox.h"
#include "gui/settings/cwinputvehicleinfopopup.h"
#include "gui/popup/cwmsgpopup.h"
#include "services/orva.h"
#include "parser/vehicleInfo/vehicleinfo.h"
#include "platform/device_paths.h"
#include "sync/syncprotocol.h"
#include "tests/support/test_support.h"
#include "zavControl/zavcontroller.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QTranslator>

namespace {

// The separator that joins the parts of a vehicle key and of the stored vehicle data.
const QString kSep = kVehicleKeySeparator;

// Joins a name to the app directory, which lies under the test's device root.
QString appPath(const QString& name)
{
    return QString::fromStdString(zav::platform::DevicePaths::appDir()) + QLatin1Char('/') + name;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Big-endian: 0x01020304 becomes the bytes 01 02 03 04.
QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (24 - 8 * i));
    return b;
}

// One DATA_INFO_ACK frame.
QByteArray listChunk(char more, quint16 seq, const QByteArray& chunk)
{
    // The frame body is the byte 1, the more flag ('1' while more chunks follow, '0' for the
    // last), the 16-bit sequence number high byte first, and then the chunk.
    QByteArray body;
    body.append(char(1));
    body.append(more);
    body.append(char(seq >> 8));
    body.append(char(seq));
    body.append(chunk);
    // A 10-byte header of 0x02 0x0c, four zero bytes and the body length big-endian; a 104-byte
    // body gets the length bytes 00 00 00 68.
    return QByteArray("\x02\x0c", 2) + be32(0) + be32(quint32(body.size())) + body;
}

// One list record with its number and five UTF-8 fields, in the layout the list parser reads.
QByteArray record(int no, const char* f1, const char* f2, const char* f3, const char* f4, const char* f5)
{
    return QStringLiteral(
               "<Record><RecordNo>%1</RecordNo><Field1>%2</Field1><Field2>%3</Field2><Field3>%4</Field3>"
               "<Field4>%5</Field4><Field5>%6</Field5></Record>")
        .arg(no)
        .arg(QString::fromUtf8(f1), QString::fromUtf8(f2), QString::fromUtf8(f3), QString::fromUtf8(f4),
             QString::fromUtf8(f5))
        .toUtf8();
}

// Six records over three teams. Records 2 and 5 share Field5 1002, which the Apply test relies on.
const QByteArray kList = "<VehicleList>" + record(1, "KMHVIN0001", "Powertrain", "CN7", "Avante", "1001") +
                         record(2, "KMHVIN0002", "Powertrain", "NX4", "Tucson", "1002") +
                         record(3, "KMHVIN0003", "Chassis", "MX5", "Sorento", "1003") +
                         record(4, "KMHVIN0004", "Chassis", "NE1", "Ioniq 5", "1004") +
                         record(5, "KMHVIN0005", "Electronics", "GN7", "Grandeur", "1002") +
                         record(6, "KMHVIN0006", "Electronics", "US4", "Staria", "1006") + "</VehicleList>";

class PolicySettingPage : public ::testing::Test {
protected:
    // Runs once per suite: the command link gets port 0, shared memory is opened, and a static
    // controller lives until the process ends.
    static void SetUpTestSuite()
    {
        ORVA::setCommandLinkPort(0);
        openSharedMemory();
        static ZAVController controller;
    }
    void SetUp() override
    {
        // Closes any settings store a previous test left open before the instance is taken.
        ORVA::closeSettingsStore();
        m_orva = ORVA::getInstance();
        // Port 0 lets the system pick a free port; storing it as the SYNC address points the
        // page's sync client at this server.
        ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        ORVA::updateSetting(QStringLiteral("SYNC"), OrvaKey::Ip, QStringLiteral("127.0.0.1"));
        ORVA::updateSetting(QStringLiteral("SYNC"), OrvaKey::Port, int(m_server.serverPort()));
        // Keeps the newest connection and appends everything it sends to m_received.
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            m_peer = m_server.nextPendingConnection();
            QObject::connect(m_peer, &QTcpSocket::readyRead, [this] { m_received.append(m_peer->readAll()); });
        });
        // Waits for pending vehicle info work and then clears it, so no list from another test
        // shows.
        ORVA::getVehicleInfo()->wait();
        ORVA::getVehicleInfo()->clear();
        m_page = std::make_unique<CWPagePolicySetting>();
        m_page->resize(1024, 560);
        m_page->show();
    }
    void TearDown() override
    {
        // The page goes first. Any data request the test left unanswered is then cancelled so that
        // it cannot reach the next test.
        m_page.reset();
        SyncProtocol::getInstance()->cancelRequest(DATA_INFO_REQ);  // what the test left unanswered
        ORVA::getVehicleInfo()->wait();
        ORVA::closeSettingsStore();
    }

    // Downloads kList through the popup and the sync client.
    void downloadList()
    {
        m_page->findChild<QPushButton*>(QStringLiteral("btnRefresh"))->click();
        CWInputVehicleInfoPopup* popup = m_page->inputPopup();
        ASSERT_TRUE(popup->isVisible());
        popup->findChild<QLineEdit*>(QStringLiteral("edtTeam"))->setText(QStringLiteral("Powertrain"));
        popup->findChild<QLineEdit*>(QStringLiteral("edtCin"))->setText(QStringLiteral("CN"));
        popup->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        EXPECT_FALSE(popup->isVisible());
        EXPECT_TRUE(m_page->downloadTimer()->isActive());
        // A request frame is 134 bytes: a 10-byte header plus a body whose 80-byte query field
        // starts 44 bytes in (10 + 44 + 80 = 134).
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_received.size() >= 134; }, zav::test::kEventWaitMs));
        // The query the popup built: team, management number, model.
        EXPECT_EQ(m_received.mid(10 + 44, 80), QByteArray("Powertrain,,CN").append(QByteArray(66, '\0')));
        // Cleared so that the next wait counts only the frame the client sends after the first
        // chunk.
        m_received.clear();
        const int half = kList.size() / 2;
        m_peer->write(listChunk('1', 1, kList.left(half)));
        // The client's next 134-byte frame must arrive before the last chunk is sent.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_received.size() >= 134; }, zav::test::kEventWaitMs));
        m_peer->write(listChunk('0', 2, kList.mid(half)));
        // The table is filled only after the last chunk ('0'); six keys means the whole list was
        // parsed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_page->shownKeys().size() == 6; }, zav::test::kEventWaitMs));
        EXPECT_FALSE(m_page->downloadTimer()->isActive());
    }

    // The search field is expected to be empty after every click, even when the keyword is
    // refused.
    void addKeyword(const QString& text)
    {
        m_page->findChild<QLineEdit*>(QStringLiteral("lineEdit"))->setText(text);
        m_page->findChild<QPushButton*>(QStringLiteral("btnSearch"))->click();
        EXPECT_TRUE(m_page->findChild<QLineEdit*>(QStringLiteral("lineEdit"))->text().isEmpty());
    }

    // m_peer is owned by m_server and is not deleted here; m_root is declared first and so is
    // destroyed last.
    zav::test::ScopedDeviceRoot m_root;
    ORVA* m_orva = nullptr;
    QTcpServer m_server;
    QTcpSocket* m_peer = nullptr;  // child of m_server
    QByteArray m_received;
    std::unique_ptr<CWPagePolicySetting> m_page;
};

TEST_F(PolicySettingPage, DownloadedListFillsTheTableInKeyOrder)
{
    m_page->enter(PAGE_SETTING);
    downloadList();
    // The downloaded list is saved unchanged as vehicleInfo.xml.
    EXPECT_EQ(readFile(appPath(QStringLiteral("vehicleInfo.xml"))), kList);
    // Keys are team, model and name joined by kSep and sorted. Chassis comes before Electronics
    // and Powertrain, and within a team MX5 comes before NE1.
    const QStringList expected = {
        "Chassis" + kSep + "MX5" + kSep + "Sorento",      "Chassis" + kSep + "NE1" + kSep + "Ioniq 5",
        "Electronics" + kSep + "GN7" + kSep + "Grandeur", "Electronics" + kSep + "US4" + kSep + "Staria",
        "Powertrain" + kSep + "CN7" + kSep + "Avante",    "Powertrain" + kSep + "NX4" + kSep + "Tucson",
    };
    EXPECT_EQ(m_page->shownKeys(), expected);
    QAbstractItemModel* model = m_page->tableView()->model();
    ASSERT_EQ(model->rowCount(), 6);
    EXPECT_EQ(model->columnCount(), 3);
    // Cells are shown with two leading spaces.
    EXPECT_EQ(model->index(1, 2).data().toString(), QStringLiteral("  Ioniq 5"));
    EXPECT_EQ(m_page->tableView()->columnWidth(0), 320);
    EXPECT_EQ(m_page->tableView()->columnWidth(2), 316);

    // Screenshots are taken only when ZAV_SYNC_SHOTS is set; the first grab is made before the
    // English translator is installed.
    const QString shots = qEnvironmentVariable("ZAV_SYNC_SHOTS");
    if (!shots.isEmpty()) {
        addKeyword(QStringLiteral("r"));
        m_page->tableView()->selectRow(4);
        QCoreApplication::processEvents();
        QDir().mkpath(shots);
        QTranslator english;
        m_page->grab().save(shots + QStringLiteral("/vehicle-selection-kr.png"));
        ASSERT_TRUE(english.load(QStringLiteral(":/orva_lang_en.qm")));
        QApplication::installTranslator(&english);
        m_page->retranslate();
        QCoreApplication::processEvents();
        m_page->grab().save(shots + QStringLiteral("/vehicle-selection-en.png"));
        m_page->inputPopup()->showPopup();
        m_page->grab().save(shots + QStringLiteral("/vehicle-info-popup-en.png"));
        QApplication::removeTranslator(&english);
    }
}

TEST_F(PolicySettingPage, ServerFailureShowsDownloadFailedAndKeepsTheStoredList)
{
    QFile old(appPath(QStringLiteral("vehicleInfo.xml")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(kList);
    old.close();
    m_page->enter(PAGE_SETTING);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_page->shownKeys().size() == 6; }, zav::test::kEventWaitMs));
    // A new request empties the table at once, before any answer arrives.
    m_page->reqVehicleInfo(QStringLiteral("x,y,z"));
    EXPECT_TRUE(m_page->shownKeys().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_received.size() >= 134; }, zav::test::kEventWaitMs));
    // A length of 0xffffffff read as negative makes the download fail, show the error popup and
    // stop the timer.
    m_peer->write(QByteArray("\x02\x0c\0\0\0\0\xff\xff\xff\xff", 10));  // a negative length
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_page->errorPopup()->isVisible(); }, zav::test::kEventWaitMs));
    EXPECT_FALSE(m_page->downloadTimer()->isActive());
    EXPECT_TRUE(m_page->shownKeys().isEmpty());
    // Nothing stored was lost: the next visit shows the old list.
    EXPECT_EQ(readFile(appPath(QStringLiteral("vehicleInfo.xml"))), kList);
    m_page->leave();
    m_page->enter(PAGE_SETTING);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_page->shownKeys().size() == 6; }, zav::test::kEventWaitMs));
}

TEST_F(PolicySettingPage, KeywordChipsNarrowTheTable)
{
    m_page->enter(PAGE_SETTING);
    downloadList();
    // "train" matches the two Powertrain keys, ignoring case.
    addKeyword(QStringLiteral("train"));
    EXPECT_EQ(m_page->shownKeys().size(), 2);
    addKeyword(QStringLiteral("TRAIN"));  // already covered by "train"
    addKeyword(QStringLiteral("rai"));    // part of "train"
    // A keyword already contained in an existing one, ignoring case, is not added.
    EXPECT_EQ(m_page->keywords(), QStringList{QStringLiteral("train")});
    addKeyword(QStringLiteral("nx"));
    EXPECT_EQ(m_page->shownKeys(), QStringList{"Powertrain" + kSep + "NX4" + kSep + "Tucson"});
    addKeyword(QStringLiteral("tuc"));
    // At most three keywords are kept; the fourth is refused.
    addKeyword(QStringLiteral("son"));  // a fourth keyword is refused
    EXPECT_EQ(m_page->keywords().size(), 3);
    const auto chips = m_page->chips();
    ASSERT_EQ(chips.size(), 3);
    // The newest chip is first, so the last chip is "train".
    EXPECT_EQ(chips.first()->getText(), QStringLiteral("tuc"));  // the newest chip comes first
    // Dropping "train" and "tuc" leaves every key with "nx".
    chips.last()->findChild<QPushButton*>(QStringLiteral("btnDelete"))->click();
    chips.first()->findChild<QPushButton*>(QStringLiteral("btnDelete"))->click();
    EXPECT_EQ(m_page->keywords(), QStringList{QStringLiteral("nx")});
    EXPECT_EQ(m_page->shownKeys(), QStringList{"Powertrain" + kSep + "NX4" + kSep + "Tucson"});
    // Removed chips are deleted later, so deferred deletes are flushed before they are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_page->chips().size(), 1);
}

TEST_F(PolicySettingPage, ApplyWritesThePolicyOnceAndLeaves)
{
    // Entered from the launch page, so a finished Apply leaves for PAGE_MENU.
    m_page->enter(PAGE_LAUNCH);
    downloadList();
    QSignalSpy changed(m_page.get(), &CWPagePolicySetting::vehicleChanged);
    QSignalSpy leave(m_page.get(), &CWPagePolicySetting::reqChangePage);
    auto* apply = m_page->findChild<QPushButton*>(QStringLiteral("btnApply"));

    // Without a selected row: the message, nothing stored, no page change.
    m_page->tableView()->clearSelection();
    // Without a selection, Apply shows the message, stores nothing, and policyUpdated asks for no
    // page change.
    apply->click();
    EXPECT_TRUE(m_page->messagePopup()->isVisible());
    EXPECT_TRUE(ORVA::getSetting(QStringLiteral("ORVA"), OrvaKey::ActiveVehicleInfo).toString().isEmpty());
    m_page->policyUpdated();
    EXPECT_EQ(leave.count(), 0);

    // A snapshot, so that only the frames Apply adds are compared.
    const QByteArray framesBefore = m_orva->commandLink()->pendingFrames();
    // In key order, row 5 is Powertrain / NX4 / Tucson.
    m_page->tableView()->selectRow(5);  // Powertrain / NX4 / Tucson, Field5 1002
    apply->click();
    const QString key = "Powertrain" + kSep + "NX4" + kSep + "Tucson";
    EXPECT_EQ(ORVA::getSetting(QStringLiteral("ORVA"), OrvaKey::ActiveVehicleInfo).toString(), key);
    // The stored data is Field1, Field3, Field5 and Field4 in that order, joined by kSep.
    EXPECT_EQ(ORVA::getSetting(QStringLiteral("ORVA"), OrvaKey::VehcleInfoData).toString(),
              QStringList({"KMHVIN0002", "NX4", "1002", "Tucson"}).join(kSep));
    const QByteArray policy = readFile(appPath(QStringLiteral("policy.info")));
    EXPECT_TRUE(policy.contains("<Vin>KMHVIN0002</Vin>"));
    EXPECT_TRUE(policy.contains("<Cin>NX4</Cin>"));
    EXPECT_TRUE(policy.contains("<VehicleKey>1002</VehicleKey>"));
    // Apply queues the three bytes 00 00 00 on the command link.
    EXPECT_EQ(m_orva->commandLink()->pendingFrames().mid(framesBefore.size()), QByteArray("\x00\x00\x00", 3));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(ORVA::getPolicyKind(), int(kPolicyOfVehicle));
    // Only after policyUpdated does the page ask to leave.
    m_page->policyUpdated();
    ASSERT_EQ(leave.count(), 1);
    EXPECT_EQ(leave.at(0).at(0).value<EN_PAGES>(), PAGE_MENU);  // entered from the launch page

    // The same vehicle again, then another with the same Field5: nothing written.
    const QDateTime written = QFileInfo(appPath(QStringLiteral("policy.info"))).lastModified();
    // Removed, so any rewrite would be seen as the file reappearing.
    QFile::remove(appPath(QStringLiteral("policy.info")));
    const QByteArray framesAfter = m_orva->commandLink()->pendingFrames();
    // The same row again, and then a row sharing Field5 1002: the active key follows the
    // selection, but no file, frame or vehicleChanged follows, and the stored data stays Tucson's.
    apply->click();
    m_page->tableView()->selectRow(2);  // Electronics / GN7 / Grandeur, Field5 1002
    apply->click();
    EXPECT_FALSE(QFile::exists(appPath(QStringLiteral("policy.info"))));
    EXPECT_EQ(m_orva->commandLink()->pendingFrames(), framesAfter);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(ORVA::getSetting(QStringLiteral("ORVA"), OrvaKey::ActiveVehicleInfo).toString(),
              "Electronics" + kSep + "GN7" + kSep + "Grandeur");
    EXPECT_EQ(ORVA::getSetting(QStringLiteral("ORVA"), OrvaKey::VehcleInfoData).toString(),
              QStringList({"KMHVIN0002", "NX4", "1002", "Tucson"}).join(kSep));
    Q_UNUSED(written);
}

TEST(VehicleSelection, PolicyRewriteRule)
{
    struct Case {
        const char* name;
        QString stored;
        const char* field5;
        bool rewrite;
    };
    // A rewrite is needed when nothing is stored, when a PC policy is stored, or when the stored
    // third part differs from Field5; a value of only two parts is expected not to need one.
    const Case kCases[] = {
        {"nothing stored", QString(), "1", true},
        {"PC policy", QStringList({"PC", "PC", "1", "PC"}).join(kSep), "1", true},
        {"same Field5", QStringList({"V", "C", "1", "M"}).join(kSep), "1", false},
        {"other Field5", QStringList({"V", "C", "1", "M"}).join(kSep), "2", true},
        {"two parts only", QStringList({"V", "C"}).join(kSep), "2", false},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(VehicleSelection::policyMustBeRewritten(c.stored, QString::fromLatin1(c.field5)), c.rewrite)
            << c.name;
}

TEST(SearchChip, FitsItsKeyword)
{
    CWPagePolicySettingSearchBoxWidget chip;
    QFont font(QStringLiteral("Tellis L"));
    font.setPointSize(24);
    const QFontMetrics metrics(font);
    // A one-letter keyword (at most 37 px wide) gives a 93 px chip with the delete button at x 47.
    chip.setText(QStringLiteral("a"));
    ASSERT_LE(metrics.horizontalAdvance(QStringLiteral("a")), 37);
    EXPECT_EQ(chip.width(), 93);
    EXPECT_EQ(chip.findChild<QPushButton*>(QStringLiteral("btnDelete"))->x(), 47);

    const QString longText = QStringLiteral("a very long keyword indeed");
    // A keyword wider than 129 px stops growing at 195 px: 102 px more than the short chip, and
    // the delete button moves by the same 102 px to x 149. The label is elided with an ellipsis
    // while getText keeps the whole text.
    ASSERT_GT(metrics.horizontalAdvance(longText), 129);
    chip.setText(longText);
    EXPECT_EQ(chip.width(), 195);
    EXPECT_EQ(chip.getText(), longText);
    EXPECT_TRUE(chip.findChild<QLabel*>(QStringLiteral("label_4"))->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(chip.findChild<QPushButton*>(QStringLiteral("btnDelete"))->x(), 149);
    EXPECT_EQ(chip.findChild<QLabel*>(QStringLiteral("label_3"))->x(), 162);
    // The delete signal carries the chip itself, so the page knows which chip to remove.
    QSignalSpy remove(&chip, &CWPagePolicySettingSearchBoxWidget::btnDelete);
    chip.findChild<QPushButton*>(QStringLiteral("btnDelete"))->click();
    ASSERT_EQ(remove.count(), 1);
    EXPECT_EQ(remove.at(0).at(0).value<CWPagePolicySettingSearchBoxWidget*>(), &chip);
}

TEST(VehicleInfoPopup, LengthRuleAndQuery)
{
    QWidget parent;
    CWInputVehicleInfoPopup popup(&parent);
    auto* team = popup.findChild<QLineEdit*>(QStringLiteral("edtTeam"));
    auto* number = popup.findChild<QLineEdit*>(QStringLiteral("edtMngrNum"));
    auto* model = popup.findChild<QLineEdit*>(QStringLiteral("edtCin"));
    auto* ok = popup.findChild<QPushButton*>(QStringLiteral("btnOk"));
    auto* message = popup.findChild<QLabel*>(QStringLiteral("labErrMsg"));
    struct Case {
        const char* team;
        const char* number;
        const char* model;
        bool enabled;
        const char* message;
    };
    // Every filled field needs at least two characters after trimming ("7" and " x " fail), and at
    // least one field must be filled. The text sent is not trimmed, so "  AB" keeps its spaces.
    const Case kCases[] = {
        {"AB", "", "", true, ""},
        {"ABC", "7", "", false, "Please enter at least two characters"},
        {"  ", " x ", "", false, "Please enter at least two characters"},
        {"", "", "", false, "Please enter at least one or more items"},
        {"  AB", "12", "K5", true, ""},
    };
    for (const Case& c : kCases) {
        popup.showPopup();
        team->setText(QString::fromLatin1(c.team));
        number->setText(QString::fromLatin1(c.number));
        model->setText(QString::fromLatin1(c.model));
        EXPECT_EQ(ok->isEnabled(), c.enabled) << c.team << "|" << c.number;
        EXPECT_EQ(message->text(), QString::fromLatin1(c.message)) << c.team << "|" << c.number;
    }
    QSignalSpy request(&popup, &CWInputVehicleInfoPopup::requestVehicleInfo);
    ok->click();
    ASSERT_EQ(request.count(), 1);
    // The query is team, number and model joined by commas; sending it hides the popup.
    EXPECT_EQ(request.at(0).at(0).toString(), QStringLiteral("  AB,12,K5"));
    EXPECT_FALSE(popup.isVisible());
}

}  // namespace
