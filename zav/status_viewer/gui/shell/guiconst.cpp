/*
 * Defines the shared viewer constants declared in guiconst.h and the small helpers that read them.
 * Message texts are built once during static initialisation by msg, which decodes UTF-8 literals
 * and hands them to richTextMessage for the common HTML wrapper. Words, styles, icon paths and
 * file names are plain literals. wifiListIcon and chartColor1/2 map an index to a table entry,
 * bounding or wrapping it first.
 */
#include "gui/shell/guiconst.h"

namespace {
QString msg(std::initializer_list<const char*> lines)
{
    // Each literal is decoded explicitly as UTF-8 so the Korean lines keep their characters. List
    // order becomes paragraph order.
    QStringList list;
    for (const char* line : lines)
        list << QString::fromUtf8(line);
    return richTextMessage(list);
}
}  // namespace

QString richTextMessage(const QStringList& lines)
{
    // The head carries the qrichtext meta tag and white-space: pre-wrap, so runs of spaces inside
    // a line are kept. Each line is HTML-escaped before it becomes a centred white paragraph, so
    // "<" or "&" show as text. "%" is left alone, so "%1" survives for a later arg(). Example:
    // {"A", "B"} gives two paragraphs in that order; an empty list gives a document with no
    // paragraphs.
    QString html = QStringLiteral(
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
        "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">\n"
        "p, li { white-space: pre-wrap; }\n"
        "</style></head><body>");
    for (const QString& line : lines)
        html += QStringLiteral("\n<p align=\"center\"><span style=\" color:#ffffff;\">%1</span></p>")
                    .arg(line.toHtmlEscaped());
    html += QStringLiteral("</body></html>");
    return html;
}

// Family names only; a font is matched by exactly this name when requested.
const QString FONT_TELLIS_B = QStringLiteral("Tellis B");
const QString FONT_TELLIS_L = QStringLiteral("Tellis L");
const QString FONT_TELLIS_M = QStringLiteral("Tellis M");
const QString FONT_LOGO = QStringLiteral("ZAV Logo");

// Each split point in these brace lists becomes an on-screen line break, since every literal turns
// into its own paragraph.
const QString MSG_POLICY_FILE_UPDATED = msg({"Policy file이", "업데이트 되었습니다."});
const QString MSG_POLICY_UPDATE_FAILED = msg({"ERROR : Policy file", "업데이트 하지 못하였습니다."});
const QString MSG_POLICY_SET_FOR_VEHICLE = msg({"선택한 차량으로", "Policy file이 설정되었습니다."});
const QString MSG_TIME_SYNC_APPLIED = msg({"시간 동기화 설정이 적용 되었습니다."});
const QString MSG_TIME_SYNC_FAILED_NETWORK = msg({"시간 동기화 설정이 실패하였습니다.", "네트워크 상태를 확인하세요."});
const QString MSG_TIME_SYNC_FAILED_GPS = msg({"시간 동기화 설정이 실패하였습니다.", "GPS 상태를 확인하세요."});
const QString MSG_NOT_CONNECTED = msg({"Not connected."});
const QString MSG_NO_ITEM_SELECTED = msg({"선택된 항목이 존재 하지 않습니다.", "항목을 선택하여 주세요."});
const QString MSG_NO_SD_CARD = msg({"SD Card가 없습니다.", "저장이 불가능합니다."});
const QString MSG_RECORD_STARTED = msg({"녹음을 시작합니다."});
const QString MSG_RECORD_STOPPED = msg({"녹음이 종료되었습니다."});
const QString MSG_RECORDING = msg({"녹음이 진행중입니다."});
const QString MSG_CCP_NOT_RUNNING = msg({"CCP가 미동작 상태입니다.", "CCP를 동작시켜 주시기 바랍니다."});
// The placeholder sits inside the finished HTML, so arg() on the whole document replaces it with
// text that is not escaped.
const QString MSG_SHUTDOWN_AFTER = msg({"%1후 종료합니다."});
const QString MSG_ASK_QUIT = msg({"종료하시겠습니까?"});
const QString MSG_NO_BACKUP_BATTERY = msg(
    {"보조 배터리가 없어 단말기를", "%1후 종료합니다.", "계속 사용하려면 IGN ON 하세요."});
const QString MSG_UNSENT_DATA = msg({"미전송 차량 데이터 :"});
const QString MSG_ASK_SEND_DATA = msg({"데이터를 전송 하시겠습니까?"});
const QString MSG_INTERNAL_MEMORY_90 = msg({"내장 메모리를 ", "90% 이상 사용중입니다."});
const QString MSG_SD_MEMORY_90 = msg({"SDCard 메모리를 ", "90% 이상 사용중입니다."});
const QString MSG_BATTERY_15 = msg({"배터리가 15% 남았습니다.", "보조 배터리의 방전 위험이 있습니다."});
const QString MSG_BATTERY_5 = msg(
    {"배터리가 5% 남았습니다.", "보조 배터리의 방전 위험이 있어", "시스템을 종료합니다."});
