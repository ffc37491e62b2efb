// Page 9 as a whole: which view its stack shows on entering, launching a
// chart, relays between its views and the main window, and the power-chart
// mode.

#include "gui/visualization/cwpagevisualization.h"
#include "alarmTriggerLib/alarmtriggerfsm.h"
#include "gui/chartLib/chartdaqthread.h"
#include "gui/chartLib/chartpowerdaqthread.h"
#include "gui/chartLib/menus/cwchartmenupopup.h"
#include "gui/chartLib/menus/cwgraphmenupopup.h"
#include "gui/chartLib/menus/cwpowerrawdatapanelmenupopup.h"
#include "gui/chartLib/menus/cwrawdatapanelmenupopup.h"
#include "gui/chartLib/menus/cwvalueaxispressedpopup.h"
#include "gui/power/cwpowervisualizationchart.h"
#include "gui/power/cwpowervisualizationchartfragment.h"
#include "gui/visualization/cwchart.h"
#include "gui/visualization/cwvisualizationalarm.h"
#include "gui/visualization/cwvisualizationchart.h"
#include "gui/visualization/cwvisualizationchartfragment.h"
#include "gui/visualization/cwvisualizationpreset.h"
#include "viz_test_fixture.h"

#include <QStackedWidget>
#include <QTreeWidget>

#include <algorithm>

namespace {

class VisualizationPageTest : public viztest::VizTest {
protected:
    void SetUp() override
    {
        VizTest::SetUp();
        writePolicy();
        copyInto(viztest::kJ1939Dbc, QStringLiteral("can_1.dat"));
        page = new CWPageVisualization(&host);
        host.show();
        page->updatePresets();
    }
    void TearDown() override
    {
        page->chartPage()->initialize();
        page->powerChartPage()->initialize();
        VizTest::TearDown();
    }

    // A preset of two signals of the DBC source, selected.
    void makePreset()
    {
        CWVisualizationPreset* preset = page->presetPage();
        preset->btnAddNewClicked();
        auto* presets = preset->findChild<QTreeWidget*>(QStringLiteral("treeWPreset"));
        presets->topLevelItem(0)->setSelected(true);
        preset->onPresetTreeClicked(presets->topLevelItem(0), 0);
        QTreeWidgetItem* message = preset->signalSource(QStringLiteral(" J193 ch1"))->child(0);
        preset->onSigTreeClicked(message->child(0), 0);
        preset->onSigTreeClicked(message->child(1), 0);
    }

