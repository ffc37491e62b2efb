/*
 * Maps application state codes to their names, returning null for any code outside the table.
 */
#include "common/app_state.h"

namespace {
constexpr const char* kAppStateNames[kAppStateCount] = {
    "None",  "Downloading", "Setting",   "Acquisition", "Error",   "Triggering",
    "Start", "Stop",        "Operating", "Complete",    "Erasing", "Response",
};
}  // namespace

const char* appStateName(int code)
{
    return code >= 0 && code < kAppStateCount ? kAppStateNames[code] : nullptr;
}
