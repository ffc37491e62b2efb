// CWValueAxis: label texts, the bounded label count, copy and clear, and
// offscreen probes of its face.

#include "gui/chartLib/cwvalueaxis.h"
#include "zav/status_viewer/gui/chartLib/value_axis_ink.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QMap>
#include <QSignalSpy>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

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

// The value a label stands for: its number times its scale's suffix (an
// exponent is read by toDouble itself).
double labelNumber(const QString& text)
{
    return labelValue(text);
}

// The chart's strip: 40 px wide, its labels' margin, the graph's scale for
// an automatic range ((height - 1) / range).
CWValueAxis::Scale stripScale(double lo, double hi, double step, int height)
{
    CWValueAxis::Scale scale;
    scale.displayMin = lo;
    scale.displayMax = hi;
    scale.labelStep = step;
    scale.yScale = hi > lo ? (height - 1) / (hi - lo) : 0;
    scale.size = QSize(40, height);
    scale.labelMargin = 6;
    return scale;
}

// Every label of a scale: whole inside the strip (clear of its left edge,
// where the neighbouring strip's axis line runs), in the label font, true
// to the value it marks, beside its own row, and clear of its neighbours.
void expectWholeTrueLabels(const CWValueAxis::Labels& shown, const CWValueAxis::Scale& scale,
                           const QFontMetrics& metrics, const std::string& name)
{
    const QRect strip(0, 0, scale.size.width(), scale.size.height());
    QList<QRect> boxes;
    for (const CWValueAxis::Label& label : shown.labels) {
        SCOPED_TRACE(name + " label " + label.text.toStdString());
        EXPECT_TRUE(strip.contains(label.box)) << label.box.x() << "," << label.box.y();
        EXPECT_GE(label.box.left(), 2);
        const int along = shown.upright ? label.box.width() : label.box.height();
        const int across = shown.upright ? label.box.height() : label.box.width();
        EXPECT_LE(metrics.horizontalAdvance(label.text), along);
        EXPECT_LE(metrics.height(), across);
        EXPECT_GE(label.value, scale.displayMin - 1e-9 * std::abs(scale.displayMin));
        EXPECT_LE(label.value, scale.displayMax + 1e-9 * std::abs(scale.displayMax));
        // True: never more than a tenth of the labels' step off.
        EXPECT_LE(std::abs(labelNumber(label.text) - label.value), shown.step * 0.1 + 1e-9 * std::abs(label.value));
        // Beside its row, or pushed in from an edge it would cross.
        const int centre = shown.upright ? label.box.center().y() : label.box.center().y();
        const int half = (shown.upright ? label.box.height() : label.box.height()) / 2 + 1;
        EXPECT_TRUE(std::abs(centre - label.row) <= half || label.box.top() == 0 ||
                    label.box.bottom() == scale.size.height() - 1)
            << "row " << label.row;
        for (const QRect& other : boxes)
            EXPECT_FALSE(other.intersects(label.box));
        boxes << label.box;
    }
}

// The labels of a narrow strip are whole, true numbers at the label font's
// size whatever the range: an engine speed held at 2240.25 rpm (automatic
// range 2239.25 .. 2241.25, a label every 0.25) used to be written
// "2239.25" into 31 px, so the strip showed "239.25" with its first digit
// cut off, and the B+ axis beside it shrank its labels to 9 px.
TEST(ValueAxis, LabelsAreWholeTrueNumbersAtTheLabelSize)
{
    const QFontMetrics metrics = labelMetrics();
    struct Case {
        const char* name;
        double lo, hi, step;
        int height;
        const char* texts;  // the labels from the bottom, joined by blanks; empty: not checked
        bool upright;
    };
    const Case kCases[] = {
        {"engine speed held at 2240.25", 2239.25, 2241.25, 0.25, 480, "2240 2241", true},
        {"the same in one of three charts", 2239.25, 2241.25, 0.5, 160, "2240 2241", true},
        {"B+ held at 13.94", 12.94, 14.94, 0.25, 480, "13.0 13.5 14.0 14.5", true},
        {"B+ from 0", 0, 13.94, 1.7425, 480, "0.0 1.7 3.5 5.2 7.0 8.7 10.5 12.2 13.9", true},
        {"a signal range 0 .. 8000", 0, 8000, 1000, 480, "0 1000 2000 3000 4000 5000 6000 7000 8000", true},
        {"coolant -40 .. 120", -40, 120, 20, 480, "-40 -20 0 20 40 60 80 100 120", true},
        {"engine speed 0 .. 16320", 0, 16320, 2040, 480, "0 5k 10k 15k", true},
        {"odometer held at 123456", 123455, 123457, 0.25, 480, "", false},
        {"a million held", 999999, 1000001, 0.5, 160, "1.0M", true},
        {"wide symmetric", -65536, 65536, 16384, 240, "", true},
        {"tiny values", 0, 1e-4, 1.25e-5, 480, "", true},
        {"huge values", 0, 1e15, 1.25e14, 480, "", true},
        {"a constant scaled to fit", 5, 5, 0.5, 480, "5.0", true},
    };
    for (const Case& c : kCases) {
        const CWValueAxis::Scale scale = stripScale(c.lo, c.hi, c.step, c.height);
        const CWValueAxis::Labels shown = CWValueAxis::layoutLabels(scale, metrics);
        ASSERT_FALSE(shown.labels.isEmpty()) << c.name;
        EXPECT_EQ(shown.upright, c.upright) << c.name;
        expectWholeTrueLabels(shown, scale, metrics, c.name);
        if (*c.texts) {
            QStringList texts;
            for (const CWValueAxis::Label& label : shown.labels)
                texts << label.text;
            EXPECT_EQ(texts.join(QLatin1Char(' ')), QLatin1String(c.texts)) << c.name;
        }
    }
}

