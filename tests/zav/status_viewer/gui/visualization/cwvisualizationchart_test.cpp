// The normal chart page with its fragment and panels, on a real data hub,
// layout file and the process's acquisition thread stepped by hand.

#include "datahub/obd2pidtable.h"
#include "gui/chartLib/chartdaqthread.h"
#include "gui/chartLib/menus/cwchartmenupopup.h"
#include "gui/chartLib/cwgraph.h"
#include "gui/chartLib/cwtimeaxisscrollbar.h"
#include "gui/chartLib/cwvalueaxis.h"
#include "gui/chartLib/menus/cwvalueaxispressedpopup.h"
#include "gui/controls/cwlistwidget.h"
#include "gui/visualization/cwchart.h"
#include "gui/visualization/cwrawdataonlyitem.h"
#include "gui/visualization/cwrawdatapanelitem.h"
#include "gui/visualization/cwvisualizationchart.h"
#include "gui/visualization/cwvisualizationchartfragment.h"
#include "gui/visualization/presetmanagedata.h"
#include "viz_test_fixture.h"

#include "gui/images/widgets/widgetresources.h"

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTranslator>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

namespace {

constexpr int kSpeed = 0;
constexpr int kCoolant = 1;
constexpr int kThrottle = 2;
constexpr int kGear = 13;

// An enabled alarm "key > threshold" whose edge mode is edgeMode (0 once
// when it becomes true, 2 on every change, 3 on every tick it holds).
_STAlarmSetting alarmAbove(int key, const char* threshold, int edgeMode)
{
    _STAlarmSetting event;
    event.enabled = true;
    event.edgeMode = edgeMode;
    event.expr.push({2, key, 0});
    event.expr.push({1, QStringLiteral(">"), 0});
    event.expr.push({3, QString::fromLatin1(threshold), 0});
    return event;
}

class ChartPageTest : public viztest::VizTest {
protected:
    void SetUp() override
    {
        VizTest::SetUp();
        daq()->reset();
        hub->setPresetName(QStringLiteral("P"));
        QMap<int, GraphInfo> graphs;
        graphs.insert(kSpeed, graph("EngineSpeed", "EEC1", "rpm", 0, 8000));
        graphs.insert(kCoolant, graph("coolant", "ET1", "C", -40, 120));
        graphs.insert(kThrottle, graph("Throttle", "EEC2", "%", 0, 100));
        graphs.insert(kGear, graph("Gear", "ETC2", "", 0, 0));
        hub->setPresetGraphInfo(QStringLiteral("P"), graphs, false);
        for (int key : {kSpeed, kCoolant, kThrottle, kGear})
            hub->addChartSignalKey(key);
        ChartLayout layout;
        layout.insert(0, {kSpeed, kCoolant});
        layout.insert(2, {kThrottle});
        hub->chart(ChartKind::Normal).setLayoutTypeInfo(QStringLiteral("P"), EN_LAYOUT_CURRENT, layout, false);

        page = new CWVisualizationChart(&host);
        page->setGeometry(0, 0, 1024, 560);
        page->setClock([this] { return clockMs; });
        page->setBeeper([this] { ++beeps; });
        host.show();
    }
    // Event 3 is a level alarm (it fires on every tick its expression
    // holds), EngineSpeed > 100; the chart runs, EngineSpeed is 1500.
    void launchWithSpeedAboveALevelAlarm()
    {
        _STAlarmSetting event = alarmAbove(kSpeed, "100", 3);
        hub->setAlarmEventSetting(3, &event, false);
        hub->setAlarmEnabled(true);
        launch();
        daq()->setTriggerEnabled(true);
        hub->setValue(kSpeed, 1500);
    }
    void TearDown() override
    {
        page->initialize();
        daq()->reset();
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
    static ChartDAQThread* daq() { return ChartDAQThread::getInstance(); }
    void launch()
    {
        page->initialize();
        page->initFragment();
        page->startDrawing();
    }
    CWChart* chart(int i) const { return page->fragment()->chart(i); }
    QStringList rowNames(int i) const
    {
        QStringList names;
        for (CWRawDataPanelItem* item : chart(i)->rawDataItems())
            names << item->getName();
        return names;
    }

    widgettest::Host host;
    CWVisualizationChart* page = nullptr;
    qint64 clockMs = 0;
    int beeps = 0;
};


TEST_F(ChartPageTest, LayoutGivesThreePanelsWithAxesRowsAndColours)
{
    QSignalSpy charts(page->fragment(), &CWVisualizationChartFragment::nmrChartChanged);
    launch();
    ASSERT_EQ(charts.size(), 1);
    EXPECT_EQ(charts.first().at(0).toInt(), 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(chart(i)->isVisible()) << i;
        EXPECT_EQ(chart(i)->geometry(), QRect(0, 160 * i, 1024, 160)) << i;
    }
    EXPECT_EQ(chart(0)->getSignalKeys(), (QList<int>{kSpeed, kCoolant}));
    EXPECT_TRUE(chart(1)->getSignalKeys().isEmpty());
    EXPECT_EQ(chart(2)->getSignalKeys(), QList<int>{kThrottle});
    // Rows in lower-cased name order; the first signal added is selected.
    EXPECT_EQ(rowNames(0), (QStringList{QStringLiteral("coolant"), QStringLiteral("EngineSpeed")}));
    EXPECT_EQ(chart(0)->getSelectedKey(), kSpeed);
    EXPECT_EQ(chart(0)->visibleAxis(0)->getKey(), kSpeed);
    EXPECT_TRUE(chart(0)->visibleAxis(0)->isSelected());
    EXPECT_EQ(chart(0)->visibleAxis(1)->getKey(), kCoolant);
    EXPECT_EQ(chart(0)->graph()->getSeries(kCoolant)->getLineColor(), QColor(176, 176, 17));
    EXPECT_EQ(chart(0)->graph()->getSeries(kSpeed)->getSelectedLineColor(), QColor(255, 0, 0));
    // Split count 2 halves the steps: range / 2 and / 4 (no points yet: the signal's range).
    page->updateValueAxis();
    EXPECT_DOUBLE_EQ(chart(2)->visibleAxis(0)->getDisplayMax(), 100);
    EXPECT_DOUBLE_EQ(chart(2)->visibleAxis(0)->getMajorStep(), 50);
    EXPECT_DOUBLE_EQ(chart(2)->visibleAxis(0)->getMinorStep(), 25);

    // The rendered panel: the selected signal's row is drawn in its blue.
    QImage shot(page->size(), QImage::Format_RGB32);
    page->render(&shot);
    const QPoint speedRow = chart(0)->rawDataItem(kSpeed)->mapTo(page, QPoint(2, 2));
    EXPECT_EQ(QColor(shot.pixel(speedRow)), QColor(0, 43, 226));
    const QPoint coolantRow = chart(0)->rawDataItem(kCoolant)->mapTo(page, QPoint(2, 2));
    EXPECT_EQ(QColor(shot.pixel(coolantRow)), QColor(205, 212, 239));
}

TEST_F(ChartPageTest, EmptyLayoutPutsEverySignalOnTheFirstPanelAndStoresIt)
{
    hub->chart(ChartKind::Normal).setLayoutTypeInfo(QStringLiteral("P"), EN_LAYOUT_CURRENT, ChartLayout(), false);
    launch();
    EXPECT_EQ(chart(0)->getSignalKeys(), (QList<int>{kSpeed, kCoolant, kThrottle, kGear}));
    EXPECT_FALSE(chart(1)->isVisible());
    const ChartLayout stored = storedLayout(ChartKind::Normal);
    EXPECT_EQ(stored.value(0), (QList<int>{kSpeed, kCoolant, kThrottle, kGear}));
    EXPECT_TRUE(stored.value(1).isEmpty());
    // Four signals: three axes; the fourth takes axis 1 when its row is chosen.
    EXPECT_EQ(chart(0)->visibleAxis(2)->getKey(), kThrottle);
    EXPECT_TRUE(chart(0)->isAutoScaleOnly(kGear));
    EXPECT_EQ(chart(0)->rawDataItem(kGear)->getBarState(), CWRawDataPanelItem::BAR_NONE);
    const int gearRow = chart(0)->rawDataItems().indexOf(chart(0)->rawDataItem(kGear));
    chart(0)->rawDataSelected(chart(0)->rawDataList()->item(gearRow));
    EXPECT_EQ(chart(0)->getSelectedKey(), kGear);
    EXPECT_EQ(chart(0)->visibleAxis(0)->getKey(), kGear);
    EXPECT_EQ(chart(0)->visibleAxis(2)->getKey(), kCoolant);
}

TEST_F(ChartPageTest, DamagedLayoutEntriesAreSkipped)
{
    ChartLayout layout;
    layout.insert(0, {kSpeed, 77, kSpeed});  // a key without settings, a duplicate
    layout.insert(5, {kCoolant});            // no such panel
    layout.insert(-1, {kThrottle});
    hub->chart(ChartKind::Normal).setLayoutTypeInfo(QStringLiteral("P"), EN_LAYOUT_CURRENT, layout, false);
    QSignalSpy charts(page->fragment(), &CWVisualizationChartFragment::nmrChartChanged);
    launch();
    EXPECT_EQ(chart(0)->getSignalKeys(), QList<int>{kSpeed});
    ASSERT_EQ(charts.size(), 1);
    EXPECT_EQ(charts.first().at(0).toInt(), 0);
}

TEST_F(ChartPageTest, AcquiredPointsReachTheSeriesOnDrawAndOnPlay)
{
    launch();
    hub->setValue(kSpeed, 1500);
    hub->setValue(kThrottle, 42);
    for (int i = 0; i < 25; ++i)
        daq()->tick();
    page->drawGraph();
    ChartSeries* speed = chart(0)->graph()->getSeries(kSpeed);
    ASSERT_EQ(speed->getPointCount(), 25);
    EXPECT_EQ(speed->getPoint(24).value, 1500);
    EXPECT_EQ(chart(2)->graph()->getSeries(kThrottle)->getPointCount(), 25);
    EXPECT_EQ(chart(0)->getEndTime(), speed->getPoint(24).timeMs);
    EXPECT_EQ(page->timeAxis()->maximum(), chart(0)->getMaxTime() - 30000);

    // Pause: scrolling on, cross-hair mode; play reloads the whole history.
    auto* play = page->findChild<QCheckBox*>(QStringLiteral("chkPlay"));
    play->click();
    EXPECT_FALSE(play->isChecked());
    EXPECT_TRUE(page->timeAxis()->isScrollEnabled());
    EXPECT_FALSE(page->isDrawing());
    chart(0)->clearSeriesPoints();
    play->click();
    EXPECT_TRUE(page->isDrawing());
    EXPECT_EQ(chart(0)->graph()->getSeries(kSpeed)->getPointCount(), 25);
}

TEST_F(ChartPageTest, TimeScaleAndDrawIntervalTables)
{
    launch();
    auto* label = page->findChild<QLabel*>(QStringLiteral("labTime"));
    EXPECT_TRUE(label->text().contains(QStringLiteral(">30<")));
    EXPECT_TRUE(label->text().contains(QStringLiteral("SEC")));
    const int spans[] = {60000, 120000, 180000, 300000, 10000, 30000};
    for (int span : spans) {
        page->btnTimeScaleClicked();
        EXPECT_EQ(chart(0)->getTimeSpan(), span);
    }
    page->changeTimeScale(2);
    EXPECT_TRUE(label->text().contains(QStringLiteral(">1<")));
    EXPECT_TRUE(label->text().contains(QStringLiteral("MIN")));

    // Draw intervals by recorded signal count (4 recorded here).
    daq()->tick();
    const int fewSignals[] = {100, 200, 200, 300, 400, 500};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(page->getDrawInterval(i), fewSignals[i]) << i;
    EXPECT_EQ(page->getDrawInterval(6), -1);
    EXPECT_EQ(page->getDrawInterval(-1), -1);
}

TEST_F(ChartPageTest, MenuTimeScaleIsKeptForTheDialAndThePausedScroll)
{
    launch();
    hub->setValue(kSpeed, 1);
    for (int i = 0; i < 50; ++i)
        daq()->tick();
    page->drawGraph();
    emit page->menuPopup()->changeTimeScale(5);
    EXPECT_EQ(page->timeScaleIndex(), 5);
    EXPECT_EQ(chart(0)->getTimeSpan(), 300000);
    page->findChild<QCheckBox*>(QStringLiteral("chkPlay"))->click();  // pause
    page->scrollMoved(1000);
    EXPECT_EQ(chart(0)->getEndTime(), 301000);
    page->btnTimeScaleClicked();
    EXPECT_EQ(page->timeScaleIndex(), 0);
}

TEST_F(ChartPageTest, SplitMoveSaveAndReloadLayout)
{
    launch();
    QSignalSpy charts(page->fragment(), &CWVisualizationChartFragment::nmrChartChanged);
    // Move EngineSpeed to chart 3 through its row menu.
    CWRawDataPanelItem* row = chart(0)->rawDataItem(kSpeed);
    page->fragment()->showRawPanelMenuBtns(row, chart(0));
    page->fragment()->moveToNextChart();
    EXPECT_EQ(chart(0)->getSignalKeys(), QList<int>{kCoolant});
    EXPECT_EQ(chart(2)->getSignalKeys(), (QList<int>{kSpeed, kThrottle}));
    EXPECT_EQ(chart(0)->getSelectedKey(), kCoolant);
    EXPECT_EQ(storedLayout(ChartKind::Normal).value(2), (QList<int>{kSpeed, kThrottle}));
    page->updateLayoutInfo(2, true);

    // Rearrange, then load layout 2 back.
    page->fragment()->showRawPanelMenuBtns(chart(2)->rawDataItem(kThrottle), chart(2));
    page->fragment()->moveToPrevChart();
    EXPECT_EQ(chart(0)->getSignalKeys(), (QList<int>{kCoolant, kThrottle}));
    page->updateLayoutInfo(2, false);
    EXPECT_EQ(chart(0)->getSignalKeys(), QList<int>{kCoolant});
    EXPECT_EQ(chart(2)->getSignalKeys(), (QList<int>{kSpeed, kThrottle}));
    EXPECT_EQ(storedLayout(ChartKind::Normal), storedLayout(ChartKind::Normal, EN_LAYOUT_STORED_2));
    EXPECT_GE(charts.size(), 3);
    EXPECT_EQ(charts.last().at(0).toInt(), 2);

    // Remove the bottom chart: its signals go to the first one.
    page->fragment()->showGraphMenuBtns(QPoint(10, 10), chart(2));
    page->fragment()->removeChart();
    EXPECT_EQ(page->fragment()->getSplitCount(), 1);
    EXPECT_EQ(chart(0)->getSignalKeys(), (QList<int>{kSpeed, kCoolant, kThrottle}));
    EXPECT_EQ(QDir(appDir).entryList({QStringLiteral("*.xml")}).contains(QStringLiteral("presetLayout.xml")), true);
}

// The sequence that cut an axis label: a trigger set on EngineSpeed, a
// chart of EngineSpeed (and the coolant beside it) on one panel, and the
// engine speed held at 2240.25 rpm, either from the first sample (its frame
// arrived before the first tick) or for ten minutes after a start-up zero
// (the zero's minute leaves the automatic range). The axis then spans
// 2239.25 .. 2241.25 with a label every 0.25: its labels must still be
// whole (nothing cut at the strip's left edge, where "2239.25" lost its
// "2") and at the label size (digits at least 8 px tall).
TEST_F(ChartPageTest, AConstantSignalsAxisKeepsItsLabelsWholeAtTheirSize)
{
    _STAlarmSetting event = alarmAbove(kSpeed, "1000", 0);
    hub->setAlarmEventSetting(0, &event, false);
    hub->setAlarmEnabled(true);
    ChartLayout layout;
    layout.insert(0, {kSpeed, kCoolant});
    hub->chart(ChartKind::Normal).setLayoutTypeInfo(QStringLiteral("P"), EN_LAYOUT_CURRENT, layout, false);

    struct Case {
        const char* name;
        bool startsAtZero;
        int ticks;
    };
    const Case kCases[] = {
        {"held from the first sample", false, 60},
        {"held ten minutes after a start-up zero", true, 6100},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        launch();
        page->setTriggerEnabled(true);
        hub->setValue(kSpeed, c.startsAtZero ? 0 : 2240.25);
        hub->setValue(kCoolant, 88);
        daq()->tick();
        hub->setValue(kSpeed, 2240.25);
        for (int i = 1; i < c.ticks; ++i) {
            daq()->tick();
            if (i % 20 == 0)
                page->drawGraph();  // the draw timer
        }
        page->drawGraph();
        page->updateValueAxis();  // the 500 ms axis timer
        CWValueAxis* speedAxis = chart(0)->visibleAxis(0);
        ASSERT_EQ(speedAxis->getKey(), kSpeed);
        EXPECT_DOUBLE_EQ(speedAxis->getDisplayMin(), 2239.25);
        EXPECT_DOUBLE_EQ(speedAxis->getDisplayMax(), 2241.25);
        for (int strip = 0; strip < 2; ++strip) {
            const viztest::StripInk ink = viztest::stripInk(chart(0)->visibleAxis(strip));
            EXPECT_TRUE(ink.any) << "strip " << strip;
            EXPECT_FALSE(ink.atLeftEdge) << "strip " << strip;
            for (int height : ink.runHeights)
                EXPECT_GE(height, 8) << "strip " << strip;
        }
        page->setTriggerEnabled(false);
    }
}

// A strip that shows no signal shows no number: neither the lone 0 of a
// strip that never had one, nor the scale of a signal that left it, nor a
// cross-hair value.
TEST_F(ChartPageTest, StripsWithoutASignalShowNoNumbers)
{
    launch();
    hub->setValue(kSpeed, 1200);
    hub->setValue(kCoolant, 80);
    for (int i = 0; i < 5; ++i)
        daq()->tick();
    page->drawGraph();
    page->updateValueAxis();
    EXPECT_TRUE(viztest::stripInk(chart(0)->visibleAxis(1)).any);  // the coolant's scale
    EXPECT_FALSE(viztest::stripInk(chart(0)->visibleAxis(2)).any);
    for (int strip = 0; strip < 3; ++strip)
        EXPECT_FALSE(viztest::stripInk(chart(1)->visibleAxis(strip)).any) << strip;

    // The coolant leaves panel 0: its strip is empty again.
    page->fragment()->showRawPanelMenuBtns(chart(0)->rawDataItem(kCoolant), chart(0));
    page->fragment()->moveToPrevChart();
    ASSERT_EQ(chart(0)->getSignalKeys(), QList<int>{kSpeed});
    page->updateValueAxis();
    EXPECT_TRUE(viztest::stripInk(chart(0)->visibleAxis(0)).any);
    EXPECT_FALSE(viztest::stripInk(chart(0)->visibleAxis(1)).any);
    EXPECT_FALSE(chart(0)->stripShowsSignal(1));

    // A cross-hair shows values only on the strips of signals.
    page->fragment()->setCrossHairMode(true);
    chart(0)->setCrossHairPos(100);
    EXPECT_TRUE(chart(0)->visibleAxis(0)->isCrossHairVisible());
    EXPECT_FALSE(chart(0)->visibleAxis(1)->isCrossHairVisible());
    EXPECT_FALSE(chart(0)->visibleAxis(2)->isCrossHairVisible());
    EXPECT_FALSE(viztest::stripInk(chart(0)->visibleAxis(2)).any);
}

TEST_F(ChartPageTest, MovedSignalKeepsItsPoints)
{
    launch();
    hub->setValue(kSpeed, 10);
    for (int i = 0; i < 5; ++i)
        daq()->tick();
    page->drawGraph();
    page->fragment()->showRawPanelMenuBtns(chart(0)->rawDataItem(kSpeed), chart(0));
    page->fragment()->moveToPrevChart();  // panel 0 -> panel 1
    ASSERT_TRUE(chart(1)->graph()->hasSeries(kSpeed));
    EXPECT_EQ(chart(1)->graph()->getSeries(kSpeed)->getPointCount(), 5);
    EXPECT_FALSE(chart(0)->graph()->hasSeries(kSpeed));
}

TEST_F(ChartPageTest, ViewModesAndFullScreen)
{
    launch();
    page->toggleViewMode(VIEW_MODE_GRAPH);
    EXPECT_EQ(page->timeAxis()->width(), 905);
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("panButtons"))->isVisible());
    page->toggleViewMode(VIEW_MODE_RAW_DATA);
    EXPECT_EQ(page->timeAxis()->width(), 694);
    EXPECT_TRUE(page->fragment()->isRawDataOnlyVisible());
    // The rows of the panels' selected signals are selected.
    EXPECT_TRUE(page->fragment()->rawDataOnlyItem(kSpeed)->isSelected());
    EXPECT_FALSE(page->fragment()->rawDataOnlyItem(kCoolant)->isSelected());
    EXPECT_TRUE(page->fragment()->rawDataOnlyItem(kThrottle)->isSelected());
    hub->setValue(kCoolant, 88.5);
    page->dataAcquired({});
    EXPECT_EQ(page->fragment()->rawDataOnlyItem(kCoolant)->valueText(), QStringLiteral("88.5"));
    page->toggleViewMode(VIEW_MODE_DEFAULT);
    EXPECT_FALSE(page->fragment()->isRawDataOnlyVisible());

