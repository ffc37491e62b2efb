// CWValueAxis: label texts, the bounded label count, copy and clear, and
// offscreen probes of its face.

#include "gui/chartLib/cwvalueaxis.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QMap>
#include <QSignalSpy>

#include <cmath>
#include <limits>

namespace {

// The value a label stands for: its number times its scale's suffix.
double labelValue(const QString& text)
{
    static const QMap<QChar, double> kScales = {{'k', 1e3}, {'M', 1e6}, {'G', 1e9}};
    const QChar last = text.isEmpty() ? QChar() : text.back();
    const double factor = kScales.value(last, 1.0);
    return (factor == 1.0 ? text : text.chopped(1)).toDouble() * factor;
}

// The labels' font on the product's screen: the brand family falls back to
// NanumGothic on a desktop (scripts/install-deps.sh installs it).
QFont labelFont()
{
    QFont font(QStringLiteral("NanumGothic"));
    font.setPixelSize(12);
    return font;
}

QFontMetrics labelMetrics()
{
    return QFontMetrics(labelFont());
}

TEST(ValueAxis, LabelTextsShowTheDecimalsTheStepNeeds)
{
    struct Case {
        double value;
        double step;
        const char* expected;
    };
    const Case kCases[] = {
        {12.345, 0.5, "12.3"},  {1234.4, 100, "1234"}, {0.5, 0.25, "0.50"},  {-1.5, 0.5, "-1.5"},
        {12345, 1000, "12345"}, {0, 10, "0"},          {-0.001, 0.5, "0.0"}, {16320, 1020, "16320"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(CWValueAxis::labelText(c.value, c.step, labelMetrics(), 1000), QLatin1String(c.expected))
            << c.value << " step " << c.step;
}

// The labels of a narrow strip: whole, within the room, and never more than
// a tenth of a step off the value they mark (an engine-speed axis of
// 8160 .. 16320 used to read "1632" for 16320).
TEST(ValueAxis, NarrowStripLabelsFitAndStayTrue)
{
    const QFontMetrics metrics = labelMetrics();
    const int room = 40 - 6 - 3;  // a chart's 40 px strip less its label margin
    struct Axis {
        double lo;
        double step;
    };
    for (const Axis& axis : {Axis{8160, 1020}, Axis{0, 2047.5}, Axis{-40, 31.875}, Axis{0, 0.125}, Axis{1.0e6, 2.5e5},
                             Axis{-65536, 16384}, Axis{0, 1.0e-4}}) {
        for (int n = 0; n <= 8; ++n) {
            const double value = axis.lo + n * axis.step;
            const QString text = CWValueAxis::labelText(value, axis.step, metrics, room);
            const QFont drawn = CWValueAxis::fittedFont(labelFont(), text, room);
            EXPECT_LE(QFontMetrics(drawn).horizontalAdvance(text), room) << value << " reads " << text.toStdString();
            EXPECT_GE(drawn.pixelSize(), 10) << value << " reads " << text.toStdString();
            EXPECT_LE(std::abs(labelValue(text) - value), axis.step * 0.1 + 1e-9)
                << value << " reads " << text.toStdString();
        }
    }
}

TEST(ValueAxis, LabelCountIsBoundedForEveryRange)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double lo, hi, step;
        int expected;
    };
    const Case kCases[] = {
        {"0..100 by 10", 0, 100, 10, 11},
        {"0..95 by 10", 0, 95, 10, 10},
        {"0..0.3 by 0.1: 3 x 0.1 lies just above 0.3", 0, 0.3, 0.1, 3},
        {"0..0.5 by 0.25", 0, 0.5, 0.25, 3},
        {"empty range", 0, 0, 10, 1},
        {"step 0", 0, 100, 0, 0},
        {"negative step", 0, 100, -1, 0},
        {"NaN step", 0, 100, nan, 0},
        {"inverted range", 10, 0, 1, 0},
        {"infinite range", -inf, inf, 10, CWValueAxis::kMaxLabels},
        {"infinite top", 0, inf, 10, CWValueAxis::kMaxLabels},
        {"NaN range", nan, nan, 10, 0},
        {"step too small to count", 0, 1.0e12, 1.0e-9, CWValueAxis::kMaxLabels},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(CWValueAxis::labelCount(c.lo, c.hi, c.step), c.expected) << c.name;
}

TEST(ValueAxis, CopyFromTakesTheSignalsStateAndKey)
{
    CWValueAxis source;
    source.setKey(42);
    source.setTitle(QStringLiteral("Speed [km/h]"));
    source.setName(QStringLiteral("Speed"));
    source.setLineColor(Qt::red);
    source.setSelectedLineColor(Qt::yellow);
    source.setDisplayMin(-5);
    source.setDisplayMax(5);
    source.setMinorStep(1);
    source.setMajorStep(2);
    source.setYScale(3.5);
    source.setSelected(true);
    source.setLabelStep(2.5);
    source.setCrossHairVisible(true);
    source.setCrossHairValue(9);

    CWValueAxis copy;
    copy.copyFrom(source);
    EXPECT_EQ(copy.getKey(), 42);
    EXPECT_EQ(copy.key(), 42);  // the key LongPressed carries
    EXPECT_EQ(copy.getTitle(), source.getTitle());
    EXPECT_EQ(copy.getName(), source.getName());
    EXPECT_EQ(copy.getLineColor(), QColor(Qt::red));
    EXPECT_EQ(copy.getCurrentColor(), QColor(Qt::yellow));
    EXPECT_DOUBLE_EQ(copy.getDisplayMin(), -5);
    EXPECT_DOUBLE_EQ(copy.getDisplayMax(), 5);
    EXPECT_DOUBLE_EQ(copy.getYScale(), 3.5);
    EXPECT_DOUBLE_EQ(copy.getLabelStep(), 2.5);
    EXPECT_FALSE(copy.isCrossHairVisible());  // not copied
    EXPECT_DOUBLE_EQ(copy.getCrossHairValue(), 0);

    copy.clearAxis();
    EXPECT_EQ(copy.getKey(), 42);
    EXPECT_EQ(copy.key(), -1);
    EXPECT_TRUE(copy.getTitle().isEmpty());
    EXPECT_EQ(copy.getLineColor(), QColor(Qt::gray));
    EXPECT_EQ(copy.getSelectedLineColor(), QColor(Qt::white));
    EXPECT_DOUBLE_EQ(copy.getYScale(), 0);
    EXPECT_DOUBLE_EQ(copy.getLabelStep(), 2.5);
}

class ValueAxisPaint : public ::testing::Test {
protected:
    QImage paint()
    {
        QImage image(axis.size(), QImage::Format_RGB32);
        axis.render(&image);
        return image;
    }
    // Pixels of the current colour left of the tick area.
    int labelPixels(const QImage& image) const
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width() - 8; ++x)
                n += image.pixelColor(x, y) != axis.getBackgroundColor();
        return n;
    }
    CWValueAxis axis;
};

