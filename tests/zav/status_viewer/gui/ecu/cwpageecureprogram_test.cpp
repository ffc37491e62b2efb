// The ECU reprogramming page on the real package store in a private device
// root: the package and menu lists, the run questions, the signals to the
// main window, deleting, the history and menu logs, the server wait and the
// texts in both languages.
#include "gui/ecu/cwpageecureprogram.h"

#include "common/app_state.h"
#include "common/monitor_frame.h"
#include "gui/controls/cwlistwidget.h"
#include "gui/controls/textfit.h"
#include "gui/ecu/cwecureprogcontentslistitem.h"
#include "gui/ecu/cwecureproglistitem.h"
#include "gui/ecu/cwecureprogramhistory.h"
#include "gui/popup/cwqpopup.h"
#include "platform/device_paths.h"
#include "support/test_support.h"
#include "zav/status_viewer/gui/pages_fixture.h"
#include "zav/status_viewer/gui/widget_test_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTranslator>
#include <QTest>
#include <QSemaphore>

namespace {

// What the manager sends to end a run: the cancel byte.
const QByteArray kEngineCancel("\xFF", 1);

ReprogInfo package(int source, const QString& name, QMap<int, ReprogMenuItem> menus, int serverFileId = 0)
{
    ReprogInfo info;
    info.name = name;
    info.version = QStringLiteral("V1.0");
    info.date = QStringLiteral("2026-12-01");
    info.protocol = QStringLiteral("UDS");
    info.canChannel = QStringLiteral("1");
    info.source = source;
    info.serverFileId = serverFileId;
    // The menus are taken by value and moved in, so each call gets its own copy of the map, kMenus
    // included.
    info.menus = std::move(menus);
    return info;
}

// One menu of each kind: the area menu asks before it runs, the function menu starts at once, and
// the menu with no kind has a disabled bar. Ids 1, 2 and 4 leave a gap, and the menu rows keep
// these ids in map order (1, 2, 4) rather than renumbering them.
const QMap<int, ReprogMenuItem> kMenus = {
    {1, ReprogMenuItem{QStringLiteral("Erase"), REPROG_MENU_AREA, 0}},
    {2, ReprogMenuItem{QStringLiteral("Read DID"), REPROG_MENU_FUNCTION, 0}},
    {4, ReprogMenuItem{QStringLiteral("Spare"), REPROG_MENU_NONE, 0}},
};

class EcuReprogramPage : public PageTest {
protected:
    // Each test gets a fresh page on a shown host. Engine frames and manager toasts are captured
    // in fields instead of being sent, and the spies count only signals emitted after setup.
    void SetUp() override
    {
        PageTest::SetUp();
        // The page gets the host as its parent, and host.show() below is what lets the popup and
        // viewer report isVisible() true.
        page = std::make_unique<CWPageEcuReprogram>(&host);
        // Every frame the manager would send to the engine is recorded with its type;
        // engineFrames() keeps only the MSG_ECU_MENU ones.
        page->manager().setEngineSender([this](quint8 type, const QByteArray& payload) {
            engine.append({type, payload});
        });
        // Manager toasts are kept apart from the page's own toasts, which toastTexts() from the
        // base fixture returns; the import test checks that both stay empty.
        page->manager().setToastSink([this](const QString& text) { managerToasts << text; });
        host.show();
        started = std::make_unique<QSignalSpy>(page.get(), &CWPageEcuReprogram::reprogramStarted);
        stopped = std::make_unique<QSignalSpy>(page.get(), &CWPageEcuReprogram::reprogramStopped);
    }
    void TearDown() override
    {
        // The page is destroyed before the base fixture's teardown runs.
        page.reset();
        PageTest::TearDown();
    }

    // Puts records into the store's map and announces them, as the store
    // does after reading its folders.
    void listPackages(const QMap<QString, ReprogInfo>& packages)
    {
        // Replaces the whole map, so packages missing from the argument disappear. The signal is
        // what makes the page rebuild its rows; the assignment alone does not.
        page->manager().reprogInfoMap() = packages;
        emit page->manager().reprogInfoUpdated();
    }

    CWEcuReprogListItem* packageRow(int row) const
    {
        // qobject_cast gives null if a row holds another widget type, and the tests dereference
        // the result without checking it.
        return qobject_cast<CWEcuReprogListItem*>(page->packageList()->itemWidget(page->packageList()->item(row)));
    }
    CWEcuReprogContentsListItem* menuRow(int row) const
    {
        return qobject_cast<CWEcuReprogContentsListItem*>(page->menuList()->itemWidget(page->menuList()->item(row)));
    }
    QStringList packageKeys() const
    {
        QStringList keys;
        for (int row = 0; row < page->packageList()->count(); ++row)
            keys << packageRow(row)->getPath();
        return keys;
    }
    QList<int> menuIds() const
    {
        QList<int> ids;
        for (int row = 0; row < page->menuList()->count(); ++row)
            ids << menuRow(row)->getMenuId();
        return ids;
    }
    // setCurrentRow() goes through the list's selection signal, as a tap would, so the page fills
    // the menu list in response.
    void select(int row) { page->packageList()->setCurrentRow(row); }
    void tapBar(CWEcuReprogContentsListItem* row)
    {
        row->findChild<QPushButton*>(QStringLiteral("btnReprogram"))->click();
    }
    QString popupText() const { return page->popup()->findChild<QLabel*>(QStringLiteral("labMessage"))->text(); }
    bool popupYesEnabled() const
    {
        return page->popup()->findChild<QPushButton*>(QStringLiteral("btnYes"))->isEnabled();
    }
    QString text(const char* name) const
    {
        // Reads the "text" property so that the same helper serves both labels and buttons.
        return page->findChild<QWidget*>(QLatin1String(name))->property("text").toString();
    }

    // Stores a package folder with its descriptor, as an import leaves it;
    // the store reads it at its next load.
    static void storePackage(const QString& key, const QByteArray& name)
    {
        // The folder comes from the manager's own key-to-path mapping, so loadAllReprogInfo()
        // finds it under the same key.
        const QString folder = EcuReprogramManager::getReprogFolderPath(key);
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile descriptor(folder + "/reprogram_policy.xml");
        ASSERT_TRUE(descriptor.open(QIODevice::WriteOnly));
        descriptor.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Reprogram>\n<Name>" + name +
                         "</Name>\n<Version>V2.1</Version>\n<Date>2026-12-10</Date>\n<Protocol>UDS</Protocol>\n"
                         "<CanChannel>1</CanChannel>\n"
                         "<Menu>\n<ID>1</ID>\n<Name>Erase</Name>\n<AreaNumber>1</AreaNumber>\n</Menu>\n"
                         "<Menu>\n<ID>2</ID>\n<Name>Read DID</Name>\n<FunctionNumber>1</FunctionNumber>\n</Menu>\n"
                         "</Reprogram>\n");
    }
    // The engine's progress record in the status block.
    static void engineReports(quint32 state, const char* message)
    {
        // The manager reads this block at its next udpateState(), so each report takes effect only
        // after that call.
        ECU_REPROG_STATUS_s* status = &ZAVController::getStatusBlock()->ecuReprogram;
        status->state = state;
        // qstrncpy cuts the message to the field's size and always ends it with a terminator.
        qstrncpy(status->message, message, sizeof(status->message));
    }
    QList<QByteArray> engineFrames() const
    {
        QList<QByteArray> frames;
        for (const SentFrame& frame : engine)
            if (frame.type == MSG_ECU_MENU)
                frames << frame.payload;
        return frames;
    }

