#pragma once

#include <QMap>
#include <QStack>
#include <QVariant>

// Trigger settings as they travel through the viewer: the trigger page edits
// them, triggerInfo.xml keeps the user's presets' events, the data hub hands
// copies to the chart acquisition threads, which evaluate them.

// Trigger event slots: 0..7 belong to the user's presets, 8..15 to the
// vehicle policy. The chart acquisition keeps per-slot state for exactly
// these sixteen, so no other index is ever stored.
constexpr int kTriggerSlotCount = 16;
constexpr int kPresetTriggerSlots = 8;

inline bool isValidTriggerSlot(int index)
{
    return index >= 0 && index < kTriggerSlotCount;
}

// One item of a trigger expression.
//   type       a TriggerExprEvent kind: 0 "(", 1 ")", 2 signal, 3 number,
//              5 comparison operator, 6 minus sign awaiting its digit,
//              7 logic word
//   data       2: the signal key (int); 0/1: the bracket text; 5: "<", ">",
//              "<=", ">=", "=", "!="; 7: "AND" or "OR"; 3: the number as
//              text or, after normalisation, as a double; 6: "-".
//              Items read from the file hold text.
//   prevState  the automaton state in which the item was entered
struct _ExprItem {
    int type = 0;
    QVariant data;
    int prevState = 0;
};

// One trigger event.
//   edgeMode      0 OnTrue, 1 OnFalse, 2 OnChange, 3 while true (Disable)
//   durationUnit  0 ms, 1 s, 2 min; durationVal 0 = at once
//   expr          the expression, item 0 first
struct _STAlarmSetting {
    bool enabled = false;
    bool beep = false;
    qint32 edgeMode = 0;
    qint32 durationUnit = 0;
    qint32 durationVal = 0;
    QStack<_ExprItem> expr;
};

// The trigger events of one preset (indices 0..7) or of the policy (8..15).
struct STPresetTriggerSetting {
    bool enabled = false;
    QMap<int, _STAlarmSetting> events;
};

// The data hub's older name of the same record.
using _STAlarmPreset = STPresetTriggerSetting;