const QString MSG_DELETE_ALL_DATA = msg({"모든 데이터 파일이 지워집니다.", "진행하시겠습니까?"});
const QString MSG_NO_VEHICLE_INFO = msg({"설정된 차량정보가 존재하지 않습니다.", "차량 정보를 설정해 주세요."});
const QString MSG_SENDING_COLLECTED = msg({"기존에 수집된 데이터를 전송중입니다."});

// Plain sentences without the HTML wrapper, unlike the MSG_ texts.
const QString STORAGE_MSG_INTERNAL = QStringLiteral("Data will be saved at Internal Storage");
const QString STORAGE_MSG_SD_ONLY = QStringLiteral("Data will be saved at SD card only");
const QString STORAGE_MSG_BOTH = QStringLiteral("Data will be saved at Internal Storage and SD card");

// Korean words go through fromUtf8. STR_COMMA_DIAG is STR_DIAG with a leading comma and space, for
// appending to a list.
const QString STR_DOWNLOAD_FAILED = QString::fromUtf8("다운로드 실패");
const QString STR_VEHICLE_INFO_DOWNLOADING = QString::fromUtf8("차량 정보를 내려받는 중입니다.");
const QString STR_COLLECTING = QString::fromUtf8("수집중");
const QString STR_STOPPED = QString::fromUtf8("중단");
const QString STR_CCP1 = QStringLiteral("CCP1");
const QString STR_CCP2 = QStringLiteral("CCP2");
const QString STR_DIAG = QString::fromUtf8("진단");
const QString STR_COMMA_DIAG = QString::fromUtf8(", 진단");

// The spaces inside the style text are ignored by the style-sheet parser. The two styles differ
// only in the background image.
const QString SETTING_BTN_STYLE_NORMAL = QStringLiteral(
    "color:#585D63;                                border:0px;                                "
    "background-image:url(:/images/setting/button_normal.png);");
const QString SETTING_BTN_STYLE_PRESS = QStringLiteral(
    "color:#585D63;                                border:0px;                                "
    "background-image:url(:/images/setting/button_press.png);");

// All Korean forms and the English forms of the two toggles (skip policy, retransmission) end in a
// line break; the other English forms do not.
const QString SETTING_SKIP_POLICY_OFF_EN = QStringLiteral("SKIP Policy\nSetting Off\n");
const QString SETTING_SKIP_POLICY_OFF_KR = QString::fromUtf8("차량 설정 화면\n진입\n");
const QString SETTING_SKIP_POLICY_ON_EN = QStringLiteral("SKIP Policy\nSetting On\n");
const QString SETTING_SKIP_POLICY_ON_KR = QString::fromUtf8("차량 설정 화면\n건너뛰기\n");
const QString SETTING_RETRANS_OFF_EN = QStringLiteral("Remaining\nData Send Off\n");
const QString SETTING_RETRANS_OFF_KR = QString::fromUtf8("잔여 데이터\n자동 전송 해제\n");
const QString SETTING_RETRANS_ON_EN = QStringLiteral("Remaining\nData Send On\n");
const QString SETTING_RETRANS_ON_KR = QString::fromUtf8("잔여 데이터\n자동 전송\n");
const QString SETTING_TIME_APPLY_EN = QStringLiteral("Time Apply");
const QString SETTING_TIME_APPLY_KR = QString::fromUtf8("시간 동기화\n");
const QString SETTING_DELETE_DATA_EN = QStringLiteral("Delete Data");
const QString SETTING_DELETE_DATA_KR = QString::fromUtf8("데이터 삭제\n");
const QString SETTING_POLICY_SETTING_EN = QStringLiteral("Policy Setting");
const QString SETTING_POLICY_SETTING_KR = QString::fromUtf8("차량 설정\n");
const QString SETTING_UNMOUNT_SD_EN = QStringLiteral("Unmount\nSD Card");
const QString SETTING_UNMOUNT_SD_KR = QString::fromUtf8("SD 카드 해제\n");
const QString SETTING_MOUNT_SD_EN = QStringLiteral("Mount\nSD Card");
const QString SETTING_MOUNT_SD_KR = QString::fromUtf8("SD 카드 장착\n");

const QString STR_SEPARATOR = QStringLiteral("  ");

