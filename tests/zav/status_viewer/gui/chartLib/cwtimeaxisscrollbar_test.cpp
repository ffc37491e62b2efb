// CWTimeAxisScrollBar: label texts and positions, the cross-hair time, the
// merge of trigger marks and offscreen probes of the trigger rows.

#include "gui/chartLib/cwtimeaxisscrollbar.h"

#include "datahub/datamanager.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>

#include <cstdio>

namespace {

const QColor kAxisBackground(8, 41, 144);

// The process-wide hub's current preset with enabled, non-empty trigger
// events at the given indices; removed again by the destructor.
class ScopedAxisTriggers {
public:
    explicit ScopedAxisTriggers(const QList<int>& indices)
    {
        DataManager* hub = DataManager::getInstance();
        m_previous = hub->getPresetName();
        hub->setPresetName(QStringLiteral("time axis test"));
        STPresetTriggerSetting preset;
        preset.enabled = true;
        for (int index : indices) {
            _STAlarmSetting e;
            e.enabled = true;
            _ExprItem signal;
            signal.type = 2;
            signal.data = 5;
            e.expr.push(signal);
            preset.events.insert(index, e);
        }
        hub->setAlarmPresetSetting(QStringLiteral("time axis test"), &preset, false);
    }
    ~ScopedAxisTriggers()
    {
        DataManager* hub = DataManager::getInstance();
        hub->setAlarmPresetSetting(QStringLiteral("time axis test"), nullptr, true);
        hub->setPresetName(m_previous);
    }

private:
    QString m_previous;
};

QList<TriggerMark> marksFrom(int first, int last, std::function<bool(int)> fired)
{
    QList<TriggerMark> marks;
    for (int t = first; t <= last; t += 100)
        marks.append(TriggerMark{t, fired(t)});
    return marks;
}

TEST(TimeAxisTexts, CrossHairAndMinuteTexts)
{
    struct Case {
        int timeMs;
        const char* expected;
    };
    const Case kCases[] = {
        {3723400, "01:02:03.4"}, {0, "00:00:00.0"},        {59900, "00:00:59.9"},
        {600000, "00:10:00.0"},  {36000000, "10:00:00.0"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(CWTimeAxisScrollBar::crossHairText(c.timeMs), QLatin1String(c.expected)) << c.timeMs;
    EXPECT_EQ(CWTimeAxisScrollBar::minuteText(2), QStringLiteral("00:02"));
    EXPECT_EQ(CWTimeAxisScrollBar::minuteText(62), QStringLiteral("01:02"));
}

TEST(TimeAxisTexts, SecondLabelsFromTheRightEdge)
{
    CWTimeAxisScrollBar axis;
    axis.setTimeSpan(10000);
    axis.setEndTime(126000);
    const QList<CWTimeAxisScrollBar::TimeLabel> labels = axis.timeLabels(601);
    ASSERT_GE(labels.size(), 4);
    EXPECT_EQ(labels[0].x, 600);
    EXPECT_EQ(labels[0].seconds % 60, 6);
    EXPECT_EQ(labels[1].seconds % 60, 4);
    EXPECT_EQ(labels[2].seconds % 60, 2);
    EXPECT_EQ(labels[3].seconds % 60, 0);
    EXPECT_TRUE(labels[3].minuteBox);
    EXPECT_EQ(CWTimeAxisScrollBar::minuteText(labels[3].seconds / 60), QStringLiteral("00:02"));
    EXPECT_EQ(labels[1].x, 600 - 20 * 6);  // 2 s = 20 columns of 6 px

    axis.setEndTime(125000);
    EXPECT_NE(axis.timeLabels(601).first().x, 600);  // no label under the right edge
}

TEST(TimeAxisMarks, MergeKeepsTenMinutesBeforeTheNewestMark)
{
    ScopedAxisTriggers triggers({0, 3});
    CWTimeAxisScrollBar axis;
    QMap<int, QList<TriggerMark>> marks;
    marks[0] = marksFrom(0, 700000, [](int) { return false; });
    marks[3] = marksFrom(0, 700000, [](int) { return true; });
    axis.updateTriggerMarks(marks, true);
    const QMap<int, QList<TriggerMark>> stored = axis.triggerMarks();
    EXPECT_EQ(stored.value(0).first().timeMs, 100000);
    EXPECT_EQ(stored.value(3).first().timeMs, 100000);

    QMap<int, QList<TriggerMark>> more;
    more[0] = marksFrom(700100, 700500, [](int) { return true; });
    axis.updateTriggerMarks(more, false);
    EXPECT_EQ(axis.triggerMarks().value(0).last().timeMs, 700500);
    EXPECT_EQ(axis.triggerMarks().value(0).first().timeMs, 100500);

    QMap<int, QList<TriggerMark>> empty;
    empty[0] = {};
    axis.updateTriggerMarks(empty, true);  // no mark for the first active trigger: unchanged
    EXPECT_EQ(axis.triggerMarks().value(0).last().timeMs, 700500);
    axis.clearTriggerMarks();
    EXPECT_TRUE(axis.triggerMarks().isEmpty());
}

// Triggers that fire for an hour: the chart hands the bar the marks of every
// draw (two ticks apart, as at the one-minute scale), and the bar keeps the
// last ten minutes of them in about their own size, however long the
// triggers have fired.
TEST(TimeAxisMarks, AnHourOfFiringKeepsTenMinutesInTheirOwnSize)
{
    struct Case {
        const char* name;
        QList<int> events;
    };
    const Case kCases[] = {
        {"one trigger", {0}},
        {"eight triggers", {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    constexpr int kTickMs = 100;
    constexpr int kTicksPerDraw = 2;
    constexpr int kTenMinutes = CWTimeAxisScrollBar::kMarkHistoryMs;
    constexpr long long kKeptMarks = kTenMinutes / kTickMs + 1;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ScopedAxisTriggers triggers(c.events);
        CWTimeAxisScrollBar axis;
        int time = 0;
        for (; time < kTenMinutes + 3600000; time += kTicksPerDraw * kTickMs) {
            QMap<int, QList<TriggerMark>> marks;
            for (int event : c.events)
                for (int tick = 0; tick < kTicksPerDraw; ++tick)
                    marks[event].append(TriggerMark{time + tick * kTickMs, true});
            axis.updateTriggerMarks(marks, false);
        }
        {
            const QList<TriggerMark> kept = axis.triggerMarks().value(c.events.last());
            ASSERT_EQ(kept.size(), kKeptMarks);
            EXPECT_EQ(kept.last().timeMs, time - kTickMs);
            EXPECT_EQ(kept.first().timeMs, time - kTickMs - kTenMinutes);
        }  // the copy goes before the bar's own marks are weighed

        long long held = 0;
        {
            const zav::test::HeapCount heap;
            axis.clearTriggerMarks();
            held = -heap.heldBytes();
        }
        const long long own = kKeptMarks * static_cast<long long>(sizeof(TriggerMark)) * c.events.size();
        std::printf("[ figures  ] %s, after 70 minutes: %lld bytes held for %lld bytes of marks\n", c.name, held, own);
        EXPECT_LE(held, own * 9 / 8 + 4096LL * c.events.size());
    }
}

class TimeAxisPaint : public ::testing::Test {
protected:
    void SetUp() override
    {
        axis.resize(601, 40);
        axis.setTimeSpan(10000);
        axis.setEndTime(20000);
    }
    QImage paint()
    {
        QImage image(axis.size(), QImage::Format_RGB32);
        axis.render(&image);
        return image;
    }
    // Pixels of row y that differ from the axis background, right of the
    // row's number label.
    static int markedInRow(const QImage& image, int y)
    {
        int n = 0;
        for (int x = 40; x < image.width(); ++x)
            n += image.pixelColor(x, y) != kAxisBackground;
        return n;
    }
    CWTimeAxisScrollBar axis;
};

TEST_F(TimeAxisPaint, OneFiredSampleShowsAFivePixelBar)
{
    ScopedAxisTriggers triggers({0});
    QMap<int, QList<TriggerMark>> marks;
    marks[0] = marksFrom(0, 20000, [](int t) { return t == 15000; });
    axis.updateTriggerMarks(marks, true);
    const QImage image = paint();
    const int y = 30;  // inside the one row, below the labels
    EXPECT_EQ(markedInRow(image, y), 5);
    const int x = 600 - (20000 - 15000) / 100 * 6;
    EXPECT_NE(image.pixelColor(x, y), kAxisBackground);
    EXPECT_NE(image.pixelColor(x - 2, y), kAxisBackground);
    EXPECT_EQ(image.pixelColor(x - 3, y), kAxisBackground);
}

TEST_F(TimeAxisPaint, TriggerFiringThroughoutFillsTheRow)
{
    ScopedAxisTriggers triggers({0});
    QMap<int, QList<TriggerMark>> marks;
    marks[0] = marksFrom(0, 60000, [](int) { return true; });
    axis.updateTriggerMarks(marks, true);
    axis.setEndTime(60000);
    for (int span : {10000, 60000}) {  // 6 px and 1 px per column
        axis.setTimeSpan(span);
        const QImage image = paint();
        const int y = 30;
        EXPECT_EQ(markedInRow(image, y), 600 - 40) << span;  // x 40..599
        EXPECT_NE(image.pixelColor(599, y), kAxisBackground) << span;
        EXPECT_EQ(image.pixelColor(600, y), kAxisBackground) << span;
    }
}

TEST_F(TimeAxisPaint, WithoutActiveTriggersTicksAndLabelsShow)
{
    const QImage image = paint();
    // The major tick at 20000 ms sits on the right edge column, 20 px long.
    EXPECT_EQ(image.pixelColor(600, 5), QColor(135, 196, 222));
    EXPECT_EQ(image.pixelColor(600, 15), QColor(135, 196, 222));
    // The minor tick at 19000 ms: 10 px.
    EXPECT_EQ(image.pixelColor(540, 5), QColor(135, 196, 222));
    EXPECT_EQ(image.pixelColor(540, 15), kAxisBackground);
}

// A bar without trigger rows (the power chart's: the preset triggers are
// the normal chart's) keeps its ticks and labels and takes no marks while
// the normal preset's triggers are active.
TEST_F(TimeAxisPaint, WithoutTriggerRowsTicksAndLabelsShowWhateverTheTriggers)
{
    ScopedAxisTriggers triggers({0, 3});
    struct Case {
        bool rows;
        bool ticks;
    };
    for (const Case& c : {Case{true, false}, Case{false, true}}) {
        axis.clearTriggerMarks();
        axis.setTriggerRowsShown(c.rows);
        QMap<int, QList<TriggerMark>> marks;
        marks[0] = marksFrom(0, 20000, [](int t) { return t == 15000; });
        axis.updateTriggerMarks(marks, true);
        const QImage image = paint();
        // The major tick at the right edge, 20 px long.
        EXPECT_EQ(image.pixelColor(600, 15) == QColor(135, 196, 222), c.ticks) << c.rows;
        EXPECT_EQ(axis.triggerMarks().isEmpty(), !c.rows) << c.rows;
    }
}

// The second label under the right edge is written whole: "28" at the end
// of the bar used to be centred on the last column, so half of it was cut
// and the bar read "2". Likewise the minute box of a whole minute there.
TEST_F(TimeAxisPaint, LabelsAtTheEdgesAreWrittenWhole)
{
    axis.resize(601, 80);
    const int fh = QFontMetrics(axis.font()).height();
    struct Case {
        const char* name;
        int endTime;
        const char* text;
    };
    const Case kCases[] = {{"28 s at the right edge", 148000, "28"}, {"a whole minute there", 120000, "00:02"}};
    for (const Case& c : kCases) {
        axis.setEndTime(c.endTime);
        const QImage image = paint();
        const bool minute = QLatin1String(c.text).size() > 2;
        // The ink of the label band (or of the minute box) in the last 40 columns.
        const int top = minute ? 0 : 80 - (fh + 10) + 3;
        const int bottom = minute ? 14 : 80;
        int first = image.width();
        int last = -1;
        for (int x = 560; x < image.width(); ++x)
            for (int y = top; y < bottom; ++y)
                if (image.pixelColor(x, y) != kAxisBackground && !(x == 600 && !minute && y < 25)) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        const int textWidth = QFontMetrics(axis.font()).horizontalAdvance(QLatin1String(c.text));
        EXPECT_GE(last - first + 1, minute ? 41 : textWidth - 1) << c.name;
        EXPECT_LE(last, 600) << c.name;
    }
    // The boxes themselves: inside the bar at both ends.
    for (int x : {0, 5, 300, 595, 600}) {
        const QRect box = CWTimeAxisScrollBar::secondLabelBox(x, 601, 80, fh);
        EXPECT_GE(box.left(), 0) << x;
        EXPECT_LE(box.right(), 600) << x;
        EXPECT_LE(std::abs(box.center().x() - x), 11) << x;
        const int left = CWTimeAxisScrollBar::minuteBoxLeft(x, 601);
        EXPECT_GE(left, 0) << x;
        EXPECT_LE(left + 41, 601) << x;
    }
}

TEST_F(TimeAxisPaint, DegenerateGeometryPaintsTheBackgroundOnly)
{
    for (int span : {0, 50}) {
        axis.setTimeSpan(span);
        const QImage image = paint();
        EXPECT_EQ(markedInRow(image, 5), 0) << span;
    }
}

}  // namespace
