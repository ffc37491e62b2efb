#pragma once

#include "parser/trigger/triggersetting.h"

#include <QMap>
#include <QStack>
#include <QString>
#include <QVariant>

// Keypad inputs of the trigger page and the data that comes with them.
enum TriggerExprEvent : int {
    TE_OPEN_BRACKET = 0,   // "{"
    TE_CLOSE_BRACKET = 1,  // "}"
    TE_SIGNAL = 2,         // the signal key (int)
    TE_DIGIT = 3,          // "0".."9"
    TE_DECIMAL_POINT = 4,  // "."
    TE_OPERATOR = 5,       // "<", ">", "=", "!=", "<=", ">="
    TE_MINUS = 6,          // "-"
    TE_LOGIC = 7,          // "AND" or "OR"
    TE_BACK = 8,           // "Back"
    TE_FINISH = 9,         // "Apply"
};

class AlarmTriggerFSMPrivate;

// The automaton behind the trigger page's keypad, and the evaluator of the
// stored expressions.
//
// An expression is a sequence of comparisons (signal, operator, number)
// joined by AND/OR and grouped by brackets; a lone signal means "fires when
// this signal changes". States:
//   0 expecting a comparison or a group (start, after a bracket or a logic word)
//   1 a signal has been chosen      2 an operator has been chosen
//   3 in a number, no decimal point 4 after a minus sign
//   5 in a number with a decimal point
//
// Editing runs on the GUI thread. isTriggered runs on the chart acquisition
// threads (ordinary and power charts) at the same time.
class AlarmTriggerFSM {
public:
    AlarmTriggerFSM();
    ~AlarmTriggerFSM();
    AlarmTriggerFSM(const AlarmTriggerFSM&) = delete;
    AlarmTriggerFSM& operator=(const AlarmTriggerFSM&) = delete;

    void reset();
    bool canAccept(TriggerExprEvent input, QVariant data) const;
    bool input(TriggerExprEvent input, QVariant data);
    bool canInput(int idx, TriggerExprEvent input) const;
    bool modifyItem(int idx, QVariant data);
    bool isComplete() const;
    int getItemCount() const;
    void normalizeValues();
    QStack<_ExprItem>* getExprItems();
    void setExprItems(QStack<_ExprItem>* items);

    int state() const;
    int prevState() const;
    int depth() const;

    // Whether the expression holds for the current values (signal key ->
    // value). A one-item expression detects a change of its signal: it
    // compares with the value it saw on the previous call of the same
    // evaluator (one per acquisition thread) and trigger slot, so evaluators
    // and slots never see each other's history. Thread-safe.
    static bool isTriggered(QStack<_ExprItem>* expr, QMap<int, double>* values, int evaluator, int slot);
    // Forgets the change history of one evaluator (all its slots).
    static void clearChangeHistory(int evaluator);

    static int toLogicOperator(QString text);

private:
    AlarmTriggerFSMPrivate* d;
};

// Evaluator ids of the acquisition threads that call isTriggered.
enum TriggerEvaluator : int {
    TRIGGER_EVALUATOR_CHART = 0,
    TRIGGER_EVALUATOR_POWER = 1,
};
