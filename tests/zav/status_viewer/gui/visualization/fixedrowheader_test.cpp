// The row header that drops rows cut at the bottom on a short path, beside
// Qt's own header over the same model: after each removal both hold the same
// sections in the same places, and both tables scroll alike.

#include "gui/visualization/fixedrowheader.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Case {
    const char* name;
    int rows;
    int first;  // the rows removed, first to last
    int last;
    std::vector<int> hidden;  // rows hidden before the removal
    int movedFrom = -1;       // a row moved by hand before the removal, and where to
    int movedTo = -1;
};

const Case kScrolledRowCases[] = {
    {"the last of 1,000 rows", 1000, 999, 999, {}},
    {"the last rows", 1000, 990, 999, {}},
    {"the last row, a row above hidden", 20, 19, 19, {3}},
    {"the last rows, hidden rows above and among them", 20, 15, 19, {2, 17}},
    {"the last rows after a move", 20, 15, 19, {}, 18, 1},
    {"every row", 20, 0, 19, {}},
    {"rows at the top", 20, 0, 4, {7}},
    {"rows in the middle", 20, 5, 9, {12}},
};

void prepare(QTableView& table, QStandardItemModel& model, const Case& c)
{
    table.resize(985, 442);
    table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table.setModel(&model);
    for (int row : c.hidden)
        table.verticalHeader()->hideSection(row);
    if (c.movedFrom >= 0)
        table.verticalHeader()->moveSection(c.movedFrom, c.movedTo);
    table.show();
    table.verticalScrollBar()->setValue(table.verticalScrollBar()->maximum());
}

}  // namespace

TEST(FixedRowHeaderTest, RemovedRowsLeaveTheHeaderAsQtsOwnLeavesIt)
{
    for (const Case& c : kScrolledRowCases) {
        QStandardItemModel model(c.rows, 4);
        QTableView plain;
        QTableView fixed;
        fixed.setVerticalHeader(new FixedRowHeader(&fixed));
        prepare(plain, model, c);
        prepare(fixed, model, c);
        int plainCountChanges = 0;
        int fixedCountChanges = 0;
        QObject::connect(plain.verticalHeader(), &QHeaderView::sectionCountChanged, [&] { ++plainCountChanges; });
        QObject::connect(fixed.verticalHeader(), &QHeaderView::sectionCountChanged, [&] { ++fixedCountChanges; });

        ASSERT_TRUE(model.removeRows(c.first, c.last - c.first + 1)) << c.name;
        QCoreApplication::processEvents();  // the tables' delayed layout

        const QHeaderView* expected = plain.verticalHeader();
        const QHeaderView* actual = fixed.verticalHeader();
        ASSERT_EQ(actual->count(), c.rows - (c.last - c.first + 1)) << c.name;
        EXPECT_EQ(actual->count(), expected->count()) << c.name;
        EXPECT_EQ(actual->length(), expected->length()) << c.name;
        EXPECT_EQ(actual->hiddenSectionCount(), expected->hiddenSectionCount()) << c.name;
        for (int row = 0; row < expected->count(); ++row) {
            EXPECT_EQ(actual->isSectionHidden(row), expected->isSectionHidden(row)) << c.name << " row " << row;
            EXPECT_EQ(actual->sectionPosition(row), expected->sectionPosition(row)) << c.name << " row " << row;
            EXPECT_EQ(actual->visualIndex(row), expected->visualIndex(row)) << c.name << " row " << row;
        }
        EXPECT_EQ(fixedCountChanges, plainCountChanges) << c.name;
        EXPECT_EQ(fixed.verticalScrollBar()->maximum(), plain.verticalScrollBar()->maximum()) << c.name;
        EXPECT_EQ(fixed.verticalScrollBar()->value(), plain.verticalScrollBar()->value()) << c.name;
        EXPECT_EQ(fixed.rowAt(0), plain.rowAt(0)) << c.name;
    }
}
