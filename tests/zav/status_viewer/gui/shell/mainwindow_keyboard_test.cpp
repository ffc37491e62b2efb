// The on-screen keyboard follows the focus; the popups typed into, and the
// toasts, keep clear of it.
#include "mainwindow_fixture.h"
#include "support/event_wait.h"

#include "gui/shell/cwindicator.h"
#include "gui/controls/cwlistwidget.h"
#include "gui/ecu/cwecureproglistitem.h"
#include "gui/ecu/cwecureprogramhistory.h"
#include "gui/ecu/cwpageecureprogram.h"
#include "ecuReprogram/ecureprogrammanager.h"
#include "gui/network/cwpagenetwork.h"
#include "gui/status/cwpagestatus.h"
#include "gui/service/cwupdatefirmware.h"
#include "gui/status/cwdevstatuspopup.h"
#include "gui/popup/cwtoastpopup.h"
#include "gui/popup/toastarranger.h"
#include "gui/popup/cwpageloading.h"
#include "gui/network/cwpasspopup.h"
#include "gui/popup/cwqpopup.h"
#include "gui/virtualKeyboard/cwvirtualkeyboard.h"
#include "services/sdcard.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QMap>
#include <QStringList>

#include <functional>
#include <memory>

TEST_F(MainWindowTest, FocusDrivesTheKeyboard)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    window.show();
    auto* network = pageOf<CWPageNetwork>(window, PAGE_NETWORK);
    auto* frame = new QWidget(network);
    frame->setObjectName(QStringLiteral("frmPassword"));
    auto* password = new QLineEdit(frame);
    password->setObjectName(QStringLiteral("editPassword"));
    auto* other = new QLineEdit(network);
    auto* button = new QPushButton(network);

    auto* addPanel = network->addWifiPopup()->findChild<QWidget*>(QStringLiteral("panAddwifi"));
    auto* passPanel = network->passPopup()->findChild<QWidget*>(QStringLiteral("panPassNet"));
    window.focusChanged(button, password);
    EXPECT_TRUE(window.keyboard()->isVisible());
    EXPECT_EQ(window.keyboard()->targetEdit(), password);
    EXPECT_EQ(addPanel->pos(), QPoint(290, -86));  // above the keyboard
    EXPECT_EQ(passPanel->pos(), QPoint(297, 149));

    window.focusChanged(password, other);  // edit to edit: retarget only
    EXPECT_TRUE(window.keyboard()->isVisible());
    EXPECT_EQ(window.keyboard()->targetEdit(), other);

    window.focusChanged(other, button);
    EXPECT_FALSE(window.keyboard()->isVisible());

    EXPECT_EQ(addPanel->pos(), QPoint(290, -86));  // the focus left another edit: no move back
    frame->setObjectName(QStringLiteral("frmEdit"));
    window.focusChanged(nullptr, password);
    EXPECT_EQ(passPanel->pos(), QPoint(297, 10));
    window.focusChanged(password, nullptr);
    EXPECT_EQ(passPanel->pos(), QPoint(297, 149));
    EXPECT_EQ(addPanel->pos(), QPoint(290, -86));
}

// The two Wi-Fi popups typed into through the on-screen keyboard, opened on
// the network page as the user opens them: while the keyboard is up, the
// field typed into and every button of the popup stand between the top bar
// and the keyboard, clear of the notice the keyboard shows above itself; when
// the keyboard goes, they are back where they were.
TEST_F(MainWindowTest, TheWifiPopupsButtonsStandAboveTheKeyboard)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    window.show();
    window.changePage(PAGE_NETWORK);
    auto* network = pageOf<CWPageNetwork>(window, PAGE_NETWORK);
    struct Case {
        const char* name;
        QWidget* popup;
        const char* edit;
        QStringList buttons;
    };
    const Case kCases[] = {
        {"password", network->passPopup(), "editPassword", {"btnConnect", "btnCancel", "btnShowPassword"}},
        {"add network, name", network->addWifiPopup(), "editSSID", {"btnOk", "btnCancle", "btnShowPassword"}},
        {"add network, password", network->addWifiPopup(), "editPassword", {"btnOk", "btnCancle", "btnShowPassword"}},
    };
    // Where a widget is drawn in the window, cut to what its parents show.
    const auto shownRect = [&window](QWidget* widget) {
        QRect shown = widget->rect();
        for (QWidget* w = widget; w != &window; w = w->parentWidget())
            shown = shown.translated(w->pos()).intersected(w->parentWidget()->rect());
        return shown;
    };
    const QRect topBar = window.indicator()->geometry();
    for (const Case& c : kCases) {
        c.popup->show();
        c.popup->raise();
        auto* edit = c.popup->findChild<QLineEdit*>(QLatin1String(c.edit));
        ASSERT_NE(edit, nullptr) << c.name;
        QMap<QString, QRect> before;
        for (const QString& name : c.buttons)
            before[name] = shownRect(c.popup->findChild<QPushButton*>(name));

        window.focusChanged(nullptr, edit);
        ASSERT_TRUE(window.keyboard()->isVisible()) << c.name;
        const QRect keyboard = window.keyboard()->geometry();
        const QRect notice = window.keyboard()->fullNotice()->geometry();
        for (QWidget* widget : QList<QWidget*>{edit} + [&] {
                 QList<QWidget*> buttons;
                 for (const QString& name : c.buttons)
                     buttons << c.popup->findChild<QPushButton*>(name);
                 return buttons;
             }()) {
            const QRect full(widget->mapTo(&window, QPoint(0, 0)), widget->size());
            EXPECT_EQ(shownRect(widget), full) << c.name << ": " << widget->objectName().toStdString() << " cut";
            EXPECT_GT(full.top(), topBar.bottom()) << c.name << ": " << widget->objectName().toStdString();
            EXPECT_LT(full.bottom(), keyboard.top()) << c.name << ": " << widget->objectName().toStdString();
            EXPECT_FALSE(full.intersects(notice)) << c.name << ": " << widget->objectName().toStdString();
        }

        window.focusChanged(edit, nullptr);
        EXPECT_FALSE(window.keyboard()->isVisible());
        for (const QString& name : c.buttons)
            EXPECT_EQ(shownRect(c.popup->findChild<QPushButton*>(name)), before[name]) << c.name;
        c.popup->hide();
    }
}

