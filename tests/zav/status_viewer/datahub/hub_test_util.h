#pragma once

// Helpers for tests that drive the data hub through the pages.

#include "datahub/chartkind.h"
#include "datahub/datamanager.h"

#include <QString>

namespace zav::test {

// Forgets which preset each chart runs and what it selected and plots, as a
// start of the product finds the hub (the stores themselves stay).
inline void forgetChartSelections(DataManager* hub)
{
    hub->setPresetName(ChartKind::Normal, QString());
    hub->setPresetName(ChartKind::Power, QString());
    hub->clearSelectSignals();
    hub->clearPwrSelectSignals();
    hub->clearChartSignalKeys();
    hub->clearPwrChartSignalKeys();
}

}  // namespace zav::test
