/*
 * Turns the wl tool's scan listing into ScanListItem entries keyed by BSSID, cutting the text at
 * each SSID tag, reading fixed line and field positions in each block, and deriving the signal
 * from the RSSI.
 */
#include "network/wlscan.h"

#include <QStringList>
#include <QtGlobal>

#include <climits>

namespace wl {

namespace {

constexpr char kSsidTag[] = "SSID: \"";

// Word `word` (split at blanks) of tab field `field` of the line; empty when missing.
QString word(const QString& line, int field, int word)
{
    // Empty parts are kept so that two tabs in a row still count as a field and the field indices
    // match the listing's columns.
    const QStringList fields = line.split(QLatin1Char('\t'), Qt::KeepEmptyParts);
    if (field >= fields.size())
        return {};
    // For the RSSI line, field 1 is "RSSI: -45 dBm", so word 0 is "RSSI:" and word 1 is "-45".
    const QStringList words = fields.at(field).split(QLatin1Char(' '), Qt::KeepEmptyParts);
    return word < words.size() ? words.at(word) : QString();
}

}  // namespace

int signalFromRssi(int rssi)
{
    const long long value = rssi;  // no overflow for any number the tool prints
    // Example: an RSSI of 0 gives (-20 * 80) / 65 = -24 (truncated toward zero), so the signal is
    // 124.
    const long long signal = 100 - ((-20 - value) * 80 / 65);
    return static_cast<int>(qBound<long long>(INT_MIN, signal, INT_MAX));
}

QMap<QString, ScanListItem> parseScanListing(const QString& listing)
{
    QMap<QString, ScanListItem> list;
    const QStringList blocks = listing.split(QLatin1String(kSsidTag), Qt::KeepEmptyParts);
    // Element 0 is the text before the first tag, so the loop starts at 1.
    for (int i = 1; i < blocks.size(); ++i) {
        const QStringList lines = blocks.at(i).split(QLatin1Char('\n'), Qt::KeepEmptyParts);
        // A block needs its name, RSSI and BSSID lines; shorter blocks are dropped.
        if (lines.size() < 3)
            continue;
        // Section 0 at '"' is the text before the first quote, so "Net\" rest" gives "Net".
        const QString ssid = lines.at(0).section(QLatin1Char('"'), 0, 0);
        const int rssi = word(lines.at(1), 1, 1).toInt();  // no number reads as 0
        const QString bssid = word(lines.at(2), 0, 1);
        if (bssid.isEmpty())
            continue;
        QString flags = QStringLiteral("NONE");
        for (int l = 3; l < lines.size(); ++l) {
            if (lines.at(l).contains(QLatin1String("WPA-PSK")))
                flags = QStringLiteral("WPA-PSK");
            if (lines.at(l).contains(QLatin1String("WEP")))
                flags = QStringLiteral("WEP");
        }
        list.insert(bssid, ScanListItem(ssid, bssid, QString(), QString::number(signalFromRssi(rssi)), flags));
    }
    return list;
}

}  // namespace wl
