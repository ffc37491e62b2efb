// ChartSeries: appends, buckets, trimming, auto and fixed ranges, and the
// capacity guard of its three arrays.

#include "gui/chartLib/chartseries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Builds a point from a time in ms and a value.
ChartPoint pt(int t, double v)
{
    return ChartPoint{t, v};
}

TEST(ChartSeries, NewSeriesHasTheInitialState)
{
    ChartSeries s(7);
    EXPECT_EQ(s.getKey(), 7);
    EXPECT_TRUE(s.isKey(7));
    EXPECT_FALSE(s.isKey(8));
    EXPECT_EQ(s.getPointCount(), 0);
    EXPECT_EQ(s.getMinMaxKey(), -1);
    EXPECT_DOUBLE_EQ(s.getDisplayMin(), 0.0);
    EXPECT_DOUBLE_EQ(s.getDisplayMax(), 1.0);
    EXPECT_TRUE(s.isVisible());
    EXPECT_FALSE(s.isAutoScale());
    EXPECT_FALSE(s.isScaleChanged());
    EXPECT_EQ(s.getCrossHairX(), -1);
    EXPECT_EQ(s.getCrossHairY(), -1);
    EXPECT_EQ(s.getLineWidth(), 1);
    EXPECT_EQ(s.getSelectedLineWidth(), 3);
    EXPECT_EQ(s.getMarkerRadius(), 3);
    EXPECT_EQ(s.getPenStyle(), int(Qt::SolidLine));
    // No point yet: the auto range is inverted and vanishingly small.
    EXPECT_DOUBLE_EQ(s.getAutoScaleMin(), 1.0e11);
    EXPECT_DOUBLE_EQ(s.getAutoScaleMax(), -1.0e11);
    s.setAutoScale(true);
    // With no point the auto range has its maximum below its minimum, so the auto y-scale comes
    // out negative.
    EXPECT_LT(s.getYScale(100), 0.0);
}

TEST(ChartSeries, ConstantSignalGetsAUnitMarginEachSide)
{
    ChartSeries s(1);
    for (int t = 0; t < 1000; t += 100)
        s.addPoint(pt(t, 5.0));
    // A constant 5.0 gives a range of zero width, widened by 1 on each side to 4..6.
    EXPECT_DOUBLE_EQ(s.getAutoScaleMin(), 4.0);
    EXPECT_DOUBLE_EQ(s.getAutoScaleMax(), 6.0);
    s.setAutoScale(true);
    EXPECT_DOUBLE_EQ(s.getYScale(101), 50.0);  // (h - 1) / 2
    EXPECT_EQ(s.getPointCount(), 10);
    EXPECT_EQ(s.getMaxTime(), 900);
    EXPECT_EQ(s.getMinTime(), 0);  // only ever lowered from 0
}

TEST(ChartSeries, WholeMinuteOpensAndClearsTheNextBucket)
{
    // Buckets open only at times that are whole multiples of 60000. 120000 opens one below, 200
    // does not.
    ChartSeries s(1);
    s.addPoint(pt(100, 50.0));  // the first point opens bucket 0 whatever its time
    s.addPoint(pt(200, -20.0));
    EXPECT_DOUBLE_EQ(s.getAutoScaleMin(), -20.0);
    EXPECT_DOUBLE_EQ(s.getAutoScaleMax(), 50.0);
    s.addPoint(pt(120000, 10.0));  // opens bucket 1; bucket 0 still counts
    EXPECT_DOUBLE_EQ(s.getAutoScaleMin(), -20.0);
    EXPECT_DOUBLE_EQ(s.getAutoScaleMax(), 50.0);
}

