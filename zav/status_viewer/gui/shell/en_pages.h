#pragma once

#include <QMetaType>

// The pages of the main window; a page's value is its index in the page stack.
enum EN_PAGES {
    PAGE_LAUNCH = 0,
    PAGE_MENU = 1,
    PAGE_HOME = 2,
    PAGE_STATUS = 3,
    PAGE_EVENT_LOG = 4,
    PAGE_NETWORK = 5,
    PAGE_SETTING = 6,
    PAGE_INFORMATION = 7,
    PAGE_POLICY_SETTING = 8,
    PAGE_VISUALIZATION = 9,
    PAGE_HIDDEN_MENU = 10,
    PAGE_EXT_MODULE_INFO = 11,
    PAGE_ECU_REPROGRAM = 12,
    PAGE_FUNCTION_INSPECTION = 13,
    PAGE_CAN_RX_TX = 14,
    PAGE_POWER_MANAGER = 15,
};

inline constexpr int kPageCount = 16;

inline constexpr bool isValidPage(int value)
{
    return value >= PAGE_LAUNCH && value < kPageCount;
}

Q_DECLARE_METATYPE(EN_PAGES)
