// The collection status page against a filled status block, a real
// policy.info and the data folder: its cells, its popups' wiring, its popups
// and the not-yet-sent counter across leave and re-entry.

#include "datahub/datamanager.h"
#include "support/event_wait.h"
#include "datahub/getnontransfileinfothread.h"
#include "parser/visualization/datarecord.h"
#include "gui/controls/cwslidetext.h"
#include "gui/images/widgets/widgetresources.h"
#include "gui/status/cwdevstatuspopup.h"
#include "gui/status/cwpagestatus.h"
#include "gui/status/cwstatuspopup.h"
#include "gui/status/cwstatuspopuplist.h"
#include "status_test_fixture.h"
#include "support/demo_measure_files.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTest>
#include <QWindow>
#include <QTranslator>

namespace {

// Channel 0 full data ("Powertrain CAN" shows "Powe"), channel 2 selected
// with three messages, channel 3 no data, and an entry for channel 7, which
// has no row.
const char kPolicy[] =
    "<?xml version=\"1.0\"?>\n<Vehicle><Vin>KMHVIN0001</Vin><Cin>CIN1</Cin>"
    "<CollectionMessageInfo>"
    "<CollectionMessageChannel><CanChannelNo>0</CanChannelNo><CanChannelId>Powertrain CAN</CanChannelId>"
    "<CollectionType>0</CollectionType></CollectionMessageChannel>"
    "<CollectionMessageChannel><CanChannelNo>2</CanChannelNo><CanChannelId>Body</CanChannelId>"
    "<CollectionType>1</CollectionType><CollectionSpeed>100</CollectionSpeed>"
    "<CollectionMessage><MessageId>256</MessageId><MessageName>EngineData</MessageName></CollectionMessage>"
    "<CollectionMessage><MessageId>2015</MessageId><MessageName>OBD request</MessageName></CollectionMessage>"
    "<CollectionMessage><MessageId>24</MessageId><MessageName>Door</MessageName></CollectionMessage>"
    "</CollectionMessageChannel>"
    "<CollectionMessageChannel><CanChannelNo>3</CanChannelNo><CanChannelId>C3</CanChannelId>"
    "<CollectionType>2</CollectionType></CollectionMessageChannel>"
    "<CollectionMessageChannel><CanChannelNo>7</CanChannelNo><CanChannelId>Stray</CanChannelId>"
    "<CollectionType>0</CollectionType></CollectionMessageChannel>"
    "</CollectionMessageInfo></Vehicle>\n";

class StatusPageTest : public statustest::StatusTest {
protected:
    QString cell(const char* name) const { return page->findChild<QLabel*>(QLatin1String(name))->text(); }
    QPushButton* button(const char* name) const { return page->findChild<QPushButton*>(QLatin1String(name)); }

    void makePage()
    {
        page = new CWPageStatus(&host);
        host.show();
    }

