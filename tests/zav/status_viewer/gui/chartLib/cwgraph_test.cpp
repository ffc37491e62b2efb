// CWGraph: the series map and its selection, the mouse signals, and
// offscreen QImage probes of the painting (empty, sparse, dense, band,
// cross-hair, degenerate geometry and values).

#include "gui/chartLib/cwgraph.h"

#include "gui/chartLib/chartgeometry.h"
#include "gui/chartLib/cwvalueaxis.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

const QColor kBackground(6, 3, 61);
const QColor kLine(200, 30, 30);
const QColor kSelected(255, 0, 0);

class GraphFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        graph.resize(601, 201);
        graph.setTimeStep(100);
    }

    ChartSeries* addSeries(int key, QColor line = kLine, QColor selected = kSelected)
    {
        graph.addSeries(key);
        ChartSeries* s = graph.getSeries(key);
        s->setLineColor(line);
        s->setSelectedLineColor(selected);
        s->setDisplayMin(0.0);
        s->setDisplayMax(1.0);
        return s;
    }

    QImage paint()
    {
        QImage image(graph.size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        graph.render(&image);
        return image;
    }

    // The number of pixels of one colour in column x.
    static int countInColumn(const QImage& image, int x, const QColor& color)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            n += image.pixelColor(x, y) == color;
        return n;
    }

    // Light neutral pixels: the band's white line (antialiased over the background).
    static bool isBandTop(const QColor& c) { return c.red() > 120 && c.green() > 120 && c.blue() > 120; }
    // Mid-grey pixels: the band's grey line, half covered at least (the grid's
    // lightest colour is rgb(46, 50, 86)).
    static bool isBandBottom(const QColor& c)
    {
        return c.red() > 50 && c.red() < 110 && std::abs(c.red() - c.green()) < 10;
    }
    static int countMatching(const QImage& image, bool (*match)(const QColor&))
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += match(image.pixelColor(x, y));
        return n;
    }

    static int countColour(const QImage& image, const QColor& color)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixelColor(x, y) == color;
        return n;
    }

    // The row of value v on a 0..1 range.
    int rowOf(double v) const { return int(graph.height() - v * (graph.height() - 1)); }

    CWGraph graph;
};

TEST_F(GraphFixture, EmptyGraphPaintsOnlyTheBackground)
{
    graph.setTimeSpan(10000);
    const QImage image = paint();
    EXPECT_EQ(countColour(image, kBackground), image.width() * image.height());
}

TEST_F(GraphFixture, SparseSamplesAreJoinedByLines)
{
    graph.setTimeSpan(10000);  // 100 columns on 601 px: 6 px each
    ChartSeries* s = addSeries(1);
    for (int t = 0; t <= 20000; t += 100)
        s->addPoint(ChartPoint{t, 0.5});
    graph.setEndTime(20000);
    const QImage image = paint();
    const int y = rowOf(0.5);
    for (int x : {10, 200, 303, 590})
        EXPECT_EQ(image.pixelColor(x, y), kSelected) << x;
    // The selected pen is 3 px wide, centred on the sample's row: three full
    // rows, nothing blurred over a fourth.
    EXPECT_EQ(countInColumn(image, 300, kSelected), 3);
    EXPECT_EQ(image.pixelColor(300, y - 1), kSelected);
    EXPECT_EQ(image.pixelColor(300, y + 1), kSelected);
}

