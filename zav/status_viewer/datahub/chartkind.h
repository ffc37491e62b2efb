#pragma once

// The two charts the data hub keeps apart: the normal chart (signal keys
// 0..19, presetLayout.xml, the trigger settings) and the power chart (keys
// 20..99, pwrPresetLayout.xml). Each has its own store in the hub
// (DataManager::chart): preset name, layout store, key list, selections and
// power-input flag. A chart is given its kind when it is made.
enum class ChartKind { Normal, Power };

// The chart a chart mode of the visualization page shows (0 normal, 1
// power); only the pages that choose what the visualization page shows go
// by the mode.
constexpr ChartKind chartKindOfMode(int chartMode)
{
    return chartMode == 0 ? ChartKind::Normal : ChartKind::Power;
}
