// The power chart page with its fragment, value and min/max panels and the
// raw-data menu, on a real data hub, layout file and the process's power
// acquisition thread stepped by hand (its loop is not started).

#include "common/monitor_frame.h"
#include "support/event_wait.h"
#include "common/visual_frame.h"
#include "engine/can/can_hub.h"
#include "engine/visual/visual_decoder.h"
#include "engine/visual/visual_task.h"
#include "gui/chartLib/chartpowerdaqthread.h"
#include "gui/chartLib/menus/cwchartmenupopup.h"
#include "gui/chartLib/cwgraph.h"
#include "gui/chartLib/menus/cwgraphmenupopup.h"
#include "gui/chartLib/menus/cwpowerrawdatapanelmenupopup.h"
#include "gui/chartLib/cwtimeaxisscrollbar.h"
#include "gui/chartLib/cwvalueaxis.h"
#include "gui/power/cwpowerchart.h"
#include "gui/power/cwpowervisualizationchart.h"
#include "gui/power/cwpowervisualizationchartfragment.h"
#include "gui/visualization/cwrawdataonlyitem.h"
#include "gui/visualization/cwrawdatapanelitem.h"
#include "parser/visualization/dbcparser.h"
#include "links/tcpserver.h"
#include "zav/status_viewer/gui/visualization/viz_test_fixture.h"

#include <QCheckBox>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextDocument>

namespace {

constexpr int kBattery = 20;     // on a load message (0x1001)
constexpr int kAlternator = 21;  // on a load message (0x1001)
constexpr int kStatus = 22;      // on a message outside the load range (0x500)

// The power channel's description: two loads on a load message and one
// signal on a status message.
const char kPowerDbc[] =
    "VERSION \"\"\n\nNS_ :\n\nBS_:\n\nBU_: PSM VIEWER\n\n"
    "BO_ 4097 PowerLoads1: 8 PSM\n"
    " SG_ battery : 0|16@1+ (0.1,0) [0|100] \"A\" VIEWER\n"
    " SG_ Alternator : 16|16@1+ (0.1,0) [0|200] \"A\" VIEWER\n\n"
    "BO_ 1280 PowerStatus: 8 PSM\n"
    " SG_ StatusWord : 0|16@1+ (1,0) [0|0] \"\" VIEWER\n";

class PowerPageTest : public viztest::VizTest {
protected:
    void SetUp() override
    {
        VizTest::SetUp();
        hub->setChartMode(1);
        hub->chart(ChartKind::Power).setPresetName(QStringLiteral("PW"));
        QMap<int, GraphInfo> graphs;
        graphs.insert(kBattery, graph("battery", "PowerLoads1", "A", 0, 100));
        graphs.insert(kAlternator, graph("Alternator", "PowerLoads1", "A", 0, 200));
        graphs.insert(kStatus, graph("StatusWord", "PowerStatus", "", 0, 0));
        hub->chart(ChartKind::Power).setPresetGraphInfo(QStringLiteral("PW"), graphs, false);
        for (int key : {kBattery, kAlternator, kStatus})
            hub->chart(ChartKind::Power).addSignalKey(key);
        QFile dbc(appFile(QStringLiteral("can_5.dat")));
        ASSERT_TRUE(dbc.open(QIODevice::WriteOnly));
        dbc.write(kPowerDbc);
        dbc.close();
        ASSERT_EQ(DBCParser::getInstance()->InitParser(5, dbc.fileName()), 1);

        page = new CWPowerVisualizationChart(&host);
        page->setInFront(true);  // as the visualization page sets it in chart mode 1
        page->setGeometry(0, 0, 1024, 560);
        host.show();
    }
    void TearDown() override
    {
        page->initialize();
        DBCParser::getInstance()->clearAll();
        VizTest::TearDown();
    }

    static GraphInfo graph(const char* name, const char* msg, const char* unit, double min, double max)
    {
        GraphInfo g;
        g.signalName = QString::fromLatin1(name);
        g.msgName = QString::fromLatin1(msg);
        g.unit = QString::fromLatin1(unit);
        g.min = min;
        g.max = max;
        return g;
    }
    static ChartPowerDAQThread* daq() { return ChartPowerDAQThread::getInstance(); }
    void launch()
    {
        page->initialize();
        page->initFragment();
        page->startDrawing();
    }
    CWPowerVisualizationChartFragment* fragment() const { return page->fragment(); }
    CWPowerChart* chart(int i) const { return fragment()->powerChart(i); }
    QStringList rowNames(int i) const
    {
        QStringList names;
        for (CWRawDataPanelItem* item : chart(i)->rawDataItems())
            names << item->getName();
        return names;
    }
    void sample(double value, double min, double max)
    {
        for (int key : {kBattery, kAlternator, kStatus}) {
            hub->setValue(key, value + key);
            hub->setMinValue(key, min + key);
            hub->setMaxValue(key, max + key);
        }
        daq()->tick();
    }
    // Opens the raw-data menu on a row of a panel, as a long press does.
    CWPowerRawDataPanelMenuPopup* openRowMenu(int panel, int key)
    {
        fragment()->showRawPanelMenuBtns(chart(panel)->rawDataItem(key), chart(panel));
        return fragment()->rawDataMenu();
    }
    QPushButton* menuButton(const char* name) const
    {
        return fragment()->rawDataMenu()->findChild<QPushButton*>(QLatin1String(name));
    }