    CWPageStatus* page = nullptr;
};

TEST_F(StatusPageTest, LoadsShowOnlyWhileTheEngineKeepsRewritingThem)
{
    block->busLoad[0] = 999;  // 99.9 % shows as 99
    block->busLoad[5] = 7;
    makePage();  // refresh 0
    QStringList seen;
    for (int refresh = 1; refresh <= 4; ++refresh) {
        page->updatePart();
        seen << cell("labRadio1_3");
    }
    // Refreshes 0-2 show "-", refresh 3 shows the loads, then the table is stale.
    EXPECT_EQ(cell("labRadio6_3"), QStringLiteral("-"));
    EXPECT_EQ(seen, (QStringList{"-", "-", "99", "-"}));

    // A counter that moves on every refresh keeps the loads shown.
    for (std::uint32_t count = 1; count <= 3; ++count) {
        block->busLoadChangeCount = count;
        page->updatePart();
        EXPECT_EQ(cell("labRadio1_3"), QStringLiteral("99")) << count;
        EXPECT_EQ(cell("labRadio6_3"), QStringLiteral("0")) << count;
    }
}

TEST(StatusLoadRuleTest, RefreshNumberWrapsModulo2To32)
{
    StatusLoadRule rule;
    const bool expected[] = {false, false, false, true, false, false};
    for (bool shown : expected)
        EXPECT_EQ(rule.refresh(0), shown);
    EXPECT_TRUE(rule.refresh(5));  // a change shows at once from the fourth refresh on
}

TEST_F(StatusPageTest, VolumesAppStatesAndModuleCells)
{
    block->channelBytes[0] = 1048575;
    block->channelBytes[1] = 1048576;
    block->channelBytes[2] = 1234ull * 1048576 + 5;
    block->ccpState = 3;
    std::strcpy(block->ccpMessage, "measuring 12 signals");
    block->diagState = 12;  // no such state: empty name
    block->savedBytes = 3 * 1048576;
    block->savedFiles = 4;
    block->sentBytes = 1048576;
    block->sentFiles = 1;
    setModule(0, "TC0001", 7, EXT_MODULE_THERMOCOUPLE, 3, 5);
    setModule(1, "XX0001", 8, 9, 3, 7);                            // unknown type: the row stays as it was
    setModule(2, "AN0001", 9, EXT_MODULE_ANALOG, 40, 0xFFFFFFFF);  // more channels than cells
    makePage();

    EXPECT_EQ(cell("labRadio1_2"), QStringLiteral("0 MB"));
    EXPECT_EQ(cell("labRadio2_2"), QStringLiteral("1 MB"));
    EXPECT_EQ(cell("labRadio3_2"), QStringLiteral("%L1 MB").arg(1234));
    EXPECT_EQ(cell("status_ccp_2"), QStringLiteral("Acquisition"));
    EXPECT_EQ(page->findChild<CWSlideText*>(QStringLiteral("status_ccp"))->text(),
              QStringLiteral("measuring 12 signals"));
    EXPECT_EQ(cell("status_j1979_2"), QStringLiteral("None"));
    EXPECT_EQ(cell("status_diag_2"), QString());

    const quint64 recorded = ORVA::getRecordFileSize();
    const int recordedFiles = ORVA::getRecordFileCount();
    EXPECT_EQ(cell("labDataGather_1"),
              QStringLiteral("%L1 MB (%2").arg((3 * 1048576 + recorded) / 1048576).arg(4 + recordedFiles) +
                  QString::fromUtf8("\xEA\xB0\x9C)"));
    EXPECT_EQ(cell("labDataGather_2"), QString::fromUtf8("1 MB (1\xEA\xB0\x9C)"));
    EXPECT_EQ(cell("labDataGather_3"), QString::fromUtf8("0 MB (0\xEA\xB0\x9C)"));

    // Thermocouple, three channels, mask 5: 1 and 3 collecting.
    const QString focus = QStringLiteral("table_icon_focus.png");
    EXPECT_EQ(cell("S_ExtLable_1"), QStringLiteral("Thermocouple"));
    EXPECT_EQ(cell("s_Ext1_Ch01") + cell("s_Ext1_Ch02") + cell("s_Ext1_Ch03") + cell("s_Ext1_Ch04"),
              QStringLiteral("123"));
    const bool collecting[] = {true, false, true, false, false, false, false, false, false, false};
    for (int n = 1; n <= 10; ++n) {
        QLabel* label = page->findChild<QLabel*>(QStringLiteral("s_Ext1_Ch%1").arg(n, 2, 10, QLatin1Char('0')));
        EXPECT_EQ(label->styleSheet().contains(focus), collecting[n - 1]) << n;
    }
    EXPECT_EQ(cell("S_ExtLable_2"), QString());  // unknown type: untouched (empty from the form)
    EXPECT_EQ(cell("S_ExtLable_3"), QStringLiteral("Analog"));
    EXPECT_EQ(cell("s_Ext3_Ch10"), QStringLiteral("10"));
    EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("s_Ext3_Ch10"))->styleSheet().contains(focus));
    EXPECT_TRUE(button("btnDetailedExtInfo")->isEnabled());

    // All modules gone: empty rows, not-collecting icons, details disabled.
    std::memset(block->extModules, 0, sizeof block->extModules);
    page->updatePart();
    EXPECT_EQ(cell("S_ExtLable_1"), QString());
    EXPECT_EQ(cell("s_Ext1_Ch01"), QString());
    EXPECT_FALSE(page->findChild<QLabel*>(QStringLiteral("s_Ext1_Ch01"))->styleSheet().contains(focus));
    EXPECT_FALSE(button("btnDetailedExtInfo")->isEnabled());
}