// On wide columns a line that moves one row per sample covers the same
// pixels with or without antialiasing: it is drawn plain, with no blended
// pixel. A line that jumps many rows is antialiased.
TEST_F(GraphFixture, OnWideColumnsOnlyLinesOfMoreThanOneStepAreAntialiased)
{
    struct Case {
        const char* name;
        double (*value)(int sample, int height);
        bool expectBlended;
    };
    const Case kCases[] = {
        {"one row per sample", [](int k, int h) { return (k % 150 + 0.5) / (h - 1); }, false},
        {"jumps of many rows", [](int k, int) { return k % 2 == 0 ? 0.2 : 0.8; }, true},
    };
    // The line's red over the background's, partly covered.
    auto blended = [](const QColor& c) { return c.red() > 60 && c.red() < 180 && c.green() < 40; };
    for (const Case& c : kCases) {
        graph.removeAllSeries();
        graph.setTimeSpan(10000);  // 100 columns on 601 px: 6 px each
        addSeries(1);              // selected, flat at the top
        ChartSeries* s = addSeries(2);
        for (int t = 0, k = 0; t <= 10000; t += 100, ++k) {
            graph.getSeries(1)->addPoint(ChartPoint{t, 0.99});
            s->addPoint(ChartPoint{t, c.value(k, graph.height())});
        }
        graph.setEndTime(10000);
        const QImage image = paint();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += blended(image.pixelColor(x, y));
        if (c.expectBlended)
            EXPECT_GT(n, 100) << c.name;
        else
            EXPECT_EQ(n, 0) << c.name;
    }
}

TEST_F(GraphFixture, DenseSamplesSharingAColumnDrawItsSpan)
{
    graph.setTimeSpan(120000);  // 1200 columns on 601 px: two samples per pixel column
    ChartSeries* s = addSeries(1);
    for (int t = 0; t <= 130000; t += 100)
        s->addPoint(ChartPoint{t, (t / 100) % 2 == 0 ? 0.1 : 0.9});
    graph.setEndTime(130000);
    const QImage image = paint();
    // Every pixel column spans both values.
    for (int x : {50, 300, 550}) {
        EXPECT_EQ(image.pixelColor(x, rowOf(0.5)), kSelected) << x;
        EXPECT_GE(countInColumn(image, x, kSelected), rowOf(0.1) - rowOf(0.9)) << x;
    }
}

TEST_F(GraphFixture, OneSamplePerPixelColumnAtSixHundredColumns)
{
    graph.setTimeSpan(60000);
    ChartSeries* s = addSeries(1);
    for (int t = 0; t <= 60000; t += 100)
        s->addPoint(ChartPoint{t, (t / 100) % 2 == 0 ? 0.2 : 0.8});
    graph.setEndTime(60000);
    const QImage image = paint();
    // Neighbouring samples alternate: the connecting lines cover both rows in every column.
    for (int x : {100, 101, 400}) {
        EXPECT_EQ(image.pixelColor(x, rowOf(0.2)), kSelected) << x;
        EXPECT_EQ(image.pixelColor(x, rowOf(0.8)), kSelected) << x;
    }
}

TEST_F(GraphFixture, SelectedSeriesIsDrawnLastInItsBrightColour)
{
    graph.setTimeSpan(10000);
    ChartSeries* a = addSeries(3, QColor(10, 200, 10), QColor(0, 255, 0));
    ChartSeries* b = addSeries(7, QColor(10, 10, 200), QColor(0, 0, 255));
    for (int t = 0; t <= 10000; t += 100) {
        a->addPoint(ChartPoint{t, 0.5});
        b->addPoint(ChartPoint{t, 0.5});
    }
    graph.setEndTime(10000);
    EXPECT_EQ(paint().pixelColor(300, rowOf(0.5)), QColor(0, 255, 0));  // key 3, the first added
    graph.setSelectedSeries(7);
    EXPECT_EQ(paint().pixelColor(300, rowOf(0.5)), QColor(0, 0, 255));
}