    widgettest::Host host;
    CWPowerVisualizationChart* page = nullptr;
};

// Every panel of the power chart draws with a power chart's graph; a normal
// chart's panel with a normal one.
TEST_F(PowerPageTest, EachPanelsGraphIsOfItsChartsKind)
{
    for (int i = 0; i < CWVisualizationChartFragment::kChartCount; ++i)
        EXPECT_EQ(chart(i)->graph()->chartKind(), ChartKind::Power) << i;
    CWChart normal;
    EXPECT_EQ(normal.graph()->chartKind(), ChartKind::Normal);
}

TEST_F(PowerPageTest, APresetWithoutLayoutLandsOnTheValuePanelWithRowsAndColours)
{
    QSignalSpy charts(fragment(), &CWVisualizationChartFragment::nmrChartChanged);
    launch();
    ASSERT_EQ(charts.size(), 1);
    EXPECT_EQ(charts.first().at(0).toInt(), 0);
    EXPECT_EQ(chart(0)->getSignalKeys(), (QList<int>{kBattery, kAlternator, kStatus}));
    EXPECT_TRUE(chart(1)->getSignalKeys().isEmpty());
    EXPECT_FALSE(chart(1)->isVisible());
    EXPECT_EQ(chart(0)->geometry(), QRect(0, 0, 1024, 480));
    // Rows by lower-cased name; the first signal added is the selected one.
    EXPECT_EQ(rowNames(0),
              (QStringList{QStringLiteral("Alternator"), QStringLiteral("battery"), QStringLiteral("StatusWord")}));
    EXPECT_EQ(chart(0)->getSelectedKey(), kBattery);
    EXPECT_TRUE(chart(0)->rawDataItem(kBattery)->isSelected());
    for (int key : {kBattery, kAlternator, kStatus}) {
        SCOPED_TRACE(key);
        const ChartSeries* s = chart(0)->graph()->getSeries(key);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getLineColor(), chartLineColors[std::size_t(key % 10)]);
        EXPECT_EQ(s->getSelectedLineColor(), chartSelectColors[std::size_t(key % 10)]);
        EXPECT_EQ(chart(0)->rawDataItem(key)->getBarState(),
                  key == kStatus ? CWRawDataPanelItem::BAR_NONE : CWRawDataPanelItem::BAR_HIDDEN);
    }
    EXPECT_TRUE(chart(0)->getSeriesAutoScaleOnly(kStatus));
    // The arrangement is stored at once as the current layout.
    const ChartLayout stored = storedLayout(ChartKind::Power);
    EXPECT_EQ(stored.value(0), (QList<int>{kBattery, kAlternator, kStatus}));
    EXPECT_TRUE(stored.contains(1) && stored.value(1).isEmpty());
    EXPECT_TRUE(stored.contains(2) && stored.value(2).isEmpty());
    // The page starts playing at 30 s with the 200 ms draw interval.
    EXPECT_TRUE(page->findChild<QCheckBox*>(QStringLiteral("chkPlay"))->isChecked());
    EXPECT_EQ(page->timeScaleIndex(), 1);
    EXPECT_EQ(page->drawTimerInterval(), 200);
}

TEST_F(PowerPageTest, ThreadPointsReachTheValueAndMinMaxPanels)
{
    launch();
    sample(1.0, 0.5, 2.0);
    sample(3.0, 0.5, 4.0);
    page->drawGraph();
    for (int key : {kBattery, kAlternator, kStatus}) {
        const ChartSeries* s = chart(0)->graph()->getSeries(key);
        ASSERT_EQ(s->getPointCount(), 2) << key;
        EXPECT_EQ(s->getPoint(1).timeMs, 100);
        EXPECT_DOUBLE_EQ(s->getPoint(1).value, 3.0 + key);
        EXPECT_EQ(s->getMinMaxKey(), -1);  // the value panel draws no band
    }
    // Consumed: a second draw adds nothing.
    page->drawGraph();
    EXPECT_EQ(chart(0)->graph()->getSeries(kBattery)->getPointCount(), 2);
    EXPECT_EQ(chart(0)->getEndTime(), 100);

    // On the min/max panel the same samples carry their band.
    openRowMenu(0, kBattery);
    fragment()->moveToPrevChart();
    ASSERT_EQ(chart(1)->getSignalKeys(), QList<int>{kBattery});
    sample(5.0, 1.5, 9.0);
    fragment()->drawCharts();
    const ChartSeries* band = chart(1)->graph()->getSeries(kBattery);
    ASSERT_EQ(band->getPointCount(), 3);  // the moved series kept its points
    EXPECT_EQ(band->getMinMaxKey(), kBattery);
    EXPECT_DOUBLE_EQ(band->getMinPoints()[2].value, 1.5 + kBattery);
    EXPECT_DOUBLE_EQ(band->getMaxPoints()[2].value, 9.0 + kBattery);
    EXPECT_DOUBLE_EQ(band->getPoint(2).value, 5.0 + kBattery);
    EXPECT_EQ(chart(0)->graph()->getSeries(kAlternator)->getPointCount(), 3);
}