    widgettest::Host host;
    std::unique_ptr<CWPageEcuReprogram> page;
    QList<SentFrame> engine;
    QStringList managerToasts;
    std::unique_ptr<QSignalSpy> started;
    std::unique_ptr<QSignalSpy> stopped;
};

// The expected order sorts by source (pc, then sd, then server) and then by the file number as a
// number, so "sd/00003" counts as 3 and comes before "sd/9", and "sd/10" comes after "sd/9". A key
// without a source and number, "odd", goes after all the others.
TEST(EcuPackageOrderTest, BySourceNameThenFileNumber)
{
    QStringList keys = {"sd/10", "sd/9", "pc/2", "server/1", "server/0", "odd", "sd/00003"};
    std::sort(keys.begin(), keys.end(), &CWPageEcuReprogram::reprogKeyLessThan);
    EXPECT_EQ(keys, (QStringList{"pc/2", "sd/00003", "sd/9", "sd/10", "server/0", "server/1", "odd"}));
    EXPECT_FALSE(CWPageEcuReprogram::reprogKeyLessThan("odd", "sd/1"));
    EXPECT_TRUE(CWPageEcuReprogram::reprogKeyLessThan("sd/1", "odd"));
    // Two keys that both lack the pattern are not ordered by this call in this direction, which
    // keeps them together at the end.
    EXPECT_FALSE(CWPageEcuReprogram::reprogKeyLessThan("odd", "other"));
}

TEST(EcuRunConditionTest, ButtonTextAndColours)
{
    // The voltage is printed in its shortest form: 12.3 stays, while 0 and 11 have no decimals.
    // The fixture test below shows 11.14 printed as 11.1.
    EXPECT_EQ(CWPageEcuReprogram::bPlusText(12.3), "2. B+(12.3) > 11V");
    EXPECT_EQ(CWPageEcuReprogram::bPlusText(0), "2. B+(0) > 11V");
    EXPECT_EQ(CWPageEcuReprogram::bPlusText(11), "2. B+(11) > 11V");
    // Condition 0 is green, 1 is red and 2 is gray, and the rest of the style is the same for all
    // three, so only the background is checked for 1 and 2.
    EXPECT_EQ(CWPageEcuReprogram::conditionStyle(0),
              "QPushButton { border: 1px solid  #9892AA; color:white; background:green; }");
    EXPECT_TRUE(CWPageEcuReprogram::conditionStyle(1).contains("background:red;"));
    EXPECT_TRUE(CWPageEcuReprogram::conditionStyle(2).contains("background:gray;"));
    const QString thirtyThree(33, QLatin1Char('e'));
    // Up to 33 characters are kept whole. At 34 the code is cut to its first 30 characters and
    // "..." is added.
    EXPECT_EQ(CWPageEcuReprogram::shortErrorCode(thirtyThree), thirtyThree);
    EXPECT_EQ(CWPageEcuReprogram::shortErrorCode(thirtyThree + "f"), QString(30, QLatin1Char('e')) + "...");
}

TEST_F(EcuReprogramPage, RunConditionButtonsFollowTheStatusBlock)
{
    SHARED_STATUS_s* block = ZAVController::getStatusBlock();
    auto* ign = page->findChild<QPushButton*>(QStringLiteral("btnIgnState"));
    auto* bPlus = page->findChild<QPushButton*>(QStringLiteral("btnBPlusState"));
    // Each case sets the voltage and the power inputs in the status block and whether the checks
    // are on, then gives the B+ text and the two colours expected after one tick.
    const struct {
        double volts;
        std::uint16_t inputs;
        bool checksOn;
        const char* bPlusText;
        const char* bPlusColour;
        const char* ignColour;
    } kCases[] = {
        {11.0, kPowerInputIgn1, true, "2. B+(11) > 11V", "red", "green"},
        {11.14, kPowerInputIgn1, true, "2. B+(11.1) > 11V", "green", "green"},
        {12.6, 0, true, "2. B+(12.6) > 11V", "green", "red"},
        {12.6, 0, false, "2. B+(12.6) > 11V", "gray", "gray"},  // off, still with the voltage
    };
    bool checksOn = true;
    for (const auto& c : kCases) {
        block->bPlusVoltage = c.volts;
        block->powerInputs = c.inputs;
        // Both buttons are toggled together, and only when the wanted state changes, because each
        // click flips that check between on and off.
        if (checksOn != c.checksOn) {
            ign->click();
            bPlus->click();
            checksOn = c.checksOn;
        }
        // The buttons are repainted only by updatePart(), so the block values set above show
        // nothing until this call.
        page->updatePart();  // the main window's tick
        EXPECT_EQ(bPlus->text(), QLatin1String(c.bPlusText)) << c.volts;
        EXPECT_TRUE(bPlus->styleSheet().contains(QStringLiteral("background:%1;").arg(QLatin1String(c.bPlusColour))))
            << c.volts;
        EXPECT_TRUE(ign->styleSheet().contains(QStringLiteral("background:%1;").arg(QLatin1String(c.ignColour))))
            << c.volts;
        EXPECT_EQ(ign->text(), "1. IGN On");
    }
}

