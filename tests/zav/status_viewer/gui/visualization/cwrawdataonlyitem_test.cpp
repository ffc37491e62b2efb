// One row of the raw-data-only list: range and observed extremes, bar, colours.

#include "gui/visualization/cwrawdataonlyitem.h"
#include "viz_test_fixture.h"

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QProgressBar>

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
