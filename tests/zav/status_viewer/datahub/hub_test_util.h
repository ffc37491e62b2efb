#pragma once

// Helpers for tests that drive the data hub through the pages.

#include "datahub/chartkind.h"
#include "datahub/datamanager.h"

#include <QString>

namespace zav::test {

// Forgets which preset each chart runs and what it selected and plots, and
// the signal lists sent to the engine, as a start of the product finds the
// hub (the stores themselves stay).
inline void forgetChartSelections(DataManager* hub)
{
    hub->values().clearLists();
    hub->chart(ChartKind::Normal).setPresetName(QString());
    hub->chart(ChartKind::Power).setPresetName(QString());
    hub->clearSelectSignals();
    hub->chart(ChartKind::Power).clearSelectSignals();
    hub->clearChartSignalKeys();
    hub->chart(ChartKind::Power).clearSignalKeys();
}

}  // namespace zav::test
