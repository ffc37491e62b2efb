#pragma once

#include <cstdint>

// The collection server used when nothing else names one: the settings
// default of the viewer and the engine's fallback when the device serial
// number cannot be read. A deployment sets its own address in orva.config.
inline constexpr const char* kDefaultCollectionServerAddress = "127.0.0.1";
inline constexpr std::uint16_t kDefaultCollectionServerPort = 5553;

// The two links between the halves.
inline constexpr std::uint16_t kCommandLinkPort = 2021;   // viewer -> engine
inline constexpr std::uint16_t kLiveDataLinkPort = 2020;  // engine -> viewer
