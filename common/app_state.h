#pragma once

// State code shared by the measurement applications (CCP/XCP, J1979,
// diagnostics) and by ECU reprogramming.
enum EN_APP_STATE {
    APP_STATE_NONE = 0,
    APP_STATE_DOWNLOADING = 1,
    APP_STATE_SETTING = 2,
    APP_STATE_ACQUISITION = 3,
    APP_STATE_ERROR = 4,
    APP_STATE_TRIGGERING = 5,
    APP_STATE_START = 6,
    APP_STATE_STOP = 7,
    APP_STATE_OPERATING = 8,
    APP_STATE_COMPLETE = 9,
    APP_STATE_ERASING = 10,
    APP_STATE_RESPONSE = 11,
};

inline constexpr int kAppStateCount = 12;

// The name of a state code ("None" ... "Response"); null outside 0-11.
const char* appStateName(int code);
