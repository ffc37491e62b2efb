// The alarm expression overlay: where items are drawn, how it grows and
// where it asks to scroll, number texts, and selection by taps.

#include "alarmTriggerLib/alarmtriggerfsm.h"
#include "gui/visualization/cwalarmexpr.h"
#include "viz_test_fixture.h"

#include <QSignalSpy>

namespace {

_ExprItem item(int type, QVariant data, int prevState = 0)
{
    return _ExprItem{type, std::move(data), prevState};
}

// Items are pushed in list order, so the first item listed is the bottom of the stack and index 0
// of the hit list.
QStack<_ExprItem> stackOf(std::initializer_list<_ExprItem> items)
{
    QStack<_ExprItem> stack;
    for (const _ExprItem& i : items)
        stack.push(i);
    return stack;
}

// The hub's preset P maps signal key 0 to Speed and key 1 to Rpm, so TE_SIGNAL items with data 0
// or 1 are drawn with those names. The tests below expect 605 × 205 back as the overlay's base
// size.
class AlarmExprTest : public viztest::VizTest {
protected:
    void SetUp() override
    {
        VizTest::SetUp();
        hub->setPresetName(QStringLiteral("P"));
        QMap<int, GraphInfo> graphs;
        graphs[0].signalName = QStringLiteral("Speed");
        graphs[1].signalName = QStringLiteral("Rpm");
        hub->setPresetGraphInfo(QStringLiteral("P"), graphs, false);
        overlay->resize(605, 205);
        host.show();
    }

    // Paints once and returns the hit list.
    QList<CWAlarmExpr::HitEntry> paint(const QStack<_ExprItem>& items, int event = 0)
    {
        // The overlay is handed a pointer to the caller's stack, and the hit list is read only
        // after grab has forced a paint.
        overlay->setExpression(&items, event);
        overlay->grab();  // paints now, as a screen update would
        return overlay->hitList();
    }

    widgettest::Host host;
    // The overlay is created at member initialisation, before SetUp, as a child of the host.
    CWAlarmExpr* overlay = new CWAlarmExpr(&host);
};

}  // namespace

TEST_F(AlarmExprTest, ComparisonsBreakIntoLinesAtLogicOperators)
{
    // Speed > 1 AND Rpm < 2
    const QStack<_ExprItem> items = stackOf({item(TE_SIGNAL, 0), item(TE_OPERATOR, ">"), item(TE_DIGIT, "1"),
                                             item(TE_LOGIC, "AND"), item(TE_SIGNAL, 1), item(TE_OPERATOR, "<"),
                                             item(TE_DIGIT, "2")});
    const auto hits = paint(items);
    ASSERT_EQ(hits.size(), 7);
    // The first box starts 6 to the right of a pen at x 10, with its top at 20; items on one line
    // follow each other with 6 between boxes.
    EXPECT_EQ(hits[0].left, 16);
    EXPECT_EQ(hits[0].top, 20);
    EXPECT_EQ(hits[1].top, 20);
    EXPECT_EQ(hits[1].left, hits[0].left + hits[0].width + 6);
    EXPECT_EQ(hits[2].top, 20);
    EXPECT_EQ(hits[3].left, 16);  // "AND": pen at x = 10, y = 60
    // A logic operator starts the next line, 40 lower.
    EXPECT_EQ(hits[3].top, 60);
    EXPECT_EQ(hits[4].top, 60);
    EXPECT_EQ(hits[6].top, 60);
    const QFontMetrics metrics(overlay->font());
    EXPECT_EQ(hits[0].width, metrics.horizontalAdvance(QStringLiteral("Speed")));
    // A box is as wide as its drawn text, with operators padded by two spaces on each side. Its
    // height is the font's height plus 10.
    EXPECT_EQ(hits[0].height, metrics.height() + 10);
    EXPECT_EQ(hits[1].width, metrics.horizontalAdvance(QStringLiteral("  >  ")));
}

TEST_F(AlarmExprTest, AnOpenParenthesisIndentsTheNextLine)
{
    const QStack<_ExprItem> items = stackOf({item(TE_OPEN_BRACKET, "{"), item(TE_SIGNAL, 0), item(TE_OPERATOR, ">"),
                                             item(TE_DIGIT, "1"), item(TE_LOGIC, "OR"), item(TE_SIGNAL, 1)});
    const auto hits = paint(items);
    ASSERT_EQ(hits.size(), 6);
    EXPECT_EQ(hits[4].left, 36);  // pen x = 1 * 20 + 10, box 6 further
    EXPECT_EQ(hits[4].top, 60);
}

TEST_F(AlarmExprTest, EmptyExpressionKeepsTheBaseSizeAndAsksForTheOrigin)
{
    QSignalSpy scroll(overlay, &CWAlarmExpr::screenUpdated);
    EXPECT_TRUE(paint(QStack<_ExprItem>()).isEmpty());
    EXPECT_EQ(overlay->size(), QSize(605, 205));
    EXPECT_EQ(overlay->baseSize(), QSize(605, 205));
    ASSERT_GE(scroll.size(), 1);
    // Even with no item drawn, the last scroll request asks for x 6, y 10.
    EXPECT_EQ(scroll.last().at(0).toInt(), 6);
    EXPECT_EQ(scroll.last().at(1).toInt(), 10);
}