TEST_F(GraphFixture, BandIsDrawnOnlyInAPowerChartsGraphForTheSeriesOwnKey)
{
    graph.setTimeSpan(10000);
    ChartSeries* s = addSeries(20);
    for (int t = 0; t <= 10000; t += 100) {
        s->setMinPoint(ChartPoint{t, 0.2});
        s->setMaxPoint(ChartPoint{t, 0.8});
        s->addPointWithBand(ChartPoint{t, 0.5}, ChartPoint{t, 0.8}, ChartPoint{t, 0.2});
    }
    graph.setEndTime(10000);
    s->setMinMaxKey(20);
    EXPECT_EQ(countMatching(paint(), isBandTop), 0);  // a normal chart's graph: no band
    graph.setChartKind(ChartKind::Power);
    s->setMinMaxKey(-1);
    EXPECT_EQ(countMatching(paint(), isBandTop), 0);  // band key not the series' own
    s->setMinMaxKey(20);
    const QImage image = paint();
    // 1 px lines on whole rows cover their rows whatever the antialiasing.
    for (int x : {100, 300, 500}) {
        EXPECT_TRUE(isBandTop(image.pixelColor(x, rowOf(0.8)))) << x;
        EXPECT_TRUE(isBandBottom(image.pixelColor(x, rowOf(0.2)))) << x;
        EXPECT_EQ(image.pixelColor(x, rowOf(0.5)), kSelected) << x;
    }
    EXPECT_GT(countMatching(image, isBandTop), 500);
    EXPECT_GT(countMatching(image, isBandBottom), 500);
    // The paints released the lock.
    graph.lock();
    graph.unlock();
}

TEST_F(GraphFixture, AFlatBandBorrowsTheNearestEarlierLowerValueAndPlainSeriesAreLeftAlone)
{
    graph.setChartKind(ChartKind::Power);
    graph.setTimeSpan(10000);
    ChartSeries* band = addSeries(20);
    ChartSeries* plain = addSeries(21);
    // Samples 0..9 have a band; from 10 on it is flat (minimum = maximum = 0.6),
    // with one sample (60) whose band opens again.
    for (int i = 0; i <= 100; ++i) {
        const int t = i * 100;
        const bool flat = i >= 10 && i != 60;
        const ChartPoint lo{t, flat ? 0.6 : 0.1 + i * 0.001};
        const ChartPoint hi{t, 0.6};
        for (ChartSeries* s : {band, plain}) {
            s->setMinPoint(lo);
            s->setMaxPoint(hi);
            s->addPointWithBand(ChartPoint{t, 0.5}, hi, lo);
        }
    }
    band->setMinMaxKey(20);
    plain->setMinMaxKey(-1);
    graph.setEndTime(10000);
    paint();
    struct Case {
        int index;
        double lower;  // the stored lower companion after the paint
    };
    const Case cases[] = {{100, 0.16}, {61, 0.16}, {60, 0.16}, {59, 0.109}, {10, 0.109}, {9, 0.109}, {0, 0.1}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(band->getMinPoints()[c.index].value, c.lower) << c.index;
    }
    // The plain series draws no band and keeps its companions as they were.
    EXPECT_DOUBLE_EQ(plain->getMinPoints()[100].value, 0.6);
    EXPECT_DOUBLE_EQ(plain->getMinPoints()[59].value, 0.6);
}

