#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// The records of a visualization preset: its signal list (PresetInfo), the
// display settings of each signal (GraphInfo), its chart layouts (by
// EN_LAYOUT_TYPE) and its bar flags. The data hub, the preset page and the
// chart pages pass them around; LayoutManager keeps them in a layout file.

// A signal of any kind other than DBC (CCP/XCP measurement, OBD-II PID,
// extension-module channel, power-supply input).
struct PresetCalcSignal {
    qint32 key = 0;
    qint32 chNum = 0;
    qint32 canID = 0;
    qint32 PID = 0;
    QString name;
    qint32 conversionIdx = 0;
    qint32 FirstPID = 0;
};

// The power-supply input a power-supply signal (kind 8) shows, kept in its
// PID; the preset page lists them in this order.
enum EN_POWER_INPUT : qint32 {
    PWR_INPUT_B_PLUS = 0,  // the vehicle's B+ voltage
    PWR_INPUT_ACC = 1,
    PWR_INPUT_IGN1 = 2,
    PWR_INPUT_IGN2 = 3,
};

// A signal taken from a DBC description.
struct PresetDbcSignal {
    quint8 key = 0;
    quint8 chNum = 0;
    qint32 msgId = 0;
    QByteArray msgName;
    QByteArray signalName;
};

// One signal of a preset's signal list. Kinds 0 and 5 are DBC signals and
// use dbc; every other kind (1 CCP, 2 XCP, 3 J1979, 4 extension module,
// 8 power supply) uses calc.
struct PresetInfo {
    int type = 0;
    QString rootName;
    QString manageNum;
    PresetCalcSignal calc;
    PresetDbcSignal dbc;

    bool isDbcSignal() const { return type == 0 || type == 5; }
    // The name the preset page orders signals by.
    QString signalName() const;
    // The signal key of the sub-record in use.
    int signalKey() const;
    void setSignalKey(int key);

    // Signal-name order: lower-cased names, QString less-than.
    bool operator<(const PresetInfo& other) const;
};

// Display settings of one signal in a preset.
struct GraphInfo {
    QString signalName;
    QString msgName;
    QString unit;
    double min = 0;
    double max = 0;
    int tabType = 0;

    // Signal-name order: lower-cased names, QString less-than.
    bool operator<(const GraphInfo& other) const;
};

// A chart layout of a preset: 0 the layout in use on the chart page, 1..3
// the layouts stored from the chart menu. A layout maps the chart index
// (0, 1, 2) to the ordered signal keys drawn in that chart.
enum EN_LAYOUT_TYPE : int {
    EN_LAYOUT_CURRENT = 0,
    EN_LAYOUT_STORED_1 = 1,
    EN_LAYOUT_STORED_2 = 2,
    EN_LAYOUT_STORED_3 = 3,
};

using ChartLayout = QMap<int, QList<int>>;
using PresetLayouts = QMap<EN_LAYOUT_TYPE, ChartLayout>;

// Orders a preset's signals by name, keeping each record with its own display
// settings, and renumbers both from firstKey (0 for the ordinary charts, 20
// for the power charts). On entry graphs holds the settings of records[j]
// under firstKey + j; on return record k and its settings carry key
// firstKey + k. Records of equal names keep their relative order, so two
// "Counter" signals of different messages never swap units or ranges.
void sortPresetSignals(QList<PresetInfo>* records, QMap<int, GraphInfo>* graphs, int firstKey);