TEST_F(PowerPageTest, TheMenuMovesOnlyLoadSignalsWhilePlayingAndJoinsAnEmptyMinMaxPanel)
{
    launch();
    QSignalSpy charts(fragment(), &CWVisualizationChartFragment::nmrChartChanged);
    CWPowerRawDataPanelMenuPopup* menu = openRowMenu(0, kStatus);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menuButton("btnPrev")->text(), QStringLiteral("Move to Min/Max"));
    EXPECT_FALSE(menuButton("btnPrev")->isEnabled());  // 0x500 is no load message
    EXPECT_FALSE(menuButton("btnShowBar")->isEnabled());
    EXPECT_FALSE(menuButton("btnAutoScale")->isEnabled());
    EXPECT_FALSE(menuButton("btnNext")->isVisible());
    EXPECT_EQ(fragment()->rawDataMenu()->getPanelHeight(), 250);

    openRowMenu(0, kBattery);
    EXPECT_TRUE(menuButton("btnPrev")->isEnabled());
    EXPECT_EQ(menuButton("btnAutoScale")->text(), QStringLiteral("Auto scale off"));
    menuButton("btnPrev")->click();
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(fragment()->getSplitCount(), 1);
    EXPECT_EQ(chart(1)->getSignalKeys(), QList<int>{kBattery});
    EXPECT_EQ(chart(1)->geometry(), QRect(0, 240, 1024, 240));
    EXPECT_EQ(storedLayout(ChartKind::Power).value(1), QList<int>{kBattery});

    // A second signal sent to the min/max panel sends the first one back.
    openRowMenu(0, kAlternator);
    menuButton("btnPrev")->click();
    EXPECT_EQ(chart(1)->getSignalKeys(), QList<int>{kAlternator});
    EXPECT_TRUE(chart(0)->getSignalKeys().contains(kBattery));

    // Moving the last one back joins the panels.
    openRowMenu(1, kAlternator);
    EXPECT_EQ(menuButton("btnPrev")->text(), QStringLiteral("Move to Chart #1"));
    menuButton("btnPrev")->click();
    EXPECT_EQ(fragment()->getSplitCount(), 0);
    ASSERT_FALSE(charts.isEmpty());
    EXPECT_EQ(charts.last().at(0).toInt(), 0);
    EXPECT_FALSE(chart(1)->isVisible());

    // Paused, nothing moves.
    page->togglePausePlay(false);
    openRowMenu(0, kBattery);
    EXPECT_FALSE(menuButton("btnPrev")->isEnabled());
    page->togglePausePlay(true);

    // Bar, auto scale and visibility of one row.
    openRowMenu(0, kBattery);
    menuButton("btnShowBar")->click();
    EXPECT_EQ(chart(0)->rawDataItem(kBattery)->getBarState(), CWRawDataPanelItem::BAR_SHOWN);
    EXPECT_TRUE(storedBars(ChartKind::Power).value(kBattery));
    openRowMenu(0, kBattery);
    menuButton("btnAutoScale")->click();
    EXPECT_FALSE(chart(0)->isSeriesAutoScale(kBattery));
    openRowMenu(0, kBattery);
    menuButton("btnHide")->click();
    EXPECT_FALSE(chart(0)->getSeriesVisibleState(kBattery));
    openRowMenu(0, kBattery);
    EXPECT_EQ(menuButton("btnHide")->text(), QStringLiteral("Show"));
    EXPECT_FALSE(menuButton("btnShowBar")->isEnabled());
    EXPECT_FALSE(menuButton("btnAutoScale")->isEnabled());
    // The menu alone enables only its hide button for a hidden series.
    menu->setMenuState(true, false, false, 0);
    EXPECT_FALSE(menuButton("btnPrev")->isEnabled());
    EXPECT_TRUE(menuButton("btnHide")->isEnabled());
}

// A power panel with one signal used to show its two other strips as axes
// labelled "0": a strip without a signal shows no number.
TEST_F(PowerPageTest, StripsWithoutASignalShowNoNumbers)
{
    launch();
    sample(1.0, 0.5, 2.0);
    sample(3.0, 0.5, 4.0);
    openRowMenu(0, kBattery);
    menuButton("btnPrev")->click();  // battery alone on the min/max panel
    ASSERT_EQ(chart(1)->getSignalKeys(), QList<int>{kBattery});
    sample(5.0, 1.5, 9.0);
    page->drawGraph();
    page->updateValueAxis();
    EXPECT_TRUE(viztest::stripInk(chart(1)->visibleAxis(0)).any);
    for (int strip : {1, 2}) {
        EXPECT_FALSE(viztest::stripInk(chart(1)->visibleAxis(strip)).any) << strip;
        EXPECT_TRUE(viztest::stripInk(chart(0)->visibleAxis(strip - 1)).any) << strip;
    }
    EXPECT_FALSE(viztest::stripInk(chart(0)->visibleAxis(2)).any);  // two signals left there
}

TEST_F(PowerPageTest, TheGraphMenuOffersSplitOnlyOnTheValuePanelBeforeAnySplit)
{
    launch();
    CWGraphMenuPopup* menu = fragment()->graphMenuPopup();
    auto button = [menu](const char* name) { return menu->findChild<QPushButton*>(QLatin1String(name)); };
    QPushButton* split = button("btnSplit");
    QPushButton* remove = button("btnRemove");
    ASSERT_NE(split, nullptr);
    ASSERT_NE(remove, nullptr);
    fragment()->showGraphMenuBtns(QPoint(200, 100), chart(0));
    EXPECT_TRUE(split->isEnabled());
    EXPECT_FALSE(remove->isEnabled());
    split->click();
    EXPECT_EQ(fragment()->getSplitCount(), 1);
    fragment()->showGraphMenuBtns(QPoint(200, 100), chart(0));
    EXPECT_FALSE(split->isEnabled());
    menu->closePopup();
    fragment()->showGraphMenuBtns(QPoint(200, 100), chart(1));
    EXPECT_FALSE(split->isEnabled());
    EXPECT_TRUE(remove->isEnabled());
    remove->click();
    EXPECT_EQ(fragment()->getSplitCount(), 0);
}