// The volume-line titles are the form's Korean captions, two leading blanks
// included; the English translation says what each line counts, and the
// lines themselves follow a language change at once.
TEST_F(StatusPageTest, VolumeTitlesAndLinesInBothLanguages)
{
    makePage();
    const auto titles = [this] {
        return QStringList{cell("labSendTitle_1"), cell("labSendTitle_2"), cell("labSendTitle_3")};
    };
    const auto lines = [this] {
        return QStringList{cell("labDataGather_1"), cell("labDataGather_2"), cell("labDataGather_3")};
    };
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("  데이터 수집량"), QStringLiteral("  네트워크 전송량"),
                                     QStringLiteral("  미전송 데이터량")}));

    zav::gui::initWidgetResources();
    QTranslator english;
    ASSERT_TRUE(english.load(zav::gui::translationResource(1)));
    QCoreApplication::installTranslator(&english);
    page->retranslate();
    EXPECT_EQ(titles(), (QStringList{"  Collected since start", "  Sent", "  Not yet sent (stored)"}));
    EXPECT_EQ(
        lines(),
        (QStringList{
            QStringLiteral("%1 MB (%2 files)").arg(ORVA::getRecordFileSize() / 1048576).arg(ORVA::getRecordFileCount()),
            "0 MB (0 files)", "0 MB (0 files)"}));
    QCoreApplication::removeTranslator(&english);
    page->retranslate();
    for (const QString& line : lines())
        EXPECT_TRUE(line.endsWith(QStringLiteral("개)"))) << line.toStdString();
}

