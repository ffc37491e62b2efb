#pragma once

// Helpers for tests that drive the data hub through the pages.

#include "datahub/chartkind.h"
#include "datahub/datamanager.h"

#include <QString>

namespace zav::test {

// Forgets which preset each chart runs and what it selected and plots,
// whether its presets hold power inputs, and the signal lists sent to the
// engine, as a start of the product finds the hub (the stores themselves
// stay).
inline void forgetChartSelections(DataManager* hub)
{
    hub->values().clearLists();
    for (ChartKind kind : {ChartKind::Normal, ChartKind::Power}) {
        ChartStore& chart = hub->chart(kind);
        chart.setPresetName(QString());
        chart.clearSelectSignals();
        chart.clearSignalKeys();
        chart.setUsePwrData(false);
    }
}

}  // namespace zav::test