    page->toggleScreenMode(true);
    EXPECT_EQ(chart(0)->height(), 480);
    EXPECT_FALSE(chart(2)->isVisible());
    page->toggleScreenMode(false);
    EXPECT_EQ(chart(2)->geometry(), QRect(0, 320, 1024, 160));
}

TEST_F(ChartPageTest, FiredTriggerGivesToastReportBeepAndLog)
{
    _STAlarmSetting event = alarmAbove(kSpeed, "100", 2);
    event.beep = true;
    event.durationUnit = 1;
    event.durationVal = 2;
    hub->setAlarmEventSetting(3, &event, false);
    hub->setAlarmEnabled(true);
    launch();

    QSignalSpy toast(ORVA::getInstance(), &ORVA::showPopupToast);
    QSignalSpy report(page, &CWVisualizationChart::deliverTriggerData);
    QSignalSpy capture(page, &CWVisualizationChart::captureRequest);
    clockMs = 6000;
    page->dataAcquired({3});
    ASSERT_EQ(toast.size(), 1);
    EXPECT_EQ(toast.first().at(0).toString(),
              QStringLiteral("No.3\nEdge : OnChange, Duration : 2sec\n EngineSpeed > 100"));
    ASSERT_EQ(report.size(), 1);
    EXPECT_EQ(report.first().at(0).value<quint8>(), 3);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(capture.size(), 1);
    EXPECT_TRUE(page->pendingTriggerLog().endsWith(QStringLiteral(",3,2,2000, EngineSpeed > 100\n")));

    // Switch off: no beep; within 5 s no second screenshot.
    hub->setAlarmEnabled(false);
    clockMs = 7000;
    page->dataAcquired({3});
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(capture.size(), 1);

    // An earlier run's file is never replaced; 60 s after the first event the lines are written.
    const QString dir = CWVisualizationChart::triggerLogDir();
    QDir().mkpath(dir);
    QFile old(dir + QStringLiteral("/windows_sound_0_TRIGGER.trg"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("earlier run\n");
    old.close();
    clockMs = 6000 + 60001;
    page->dataAcquired({});
    EXPECT_TRUE(page->pendingTriggerLog().isEmpty());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("earlier run\n"));
    old.close();
    const QStringList logs = QDir(dir).entryList({QStringLiteral("*_TRIGGER.trg")}, QDir::Files, QDir::Name);
    ASSERT_EQ(logs.size(), 2);
    QFile written(dir + QLatin1Char('/') + logs.last());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().count('\n'), 2);
}