TEST_F(EcuReprogramPage, PackagesAreListedInOrderWithTheirNumbers)
{
    listPackages({{"sd/10", package(REPROG_SOURCE_SD, "ten", kMenus)},
                  {"sd/9", package(REPROG_SOURCE_SD, "nine", kMenus)},
                  {"pc/2", package(REPROG_SOURCE_PC, "pc two", kMenus)},
                  {"server/1", package(REPROG_SOURCE_SERVER, "server one", kMenus, 1)}});
    // The list is shown in reprogKeyLessThan order, not in the map's string order, where "sd/10"
    // would come before "sd/9".
    EXPECT_EQ(packageKeys(), (QStringList{"pc/2", "sd/9", "sd/10", "server/1"}));
    QStringList numbers;
    for (int row = 0; row < 4; ++row)
        numbers << packageRow(row)->findChild<QLabel*>(QStringLiteral("labNo"))->text();
    // The numbers shown are not the keys' file numbers: pc/2 shows 0 and sd/10 shows 2.
    EXPECT_EQ(numbers, (QStringList{"0", "1", "2", "1"}));
    EXPECT_EQ(packageRow(3)->findChild<QLabel*>(QStringLiteral("labFrom"))->text(), "server");
    EXPECT_EQ(page->packageList()->item(0)->sizeHint(), QSize(985, 40));
    // With no run since start nothing is selected.
    EXPECT_EQ(page->selectedPackageRow(), nullptr);

    // A refresh refills the rows in place and drops only those at the end.
    CWEcuReprogListItem* first = packageRow(0);
    // The refresh keeps the first row widget (checked below) and drops only the rows past the new
    // count.
    listPackages(
        {{"sd/9", package(REPROG_SOURCE_SD, "nine", kMenus)}, {"pc/2", package(REPROG_SOURCE_PC, "pc two", kMenus)}});
    EXPECT_EQ(packageKeys(), (QStringList{"pc/2", "sd/9"}));
    EXPECT_EQ(packageRow(0), first);
}

TEST_F(EcuReprogramPage, SelectingAPackageListsItsMenus)
{
    // A second package with a single function menu, id 7, so the switch below shows the menu list
    // shrinking and taking on another kind.
    QMap<int, ReprogMenuItem> two = {{7, ReprogMenuItem{QStringLiteral("Only"), REPROG_MENU_FUNCTION, 0}}};
    listPackages({{"sd/1", package(REPROG_SOURCE_SD, "one", kMenus)}, {"sd/2", package(REPROG_SOURCE_SD, "two", two)}});
    select(0);
    EXPECT_EQ(page->selectedPackageRow(), packageRow(0));
    // Selecting a package lists its menus in id order, and the first menu row becomes the current
    // one.
    EXPECT_EQ(menuIds(), (QList<int>{1, 2, 4}));
    EXPECT_EQ(page->currentMenuRow(), menuRow(0));
    // The selected package row takes the darker blue background and the others the gray one.
    EXPECT_EQ(packageRow(0)->styleSheet(), "background-color:rgb(120,120,198);");
    EXPECT_EQ(packageRow(1)->styleSheet(), "background-color:rgb(160,160,178);");
    EXPECT_EQ(menuRow(1)->getItemName(), "Read DID");
    // Menu rows are 60 tall, against 40 for package rows.
    EXPECT_EQ(page->menuList()->item(0)->sizeHint(), QSize(985, 60));

    CWEcuReprogContentsListItem* kept = menuRow(0);
    // Switching packages refills the same menu row widget with the new id and kind, and the old
    // row loses the selected colour.
    select(1);
    EXPECT_EQ(menuIds(), (QList<int>{7}));
    EXPECT_EQ(menuRow(0), kept);  // refilled in place
    EXPECT_EQ(menuRow(0)->getType(), REPROG_MENU_FUNCTION);
    EXPECT_EQ(packageRow(0)->styleSheet(), "background-color:rgb(160,160,178);");
}

TEST_F(EcuReprogramPage, AMenuTapWithoutASelectedPackageIsRefused)
{
    listPackages({{"sd/1", package(REPROG_SOURCE_SD, "one", kMenus)}});
    select(0);
    // The refresh replaces the package rows' contents, so the page no longer counts a package as
    // selected while the menu list stays as it was.
    listPackages({{"sd/1", package(REPROG_SOURCE_SD, "one", kMenus)}});  // a refresh drops the selection
    ASSERT_EQ(page->selectedPackageRow(), nullptr);
    ASSERT_EQ(menuIds(), (QList<int>{1, 2, 4}));  // the menu list keeps its rows
    // Tapping menu 2 (function) with no package selected gives a toast and queues nothing, even
    // though function menus otherwise start without a question.
    tapBar(menuRow(1));
    EXPECT_EQ(toastTexts(), QStringList{"Reprogramming can not proceed\n Please select a list item to the bottom"});
    EXPECT_TRUE(page->manager().queuedRequests().isEmpty());
    // The row that was current before the refresh selects again at a tap.
    select(0);
    EXPECT_EQ(page->selectedPackageRow(), packageRow(0));
}

TEST_F(EcuReprogramPage, AFunctionMenuStartsAtOnceAnAreaMenuAsksFirst)
{
    listPackages({{"sd/3", package(REPROG_SOURCE_SD, "three", kMenus)}});
    select(0);
    // Function menu: queued without question, whatever the run conditions.
    tapBar(menuRow(1));
    EXPECT_FALSE(page->popup()->isVisible());
    ASSERT_EQ(page->manager().queuedRequests().size(), 1);
    const ReprogRequest function = page->manager().queuedRequests().first();
    EXPECT_EQ(function.path, "sd/3");
    EXPECT_EQ(function.menuId, 2);
    EXPECT_EQ(function.type, REPROG_MENU_FUNCTION);
    // saveResult is true for a run started from the page's bar.
    EXPECT_TRUE(function.saveResult);

    // Area menu with the checks on and no ignition: the run cannot start.
    tapBar(menuRow(0));
    // With the checks on and no ignition input in the status block, the start question appears
    // with yes disabled, so only no can close it.
    EXPECT_TRUE(page->popup()->isVisible());
    EXPECT_EQ(popupText(),
              "CAN NOT REPROGRAMMING\nACC OFF and try again at IGN ON state.\nAre you sure you want to "
              "procceed with reprogramming?");
    EXPECT_FALSE(popupYesEnabled());
    EXPECT_EQ(page->popupState(), CWPageEcuReprogram::kPopupStart);
    page->popup()->findChild<QPushButton*>(QStringLiteral("btnNo"))->click();

    // Both checks switched off: the ready question, and yes queues the menu.
    page->findChild<QPushButton*>(QStringLiteral("btnIgnState"))->click();
    page->findChild<QPushButton*>(QStringLiteral("btnBPlusState"))->click();
    EXPECT_TRUE(
        page->findChild<QPushButton*>(QStringLiteral("btnIgnState"))->styleSheet().contains("background:gray;"));
    EXPECT_TRUE(text("btnBPlusState").startsWith("2. B+("));
    tapBar(menuRow(0));
    // With the checks off the ready question appears, and yes is enabled; the tapped area row has
    // become the current menu row.
    EXPECT_EQ(popupText(), "REPROGRAMMING IS READY\nMake sure to keep the Engine OFF\nand IGN ON state until the end.");
    EXPECT_TRUE(popupYesEnabled());
    EXPECT_EQ(page->currentMenuRow(), menuRow(0));
    page->popup()->findChild<QPushButton*>(QStringLiteral("btnYes"))->click();
    // The function request is still queued ahead of it, so the area request is the second and last
    // entry.
    ASSERT_EQ(page->manager().queuedRequests().size(), 2);
    EXPECT_EQ(page->manager().queuedRequests().last().menuId, 1);
    EXPECT_EQ(page->manager().queuedRequests().last().type, REPROG_MENU_AREA);

    // A menu without kind does nothing: its bar is disabled.
    tapBar(menuRow(2));
    EXPECT_EQ(page->manager().queuedRequests().size(), 2);
}

