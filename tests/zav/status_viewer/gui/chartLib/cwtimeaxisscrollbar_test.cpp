// CWTimeAxisScrollBar: label texts and positions, the cross-hair time, the
// merge of trigger marks and offscreen probes of the trigger rows.

#include "gui/chartLib/cwtimeaxisscrollbar.h"

#include "datahub/datamanager.h"

#include <gtest/gtest.h>

#include <QImage>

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

TEST_F(TimeAxisPaint, DegenerateGeometryPaintsTheBackgroundOnly)
{
    for (int span : {0, 50}) {
        axis.setTimeSpan(span);
        const QImage image = paint();
        EXPECT_EQ(markedInRow(image, 5), 0) << span;
    }
}

}  // namespace
