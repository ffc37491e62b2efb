#pragma once

#include <QMap>
#include <QString>

#include "network/wirelessitems.h"

// The wl tool's scan listing ("wl scanresults"), one block per network:
//   SSID: "<name>"
//   Mode: Managed<TAB>RSSI: -45 dBm<TAB>SNR: 0 dB<TAB>noise: -92 dBm<TAB>Channel: 6
//   BSSID: 02:00:00:00:00:01<TAB>Capability: ESS ShortSlot
//   <security and rate lines: "WPA-PSK", "WEP", ...>
// Blocks start at the tag "SSID: \"". The name is the first line up to its
// first double quote; the RSSI is the second word of the second tab field of
// line 2; the BSSID the second word of the first tab field of line 3.
namespace wl {

// Signal 100 - ((-20 - rssi) * 80 / 65), truncating toward zero, not clamped:
// -45 -> 70, -85 -> 20, -20 -> 100.
int signalFromRssi(int rssi);

// The listing into a scan list keyed by BSSID (frequency empty). Flags are
// "NONE", or "WPA-PSK"/"WEP" from the security lines (a later line wins, WEP
// over WPA-PSK within one line). Blocks without a BSSID line are skipped; a
// later block with the same BSSID replaces an earlier one.
QMap<QString, ScanListItem> parseScanListing(const QString& listing);

}  // namespace wl