TEST_F(EcuReprogramPage, StartAndStopReachTheMainWindowOncePerRun)
{
    listPackages({{"sd/3", package(REPROG_SOURCE_SD, "three", kMenus)}});
    // The manager's current request is set by hand before the signal, because the page finds the
    // running package and menu from that request and not from the signal's argument.
    page->manager().currentRequest() = ReprogRequest{QStringLiteral("sd/3"), 2, REPROG_MENU_FUNCTION, true};
    emit page->manager().reprogramStarted(REPROG_MENU_FUNCTION);
    ASSERT_EQ(started->count(), 1);
    EXPECT_EQ(started->first().at(0).toInt(), REPROG_MENU_FUNCTION);
    // The run's package and menu are followed.
    EXPECT_EQ(page->selectedPackageRow(), packageRow(0));
    EXPECT_EQ(page->currentMenuRow(), menuRow(1));
    // The first argument, 4, is shown as the elapsed time 00:04, and the message goes to the
    // running menu row's second message label.
    emit page->manager().notifyReprogramState(4, 0, 0, APP_STATE_OPERATING, QStringLiteral("working"));
    EXPECT_EQ(menuRow(1)->findChild<QLabel*>(QStringLiteral("labMsg2"))->property("text").toString(), "working");
    EXPECT_EQ(menuRow(1)->getElapsedTime(), "00:04");

    EXPECT_FALSE(packageRow(0)->isHistoryEnabled());
    // The page reads the history flag from the map when the stop arrives, so the flag must be set
    // before the signal.
    page->manager().reprogInfoMap()["sd/3"].hasHistory = true;  // the store wrote the run's history line
    // A successful stop closes the popup instead of showing a report.
    emit page->manager().reprogramStopped(true, QStringLiteral("Complete"));
    EXPECT_EQ(stopped->count(), 1);
    EXPECT_TRUE(packageRow(0)->isHistoryEnabled());  // the run wrote a history line
    EXPECT_FALSE(page->popup()->isVisible());

    // A late cancel signal or a second stop closes nothing more.
    emit page->manager().reprogramCanceled();
    emit page->manager().reprogramStopped(false, QStringLiteral("again"));
    EXPECT_EQ(stopped->count(), 1);
}

TEST_F(EcuReprogramPage, NoStopSignalWhenNothingRan)
{
    listPackages({{"sd/3", package(REPROG_SOURCE_SD, "three", kMenus)}});
    // Neither signal reaches the main window, because no start was seen before them.
    emit page->manager().reprogramCanceled();
    emit page->manager().reprogramStopped(true, QString());
    EXPECT_EQ(stopped->count(), 0);
    // A cancel answer with nothing running cancels nothing.
    page->popupConfirmed();  // popup state 0 queues the current menu: none yet
    EXPECT_TRUE(page->manager().queuedRequests().isEmpty());
    EXPECT_EQ(stopped->count(), 0);
}

TEST_F(EcuReprogramPage, ARunOfAPackageNoLongerListedStillEndsForTheMainWindow)
{
    listPackages({{"sd/3", package(REPROG_SOURCE_SD, "three", kMenus)}});
    select(0);  // sd/3 has a menu 1 as well
    // sd/9 is not in the list, so the page has no row for the run even though it has a selected
    // package with a menu id 1.
    page->manager().currentRequest() = ReprogRequest{QStringLiteral("sd/9"), 1, REPROG_MENU_AREA, true};
    emit page->manager().reprogramStarted(REPROG_MENU_AREA);
    EXPECT_EQ(page->currentMenuRow(), nullptr);  // no menu of another package stands for the run
    emit page->manager().notifyReprogramState(1, 100, 50, APP_STATE_DOWNLOADING, QStringLiteral("x"));
    // Progress of the unlisted run does not reach the selected package's menu row.
    EXPECT_EQ(menuRow(0)->findChild<QLabel*>(QStringLiteral("labPercent"))->text(), "");
    emit page->manager().reprogramStopped(false, QStringLiteral("gone"));
    // The stop is still passed on, because a start had been passed on for this run.
    EXPECT_EQ(stopped->count(), 1);  // the top bar's page button is unlocked again
    // Neither the error report nor the history button of sd/3, which did not run.
    EXPECT_FALSE(page->popup()->isVisible());
    EXPECT_FALSE(packageRow(0)->isHistoryEnabled());
}

TEST_F(EcuReprogramPage, AFailedRunShowsTheErrorReport)
{
    listPackages({{"sd/3", package(REPROG_SOURCE_SD, "three", kMenus)}});
    page->manager().currentRequest() = ReprogRequest{QStringLiteral("sd/3"), 1, REPROG_MENU_AREA, true};
    emit page->manager().reprogramStarted(REPROG_MENU_AREA);
    // 34 characters, one more than shortErrorCode keeps whole, so the report shows the first 30
    // followed by "...".
    const QString code = QStringLiteral("0123456789012345678901234567890123");  // 34 characters
    page->manager().reprogInfoMap()["sd/3"].hasHistory = true;  // the store wrote the run's history line
    emit page->manager().reprogramStopped(false, code);
    EXPECT_EQ(stopped->count(), 1);
    ASSERT_TRUE(page->popup()->isVisible());
    // The name and version come from the package record of the run's key, and the code is cut as
    // traced above.
    EXPECT_EQ(popupText(), "Error\n- Name : three\n- Version : V1.0\n- Error Code : 012345678901234567890123456789...");
    EXPECT_FALSE(popupYesEnabled());
    EXPECT_TRUE(packageRow(0)->isHistoryEnabled());
}

