#pragma once

// The demo vehicle's extension modules, played beside its power-sensing
// module (can_hub.h): one thermocouple module and one analog module, as a
// desktop has no module to attach. While the simulated traffic runs they sit
// in the status block's module table (SYSVAL_EXT_MODULE) and report their
// channels to the viewer every kDemoExtReportSteps traffic steps (VisualFrame
// type 8 through VISUAL_CMD_EXT_MODULE), with the collecting channels in the
// module table (SYSVAL_EXT_MODULE_DATA) and a new acquisition tick for their
// slot (SYSVAL_BASE_ACQUIRED_TICK 8 + slot, the home page's module lamps).
//
// scripts/prepare-root.sh registers both in the demo vehicle's policy, so
// their channels are signals of the preset page as well.
//
// Each report entry is what a module sends: the 1-based channel, four bytes
// of unit text (shown up to its first zero byte) and the value as a float.
//   thermocouple  4 channels, degC, about 25 to 95 and swinging
//   analog        4 channels, V, about 0.5 to 4.5 and swinging
//
// Threads: the simulated traffic task calls them; the module table and the
// live-view queue take their own locks.

#include "common/status_block.h"
#include "common/visual_frame.h"

#include <cstdint>
#include <vector>

inline constexpr uint32_t kDemoThermoModuleId = 0x3101;
inline constexpr uint32_t kDemoAnalogModuleId = 0x3102;
inline constexpr char kDemoThermoSerial[] = "TC2301000001";
inline constexpr char kDemoAnalogSerial[] = "AN2301000001";
inline constexpr int kDemoExtChannels = 4;
// Traffic steps (of kDemoPowerPeriodMs) between two reports: 500 ms.
inline constexpr int kDemoExtReportSteps = 5;

// The two modules as their module-table entries.
std::vector<EXT_MODULE_INFO_s> DemoExtModules_table();
// The report of one module for traffic step `step` (kDemoExtChannels
// entries); empty for a module id that is not a demo module.
std::vector<zav::visual::ExtModuleEntry> DemoExtModules_report(uint32_t moduleId, int64_t step);
// Enters both modules into the module table / takes them out again.
void DemoExtModules_attach();
void DemoExtModules_detach();
// One traffic step: every kDemoExtReportSteps steps, both modules report.
void DemoExtModules_step(int64_t step);