TEST_F(ValueAxisPaint, AxisLineTicksAndLabels)
{
    axis.resize(60, 201);
    axis.setDisplayMin(0);
    axis.setDisplayMax(100);
    axis.setYScale(2.0);
    axis.setLabelStep(0);
    QImage image = paint();
    EXPECT_EQ(image.pixelColor(58, 100), QColor(135, 196, 222));  // the axis line at W - 2
    EXPECT_EQ(labelPixels(image), 0);                             // step 0: no labels
    axis.setLabelStep(25);
    image = paint();
    EXPECT_GT(labelPixels(image), 0);
}

TEST_F(ValueAxisPaint, NonFiniteRangesDrawABoundedNumberOfLabels)
{
    axis.resize(60, 201);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (auto range : {std::pair<double, double>{-inf, inf}, {0, inf}, {nan, nan}, {0, 1.0e300}}) {
        axis.setDisplayMin(range.first);
        axis.setDisplayMax(range.second);
        axis.setYScale(1.0e-300);
        axis.setLabelStep(1.0e-300);
        axis.setCrossHairVisible(true);
        axis.setCrossHairValue(inf);
        const QImage image = paint();  // returns: no endless label loop
        EXPECT_EQ(image.pixelColor(58, 100), QColor(135, 196, 222));
    }
}

TEST_F(ValueAxisPaint, ClearedAxisDrawsGreyWithOneLabel)
{
    axis.resize(60, 201);
    axis.clearAxis();
    const QImage image = paint();
    EXPECT_EQ(image.pixelColor(58, 100), QColor(Qt::gray));
    EXPECT_GT(labelPixels(image), 0);
}

}  // namespace