TEST_F(EcuReprogramPage, CancelIsAskedOnlyForTheRunningPackagesMenu)
{
    // These tests use the real store: packages are written to disk and read by
    // loadAllReprogInfo(), which emits the update that fills the page.
    storePackage("sd/1", "BCM");
    storePackage("sd/2", "ACU");
    page->manager().loadAllReprogInfo();
    ASSERT_EQ(packageKeys(), (QStringList{"sd/1", "sd/2"}));
    select(0);
    tapBar(menuRow(1));  // sd/1, function menu 2: queued at once
    // udpateState() takes the queued request and starts it, which is when the page emits its
    // start.
    page->manager().udpateState();
    ASSERT_EQ(page->manager().getState(), EcuReprogramManager::kStateRunning);
    ASSERT_EQ(started->count(), 1);
    // The frame sent to the engine is the package folder's path, a space and the menu id.
    EXPECT_EQ(engineFrames().last(), EcuReprogramManager::getReprogFolderPath("sd/1").toUtf8() + " 2");

    // The same menu id in another package is not the running menu.
    select(1);
    // Menu 2 of sd/2 has the same id as the running menu, but a run is matched by package and menu
    // together, so it gets the wait message.
    ASSERT_EQ(menuRow(1)->getMenuId(), 2);
    tapBar(menuRow(1));
    EXPECT_EQ(popupText(), "Reprogramming...\nPlease wait until the end of reprogramming.");
    EXPECT_FALSE(popupYesEnabled());
    EXPECT_EQ(page->popupState(), CWPageEcuReprogram::kPopupStart);
    page->popup()->findChild<QPushButton*>(QStringLiteral("btnNo"))->click();
    // Another menu of the running package is not either.
    select(0);
    tapBar(menuRow(0));
    EXPECT_EQ(popupText(), "Reprogramming...\nPlease wait until the end of reprogramming.");
    page->popup()->findChild<QPushButton*>(QStringLiteral("btnNo"))->click();

    // Only the running package's running menu gets the cancel question with yes enabled.
    tapBar(menuRow(1));
    EXPECT_EQ(popupText(), "Reprogramming...\nAre you sure you want to cancel reprogramming?");
    EXPECT_TRUE(popupYesEnabled());
    EXPECT_EQ(page->popupState(), CWPageEcuReprogram::kPopupCancel);
    page->popup()->findChild<QPushButton*>(QStringLiteral("btnYes"))->click();
    // Yes sends the single cancel byte, puts the manager back to idle at once and passes one stop
    // to the main window.
    EXPECT_EQ(engineFrames().last(), kEngineCancel);
    EXPECT_EQ(page->manager().getState(), EcuReprogramManager::kStateIdle);
    EXPECT_EQ(stopped->count(), 1);

    // The popup state stays; a second yes finds nothing to cancel.
    const int frames = engineFrames().size();
    page->popupConfirmed();
    EXPECT_EQ(engineFrames().size(), frames);
    EXPECT_EQ(stopped->count(), 1);
}

TEST_F(EcuReprogramPage, ALateCancelAnswerLeavesTheNextRunAlone)
{
    storePackage("sd/1", "BCM");
    storePackage("sd/2", "ACU");
    page->manager().loadAllReprogInfo();
    select(0);
    tapBar(menuRow(1));
    page->manager().udpateState();
    tapBar(menuRow(1));
    // The cancel question is open for the sd/1 run.
    ASSERT_EQ(page->popupState(), CWPageEcuReprogram::kPopupCancel);

    // Before the answer the run completes and a queued run of the other
    // package starts.
    engineReports(APP_STATE_COMPLETE, "Complete");
    page->manager().udpateState();
    EXPECT_EQ(stopped->count(), 1);
    page->manager().addReprogRequest("sd/2", 2, REPROG_MENU_FUNCTION, false);
    page->manager().udpateState();
    ASSERT_TRUE(page->manager().isRunning("sd/2", 2));
    EXPECT_EQ(started->count(), 2);
    // The page selects the package of the new run on its own.
    EXPECT_EQ(page->selectedPackageRow(), packageRow(1));  // the page follows the run

    // The late yes belongs to the finished sd/1 run, so the sd/2 run goes on, no cancel frame is
    // sent and no extra stop is passed on.
    page->popup()->findChild<QPushButton*>(QStringLiteral("btnYes"))->click();
    EXPECT_TRUE(page->manager().isRunning("sd/2", 2));
    EXPECT_FALSE(engineFrames().contains(kEngineCancel));
    EXPECT_EQ(stopped->count(), 1);
}

TEST_F(EcuReprogramPage, ARunEndsInTheHistoryTheViewerShows)
{
    storePackage("sd/1", "BCM");
    page->manager().loadAllReprogInfo();
    select(0);
    EXPECT_FALSE(packageRow(0)->isHistoryEnabled());
    tapBar(menuRow(1));
    page->manager().udpateState();
    // A report of the operating state appears as the menu row's state text "Operating".
    engineReports(APP_STATE_OPERATING, "Reading");
    page->manager().udpateState();
    EXPECT_EQ(menuRow(1)->findChild<QLabel*>(QStringLiteral("labMsg1"))->text(), "Operating");
    // This message is 31 characters long, within the 33 that shortErrorCode keeps, so the report
    // shows it whole.
    engineReports(APP_STATE_ERROR, "NRC 0x33 security access denied");
    page->manager().udpateState();
    ASSERT_EQ(stopped->count(), 1);
    EXPECT_EQ(popupText(), "Error\n- Name : BCM\n- Version : V2.1\n- Error Code : NRC 0x33 security access denied");
    EXPECT_EQ(menuRow(1)->findChild<QLabel*>(QStringLiteral("labMsg1"))->text(), "Error");

    // The history written by the store, under the viewer's header.
    ASSERT_TRUE(packageRow(0)->isHistoryEnabled());
    packageRow(0)->findChild<QPushButton*>(QStringLiteral("btnHistory"))->click();
    ASSERT_TRUE(page->historyViewer()->isVisible());
    // The viewer shows the history as tab-separated columns under the viewer's header; the run's
    // line is the third line.
    const QStringList lines = page->historyViewer()->text().split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], CWEcuReprogramHistory::headerText(0));
    EXPECT_TRUE(lines[2].startsWith("Read DID\t")) << lines[2].toStdString();
    // The line ends with the elapsed time, "Fail" for the error state and the engine's message.
    EXPECT_TRUE(lines[2].endsWith("\t00:01\tFail\tNRC 0x33 security access denied")) << lines[2].toStdString();
    // A package read again keeps its enabled history button.
    page->manager().loadAllReprogInfo();
    EXPECT_TRUE(packageRow(0)->isHistoryEnabled());
}

TEST_F(EcuReprogramPage, AHistoryLineThatCouldNotBeWrittenEnablesNoHistoryButton)
{
    storePackage("sd/1", "BCM");
    // A dangling link where history.log belongs: the store reads no history
    // and refuses to append through the link.
    ASSERT_TRUE(QFile::link(QStringLiteral("/nonexistent/history.log"),
                            EcuReprogramManager::getReprogFolderPath("sd/1") + "/history.log"));
    page->manager().loadAllReprogInfo();
    select(0);
    ASSERT_FALSE(packageRow(0)->isHistoryEnabled());
    tapBar(menuRow(1));
    page->manager().udpateState();
    engineReports(APP_STATE_COMPLETE, "Complete");
    page->manager().udpateState();
    ASSERT_EQ(stopped->count(), 1);
    // The run completes, but the history line could not be appended, so the button stays disabled.
    EXPECT_FALSE(packageRow(0)->isHistoryEnabled());
}

