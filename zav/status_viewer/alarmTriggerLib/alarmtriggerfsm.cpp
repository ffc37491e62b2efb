/*
 * Builds and evaluates alarm trigger expressions. AlarmTriggerFSM takes editing events one at a
 * time. canAccept checks an event against the current state: 0 is between terms, 1 follows a
 * signal, 2 follows an operator, 3 is inside a whole number, 4 follows a minus sign and 5 follows
 * a decimal point. input then pushes an item onto a stack, recording the state it was pushed in,
 * so TE_BACK can pop the item and restore that state. isTriggered walks a finished stack in one of
 * two ways: a lone item is a change check against history kept per evaluator, slot and signal, and
 * anything longer is a chain of comparisons joined by AND or OR, with brackets nested on a frame
 * stack.
 */
#include "alarmTriggerLib/alarmtriggerfsm.h"

#include <QDebug>
#include <QHash>
#include <QVarLengthArray>

#include <cmath>
#include <mutex>

namespace {

enum ItemType {
    ITEM_OPEN = 0,
    ITEM_CLOSE = 1,
    ITEM_SIGNAL = 2,
    ITEM_NUMBER = 3,
    ITEM_OPERATOR = 5,
    ITEM_MINUS = 6,
    ITEM_LOGIC = 7,
};

enum LogicOperator { LOGIC_AND = 0, LOGIC_OR = 1 };

// Last value seen by each one-item (change-detection) expression, by
// evaluator and slot, then by signal key.
struct ChangeHistory {
    std::mutex mutex;
    QHash<QPair<int, int>, QHash<int, double>> lastValues;  // guarded by mutex
};

// A function-local static, built on first use and shared by every FSM instance and every thread;
// the mutex guards it.
ChangeHistory& changeHistory()
{
    static ChangeHistory history;
    return history;
}

// *known is set false for an unrecognised operator, which then returns false. "=" is an exact
// floating-point comparison.
bool compare(double current, const QString& op, double threshold, bool* known)
{
    *known = true;
    if (op == QLatin1String("<"))
        return current < threshold;
    if (op == QLatin1String(">"))
        return current > threshold;
    if (op == QLatin1String("<="))
        return current <= threshold;
    if (op == QLatin1String(">="))
        return current >= threshold;
    if (op == QLatin1String("="))
        return current == threshold;
    if (op == QLatin1String("!="))
        return current != threshold;
    *known = false;
    return false;
}

}  // namespace

class AlarmTriggerFSMPrivate {
public:
    // depth counts open brackets minus close brackets pushed so far.
    int depth = 0;
    int state = 0;
    // The state before the last accepted input; the close-bracket rule in state 0 reads it.
    int prevState = 0;
    QStack<_ExprItem>* items = new QStack<_ExprItem>;  // owned

    ~AlarmTriggerFSMPrivate() { delete items; }

    void push(int type, const QVariant& data)
    {
        _ExprItem item;
        item.type = type;
        item.data = data;
        // Storing the state the item was pushed in lets TE_BACK return to that exact state.
        item.prevState = state;
        items->push(item);
    }
};

AlarmTriggerFSM::AlarmTriggerFSM() : d(new AlarmTriggerFSMPrivate)
{
    reset();
}

AlarmTriggerFSM::~AlarmTriggerFSM()
{
    delete d;
}

void AlarmTriggerFSM::reset()
{
    d->depth = 0;
    d->state = 0;
    d->prevState = 0;
    d->items->clear();
}

int AlarmTriggerFSM::state() const
{
    return d->state;
}
int AlarmTriggerFSM::prevState() const
{
    return d->prevState;
}
int AlarmTriggerFSM::depth() const
{
    return d->depth;
}