TEST(ChartSeries, OldestMinuteFallsOutWhenTheEleventhBucketOpens)
{
    ChartSeries s(1);
    s.addPoint(pt(0, 1000.0));  // minute 0 holds the extreme
    // 5999 points of 1.0 fill minutes 0 to 9, and each whole-minute time opens the next bucket.
    for (int t = 100; t < 600000; t += 100)
        s.addPoint(pt(t, 1.0));
    EXPECT_DOUBLE_EQ(s.getAutoScaleMax(), 1000.0);  // ten buckets: minutes 0..9
    s.addPoint(pt(600000, 2.0));                    // the eleventh bucket reuses minute 0's
    EXPECT_DOUBLE_EQ(s.getAutoScaleMax(), 2.0);
    EXPECT_DOUBLE_EQ(s.getAutoScaleMin(), 1.0);
}

TEST(ChartSeries, TimesThatAreNeverWholeMinutesKeepFillingOneBucket)
{
    ChartSeries s(1);
    // Starting at 50 and stepping by 100, no time is a multiple of 60000. The 9.0 therefore stays
    // in the only bucket even past ten minutes.
    s.addPoint(pt(50, 9.0));
    for (int t = 150; t < 700000; t += 100)
        s.addPoint(pt(t, 1.0));
    EXPECT_DOUBLE_EQ(s.getAutoScaleMax(), 9.0);
}

TEST(ChartSeries, RemovePointsBeforeKeepsTheNewestOlderPoint)
{
    struct Case {
        const char* name;
        int before;
        int expectedDropped;
        int expectedFirstTime;
    };
    // For example, with before = 200 the points at 0 and 100 are older. 100 is the newest of them
    // and stays, 0 is dropped, and the series starts at 100. With 100000 all ten points are older
    // and only 900 stays.
    const Case kCases[] = {
        {"first point at the time", 0, 0, 0},        {"first point after the time", -5, 0, 0},
        {"one older point stays", 100, 0, 0},        {"two older: one dropped", 200, 1, 100},
        {"all older: newest stays", 100000, 9, 900},
    };
    for (const Case& c : kCases) {
        ChartSeries s(1);
        for (int t = 0; t < 1000; t += 100)
            s.addPoint(pt(t, t / 100.0));
        EXPECT_EQ(s.removePointsBefore(c.before), c.expectedDropped) << c.name;
        EXPECT_EQ(s.getPointCount(), 10 - c.expectedDropped) << c.name;
        EXPECT_EQ(s.getPoint(0).timeMs, c.expectedFirstTime) << c.name;
        EXPECT_EQ(s.getMaxTime(), 900) << c.name;  // times and extremes untouched
        EXPECT_DOUBLE_EQ(s.getAutoScaleMax(), 9.0) << c.name;
    }
}

TEST(ChartSeries, BandTrimShiftsTheThreeArraysTogether)
{
    ChartSeries s(4);
    for (int t = 0; t < 1000; t += 100) {
        s.setMinPoint(pt(t, -t));
        s.setMaxPoint(pt(t, t + 1));
        s.addPointWithBand(pt(t, t), pt(t, t + 1), pt(t, -t));
    }
    // The points 0..400 are older than 500. 400 stays as the newest older point, so four are
    // dropped and six remain, starting at 400.
    EXPECT_EQ(s.removeBandPointsBefore(500), 4);
    ASSERT_EQ(s.getPointCount(), 6);
    for (int i = 0; i < 6; ++i) {
        const int t = 400 + i * 100;
        EXPECT_EQ(s.getPoints()[i].timeMs, t);
        EXPECT_EQ(s.getMinPoints()[i].timeMs, t);
        EXPECT_EQ(s.getMaxPoints()[i].timeMs, t);
        EXPECT_DOUBLE_EQ(s.getMinPoints()[i].value, -t);
    }
}

TEST(ChartSeries, BandAutoRangeIsTheBandWidenedByATenthEachSide)
{
    ChartSeries s(4);
    s.addPoint(pt(0, 1000.0));  // the value buckets are not consulted in band mode
    s.addPointWithBand(pt(100, 5.0), pt(100, 10.0), pt(100, 0.0));
    // The band 0..10 is 10 wide, and a tenth of that on each side gives -1..11.
    EXPECT_DOUBLE_EQ(s.getAutoScaleMin(), -1.0);
    EXPECT_DOUBLE_EQ(s.getAutoScaleMax(), 11.0);
}