// The label step is the densest the labels take: a finer round step is never chosen.
TEST(ValueAxis, LabelsNeverStandCloserThanTheLabelStep)
{
    const QFontMetrics metrics = labelMetrics();
    for (double step : {0.25, 0.5, 2.0, 1020.0}) {
        const CWValueAxis::Scale scale = stripScale(1000, 1000 + 8 * step, step, 480);
        const CWValueAxis::Labels shown = CWValueAxis::layoutLabels(scale, metrics);
        EXPECT_GE(shown.step, step * (1 - 1e-9)) << step;
        expectWholeTrueLabels(shown, scale, metrics, std::to_string(step));
    }
}

// The box of the cross-hair value: whole in the strip, a tenth of a label
// step where that fits, never coarser than the labels.
TEST(ValueAxis, CrossHairBoxIsWholeAndTrue)
{
    struct Case {
        const char* name;
        double lo, hi, step, value;
        const char* text;
    };
    const Case kCases[] = {
        {"engine speed held", 2239.25, 2241.25, 0.25, 2240.25, "2240"},
        {"B+", 12.94, 14.94, 0.25, 13.94, "13.9"},
        {"coolant", -40, 120, 20, 88.5, "88.5"},
    };
    for (const Case& c : kCases) {
        CWValueAxis axis;
        QFont font(QStringLiteral("NanumGothic"));
        axis.setFont(font);
        axis.resize(40, 480);
        axis.setDisplayMin(c.lo);
        axis.setDisplayMax(c.hi);
        axis.setLabelStep(c.step);
        axis.setYScale(479 / (c.hi - c.lo));
        axis.setCrossHairVisible(true);
        axis.setCrossHairValue(c.value);
        const CWValueAxis::CrossHairBox box = axis.crossHairBox();
        EXPECT_EQ(box.text, QLatin1String(c.text)) << c.name;
        EXPECT_TRUE(QRect(0, 0, 40, 480).contains(box.box)) << c.name;
        EXPECT_LE(QFontMetrics(axis.labelFont()).horizontalAdvance(box.text), box.box.width() - 6) << c.name;
        EXPECT_LE(std::abs(labelNumber(box.text) - c.value), axis.labels().step / 2 + 1e-9) << c.name;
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

// The axis copies its last drawing of the scale while nothing it shows
// changed: after each change below, the axis paints what a new axis with
// the same settings paints, never its old picture.
TEST_F(ValueAxisPaint, EveryChangeOfTheScaleIsPaintedAnew)
{
    const struct {
        const char* name;
        std::function<void(CWValueAxis&)> change;
    } kChanges[] = {
        {"first paint", [](CWValueAxis&) {}},
        {"range", [](CWValueAxis& a) { a.setDisplayMax(60); }},
        {"bottom", [](CWValueAxis& a) { a.setDisplayMin(-20); }},
        {"label step", [](CWValueAxis& a) { a.setLabelStep(10); }},
        {"y scale", [](CWValueAxis& a) { a.setYScale(1.5); }},
        {"selected", [](CWValueAxis& a) { a.setSelected(true); }},
        {"background", [](CWValueAxis& a) { a.setBackgroundColor(QColor(40, 40, 40)); }},
        {"size", [](CWValueAxis& a) { a.resize(70, 181); }},
        {"font",
         [](CWValueAxis& a) {
             QFont f = a.font();
             f.setBold(true);
             a.setFont(f);
         }},
        {"cross hair",
         [](CWValueAxis& a) {
             a.setCrossHairVisible(true);
             a.setCrossHairValue(33);
         }},
        {"cross hair moved", [](CWValueAxis& a) { a.setCrossHairValue(12); }},
        {"cross hair hidden", [](CWValueAxis& a) { a.setCrossHairVisible(false); }},
    };
    std::vector<std::function<void(CWValueAxis&)>> applied = {[](CWValueAxis& a) {
        a.resize(60, 201);
        a.setDisplayMin(0);
        a.setDisplayMax(100);
        a.setYScale(2.0);
        a.setLabelStep(25);
    }};
    for (const auto& c : kChanges) {
        applied.push_back(c.change);
        if (applied.size() == 2)
            applied.front()(axis);
        c.change(axis);
        CWValueAxis fresh;
        for (const auto& step : applied)
            step(fresh);
        QImage expected(fresh.size(), QImage::Format_RGB32);
        fresh.render(&expected);
        EXPECT_EQ(paint(), expected) << c.name;
    }
}

// The strip as the chart draws it for an engine speed held at 2240.25 rpm:
// every label whole (no ink cut at the strip's left edge) and at the label
// size (digits at least 8 px tall, where 9 px labels gave 6).
TEST_F(ValueAxisPaint, NarrowRangeLabelsArePaintedWholeAtTheirSize)
{
    struct Case {
        const char* name;
        double lo, hi, step;
    };
    const Case kCases[] = {
        {"engine speed held at 2240.25", 2239.25, 2241.25, 0.25},
        {"B+ held at 13.94", 12.94, 14.94, 0.25},
    };
    for (const Case& c : kCases) {
        axis.setFont(QFont(QStringLiteral("NanumGothic")));
        axis.resize(40, 480);
        axis.setDisplayMin(c.lo);
        axis.setDisplayMax(c.hi);
        axis.setLabelStep(c.step);
        axis.setYScale(479 / (c.hi - c.lo));
        const zav::test::StripInk ink = zav::test::stripInk(&axis);
        EXPECT_FALSE(ink.atLeftEdge) << c.name;
        ASSERT_FALSE(ink.runHeights.isEmpty()) << c.name;
        for (int height : ink.runHeights)
            EXPECT_GE(height, 8) << c.name;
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