TEST_F(ChartPageTest, DrawMovesThePendingTriggerMarksToTheTimeAxis)
{
    launchWithSpeedAboveALevelAlarm();
    for (int i = 0; i < 3; ++i)
        daq()->tick();

    page->drawGraph();
    const QList<TriggerMark> drawn = page->timeAxis()->triggerMarks().value(3);
    ASSERT_EQ(drawn.size(), 3);
    EXPECT_EQ(drawn.last().timeMs, 2 * ChartDAQThread::kTickMs);
    EXPECT_TRUE(drawn.last().state);
    daq()->lockLiveTriggerMarks();
    const bool pendingLeft = !daq()->getLiveTriggerMarks().isEmpty();
    daq()->unlockLiveTriggerMarks();
    EXPECT_FALSE(pendingLeft);

    // The next draw adds only what was recorded since.
    daq()->tick();
    page->drawGraph();
    EXPECT_EQ(page->timeAxis()->triggerMarks().value(3).size(), 4);
}

TEST_F(ChartPageTest, MarksOfATimeBehindTheOtherChartAreOnTheTimeAxisOnceWhenItComesBack)
{
    launchWithSpeedAboveALevelAlarm();
    daq()->tick();
    page->drawGraph();
    ASSERT_EQ(page->timeAxis()->triggerMarks().value(3).size(), 1);

    // The power chart in front: the alarm goes on firing behind it.
    page->setInFront(false);
    page->drawGraph();
    for (int i = 0; i < 5; ++i)
        daq()->tick();
    page->drawGraph();

    page->setInFront(true);
    page->drawGraph();
    const QList<TriggerMark> drawn = page->timeAxis()->triggerMarks().value(3);
    ASSERT_EQ(drawn.size(), 6);
    for (int i = 0; i < drawn.size(); ++i)
        EXPECT_EQ(drawn.at(i).timeMs, i * ChartDAQThread::kTickMs) << i;

    // Back live: the next tick's mark is added once.
    daq()->tick();
    page->drawGraph();
    EXPECT_EQ(page->timeAxis()->triggerMarks().value(3).size(), 7);
}

