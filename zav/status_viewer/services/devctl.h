#pragma once

#include <cstdint>

// Commands of the device board's control channel. Each command is two bytes,
// {code, value}:
//   code 0  general control switch, value 1 on / 0 off (set once at start-up)
//   code 1  display backlight, value = backlight byte
//   code 4  buzzer, value 1
// This board has no control interface, so the commands are built and go
// nowhere; every operation reports success.

struct DevCtlCommand {
    std::uint8_t code;
    std::uint8_t value;
};

inline constexpr std::uint8_t kDevCtlCommand0 = 0;
inline constexpr std::uint8_t kDevCtlBacklight = 1;
inline constexpr std::uint8_t kDevCtlBeep = 4;

int devCtl_command0(bool on);
int devCtl_backlight(std::uint8_t value);
int devCtl_beep();

// The last command built, for tests.
DevCtlCommand devCtl_lastCommand();
