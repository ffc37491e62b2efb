#pragma once

// A recording stand-in for the engine's services, so the framework can be
// tested without the engine: log lines, wake-up timer values, clock settings,
// system values and CAN calls are recorded; the tick count and the local clock
// are set by the test; the static applications' event entries call handlers
// the test installs.

#include "doreriv/code/device/mh_hooks.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kelp::fake {

struct CanSend {
    int32_t channel;
    int32_t id;
    std::vector<uint8_t> data;
};

// A drive the fake port layer declares: a letter, a root path and the device.
struct Drive {
    char letter;
    std::u16string root;
    MD_DRIVE_DEVICE* device;
};

struct Hooks {
    std::vector<std::string> logLines;  // "[ERR][proc]text(file:line)" etc.
    std::vector<uint32_t> logLevels;
    std::vector<int32_t> setTimerCalls;
    uint32_t tick = 0;
    uint32_t tickPeriod = 1;
    MD_DATETIME localTime{2024, 5, 17, 10, 20, 30};
    bool localTimeFails = false;
    std::vector<MD_DATETIME> setLocalTimeCalls;
    std::vector<int32_t> setClockCalls;
    std::vector<std::string> stubCalls;  // "reboot", "turnOff", ...
    std::map<std::pair<int32_t, int32_t>, intptr_t> sysValues;
    std::vector<CanSend> canSends;
    int canResult = 1;
    std::vector<std::vector<uint8_t>> processReport;  // records written
    intptr_t processReportValue = 0;
    // The drive table (by default one drive "C" rooted at "./" without a
    // device) and the one ROFS area (absent until a test installs an image).
    std::vector<Drive> drives{{'C', u"./", nullptr}};
    bool rofsPresent = false;
    std::vector<uint8_t> rofsImage;
    int rofsReads = 0;
    // Event entries of the static applications by id (-1, 1-6).
    std::map<int, std::function<int32_t(int32_t, intptr_t, intptr_t)>> apps;
};

// The one instance the fake functions use; reset() starts it afresh.
Hooks& hooks();
void reset();

}  // namespace kelp::fake
