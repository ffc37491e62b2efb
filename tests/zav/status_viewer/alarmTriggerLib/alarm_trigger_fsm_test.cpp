/*
 * Drives AlarmTriggerFSM through table-driven cases, first as a keypad editor and then as an
 * evaluator. Keys fed one by one through input() build a stack of typed items, and the tests check
 * its texts, state, prevState, bracket depth and completeness, the inputs each state takes, Back
 * undoing whole items, and in-place editing through canInput and modifyItem. The static side is
 * checked with hand-built stacks: isTriggered over a key-to-value map, the change history it keeps
 * for each evaluator and slot, and that history under two concurrent threads. The history is
 * static, so the tests that rely on it clear it first.
 */
#include "alarmTriggerLib/alarmtriggerfsm.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

// One keypad press: the event kind and the payload handed together to input().
struct Key {
    TriggerExprEvent input;
    QVariant data;
};

// A signal press carries its integer key, which item texts later show as "2:<key>".
Key sig(int key)
{
    return {TE_SIGNAL, key};
}
Key op(const char* text)
{
    return {TE_OPERATOR, QString::fromLatin1(text)};
}
// Digits travel as one-character strings; the FSM joins them into one number item.
Key digit(char c)
{
    return {TE_DIGIT, QString(QLatin1Char(c))};
}
Key dot()
{
    return {TE_DECIMAL_POINT, QStringLiteral(".")};
}
Key minus()
{
    return {TE_MINUS, QStringLiteral("-")};
}
// The bracket payload is "{", which is why bracket items print as "0:{" and "1:}".
Key open()
{
    return {TE_OPEN_BRACKET, QStringLiteral("{")};
}
Key close()
{
    return {TE_CLOSE_BRACKET, QStringLiteral("}")};
}
Key logic(const char* text)
{
    return {TE_LOGIC, QString::fromLatin1(text)};
}
// The "Back" text also serves modifyItem, where it deletes one character of an item.
Key back()
{
    return {TE_BACK, QStringLiteral("Back")};
}
Key apply()
{
    return {TE_FINISH, QStringLiteral("Apply")};
}

// Feeds keys; returns how many were accepted.
int feed(AlarmTriggerFSM& fsm, const std::vector<Key>& keys)
{
    // Refused keys are skipped and the rest still go in, so a case's accepted count can be below
    // its number of keys.
    int accepted = 0;
    for (const Key& k : keys)
        accepted += fsm.input(k.input, k.data) ? 1 : 0;
    return accepted;
}

// Renders each item as "type:data" from the bottom of the stack up, so one list comparison checks
// both the item types and the numbers built from digits.
QStringList itemTexts(AlarmTriggerFSM& fsm)
{
    QStringList texts;
    for (const _ExprItem& item : *fsm.getExprItems())
        texts << QStringLiteral("%1:%2").arg(item.type).arg(item.data.toString());
    return texts;
}

// Builds an item directly, bypassing the keypad rules, so evaluation cases can hold sequences
// input() would refuse, such as the "=>" operator or a missing threshold.
_ExprItem item(int type, const QVariant& data)
{
    _ExprItem i;
    i.type = type;
    i.data = data;
    return i;
}

// Pushes in vector order, so the first item ends at the bottom, the same order input() builds.
QStack<_ExprItem> expression(const std::vector<_ExprItem>& items)
{
    QStack<_ExprItem> stack;
    for (const _ExprItem& i : items)
        stack.push(i);
    return stack;
}