// The window ends while a line edit has the focus, wired to the application
// as main() wires it: the focus changes of its own destruction (the children
// go after its body ran, the keyboard first) no longer reach it. Under ASan
// and UBSan they used to read the deleted keyboard.
TEST_F(MainWindowTest, EndsWhileALineEditHasTheFocus)
{
    auto window = std::make_unique<MainWindow>(nullptr, MainWindowOptions{0});
    window->show();
    QObject::connect(qApp, &QApplication::focusChanged, window.get(), &MainWindow::focusChanged);
    window->changePage(PAGE_NETWORK);
    auto* edit = new QLineEdit(pageOf<CWPageNetwork>(*window, PAGE_NETWORK));
    edit->show();
    QApplication::setActiveWindow(window.get());
    edit->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), edit);
    ASSERT_TRUE(window->keyboard()->isVisible());
    window.reset();
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

// Two alarms of a preset firing again and again while popups or page-sized
// viewers are open: their toasts never cover an open popup's panel, the
// on-screen keyboard or the text of a viewer. Each is kept once, on screen
// or, where the open panels leave no room for it, waiting until they close;
// on a page with nothing open both are on screen, the first in its own place.
TEST_F(MainWindowTest, RepeatingAlarmToastsKeepClearOfOpenPopupsAndTheKeyboard)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    window.show();
    auto* network = pageOf<CWPageNetwork>(window, PAGE_NETWORK);
    auto* ecu = pageOf<CWPageEcuReprogram>(window, PAGE_ECU_REPROGRAM);
    auto* status = pageOf<CWPageStatus>(window, PAGE_STATUS);
    auto* updater = window.findChild<cwUpdateFirmware*>();
    auto* loading = window.findChild<cwPageLoading*>();
    ASSERT_TRUE(updater && loading);
    auto* password = network->passPopup()->findChild<QLineEdit*>(QStringLiteral("editPassword"));
    ASSERT_NE(password, nullptr);
    const auto panelOf = [](QWidget* popup, const char* name) {
        return popup->findChild<QWidget*>(QLatin1String(name));
    };
    // The ECU page's viewer shows a package's history or an import's
    // summary: its text and the line above it are read.
    CWEcuReprogramHistory* viewer = ecu->historyViewer();
    const QList<QWidget*> viewerText = {panelOf(viewer, "historyTable"), panelOf(viewer, "labFilePath")};
    const auto touch = [](QWidget* widget) {
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    };
    const auto openLongHistory = [&] {
        const QString key = QStringLiteral("sd/1");
        QByteArray lines;
        for (int run = 0; run < 30; ++run)
            lines += QByteArray("Erase               2026-12-12 18:01:07      00:03     Fail      E") +
                     QByteArray::number(run) + '\n';
        writeFile(EcuReprogramManager::getReprogFolderPath(key) + QStringLiteral("/history.log"), lines);
        ReprogInfo info;
        info.name = QStringLiteral("BCM");
        info.source = REPROG_SOURCE_SD;
        info.hasHistory = true;
        ecu->manager().reprogInfoMap() = {{key, info}};
        emit ecu->manager().reprogInfoUpdated();
        auto* row = qobject_cast<CWEcuReprogListItem*>(ecu->packageList()->itemWidget(ecu->packageList()->item(0)));
        ASSERT_NE(row, nullptr);
        row->findChild<QPushButton*>(QStringLiteral("btnHistory"))->click();
    };
    // A longer list of refused files than a toast holds.
    const auto importRefusedFiles = [&] {
        // On a mounted card: the display tick moves files at a mount point
        // without a card back to the card's place.
        ASSERT_TRUE(sdcard::standIn::insert());
        const QString card = sdcard::mountPoint() + QStringLiteral("/ecu_reprogram");
        for (int file = 0; file < 12; ++file)
            writeFile(card + QStringLiteral("/notes%1.zip").arg(file), "notes\n");
        ecu->findChild<QPushButton*>(QStringLiteral("btnCopyData"))->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->isVisible(); }, zav::test::kEventWaitMs));
        ASSERT_EQ(viewer->shownPath(), QStringLiteral("import finished"));
    };
    struct Case {
        const char* name;
        EN_PAGES page;
        std::function<void()> open;
        std::function<void()> close;
        QList<QWidget*> areas;   // what must stay uncovered
        bool leavesRoom = true;  // whether a toast fits beside what is open
    };
    const QList<Case> cases = {
        {"home page", PAGE_HOME, [] {}, [] {}, {}},
        {"Wi-Fi password with the keyboard",
         PAGE_NETWORK,
         [&] {
             network->passPopup()->setName(QStringLiteral("DemoAP"));
             network->passPopup()->show();
             network->passPopup()->raise();
             window.focusChanged(nullptr, password);
         },
         [&] {
             window.focusChanged(password, nullptr);
             network->passPopup()->clearAndHide();
         },
         // The panel and its buttons fill the page above the keyboard.
         {panelOf(network->passPopup(), "panPassNet"), window.keyboard()},
         false},
        {"ECU reprogramming confirmation",
         PAGE_ECU_REPROGRAM,
         [&] {
             ecu->popup()->setText(QStringLiteral("Start reprogramming?"));
             ecu->popup()->showPopup();
         },
         [&] { ecu->popup()->hide(); },
         {panelOf(ecu->popup(), "panPopup")}},
        {"device status",
         PAGE_STATUS,
         [&] { QMetaObject::invokeMethod(status, "btnDevStatusClicked"); },
         [&] { status->devStatusPopup()->hide(); },
         {panelOf(status->devStatusPopup(), "panSDCardPopup")}},
        {"ECU package history", PAGE_ECU_REPROGRAM, openLongHistory, [&] { touch(viewer); }, viewerText, false},
        {"ECU import summary", PAGE_ECU_REPROGRAM, importRefusedFiles, [&] { touch(viewer); }, viewerText, false},
        {"loading overlay",
         PAGE_ECU_REPROGRAM,
         [&] { ORVA::getInstance()->setLoadingState(true, QStringLiteral("importing data (3/10)")); },
         [&] { ORVA::getInstance()->setLoadingState(false, QString()); },
         {panelOf(loading, "labMsg")}},
        {"firmware update outcome",
         PAGE_HOME,
         [&] {
             updater->show();
             updater->rebootMessage();
         },
         [&] { updater->hide(); },
         {panelOf(updater, "labText")}},
    };
    const QStringList alarms = {QStringLiteral("No.0\nEdge : OnTrue, Duration : 0ms\nEngineSpeed > 2000"),
                                QStringLiteral("No.1\nEdge : Disable, Duration : 0ms\nCoolantTemp > 90")};
    const auto toastsOf = [&](const QString& text) {
        QList<CWToastPopup*> alive;
        for (CWToastPopup* toast : window.findChildren<CWToastPopup*>(QString(), Qt::FindDirectChildrenOnly))
            if (toast->text() == text && ToastArranger::of(&window)->isLive(toast))
                alive << toast;
        return alive;
    };
    for (const Case& c : cases) {
        window.changePage(c.page);
        c.open();
        for (QWidget* area : c.areas)
            ASSERT_TRUE(area && area->isVisible()) << c.name;
        for (int firing = 0; firing < 8; ++firing) {
            for (const QString& alarm : alarms)
                ORVA::getInstance()->showToast(alarm, 0);  // as a firing trigger does
            QCoreApplication::processEvents();
        }
        int onScreen = 0;
        for (const QString& alarm : alarms) {
            const QList<CWToastPopup*> alive = toastsOf(alarm);
            ASSERT_EQ(alive.size(), 1) << c.name;
            if (ToastArranger::of(&window)->isWaiting(alive.first()))
                continue;
            ++onScreen;
            const QRect box = alive.first()->label()->geometry();
            EXPECT_TRUE(alive.first()->label()->isVisible()) << c.name;
            EXPECT_GE(box.top(), 40) << c.name;
            for (QWidget* area : c.areas) {
                const QRect uncovered(area->mapTo(&window, QPoint(0, 0)), area->size());
                EXPECT_FALSE(box.intersects(uncovered))
                    << c.name << ": the toast at y " << box.y() << "-" << box.bottom() << " over "
                    << area->metaObject()->className() << " at y " << uncovered.y() << "-" << uncovered.bottom();
            }
        }
        if (c.leavesRoom)
            EXPECT_GE(onScreen, 1) << c.name;
        else
            EXPECT_EQ(onScreen, 0) << c.name;
        if (c.areas.isEmpty()) {
            EXPECT_EQ(onScreen, 2) << c.name;
            EXPECT_EQ(toastsOf(alarms.first()).first()->label()->geometry(), CWToastPopup::boxFor(alarms.first()));
        }
        c.close();
        QCoreApplication::processEvents();
        for (const QString& alarm : alarms)
            EXPECT_TRUE(toastsOf(alarm).first()->label()->isVisible()) << c.name << ": after the popup closed";
    }
}