TEST(ChartSeries, FixedRangeZoomStepsScaleAboutZero)
{
    struct Case {
        const char* name;
        double lo, hi;
        void (ChartSeries::*step)();
        double expectedLo, expectedHi;
    };
    // Scale up multiplies both limits by 0.8 and scale down by 1.2, so 20..40 becomes 16..32. The
    // zoom centres on zero, not on the middle of the range.
    const Case kCases[] = {
        {"up around zero", -10, 10, &ChartSeries::scaleUp, -8, 8},
        {"down around zero", -10, 10, &ChartSeries::scaleDown, -12, 12},
        {"up off zero", 20, 40, &ChartSeries::scaleUp, 16, 32},
    };
    for (const Case& c : kCases) {
        ChartSeries s(1);
        s.setDisplayMin(c.lo);
        s.setDisplayMax(c.hi);
        (s.*c.step)();
        EXPECT_DOUBLE_EQ(s.getDisplayMin(), c.expectedLo) << c.name;
        EXPECT_DOUBLE_EQ(s.getDisplayMax(), c.expectedHi) << c.name;
        EXPECT_TRUE(s.isScaleChanged()) << c.name;
    }
}

TEST(ChartSeries, ScaleToFitOnAConstantSignalGivesAnEmptyFixedRange)
{
    ChartSeries s(1);
    s.addPoint(pt(0, 3.0));
    s.scaleToFit();
    EXPECT_DOUBLE_EQ(s.getDisplayMin(), 3.0);
    EXPECT_DOUBLE_EQ(s.getDisplayMax(), 3.0);
    // scaleToFit on the single 3.0 sets min and max to 3, so the fixed y-scale over a zero span is
    // 0. The auto range keeps its unit margin: (201 - 1) / 2 = 100.
    EXPECT_DOUBLE_EQ(s.getYScale(200), 0.0);
    s.setAutoScale(true);
    EXPECT_DOUBLE_EQ(s.getYScale(201), 100.0);
}

TEST(ChartSeries, ClearKeepsRangesAndTimes)
{
    ChartSeries s(1);
    s.addPoint(pt(500, -4.0));
    s.addPoint(pt(600, 4.0));
    // Only the samples go. The auto range and the max time keep the values of the cleared points.
    s.clearPoints();
    EXPECT_EQ(s.getPointCount(), 0);
    EXPECT_DOUBLE_EQ(s.getAutoScaleMin(), -4.0);
    EXPECT_EQ(s.getMaxTime(), 600);
}

TEST(ChartSeries, FullArraysDropTheOldestSampleInsteadOfOverflowing)
{
    ChartSeries s(1);
    // Five appends past kCapacity drop samples 0..4. The oldest kept sample is stamped 500 and the
    // newest (kCapacity + 4) * 100.
    for (int i = 0; i < ChartSeries::kCapacity + 5; ++i)
        s.addPoint(pt(i * 100, i));
    EXPECT_EQ(s.getPointCount(), ChartSeries::kCapacity);
    EXPECT_EQ(s.getPoint(0).timeMs, 500);
    EXPECT_EQ(s.getPoint(ChartSeries::kCapacity - 1).timeMs, (ChartSeries::kCapacity + 4) * 100);
    // Outside the stored points: a zero point, no read past the array.
    EXPECT_EQ(s.getPoint(ChartSeries::kCapacity).timeMs, 0);
    EXPECT_EQ(s.getPoint(-1).timeMs, 0);
}