TEST_F(PowerPageTest, LayoutsAreSavedAndLoadedThroughTheCurrentSlot)
{
    launch();
    openRowMenu(0, kAlternator);
    fragment()->moveToPrevChart();
    page->updateLayoutInfo(2, true);
    EXPECT_EQ(storedLayout(ChartKind::Power, EN_LAYOUT_STORED_2).value(1), QList<int>{kAlternator});
    openRowMenu(1, kAlternator);
    fragment()->moveToPrevChart();
    EXPECT_TRUE(chart(1)->getSignalKeys().isEmpty());

    page->updateLayoutInfo(2, false);
    EXPECT_EQ(chart(1)->getSignalKeys(), QList<int>{kAlternator});
    EXPECT_EQ(fragment()->getSplitCount(), 1);
    EXPECT_EQ(storedLayout(ChartKind::Power), storedLayout(ChartKind::Power, EN_LAYOUT_STORED_2));

    // The layout file holds it: a fresh page lays the preset out the same way.
    hub->chart(ChartKind::Power).clearLayoutInfo();
    hub->loadLayoutInfo();
    hub->chart(ChartKind::Power).setPresetName(QStringLiteral("PW"));
    launch();
    EXPECT_EQ(chart(1)->getSignalKeys(), QList<int>{kAlternator});
    EXPECT_EQ(fragment()->getSplitCount(), 1);
}

// A power preset's layout file as the product wrote it, with each of the
// three signals on a panel of its own (chart indexes 0, 1 and 2).
const char kThreePanelLayoutFile[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<layoutPresetData>
 <presetData dataName="PW">
  <signal type="0" rootName="" manageNum="" key="20" chNum="5" msgId="4097" msgName="PowerLoads1" signalName="battery"/>
  <signal type="0" rootName="" manageNum="" key="21" chNum="5" msgId="4097" msgName="PowerLoads1" signalName="Alternator"/>
  <signal type="0" rootName="" manageNum="" key="22" chNum="5" msgId="1280" msgName="PowerStatus" signalName="StatusWord"/>
 </presetData>
 <layoutData name="PW">
  <signalInfo>
   <signal key="20" signalName="battery" msgName="PowerLoads1" max="100" min="0" unit="A" tabType="0"/>
   <signal key="21" signalName="Alternator" msgName="PowerLoads1" max="200" min="0" unit="A" tabType="0"/>
   <signal key="22" signalName="StatusWord" msgName="PowerStatus" max="0" min="0" unit="" tabType="0"/>
  </signalInfo>
  <layout type="0">
   <chart idx="0">
    <key>20</key>
   </chart>
   <chart idx="1">
    <key>21</key>
   </chart>
   <chart idx="2">
    <key>22</key>
   </chart>
  </layout>
  <barInfo/>
 </layoutData>
 <lastPreset name="PW"/>
</layoutPresetData>
)";

// A stored layout that puts a signal on the third panel: every row shows on
// its panel, the three panels share the area, and the third draws its trace
// as the value panel does (no band): live, rebuilt from the history on
// play, scrolled while paused, at the page's time scale. The layout is
// written back as it was.
TEST_F(PowerPageTest, AStoredLayoutsThirdPanelShowsItsRowsAndDrawsItsTrace)
{
    QFile file(appFile(QStringLiteral("pwrPresetLayout.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kThreePanelLayoutFile);
    file.close();
    hub->loadLayoutInfo();
    hub->chart(ChartKind::Power).setPresetName(QStringLiteral("PW"));
    launch();
    EXPECT_EQ(fragment()->getSplitCount(), 2);
    EXPECT_EQ(rowNames(0), QStringList{QStringLiteral("battery")});
    EXPECT_EQ(rowNames(1), QStringList{QStringLiteral("Alternator")});
    EXPECT_EQ(rowNames(2), QStringList{QStringLiteral("StatusWord")});
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(chart(i)->isVisible()) << i;
        EXPECT_EQ(chart(i)->geometry(), QRect(0, 160 * i, 1024, 160)) << i;
    }

    sample(1.0, 0.5, 2.0);
    sample(3.0, 0.5, 4.0);
    page->drawGraph();
    const ChartSeries* third = chart(2)->graph()->getSeries(kStatus);
    ASSERT_EQ(third->getPointCount(), 2);
    EXPECT_DOUBLE_EQ(third->getPoint(1).value, 3.0 + kStatus);
    EXPECT_EQ(third->getMinMaxKey(), -1);
    EXPECT_EQ(chart(2)->getEndTime(), 100);
    page->changeTimeScale(0);
    EXPECT_EQ(chart(2)->getTimeSpan(), 10000);
    page->changeTimeScale(1);

    // Samples taken while paused come from the history on play.
    page->togglePausePlay(false);
    for (int i = 0; i < 400; ++i)  // 40 s: more than one 30 s span
        sample(i, 0, 500);
    page->togglePausePlay(true);
    page->drawGraph();
    EXPECT_EQ(third->getPointCount(), 402);
    EXPECT_EQ(chart(2)->getEndTime(), 40100);

    // Paused, the scroll bar moves the third panel's window with the others.
    page->togglePausePlay(false);
    page->timeAxis()->setValue(2000);
    EXPECT_EQ(chart(0)->getEndTime(), 2000 + 30000);
    EXPECT_EQ(chart(2)->getEndTime(), 2000 + 30000);

    const ChartLayout stored = storedLayout(ChartKind::Power);
    EXPECT_EQ(stored.value(0), QList<int>{kBattery});
    EXPECT_EQ(stored.value(1), QList<int>{kAlternator});
    EXPECT_EQ(stored.value(2), QList<int>{kStatus});
}

// With its signals on the third panel alone, the time bar follows that
// panel; its rows' menu moves a load signal to the value panel, and says so.
TEST_F(PowerPageTest, TheTimeBarFollowsAThirdPanelThatAloneHoldsSignals)
{
    ChartLayout layout;
    layout.insert(0, {});
    layout.insert(1, {});
    layout.insert(2, {kBattery, kAlternator, kStatus});
    hub->chart(ChartKind::Power).setLayoutTypeInfo(QStringLiteral("PW"), EN_LAYOUT_CURRENT, layout, false);
    launch();
    ASSERT_EQ(chart(2)->getSignalKeys(), (QList<int>{kBattery, kAlternator, kStatus}));
    for (int i = 0; i < 50; ++i)
        sample(i, 0, 100);
    page->drawGraph();
    EXPECT_EQ(page->timeAxis()->getMaxTime(), 4900);
    EXPECT_EQ(page->timeAxis()->getEndTime(), 4900);

    openRowMenu(2, kBattery);
    EXPECT_EQ(menuButton("btnPrev")->text().toStdString(), "Move to Chart #1");
    menuButton("btnPrev")->click();
    EXPECT_EQ(chart(0)->getSignalKeys(), QList<int>{kBattery});
    EXPECT_EQ(chart(2)->getSignalKeys(), (QList<int>{kAlternator, kStatus}));
}

TEST_F(PowerPageTest, DialViewModesAndPauseScroll)
{
    launch();
    const char* const labels[] = {"2MIN", "3MIN", "5MIN", "10SEC", "30SEC"};
    auto* dial = page->findChild<QPushButton*>(QStringLiteral("btnTimeScale"));
    auto* label = page->findChild<QLabel*>(QStringLiteral("labTime"));
    dial->click();
    EXPECT_EQ(page->timeScaleIndex(), 2);
    for (const char* expected : labels) {
        dial->click();
        QTextDocument doc;
        doc.setHtml(label->text());
        EXPECT_EQ(doc.toPlainText(), QLatin1String(expected));
    }
    page->toggleViewMode(VIEW_MODE_GRAPH);
    EXPECT_EQ(page->timeAxis()->width(), 905);
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("panButtons"))->isHidden());
    page->toggleViewMode(VIEW_MODE_RAW_DATA);
    EXPECT_EQ(page->timeAxis()->width(), 694);
    EXPECT_FALSE(fragment()->findChild<QWidget*>(QStringLiteral("panRawDataOnly"))->isHidden());

    // Paused, the scroll bar moves the panels' end time through the history.
    page->toggleViewMode(VIEW_MODE_DEFAULT);
    for (int i = 0; i < 400; ++i)  // 40 s: more than one 30 s span
        sample(i, 0, 100);
    page->drawGraph();
    page->togglePausePlay(false);
    EXPECT_TRUE(page->timeAxis()->isScrollEnabled());
    EXPECT_FALSE(page->isDrawing());
    page->timeAxis()->setValue(2000);
    EXPECT_EQ(chart(0)->getEndTime(), 2000 + 30000);
}