// Qt resource paths. A missing file gives a null pixmap, not an error.
const QString ICON_WIFI_NON = QStringLiteral(":/images/indicator/wifi_non.png");
const QString ICON_WIFI_ON_1 = QStringLiteral(":/images/indicator/wifi_on_1.png");
const QString ICON_WIFI_ON_2 = QStringLiteral(":/images/indicator/wifi_on_2.png");
const QString ICON_WIFI_ON_FULL = QStringLiteral(":/images/indicator/wifi_on_full.png");
const QString ICON_LTE_NON = QStringLiteral(":/images/indicator/lte_non.png");
const QString ICON_LTE_ON_1 = QStringLiteral(":/images/indicator/lte_on_1.png");
const QString ICON_LTE_ON_2 = QStringLiteral(":/images/indicator/lte_on_2.png");
const QString ICON_LTE_ON_3 = QStringLiteral(":/images/indicator/lte_on_3.png");
const QString ICON_LTE_ON_4 = QStringLiteral(":/images/indicator/lte_on_4.png");
const QString ICON_LTE_ON_FULL = QStringLiteral(":/images/indicator/lte_on_full.png");
const QString ICON_CONNECT = QStringLiteral(":/images/indicator/connect_icon.png");
const QString ICON_DISCONNECT = QStringLiteral(":/images/indicator/disconnect_icon.png");
const QString ICON_UPDATE = QStringLiteral(":/images/indicator/update.png");
const QString ICON_SYNC = QStringLiteral(":/images/indicator/sync_icon.png");
// Filled with arg(level). Example: level 3 gives ":/images/indicator/extra/battery3.png".
const QString ICON_BATTERY_CHARGE_TEMPLATE = QStringLiteral(":/images/indicator/charge/battery%1_c.png");
const QString ICON_BATTERY_TEMPLATE = QStringLiteral(":/images/indicator/extra/battery%1.png");

// These paths begin ":images" (no slash after the colon); Qt resolves both forms.
const std::array<QString, kWifiListIconCount> WIFI_LIST_ICONS = {
    QStringLiteral(":images/network/Wifi/non.png"),          QStringLiteral(":images/network/Wifi/signal1.png"),
    QStringLiteral(":images/network/Wifi/signal2.png"),      QStringLiteral(":images/network/Wifi/signal3.png"),
    QStringLiteral(":images/network/Wifi/non_lock.png"),     QStringLiteral(":images/network/Wifi/signal1_lock.png"),
    QStringLiteral(":images/network/Wifi/signal2_lock.png"), QStringLiteral(":images/network/Wifi/signal3_lock.png"),
};

QString wifiListIcon(int index)
{
    // The bounds check comes before the cast to size_t, so a negative index gives an empty path
    // instead of wrapping to a huge one.
    if (index < 0 || index >= kWifiListIconCount)
        return QString();
    return WIFI_LIST_ICONS[static_cast<std::size_t>(index)];
}

QString wifiListIcon(int level, bool locked)
{
    // The level is checked on its own before adding the lock offset: level 4 unlocked would
    // otherwise give index 4, a lock icon. Example: level 2 locked gives index 6,
    // signal2_lock.png.
    if (level < 0 || level > 3)
        return QString();
    return wifiListIcon(level + (locked ? 4 : 0));
}

// Each name begins with "/" so it can be appended straight to a directory path.
const QString FILE_CCP_EVENT = QStringLiteral("/ccpEvent.evt");
const QString FILE_J1979 = QStringLiteral("/j1979.dat");
const QString FILE_DIAG = QStringLiteral("/diag.dat");
const QString FILE_EVENT_LOG = QStringLiteral("/ORVA.log");

namespace {
std::size_t paletteSlot(int position)
{
    // C++ % keeps the sign of the left operand, so a negative remainder is moved up by 10.
    // Examples: 23 gives 3, -3 gives 7, -10 gives 0.
    const int slot = position % kChartColorCount;
    return static_cast<std::size_t>(slot < 0 ? slot + kChartColorCount : slot);
}
}  // namespace

QColor chartColor1(int position)
{
    // Both palettes use the same slot, so a given position picks the matching pair of colours.
    return CHART_COLORS_1[paletteSlot(position)];
}
QColor chartColor2(int position)
{
    return CHART_COLORS_2[paletteSlot(position)];
}

// The padding spaces are ignored by the parser. The bar is 30 pixels wide, with a handle at least
// 50 pixels tall over a half-transparent white track.
const QString STATUS_POPUP_SCROLLBAR_STYLE = QStringLiteral(
    "QScrollBar:vertical {                                border: 0px;                                "
    "width: 30px;                                margin: 0px 0px 0px 0px;                                }"
    "QScrollBar::handle:vertical {                                background-color: #A3A2A7;                           "
    "     "
    "min-height: 50px;                                }"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {                                "
    "background-color: rgba(255,255,255,150);                                }");