TEST_F(EcuReprogramPage, DeletingAskedAboutTheHeldPackage)
{
    storePackage("sd/1", "BCM");
    storePackage("sd/2", "ACU");
    page->manager().loadAllReprogInfo();
    select(0);
    // The long press is on row 1 while row 0 is selected; the question and the deletion apply to
    // the held row.
    page->itemLongPressed(page->packageList()->item(1));
    EXPECT_EQ(page->popupState(), CWPageEcuReprogram::kPopupDelete);
    EXPECT_EQ(popupText(), "Are you sure you want to delete\nthe data reprogramming?");
    EXPECT_TRUE(popupYesEnabled());
    // A null item changes nothing and leaves the open delete question as it was.
    page->itemLongPressed(nullptr);  // nothing
    page->popup()->findChild<QPushButton*>(QStringLiteral("btnYes"))->click();
    EXPECT_EQ(packageKeys(), QStringList{"sd/1"});
    // Deleting removes the package's folder from disk as well as its row.
    EXPECT_FALSE(QFileInfo::exists(EcuReprogramManager::getReprogFolderPath("sd/2")));
    // The first remaining package is selected and its menus are shown.
    EXPECT_EQ(page->selectedPackageRow(), packageRow(0));
    // The remaining package is selected and its menus listed, with the first menu current.
    EXPECT_EQ(menuIds(), (QList<int>{1, 2}));
    EXPECT_EQ(page->currentMenuRow(), menuRow(0));

    // While a run is in progress nothing is deleted.
    tapBar(menuRow(1));
    page->manager().udpateState();
    ASSERT_EQ(page->manager().getState(), EcuReprogramManager::kStateRunning);
    // The function tap opens no popup; hiding it anyway means the check below can only see a popup
    // opened by the long press.
    page->popup()->hide();
    page->itemLongPressed(page->packageList()->item(0));
    // During a run the long press gives a toast instead of the delete question, and no package is
    // removed.
    EXPECT_EQ(toastTexts().last(), "Please remove the item after reprogramming is done");
    EXPECT_FALSE(page->popup()->isVisible());
    EXPECT_EQ(packageKeys(), QStringList{"sd/1"});
}

TEST_F(EcuReprogramPage, HistoryAndMenuLogOpenTheViewer)
{
    const QString folder = EcuReprogramManager::getReprogFolderPath(QStringLiteral("sd/5"));
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile history(folder + "/history.log");
        ASSERT_TRUE(history.open(QIODevice::WriteOnly));
        history.write("Read DID            2026-12-12 18:01:07      00:03     OK        Complete\n");
        QFile log(folder + "/2.log");
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        // The log for menu 2 is stored as 2.log in the package folder.
        log.write("2026-12-12 18:01:07\t|Complete\n");
    }
    ReprogInfo info = package(REPROG_SOURCE_SD, "five", kMenus);
    info.hasHistory = true;
    // The history flag is set only on sd/5, the second row, so its history button is the one
    // enabled.
    listPackages({{"sd/4", package(REPROG_SOURCE_SD, "four", kMenus)}, {"sd/5", info}});
    // Tapping the history button also selects that package, which is what lets the menu rows below
    // belong to sd/5.
    packageRow(1)->findChild<QPushButton*>(QStringLiteral("btnHistory"))->click();
    EXPECT_EQ(page->selectedPackageRow(), packageRow(1));
    ASSERT_TRUE(page->historyViewer()->isVisible());
    EXPECT_EQ(page->historyViewer()->shownPath(), "/home/orva/reprogram/sd/5/history.log");  // as on the device
    EXPECT_TRUE(page->historyViewer()->text().contains("Read DID\t2026-12-12 18:01:07\t00:03\tOK\tComplete"));
    // A press anywhere on the viewer closes it.
    widgettest::press(page->historyViewer(), QPoint(10, 10));
    EXPECT_FALSE(page->historyViewer()->isVisible());

    menuRow(1)->findChild<QPushButton*>(QStringLiteral("btnShowLog"))->click();
    ASSERT_TRUE(page->historyViewer()->isVisible());
    EXPECT_EQ(page->historyViewer()->shownPath(), "/home/orva/reprogram/sd/5/2.log");
    // The log is shown below a header line of its own, with a newline after the header.
    EXPECT_EQ(page->historyViewer()->text(), "Date\t\tStatus\t\tLog\n2026-12-12 18:01:07\t|Complete\n");
    // A menu that never ran: the header alone.
    menuRow(0)->findChild<QPushButton*>(QStringLiteral("btnShowLog"))->click();
    // With no 1.log the viewer shows only the header, with no newline after it.
    EXPECT_EQ(page->historyViewer()->text(), "Date\t\tStatus\t\tLog");
    // Leaving the page leaves the viewer open.
    page->leave();
    EXPECT_TRUE(page->historyViewer()->isVisible());
}

TEST_F(EcuReprogramPage, ServerWaitEndsByAnswerOrAfterThirtySeconds)
{
    QSignalSpy overlay(ORVA::getInstance(), &ORVA::loadingStateChange);
    // Asking the server opens the page's wait and the overlay with its text.
    page->findChild<QPushButton*>(QStringLiteral("btnReqEcuFile"))->click();
    ASSERT_TRUE(page->isDownloadWaiting());
    ASSERT_EQ(overlay.count(), 1);
    EXPECT_TRUE(overlay[0][0].toBool());
    EXPECT_EQ(overlay[0][1].toString(), "Downloading ECU Reprogramming data");
    // A server answer of no data ends the wait and hides the overlay, with no toast.
    emit page->manager().noEcuReprogramData();
    EXPECT_FALSE(page->isDownloadWaiting());
    ASSERT_EQ(overlay.count(), 2);
    EXPECT_FALSE(overlay[1][0].toBool());

    page->findChild<QPushButton*>(QStringLiteral("btnReqEcuFile"))->click();
    // A list update while waiting also counts as the answer and ends the wait without a toast.
    emit page->manager().reprogInfoUpdated();  // an answer
    EXPECT_FALSE(page->isDownloadWaiting());
    EXPECT_TRUE(toastTexts().isEmpty());

    page->findChild<QPushButton*>(QStringLiteral("btnReqEcuFile"))->click();
    // downloadFailed() is what the page runs when its wait runs out, and it gives the "Download
    // failed" toast.
    page->downloadFailed();  // the timer ran out
    EXPECT_FALSE(page->isDownloadWaiting());
    EXPECT_EQ(toastTexts(), QStringList{"Download failed"});
    // A later list refresh leaves other overlays alone.
    const int shown = overlay.count();
    // With no wait open, a refresh emits no overlay change, so the overlay of other work is not
    // hidden.
    emit page->manager().reprogInfoUpdated();
    EXPECT_EQ(overlay.count(), shown);
}