TEST_F(PowerPageTest, OrdinaryModeClearsThePanelsAndTheNextPowerDrawReloadsTheHistory)
{
    launch();
    for (int i = 0; i < 5; ++i)
        sample(i, 0, 10);
    hub->setChartMode(0);
    page->setInFront(false);  // as the visualization page does on entering in chart mode 0
    page->drawGraph();
    EXPECT_EQ(chart(0)->graph()->getSeries(kBattery)->getPointCount(), 0);
    EXPECT_TRUE(CWPowerVisualizationChart::isHistoryReloadPending());
    hub->setChartMode(1);
    page->setInFront(true);
    page->drawGraph();
    EXPECT_EQ(chart(0)->graph()->getSeries(kBattery)->getPointCount(), 5);
    EXPECT_FALSE(CWPowerVisualizationChart::isHistoryReloadPending());
}

TEST_F(PowerPageTest, AMovedTimelineReloadsThePanelsOntoIt)
{
    launch();
    daq()->setTimelineLimitForTest(700000);
    for (int i = 0; i < 8000; ++i) {
        sample(i % 50, 0, 60);
        if (i % 1000 == 0)
            page->drawGraph();
    }
    page->drawGraph();
    daq()->setTimelineLimitForTest(ChartPowerDAQThread::kTimelineLimitMs);
    ASSERT_GE(daq()->getTimelineEpoch(), 1);
    const ChartSeries* s = chart(0)->graph()->getSeries(kBattery);
    ASSERT_GT(s->getPointCount(), 0);
    daq()->lockHistory();
    const QList<ChartPoint> history = daq()->values().value(kBattery);
    daq()->unlockHistory();
    // The panel holds the thread's points on the moved timeline, in order.
    EXPECT_EQ(s->getPoint(s->getPointCount() - 1).timeMs, history.last().timeMs);
    EXPECT_EQ(chart(0)->getEndTime(), history.last().timeMs);
    for (int i = 1; i < s->getPointCount(); ++i) {
        ASSERT_EQ(s->getPoint(i).timeMs - s->getPoint(i - 1).timeMs, 100) << i;
    }
}

TEST_F(PowerPageTest, APanelLeavesTheThreadsListsAloneWithoutNewPointsAndTakesOnlyItsOwnKeys)
{
    launch();
    openRowMenu(0, kAlternator);
    fragment()->moveToPrevChart();  // kAlternator on the min/max panel
    // Only the min/max panel's key has new points: the value panel's selected
    // signal has none, so it takes nothing and the thread keeps every list.
    hub->setValue(kAlternator, 7.0);
    daq()->lockNewPoints();
    daq()->newValues()[kAlternator].append(ChartPoint{0, 7.0});
    daq()->newMinValues()[kAlternator].append(ChartPoint{0, 6.0});
    daq()->newMaxValues()[kAlternator].append(ChartPoint{0, 8.0});
    daq()->unlockNewPoints();
    chart(0)->drawPowerData(false);
    EXPECT_EQ(daq()->newValues().value(kAlternator).size(), 1);
    EXPECT_EQ(chart(0)->graph()->getSeries(kBattery)->getPointCount(), 0);
    // The min/max panel takes its own key's points and leaves the others'.
    sample(1.0, 0.5, 1.5);
    chart(1)->drawPowerData(true);
    EXPECT_TRUE(daq()->newValues().value(kAlternator).isEmpty());
    EXPECT_EQ(daq()->newValues().value(kBattery).size(), 1);
    EXPECT_EQ(chart(1)->graph()->getSeries(kAlternator)->getPointCount(), 2);
}