// The times without a point (no value was received for them) are gaps: a
// gap ends the line, and every stretch of points keeps its place and is
// drawn, the newest, the older ones and a lone point alike. The columns of
// the gaps and those newer than the newest point stay empty.
TEST_F(GraphFixture, GapsEndTheLineAndEveryStretchOfPointsIsDrawnAtItsTimes)
{
    struct Stretch {
        int from, to;  // ms, both included
        double value;
    };
    struct Case {
        const char* name;
        int timeSpan;  // 10 s: 6 px a sample; 120 s: two samples a pixel column
        int endTime;
        std::vector<Stretch> stretches;
    };
    const Case cases[] = {
        {"end newer than the newest point", 10000, 9000, {{0, 5000, 0.5}}},
        {"a gap on wide columns", 10000, 10000, {{0, 4000, 0.25}, {6000, 10000, 0.75}}},
        {"a lone point between gaps", 10000, 10000, {{0, 2000, 0.25}, {5000, 5000, 0.5}, {8000, 10000, 0.75}}},
        {"a gap on shared columns", 120000, 120000, {{0, 40000, 0.25}, {60000, 120000, 0.75}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWGraph g;
        g.resize(601, 201);
        g.setTimeStep(100);
        g.setTimeSpan(c.timeSpan);
        g.addSeries(1);
        ChartSeries* s = g.getSeries(1);
        s->setLineColor(kLine);
        s->setSelectedLineColor(kSelected);
        s->setDisplayMin(0.0);
        s->setDisplayMax(1.0);
        for (const Stretch& stretch : c.stretches)
            for (int t = stretch.from; t <= stretch.to; t += 100)
                s->addPoint(ChartPoint{t, stretch.value});
        g.setEndTime(uint(c.endTime));
        QImage image(g.size(), QImage::Format_RGB32);
        g.render(&image);
        const ChartColumns columns = chartColumns(c.timeSpan, 100, g.width());
        // Sample columns of the series' times: x of time t, as the graph walks them.
        const auto xOf = [&](int time) {
            int x = g.width() - 1;
            int k = chartFirstCountdown(c.endTime, 100, columns.step);
            for (int t = c.endTime; t > time; t -= 100) {
                if (--k == 0) {
                    k = columns.step;
                    x -= columns.pxPerCol;
                }
            }
            return x;
        };
        const auto inkedIn = [&](int fromX, int toX) {
            int n = 0;
            for (int x = std::max(fromX, 0); x <= toX; ++x)
                n += countInColumn(image, x, kSelected);
            return n;
        };
        int newest = -1;
        for (const Stretch& stretch : c.stretches) {
            EXPECT_EQ(image.pixelColor(xOf(stretch.from + (stretch.to - stretch.from) / 2), rowOf(stretch.value)),
                      kSelected)
                << stretch.from;
            if (newest >= 0) {  // the gap before this stretch
                EXPECT_EQ(inkedIn(xOf(newest) + 2, xOf(stretch.from) - 2), 0) << stretch.from;
            }
            newest = stretch.to;
        }
        EXPECT_EQ(inkedIn(xOf(newest) + 2, g.width() - 1), 0) << "right of the newest point";
    }
}

TEST_F(GraphFixture, CrossHairMarksTheSampleAndFeedsTheValueAxis)
{
    graph.setTimeSpan(10000);
    ChartSeries* s = addSeries(1);
    CWValueAxis axis;
    s->setValueAxis(&axis);
    for (int t = 0; t <= 10000; t += 100)
        s->addPoint(ChartPoint{t, t / 10000.0});
    graph.setEndTime(10000);
    graph.setCrossHairPos(300);
    paint();
    EXPECT_GT(s->getCrossHairX(), 0);
    EXPECT_LT(std::abs(s->getCrossHairX() - 300), 6);
    // Column x shows time 10000 - (600 - x) / 6 * 100.
    const double expected = (10000 - (600 - s->getCrossHairX()) / 6 * 100) / 10000.0;
    EXPECT_DOUBLE_EQ(s->getCrossHairValue(), expected);
    EXPECT_DOUBLE_EQ(axis.getCrossHairValue(), expected);
    graph.setCrossHairPos(-1);
    s->setValueAxis(nullptr);
}

TEST_F(GraphFixture, StatisticsOfAHiddenSelectedSeriesDrawNothing)
{
    graph.setTimeSpan(10000);
    ChartSeries* s = addSeries(1);
    for (int t = 0; t <= 10000; t += 100)
        s->addPoint(ChartPoint{t, 0.5});
    graph.setEndTime(10000);
    graph.setStatisticsVisible(true);
    graph.toggleSeriesVisibleState(1);
    const QImage image = paint();
    EXPECT_EQ(countColour(image, kSelected), 0);
}

TEST_F(GraphFixture, DegenerateGeometryAndValuesPaintSafely)
{
    ChartSeries* s = addSeries(1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (int t = 0; t <= 10000; t += 100)
        s->addPoint(ChartPoint{t, (t / 100) % 3 == 0 ? nan : (t / 100) % 3 == 1 ? inf : -1.0e300});
    graph.setEndTime(10000);
    graph.setStatisticsVisible(true);
    graph.setCrossHairPos(200);
    struct Case {
        const char* name;
        int span;
        int width;
        double lo, hi;
        bool autoScale;
        bool backgroundOnly;
    };
    const Case kCases[] = {
        {"zero span", 0, 601, 0, 1, false, true},
        {"span below one step", 50, 601, 0, 1, false, true},
        {"width 1", 10000, 1, 0, 1, false, true},
        {"non-finite values", 10000, 601, 0, 1, false, false},
        {"infinite range", 10000, 601, -inf, inf, false, false},
        {"NaN range", 10000, 601, nan, nan, false, false},
        {"auto scale over non-finite values", 10000, 601, 0, 1, true, false},
    };
    for (const Case& c : kCases) {
        graph.setTimeSpan(c.span);
        graph.resize(c.width, 201);
        s->setDisplayMin(c.lo);
        s->setDisplayMax(c.hi);
        s->setAutoScale(c.autoScale);
        const QImage image = paint();
        if (c.backgroundOnly) {
            EXPECT_EQ(countColour(image, kBackground), image.width() * image.height()) << c.name;
        } else {
            // Rows of non-finite values are bounded, never a wild int conversion.
            EXPECT_LE(std::abs(s->getCrossHairY()), 1000000) << c.name;
            EXPECT_GT(s->getCrossHairX(), 0) << c.name;
        }
    }
}

TEST_F(GraphFixture, SeriesMapAndSelection)
{
    EXPECT_TRUE(graph.addSeries(3));
    EXPECT_FALSE(graph.addSeries(3));
    EXPECT_TRUE(graph.addSeries(7));
    EXPECT_EQ(graph.getSelectedSeries(), 3);
    EXPECT_EQ(graph.getSeriesKeys(), QList<int>({3, 7}));
    graph.setSelectedSeries(99);
    EXPECT_EQ(graph.getSelectedSeries(), 3);
    EXPECT_FALSE(graph.getSeriesVisibleState(99));

    ChartSeriesPtr taken = graph.takeSeries(3);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->getKey(), 3);
    EXPECT_EQ(graph.getSelectedSeries(), 7);
    EXPECT_TRUE(graph.takeSeries(7));
    EXPECT_EQ(graph.getSelectedSeries(), 0);
    EXPECT_FALSE(graph.takeSeries(7));

    CWGraph other;
    EXPECT_TRUE(graph.addSeries(taken));
    EXPECT_TRUE(graph.moveSeries(3, &other));
    EXPECT_FALSE(graph.hasSeries(3));
    EXPECT_EQ(other.getSeries(3), taken.get());
    EXPECT_EQ(other.getSelectedSeries(), 3);
    other.removeAllSeries();
    EXPECT_EQ(other.getSeriesCount(), 0);
    EXPECT_EQ(taken.use_count(), 1);  // still alive in its last holder
    // Without series the graph spans [0, 0], as an empty series does.
    EXPECT_EQ(other.getMaxTime(), 0);
    EXPECT_EQ(other.getMinTime(), 0);
}

TEST_F(GraphFixture, TimeBase)
{
    graph.setTimeStep(100);
    EXPECT_EQ(graph.setEndTime(12345u), 12300);
    EXPECT_EQ(graph.getEndTime(), 12300);
    graph.setTimeSpan(10100);
    EXPECT_DOUBLE_EQ(graph.getXScale(1001), 0.1);
    graph.setTimeSpan(100);
    EXPECT_DOUBLE_EQ(graph.getXScale(1001), 0.0);  // span of one step: no division by zero
}

TEST_F(GraphFixture, MovesPlaceTheCrossHairAndReleaseClearsIt)
{
    QSignalSpy changed(&graph, &CWGraph::crossHairPosChanged);
    QSignalSpy pressed(&graph, &CWGraph::mousePressed);
    QSignalSpy released(&graph, &CWGraph::mouseReleased);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&graph, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(120, 10), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&graph, &move);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toInt(), 120);
    EXPECT_EQ(changed[0][1].toInt(), 601);
    EXPECT_EQ(graph.getCrossHairPos(), 120);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(120, 10), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&graph, &release);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[1][0].toInt(), -1);
    EXPECT_EQ(changed[1][1].toInt(), -1);
    EXPECT_EQ(graph.getCrossHairPos(), -1);
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(released.count(), 1);

    graph.setCrossHairEnabled(false);
    QCoreApplication::sendEvent(&graph, &move);
    EXPECT_EQ(changed.count(), 2);
}

