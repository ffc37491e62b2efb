#pragma once

#include <QColor>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <array>

// Process-wide constants shared by the viewer's pages: font families, message
// texts, button texts and styles, icon paths, file names, chart palettes,
// popup positions and tool commands. Built during static initialisation and
// never changed. Korean texts are held as Unicode.

// ---- Font families --------------------------------------------------------
extern const QString FONT_TELLIS_B;
extern const QString FONT_TELLIS_L;
extern const QString FONT_TELLIS_M;
extern const QString FONT_LOGO;

// ---- Rich-text messages ---------------------------------------------------
// Each is an HTML document whose lines are centred paragraphs in white.
// "%1" is a time text filled in by the user of the message.
extern const QString MSG_POLICY_FILE_UPDATED;
extern const QString MSG_POLICY_UPDATE_FAILED;
extern const QString MSG_POLICY_SET_FOR_VEHICLE;
extern const QString MSG_TIME_SYNC_APPLIED;
extern const QString MSG_TIME_SYNC_FAILED_NETWORK;
extern const QString MSG_TIME_SYNC_FAILED_GPS;
extern const QString MSG_NOT_CONNECTED;
extern const QString MSG_NO_ITEM_SELECTED;
extern const QString MSG_NO_SD_CARD;
extern const QString MSG_RECORD_STARTED;
extern const QString MSG_RECORD_STOPPED;
extern const QString MSG_RECORDING;
extern const QString MSG_CCP_NOT_RUNNING;
extern const QString MSG_SHUTDOWN_AFTER;
extern const QString MSG_ASK_QUIT;
extern const QString MSG_NO_BACKUP_BATTERY;
extern const QString MSG_UNSENT_DATA;
extern const QString MSG_ASK_SEND_DATA;
extern const QString MSG_INTERNAL_MEMORY_90;
extern const QString MSG_SD_MEMORY_90;
extern const QString MSG_BATTERY_15;
extern const QString MSG_BATTERY_5;
extern const QString MSG_DELETE_ALL_DATA;
extern const QString MSG_NO_VEHICLE_INFO;
extern const QString MSG_SENDING_COLLECTED;

// Builds a message document from its lines (the format of the MSG_ texts).
QString richTextMessage(const QStringList& lines);

// ---- Storage-mode messages ------------------------------------------------
extern const QString STORAGE_MSG_INTERNAL;
extern const QString STORAGE_MSG_SD_ONLY;
extern const QString STORAGE_MSG_BOTH;

// ---- Status words ---------------------------------------------------------
extern const QString STR_DOWNLOAD_FAILED;
extern const QString STR_VEHICLE_INFO_DOWNLOADING;
extern const QString STR_COLLECTING;
extern const QString STR_STOPPED;
extern const QString STR_CCP1;
extern const QString STR_CCP2;
extern const QString STR_DIAG;
extern const QString STR_COMMA_DIAG;

// ---- Settings buttons -----------------------------------------------------
extern const QString SETTING_BTN_STYLE_NORMAL;
extern const QString SETTING_BTN_STYLE_PRESS;

// English and Korean form of each settings toggle text.
extern const QString SETTING_SKIP_POLICY_OFF_EN;
extern const QString SETTING_SKIP_POLICY_OFF_KR;
extern const QString SETTING_SKIP_POLICY_ON_EN;
extern const QString SETTING_SKIP_POLICY_ON_KR;
extern const QString SETTING_RETRANS_OFF_EN;
extern const QString SETTING_RETRANS_OFF_KR;
extern const QString SETTING_RETRANS_ON_EN;
extern const QString SETTING_RETRANS_ON_KR;
extern const QString SETTING_TIME_APPLY_EN;
extern const QString SETTING_TIME_APPLY_KR;
extern const QString SETTING_DELETE_DATA_EN;
extern const QString SETTING_DELETE_DATA_KR;
extern const QString SETTING_POLICY_SETTING_EN;
extern const QString SETTING_POLICY_SETTING_KR;
extern const QString SETTING_UNMOUNT_SD_EN;
extern const QString SETTING_UNMOUNT_SD_KR;
extern const QString SETTING_MOUNT_SD_EN;
extern const QString SETTING_MOUNT_SD_KR;

// Separator of the vehicle list entries.
extern const QString STR_SEPARATOR;

// ---- Top-bar icons --------------------------------------------------------
extern const QString ICON_WIFI_NON;
extern const QString ICON_WIFI_ON_1;
extern const QString ICON_WIFI_ON_2;
extern const QString ICON_WIFI_ON_FULL;
extern const QString ICON_LTE_NON;
extern const QString ICON_LTE_ON_1;
extern const QString ICON_LTE_ON_2;
extern const QString ICON_LTE_ON_3;
extern const QString ICON_LTE_ON_4;
extern const QString ICON_LTE_ON_FULL;
extern const QString ICON_CONNECT;
extern const QString ICON_DISCONNECT;
extern const QString ICON_UPDATE;
extern const QString ICON_SYNC;
// "%1" is the battery level 0..4.
extern const QString ICON_BATTERY_CHARGE_TEMPLATE;
extern const QString ICON_BATTERY_TEMPLATE;