TEST_F(ChartPageTest, TriggerLogQuotesFieldsThatWouldBreakItsLines)
{
    EXPECT_EQ(CWVisualizationChart::csvField(QStringLiteral(" a > 1")), QStringLiteral(" a > 1"));
    EXPECT_EQ(CWVisualizationChart::csvField(QStringLiteral(" a,b")), QStringLiteral("\" a,b\""));
    EXPECT_EQ(CWVisualizationChart::csvField(QStringLiteral("x\"y\nz")), QStringLiteral("\"x\"\"y z\""));
}

TEST_F(ChartPageTest, PendingLinesAreWrittenWhenThePageGoes)
{
    launch();
    page->dataAcquired({4});
    ASSERT_FALSE(page->pendingTriggerLog().isEmpty());
    delete page;
    page = nullptr;
    const QStringList logs =
        QDir(CWVisualizationChart::triggerLogDir()).entryList({QStringLiteral("*_TRIGGER.trg")}, QDir::Files);
    EXPECT_EQ(logs.size(), 1);
    page = new CWVisualizationChart(&host);
}

// While the trigger log cannot be written (its folder is taken by a file),
// the lines of every firing wait; they stay within their limit, the oldest
// making room, and once the folder is back the lines kept reach the file.
TEST_F(ChartPageTest, PendingLinesStayWithinTheirLimitWhileTheFileCannotBeWritten)
{
    launch();
    const QString dir = CWVisualizationChart::triggerLogDir();
    QDir(dir).removeRecursively();
    QFile blocker(dir);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QList<int> everyEvent;  // the preset's and the policy's slots: 16 lines a step
    for (int n = 0; n < 16; ++n)
        everyEvent << n;
    zav::test::MessageCapture log;
    for (int step = 0; step < 1500; ++step) {  // two and a half minutes, 24,000 lines
        clockMs += ChartDAQThread::kTickMs;
        page->dataAcquired(everyEvent);
        ASSERT_LE(page->pendingTriggerLog().size(), CWVisualizationChart::kMaxPendingLogChars) << step;
    }
    const QString pending = page->pendingTriggerLog();
    EXPECT_GT(pending.size(), CWVisualizationChart::kMaxPendingLogChars / 2);
    const QRegularExpression wholeLine(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d,\\d+,0,0,\\n"));
    EXPECT_TRUE(wholeLine.match(pending).hasMatch()) << pending.left(60).toStdString();
    EXPECT_TRUE(pending.endsWith(QStringLiteral(",15,0,0,\n")));
    EXPECT_FALSE(log.lines().filter(QStringLiteral("oldest lines dropped")).isEmpty());

    ASSERT_TRUE(QFile::remove(dir));
    clockMs += CWVisualizationChart::kLogFlushMs + 1;
    page->dataAcquired({});
    EXPECT_TRUE(page->pendingTriggerLog().isEmpty());
    const QStringList logs = QDir(dir).entryList({QStringLiteral("*_TRIGGER.trg")}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    QFile written(dir + QLatin1Char('/') + logs.first());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()), pending);
}

