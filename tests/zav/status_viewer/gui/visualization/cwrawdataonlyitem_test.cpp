// One row of the raw-data-only list: range and observed extremes, bar, colours.

#include "gui/visualization/cwrawdataonlyitem.h"
#include "viz_test_fixture.h"

#include <QLabel>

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

// Before its first value a row's bar is empty, also where 0 lies inside
// the range (-40 to 215 degC): it draws no value the vehicle did not send.
TEST_F(RawOnlyItemTest, TheBarIsEmptyBeforeTheFirstValue)
{
    widgettest::Host host;
    auto* row = new CWRawDataOnlyItem(&host);
    host.show();
    row->setData(1, QStringLiteral("DemoEngine"), QStringLiteral("CoolantTemp"), QStringLiteral("degC"), -40, 215, 0);
    EXPECT_EQ(row->getBarValue(), -4001);
    row->setValue(-39);
    EXPECT_EQ(row->getBarValue(), -3900);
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
