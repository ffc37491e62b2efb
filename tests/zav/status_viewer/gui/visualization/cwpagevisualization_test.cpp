// Page 9 as a whole: which view its stack shows on entering, launching a
// chart, relays between its views and the main window, and the power-chart
// mode.

#include "gui/visualization/cwpagevisualization.h"
#include "gui/chartLib/menus/cwchartmenupopup.h"
#include "gui/chartLib/menus/cwgraphmenupopup.h"
#include "gui/chartLib/menus/cwpowerrawdatapanelmenupopup.h"
#include "gui/chartLib/menus/cwrawdatapanelmenupopup.h"
#include "gui/chartLib/menus/cwvalueaxispressedpopup.h"
#include "gui/power/cwpowervisualizationchart.h"
#include "gui/visualization/cwvisualizationalarm.h"
#include "gui/visualization/cwvisualizationchart.h"
#include "gui/visualization/cwvisualizationpreset.h"
#include "viz_test_fixture.h"

#include <QStackedWidget>
#include <QTreeWidget>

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