// A policy trigger that fires while no chart runs: the acquisition reports
// only the ticks that fire, so nothing else wakes the page, and still its
// line reaches the file within the minute (shortened here).
TEST_F(ChartPageTest, APolicyTriggerIsWrittenWithinItsMinuteWithoutAChart)
{
    page->initialize();  // no chart: the acquisition is inactive
    ASSERT_FALSE(daq()->isActive());
    constexpr int kPolicyKey = 31;
    STPresetTriggerSetting policy;
    policy.enabled = true;
    policy.events.insert(9, alarmAbove(kPolicyKey, "0.5", 0));
    hub->loadPolicyAlarmInfo(policy);
    page->setLogFlushInterval(200);
    const QDir dir(CWVisualizationChart::triggerLogDir());
    const auto logs = [&dir] { return dir.entryList({QStringLiteral("*_TRIGGER.trg")}, QDir::Files); };
    const int before = logs().size();

    hub->setValue(kPolicyKey, 0);
    daq()->tick();
    hub->setValue(kPolicyKey, 1);
    daq()->tick();  // fires: the one report the page gets
    for (int i = 0; i < 5; ++i)
        daq()->tick();  // fire nothing: no report
    ASSERT_TRUE(zav::test::runEventsUntil([&] { return !page->pendingTriggerLog().isEmpty(); }));
    EXPECT_TRUE(zav::test::runEventsUntil([&] { return logs().size() == before + 1; }));
    EXPECT_TRUE(page->pendingTriggerLog().isEmpty());
    EXPECT_FALSE(page->isLogFlushPending());
    hub->loadPolicyAlarmInfo(STPresetTriggerSetting());
}

