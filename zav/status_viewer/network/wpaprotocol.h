#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "network/wirelessitems.h"

// The texts of wpa_supplicant's control interface that the Wi-Fi handlers
// read and write. Every function is pure, so the parsers can be fed anything.
//
// Replies are plain text lines ending in "\n". A table reply starts with one
// header line:
//   SCAN_RESULTS   "bssid / frequency / signal level / flags / ssid"
//                  then "<bssid>\t<MHz>\t<dBm>\t<flags>\t<ssid>" per access point
//   LIST_NETWORKS  "network id / ssid / bssid / flags"
//                  then "<id>\t<ssid>\t<bssid or any>\t<flags>" per saved network
//   STATUS         "key=value" lines (bssid=, id=, ssid=, wpa_state=, ...)
// SSIDs in replies are printf-escaped by the supplicant: \" \\ \e \n \r \t and
// \xHH for every byte outside 0x20..0x7e.
// Events arrive as "<level>TEXT", e.g. "<3>CTRL-EVENT-CONNECTED - Connection to ...".
namespace wpa {

inline constexpr int kMaxSsidBytes = 32;
inline constexpr int kQualityFloor = 20;  // weaker access points are not listed

// Event texts, matched as case-sensitive substrings in this order.
inline constexpr char kEventTrying[] = "Trying";
inline constexpr char kEventFailed[] = "failed";
inline constexpr char kEventAssocReject[] = "CTRL-EVENT-ASSOC-REJECT";
inline constexpr char kEventDisconnected[] = "CTRL-EVENT-DISCONNECTED";
inline constexpr char kEventScanResults[] = "CTRL-EVENT-SCAN-RESULTS";
inline constexpr char kEventConnected[] = "CTRL-EVENT-CONNECTED";

enum class Event { None, Connecting, Failed, Disconnected, ScanResults, Connected };
Event classifyEvent(const QString& message);

// Reply split at "\n" (empty parts kept) without the header line; empty for an
// empty reply.
QStringList tableLines(const QString& reply);

// Undoes the supplicant's printf escaping; malformed escapes are kept as text.
QByteArray unescapeText(const QByteArray& escaped);
// An SSID as the supplicant printed it, decoded for display.
QString displaySsid(const QString& escaped);
// The SSID as the hex text SET_NETWORK takes without quotes.
QByteArray ssidHex(const QString& ssid);

// A network id: optional white space around decimal digits, 0..INT_MAX.
// False for anything else ("FAIL", "", "-1", "12abc").
bool parseNetworkId(const QString& text, int* id);
// The ids of LIST_NETWORKS table lines; lines without a numeric id are skipped.
QList<int> networkIds(const QStringList& listLines);
// The value of the first STATUS line "key=..."; empty when there is none.
QString statusValue(const QStringList& statusLines, const QString& key);
// True for "xx:xx:xx:xx:xx:xx" in hex digits.
bool isMacAddress(const QString& text);

// Quality 0..100 of a level in dBm on "wlan0": 100 - (-level * 80 / 99),
// truncating toward zero (-50 -> 60, -100 -> 20, -101 -> 19).
int signalQuality(int levelDbm);
// Access points of 802.1X networks ("EAP", "IEEE8021X"), which cannot be joined here.
bool isEnterprise(const QString& flags);

// SCAN_RESULTS table lines into the scan list keyed by BSSID: lines without an
// SSID and enterprise networks are skipped, the level becomes a quality when
// the interface name contains "wlan0", and entries below kQualityFloor are
// dropped. A later line with the same BSSID replaces an earlier one.
QMap<QString, ScanListItem> parseScanResults(const QStringList& lines, const QString& ifaceName);
// LIST_NETWORKS table lines with at least 3 fields, keyed by the BSSID column.
QMap<QString, SavedNetworkItem> parseSavedNetworks(const QStringList& lines);

// What a new network entry gets for the access point's flags text.
struct SecurityPlan {
    enum Kind { Open, Wep, Wpa };
    Kind kind = Open;
    QString keyMgmt;   // "WPA-EAP", "WPA-PSK" or "NONE"
    QString proto;     // "WPA2", "WPA" or empty
    QString pairwise;  // "CCMP", "TKIP" or empty (open and WEP)
};
SecurityPlan securityPlan(const QString& flags);

// A WPA passphrase (8..63 printable ASCII) or a raw PSK (64 hex digits).
bool isValidPsk(const QString& password);
bool isHexText(const QString& text);
// A WEP key: 10, 26 or 32 hex digits.
bool isHexWepKey(const QString& password);
// A WEP key as text: 5, 13 or 16 printable ASCII characters.
bool isTextWepKey(const QString& password);

// Why a join cannot go ahead, for the user, or an empty text when it can:
// the SSID must be 1..32 bytes of UTF-8; WPA-PSK takes isValidPsk, WEP
// isHexWepKey or isTextWepKey, open networks anything (unused); 802.1X
// networks cannot be joined here.
QString joinRefusal(const QString& ssid, const QString& flags, const QString& password);

// The command with its secret value (psk, password, wep_key*, set_pmk) replaced
// by "<hidden>", for log lines.
QString redactCommand(const QString& command);

}  // namespace wpa
