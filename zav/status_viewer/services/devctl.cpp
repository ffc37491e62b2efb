/*
 * Builds two-byte board commands and stores the latest one in an atomic, with the code in the high
 * byte and the value in the low byte.
 */
#include "devctl.h"

#include <atomic>

namespace {

std::atomic<std::uint16_t> g_lastCommand{0};

int issue(std::uint8_t code, std::uint8_t value)
{
    // No board to send to: remember the command and report success.
    g_lastCommand.store(static_cast<std::uint16_t>(code << 8 | value));
    return 0;
}

}  // namespace

int devCtl_command0(bool on)
{
    return issue(kDevCtlCommand0, on ? 1 : 0);
}

int devCtl_backlight(std::uint8_t value)
{
    return issue(kDevCtlBacklight, value);
}

int devCtl_beep()
{
    return issue(kDevCtlBeep, 1);
}

DevCtlCommand devCtl_lastCommand()
{
    const std::uint16_t packed = g_lastCommand.load();
    // Unpacking reverses the shift: a beep stored as 0x0401 returns code 4 and value 1.
    return {static_cast<std::uint8_t>(packed >> 8), static_cast<std::uint8_t>(packed & 0xFF)};
}