TEST_F(ChartPageTest, ThreadReportsReachTheSlotQueued)
{
    launch();
    QSignalSpy report(page, &CWVisualizationChart::deliverTriggerData);
    emit daq()->dataAcquired({9});
    EXPECT_EQ(report.size(), 0);  // queued
    QCoreApplication::processEvents();
    ASSERT_EQ(report.size(), 1);
    EXPECT_EQ(report.first().at(0).value<quint8>(), 9);
}

TEST_F(ChartPageTest, FullScreenSwipesAndItsMenuItem)
{
    launch();  // three panels
    auto* fullScreen = page->menuPopup()->findChild<QPushButton*>(QStringLiteral("btnFullScreen"));
    EXPECT_TRUE(fullScreen->isEnabled());
    page->toggleScreenMode(true);
    struct Swipe {
        int dy;  // press y - release y
        int shown;
    };
    // Up 200 on panel 0 shows the last panel; down 149 keeps it; down 150 goes on.
    const Swipe swipes[] = {{200, 2}, {-149, 2}, {-150, 0}, {-300, 1}};
    for (const Swipe& sw : swipes) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(500, 300), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(500, 300 - sw.dy), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        page->fragment()->mousePressEvent(&press);
        page->fragment()->mouseReleaseEvent(&release);
        EXPECT_EQ(page->fragment()->getFullScreenIndex(), sw.shown) << sw.dy;
        EXPECT_TRUE(chart(sw.shown)->isVisible()) << sw.dy;
        EXPECT_EQ(chart(sw.shown)->height(), 480) << sw.dy;
    }
    page->toggleScreenMode(false);
    page->fragment()->showGraphMenuBtns(QPoint(10, 10), chart(1));
    page->fragment()->removeChart();
    page->fragment()->showGraphMenuBtns(QPoint(10, 10), chart(1));
    page->fragment()->removeChart();
    EXPECT_EQ(page->fragment()->getSplitCount(), 0);
    EXPECT_FALSE(fullScreen->isEnabled());
}

TEST_F(ChartPageTest, BeepSwitchIsStoredWithThePreset)
{
    hub->setAlarmEnabled(true);
    launch();
    auto* beep = page->menuPopup()->findChild<QPushButton*>(QStringLiteral("btnSetBeep"));
    page->btnMenuClicked();
    EXPECT_EQ(beep->text(), QStringLiteral("Beep Off"));
    page->toggleBeepMode();
    page->btnMenuClicked();
    EXPECT_EQ(beep->text(), QStringLiteral("Beep On"));
    hub->clearAlarmInfo();
    hub->loadAlarmInfo();
    EXPECT_FALSE(hub->getAlarmSetting().enabled);
}

TEST_F(ChartPageTest, ValueAxisPopupActsOnThePressedSignal)
{
    launch();
    hub->setValue(kSpeed, 1000);
    daq()->tick();
    hub->setValue(kSpeed, 3000);
    daq()->tick();
    page->drawGraph();
    page->valueAxisPressed(QPoint(5, 100), kSpeed, chart(0));
    EXPECT_TRUE(page->valueAxisPopup()->isVisible());
    page->autoScale();  // off: the fixed range 0..8000
    EXPECT_FALSE(page->valueAxisPopup()->isVisible());
    EXPECT_FALSE(chart(0)->isAutoScale(kSpeed));
    EXPECT_DOUBLE_EQ(chart(0)->visibleAxis(0)->getDisplayMax(), 8000);
    page->valueAxisPressed(QPoint(5, 100), kSpeed, chart(0));
    page->scaleToFit();
    page->updateValueAxis();
    EXPECT_DOUBLE_EQ(chart(0)->visibleAxis(0)->getDisplayMin(), 1000);
    EXPECT_DOUBLE_EQ(chart(0)->visibleAxis(0)->getDisplayMax(), 3000);
    page->valueAxisPressed(QPoint(5, 100), kSpeed, chart(0));
    page->defaultScale();
    page->updateValueAxis();
    EXPECT_DOUBLE_EQ(chart(0)->visibleAxis(0)->getDisplayMax(), 8000);
    page->scaleUp();  // no target any more: nothing happens
    page->updateValueAxis();
    EXPECT_DOUBLE_EQ(chart(0)->visibleAxis(0)->getDisplayMax(), 8000);
}

// A module's latest entry of one channel (number from 1), as the live-data
// link brings it: the channel, the unit text, the value.
ExtModuleValue moduleEntry(int channel, const char* unit, float value)
{
    ExtModuleValue entry;
    entry.raw[0] = quint8(channel);
    std::memcpy(entry.raw.data() + zav::visual::kExtModuleUnitOffset, unit,
                std::min(zav::visual::kExtModuleUnitBytes, std::strlen(unit)));
    std::memcpy(entry.raw.data() + zav::visual::kExtModuleValueOffset, &value, sizeof value);
    return entry;
}