    QTreeWidget* presetTree() const
    {
        return page->presetPage()->findChild<QTreeWidget*>(QStringLiteral("treeWPreset"));
    }
    QTreeWidgetItem* dbcSignal(int n) const
    {
        return page->presetPage()->signalSource(QStringLiteral(" J193 ch1"))->child(0)->child(n);
    }
    QTreeWidgetItem* powerInput(const QString& name) const
    {
        QTreeWidgetItem* source = page->presetPage()->signalSource(QStringLiteral(" PWR"));
        for (int i = 0; source && i < source->childCount(); ++i)
            if (source->child(i)->text(0) == name)
                return source->child(i);
        return nullptr;
    }
    // A new preset of the given signals on the preset page shown, saved as
    // leaving the page saves it; its name.
    QString savedPreset(const QList<QTreeWidgetItem*>& items)
    {
        CWVisualizationPreset* preset = page->presetPage();
        preset->btnAddNewClicked();
        QTreeWidgetItem* created = presetTree()->topLevelItem(presetTree()->topLevelItemCount() - 1);
        presetTree()->clearSelection();
        created->setSelected(true);
        preset->onPresetTreeClicked(created, 0);
        for (QTreeWidgetItem* item : items)
            preset->onSigTreeClicked(item, 0);
        preset->savePresetAll();
        return created->text(0);
    }
    // The stored preset of that name on the preset page shown, launched.
    void launchPreset(const QString& name)
    {
        page->showPresetPage();
        QTreeWidgetItem* item = page->presetPage()->presetItem(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        presetTree()->clearSelection();
        item->setSelected(true);
        page->presetPage()->onPresetTreeClicked(item, 0);
        page->presetPage()->btnLaunchClicked();
        ASSERT_EQ(page->currentStackIndex(), CWPageVisualization::kStackChart);
    }
    // One chart's side of the page, as the menu page (the normal chart) or
    // the power page's Graph button (the power chart) opens it.
    void showSide(ChartKind kind)
    {
        page->leave();
        hub->setChartMode(kind == ChartKind::Power ? 1 : 0);
        page->enter(kind == ChartKind::Power ? PAGE_POWER_MANAGER : PAGE_MENU);
    }
    static QList<int> panelKeys(CWVisualizationChartFragment* fragment)
    {
        QList<int> keys;
        for (int i = 0; i < CWVisualizationChartFragment::kChartCount; ++i)
            keys += fragment->chart(i)->getSignalKeys();
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    static QList<int> layoutKeys(const ChartLayout& layout)
    {
        QList<int> keys;
        for (const QList<int>& chart : layout)
            keys += chart;
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    widgettest::Host host;
    CWPageVisualization* page = nullptr;
};

}  // namespace

TEST_F(VisualizationPageTest, FormStacksTheFourViews)
{
    auto* stack = page->findChild<QStackedWidget*>(QStringLiteral("stack"));
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->geometry(), QRect(0, 0, 1024, 560));
    const char* pages[] = {"pageVisualizationPreset", "pageVisualizationChart", "pageVisualizationCanView",
                           "pageVisualizationAlarm"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(stack->widget(i)->objectName(), QLatin1String(pages[i]));
    EXPECT_EQ(page->currentStackIndex(), CWPageVisualization::kStackPreset);
    // The normal chart page lies over the power chart page.
    QWidget* mode = page->findChild<QWidget*>(QStringLiteral("panMode"));
    ASSERT_EQ(mode->children().size(), 2);
    EXPECT_EQ(mode->children().last(), page->chartPage());
}

TEST_F(VisualizationPageTest, EnteringWithoutSelectionShowsAFreshPresetPage)
{
    page->rawCanPage();
    page->enter(PAGE_MENU);
    EXPECT_EQ(page->currentStackIndex(), CWPageVisualization::kStackPreset);
}

TEST_F(VisualizationPageTest, LaunchShowsTheChartAndEnteringReturnsThereWhileAcquiring)
{
    makePreset();
    QSignalSpy send(page, &CWPageVisualization::reqSendDbcList);
    page->presetPage()->btnLaunchClicked();
    EXPECT_EQ(send.size(), 1);
    EXPECT_EQ(page->currentStackIndex(), CWPageVisualization::kStackChart);
    EXPECT_TRUE(page->isDaqActive());
    page->showPresetPage();
    page->leave();
    page->enter(PAGE_MENU);
    EXPECT_EQ(page->currentStackIndex(), CWPageVisualization::kStackChart);

    // Back navigation's helpers.
    QSignalSpy change(page, &CWPageVisualization::reqChangePage);
    page->closeChartPage();
    ASSERT_EQ(change.size(), 1);
    EXPECT_EQ(change.first().at(0).value<EN_PAGES>(), PAGE_MENU);
}

TEST_F(VisualizationPageTest, ViewsReachEachOtherThroughTheChartPage)
{
    emit page->chartPage()->rawCanView();
    EXPECT_EQ(page->currentStackIndex(), CWPageVisualization::kStackCanView);
    emit page->chartPage()->alarmSetting();
    EXPECT_EQ(page->currentStackIndex(), CWPageVisualization::kStackAlarm);
    EXPECT_FALSE(page->canLeaveAlarmPage());  // nothing changed: leaves at once, to the charts
    EXPECT_EQ(page->currentStackIndex(), CWPageVisualization::kStackChart);
    emit page->chartPage()->showPreset();
    EXPECT_EQ(page->currentStackIndex(), CWPageVisualization::kStackPreset);

    QSignalSpy trigger(page, &CWPageVisualization::deliverTriggerData);
    QSignalSpy capture(page, &CWPageVisualization::captureRequest);
    emit page->chartPage()->deliverTriggerData(9);
    emit page->powerChartPage()->captureRequest();
    ASSERT_EQ(trigger.size(), 1);
    EXPECT_EQ(trigger.first().at(0).value<quint8>(), 9);
    EXPECT_EQ(capture.size(), 1);
}

TEST_F(VisualizationPageTest, TriggerSettingsReachTheChartOfTheCurrentMode)
{
    struct Case {
        int mode;
        bool normal;
        bool power;
    };
    for (const Case& c : {Case{0, true, false}, Case{1, false, true}}) {
        hub->setChartMode(c.mode);
        page->chartPage()->setEdgeTriggerEnabled(false);
        page->powerChartPage()->setEdgeTriggerEnabled(false);
        emit page->alarmPage()->edgeTriggerSettingChanged(true);
        EXPECT_EQ(page->chartPage()->isEdgeTriggerEnabled(), c.normal) << c.mode;
        EXPECT_EQ(page->powerChartPage()->isEdgeTriggerEnabled(), c.power) << c.mode;
        page->alarmPage()->commitTriggerSetting();
        EXPECT_EQ(page->chartPage()->isTriggerEnabled(), c.normal || c.mode == 1) << c.mode;
        EXPECT_TRUE(c.mode == 0 || page->powerChartPage()->isTriggerEnabled());
    }
}

// Entering the page puts the chart of the chart mode in front, the only one
// that draws; the charts themselves never read the mode.
TEST_F(VisualizationPageTest, EnteringPutsTheChartOfTheChartModeInFront)
{
    struct Case {
        int mode;
        bool normalInFront;
        bool powerInFront;
    };
    for (const Case& c : {Case{1, false, true}, Case{0, true, false}, Case{1, false, true}}) {
        SCOPED_TRACE("chart mode " + std::to_string(c.mode));
        page->leave();
        hub->setChartMode(c.mode);
        page->enter(c.mode == 1 ? PAGE_POWER_MANAGER : PAGE_MENU);
        EXPECT_EQ(page->chartPage()->isInFront(), c.normalInFront);
        EXPECT_EQ(page->powerChartPage()->isInFront(), c.powerInFront);
        // A later change of the mode alone changes no chart.
        hub->setChartMode(1 - c.mode);
        EXPECT_EQ(page->chartPage()->isInFront(), c.normalInFront);
        EXPECT_EQ(page->powerChartPage()->isInFront(), c.powerInFront);
    }
    page->leave();
    hub->setChartMode(0);
}

TEST_F(VisualizationPageTest, PowerModeShowsThePowerChartUnderTheNormalOne)
{
    hub->setChartMode(1);
    page->enter(PAGE_POWER_MANAGER);
    EXPECT_FALSE(page->chartPage()->isVisible());
    page->startPwrLastVisualization();
    EXPECT_EQ(page->currentStackIndex(), CWPageVisualization::kStackPreset);  // the stack stays
    EXPECT_TRUE(page->isDaqActive());
    page->leave();
    EXPECT_FALSE(page->chartPage()->isHidden());
    QSignalSpy change(page, &CWPageVisualization::reqChangePage);
    emit page->powerChartPage()->leave();
    ASSERT_EQ(change.size(), 1);
    EXPECT_EQ(change.first().at(0).value<EN_PAGES>(), PAGE_POWER_MANAGER);

    page->resetCharts();
    EXPECT_FALSE(page->isDaqActive());
    EXPECT_FALSE(page->powerChartPage()->isHidden());
    hub->setChartMode(0);
    page->resetCharts();
    EXPECT_TRUE(page->powerChartPage()->isHidden());
}

// The chart menu was still open when the power chart was entered again
// from the power page: no menu or popup of either chart outlives the page.
TEST_F(VisualizationPageTest, MenusAndPopupsCloseWhenThePageIsLeft)
{
    struct Case {
        const char* name;
        int mode;
    };
    for (const Case& c : {Case{"power chart", 1}, Case{"normal chart", 0}}) {
        SCOPED_TRACE(c.name);
        hub->setChartMode(c.mode);
        page->enter(PAGE_POWER_MANAGER);
        page->showChartStack();
        QWidget* chart = c.mode == 1 ? static_cast<QWidget*>(page->powerChartPage())
                                     : static_cast<QWidget*>(page->chartPage());
        QWidget* rawMenu = c.mode == 1 ? static_cast<QWidget*>(chart->findChild<CWPowerRawDataPanelMenuPopup*>())
                                       : static_cast<QWidget*>(chart->findChild<CWRawDataPanelMenuPopup*>());
        const QList<QWidget*> popups = {chart->findChild<CWChartMenuPopup*>(),
                                        chart->findChild<CWValueAxisPressedPopup*>(),
                                        chart->findChild<CWGraphMenuPopup*>(), rawMenu};
        for (QWidget* popup : popups) {
            ASSERT_NE(popup, nullptr);
            popup->show();
        }
        if (c.mode == 1)
            page->powerChartPage()->btnMenuClicked();
        else
            page->chartPage()->btnMenuClicked();
        page->leave();
        page->enter(PAGE_POWER_MANAGER);
        page->showChartStack();
        for (QWidget* popup : popups)
            EXPECT_FALSE(popup->isVisible()) << popup->objectName().toStdString();
        page->leave();
    }
}

TEST_F(VisualizationPageTest, J1979ListIsAskedForOncePerRun)
{
    ORVA::setJ1979ListShown(false);
    page->updatePart();
    EXPECT_TRUE(ORVA::isJ1979ListShown());
    EXPECT_FALSE(page->presetPage()->j1979Changed);
    EXPECT_NE(page->presetPage()->signalSource(QStringLiteral(" J1979")), nullptr);
}

TEST_F(VisualizationPageTest, ClearingForAnotherVehicleEmptiesBothTrees)
{
    makePreset();
    page->presetPage()->savePresetAll();
    page->clearVisualizationData();
    EXPECT_TRUE(page->presetPage()->presetNames().isEmpty());
    EXPECT_EQ(page->presetPage()->signalSource(QStringLiteral(" J193 ch1")), nullptr);
    EXPECT_TRUE(hub->getPresetNameList().isEmpty());
}

TEST_F(VisualizationPageTest, AfterAnEcuRunClearedTheDataTheNextVisitListsTheVehiclesSourcesAndPresets)
{
    // The order seen on the product: presets and a trigger made, then an ECU
    // reprogramming run (its start clears the visualization data, as the main
    // window does for an area menu), then the first visit to this page.
    makePreset();
    page->presetPage()->savePresetAll();
    const QString name = page->presetPage()->presetNames().value(0);
    hub->setPresetName(name);
    _STAlarmSetting event;
    event.enabled = true;
    event.edgeMode = 2;
    event.expr.push(_ExprItem{2, 0, 0});
    hub->setAlarmEventSetting(0, &event, false);
    hub->updateAlarmInfo(false);

    page->clearVisualizationData();
    ORVA::setJ1979ListShown(false);
    page->enter(PAGE_MENU);
    page->updatePart();

    EXPECT_NE(page->presetPage()->signalSource(QStringLiteral(" J193 ch1")), nullptr);
    EXPECT_NE(page->presetPage()->signalSource(QStringLiteral(" PWR")), nullptr);
    EXPECT_NE(page->presetPage()->signalSource(QStringLiteral(" J1979")), nullptr);
    EXPECT_EQ(page->presetPage()->presetNames(), QStringList{name});
    EXPECT_EQ(hub->getAlarmEvent(0).expr.size(), 1);
}

// A chart that an ECU run's start stopped comes back with its preset at the
// next entry in its mode (the power page's Graph button, the menu page's
// Visualization button), once; a chart whose preset went meanwhile stays
// stopped and the page opens on its preset page.
TEST_F(VisualizationPageTest, AChartStoppedByAnEcuRunComesBackAtTheNextEntryInItsMode)
{
    struct Case {
        const char* name;
        ChartKind kind;
        bool presetKept;
        QList<int> keys;  // on the chart's panels after the entry
    };
    const Case stops[] = {
        {"power chart", ChartKind::Power, true, {20, 21}},
        {"normal chart", ChartKind::Normal, true, {0, 1}},
        {"power chart, its layout file gone", ChartKind::Power, false, {}},
    };
    for (const Case& c : stops) {
        SCOPED_TRACE(c.name);
        const bool power = c.kind == ChartKind::Power;
        showSide(c.kind);
        QList<QTreeWidgetItem*> chosen{dbcSignal(0), dbcSignal(1)};
        if (power)
            chosen = {powerInput(QStringLiteral("B plus")), powerInput(QStringLiteral("ACC"))};
        launchPreset(savedPreset(chosen));
        ASSERT_TRUE(page->isDaqActive());

        page->leave();
        page->clearVisualizationData();  // the run's start
        EXPECT_FALSE(page->isDaqActive());
        if (!c.presetKept)
            QFile::remove(appFile(power ? QStringLiteral("pwrPresetLayout.xml") : QStringLiteral("presetLayout.xml")));
        QSignalSpy sent(page, power ? &CWPageVisualization::reqSendPwrDbcList : &CWPageVisualization::reqSendDbcList);
        if (power)  // the Graph button sets the sampling of a chosen preset going
            ChartPowerDAQThread::getInstance()->setActive(true);
        showSide(c.kind);

        CWVisualizationChartFragment* fragment = power ? page->powerChartPage()->fragment()
                                                       : page->chartPage()->fragment();
        EXPECT_EQ(page->isDaqActive(), c.presetKept);
        EXPECT_EQ(page->currentStackIndex(),
                  c.presetKept ? CWPageVisualization::kStackChart : CWPageVisualization::kStackPreset);
        EXPECT_EQ(panelKeys(fragment), c.keys);
        EXPECT_EQ(sent.size(), c.presetKept ? 1 : 0);
        // Once: a later entry finds the chart as it is.
        page->leave();
        sent.clear();
        showSide(c.kind);
        EXPECT_EQ(page->isDaqActive(), c.presetKept);
        EXPECT_EQ(sent.size(), 0);

        page->resetCharts();
        zav::test::forgetChartSelections(hub);
    }
}

// Both charts run presets named "Test Set #1": the normal chart's alarm
// (its signal of key 0 above 100) fires while the power chart was opened
// last and while the normal chart is shown again, in both orders of
// opening. Every firing names the normal chart's signal, in the toast and
// in the trigger log.
TEST_F(VisualizationPageTest, AFiredAlarmNamesTheNormalChartsSignalWhicheverChartWasOpened)
{
    showSide(ChartKind::Normal);
    const QString name = savedPreset({dbcSignal(0), dbcSignal(1)});
    QString signal;
    for (const PresetInfo& record : hub->getPresetInfo(name))
        if (record.signalKey() == 0)
            signal = record.signalName();
    ASSERT_FALSE(signal.isEmpty());
    showSide(ChartKind::Power);
    ASSERT_EQ(savedPreset({powerInput(QStringLiteral("B plus"))}), name);

    STPresetTriggerSetting triggers;
    triggers.enabled = true;
    _STAlarmSetting alarm;
    alarm.enabled = true;
    alarm.edgeMode = 3;
    alarm.expr.push(_ExprItem{TE_SIGNAL, 0, 0});
    alarm.expr.push(_ExprItem{TE_OPERATOR, QStringLiteral(">"), 0});
    alarm.expr.push(_ExprItem{TE_DIGIT, QStringLiteral("100"), 0});
    triggers.events.insert(0, alarm);
    hub->setAlarmPresetSetting(name, &triggers, false);

    struct Case {
        const char* name;
        ChartKind first;
        ChartKind second;
    };
    const Case orders[] = {
        {"power chart, then normal chart", ChartKind::Power, ChartKind::Normal},
        {"normal chart, then power chart", ChartKind::Normal, ChartKind::Power},
    };
    const QString expression = QStringLiteral(" %1 > 100").arg(signal);
    QSignalSpy toasts(ORVA::getInstance(), &ORVA::showPopupToast);
    for (const Case& c : orders) {
        for (ChartKind kind : {c.first, c.second}) {
            showSide(kind);
            launchPreset(name);
        }
        for (ChartKind shown : {c.second, c.first}) {
            SCOPED_TRACE(std::string(c.name) +
                         (shown == ChartKind::Power ? ", power chart shown" : ", normal chart shown"));
            showSide(shown);
            toasts.clear();
            page->chartPage()->dataAcquired({0});  // the acquisition's report of a firing
            ASSERT_EQ(toasts.size(), 1);
            EXPECT_TRUE(toasts.first().at(0).toString().endsWith(QLatin1Char('\n') + expression))
                << toasts.first().at(0).toString().toStdString();
            const QStringList lines = page->chartPage()->pendingTriggerLog().split(QLatin1Char('\n'),
                                                                                   Qt::SkipEmptyParts);
            ASSERT_FALSE(lines.isEmpty());
            EXPECT_EQ(lines.last().section(QLatin1Char(','), 4).toStdString(), expression.toStdString());
        }
        // Each chart shows its own preset's signals.
        EXPECT_EQ(panelKeys(page->chartPage()->fragment()), (QList<int>{0, 1}));
        EXPECT_EQ(panelKeys(page->powerChartPage()->fragment()), QList<int>{20});
    }
}

// After a restart the menu page brings back the last preset of each chart,
// the power chart's first, while the visualization page is in the normal
// chart's mode. A power preset whose layout went with a change of its
// signals is laid out anew into its own store; neither chart's layout
// reaches the other's file, in either order.
TEST_F(VisualizationPageTest, TheLastPresetsOfBothChartsComeBackInTheirOwnLayouts)
{
    showSide(ChartKind::Normal);
    const QString name = savedPreset({dbcSignal(0), dbcSignal(1)});
    launchPreset(name);
    showSide(ChartKind::Power);
    ASSERT_EQ(savedPreset({powerInput(QStringLiteral("B plus"))}), name);
    launchPreset(name);
    // The power preset changes: its keys move, so its layout goes.
    page->showPresetPage();
    page->presetPage()->onSigTreeClicked(powerInput(QStringLiteral("ACC")), 0);
    page->presetPage()->savePresetAll();
    ASSERT_TRUE(storedLayout(ChartKind::Power).isEmpty());

    struct Case {
        const char* name;
        bool powerFirst;
    };
    for (const Case& c : {Case{"power chart first, as the menu page does", true}, Case{"normal chart first", false}}) {
        SCOPED_TRACE(c.name);
        // A restart: the stores as the files hold them, nothing selected.
        page->resetCharts();
        page->leave();
        hub->setChartMode(0);
        for (int mode : {0, 1}) {
            hub->setChartMode(mode);
            hub->chart(chartKindOfMode(mode)).clearLayoutInfo();
        }
        hub->setChartMode(0);
        hub->loadLayoutInfo();
        zav::test::forgetChartSelections(hub);

        if (c.powerFirst) {
            page->startPwrLastVisualization();
            page->startLastVisualization();
        } else {
            page->startLastVisualization();
            page->startPwrLastVisualization();
        }
        EXPECT_EQ(panelKeys(page->chartPage()->fragment()), (QList<int>{0, 1}));
        EXPECT_EQ(panelKeys(page->powerChartPage()->fragment()), (QList<int>{20, 21}));
        EXPECT_EQ(layoutKeys(storedLayout(ChartKind::Normal)), (QList<int>{0, 1}));
        EXPECT_EQ(layoutKeys(storedLayout(ChartKind::Power)), (QList<int>{20, 21}));
        EXPECT_EQ(hub->chart(ChartKind::Normal).getPresetNameList(), QList<QString>{name});
        EXPECT_EQ(hub->chart(ChartKind::Power).getPresetNameList(), QList<QString>{name});
    }
}

// A stored, enabled alarm of the running preset fires from the chart's
// launch, with no save on the alarm page since the restart; a disabled one
// does not.
TEST_F(VisualizationPageTest, AStoredAlarmFiresFromTheChartsLaunchAfterARestart)
{
    makePreset();
    page->presetPage()->savePresetAll();
    const QString name = page->presetPage()->presetNames().value(0);
    struct Case {
        const char* name;
        bool enabled;
        bool atStart;  // the menu page's start, else Launch on the preset page
        int fired;
    };
    const Case launches[] = {
        {"enabled, the last preset at start", true, true, 1},
        {"enabled, launched on the preset page", true, false, 1},
        {"disabled", false, true, 0},
    };
    ChartDAQThread* daq = ChartDAQThread::getInstance();
    for (const Case& c : launches) {
        SCOPED_TRACE(c.name);
        STPresetTriggerSetting triggers;
        triggers.enabled = true;
        _STAlarmSetting alarm;
        alarm.enabled = c.enabled;
        alarm.edgeMode = 0;  // once, when it becomes true
        alarm.expr.push(_ExprItem{TE_SIGNAL, 0, 0});
        alarm.expr.push(_ExprItem{TE_OPERATOR, QStringLiteral(">"), 0});
        alarm.expr.push(_ExprItem{TE_DIGIT, QStringLiteral("100"), 0});
        triggers.events.insert(2, alarm);
        hub->setAlarmPresetSetting(name, &triggers, false);
        hub->updateAlarmInfo(name, false);

        // A restart: the trigger file read anew, no chart armed.
        page->resetCharts();
        page->chartPage()->setTriggerEnabled(false);
        hub->clearAlarmInfo();
        hub->loadAlarmInfo();
        hub->clearSelectSignals();
        hub->clearChartSignalKeys();
        if (c.atStart) {
            hub->updateLastPresetName(name);
            page->startLastVisualization();
        } else {
            launchPreset(name);
        }
        ASSERT_TRUE(page->isDaqActive());

        QSignalSpy fired(page, &CWPageVisualization::deliverTriggerData);
        hub->setValue(0, 50);
        daq->tick();
        hub->setValue(0, 500);
        daq->tick();
        daq->tick();
        QCoreApplication::processEvents();  // the reports are queued
        EXPECT_EQ(fired.size(), c.fired);
        for (const QList<QVariant>& report : qAsConst(fired))
            EXPECT_EQ(report.at(0).value<quint8>(), 2);
        page->chartPage()->initialize();  // writes the pending trigger-log lines
    }
}
