#pragma once

// The two charts the data hub keeps apart: the normal chart (signal keys
// 0..19, presetLayout.xml, the trigger settings) and the power chart (keys
// 20..99, pwrPresetLayout.xml). Each has its own preset name, layout store,
// key list, selections and power-input flag; a chart names its kind and its
// preset whenever it asks the hub for any of them.
enum class ChartKind { Normal, Power };