TEST(AlarmTriggerFsm, KeypadSequences)
{
    // Each row gives the keys and the outcome: how many keys were taken, the final state and
    // prevState, the open bracket depth, the item texts and whether Apply is allowed.
    struct Case {
        const char* name;
        std::vector<Key> keys;
        int accepted;
        int state;
        int prevState;
        int depth;
        QStringList items;
        bool complete;
    };
    // Worked example: "leading zero dropped" takes all four keys yet ends with the item "3:5",
    // while "zero point zero five" keeps the zero because a point follows, giving "3:0.05" in
    // state 5.
    const Case cases[] = {
        {"signal at start", {sig(12)}, 1, 1, 0, 0, {"2:12"}, true},
        {"bracket after signal refused", {sig(12), open()}, 1, 1, 0, 0, {"2:12"}, true},
        {"digit at start refused", {digit('1')}, 0, 0, 0, 0, {}, true},
        {"second signal replaces first", {sig(12), sig(7)}, 2, 1, 1, 0, {"2:7"}, true},
        {"leading zero dropped", {sig(1), op(">"), digit('0'), digit('5')}, 4, 3, 3, 0, {"2:1", "5:>", "3:5"}, true},
        {"zero point zero five",
         {sig(1), op(">"), digit('0'), dot(), digit('0'), digit('5')},
         6,
         5,
         5,
         0,
         {"2:1", "5:>", "3:0.05"},
         true},
        {"negative number", {sig(1), op("<"), minus(), digit('3')}, 4, 3, 4, 0, {"2:1", "5:<", "3:-3"}, true},
        {"operator replaced", {sig(1), op("<"), op(">=")}, 3, 2, 2, 0, {"2:1", "5:>="}, false},
        {"second close refused",
         {open(), sig(1), op(">"), digit('1'), close(), close()},
         5,
         0,
         3,
         0,
         {"0:{", "2:1", "5:>", "3:1", "1:}"},
         true},
        {"close after trailing AND accepted",
         {open(), sig(1), op(">"), digit('1'), logic("AND"), close()},
         6,
         0,
         0,
         0,
         {"0:{", "2:1", "5:>", "3:1", "7:AND", "1:}"},
         true},
        {"open bracket incomplete",
         {open(), sig(1), op(">"), digit('1')},
         4,
         3,
         2,
         1,
         {"0:{", "2:1", "5:>", "3:1"},
         false},
        {"trailing AND incomplete",
         {sig(1), op(">"), digit('1'), logic("AND")},
         4,
         0,
         3,
         0,
         {"2:1", "5:>", "3:1", "7:AND"},
         false},
        {"logic only after number or close", {open(), logic("OR")}, 1, 0, 0, 1, {"0:{"}, false},
        {"second decimal point refused",
         {sig(1), op("="), digit('1'), dot(), dot(), digit('2')},
         5,
         5,
         5,
         0,
         {"2:1", "5:=", "3:1.2"},
         true},
        {"minus needs a digit", {sig(1), op("="), minus(), minus(), dot()}, 3, 4, 2, 0, {"2:1", "5:=", "6:-"}, false},
        {"close with depth 0 after number refused",
         {sig(1), op("="), digit('4'), close()},
         3,
         3,
         2,
         0,
         {"2:1", "5:=", "3:4"},
         true},
        {"group and logic",
         {sig(12), op(">"), digit('5'), dot(), digit('5'), logic("AND"), open(), sig(7), op("<"), minus(), digit('3'),
          logic("OR"), sig(7), op("="), digit('0'), close()},
         16,
         0,
         3,
         0,
         {"2:12", "5:>", "3:5.5", "7:AND", "0:{", "2:7", "5:<", "3:-3", "7:OR", "2:7", "5:=", "3:0", "1:}"},
         true},
        {"empty expression complete", {}, 0, 0, 0, 0, {}, true},
        {"back on empty refused", {back()}, 0, 0, 0, 0, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh FSM for each row, so no state or depth carries over between rows.
        AlarmTriggerFSM fsm;
        EXPECT_EQ(feed(fsm, c.keys), c.accepted);
        EXPECT_EQ(fsm.state(), c.state);
        EXPECT_EQ(fsm.prevState(), c.prevState);
        EXPECT_EQ(fsm.depth(), c.depth);
        EXPECT_EQ(itemTexts(fsm), c.items);
        EXPECT_EQ(fsm.isComplete(), c.complete);
        // The test requires Finish to be acceptable exactly when isComplete() holds, in every row.
        EXPECT_EQ(fsm.canAccept(TE_FINISH, QStringLiteral("Apply")), c.complete);
    }
}

TEST(AlarmTriggerFsm, CanAcceptTablePerState)
{
    // Which of the inputs 0..7 each reachable state takes.
    struct Case {
        const char* name;
        std::vector<Key> keys;
        // Indexed by the numeric value of the event, cast from 0..7 below.
        std::vector<bool> accepts;  // inputs 0..7
    };
    const Case cases[] = {
        {"start", {}, {true, false, true, false, false, false, false, false}},
        {"state 1", {sig(1)}, {false, false, true, false, false, true, false, false}},
        {"state 2", {sig(1), op("<")}, {false, false, false, true, false, true, true, false}},
        {"state 3 depth 0", {sig(1), op("<"), digit('1')}, {false, false, false, true, true, false, false, true}},
        {"state 3 depth 1",
         {open(), sig(1), op("<"), digit('1')},
         {false, true, false, true, true, false, false, true}},
        {"state 4", {sig(1), op("<"), minus()}, {false, false, false, true, false, false, false, false}},
        {"state 5 depth 1",
         {open(), sig(1), op("<"), digit('1'), dot()},
         {false, true, false, true, false, false, false, true}},
        {"state 0 after logic",
         {sig(1), op("<"), digit('1'), logic("OR")},
         {true, false, true, false, false, false, false, false}},
        {"state 0 after close",
         {open(), open(), sig(1), op("<"), digit('1'), close()},
         {false, true, false, false, false, false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlarmTriggerFSM fsm;
        // Every setup key must be taken; otherwise the row would not reach the state its name
        // gives.
        ASSERT_EQ(feed(fsm, c.keys), static_cast<int>(c.keys.size()));
        for (int input = 0; input < 8; ++input)
            EXPECT_EQ(fsm.canAccept(static_cast<TriggerExprEvent>(input), QVariant()), c.accepts[input]) << input;
        // Back is expected exactly when some key was fed, that is, when the stack is not empty.
        EXPECT_EQ(fsm.canAccept(TE_BACK, QVariant()), !c.keys.empty());
    }
}

TEST(AlarmTriggerFsm, BackTakesWholeItemsAndRestoresStates)
{
    AlarmTriggerFSM fsm;
    feed(fsm, {sig(1), op("<"), minus(), digit('3')});
    // The top item is the whole number "-3", built from two keys, and it stores the state 2 from
    // which the minus began.
    const _ExprItem number = fsm.getExprItems()->top();
    EXPECT_EQ(number.prevState, 2);
    ASSERT_TRUE(fsm.input(TE_BACK, QStringLiteral("Back")));
    EXPECT_EQ(fsm.state(), 2);
    EXPECT_EQ(itemTexts(fsm), QStringList({"2:1", "5:<"}));
    EXPECT_EQ(fsm.prevState(), 1);  // the prevState of the new last item

    AlarmTriggerFSM fsm2;
    // Four keys make the one item "12.5", and a single Back removes all of it, leaving two items.
    feed(fsm2, {sig(1), op("<"), digit('1'), digit('2'), dot(), digit('5')});
    EXPECT_EQ(itemTexts(fsm2).last(), QStringLiteral("3:12.5"));
    ASSERT_TRUE(fsm2.input(TE_BACK, QVariant()));
    EXPECT_EQ(fsm2.state(), 2);
    EXPECT_EQ(fsm2.getItemCount(), 2);

    AlarmTriggerFSM fsm3;
    // Backing over the close bracket reopens it: depth goes from 0 to 1 and the state returns to
    // 3.
    feed(fsm3, {open(), sig(1), op(">"), digit('1'), close()});
    EXPECT_EQ(fsm3.depth(), 0);
    fsm3.input(TE_BACK, QVariant());
    EXPECT_EQ(fsm3.depth(), 1);
    EXPECT_EQ(fsm3.state(), 3);
    // Each Back pops one item, so the loop ends; on an empty stack depth and state are back to 0.
    while (fsm3.getItemCount() > 0)
        fsm3.input(TE_BACK, QVariant());
    EXPECT_EQ(fsm3.depth(), 0);
    EXPECT_EQ(fsm3.state(), 0);
}

TEST(AlarmTriggerFsm, FinishChangesOnlyPrevState)
{
    AlarmTriggerFSM fsm;
    // The complete comparison "2:4 5:> 3:21", whose last item was entered in state 3.
    feed(fsm, {sig(4), op(">"), digit('2'), digit('1')});
    ASSERT_EQ(fsm.prevState(), 3);
    const QStringList before = itemTexts(fsm);
    const Key finish = apply();
    EXPECT_TRUE(fsm.input(finish.input, finish.data));
    EXPECT_EQ(fsm.state(), 3);
    EXPECT_EQ(itemTexts(fsm), before);

    // This local named open hides the open() helper, so the bracket key below is written out in
    // full.
    AlarmTriggerFSM open;
    feed(open, {{TE_OPEN_BRACKET, QStringLiteral("{")}, sig(1)});
    // A bracket left open makes Finish refused, and prevState stays 0.
    EXPECT_FALSE(open.input(finish.input, finish.data));
    EXPECT_EQ(open.prevState(), 0);
}

TEST(AlarmTriggerFsm, LoadedExpressionContinuesFromReset)
{
    AlarmTriggerFSM source;
    feed(source, {sig(4), op(">"), digit('2')});
    // A copy of the source stack, standing in for a stored expression.
    QStack<_ExprItem> stored = *source.getExprItems();

    AlarmTriggerFSM fsm;
    feed(fsm, {sig(9)});
    // The earlier signal is cleared before loading. After loading, state reads 0 even though three
    // items are present; only Back brings back the stored states.
    fsm.reset();
    fsm.setExprItems(&stored);
    EXPECT_EQ(fsm.state(), 0);
    EXPECT_EQ(fsm.getItemCount(), 3);
    // Back through a loaded expression restores the stored states.
    fsm.input(TE_BACK, QVariant());
    EXPECT_EQ(fsm.state(), 2);
    EXPECT_EQ(stored.size(), 3);  // a copy was taken
}

TEST(AlarmTriggerFsm, EditModeCanInputAndModify)
{
    AlarmTriggerFSM fsm;
    // Items by index: 0 "2:1", 1 "5:<", 2 "3:12", 3 "7:AND", 4 "2:2", 5 "5:=", 6 the minus "6:-"
    // still waiting for its digit.
    feed(fsm, {sig(1), op("<"), digit('1'), digit('2'), logic("AND"), sig(2), op("="), minus()});
    struct Case {
        int idx;
        TriggerExprEvent input;
        bool expected;
    };
    // The number at index 2 takes digits, Back and a point but not a minus; the logic item takes
    // another logic word but not a signal.
    const Case cases[] = {
        {0, TE_SIGNAL, true},  {0, TE_OPERATOR, false},     {1, TE_OPERATOR, true}, {2, TE_DIGIT, true},
        {2, TE_BACK, true},    {2, TE_DECIMAL_POINT, true}, {2, TE_MINUS, false},   {3, TE_LOGIC, true},
        {3, TE_SIGNAL, false}, {6, TE_BACK, true},          {6, TE_DIGIT, true},    {6, TE_MINUS, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fsm.canInput(c.idx, c.input), c.expected) << c.idx << " " << c.input;

    // Collects log output, so the warning for out-of-range indices can be checked.
    zav::test::MessageCapture capture;
    // getItemCount() is one past the last index and is refused, as is -1.
    EXPECT_FALSE(fsm.canInput(fsm.getItemCount(), TE_SIGNAL));
    EXPECT_FALSE(fsm.canInput(-1, TE_SIGNAL));
    EXPECT_TRUE(capture.contains(QStringLiteral("wrong idx inputed")));

    // modifyItem on a number appends text: "12" then "." then "5" gives "12.5", after which a
    // second point is refused.
    EXPECT_TRUE(fsm.modifyItem(2, QStringLiteral(".")));
    EXPECT_TRUE(fsm.modifyItem(2, QStringLiteral("5")));
    EXPECT_EQ(fsm.getExprItems()->at(2).data.toString(), QStringLiteral("12.5"));
    EXPECT_FALSE(fsm.canInput(2, TE_DECIMAL_POINT));
    // Four Backs remove one character each, so "12.5" becomes empty, and an empty number again
    // accepts a minus.
    EXPECT_TRUE(fsm.modifyItem(2, QStringLiteral("Back")));
    EXPECT_TRUE(fsm.modifyItem(2, QStringLiteral("Back")));
    EXPECT_TRUE(fsm.modifyItem(2, QStringLiteral("Back")));
    EXPECT_TRUE(fsm.modifyItem(2, QStringLiteral("Back")));
    EXPECT_EQ(fsm.getExprItems()->at(2).data.toString(), QString());
    EXPECT_TRUE(fsm.canInput(2, TE_MINUS));
    // Replacing the logic word keeps the item type 7 and its stored prevState 3.
    EXPECT_TRUE(fsm.modifyItem(3, QStringLiteral("OR")));
    EXPECT_EQ(fsm.getExprItems()->at(3).data.toString(), QStringLiteral("OR"));
    EXPECT_EQ(fsm.getExprItems()->at(3).type, 7);
    const int kept = fsm.getExprItems()->at(3).prevState;
    EXPECT_EQ(kept, 3);

    // A minus item waiting for its digit becomes a number.
    EXPECT_TRUE(fsm.modifyItem(6, QStringLiteral("4")));
    EXPECT_EQ(fsm.getExprItems()->at(6).type, 3);
    EXPECT_EQ(fsm.getExprItems()->at(6).data.toString(), QStringLiteral("-4"));
    // Index 7 equals the item count, so it is refused like -1.
    EXPECT_FALSE(fsm.modifyItem(7, QStringLiteral("4")));
    EXPECT_FALSE(fsm.modifyItem(-1, QStringLiteral("4")));
}

TEST(AlarmTriggerFsm, NormalizeValuesTurnsNumbersIntoDoubles)
{
    AlarmTriggerFSM fsm;
    // The keys build the text "-0.5", which normalizeValues should turn into a double.
    feed(fsm, {sig(1), op("<"), minus(), digit('0'), dot(), digit('5')});
    fsm.normalizeValues();
    const _ExprItem& number = fsm.getExprItems()->at(2);
    EXPECT_EQ(number.type, 3);
    EXPECT_EQ(static_cast<QMetaType::Type>(number.data.type()), QMetaType::Double);
    EXPECT_DOUBLE_EQ(number.data.toDouble(), -0.5);
    // The signal item still reads as key 1 after normalizing.
    EXPECT_EQ(fsm.getExprItems()->at(0).data.toInt(), 1);
}

TEST(AlarmTriggerFsm, ToLogicOperator)
{
    const struct {
        const char* text;
        int expected;
    } cases[] = {{"AND", 0}, {"and", 0}, {"aNd", 0}, {"OR", 1}, {"or", 1}, {"", 1}, {"ANDX", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(AlarmTriggerFSM::toLogicOperator(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(AlarmTriggerFsm, EvaluationCases)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Key 8 holds NaN, and key 99 is left out to test a missing signal.
    QMap<int, double> values{{5, 3.0}, {7, -3.0}, {8, nan}, {12, 6.0}};
    // Builds the signal, operator, threshold triple; the threshold may be text or a double.
    const auto cmp = [](int key, const char* o, const QVariant& threshold) {
        return std::vector<_ExprItem>{item(2, key), item(5, QString::fromLatin1(o)), item(3, threshold)};
    };
    const auto join = [](std::initializer_list<std::vector<_ExprItem>> parts) {
        std::vector<_ExprItem> all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const _ExprItem AND = item(7, QStringLiteral("AND"));
    const _ExprItem OR = item(7, QStringLiteral("OR"));
    const _ExprItem OPEN = item(0, QStringLiteral("{"));
    const _ExprItem CLOSE = item(1, QStringLiteral("}"));
    struct Case {
        const char* name;
        std::vector<_ExprItem> items;
        bool expected;
    };
    // Worked examples: 5 ">=" "3.5" compares 3 with 3.5 and is false. "abc" reads as 0, so 3 > 0
    // is true. The chains have no precedence: (T OR F) AND F is false, while AND-first would give
    // true. A missing key inside a group makes the whole result false even after T OR.
    const Case cases[] = {
        {"empty", {}, false},
        {"greater", cmp(5, ">", "1"), true},
        {"greater false", cmp(5, ">", "3"), false},
        {"less equal", cmp(5, "<=", "3"), true},
        {"greater equal", cmp(5, ">=", "3.5"), false},
        {"equal", cmp(7, "=", "-3"), true},
        {"not equal", cmp(7, "!=", "-3"), false},
        {"less double threshold", cmp(7, "<", -2.5), true},
        {"threshold not a number reads 0", cmp(5, ">", "abc"), true},
        {"missing key", cmp(99, ">", "1"), false},
        {"nan compares false", cmp(8, "<", "1"), false},
        {"nan equal false", cmp(8, "=", "1"), false},
        {"nan not equal true", cmp(8, "!=", "1"), true},
        {"unknown operator", cmp(5, "<>", "1"), false},
        {"unknown operator =>", {item(2, 5), item(5, QStringLiteral("=>")), item(3, "1")}, false},
        {"signal and operator without threshold", {item(2, 5), item(5, QStringLiteral(">"))}, false},
        {"and", join({cmp(5, ">", "1"), {AND}, cmp(7, ">", "0")}), false},
        {"or", join({cmp(5, ">", "1"), {OR}, cmp(7, ">", "0")}), true},
        {"left to right: (T OR F) AND F", join({cmp(5, ">", "1"), {OR}, cmp(7, ">", "0"), {AND}, cmp(12, "<", "0")}),
         false},
        {"left to right: (F AND T) OR T", join({cmp(7, ">", "0"), {AND}, cmp(5, ">", "1"), {OR}, cmp(12, ">", "0")}),
         true},
        {"group: F OR (T AND T)",
         join({cmp(7, ">", "0"), {OR, OPEN}, cmp(5, ">", "1"), {AND}, cmp(12, ">", "1"), {CLOSE}}), true},
        {"group: T AND (F OR F)",
         join({cmp(5, ">", "1"), {AND, OPEN}, cmp(7, ">", "0"), {OR}, cmp(12, "<", "1"), {CLOSE}}), false},
        {"group with trailing AND", join({{OPEN}, cmp(5, ">", "1"), {AND, CLOSE}}), true},
        {"unclosed group dropped", join({cmp(7, ">", "0"), {OR, OPEN}, cmp(5, ">", "1")}), true},
        {"missing key inside group", join({cmp(5, ">", "1"), {OR, OPEN}, cmp(99, ">", "1"), {CLOSE}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStack<_ExprItem> expr = expression(c.items);
        zav::test::MessageCapture capture;
        // Chart evaluator, slot 0; slot 0 is also used for comparisons in the threaded test.
        EXPECT_EQ(AlarmTriggerFSM::isTriggered(&expr, &values, TRIGGER_EVALUATOR_CHART, 0), c.expected);
        // The warning is expected exactly for the rows whose names start with "unknown operator",
        // so those names must keep that prefix.
        const bool unknownOperator = QString::fromLatin1(c.name).startsWith(QLatin1String("unknown operator"));
        EXPECT_EQ(capture.contains(QStringLiteral("unknown operator")), unknownOperator);
    }
}

TEST(AlarmTriggerFsm, ChangeDetectionPerEvaluatorAndSlot)
{
    // The history is static and shared between tests, so both evaluators start from empty.
    AlarmTriggerFSM::clearChangeHistory(TRIGGER_EVALUATOR_CHART);
    AlarmTriggerFSM::clearChangeHistory(TRIGGER_EVALUATOR_POWER);
    // A lone signal item with no operator fires when its value changes; its key is given as the
    // text "5".
    QStack<_ExprItem> expr = expression({item(2, QStringLiteral("5"))});
    QMap<int, double> values;

    // A key never seen fires when its value is not 0; missing reads 0.
    EXPECT_FALSE(AlarmTriggerFSM::isTriggered(&expr, &values, TRIGGER_EVALUATOR_CHART, 1));
    // 2.0 differs from the implied 0 and fires; the same value again does not.
    values[5] = 2.0;
    EXPECT_TRUE(AlarmTriggerFSM::isTriggered(&expr, &values, TRIGGER_EVALUATOR_CHART, 1));
    EXPECT_FALSE(AlarmTriggerFSM::isTriggered(&expr, &values, TRIGGER_EVALUATOR_CHART, 1));
    // Another slot and another evaluator keep their own history.
    EXPECT_TRUE(AlarmTriggerFSM::isTriggered(&expr, &values, TRIGGER_EVALUATOR_CHART, 2));
    EXPECT_TRUE(AlarmTriggerFSM::isTriggered(&expr, &values, TRIGGER_EVALUATOR_POWER, 1));
    EXPECT_FALSE(AlarmTriggerFSM::isTriggered(&expr, &values, TRIGGER_EVALUATOR_CHART, 1));
    values[5] = 3.0;
    EXPECT_TRUE(AlarmTriggerFSM::isTriggered(&expr, &values, TRIGGER_EVALUATOR_CHART, 1));
    EXPECT_FALSE(AlarmTriggerFSM::isTriggered(&expr, &values, TRIGGER_EVALUATOR_CHART, 1));
    // NaN fires on every call, since it never equals the value stored before.
    values[5] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(AlarmTriggerFSM::isTriggered(&expr, &values, TRIGGER_EVALUATOR_CHART, 1));
    EXPECT_TRUE(AlarmTriggerFSM::isTriggered(&expr, &values, TRIGGER_EVALUATOR_CHART, 1));

    // Only the chart's history is cleared, so 3.0 counts as new there but not for the power
    // evaluator.
    AlarmTriggerFSM::clearChangeHistory(TRIGGER_EVALUATOR_CHART);
    values[5] = 3.0;
    EXPECT_TRUE(AlarmTriggerFSM::isTriggered(&expr, &values, TRIGGER_EVALUATOR_CHART, 1));
    // The power evaluator's history survived the chart's clearing.
    EXPECT_TRUE(AlarmTriggerFSM::isTriggered(&expr, &values, TRIGGER_EVALUATOR_POWER, 1));
    EXPECT_FALSE(AlarmTriggerFSM::isTriggered(&expr, &values, TRIGGER_EVALUATOR_POWER, 1));
}

// Two acquisition threads evaluate at the same time, each with its own
// values; each must see exactly its own changes. Run under ThreadSanitizer
// (ZAV_TSAN) this also checks the locking of the change history.
TEST(AlarmTriggerFsm, TwoThreadsKeepSeparateHistories)
{
    AlarmTriggerFSM::clearChangeHistory(TRIGGER_EVALUATOR_CHART);
    AlarmTriggerFSM::clearChangeHistory(TRIGGER_EVALUATOR_POWER);
    constexpr int kRounds = 2000;
    // Indexed by evaluator, so the two evaluator constants are used as 0 and 1.
    std::atomic<int> fired[2] = {{0}, {0}};
    const auto worker = [&](int evaluator) {
        QStack<_ExprItem> change = expression({item(2, 5)});
        QStack<_ExprItem> compare = expression({item(2, 5), item(5, QStringLiteral(">")), item(3, "0")});
        QMap<int, double> values;
        for (int i = 0; i < kRounds; ++i) {
            // Thread 0 changes its value every round, thread 1 every other round.
            values[5] = evaluator == 0 ? i + 1 : (i / 2) + 1;
            // Every slot is evaluated so that all the histories are exercised, but only slot 3 is
            // counted.
            for (int slot = 0; slot < kTriggerSlotCount; ++slot) {
                if (AlarmTriggerFSM::isTriggered(&change, &values, evaluator, slot) && slot == 3)
                    ++fired[evaluator];
            }
            // A comparison on slot 0 runs between the change checks; it does not touch the slot 3
            // count.
            AlarmTriggerFSM::isTriggered(&compare, &values, evaluator, 0);
        }
    };
    std::thread a(worker, TRIGGER_EVALUATOR_CHART);
    std::thread b(worker, TRIGGER_EVALUATOR_POWER);
    a.join();
    b.join();
    // Any sharing of history between the threads would make these counts differ from one change
    // per round and one per two rounds.
    EXPECT_EQ(fired[0].load(), kRounds);
    EXPECT_EQ(fired[1].load(), kRounds / 2);
}

}  // namespace