TEST_F(PowerPageTest, PlayRebuildsFromTheHistoryWithoutAppendingItsPointsTwice)
{
    launch();
    page->togglePausePlay(false);
    for (int i = 0; i < 50; ++i)
        sample(i, 0, 100);  // new points pile up while nothing draws
    page->togglePausePlay(true);
    page->drawGraph();
    const ChartSeries* s = chart(0)->graph()->getSeries(kBattery);
    ASSERT_EQ(s->getPointCount(), 50);
    for (int i = 1; i < s->getPointCount(); ++i) {
        ASSERT_EQ(s->getPoint(i).timeMs - s->getPoint(i - 1).timeMs, 100) << i;
    }
    sample(50, 0, 100);
    page->drawGraph();
    EXPECT_EQ(chart(0)->graph()->getSeries(kBattery)->getPointCount(), 51);
}

// A panel rebuilt from a history of values alone holds those points, each
// key its own list (a key the history lacks is added to it, empty), without
// a band: as one rebuilt from values and extremes without its band.
TEST_F(PowerPageTest, APanelRebuiltFromValuesAloneHoldsThemWithoutABand)
{
    launch();
    sample(1.0, 0.5, 2.0);  // drawn, then replaced by the rebuild
    page->drawGraph();
    const QList<ChartPoint> battery{{100, 7.0}, {200, 8.0}};
    const QList<ChartPoint> alternator{{100, 1.0}};
    // A list of points as (time, value) pairs.
    const auto pairs = [](const QList<ChartPoint>& points) {
        QList<QPair<qint32, double>> out;
        for (const ChartPoint& p : points)
            out << qMakePair(p.timeMs, p.value);
        return out;
    };
    const auto seriesPoints = [this, &pairs](int key) {
        const ChartSeries* series = chart(0)->graph()->getSeries(key);
        QList<ChartPoint> points;
        for (int i = 0; i < series->getPointCount(); ++i)
            points << series->getPoint(i);
        return pairs(points);
    };
    for (const bool extremesToo : {false, true}) {
        SCOPED_TRACE(extremesToo ? "values and extremes, no band" : "values alone");
        QMap<int, QList<ChartPoint>> values{{kBattery, battery}, {kAlternator, alternator}};
        QMap<int, QList<ChartPoint>> mins{{kBattery, battery}, {kAlternator, alternator}};
        QMap<int, QList<ChartPoint>> maxs = mins;
        if (extremesToo)
            chart(0)->loadPowerHistory(values, mins, maxs, false);
        else
            chart(0)->loadValueHistory(values);
        EXPECT_EQ(seriesPoints(kBattery), pairs(battery));
        EXPECT_EQ(seriesPoints(kAlternator), pairs(alternator));
        EXPECT_TRUE(seriesPoints(kStatus).isEmpty());
        EXPECT_TRUE(values.contains(kStatus));
        EXPECT_EQ(chart(0)->graph()->getSeries(kBattery)->getMinMaxKey(), -1);
    }
}

TEST_F(PowerPageTest, SingleChartViewSwipesBetweenThePanels)
{
    launch();
    openRowMenu(0, kAlternator);
    fragment()->moveToPrevChart();
    ASSERT_EQ(fragment()->getSplitCount(), 1);
    page->toggleScreenMode(true);
    EXPECT_TRUE(chart(0)->isVisible());
    EXPECT_FALSE(chart(1)->isVisible());
    EXPECT_EQ(chart(0)->geometry(), QRect(0, 0, 1024, 480));
    struct Swipe {
        int dy;  // press y minus release y
        int shown;
    };
    const Swipe swipes[] = {{149, 0}, {150, 1}, {150, 0}, {-150, 1}};
    for (const Swipe& swipe : swipes) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(500, 300), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(500, 300 - swipe.dy), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        fragment()->mousePressEvent(&press);
        fragment()->mouseReleaseEvent(&release);
        EXPECT_EQ(fragment()->getFullScreenIndex(), swipe.shown) << swipe.dy;
        EXPECT_TRUE(chart(swipe.shown)->isVisible()) << swipe.dy;
        EXPECT_FALSE(chart(1 - swipe.shown)->isVisible()) << swipe.dy;
    }
    page->toggleScreenMode(false);
    EXPECT_TRUE(chart(0)->isVisible() && chart(1)->isVisible());
    EXPECT_EQ(chart(1)->geometry(), QRect(0, 240, 1024, 240));
}