TEST_F(EcuReprogramPage, ImportShowsTheOverlayAndSaysFinished)
{
    QSignalSpy overlay(ORVA::getInstance(), &ORVA::loadingStateChange);
    page->findChild<QPushButton*>(QStringLiteral("btnCopyData"))->click();
    // The import runs in the background, so the test waits until the overlay is hidden.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !overlay.isEmpty() && !overlay.last()[0].toBool(); }, zav::test::kEventWaitMs));
    // With no archives found the overlay text has no count.
    EXPECT_EQ(overlay.first()[1].toString(), "importing data");
    ASSERT_EQ(toastTexts().size(), 1);
    EXPECT_EQ(toastTexts().last(), "import finished\nNo ECU package (.zip) on the SD card or USB stick");
}

TEST_F(EcuReprogramPage, ImportRunsBehindTheOverlayAndEndsInOneSummary)
{
    // A good package, one that leads out of its folder and notes that are
    // no archive, on the card; a second good one on a stick.
    bool made = false;
    // The script makes four archives: two good packages, one with an entry that leads out of its
    // folder, and one text file named .zip. It writes them into the card and stick folders as
    // mapped into the test root, and the script's output is printed if it fails.
    const QString output = zav::test::runPython(
        QStringLiteral(R"PY(
import os, sys, zipfile
card, stick = sys.argv[1], sys.argv[2]
for folder in (card, stick):
    os.makedirs(folder, exist_ok=True)
def package(path, name, extra=None):
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("reprogram_policy.xml", "<R>\n<Name>%s</Name>\n<Menu>\n<ID>1</ID>\n<Name>Erase</Name>\n"
                   "<AreaNumber>1</AreaNumber>\n</Menu>\n</R>\n" % name)
        if extra:
            z.writestr(extra, b"evil")
package(os.path.join(card, "a_good.zip"), "BCM")
package(os.path.join(card, "b_escape.zip"), "bad", "../../escaped.bin")
open(os.path.join(card, "c_notes.zip"), "w").write("notes\n")
package(os.path.join(stick, "d_good.zip"), "ACU")
)PY"),
        {zav::platform::DevicePaths::map("/media/mmc-mmcblk1p1/ecu_reprogram").c_str(),
         zav::platform::DevicePaths::map("/media/usb-sda1/ecu_reprogram").c_str()},
        &made);
    ASSERT_TRUE(made) << output.toStdString();

    QSemaphore go;
    // The gate is called once for each archive and blocks until a permit is released, so the
    // import is held at its first archive while the checks below run.
    page->manager().setImportGate([&](const QString&) { go.acquire(); });
    QSignalSpy overlay(ORVA::getInstance(), &ORVA::loadingStateChange);
    auto* button = page->findChild<QPushButton*>(QStringLiteral("btnCopyData"));
    button->click();
    // The tap has returned with the import still going: the overlay counts,
    // the button waits, no summary yet.
    ASSERT_FALSE(overlay.isEmpty());
    EXPECT_TRUE(overlay.last()[0].toBool());
    // The overlay first appears without a count and then shows 0 of the 4 archives found.
    EXPECT_EQ(overlay.last()[1].toString(), "importing data (0/4)");
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(toastTexts().isEmpty());
    EXPECT_FALSE(page->historyViewer()->isVisible());
    button->click();  // a second tap meanwhile starts nothing
    // Four permits, one for each archive, let the import run to its end, and each archive moves
    // the count up by one.
    go.release(4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !overlay.last()[0].toBool(); }, zav::test::kEventWaitMs));
    QStringList counts;
    for (const QList<QVariant>& state : overlay)
        if (state[0].toBool())
            counts << state[1].toString();
    // Only the overlay states that show it are collected; the final hiding is left out.
    EXPECT_EQ(counts, (QStringList{"importing data", "importing data (0/4)", "importing data (1/4)",
                                   "importing data (2/4)", "importing data (3/4)", "importing data (4/4)"}));
    EXPECT_TRUE(button->isEnabled());

    // One summary, on the page-sized viewer; no toast per file.
    EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join('|').toStdString();
    EXPECT_TRUE(managerToasts.isEmpty()) << managerToasts.join('|').toStdString();
    ASSERT_TRUE(page->historyViewer()->isVisible());
    EXPECT_EQ(page->historyViewer()->shownPath(), "import finished");
    EXPECT_EQ(page->historyViewer()->text(),
              "Imported: 2\nRefused: 2\n"
              "  b_escape.zip: a file name in it leads out of its folder "
              "(../../escaped.bin)\n"
              "  c_notes.zip: it is not a zip archive");
    // Only the two good archives were stored, one from the card and one from the stick.
    EXPECT_EQ(packageKeys(), (QStringList{"sd/0", "sd/3"}));
    widgettest::press(page->historyViewer(), QPoint(10, 10));
    EXPECT_FALSE(page->historyViewer()->isVisible());
}

TEST_F(EcuReprogramPage, ServerWaitEndsAtOnceWithItsReasonWhenTheConnectionFails)
{
    QSignalSpy overlay(ORVA::getInstance(), &ORVA::loadingStateChange);
    page->findChild<QPushButton*>(QStringLiteral("btnReqEcuFile"))->click();
    ASSERT_TRUE(page->isDownloadWaiting());
    // A connection failure ends the wait at once, hides the overlay and gives the reason.
    emit page->manager().ecuDownloadFailed();
    EXPECT_FALSE(page->isDownloadWaiting());
    EXPECT_FALSE(overlay.last()[0].toBool());
    EXPECT_EQ(toastTexts(), QStringList{"ECU package download failed: server not reachable"});
    // No wait of the page's own: nothing to say.
    emit page->manager().ecuDownloadFailed();
    EXPECT_EQ(toastTexts().size(), 1);
}

