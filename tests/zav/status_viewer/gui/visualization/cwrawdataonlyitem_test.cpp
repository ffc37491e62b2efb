// One row of the raw-data-only list: range and observed extremes, bar, colours.

#include "gui/visualization/cwrawdataonlyitem.h"
#include "gui/controls/cwslidetext.h"
#include "gui/controls/textfit.h"
#include "gui/images/shell/shellresources.h"
#include "viz_test_fixture.h"
#include "gui/visualization/cwrawdatapanelitem.h"
#include "ui_cwrawdataonlyitem.h"

#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>

namespace {

using RawOnlyItemTest = viztest::VizTest;

TEST_F(RawOnlyItemTest, ExtremesRangeViewAndBar)
{
    widgettest::Host host;
    auto* row = new CWRawDataOnlyItem(&host);
    host.show();
    row->setData(1, QStringLiteral("EEC1"), QStringLiteral("EngineSpeed"), QStringLiteral("rpm"), 0, 100, 0);
    // Before a value: no value and no extreme; held down, the configured range.
    const auto columns = [row] { return QStringList{row->valueText(), row->minText(), row->maxText()}; };
    EXPECT_EQ(columns(), (QStringList{QString(), QString(), QString()}));
    row->setRangeView(true);
    EXPECT_EQ(columns(), (QStringList{QString(), QStringLiteral("0"), QStringLiteral("100")}));
    row->setRangeView(false);
    EXPECT_EQ(columns(), (QStringList{QString(), QString(), QString()}));
    row->setValue(12.345);
    EXPECT_EQ(row->getBarValue(), 1234);
    EXPECT_EQ(row->valueText(), QStringLiteral("12.345"));
    // A first, rising value is the minimum so far too (never 1e+11).
    row->setValue(20);
    row->setValue(30);
    EXPECT_EQ(row->minText(), QStringLiteral("12.345"));
    EXPECT_EQ(row->maxText(), QStringLiteral("30"));
    row->setRangeView(true);
    row->setValue(200);  // recorded, not shown while held
    EXPECT_EQ(row->maxText(), QStringLiteral("100"));
    EXPECT_EQ(row->getBarValue(), 10000);  // past the end: a full bar
    row->setRangeView(false);
    EXPECT_EQ(row->maxText(), QStringLiteral("200"));
    // A value that is no longer known empties the value column; the
    // extremes seen stay.
    row->clearValue();
    EXPECT_EQ(columns(), (QStringList{QString(), QStringLiteral("12.345"), QStringLiteral("200")}));
    EXPECT_EQ(row->getBarValue(), -1);  // below the bar's range: drawn empty
}

// Before its first value a row's bar is drawn empty, also where 0 lies
// inside the range (-40 to 215 degC): it draws no value the vehicle did not
// send. The first value fills it to its place in the range.
TEST_F(RawOnlyItemTest, TheBarIsEmptyBeforeTheFirstValue)
{
    widgettest::Host host;
    auto* row = new CWRawDataOnlyItem(&host);
    host.show();
    row->setData(1, QStringLiteral("DemoEngine"), QStringLiteral("CoolantTemp"), QStringLiteral("degC"), -40, 215, 0);
    auto* bar = row->findChild<QProgressBar*>(QStringLiteral("dataView"));
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    // The columns of the bar's middle line drawn in the chunk's colour.
    const auto filledColumns = [bar] {
        const QImage image = bar->grab().toImage();
        int filled = 0;
        for (int x = 0; x < image.width(); ++x)
            filled += image.pixelColor(x, image.height() / 2) == QColor(0x00, 0xff, 0x00);
        return filled;
    };
    EXPECT_EQ(filledColumns(), 0);
    row->setValue(-39);
    const int nearTheBottom = filledColumns();
    EXPECT_GT(nearTheBottom, 0);
    EXPECT_LT(nearTheBottom, bar->width() / 100);
    row->setValue(87.5);  // the middle of the range
    EXPECT_NEAR(filledColumns(), bar->width() / 2, bar->width() / 50);
}

// Every unit of the product's signals stands whole in a raw-data-only row,
// a space after every text the row's value can show (each shape of a
// number in the row's format with each digit), which stands still (no
// marquee) and whole in its box at the one size the row chose: in the
// product's font and in the one that stands in for it.
TEST_F(RawOnlyItemTest, EveryUnitIsWholeASpaceAfterEveryValue)
{
    const QStringList texts = viztest::everyValueText(CWRawDataOnlyItem::numberShapes());
    ASSERT_TRUE(texts.contains(QStringLiteral("-1.11111e+111")));  // the longest: 13 characters
    ASSERT_TRUE(texts.contains(QStringLiteral("-8.88888888")));    // -0.000123456
    for (const QString& family : zav::gui::fontSubstitutes()) {
        SCOPED_TRACE(family.toStdString());
        widgettest::Host host;
        auto* row = new CWRawDataOnlyItem(&host);
        host.show();
        auto* value = row->findChild<CWSlideText*>(QStringLiteral("labValue"));
        auto* unit = row->findChild<QLabel*>(QStringLiteral("labUnit"));
        ASSERT_TRUE(value && unit);
        for (QLabel* label : {static_cast<QLabel*>(value), unit}) {
            QFont font = label->font();
            font.setFamily(family);
            label->setFont(font);
        }
        row->setTextColor(Qt::black);
        row->setData(1, QStringLiteral("Mode 1"), QStringLiteral("16-MAF air flow rate"), QStringLiteral("rpm"), 0, 100,
                     0);
        row->setValue(0.5);  // the row sizes its value for every text it can show
        EXPECT_GE(value->font().pointSize(), zav::gui::kMinimumTextPoints);

        // A text is whole where it stands still and its ink is as wide as
        // in a box wider than the row's: the marquee draws it flush with the
        // box's right edge.
        const QSize box = value->size();
        int valueRight = -1;
        QString widest;
        QStringList cut;
        for (const QString& text : texts) {
            value->setText(text);
            value->resize(box.width() + 20, box.height());
            const viztest::InkBox free = viztest::inkOf(value);
            value->resize(box);
            const viztest::InkBox ink = viztest::inkOf(value);
            if (value->isScrolling() || ink.left == 0 || ink.right - ink.left != free.right - free.left ||
                ink.top == 0 || ink.bottom == box.height() - 1)
                cut << text;
            if (value->x() + ink.right > valueRight) {
                valueRight = value->x() + ink.right;
                widest = text;
            }
        }
        EXPECT_TRUE(cut.isEmpty()) << cut.size() << " value texts scroll or are cut by their box, as "
                                   << cut.mid(0, 5).join(QLatin1String(", ")).toStdString() << " at "
                                   << value->font().pointSize() << " pt";
        // The largest such size: one point more, one of them would scroll
        // or be cut (the value's form size, 14 pt, aside).
        const QFont sized = value->font();
        if (sized.pointSize() < 14) {
            QFont larger = sized;
            larger.setPointSize(sized.pointSize() + 1);
            value->setFont(larger);
            EXPECT_FALSE(std::all_of(texts.begin(), texts.end(),
                                     [value](const QString& text) { return zav::gui::labelTextFits(value, text); }))
                << larger.pointSize() << " pt";
            value->setFont(sized);
        }
        for (const QString& text : viztest::productUnits(unit->font())) {
            SCOPED_TRACE(text.toStdString());
            row->setUnit(text);
            EXPECT_EQ(unit->text(), text);
            EXPECT_TRUE(zav::gui::labelTextFits(unit)) << unit->font().pointSize() << " pt";
            EXPECT_GE(unit->font().pointSize(), zav::gui::kMinimumTextPoints);
            EXPECT_LE(unit->geometry().right(), row->findChild<QLabel*>(QStringLiteral("labMin"))->x() - 1);
            const viztest::InkBox ink = viztest::inkOf(unit);
            EXPECT_TRUE(viztest::inkClearOfEdges(ink, unit));
            const int gap = unit->x() + ink.left - valueRight - 1;
            const int space = std::max(QFontMetrics(value->font()).horizontalAdvance(QLatin1Char(' ')),
                                       QFontMetrics(unit->font()).horizontalAdvance(QLatin1Char(' ')));
            EXPECT_GE(gap, space) << "\"" << widest.toStdString() << "\" and \"" << text.toStdString() << "\": " << gap
                                  << " px apart, a space is " << space << " px";
        }
    }
}

// A value whose every text fits its box at the size its form gives it is
// drawn at that size, and so is a unit that fits its box: the form holds
// the sizes the row's fitting starts from.
TEST_F(RawOnlyItemTest, AValueAndAUnitThatFitStandAtTheirSizesInTheForm)
{
    const viztest::VerbalSignal signal({{0, QStringLiteral("OFF")}, {1, QStringLiteral("ON")}});
    widgettest::Host host;
    auto* row = new CWRawDataOnlyItem(&host);
    host.show();
    row->setData(viztest::VerbalSignal::kKey, QStringLiteral("Lamp"), QStringLiteral("State"), QStringLiteral("V"), 0,
                 1, CWRawDataPanelItem::kValueTypeVerbal);
    row->setValue(1);
    ASSERT_EQ(row->valueText(), QStringLiteral("ON"));
    EXPECT_EQ(viztest::shownSizes(row), viztest::formSizes<Ui::CWRawDataOnlyItem>());
}

TEST_F(RawOnlyItemTest, SelectionColours)
{
    CWRawDataOnlyItem row;
    row.setColor(QColor(7, 149, 165));
    row.setSelectedColor(QColor(0, 255, 255));
    row.setRowType(1);
    row.setSelected(true);
    EXPECT_EQ(row.styleSheet(), QStringLiteral("background-color: #002be2;"));
    EXPECT_EQ(row.findChild<QLabel*>(QStringLiteral("labMin"))->styleSheet(), QStringLiteral("color: #00ffff;"));
    row.setSelected(false);
    EXPECT_EQ(row.styleSheet(), QStringLiteral("background-color: #cdd4ef;"));
    EXPECT_EQ(row.findChild<QLabel*>(QStringLiteral("labSignalName"))->styleSheet(), QStringLiteral("color: #0795a5;"));
}

}  // namespace