bool AlarmTriggerFSM::canAccept(TriggerExprEvent input, QVariant data) const
{
    Q_UNUSED(data);
    // TE_BACK needs at least one item and TE_FINISH needs a complete expression. Other events
    // depend on the state and on the top item's type, which is -1 when the stack is empty.
    const int n = d->items->size();
    if (input == TE_BACK)
        return n > 0;
    if (input == TE_FINISH)
        return isComplete();

    const int lastType = n > 0 ? d->items->top().type : -1;
    switch (d->state) {
    case 0:
        switch (input) {
        case TE_OPEN_BRACKET:
        case TE_SIGNAL:
            // Only at the start, after an open bracket or after AND or OR; so ") (" is refused.
            return n == 0 || lastType == ITEM_OPEN || lastType == ITEM_LOGIC;
        case TE_CLOSE_BRACKET:
            // A close needs an open bracket pending, and the previous state must be a number state
            // (3 or 5), or the top item must be another close, as in "))".
            return d->depth > 0 && (d->prevState == 3 || d->prevState == 5 || (n > 0 && lastType == ITEM_CLOSE));
        case TE_LOGIC:
            // AND or OR follows a close bracket or a number.
            return n > 0 && (lastType == ITEM_CLOSE || lastType == ITEM_NUMBER);
        default:
            return false;
        }
    case 1:
        // In state 1, another signal replaces the one on top and an operator moves to state 2.
        return input == TE_SIGNAL || input == TE_OPERATOR;
    case 2:
        // In state 2, a digit starts the threshold, another operator replaces the current one, and
        // a minus sign waits for a digit in state 4.
        return input == TE_DIGIT || input == TE_OPERATOR || input == TE_MINUS;
    case 3:
        if (input == TE_CLOSE_BRACKET)
            return d->depth > 0;
        return input == TE_DIGIT || input == TE_DECIMAL_POINT || input == TE_LOGIC;
    case 4:
        return input == TE_DIGIT;
    case 5:
        if (input == TE_CLOSE_BRACKET)
            return d->depth > 0;
        return input == TE_DIGIT || input == TE_LOGIC;
    default:
        return false;
    }
}

bool AlarmTriggerFSM::input(TriggerExprEvent input, QVariant data)
{
    if (!canAccept(input, data))
        return false;

    QStack<_ExprItem>& items = *d->items;
    if (input == TE_BACK) {
        // Pops the top item and restores the state stored with it. Brackets undo their depth
        // change.
        const _ExprItem last = items.pop();
        d->state = last.prevState;
        if (last.type == ITEM_OPEN)
            --d->depth;
        else if (last.type == ITEM_CLOSE)
            ++d->depth;
        // prevState becomes the state the new top item was pushed in, that is, the state before
        // that item's input.
        if (!items.isEmpty())
            d->prevState = items.top().prevState;
        return true;
    }

    // Recorded for every accepted input except TE_BACK. TE_FINISH changes nothing else.
    d->prevState = d->state;
    if (input == TE_FINISH)
        return true;

    switch (d->state) {
    case 0:
        if (input == TE_OPEN_BRACKET) {
            ++d->depth;
            d->push(input, data);
        } else if (input == TE_CLOSE_BRACKET) {
            --d->depth;
            d->push(input, data);
        } else if (input == TE_SIGNAL) {
            d->push(input, data);
            d->state = 1;
        } else {  // TE_LOGIC
            d->push(input, data);
        }
        break;
    case 1:
        if (input == TE_SIGNAL) {
            items.top().type = input;
            items.top().data = data;
        } else {  // TE_OPERATOR
            d->push(input, data);
            d->state = 2;
        }
        break;
    case 2:
        if (input == TE_DIGIT) {
            d->push(input, data);
            d->state = 3;
        } else if (input == TE_OPERATOR) {
            items.top().data = data;
        } else {  // TE_MINUS
            d->push(input, data);
            d->state = 4;
        }
        break;
    case 3:
        if (input == TE_CLOSE_BRACKET) {
            d->push(input, data);
            --d->depth;
            d->state = 0;
        } else if (input == TE_DIGIT) {
            const QString text = items.top().data.toString();
            // A leading zero gives way to the next digit, so "0" then "7" becomes "7", while "12"
            // then "3" becomes "123". "-0" does not start with '0' and keeps growing.
            items.top().data = text.startsWith(QLatin1Char('0')) ? data.toString() : text + data.toString();
        } else if (input == TE_DECIMAL_POINT) {
            // The point is appended as text. State 5 does not accept another point.
            items.top().data = items.top().data.toString() + QLatin1Char('.');
            d->state = 5;
        } else {  // TE_LOGIC
            d->push(input, data);
            d->state = 0;
        }
        break;
    case 4: {  // TE_DIGIT: the minus sign and the digit become one number
        const _ExprItem minus = items.pop();
        _ExprItem number;
        number.type = ITEM_NUMBER;
        // A minus sign then "5" gives "-5". The number keeps the minus sign's prevState, so
        // TE_BACK returns to state 2.
        number.data = QString(QLatin1Char('-') + data.toString());
        number.prevState = minus.prevState;
        items.push(number);
        d->state = 3;
        break;
    }
    case 5:
        if (input == TE_CLOSE_BRACKET) {
            d->push(input, data);
            --d->depth;
            d->state = 0;
        } else if (input == TE_DIGIT) {
            // Digits after the point skip the leading-zero rule: "1." then "0" gives "1.0".
            items.top().data = items.top().data.toString() + data.toString();
        } else {  // TE_LOGIC
            d->push(input, data);
            d->state = 0;
        }
        break;
    default:
        break;
    }
    return true;
}