// A graph painted tick after tick keeps the picture below its selected series
// and redraws only what scrolled in or changed. Each paint must equal a direct
// paint of the same state pixel for pixel (an ARGB32 image, which the graph
// paints directly), on either image format a window paints on, through scrolls, a sample that changed in the past, a
// gap, a trimmed start, a new selection, a hidden series, a new scale and a
// new colour.
TEST_F(GraphFixture, PaintsOfAScrollingGraphEqualDirectPaints)
{
    struct Case {
        const char* name;
        int timeSpan;  // 10 s: 6 pixels a sample; 120 s: two samples a pixel
        bool powerMode;
    };
    const Case cases[] = {
        {"wide columns", 10000, false},
        {"shared columns", 120000, false},
        {"wide columns with bands", 10000, true},
        {"shared columns with bands", 120000, true},
    };
    const QColor colors[] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {200, 200, 30}};
    for (const Case& c : cases) {
        for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
            CWGraph g(nullptr, c.powerMode ? ChartKind::Power : ChartKind::Normal);
            g.resize(601, 201);
            g.setTimeStep(100);
            g.setTimeSpan(c.timeSpan);
            g.setMajorGridInterval(2000);
            g.setMinorGridInterval(1000);
            for (int key = 20; key < 24; ++key) {
                g.addSeries(key);
                ChartSeries* s = g.getSeries(key);
                s->setLineColor(colors[key - 20]);
                s->setSelectedLineColor(colors[key - 20].lighter());
                s->setDisplayMin(-1.5);
                s->setDisplayMax(1.5);
                s->setMinMaxKey(c.powerMode ? key : -1);
            }
            const auto sample = [&](int key, int t) {
                const double v = std::sin(t / 700.0 + key) + ((t / 1300) % 3 == 0 ? 0.3 : 0.0);
                ChartSeries* s = g.getSeries(key);
                s->setMinPoint(ChartPoint{t, v - 0.2});
                s->setMaxPoint(ChartPoint{t, v + 0.2 * (t % 700 != 0)});  // some flat bands
                s->addPointWithBand(ChartPoint{t, v}, ChartPoint{t, v + 0.2 * (t % 700 != 0)}, ChartPoint{t, v - 0.2});
            };
            int t = 0;
            for (; t < 30000; t += 100)
                for (int key = 20; key < 24; ++key)
                    sample(key, t);
            QImage kept(g.size(), format);
            QImage direct(g.size(), QImage::Format_ARGB32);
            for (int tick = 0; tick < 90; ++tick) {
                switch (tick) {
                case 20:
                    g.setSelectedSeries(22);
                    break;
                case 30:
                    g.toggleSeriesVisibleState(21);
                    break;
                case 40:
                    g.getSeries(23)->setDisplayMax(2.0);
                    break;
                case 50:
                    g.getSeries(20)->setLineColor(QColor(250, 120, 0));
                    break;
                case 60:
                    t += 500;  // a gap: the walks go on past it
                    break;
                case 70:
                    for (int key = 20; key < 24; ++key)
                        g.getSeries(key)->removeBandPointsBefore(t - c.timeSpan / 2);
                    break;
                default:
                    break;
                }
                const int samples = tick % 7 == 3 ? 0 : 1 + tick % 3;  // repaints without news too
                for (int n = 0; n < samples; ++n, t += 100)
                    for (int key = 20; key < 24; ++key)
                        sample(key, t);
                g.setEndTime(uint(t - 100));
                g.render(&kept);
                g.render(&direct);
                // The graph paints opaque pixels: both formats hold them alike.
                ASSERT_TRUE(kept == direct.convertToFormat(format))
                    << c.name << ", format " << format << ", tick " << tick;
            }
        }
    }
}

}  // namespace