TEST_F(StatusPageTest, PolicyGivesNamesModesAndTheSelectedMessageList)
{
    writePolicy(kPolicy);
    // CCP/XCP records for channels 0 and 2, and for 7, which has no row.
    DataManager* hub = DataManager::getInstance();
    hub->clearCalcData(1);
    hub->lockCalcData();
    for (int key : {0, 2, 7})
        hub->measurements().storer().addCcpRecord(key, std::make_shared<DataRecord>());
    hub->unlockCalcData();
    makePage();
    page->updatePolicyInfo();
    hub->clearCalcData(1);
    const QString marks = cell("labRadio1_4") + "|" + cell("labRadio2_4") + "|" + cell("labRadio3_4") + "|" +
                          cell("labRadio4_4") + "|" + cell("labRadio5_4") + "|" + cell("labRadio6_4");
    EXPECT_EQ(marks, QStringLiteral("CCP||CCP|||"));
    EXPECT_EQ(cell("labRadio1_1"), QStringLiteral("Powe"));
    EXPECT_EQ(cell("labRadio1_5"), QStringLiteral("Full Data"));
    EXPECT_EQ(cell("labRadio3_1"), QStringLiteral("Body"));
    EXPECT_EQ(cell("labRadio3_5"), QString());
    EXPECT_EQ(cell("labRadio4_5"), QStringLiteral("No Data"));
    EXPECT_EQ(cell("labRadio2_1"), QString());
    EXPECT_FALSE(button("btn_collect_1")->isVisibleTo(page));
    EXPECT_TRUE(button("btn_collect_3")->isVisibleTo(page));
    EXPECT_EQ(button("btn_collect_3")->text(), QStringLiteral("Selected"));

    button("btn_collect_3")->click();
    CWStatusPopupList* list = page->messageListPopup();
    ASSERT_TRUE(list->isVisible());
    const QStandardItemModel* model = list->model();
    ASSERT_EQ(model->rowCount(), 3);
    const char* expected[3][3] = {
        {"0x7df", "OBD request", "100"}, {"0x100", "EngineData", "100"}, {"0x18", "Door", "100"}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(model->item(row, column)->text(), QLatin1String(expected[row][column])) << row << column;

    // A new fill replaces (and frees) the model: an empty channel gives an empty table.
    QPointer<const QStandardItemModel> old(model);
    list->setCollectionMessages(0, {});
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(list->model()->rowCount(), 0);

    // After a language change the names and modes come back at once.
    page->retranslate();
    EXPECT_EQ(cell("labRadio1_1"), QStringLiteral("Powe"));
    EXPECT_EQ(cell("labRadio1_2"), QString());
}

TEST_F(StatusPageTest, ButtonsAskForTheirPagesAndPopups)
{
    makePage();
    QSignalSpy pages(page, &CWPageStatus::reqChangePage);
    button("btnDetailedExtInfo")->setEnabled(true);
    button("btnDetailedExtInfo")->click();
    emit page->swipe_any();
    page->statusPopup()->findChild<QPushButton*>(QStringLiteral("btnEcuReprogram"))->click();
    ASSERT_EQ(pages.count(), 3);
    EXPECT_EQ(pages[0][0].value<EN_PAGES>(), PAGE_EXT_MODULE_INFO);
    EXPECT_EQ(pages[1][0].value<EN_PAGES>(), PAGE_MENU);
    EXPECT_EQ(pages[2][0].value<EN_PAGES>(), PAGE_ECU_REPROGRAM);

    // Only the applications whose configuration file exists can start.
    QFile(appFile(QStringLiteral("diag.dat"))).open(QIODevice::WriteOnly);
    button("btnDiag")->click();
    EXPECT_TRUE(page->statusPopup()->isVisible());
    auto* popup = page->statusPopup();
    EXPECT_FALSE(popup->findChild<QPushButton*>(QStringLiteral("btnCCPStart"))->isEnabled());
    EXPECT_FALSE(popup->findChild<QPushButton*>(QStringLiteral("btnJ1979Start"))->isEnabled());
    EXPECT_TRUE(popup->findChild<QPushButton*>(QStringLiteral("btnDiagStart"))->isEnabled());
    // While the popup is open, the refresh follows the files.
    QFile(appFile(QStringLiteral("j1979.dat"))).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::remove(appFile(QStringLiteral("diag.dat"))));
    page->updatePart();
    EXPECT_TRUE(popup->findChild<QPushButton*>(QStringLiteral("btnJ1979Start"))->isEnabled());
    EXPECT_FALSE(popup->findChild<QPushButton*>(QStringLiteral("btnDiagStart"))->isEnabled());
}