// The normal chart's preset (of the same name) has active triggers: the
// power chart's time bar is drawn as without them, ticks and labels, no rows.
TEST_F(PowerPageTest, TheNormalChartsTriggersLeaveThePowerTimeBarAlone)
{
    launch();
    for (int i = 0; i < 100; ++i)
        sample(12, 11, 13);
    page->drawGraph();
    const auto render = [this] {
        QImage image(page->timeAxis()->size(), QImage::Format_RGB32);
        page->timeAxis()->render(&image);
        return image;
    };
    const QImage without = render();
    hub->chart(ChartKind::Normal).setPresetName(QStringLiteral("PW"));
    STPresetTriggerSetting triggers;
    triggers.enabled = true;
    _STAlarmSetting alarm;
    alarm.enabled = true;
    alarm.expr.push(_ExprItem{2, 0, 0});
    triggers.events.insert(0, alarm);
    triggers.events.insert(1, alarm);
    hub->setAlarmPresetSetting(QStringLiteral("PW"), &triggers, false);
    ASSERT_EQ(hub->getAlarmEventList(), (QList<int>{0, 1}));
    EXPECT_EQ(render(), without);
    hub->setAlarmPresetSetting(QStringLiteral("PW"), nullptr, true);
    hub->chart(ChartKind::Normal).setPresetName(QString());
}

TEST_F(PowerPageTest, ThePowerPageReportsNoTriggersAndDisablingThemClearsTheMarks)
{
    launch();
    QSignalSpy reports(page, &CWPowerVisualizationChart::deliverTriggerData);
    page->setTriggerEnabled(true);
    EXPECT_TRUE(daq()->isTriggerEnabled());
    daq()->lockMarks();
    daq()->marks()[0].append(TriggerMark{100, true});
    daq()->unlockMarks();
    for (int i = 0; i < 5; ++i)
        sample(i, 0, 10);
    page->drawGraph();
    page->setTriggerEnabled(false);
    EXPECT_FALSE(daq()->isTriggerEnabled());
    EXPECT_TRUE(daq()->marks().isEmpty());
    EXPECT_TRUE(reports.isEmpty());
}

// The demo vehicle end to end: the prepared root's power description, the
// simulated power module's frames through the engine's receive path and
// live-view sender, over the real live-data link into the data hub, sampled
// by the acquisition thread onto the value and min/max panels. canmatrix
// decodes the same frame independently.
class DemoPowerTest : public PowerPageTest {
protected:
    static constexpr int kFirstLoadKey = DataManager::kFirstPwrKey;
    static const char* const kLoads[kDemoPowerLoads];

    void SetUp() override
    {
        PowerPageTest::SetUp();
        ASSERT_TRUE(demoRoot.isValid());
        QProcess prepare;
        prepare.start(QStringLiteral("bash"),
                      {QStringLiteral(ZAV_SOURCE_DIR "/scripts/prepare-root.sh"), demoRoot.path()});
        ASSERT_TRUE(prepare.waitForFinished(zav::test::kEventWaitMs));
        ASSERT_EQ(prepare.exitCode(), 0);
        demoDbc = demoRoot.path() + QStringLiteral("/home/orva/can_5.dat");
        ASSERT_EQ(DBCParser::getInstance()->InitParser(kDemoPowerChannel, demoDbc), 1);

        // The viewer's power preset of the four loads, as the preset page makes it.
        hub->chart(ChartKind::Power).clearSignalKeys();
        QMap<int, GraphInfo> graphs;
        const DbcMessage message =
            DBCParser::getInstance()->getDbcData(kDemoPowerChannel).value(QStringLiteral("PsmLoads1"));
        ASSERT_EQ(message.msgId, quint32(kDemoPowerMessageId));
        std::vector<MonitorSignalEntry> list;
        for (int i = 0; i < kDemoPowerLoads; ++i) {
            const int key = kFirstLoadKey + i;
            const DbcSignal sig = message.signalMap.value(QLatin1String(kLoads[i]));
            graphs.insert(key, graph(kLoads[i], "PsmLoads1", "A", sig.minimum, sig.maximum));
            hub->chart(ChartKind::Power).addSignalKey(key);
            list.push_back(
                {uint8_t(kDemoPowerChannel), uint32_t(kDemoPowerMessageId), "PsmLoads1", kLoads[i], uint8_t(key)});
        }
        hub->chart(ChartKind::Power).setPresetGraphInfo(QStringLiteral("PW"), graphs, false);

        // The engine's side: the power description and the viewer's power list.
        visual_reset();
        ASSERT_EQ(visual_dbc_load(kDemoPowerChannel, demoDbc.toLocal8Bit().constData()), 1);
        const std::vector<uint8_t> bytes = monitorSignalList_encode(list);
        ASSERT_EQ(visual_rcv_data_divided_sig(bytes.data(), bytes.size(), VISUAL_CMD_POWER_SIGNALS), kDemoPowerLoads);

        server = std::make_unique<TcpServer>(nullptr, 0, hub);
        ASSERT_TRUE(server->StartServer());
        engine.connectToHost(QHostAddress::LocalHost, server->serverPort());
        ASSERT_TRUE(engine.waitForConnected(zav::test::kEventWaitMs));
    }
    void TearDown() override
    {
        engine.disconnectFromHost();
        server.reset();
        visual_reset();
        mhCan_reset();
        PowerPageTest::TearDown();
    }