// A signal of an extension-module channel shows the unit its module sends
// with the channel's values (the preset holds none): at once when the module
// sent it before the launch, as soon as it comes when it comes later, and
// the new one when it changes; on its row, its raw-data-only row and its
// value axis.
TEST_F(ChartPageTest, ExtensionModuleRowsShowTheUnitTheirModuleSends)
{
    constexpr int kThermo = 0;  // channel 2 of module 31
    constexpr int kVolts = 1;   // channel 1 of module 32
    constexpr int kThermoModule = 31;
    constexpr int kAnalogModule = 32;
    const QString preset = QStringLiteral("M");
    QList<PresetInfo> records;
    for (const auto& [key, module, channel, name] :
         {std::tuple{kThermo, kThermoModule, 2, "Temp"}, std::tuple{kVolts, kAnalogModule, 1, "Volts"}}) {
        PresetInfo record;
        record.type = EN_TYPE_EXT_MODULE;
        record.calc.key = key;
        record.calc.canID = module;
        record.calc.chNum = channel;
        record.calc.name = QLatin1String(name);
        records << record;
    }
    QMap<int, GraphInfo> graphs;
    graphs.insert(kThermo, graph("Temp", "TC0001", "", -100, 1000));  // as the preset page keeps them
    graphs.insert(kVolts, graph("Volts", "AN0001", "", -100, 1000));
    ChartStore& store = hub->chart(ChartKind::Normal);
    hub->setPresetName(preset);
    store.setPresetInfo(preset, records, false);
    store.setPresetGraphInfo(preset, graphs, false);
    store.clearSignalKeys();
    store.addSignalKey(kThermo);
    store.addSignalKey(kVolts);
    struct Forget {
        ~Forget()
        {
            for (int module : {kThermoModule, kAnalogModule})
                DataManager::getInstance()->removeExtModuleData(module);
        }
    } forget;
    ExtModuleData thermo;
    thermo.channels.insert(1, moduleEntry(2, "degC", 21.5f));
    ASSERT_TRUE(hub->setExtModuleData(kThermoModule, thermo));

    // Row unit | raw-data-only row unit | value axis title (while shown).
    const auto shown = [this](int key) {
        QStringList texts;
        texts << chart(0)->rawDataItem(key)->findChild<QLabel*>(QStringLiteral("labUnit"))->text();
        texts << page->fragment()->rawDataOnlyItem(key)->findChild<QLabel*>(QStringLiteral("labUnit"))->text();
        for (int strip = 0; strip < CWChart::kVisibleAxes; ++strip)
            if (chart(0)->stripShowsSignal(strip) && chart(0)->visibleAxis(strip)->getKey() == key)
                texts << chart(0)->visibleAxis(strip)->getTitle();
        return texts.join(QLatin1String(" | ")).toStdString();
    };
    launch();
    EXPECT_EQ(shown(kThermo), "degC | degC | Temp [degC]");
    EXPECT_EQ(shown(kVolts), " |  | Volts []");

    ExtModuleData analog;
    analog.channels.insert(0, moduleEntry(1, "V", 3.3f));
    ASSERT_TRUE(hub->setExtModuleData(kAnalogModule, analog));
    thermo.channels.insert(1, moduleEntry(2, "degF", 70.7f));
    ASSERT_TRUE(hub->setExtModuleData(kThermoModule, thermo));
    page->dataAcquired({});  // the thread's report of a sample
    EXPECT_EQ(shown(kVolts), "V | V | Volts [V]");
    EXPECT_EQ(shown(kThermo), "degF | degF | Temp [degF]");

    // A module gone quiet leaves the unit it last sent.
    hub->removeExtModuleData(kAnalogModule);
    page->dataAcquired({});
    EXPECT_EQ(shown(kVolts), "V | V | Volts [V]");
}

// An OBD-II row shows the PID table's unit, also where the preset was saved
// while the table kept another: the timing advance, once kept in "rpm",
// reads in degrees from the launch of such a preset.
TEST_F(ChartPageTest, ObdRowsShowThePidTablesUnitWhateverThePresetKept)
{
    const QString preset = QStringLiteral("OBD");
    struct Row {
        int key;
        int pid;
        const char* name;
        const char* keptUnit;  // as a preset saved it
        const char* shown;
    };
    const Row rows[] = {
        {0, 0x0E, "14-Timing advance", "rpm", "deg"},
        {1, 0x0C, "12-Engine RPM", "rpm", "rpm"},
        {2, 0x10, "16-MAF air flow rate", "", "grams/sec"},
    };
    QList<PresetInfo> records;
    QMap<int, GraphInfo> graphs;
    for (const Row& row : rows) {
        PresetInfo record;
        record.type = EN_TYPE_J1979;
        record.rootName = QStringLiteral("J1979");
        record.calc.key = row.key;
        record.calc.canID = kJ1979ServiceCurrentData;
        record.calc.PID = row.pid;
        record.calc.name = QLatin1String(row.name);
        records << record;
        graphs.insert(row.key, graph(row.name, "Mode 1", row.keptUnit, -64, 8000));
    }
    ChartStore& store = hub->chart(ChartKind::Normal);
    hub->setPresetName(preset);
    store.setPresetInfo(preset, records, false);
    store.setPresetGraphInfo(preset, graphs, false);
    store.clearSignalKeys();
    for (const Row& row : rows)
        store.addSignalKey(row.key);

    launch();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A wide unit may stand on two lines there.
        EXPECT_EQ(chart(0)
                      ->rawDataItem(row.key)
                      ->findChild<QLabel*>(QStringLiteral("labUnit"))
                      ->text()
                      .remove(QLatin1Char('\n'))
                      .toStdString(),
                  row.shown);
        EXPECT_EQ(page->fragment()
                      ->rawDataOnlyItem(row.key)
                      ->findChild<QLabel*>(QStringLiteral("labUnit"))
                      ->text()
                      .toStdString(),
                  row.shown);
    }
}