TEST(ChartSeries, CompanionWritesAtCapacityKeepTheThreeArraysAligned)
{
    ChartSeries s(1);
    for (int i = 0; i < ChartSeries::kCapacity; ++i) {
        s.setMinPoint(pt(i, -1));
        s.setMaxPoint(pt(i, 1));
        s.addPointWithBand(pt(i, 0), pt(i, 1), pt(i, -1));
    }
    ASSERT_EQ(s.getPointCount(), ChartSeries::kCapacity);
    // At capacity, each companion write and the band append drop one oldest entry together. All
    // three arrays then run from time 1 to kCapacity.
    const int next = ChartSeries::kCapacity;
    s.setMinPoint(pt(next, -2));
    s.setMaxPoint(pt(next, 2));
    s.addPointWithBand(pt(next, 0), pt(next, 2), pt(next, -2));
    ASSERT_EQ(s.getPointCount(), ChartSeries::kCapacity);
    const int last = ChartSeries::kCapacity - 1;
    for (const ChartPoint* array : {s.getPoints(), s.getMinPoints(), s.getMaxPoints()}) {
        EXPECT_EQ(array[0].timeMs, 1);
        EXPECT_EQ(array[last].timeMs, next);
    }
    EXPECT_DOUBLE_EQ(s.getMinPoints()[last].value, -2);
    EXPECT_DOUBLE_EQ(s.getMaxPoints()[last].value, 2);
}

// Many laps of the rings with trims in between: every array still reads as
// one contiguous run, oldest first, and the three stay aligned.
TEST(ChartSeries, RingsStayContiguousAndAlignedOverManyLaps)
{
    ChartSeries s(1);
    int next = 0;
    // Sample number next is stamped next ms, with min -next and max next + 0.5. Every array entry
    // can therefore be checked against its position alone.
    auto append = [&s, &next](int n) {
        for (int i = 0; i < n; ++i, ++next) {
            s.setMinPoint(pt(next, -next));
            s.setMaxPoint(pt(next, next + 0.5));
            s.addPointWithBand(pt(next, next), pt(next, next + 0.5), pt(next, -next));
        }
    };
    const struct {
        int appended;
        int trimBefore;  // -1: no trim
    } kSteps[] = {{ChartSeries::kCapacity + 17, -1},    {250, -1}, {0, 0},
                  {3 * ChartSeries::kCapacity + 5, -1}, {10, -1},  {0, 0},
                  {ChartSeries::kCapacity - 1, -1},     {1, -1}};
    for (const auto& step : kSteps) {
        append(step.appended);
        // Any step with trimBefore 0 trims, and the cut is always 1000 ms before the next stamp.
        if (step.trimBefore == 0)
            s.removeBandPointsBefore(next - 1000);
        const int n = s.getPointCount();
        ASSERT_GT(n, 0);
        ASSERT_LE(n, ChartSeries::kCapacity);
        // The stored points are always the last n appended: appends drop the oldest and trims drop
        // only from the front. So the first one is stamped next - n.
        const int first = next - n;
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(s.getPoints()[i].timeMs, first + i) << i;
            ASSERT_EQ(s.getMinPoints()[i].value, -(first + i)) << i;
            ASSERT_EQ(s.getMaxPoints()[i].value, first + i + 0.5) << i;
            ASSERT_EQ(s.getPoint(i).timeMs, first + i) << i;
        }
    }
    // A trim keeps the newest older point: 1,000 ms before the last sample.
    s.removeBandPointsBefore(next - 1000);
    // The stamps next - 1000 to next - 1 are 1000 points, plus the newest older point, next -
    // 1001: 1001 in all.
    EXPECT_EQ(s.getPointCount(), 1001);
}

TEST(ChartSeries, NotANumberValuesDoNotCorruptTheRange)
{
    ChartSeries s(1);
    s.addPoint(pt(0, 2.0));
    // The test expects the NaN at 100 ms to leave the range at the finite values 2 and 8.
    s.addPoint(pt(100, std::numeric_limits<double>::quiet_NaN()));
    s.addPoint(pt(200, 8.0));
    EXPECT_DOUBLE_EQ(s.getAutoScaleMin(), 2.0);
    EXPECT_DOUBLE_EQ(s.getAutoScaleMax(), 8.0);
}

}  // namespace