bool AlarmTriggerFSM::canInput(int idx, TriggerExprEvent input) const
{
    // An index out of range is logged and refused.
    if (idx < 0 || idx >= d->items->size()) {
        qDebug() << "AlarmTriggerFSM::canInput"
                 << "wrong idx inputed";
        return false;
    }
    const _ExprItem& item = d->items->at(idx);
    const QString text = item.data.toString();
    // The same event type as the item is always allowed. A pending minus sign takes TE_BACK or a
    // digit. A number takes TE_BACK when it has text, TE_MINUS when it is empty, and a point when
    // it has text with no point yet.
    if (item.type != ITEM_MINUS && input == item.type)
        return true;
    if (item.type == ITEM_MINUS && (input == TE_BACK || input == TE_DIGIT))
        return true;
    if (item.type == ITEM_NUMBER) {
        if (!text.isEmpty() && input == TE_BACK)
            return true;
        if (text.isEmpty() && input == TE_MINUS)
            return true;
        if (!text.isEmpty() && !text.contains(QLatin1Char('.')) && input == TE_DECIMAL_POINT)
            return true;
    }
    return false;
}

// Edits the item in place and leaves state and depth alone. Data equal to "Back" deletes one
// character.
bool AlarmTriggerFSM::modifyItem(int idx, QVariant data)
{
    if (idx < 0 || idx >= d->items->size())
        return false;
    _ExprItem& item = (*d->items)[idx];
    const bool back = data.toString() == QLatin1String("Back");
    if (item.type == ITEM_MINUS) {
        // A minus sign waiting for its first digit: a digit completes the
        // number, Back takes the sign away and leaves an empty number.
        item.type = ITEM_NUMBER;
        item.data = back ? QString() : QString(QLatin1Char('-') + data.toString());
    } else if (item.type == ITEM_NUMBER) {
        QString text = item.data.toString();
        // Chopping an empty string leaves it empty.
        if (back)
            text.chop(1);
        else
            text += data.toString();
        item.data = text;
    } else {
        // Other item types take the new data whole.
        item.data = data;
    }
    return true;
}

bool AlarmTriggerFSM::isComplete() const
{
    const int n = d->items->size();
    // Any open bracket makes the expression incomplete. Zero or one item counts as complete, since
    // one item is the change-check form. States 3 and 5 end on a number. State 0 must not end with
    // AND or OR. States 1, 2 and 4 are incomplete.
    if (d->depth > 0)
        return false;
    if (n <= 1)
        return true;
    if (d->state == 3 || d->state == 5)
        return true;
    if (d->state == 0)
        return d->items->top().type != ITEM_LOGIC;
    return false;
}

int AlarmTriggerFSM::getItemCount() const
{
    return d->items->size();
}

void AlarmTriggerFSM::normalizeValues()
{
    for (_ExprItem& item : *d->items) {
        if (item.type == ITEM_NUMBER)
            item.data = item.data.toString().toDouble();
    }
}