    // One frame of the simulated module through the engine to the viewer,
    // then one acquisition step once the reader has handled all the engine
    // wrote for it (a power value per load; counted after the hub took the
    // read); returns the frame.
    std::array<uint8_t, kPowerFrameBytes> sendFrame(int64_t n)
    {
        std::array<uint8_t, kPowerFrameBytes> frame{};
        CanSim_powerFrame(n, frame.data());
        mhCan_receiveFrame(CAN_INFO_POWER_FRAME, kDemoPowerChannel, kDemoPowerMessageId, kPowerFramePayloadBytes,
                           frame.data(), 0, 0);
        VISUAL_COMMAND_s command{};
        EXPECT_EQ(visual_popQueue(&command), 1);
        visual_process(int(engine.socketDescriptor()), &command);
        sentBytes += kDemoPowerLoads * (zav::visual::kHeaderBytes + zav::visual::kPwrSignalValueBytes);
        // Each frame depends on the one before: once a frame's wait ran out,
        // the later ones of the case only look, so that a failing case ends
        // after one limit.
        m_waitRanOut = !QTest::qWaitFor([&] { return server->bytesHandled() == sentBytes; },
                                        m_waitRanOut ? 0 : zav::test::kEventWaitMs);
        EXPECT_FALSE(m_waitRanOut) << server->bytesHandled() << " of " << sentBytes;
        EXPECT_EQ(hub->getValues().value(kFirstLoadKey, -1), load(frame, 0));
        daq()->tick();
        return frame;
    }
    static double load(const std::array<uint8_t, kPowerFrameBytes>& frame, int i)
    {
        const uint32_t raw = uint32_t(frame[4 * i]) | uint32_t(frame[4 * i + 1]) << 8 |
                             uint32_t(frame[4 * i + 2]) << 16 | uint32_t(frame[4 * i + 3]) << 24;
        return raw * 0.001;
    }
    static float table(const std::array<uint8_t, kPowerFrameBytes>& frame, int which, int i)
    {
        float v = 0;
        std::memcpy(&v, frame.data() + kPowerFramePayloadBytes * (1 + which) + 4 * i, sizeof v);
        return v;
    }
    // canmatrix's reading of the payload (the DBC standard writes an extended
    // identifier with bit 31 set; the device's description leaves it out).
    QMap<QString, double> canmatrixDecode(const std::array<uint8_t, kPowerFrameBytes>& frame)
    {
        QFile in(demoDbc);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray text = in.readAll();
        text.replace("BO_ 4097 ", "BO_ " + QByteArray::number(0x80000000u | quint32(kDemoPowerMessageId)) + ' ');
        const QString converted = demoRoot.path() + QStringLiteral("/power.dbc");
        QFile out(converted);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
        out.close();
        const QByteArray payload =
            QByteArray(reinterpret_cast<const char*>(frame.data()), kPowerFramePayloadBytes).toHex();
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys, canmatrix.formats\n"
                                     "db = canmatrix.formats.loadp_flat(sys.argv[1], import_type='dbc')\n"
                                     "f = db.frame_by_name('PsmLoads1')\n"
                                     "for k, v in f.decode(bytes.fromhex(sys.argv[2])).items():\n"
                                     "    print(k, float(v.phys_value))\n"),
                      converted, QString::fromLatin1(payload)});
        EXPECT_TRUE(python.waitForFinished(zav::test::kEventWaitMs));
        QMap<QString, double> values;
        for (const QByteArray& line : python.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 2)
                values.insert(QString::fromLatin1(parts[0]), parts[1].toDouble());
        }
        return values;
    }

    QTemporaryDir demoRoot;
    QString demoDbc;
    std::unique_ptr<TcpServer> server;
    QTcpSocket engine;
    quint64 sentBytes = 0;      // written by the engine's sender so far
    bool m_waitRanOut = false;  // a frame's wait of this case ran out
};

const char* const DemoPowerTest::kLoads[kDemoPowerLoads] = {"Blower", "HeadLamp", "RearDefog", "SeatHeater"};

TEST_F(DemoPowerTest, DemoPowerFramesReachTheValueAndMinMaxPanels)
{
    // The chart's keys start at 0, as the prepared power chart's values do.
    for (int i = 0; i < kDemoPowerLoads; ++i)
        hub->setValue(kFirstLoadKey + i, 0.0);
    launch();
    std::array<uint8_t, kPowerFrameBytes> last{};
    for (int64_t n = 0; n < 3; ++n)
        last = sendFrame(n);
    page->drawGraph();
    for (int i = 0; i < kDemoPowerLoads; ++i) {
        SCOPED_TRACE(kLoads[i]);
        const ChartSeries* s = chart(0)->graph()->getSeries(kFirstLoadKey + i);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->getPointCount(), 3);
        EXPECT_DOUBLE_EQ(s->getPoint(2).value, load(last, i));
    }
    const QMap<QString, double> independent = canmatrixDecode(last);
    ASSERT_EQ(independent.size(), kDemoPowerLoads);
    for (int i = 0; i < kDemoPowerLoads; ++i)
        EXPECT_NEAR(chart(0)->graph()->getSeries(kFirstLoadKey + i)->getPoint(2).value,
                    independent.value(QLatin1String(kLoads[i])), 1e-9)
            << kLoads[i];

    // The blower on the min/max panel carries the module's band.
    const int blower = kFirstLoadKey + 1;
    openRowMenu(0, blower);
    EXPECT_TRUE(menuButton("btnPrev")->isEnabled());  // a load message on the power channel
    menuButton("btnPrev")->click();
    ASSERT_EQ(chart(1)->getSignalKeys(), QList<int>{blower});
    last = sendFrame(3);
    page->drawGraph();
    const ChartSeries* band = chart(1)->graph()->getSeries(blower);
    ASSERT_EQ(band->getPointCount(), 4);
    EXPECT_EQ(band->getMinMaxKey(), blower);
    EXPECT_FLOAT_EQ(float(band->getMinPoints()[3].value), table(last, 0, 1));
    EXPECT_FLOAT_EQ(float(band->getMaxPoints()[3].value), table(last, 1, 1));
    EXPECT_DOUBLE_EQ(band->getPoint(3).value, load(last, 1));
    EXPECT_LT(band->getMinPoints()[3].value, band->getPoint(3).value);
    EXPECT_GT(band->getMaxPoints()[3].value, band->getPoint(3).value);
}

}  // namespace