// An OBD-II row saved under a name its line of the PID table had before
// (0x33 was "Commanded EGR", 0x3F's sensor 1, 0x49-0x4B throttle positions)
// loads under the line's name now: the chart shows it, and the row takes
// the values of its PID.
TEST_F(ChartPageTest, ObdRowsSavedUnderFormerNamesShowTheirLinesNamesAndValues)
{
    const QString preset = QStringLiteral("OBD");
    struct Row {
        int pid;
        const char* saved;
        const char* shown;
        std::vector<uchar> answer;  // the value bytes of the PID's answer
        double value;
    };
    const Row rows[] = {
        {0x33, "51-Commanded EGR", "51-Absolute Barometric Pressure", {101}, 101},
        {0x3F,
         "63-Catalyst Temperature Bank 2, Sensor 1",
         "63-Catalyst Temperature Bank 2, Sensor 2",
         {0x12, 0x34},
         426.0},
        {0x49, "73-Absolute throttle position D", "73-Accelerator pedal position D", {0xFF}, 100},
        {0x4A, "74-Absolute throttle position E", "74-Accelerator pedal position E", {0x00}, 0},
        {0x4B, "75-Absolute throttle position F", "75-Accelerator pedal position F", {0x33}, 20},
        {0x0C, "12-Engine RPM", "12-Engine RPM", {0x1A, 0xF8}, 1726},
    };
    const int count = int(sizeof rows / sizeof rows[0]);
    QList<PresetInfo> records;
    QMap<int, GraphInfo> graphs;
    for (int key = 0; key < count; ++key) {
        PresetInfo record;
        record.type = EN_TYPE_J1979;
        record.rootName = QStringLiteral("J1979");
        record.calc.key = key;
        record.calc.canID = kJ1979ServiceCurrentData;
        record.calc.PID = rows[key].pid;
        record.calc.name = QLatin1String(rows[key].saved);
        records << record;
        graphs.insert(key, graph(rows[key].saved, "Mode 1", "", 0, 255));
    }
    ChartStore& store = hub->chart(ChartKind::Normal);
    hub->setPresetName(preset);
    store.setPresetInfo(preset, records, false);
    store.setPresetGraphInfo(preset, graphs, false);
    hub->clearLayoutInfo();
    hub->loadLayoutInfo();
    store.clearSignalKeys();
    QStringList shown;
    for (int key = 0; key < count; ++key) {
        store.addSignalKey(key);
        shown << QLatin1String(rows[key].shown);
    }

    launch();
    QStringList names = rowNames(0) + rowNames(1) + rowNames(2);
    names.sort();
    shown.sort();
    EXPECT_EQ(names, shown);
    hub->loadChartSignalTable(ChartKind::Normal);
    for (int key = 0; key < count; ++key) {
        SCOPED_TRACE(rows[key].shown);
        hub->decodeJ1979(kJ1979ServiceCurrentData, quint8(rows[key].pid), rows[key].answer.data(),
                         int(rows[key].answer.size()));
        EXPECT_DOUBLE_EQ(hub->getValues().value(key, -1), rows[key].value);
    }
}

// The chart page with a minute of live-looking data, rendered offscreen in
// English and Korean; with ZAV_CHART_SHOTS set to a folder the renders are
// saved there.
TEST_F(ChartPageTest, RendersLiveValuesInBothLanguages)
{
    launch();
    for (int i = 0; i < 600; ++i) {
        hub->setValue(kSpeed, 3000 + 2000 * std::sin(i / 40.0));
        hub->setValue(kCoolant, 60 + 30 * std::sin(i / 90.0));
        hub->setValue(kThrottle, 50 + 45 * std::sin(i / 25.0));
        daq()->tick();
    }
    page->drawControls();
    page->updateValueAxis();  // the 500 ms axis timer
    for (int i = 0; i < 3; ++i)
        chart(i)->setRawPanData();
    EXPECT_FALSE(chart(0)->rawDataItem(kSpeed)->valueText().isEmpty());

    zav::gui::initWidgetResources();
    QTranslator korean;
    ASSERT_TRUE(korean.load(zav::gui::translationResource(0)));
    for (const char* lang : {"en", "kr"}) {
        if (QLatin1String(lang) == QLatin1String("kr"))
            QCoreApplication::installTranslator(&korean);
        page->retranslate();
        QImage shot(page->size(), QImage::Format_RGB32);
        page->render(&shot);
        // The play switch shows its drawn pause face while playing (not the bar's blue).
        const QPoint knob = page->findChild<QCheckBox*>(QStringLiteral("chkPlay"))->mapTo(page, QPoint(31, 31));
        EXPECT_NE(QColor(shot.pixel(knob)), QColor(8, 41, 136)) << lang;
        // The selected signal's line is drawn in its bright colour somewhere in the graph.
        const QRect plot(chart(0)->graph()->mapTo(page, QPoint(0, 0)), chart(0)->graph()->size());
        bool lineFound = false;
        for (int x = plot.left(); x < plot.right() && !lineFound; ++x)
            for (int y = plot.top(); y < plot.bottom() && !lineFound; ++y)
                lineFound = QColor(shot.pixel(x, y)) == QColor(255, 0, 0);
        EXPECT_TRUE(lineFound) << lang;
        const QString dir = qEnvironmentVariable("ZAV_CHART_SHOTS");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            EXPECT_TRUE(shot.save(dir + QStringLiteral("/chart_page_%1.png").arg(QLatin1String(lang))));
            page->toggleViewMode(VIEW_MODE_RAW_DATA);
            page->dataAcquired({});  // the raw-data-only rows refresh on the thread's report
            QImage raw(page->size(), QImage::Format_RGB32);
            page->render(&raw);
            raw.save(dir + QStringLiteral("/chart_page_rawonly_%1.png").arg(QLatin1String(lang)));
            page->toggleViewMode(VIEW_MODE_DEFAULT);
        }
    }
    QCoreApplication::removeTranslator(&korean);
    page->retranslate();
}

}  // namespace