// ---- Wi-Fi list icons -----------------------------------------------------
// No signal and levels 1..3, first without, then with a lock.
constexpr int kWifiListIconCount = 8;
extern const std::array<QString, kWifiListIconCount> WIFI_LIST_ICONS;
// Path of Wi-Fi list icon index (0..7); an empty text (no icon) for any other
// index.
QString wifiListIcon(int index);
// Icon for a signal level (0 none .. 3) and lock; empty for a level out of range.
QString wifiListIcon(int level, bool locked);

// ---- File names -----------------------------------------------------------
// Measurement configurations, appended to the application directory; the
// flags 1, 2 and 3 of the collection status page in this order.
extern const QString FILE_CCP_EVENT;
extern const QString FILE_J1979;
extern const QString FILE_DIAG;
// The event log, appended to the log folder.
extern const QString FILE_EVENT_LOG;

// ---- Chart palettes -------------------------------------------------------
constexpr int kChartColorCount = 10;
inline const std::array<QColor, kChartColorCount> CHART_COLORS_1 = {
    QColor(160, 20, 20),  QColor(176, 176, 17), QColor(11, 151, 11),   QColor(7, 149, 165), QColor(156, 35, 156),
    QColor(170, 123, 26), QColor(7, 97, 186),   QColor(173, 126, 173), QColor(19, 143, 10), QColor(118, 37, 226)};
inline const std::array<QColor, kChartColorCount> CHART_COLORS_2 = {
    QColor(255, 0, 0),   QColor(255, 255, 0), QColor(0, 255, 0),     QColor(0, 255, 255), QColor(255, 0, 255),
    QColor(255, 170, 0), QColor(0, 130, 255), QColor(255, 200, 255), QColor(20, 200, 0),  QColor(190, 0, 255)};
// Colours of the chart signal at a position (any int; taken modulo 10).
QColor chartColor1(int position);
QColor chartColor2(int position);

// ---- Alarm-expression colours (by expression item type 0..9) --------------
constexpr int kAlarmExprColorCount = 10;
inline const std::array<QColor, kAlarmExprColorCount> ALARM_EXPR_COLORS = {
    QColor(136, 136, 136, 0), QColor(136, 136, 136, 0), QColor(115, 99, 90, 0),   QColor(112, 146, 190, 0),
    QColor(112, 146, 190, 0), QColor(88, 88, 88, 0),    QColor(112, 146, 190, 0), QColor(173, 48, 48, 255),
    QColor(255, 255, 255, 0), QColor(255, 255, 255, 0)};

// ---- Popup positions (top-left of the panel) ------------------------------
// In the page area (the window below the 40-pixel top bar). While the
// on-screen keyboard is shown it covers the page from y 274 down, and its
// "field is full" notice stands in the 40 pixels above it: the field typed
// into and the popup's buttons must end above y 234.
// The password panel (261 high, buttons at 180-220) fits there whole.
constexpr QPoint PASS_POPUP_POS_KEYBOARD{297, 10};
constexpr QPoint PASS_POPUP_POS{297, 149};
// The address and the port panels (`panIpPopup` of both popups) are laid
// out as the password panel is, and so fit there whole at the same place.
constexpr QPoint IP_POPUP_POS_KEYBOARD{297, 10};
constexpr QPoint IP_POPUP_POS{297, 125};
// The add-network panel (370 high, title at 30, fields from 90, buttons at
// 280-320) does not: it slides up under the top bar, its title out of sight,
// so that its three fields and its buttons stand above the keyboard.
constexpr QPoint WIFI_ADD_POPUP_POS_KEYBOARD{290, -86};
constexpr QPoint WIFI_ADD_POPUP_POS{290, 50};

// ---- Status-popup scroll bar ----------------------------------------------
extern const QString STATUS_POPUP_SCROLLBAR_STYLE;

// ---- Install-tool commands ------------------------------------------------
inline const QString CMD_BD_DIAG = QStringLiteral("/usr/local/quarn/bin/bd_diag");
inline const QString CMD_FACRESET = QStringLiteral("/usr/local/quarn/bin/facreset -v");
inline const QString CMD_RMIMAGE = QStringLiteral("/usr/local/quarn/bin/rmimage -v");
inline const QString CMD_VER_ROOTFS = QStringLiteral("/usr/local/quarn/bin/ver_rootfs");
inline const QString CMD_RUNCPUS_MODE = QStringLiteral("runcpus mode");

// ---- Conversion-formula operators -----------------------------------------
inline const QString FORMULA_OPERATORS = QStringLiteral("(+-*/) ");