TEST_F(EcuReprogramPage, ASecondImportOfTheSameArchiveSaysItIsStoredAlready)
{
    EcuReprogramManager::ImportSummary summary;
    summary.found = 3;
    summary.imported = 1;
    // The same name appears twice in the list but is printed once, with the names in the order
    // first seen. The found count is not printed.
    summary.alreadyStored = QStringList{"Demo ECU package 1.0", "Other", "Demo ECU package 1.0"};
    EXPECT_EQ(CWPageEcuReprogram::importMessage(summary),
              "import finished\nImported: 1\nAlready stored, not imported again: Demo ECU package 1.0, Other");
    // The refusals follow after the already-stored line, each on its own indented line with its
    // archive name.
    summary.refused << EcuReprogramManager::RefusedArchive{"x.zip", "it is not a zip archive"};
    EXPECT_EQ(CWPageEcuReprogram::importMessage(summary),
              "import finished\nImported: 1\nAlready stored, not imported again: Demo ECU package 1.0, Other\n"
              "Refused: 1\n  x.zip: it is not a zip archive");

    // The button is back for the next tap once an import has run.
    auto* button = page->findChild<QPushButton*>(QStringLiteral("btnCopyData"));
    // This import finds nothing; once it is done the button is enabled again.
    button->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->manager().isImporting(); }, zav::test::kEventWaitMs));
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(EcuReprogramPage, ImportTextsInBothLanguages)
{
    EcuReprogramManager::ImportSummary summary;
    summary.found = 2;
    summary.imported = 1;
    // "?" is passed through into the message as it is.
    summary.refused << EcuReprogramManager::RefusedArchive{"x.zip", "?"};
    QTranslator korean;
    ASSERT_TRUE(korean.load(QStringLiteral(":/orva_lang_kr.qm")));
    QCoreApplication::installTranslator(&korean);
    // "import finished" stays as it is in every language.
    EXPECT_EQ(CWPageEcuReprogram::importMessage(summary),
              QStringLiteral("import finished\n가져옴: 1\n거부됨: 1\n  x.zip: ?"));
    EXPECT_EQ(CWPageEcuReprogram::importProgressText(1, 4), QStringLiteral("데이터 가져오는 중 (1/4)"));
    // refusalReason() maps the manager's raw reason to a sentence in the installed language and
    // drops the detail in parentheses.
    EXPECT_EQ(EcuReprogramManager::refusalReason("not a zip archive (x)"), QStringLiteral("zip 압축 파일이 아닙니다"));
    EXPECT_EQ(EcuReprogramManager::refusalReason("empty archive (x)"), QStringLiteral("압축 파일이 비어 있습니다"));
    QCoreApplication::removeTranslator(&korean);
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(":/orva_lang_en.qm")));
    QCoreApplication::installTranslator(&english);
    // With the English file installed the same summary is back in English.
    EXPECT_EQ(CWPageEcuReprogram::importMessage(summary), "import finished\nImported: 1\nRefused: 1\n  x.zip: ?");
    QCoreApplication::removeTranslator(&english);
}

TEST_F(EcuReprogramPage, AFinishedRunKeepsItsStateWhenTheMenusAreShownAgain)
{
    storePackage("sd/1", "BCM");
    storePackage("sd/2", "ACU");
    page->manager().loadAllReprogInfo();
    select(0);
    tapBar(menuRow(1));
    page->manager().udpateState();
    engineReports(APP_STATE_COMPLETE, "Complete");
    page->manager().udpateState();
    ASSERT_EQ(stopped->count(), 1);
    // The first message label of a menu row holds its state text, "None" for a menu that has not
    // run.
    const auto state = [&](int row) { return menuRow(row)->findChild<QLabel*>(QStringLiteral("labMsg1"))->text(); };
    ASSERT_EQ(state(1), "Complete");

    // The history opened and closed again.
    ASSERT_TRUE(packageRow(0)->isHistoryEnabled());
    packageRow(0)->findChild<QPushButton*>(QStringLiteral("btnHistory"))->click();
    ASSERT_TRUE(page->historyViewer()->isVisible());
    widgettest::press(page->historyViewer(), QPoint(10, 10));
    // Opening and closing the history keeps the finished menu's state, and the other menu still
    // shows "None".
    EXPECT_EQ(state(1), "Complete");
    EXPECT_EQ(state(0), "None");
    // Another package, then this one again.
    select(1);
    // The state belongs to its package: sd/2's menu 2 shows "None", and sd/1 shows its finished
    // state again when it is selected again.
    EXPECT_EQ(state(1), "None");
    select(0);
    EXPECT_EQ(state(1), "Complete");
    // A package deleted and stored again under its number starts afresh.
    page->manager().delReprogData("sd/1");
    storePackage("sd/1", "BCM");
    page->manager().loadAllReprogInfo();
    select(1);
    select(0);
    EXPECT_EQ(state(1), "None");
}

TEST_F(EcuReprogramPage, FormAndRetranslation)
{
    // The page is 1024 by 560, and both lists are 985 wide, the width the row size hints use.
    EXPECT_EQ(page->size(), QSize(1024, 560));
    EXPECT_EQ(page->objectName(), "CWPageEcuReprogram");
    EXPECT_EQ(page->packageList()->geometry(), QRect(0, 0, 985, 191));
    EXPECT_EQ(page->menuList()->geometry(), QRect(0, 0, 985, 210));
    // Before any retranslation the first label shows the Korean text, while the status label shows
    // "History".
    EXPECT_EQ(text("sttLab_1"), QStringLiteral("실행 조건"));
    EXPECT_EQ(text("sttLabStatus"), "History");
    EXPECT_EQ(text("btnIgnState"), "1. IGN On");
    EXPECT_TRUE(text("btnBPlusState").startsWith("2. B+("));

    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(":/orva_lang_en.qm")));
    QCoreApplication::installTranslator(&english);
    // retranslate() applies the installed language to the form's texts, and the check below shows
    // the label still fits its space.
    page->retranslate();
    EXPECT_EQ(text("sttLab_1"), "Run conditions");
    EXPECT_TRUE(zav::gui::labelTextFits(page->findChild<QLabel*>(QStringLiteral("sttLab_1"))));
    EXPECT_EQ(text("btnCopyData"), "Import from SD/USB");
    EXPECT_EQ(text("btnReqEcuFile"), "Import from server");
    // The B+ text is built by the page, so it must be set again after the form's texts or the
    // form's own text would replace it.
    EXPECT_TRUE(text("btnBPlusState").startsWith("2. B+("));  // made again after the form's texts
    QCoreApplication::removeTranslator(&english);

    QTranslator korean;
    ASSERT_TRUE(korean.load(QStringLiteral(":/orva_lang_kr.qm")));
    QCoreApplication::installTranslator(&korean);
    page->retranslate();
    EXPECT_EQ(text("sttLab_1"), QStringLiteral("실행 조건"));
    EXPECT_EQ(text("sttLabStatus"), QStringLiteral("이력"));
    // An open question follows the language.
    listPackages({{"sd/1", package(REPROG_SOURCE_SD, "one", kMenus)}});
    page->itemLongPressed(page->packageList()->item(0));
    EXPECT_EQ(popupText(), QStringLiteral("리프로그래밍 데이터를\n삭제하시겠습니까?"));
    QCoreApplication::removeTranslator(&korean);
}

}  // namespace