// Returns the FSM's own stack, so a caller's edits change this FSM.
QStack<_ExprItem>* AlarmTriggerFSM::getExprItems()
{
    return d->items;
}

// Copies the items; null clears them. State and depth stay as they are.
void AlarmTriggerFSM::setExprItems(QStack<_ExprItem>* items)
{
    if (items == nullptr)
        d->items->clear();
    else
        *d->items = *items;
}

int AlarmTriggerFSM::toLogicOperator(QString text)
{
    // Anything other than "AND", in any case, counts as OR.
    return text.compare(QLatin1String("AND"), Qt::CaseInsensitive) == 0 ? LOGIC_AND : LOGIC_OR;
}

void AlarmTriggerFSM::clearChangeHistory(int evaluator)
{
    // Drops every slot's history for that evaluator.
    ChangeHistory& history = changeHistory();
    std::lock_guard<std::mutex> locker(history.mutex);
    for (auto it = history.lastValues.begin(); it != history.lastValues.end();) {
        if (it.key().first == evaluator)
            it = history.lastValues.erase(it);
        else
            ++it;
    }
}

bool AlarmTriggerFSM::isTriggered(QStack<_ExprItem>* expr, QMap<int, double>* values, int evaluator, int slot)
{
    if (expr == nullptr || values == nullptr)
        return false;
    const int n = expr->size();
    if (n == 0)
        return false;

    if (n == 1) {
        // The lone item's data is a signal key, and a missing value reads 0.0. History starts at
        // 0.0, so a first reading of 0 is not a change and any other first reading is.
        const int key = expr->at(0).data.toInt();
        const double current = values->value(key, 0.0);
        ChangeHistory& history = changeHistory();
        std::lock_guard<std::mutex> locker(history.mutex);
        double& last = history.lastValues[qMakePair(evaluator, slot)][key];  // 0.0 when new
        const double previous = last;
        last = current;
        return !(current == previous);  // true when either is NaN
    }

    // When a bracket opens, a frame saves the outer result, the outer logic and its depth.
    struct Frame {
        bool result;
        int logic;
        int depth;
    };
    QVarLengthArray<Frame, 8> frames;
    bool result = true;
    int logic = LOGIC_AND;
    int depth = 0;

    for (int i = 0; i < n; ++i) {
        const _ExprItem& item = expr->at(i);
        switch (item.type) {
        case ITEM_OPEN:
            frames.append({result, logic, depth});
            // A bracket's own result starts as true under AND, so its first comparison decides it.
            result = true;
            logic = LOGIC_AND;
            ++depth;
            break;
        case ITEM_CLOSE:
            --depth;
            // A close combines the inner result with each frame saved at that depth, using the
            // saved logic. For "a AND (b OR c)", the bracket yields b || c and the close gives a
            // && (b || c).
            while (!frames.isEmpty() && frames.last().depth == depth) {
                const Frame frame = frames.last();
                frames.removeLast();
                result = frame.logic == LOGIC_OR ? (result || frame.result) : (result && frame.result);
            }
            break;
        case ITEM_SIGNAL: {
            const int key = item.data.toInt();
            auto found = values->constFind(key);
            // A signal with no value, or a signal without an operator and threshold after it,
            // makes the whole expression false.
            if (found == values->constEnd())
                return false;
            if (n - i - 1 < 2)
                return false;
            const QString op = expr->at(i + 1).data.toString();
            const double threshold = expr->at(i + 2).data.toDouble();
            bool known = true;
            const bool match = compare(found.value(), op, threshold, &known);
            // An unknown operator is logged and counts as no match.
            if (!known)
                qDebug() << "AlarmTriggerFSM::isTriggered"
                         << "unknown operator";
            result = logic == LOGIC_OR ? (result || match) : (result && match);
            // Skips the operator and threshold items just used.
            i += 2;
            break;
        }
        case ITEM_LOGIC:
            logic = toLogicOperator(item.data.toString());
            break;
        default:
            break;
        }
    }
    return result;
}
