// One raw-data row: value text, bar, backgrounds and text colours.

#include "gui/visualization/cwrawdatapanelitem.h"
#include "gui/controls/textfit.h"
#include "gui/images/shell/shellresources.h"
#include "viz_test_fixture.h"
#include "ui_cwrawdatapanelitem.h"

#include <QLabel>
#include <QMap>
#include <QProgressBar>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>

namespace {

// The labels of a row drawn in one family (the product's font, or the one
// that stands in for it), each at the size it has.
void setFamily(std::initializer_list<QLabel*> labels, const QString& family)
{
    for (QLabel* label : labels) {
        QFont font = label->font();
        font.setFamily(family);
        label->setFont(font);
    }
}

using RawItemTest = viztest::VizTest;

TEST(RawDataPanelItemText, NumbersKeepSixDigitsAndTheirExponent)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {123456.7, "123457"},      {0.000123456, "0.000123"},
        {-1.23456e-5, "-1.2e-05"}, {12345600.0, "1.23e+07"},
        {-12345600.0, "-1.2e+07"}, {0.5, "0.5"},
        {1e100, "1e+100"},         {0.0, "0"},
    };
    for (const Case& c : cases) {
        const QString text = CWRawDataPanelItem::numberText(c.value);
        EXPECT_EQ(text, QString::fromLatin1(c.text)) << c.value;
        EXPECT_LE(text.size(), CWRawDataPanelItem::kValueChars);
    }
}