// An application whose configuration file is not in the application folder
// cannot start: its Start is greyed, and the note above the buttons says
// which file is missing, also while the application runs (its Stop shown:
// a stop is then final). The demo root's files offer all three.
TEST_F(StatusPageTest, AStartWithoutItsConfigurationFileSaysWhy)
{
    ASSERT_EQ(zav::test::writeDemoMeasureFiles(appDir), QString());
    makePage();
    CWStatusPopup* popup = page->statusPopup();
    const auto start = [popup](const char* name) {
        return popup->findChild<QPushButton*>(QLatin1String(name))->isEnabled();
    };
    const auto notes = [popup]() -> QString {
        QWidget* panel = popup->findChild<QWidget*>(QStringLiteral("panStartNotes"));
        return panel->isVisibleTo(popup) ? popup->findChild<QLabel*>(QStringLiteral("labStartNotes"))->text()
                                         : QString();
    };
    const QString ccp = QStringLiteral("CCP/XCP Start unavailable: no ccpEvent.evt in the application folder");
    const QString diag = QStringLiteral("Diag Start unavailable: no diag.dat in the application folder");
    const QString j1979 = QStringLiteral("J1979 Start unavailable: no j1979.dat in the application folder");
    struct Case {
        const char* name;
        QStringList files;  // in the application folder
        bool ccpRuns;
        bool ccpStart, j1979Start, diagStart;
        QStringList notes;  // in the buttons' order
    };
    const Case cases[] = {
        {"the demo root", {"ccpEvent.evt", "j1979.dat", "diag.dat"}, false, true, true, true, {}},
        {"no ccpEvent.evt", {"j1979.dat", "diag.dat"}, false, false, true, true, {ccp}},
        {"no ccpEvent.evt, CCP/XCP running", {"j1979.dat", "diag.dat"}, true, false, true, true, {ccp}},
        {"only diag.dat", {"diag.dat"}, false, false, false, true, {ccp, j1979}},
        {"none", {}, false, false, false, false, {ccp, diag, j1979}},
    };
    const QStringList all{"ccpEvent.evt", "j1979.dat", "diag.dat"};
    for (const QString& file : all)
        ASSERT_TRUE(QFile::rename(appFile(file), appFile(file + QStringLiteral(".demo"))));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& file : all) {
            QFile::remove(appFile(file));
            if (c.files.contains(file)) {
                ASSERT_TRUE(QFile::copy(appFile(file + QStringLiteral(".demo")), appFile(file)));
            }
        }
        block->ccpRunning = c.ccpRuns ? 1 : 0;
        button("btnDiag")->click();
        ASSERT_TRUE(popup->isVisible());
        EXPECT_EQ(start("btnCCPStart"), c.ccpStart);
        EXPECT_EQ(start("btnJ1979Start"), c.j1979Start);
        EXPECT_EQ(start("btnDiagStart"), c.diagStart);
        EXPECT_EQ(popup->findChild<QPushButton*>(QStringLiteral("btnCCPStop"))->isVisible(), c.ccpRuns);
        EXPECT_EQ(notes(), c.notes.join(QLatin1Char('\n')));
        popup->hide();
    }
    // While the popup is open, each refresh follows the folder.
    button("btnDiag")->click();
    ASSERT_TRUE(QFile::copy(appFile(QStringLiteral("diag.dat.demo")), appFile(QStringLiteral("diag.dat"))));
    page->updatePart();
    EXPECT_EQ(notes(), ccp + QLatin1Char('\n') + j1979);
    EXPECT_TRUE(start("btnDiagStart"));
}

TEST_F(StatusPageTest, NotYetSentFilesCountAndTheCounterSurvivesAQuickReturn)
{
    QDir().mkpath(appFile(QStringLiteral("data")));
    for (int i = 0; i < 3; ++i) {
        QFile file(appFile(QStringLiteral("data/log%1.dat").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(700 * 1024));
    }
    makePage();
    page->enter(PAGE_MENU);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return page->nonTransCounter()->getNonTransCount() == 3; }, zav::test::kEventWaitMs));
    page->updatePart();
    EXPECT_EQ(cell("labDataGather_3"), QString::fromUtf8("2 MB (3\xEA\xB0\x9C)"));

    // Leave and come back at once: the counter keeps running and follows the folder.
    page->leave();
    page->enter(PAGE_EXT_MODULE_INFO);
    QFile extra(appFile(QStringLiteral("data/log3.dat")));
    ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return page->nonTransCounter()->getNonTransCount() == 4; }, zav::test::kEventWaitMs));
    EXPECT_TRUE(page->nonTransCounter()->isRunning());
    page->leave();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->nonTransCounter()->isFinished(); }, zav::test::kEventWaitMs));
    EXPECT_EQ(page->nonTransCounter()->getNonTransCount(), 4);
    delete page;  // destruction after a leave joins the thread
}