TEST_F(AlarmExprTest, GrowsWithLongExpressionsButNeverShrinksBelowTheBase)
{
    QStack<_ExprItem> items = stackOf({item(TE_SIGNAL, 0), item(TE_OPERATOR, ">"), item(TE_DIGIT, "1")});
    for (int i = 0; i < 6; ++i) {
        items << item(TE_LOGIC, "AND") << item(TE_SIGNAL, 0) << item(TE_OPERATOR, ">") << item(TE_DIGIT, "1");
    }
    QSignalSpy scroll(overlay, &CWAlarmExpr::screenUpdated);
    const auto hits = paint(items);
    const int lastY = hits.last().top;
    EXPECT_EQ(lastY, 20 + 6 * 40);
    EXPECT_EQ(overlay->height(), lastY + 50);
    EXPECT_EQ(overlay->width(), 605);
    ASSERT_GE(scroll.size(), 1);
    EXPECT_EQ(scroll.last().at(1).toInt(), lastY + 10);  // the last line lies below the base height
    EXPECT_EQ(scroll.last().at(0).toInt(), 6);
    // A one-item expression brings the size back down to the base and not below it.
    paint(stackOf({item(TE_SIGNAL, 0)}));
    EXPECT_EQ(overlay->size(), QSize(605, 205));
}

TEST_F(AlarmExprTest, NumbersShowTheirRawTextOnlyWhileBeingTyped)
{
    const QFontMetrics metrics(overlay->font());
    QStack<_ExprItem> items = stackOf({item(TE_SIGNAL, 0), item(TE_OPERATOR, ">"), item(TE_DIGIT, "1.")});
    auto hits = paint(items);
    // While 1. is the last item it is drawn raw, with its dot; once another item follows, it is
    // drawn as the number 1.
    EXPECT_EQ(hits[2].width, metrics.horizontalAdvance(QStringLiteral(" 1. ")));
    items << item(TE_LOGIC, "AND");
    hits = paint(items);
    EXPECT_EQ(hits[2].width, metrics.horizontalAdvance(QStringLiteral(" 1 ")));
    // A double comes out with six significant digits, so 1234567 becomes 1.23457e+06, padded by
    // one space on each side.
    EXPECT_EQ(CWAlarmExpr::itemText(item(TE_DIGIT, 1234567.0), 0, false), QStringLiteral(" 1.23457e+06 "));
    // A key the hub does not know: an empty box.
    EXPECT_EQ(CWAlarmExpr::itemText(item(TE_SIGNAL, 99), 0, false), QString());
}

TEST_F(AlarmExprTest, TapsSelectItemsButNotParentheses)
{
    const QStack<_ExprItem> items = stackOf({item(TE_OPEN_BRACKET, "{"), item(TE_SIGNAL, 0), item(TE_OPERATOR, ">"),
                                             item(TE_DIGIT, "1"), item(TE_CLOSE_BRACKET, "}")});
    const auto hits = paint(items);
    QSignalSpy edit(overlay, &CWAlarmExpr::editModeEnabled);
    auto tap = [&](int index) {
        // Each tap presses 2 pixels inside the top left corner of the box.
        QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(hits[index].left + 2, hits[index].top + 2));
    };
    tap(1);
    EXPECT_EQ(overlay->selectedIndex(), 1);
    ASSERT_EQ(edit.size(), 1);
    // Selecting an item reports edit mode on, and selecting another item reports it again.
    EXPECT_TRUE(edit.last().at(0).toBool());
    tap(3);
    EXPECT_EQ(overlay->selectedIndex(), 3);
    EXPECT_EQ(edit.size(), 2);
    tap(0);  // a parenthesis ends the selection
    EXPECT_EQ(overlay->selectedIndex(), -1);
    ASSERT_EQ(edit.size(), 3);
    EXPECT_FALSE(edit.last().at(0).toBool());
    QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(600, 200));  // nothing selected: no signal
    EXPECT_EQ(edit.size(), 3);
}

TEST_F(AlarmExprTest, PolicyEventsIgnoreTapsAndUsePolicyNames)
{
    const QStack<_ExprItem> items = stackOf({item(TE_SIGNAL, 0), item(TE_OPERATOR, ">"), item(TE_DIGIT, "1")});
    // Under event 8 the same items are drawn, but taps select nothing, and signal names come from
    // getPolicySignalName.
    const auto hits = paint(items, 8);
    QSignalSpy edit(overlay, &CWAlarmExpr::editModeEnabled);
    QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(hits[0].left + 1, hits[0].top + 1));
    EXPECT_EQ(overlay->selectedIndex(), -1);
    EXPECT_TRUE(edit.isEmpty());
    EXPECT_EQ(CWAlarmExpr::itemText(item(TE_SIGNAL, 0), 8, false), hub->getPolicySignalName(0));
}

TEST_F(AlarmExprTest, KeepsItsOwnCopyOfTheExpression)
{
    // The editor replaces its stack when an event is loaded; the overlay
    // must not draw from the old one.
    AlarmTriggerFSM editor;
    editor.input(TE_SIGNAL, 0);
    // The overlay is handed the editor's stack pointer, which setExprItems then replaces.
    overlay->setExpression(editor.getExprItems(), 0);
    QStack<_ExprItem> other = stackOf({item(TE_SIGNAL, 1), item(TE_OPERATOR, ">"), item(TE_DIGIT, "5")});
    editor.setExprItems(&other);  // the pointer handed before is gone now
    overlay->grab();              // paints now, as a screen update would
    ASSERT_EQ(overlay->hitList().size(), 1);
    // One box as wide as Speed shows that the overlay drew its own copy of the first stack, not
    // the editor's new three-item one.
    EXPECT_EQ(overlay->hitList()[0].width, QFontMetrics(overlay->font()).horizontalAdvance(QStringLiteral("Speed")));
}