TEST(RawDataPanelItemText, BarPositionsAreClampedBeforeTheyBecomeInts)
{
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    EXPECT_EQ(CWRawDataPanelItem::barPosition(0.5), 50);
    EXPECT_EQ(CWRawDataPanelItem::barPosition(-1.239), -123);  // toward zero
    EXPECT_EQ(CWRawDataPanelItem::barPosition(1e300), kMax);
    EXPECT_EQ(CWRawDataPanelItem::barPosition(-1e300), kMin);
    EXPECT_EQ(CWRawDataPanelItem::barPosition(std::numeric_limits<double>::infinity()), kMax);
    EXPECT_EQ(CWRawDataPanelItem::barPosition(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST_F(RawItemTest, ValueTextBarAndStates)
{
    widgettest::Host host;
    auto* item = new CWRawDataPanelItem(&host);
    host.show();
    item->setKey(1);
    item->setRange(0, 1);
    item->setBarVisible(true);
    EXPECT_EQ(item->getBarMinimum(), 0);
    EXPECT_EQ(item->getBarMaximum(), 100);
    EXPECT_EQ(item->valueText(), QString());  // no value before the first
    EXPECT_EQ(item->getBarValue(), -1);       // below the range: an empty bar
    item->setValue(0.5);
    EXPECT_EQ(item->getBarValue(), 50);
    EXPECT_EQ(item->valueText(), QStringLiteral("0.5"));
    EXPECT_EQ(item->getBarState(), CWRawDataPanelItem::BAR_SHOWN);
    item->setValue(1e300);  // no overflow on the way to the bar: full
    EXPECT_EQ(item->getBarValue(), 100);
    item->setValue(-1e300);
    EXPECT_EQ(item->getBarValue(), 0);
    item->setValue(0.5);
    item->clearValue();  // no longer known: no value, an empty bar
    EXPECT_EQ(item->valueText(), QString());
    EXPECT_EQ(item->getBarValue(), -1);
    item->setValue(-1e300);

    item->setRange(5, 5);
    EXPECT_EQ(item->getBarState(), CWRawDataPanelItem::BAR_NONE);

    item->hide();
    item->setValue(7);
    EXPECT_EQ(item->valueText(), QStringLiteral("-1e+300"));  // a hidden row keeps its text
}

// Every number text comes in one of the shapes a row sizes its value for:
// the shapes stand for every value a row shows.
TEST(RawDataPanelItemText, EveryNumberTextHasOneOfTheShapesARowIsSizedFor)
{
    const QStringList& shapes = CWRawDataPanelItem::numberShapes();
    const auto shapeOf = [](QString text) {
        for (QChar& c : text)
            if (c.isDigit())
                c = QLatin1Char('0');
        return text;
    };
    std::mt19937_64 random(20261215);
    std::uniform_int_distribution<uint64_t> bits;
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> power(-330, 310);
    for (int i = 0; i < 20000; ++i) {
        double value = 0;
        if (i % 2) {
            const uint64_t pattern = bits(random);
            std::memcpy(&value, &pattern, sizeof value);  // any double, NaNs and denormals too
        } else {
            value = mantissa(random) * std::pow(10.0, power(random));
        }
        const QString text = CWRawDataPanelItem::numberText(value);
        ASSERT_TRUE(shapes.contains(shapeOf(text))) << text.toStdString() << " of " << value;
    }
}

// Every value text a row shows (at most kValueChars) is drawn whole in the
// value box, the widest ones a little smaller than the box's own size, and a
// short one afterwards at the same size: the row keeps one size.
TEST_F(RawItemTest, EveryValueTextIsWholeInItsBox)
{
    widgettest::Host host;
    auto* item = new CWRawDataPanelItem(&host);
    host.show();
    auto* value = item->findChild<QLabel*>(QStringLiteral("labValue"));
    item->setValue(0.5);
    const int points = value->font().pointSize();
    for (double number : {0.510222, -0.888888, 88888888.0, -8888888.0, 1e-100, 888888.8, -888888.8, 12.5}) {
        item->setValue(number);
        EXPECT_EQ(value->text(), CWRawDataPanelItem::numberText(number));
        EXPECT_TRUE(zav::gui::labelTextFits(value))
            << value->text().toStdString() << " at " << value->font().pointSize() << " pt in "
            << zav::gui::labelTextRect(value).width() << " px";
        EXPECT_EQ(value->font().pointSize(), points) << number;
    }
}

// In the font the product draws the rows with, and in the one that stands
// in for it where that is missing, a value keeps one size while it runs,
// whatever its length, sign, point and exponent: chosen once, at the first
// value, for the widest text the row can show, and every text whole at it.
// The power chart's analog channel showed 0.587868, 0.65 and 1.01213 at
// three sizes.
TEST_F(RawItemTest, AValueKeepsOneSizeWhileItRuns)
{
    const QList<double> run{
        0.587868,    0.65,      1.01213, 0.510222, -0.888888, 1.23e7,  -1.2e-5,
        0.000123456, -123456.0, 1e100,   0,        -7,        8.88888, std::numeric_limits<double>::quiet_NaN(),
        -1e-300,     0.587868};
    for (const QString& family : zav::gui::fontSubstitutes()) {
        SCOPED_TRACE(family.toStdString());
        widgettest::Host host;
        auto* item = new CWRawDataPanelItem(&host);
        host.show();
        auto* value = item->findChild<QLabel*>(QStringLiteral("labValue"));
        setFamily({value}, family);
        item->setValue(run.front());
        const int points = value->font().pointSize();
        EXPECT_GE(points, 10);
        if (points < 14) {
            // The largest size at which every text fits: one point more
            // would cut one of them.
            QFont larger = value->font();
            larger.setPointSize(points + 1);
            QLabel probe;
            probe.setGeometry(value->geometry());
            probe.setAlignment(value->alignment());
            probe.setIndent(value->indent());
            probe.setFont(larger);
            const QStringList samples = item->valueSamples(larger);
            EXPECT_FALSE(std::all_of(samples.begin(), samples.end(),
                                     [&](const QString& sample) { return zav::gui::labelTextFits(&probe, sample); }));
        }
        for (double number : run) {
            item->setValue(number);
            EXPECT_EQ(value->font().pointSize(), points) << value->text().toStdString();
            EXPECT_TRUE(zav::gui::labelTextFits(value)) << value->text().toStdString();
        }
    }
}

// A value shown as a text of the signal's verbal table is sized for the
// table's widest text (cut to kValueChars) from its first value on.
TEST_F(RawItemTest, AVerbalValueIsSizedForTheWidestTextOfItsTable)
{
    constexpr int kKey = viztest::VerbalSignal::kKey;
    const viztest::VerbalSignal signal(
        {{0, QStringLiteral("OFF")}, {1, QStringLiteral("ON")}, {2, QStringLiteral("OVERHEATED")}});
    EXPECT_EQ(DataManager::getInstance()->getMethodVERBTexts(kKey),
              (QStringList{QStringLiteral("OFF"), QStringLiteral("ON"), QStringLiteral("OVERHEATED")}));

    widgettest::Host host;
    auto* item = new CWRawDataPanelItem(&host);
    item->setKey(kKey);
    item->setValueType(CWRawDataPanelItem::kValueTypeVerbal);
    host.show();
    auto* value = item->findChild<QLabel*>(QStringLiteral("labValue"));
    item->setValue(1);
    EXPECT_EQ(value->text(), QStringLiteral("ON"));
    const int points = value->font().pointSize();
    // The widest text does not fit the box at the size the form gives it.
    EXPECT_LT(points, viztest::formSizes<Ui::CWRawDataPanelItem>().value);
    for (double raw : {2.0, 0.0, 1.0}) {
        item->setValue(raw);
        EXPECT_EQ(value->font().pointSize(), points) << value->text().toStdString();
        EXPECT_TRUE(zav::gui::labelTextFits(value)) << value->text().toStdString();
    }
    EXPECT_EQ(value->text(), QStringLiteral("ON"));
    item->setValue(2);
    EXPECT_EQ(value->text(), QStringLiteral("OVERHEAT"));
}

// A verbal table whose every text fits the value's box at the size the form
// gives it is drawn at that size, as is a unit that fits. A table loaded
// after the row's first value may bring a text wider than any the row was
// sized for: the row steps its size down until that text is whole, and
// keeps the smaller size for the texts after it.
TEST_F(RawItemTest, AVerbalRowStepsDownForAWiderTextOfATableLoadedLater)
{
    const viztest::VerbalSignal signal({{0, QStringLiteral("OFF")}, {1, QStringLiteral("ON")}});
    widgettest::Host host;
    auto* item = new CWRawDataPanelItem(&host);
    item->setKey(viztest::VerbalSignal::kKey);
    item->setValueType(CWRawDataPanelItem::kValueTypeVerbal);
    host.show();
    auto* value = item->findChild<QLabel*>(QStringLiteral("labValue"));
    item->setValue(0);
    ASSERT_EQ(value->text(), QStringLiteral("OFF"));
    EXPECT_EQ(viztest::shownSizes(item), viztest::formSizes<Ui::CWRawDataPanelItem>());
    const int sized = value->font().pointSize();

    viztest::VerbalSignal::setTable(
        {{0, QStringLiteral("OFF")}, {1, QStringLiteral("ON")}, {2, QStringLiteral("OVERHEATED")}});
    QLabel probe;  // the new text at the row's size: it does not fit
    probe.setGeometry(value->geometry());
    probe.setAlignment(value->alignment());
    probe.setIndent(value->indent());
    probe.setFont(value->font());
    ASSERT_FALSE(zav::gui::labelTextFits(&probe, QStringLiteral("OVERHEAT")));

    item->setValue(2);
    EXPECT_EQ(value->text(), QStringLiteral("OVERHEAT"));
    EXPECT_TRUE(zav::gui::labelTextFits(value)) << "at " << value->font().pointSize() << " pt";
    const int stepped = value->font().pointSize();
    EXPECT_LT(stepped, sized);
    for (double raw : {1.0, 0.0, 2.0}) {
        item->setValue(raw);
        EXPECT_EQ(value->font().pointSize(), stepped) << value->text().toStdString();
        EXPECT_TRUE(zav::gui::labelTextFits(value)) << value->text().toStdString();
    }
}

// The units of the product's own signals stand whole in the unit box, a
// long one a little smaller, and the box ends where the screen ends: the
// chart's raw-data panel, whose list draws its rows from its left edge,
// runs 2 px past the screen's right edge.
TEST_F(RawItemTest, EveryUnitOfTheProductsSignalsIsWholeBeforeTheScreensEdge)
{
    widgettest::Host host;
    auto* item = new CWRawDataPanelItem(&host);
    host.show();
    auto* unit = item->findChild<QLabel*>(QStringLiteral("labUnit"));
    auto* value = item->findChild<QLabel*>(QStringLiteral("labValue"));
    constexpr int kScreenWidth = 1024;
    constexpr int kPanelX = 814;  // the raw-data panel's place on a chart
    EXPECT_LE(kPanelX + unit->geometry().right(), kScreenWidth - 1);
    EXPECT_LT(value->geometry().right(), unit->geometry().left());
    QFont font = unit->font();
    font.setFamily(zav::gui::fontSubstitutes().front());
    unit->setFont(font);
    for (const char* text : {"rpm", "km/h", "degC", "deg/s", "on/off", "Nm", "bar", "%", "V", "A", "W"}) {
        item->setUnit(QString::fromLatin1(text));
        EXPECT_TRUE(zav::gui::labelTextFits(unit)) << text << " at " << unit->font().pointSize() << " pt";
        EXPECT_GE(unit->font().pointSize(), zav::gui::kMinimumTextPoints) << text;
    }
}

// The columns of a label that its text inks: the label drawn alone, black
// text on white, every pixel that is not white (the faintest edge of a
// glyph included). Columns are the label's own; any is false for no ink.
struct InkColumns {
    bool any = false;
    int left = 0;
    int right = -1;
};

InkColumns inkColumnsOf(QLabel* label)
{
    QImage image(label->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    InkColumns ink;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                if (!ink.any)
                    ink.left = x;
                ink.any = true;
                ink.right = x;
                break;
            }
    return ink;
}

// A value and its unit read as two words ("2240.25 rpm", never
// "2240.25rpm"): for every text a row's value can take (each shape of a
// number with each digit) and every unit of the product's signals, the ink
// of the unit begins at least one space after the ink of the value ends
// (a space of the larger of the two fonts), and both are whole in their
// boxes. In the product's font and in the one that stands in for it.
TEST_F(RawItemTest, AValueAndItsUnitStandAtLeastASpaceApart)
{
    // Units of the product's signals: the demo vehicle's descriptions, the
    // extension modules, the power inputs and the short units of the OBD-II
    // parameters and the usual DBC files.
    const char* const units[] = {"rpm",   "degC", "A",   "V", "on/off", "%", "C", "km/h", "kPa",
                                 "deg/s", "Nm",   "bar", "W", "mA",     "s", "h", "m",    "l/h"};
    for (const QString& family : zav::gui::fontSubstitutes()) {
        SCOPED_TRACE(family.toStdString());
        widgettest::Host host;
        auto* item = new CWRawDataPanelItem(&host);
        host.show();
        auto* value = item->findChild<QLabel*>(QStringLiteral("labValue"));
        auto* unit = item->findChild<QLabel*>(QStringLiteral("labUnit"));
        setFamily({value, unit}, family);
        item->setTextColor(Qt::black);
        item->setValue(0.5);  // the row sizes its value for every text it can show

        // The value's ink that reaches furthest right, over every text. The
        // texts are set on the label as the row draws them at its size.
        int valueRight = -1;
        QString widest;
        QStringList cut;  // texts whose ink reaches an edge column of the box
        for (const QString& text : viztest::everyValueText(CWRawDataPanelItem::numberShapes())) {
            {
                value->setText(text);
                EXPECT_TRUE(zav::gui::labelTextFits(value)) << text.toStdString();
                const InkColumns ink = inkColumnsOf(value);
                ASSERT_TRUE(ink.any) << text.toStdString();
                if (ink.left == 0 || ink.right == value->width() - 1)
                    cut << text;
                if (value->x() + ink.right > valueRight) {
                    valueRight = value->x() + ink.right;
                    widest = text;
                }
            }
        }
        EXPECT_TRUE(cut.isEmpty()) << cut.size() << " value texts reach the edge of their box, as "
                                   << cut.mid(0, 5).join(QLatin1String(", ")).toStdString();
        const int valueSpace = QFontMetrics(value->font()).horizontalAdvance(QLatin1Char(' '));
        for (const char* text : units) {
            item->setUnit(QString::fromLatin1(text));
            EXPECT_TRUE(zav::gui::labelTextFits(unit)) << text << " at " << unit->font().pointSize() << " pt";
            const InkColumns ink = inkColumnsOf(unit);
            ASSERT_TRUE(ink.any) << text;
            EXPECT_TRUE(ink.left > 0 && ink.right < unit->width() - 1) << text << " reaches the edge of its box";
            const int gap = unit->x() + ink.left - valueRight - 1;
            const int space = std::max(valueSpace, QFontMetrics(unit->font()).horizontalAdvance(QLatin1Char(' ')));
            EXPECT_GE(gap, space) << "\"" << widest.toStdString() << "\" and \"" << text << "\": " << gap
                                  << " px apart, a space is " << space << " px";
        }
    }
}


// The value's texts drawn in its box at its size: those whose ink reaches
// an edge of the box, and the furthest column right that any of them inks,
// in the row's coordinates. The value's text is left as it was.
struct ValueInk {
    QStringList cut;
    int right = -1;
    QString widest;
};

ValueInk valueInkOf(QLabel* value, const QStringList& texts)
{
    const QString shown = value->text();
    ValueInk result;
    for (const QString& text : texts) {
        value->setText(text);
        const viztest::InkBox ink = viztest::inkOf(value);
        if (!viztest::inkClearOfEdges(ink, value))
            result.cut << text;
        if (value->x() + ink.right > result.right) {
            result.right = value->x() + ink.right;
            result.widest = text;
        }
    }
    value->setText(shown);
    return result;
}

// Every unit of the product's signals is whole on its row, in the product's
// font and in the one that stands in for it: all its letters drawn (on one
// line or, where the row is too narrow for one, on two), never cut short,
// its ink inside its box and above the value bar, its box before the
// screen's edge; a space after every text the row's value can show, each of
// them whole in its box; and the name keeps a usable width. A unit may come
// before the row's first value or after it (a module's unit comes with its
// values and may change): the units are set one after another on one row.
TEST_F(RawItemTest, EveryUnitOfTheProductsSignalsIsWholeASpaceAfterEveryValue)
{
    constexpr int kScreenWidth = 1024;
    constexpr int kPanelX = 814;      // the raw-data panel's place on a chart
    constexpr int kNameLeastPx = 60;  // the name's box never narrower
    const QStringList texts = viztest::everyValueText(CWRawDataPanelItem::numberShapes());
    for (const QString& family : zav::gui::fontSubstitutes()) {
        SCOPED_TRACE(family.toStdString());
        widgettest::Host host;
        auto* item = new CWRawDataPanelItem(&host);
        host.show();
        auto* value = item->findChild<QLabel*>(QStringLiteral("labValue"));
        auto* unit = item->findChild<QLabel*>(QStringLiteral("labUnit"));
        auto* name = item->findChild<QLabel*>(QStringLiteral("labName"));
        auto* bar = item->findChild<QProgressBar*>(QStringLiteral("dataView"));
        ASSERT_TRUE(value && unit && name && bar);
        setFamily({value, unit}, family);
        item->setTextColor(Qt::black);
        // The value's ink depends only on its box and its size: drawn once
        // for each of the few the units give.
        QMap<QString, ValueInk> inkByBox;
        for (const QString& text : viztest::productUnits(unit->font())) {
            SCOPED_TRACE(text.toStdString());
            item->setUnit(text);
            item->setValue(0.5);
            const QString shown = unit->text();
            EXPECT_EQ(QString(shown).remove(QLatin1Char('\n')).remove(QLatin1Char(' ')),
                      QString(text).remove(QLatin1Char(' ')))
                << "shown as \"" << shown.toStdString() << "\"";
            EXPECT_LE(shown.count(QLatin1Char('\n')), 1);
            EXPECT_TRUE(zav::gui::labelTextFits(unit)) << unit->font().pointSize() << " pt";
            EXPECT_GE(unit->font().pointSize(), zav::gui::kMinimumTextPoints);
            EXPECT_LE(kPanelX + unit->geometry().right(), kScreenWidth - 1);
            const viztest::InkBox ink = viztest::inkOf(unit);
            EXPECT_TRUE(viztest::inkClearOfEdges(ink, unit))
                << "ink " << ink.left << ".." << ink.right << " x " << ink.top << ".." << ink.bottom << " in a box of "
                << unit->width() << " x " << unit->height();
            EXPECT_LT(unit->y() + ink.bottom, bar->y()) << "below the bar's top";

            EXPECT_GE(name->width(), kNameLeastPx);
            EXPECT_EQ(name->geometry().right() + 1, value->x() + 2);  // its last, clear, pixels over the value's box
            EXPECT_EQ(value->geometry().right() + 1, unit->x());
            EXPECT_GE(value->font().pointSize(), zav::gui::kMinimumTextPoints);
            const QString box = QStringLiteral("%1 %2 %3 %4")
                                    .arg(value->x())
                                    .arg(value->width())
                                    .arg(value->font().pointSize())
                                    .arg(value->indent());
            if (!inkByBox.contains(box))
                inkByBox.insert(box, valueInkOf(value, texts));
            const ValueInk& values = inkByBox[box];
            EXPECT_TRUE(values.cut.isEmpty()) << values.cut.size() << " value texts reach the edge of their box, as "
                                              << values.cut.mid(0, 5).join(QLatin1String(", ")).toStdString();
            const int gap = unit->x() + ink.left - values.right - 1;
            const int space = std::max(QFontMetrics(value->font()).horizontalAdvance(QLatin1Char(' ')),
                                       QFontMetrics(unit->font()).horizontalAdvance(QLatin1Char(' ')));
            EXPECT_GE(gap, space) << "\"" << values.widest.toStdString() << "\" and \"" << shown.toStdString()
                                  << "\": " << gap << " px apart, a space is " << space << " px";
        }
    }
}

// In the product's font (that stands in for the brand font on the desktop),
// a unit that fits the unit's column (at a smaller
// size if need be) leaves the row's columns as the header shows them; a
// wider one takes room from the name, and the value keeps the size of the
// other rows; the widest ones stand on two lines. A unit longer than any of
// the product's (a DBC file may bring one) is cut short with an ellipsis
// rather than cut off, within the row, and the value stays whole.
TEST_F(RawItemTest, AWideUnitTakesRoomFromTheNameAndTheValueKeepsItsSize)
{
    struct Case {
        const char* unit;
        bool formColumns;  // the unit's and the name's boxes as in the form
        int lines;
    };
    const Case cases[] = {
        {"rpm", true, 1},         {"km/h", true, 1},           {"on/off", true, 1},
        {"degC", true, 1},        {"grams/sec", false, 1},     {"minutes", false, 1},
        {"kPa(gauge)", false, 2}, {"kPa(absolute)", false, 2}, {"kPa (Absolute)", false, 2},
    };
    const QRect formUnit(168, 0, 42, 44);
    const QRect formName(4, 0, 86, 44);
    widgettest::Host host;
    host.show();
    const auto rowOf = [&host](const QString& text) {
        auto* item = new CWRawDataPanelItem(&host);
        item->show();
        for (const char* label : {"labValue", "labUnit"}) {
            auto* child = item->findChild<QLabel*>(QLatin1String(label));
            QFont font = child->font();
            font.setFamily(zav::gui::fontSubstitutes().front());
            child->setFont(font);
        }
        item->setUnit(text);
        item->setValue(12.5);
        return item;
    };
    const int points = rowOf(QStringLiteral("rpm"))->findChild<QLabel*>(QStringLiteral("labValue"))->font().pointSize();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        CWRawDataPanelItem* item = rowOf(QString::fromLatin1(c.unit));
        auto* value = item->findChild<QLabel*>(QStringLiteral("labValue"));
        auto* unit = item->findChild<QLabel*>(QStringLiteral("labUnit"));
        auto* name = item->findChild<QLabel*>(QStringLiteral("labName"));
        EXPECT_EQ(value->font().pointSize(), points);
        EXPECT_EQ(unit->text().count(QLatin1Char('\n')) + 1, c.lines) << unit->text().toStdString();
        if (c.formColumns) {
            EXPECT_EQ(unit->geometry(), formUnit);
            EXPECT_EQ(name->geometry(), formName);
        } else {
            EXPECT_GT(unit->width(), formUnit.width());
            EXPECT_LT(name->width(), formName.width());
        }
    }

    const QString longUnit = QStringLiteral("litres per hour (approximately)");
    CWRawDataPanelItem* item = rowOf(longUnit);
    auto* value = item->findChild<QLabel*>(QStringLiteral("labValue"));
    auto* unit = item->findChild<QLabel*>(QStringLiteral("labUnit"));
    EXPECT_TRUE(unit->text().endsWith(QChar(0x2026))) << unit->text().toStdString();
    EXPECT_TRUE(longUnit.startsWith(unit->text().chopped(1))) << unit->text().toStdString();
    EXPECT_TRUE(zav::gui::labelTextFits(unit));
    EXPECT_EQ(unit->geometry().right(), formUnit.right());
    EXPECT_GE(item->findChild<QLabel*>(QStringLiteral("labName"))->width(), 60);
    for (double number : {-8.88888e-88, 888888.0, -0.888888})
        EXPECT_TRUE(zav::gui::labelTextFits(value, CWRawDataPanelItem::numberText(number))) << number;
}

TEST_F(RawItemTest, HiddenItemReportsItsBarAsHidden)
{
    widgettest::Host host;
    auto* item = new CWRawDataPanelItem(&host);
    item->setRange(0, 10);
    item->setBarVisible(true);
    host.hide();
    EXPECT_EQ(item->getBarState(), CWRawDataPanelItem::BAR_HIDDEN);
}

// A name wider than its box is cut where the value column begins (x 90):
// it fades out before the cut and leaves the last pixels clear, so a cut
// name ("EngineSp") never reads as one word with the value beside it
// ("2240.25"). Measured on the name's own columns: no ink in the 5 px
// before the value column, and under a third of its full contrast in the
// 5 px before those.
TEST_F(RawItemTest, ACutNameFadesOutBeforeTheValueColumn)
{
    widgettest::Host host;
    auto* item = new CWRawDataPanelItem(&host);
    item->setBackgroundType(CWRawDataPanelItem::BG_EVEN);
    item->setColor(QColor(11, 151, 11));
    item->setSelected(false);
    item->setName(QStringLiteral("EngineSpeedEngineSpeed"));
    host.show();
    QImage image(item->size(), QImage::Format_RGB32);
    item->render(&image);
    const QColor background = CWRawDataPanelItem::backgroundColor(CWRawDataPanelItem::BG_EVEN);
    const auto contrast = [&](int x0, int x1) {
        int most = 0;
        for (int x = x0; x < x1; ++x)
            for (int y = 0; y < 34; ++y) {  // above the bar
                const QColor c = image.pixelColor(x, y);
                most = std::max({most, std::abs(c.red() - background.red()), std::abs(c.green() - background.green()),
                                 std::abs(c.blue() - background.blue())});
            }
        return most;
    };
    const int full = contrast(10, 60);
    ASSERT_GT(full, 60);
    EXPECT_LE(contrast(85, 90), 8);
    EXPECT_LT(contrast(80, 85) * 3, full);
}

TEST_F(RawItemTest, BackgroundsAndTextColours)
{
    CWRawDataPanelItem item;
    item.setColor(QColor(160, 20, 20));
    item.setSelectedColor(QColor(255, 0, 0));
    const struct {
        int type;
        const char* style;
    } bgs[] = {{0, "background-color: #aebae4;"}, {1, "background-color: #cdd4ef;"}, {2, "background-color: #002be2;"}};
    for (const auto& b : bgs) {
        item.setBackgroundType(b.type);
        EXPECT_EQ(item.styleSheet(), QString::fromLatin1(b.style));
    }
    auto* value = item.findChild<QLabel*>(QStringLiteral("labValue"));
    item.setSelected(true);
    EXPECT_EQ(value->styleSheet(), QStringLiteral("color: #ff0000;"));
    EXPECT_EQ(item.styleSheet(), QStringLiteral("background-color: #002be2;"));
    item.setSeriesVisible(false);
    EXPECT_EQ(value->styleSheet(), QStringLiteral("color: #aaaaaa;"));
    item.setSeriesVisible(true);
    EXPECT_EQ(value->styleSheet(), QStringLiteral("color: #ff0000;"));
    item.setSelected(false);
    item.setSeriesVisible(true);
    EXPECT_EQ(value->styleSheet(), QStringLiteral("color: #a01414;"));
}

}  // namespace