// The page in a page stack beside another page, changed as the main window
// changes pages (the page left, the stack turned, the page entered), and
// touched as a finger touches it: a press and a release at one point of the
// screen, delivered through the window system to whatever lies there.
class StatusPageTapTest : public StatusPageTest {
protected:
    void SetUp() override
    {
        StatusPageTest::SetUp();
        stack = new QStackedWidget(&host);
        stack->setGeometry(0, 0, 1024, 560);
        page = new CWPageStatus;
        stack->addWidget(page);
        stack->addWidget(new QWidget);  // any other page
        QObject::connect(page, &CWPageStatus::reqChangePage, page, [this](EN_PAGES next) {
            if (next == PAGE_ECU_REPROGRAM)
                showPage(1);
        });
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, zav::test::kEventWaitMs));
        page->enter(PAGE_MENU);
    }

    void showPage(int index)
    {
        if (stack->currentIndex() == index)
            return;
        if (stack->currentWidget() == page)
            page->leave();
        stack->setCurrentIndex(index);
        if (index == 0)
            page->enter(PAGE_ECU_REPROGRAM);
    }

    // A tap on the middle of a widget, wherever it stands on the screen;
    // the widget need not be the one the window shows there.
    void tap(QWidget* widget)
    {
        QWindow* handle = host.windowHandle();
        const QPoint at = handle->mapFromGlobal(widget->mapToGlobal(widget->rect().center()));
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, at);
    }

    QStackedWidget* stack = nullptr;
};

// A popup open when the page is left (the measurement popup's ECU Reprogram
// button leads away and leaves it open) is closed: back on the page, a tap
// on one of the page's buttons does what the button does, and is not taken
// by the popup to close itself. For each of the page's three popups.
TEST_F(StatusPageTapTest, APopupLeftOpenNeverTakesTheTapMeantForThePageOnReturn)
{
    writePolicy(kPolicy);
    page->updatePolicyInfo();
    QPushButton* diag = button("btnDiag");
    QPushButton* device = button("btnDevStatus");
    struct Case {
        const char* name;
        QPushButton* opener;
        QWidget* popup;
        QPushButton* afterReturn;  // the page's button tapped back on the page
        QWidget* opened;           // what that tap opens
    };
    const Case cases[] = {
        {"measurement popup", diag, page->statusPopup(), device, page->devStatusPopup()},
        {"device status popup", device, page->devStatusPopup(), diag, page->statusPopup()},
        {"message list popup", button("btn_collect_3"), page->messageListPopup(), device, page->devStatusPopup()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.opener->isVisible());
        tap(c.opener);
        ASSERT_TRUE(c.popup->isVisible());
        if (c.popup == page->statusPopup())
            tap(page->statusPopup()->findChild<QPushButton*>(QStringLiteral("btnEcuReprogram")));
        else
            showPage(1);
        ASSERT_EQ(stack->currentIndex(), 1);
        showPage(0);
        EXPECT_FALSE(c.popup->isVisible()) << "open again on the page's return";
        tap(c.afterReturn);
        EXPECT_TRUE(c.opened->isVisible())
            << "the tap on " << c.afterReturn->objectName().toStdString() << " did not reach the page";
        c.opened->hide();
    }
}

TEST_F(StatusPageTest, DestroyingThePageWhileCountingJoinsTheCounter)
{
    makePage();
    page->enter(PAGE_MENU);
    QPointer<GetNonTransFileInfoThread> counter(page->nonTransCounter());
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter->isRunning(); }, zav::test::kEventWaitMs));
    delete page;
    EXPECT_TRUE(counter.isNull());
}

}  // namespace
