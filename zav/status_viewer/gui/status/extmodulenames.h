#pragma once

#include <cstdint>

// The extension-module type names by EXT_MODULE_INFO_s.type (EN_EXT_MODULE_TYPE);
// plain texts, never translated.
inline constexpr const char* EXT_MODULE_TYPE_NAME[] = {"Thermocouple", "Analog", "CAN/LIN", "Instrument"};
inline constexpr std::uint32_t kExtModuleTypeCount = 4;

// The collection scope of an extension channel by its policy CollectionType:
// 0 all traffic, 1 selected messages, 2 none (shown empty). Shown as written.
inline constexpr const char* COLLECTION_SCOPE_NAME[] = {"Full Data", "Selected", ""};
inline constexpr int kCollectionScopeCount = 3;
