/*
 * Pure helpers that turn wpa_supplicant's control-interface text into Qt values and check user
 * input before a network is added. Replies pass through tableLines first; the result goes to
 * networkIds, statusValue, parseScanResults or parseSavedNetworks, and SSID columns are decoded by
 * displaySsid. joinRefusal uses securityPlan and the key checks to decide whether a join may go
 * ahead, and redactCommand masks secret values before commands are logged. No function keeps state
 * between calls.
 */
#include "network/wpaprotocol.h"

#include <climits>

namespace wpa {

namespace {

constexpr char kFieldSeparator = '\t';
constexpr char kHidden[] = "<hidden>";

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isPrintableAscii(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

// Missing columns read as a null QString, so short lines parse as empty fields rather than going
// out of range.
QString field(const QStringList& fields, int index)
{
    return index < fields.size() ? fields.at(index) : QString();
}

}  // namespace

// The first match wins, so a message holding both "Trying" and "failed" counts as Connecting.
Event classifyEvent(const QString& message)
{
    if (message.contains(QLatin1String(kEventTrying)))
        return Event::Connecting;
    if (message.contains(QLatin1String(kEventFailed)) || message.contains(QLatin1String(kEventAssocReject)))
        return Event::Failed;
    if (message.contains(QLatin1String(kEventDisconnected)))
        return Event::Disconnected;
    if (message.contains(QLatin1String(kEventScanResults)))
        return Event::ScanResults;
    if (message.contains(QLatin1String(kEventConnected)))
        return Event::Connected;
    return Event::None;
}

// "hdr\na\n" splits into ["hdr", "a", ""]; the trailing empty line remains, and each parser skips
// it because it has no id, SSID or third field.
QStringList tableLines(const QString& reply)
{
    if (reply.isEmpty())
        return {};
    QStringList lines = reply.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    lines.removeFirst();
    return lines;
}

QByteArray unescapeText(const QByteArray& escaped)
{
    QByteArray out;
    out.reserve(escaped.size());
    const int n = escaped.size();
    for (int i = 0; i < n; ++i) {
        const char c = escaped.at(i);
        // A lone backslash at the very end is copied as text.
        if (c != '\\' || i + 1 >= n) {
            out.append(c);
            continue;
        }
        const char e = escaped.at(i + 1);
        switch (e) {
        case '\\':
        case '"':
            out.append(e);
            ++i;
            break;
        case 'n':
            out.append('\n');
            ++i;
            break;
        case 'r':
            out.append('\r');
            ++i;
            break;
        case 't':
            out.append('\t');
            ++i;
            break;
        case 'e':
            out.append('\033');
            ++i;
            break;
        // Both hex digits are needed: in "\x4" the backslash is kept, and the next passes copy 'x'
        // and '4' as plain text.
        case 'x': {
            const int high = i + 2 < n ? hexValue(escaped.at(i + 2)) : -1;
            const int low = i + 3 < n ? hexValue(escaped.at(i + 3)) : -1;
            if (high < 0 || low < 0) {
                out.append(c);  // not an escape: keep the backslash as text
                break;
            }
            out.append(static_cast<char>(high * 16 + low));
            // Skips 'x' and both digits; the loop's ++i then moves past the escape.
            i += 3;
            break;
        }
        default:
            // Up to three octal digits are read: "\101" gives 'A', and "\777" is 511, masked to
            // 0xff.
            if (e >= '0' && e <= '7') {
                int value = 0;
                int digits = 0;
                while (digits < 3 && i + 1 + digits < n && escaped.at(i + 1 + digits) >= '0' &&
                       escaped.at(i + 1 + digits) <= '7') {
                    value = value * 8 + (escaped.at(i + 1 + digits) - '0');
                    ++digits;
                }
                out.append(static_cast<char>(value & 0xff));
                i += digits;
            } else {
                out.append(c);
            }
            break;
        }
    }
    return out;
}

QString displaySsid(const QString& escaped)
{
    return QString::fromUtf8(unescapeText(escaped.toUtf8()));
}

QByteArray ssidHex(const QString& ssid)
{
    return ssid.toUtf8().toHex();
}

bool parseNetworkId(const QString& text, int* id)
{
    const QString trimmed = text.trimmed();
    // Ten digits at most keeps the value within long long before the INT_MAX check; a sign or
    // inner space is rejected.
    if (trimmed.isEmpty() || trimmed.size() > 10)
        return false;
    long long value = 0;
    for (QChar c : trimmed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        value = value * 10 + (c.unicode() - '0');
    }
    if (value > INT_MAX)
        return false;
    *id = static_cast<int>(value);
    return true;
}

QList<int> networkIds(const QStringList& listLines)
{
    QList<int> ids;
    for (const QString& line : listLines) {
        int id = 0;
        if (parseNetworkId(line.section(QLatin1Char(kFieldSeparator), 0, 0), &id))
            ids.append(id);
    }
    return ids;
}

QString statusValue(const QStringList& statusLines, const QString& key)
{
    // The "=" stops key "id" from matching "idx=..."; "bssid=" never matches key "ssid" because
    // the line must start with the prefix.
    const QString prefix = key + QLatin1Char('=');
    for (const QString& line : statusLines) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    return {};
}

bool isMacAddress(const QString& text)
{
    if (text.size() != 17)
        return false;
    for (int i = 0; i < text.size(); ++i) {
        const char c = text.at(i).toLatin1();
        // Positions 2, 5, 8, 11 and 14 must be ':' and all others hex; a non-Latin-1 character
        // becomes 0 and fails hexValue.
        if (i % 3 == 2 ? c != ':' : hexValue(c) < 0)
            return false;
    }
    return true;
}

int signalQuality(int levelDbm)
{
    // 64-bit so that any level the supplicant could print stays defined.
    const long long level = levelDbm;
    // -50 gives 100 - 4000/99 = 100 - 40 = 60; levels above 0 give more than 100.
    return static_cast<int>(100 - ((-level) * 80 / 99));
}

bool isEnterprise(const QString& flags)
{
    return flags.contains(QLatin1String("EAP")) || flags.contains(QLatin1String("IEEE8021X"));
}

QMap<QString, ScanListItem> parseScanResults(const QStringList& lines, const QString& ifaceName)
{
    // A substring test, so any name containing "wlan0" counts; on other interfaces the level is
    // taken as a quality already.
    const bool reportsDbm = ifaceName.contains(QLatin1String("wlan0"));
    QMap<QString, ScanListItem> list;
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char(kFieldSeparator), Qt::KeepEmptyParts);
        const QString ssid = displaySsid(field(fields, 4));
        const QString flags = field(fields, 3);
        if (ssid.isEmpty() || isEnterprise(flags))
            continue;
        bool numeric = false;
        const int level = field(fields, 2).toInt(&numeric);
        // With a non-numeric level the quality is still computed from 0, but the line is dropped
        // just after because numeric is false.
        const int signal = reportsDbm ? signalQuality(numeric ? level : 0) : level;
        if (!numeric || signal < kQualityFloor)
            continue;
        const QString bssid = field(fields, 0);
        // QMap keeps one entry per BSSID, ordered by BSSID text rather than by signal.
        list.insert(bssid, ScanListItem(ssid, bssid, field(fields, 1), QString::number(signal), flags));
    }
    return list;
}

QMap<QString, SavedNetworkItem> parseSavedNetworks(const QStringList& lines)
{
    QMap<QString, SavedNetworkItem> saved;
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char(kFieldSeparator), Qt::KeepEmptyParts);
        if (fields.size() <= 2)
            continue;
        saved.insert(fields.at(2),
                     SavedNetworkItem(fields.at(0), displaySsid(fields.at(1)), fields.at(2), field(fields, 3)));
    }
    return saved;
}

SecurityPlan securityPlan(const QString& flags)
{
    struct Row {
        const char* flag;
        const char* keyMgmt;
        const char* proto;
    };
    static const Row kRows[] = {
        {"WPA2-EAP", "WPA-EAP", "WPA2"},
        {"WPA-EAP", "WPA-EAP", "WPA"},
        {"WPA2-PSK", "WPA-PSK", "WPA2"},
        {"WPA-PSK", "WPA-PSK", "WPA"},
    };
    // CCMP wins over TKIP; "[WPA2-PSK-CCMP][ESS]" yields Wpa, WPA-PSK, WPA2 and CCMP, and
    // "[WEP][ESS]" yields Wep with NONE.
    bool cipher = false;
    if (flags.contains(QLatin1String("CCMP")))
        cipher = true;
    else if (flags.contains(QLatin1String("-TKIP")))
        cipher = false;
    else
        cipher = flags.contains(QLatin1String("WEP"));

    SecurityPlan plan;
    // EAP rows come first, so flags listing both "[WPA2-EAP]" and "[WPA2-PSK]" give an 802.1X plan
    // that joinRefusal turns down.
    for (const Row& row : kRows) {
        if (flags.contains(QLatin1String(row.flag))) {
            plan.kind = SecurityPlan::Wpa;
            plan.keyMgmt = QLatin1String(row.keyMgmt);
            plan.proto = QLatin1String(row.proto);
            plan.pairwise = cipher ? QStringLiteral("CCMP") : QStringLiteral("TKIP");
            return plan;
        }
    }
    plan.kind = cipher ? SecurityPlan::Wep : SecurityPlan::Open;
    plan.keyMgmt = QStringLiteral("NONE");
    return plan;
}

// An empty text counts as hex; the callers add their own length checks.
bool isHexText(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() > 0x7f || hexValue(c.toLatin1()) < 0)
            return false;
    }
    return true;
}

bool isValidPsk(const QString& password)
{
    // Exactly 64 characters must all be hex; 8..63 printable ASCII characters form a passphrase.
    if (password.size() == 64)
        return isHexText(password);
    return password.size() >= 8 && password.size() <= 63 && isPrintableAscii(password);
}

bool isHexWepKey(const QString& password)
{
    const int n = password.size();
    return (n == 10 || n == 26 || n == 32) && isHexText(password);
}

bool isTextWepKey(const QString& password)
{
    const int n = password.size();
    return (n == 5 || n == 13 || n == 16) && isPrintableAscii(password);
}

QString joinRefusal(const QString& ssid, const QString& flags, const QString& password)
{
    // The limit is on UTF-8 bytes, so eleven three-byte characters (33 bytes) are refused though
    // only 11 characters long.
    const int ssidBytes = ssid.toUtf8().size();
    if (ssidBytes == 0)
        return QStringLiteral("The network name is empty.");
    if (ssidBytes > kMaxSsidBytes)
        return QStringLiteral("The network name is longer than 32 bytes.");
    const SecurityPlan plan = securityPlan(flags);
    switch (plan.kind) {
    case SecurityPlan::Wpa:
        if (plan.keyMgmt != QLatin1String("WPA-PSK"))
            return QStringLiteral("802.1X networks cannot be joined.");
        if (!isValidPsk(password))
            return QStringLiteral("The password must be 8 to 63 characters or 64 hex digits.");
        return {};
    case SecurityPlan::Wep:
        if (!isHexWepKey(password) && !isTextWepKey(password))
            return QStringLiteral("The WEP key must be 5, 13 or 16 characters or 10, 26 or 32 hex digits.");
        return {};
    case SecurityPlan::Open:
        return {};
    }
    // Reached only for a kind value outside the enum.
    return {};
}

QString redactCommand(const QString& command)
{
    static const char* const kSecretNames[] = {"psk",      "password", "wep_key0",     "wep_key1",
                                               "wep_key2", "wep_key3", "sae_password", "private_key_passwd"};
    if (!command.startsWith(QLatin1String("SET_NETWORK ")))
        return command;
    // The third space-separated word is the variable name, compared case-sensitively; "SET_NETWORK
    // 3 psk \"x\"" becomes "SET_NETWORK 3 psk <hidden>".
    const QString name = command.section(QLatin1Char(' '), 2, 2);
    for (const char* secret : kSecretNames) {
        if (name == QLatin1String(secret))
            return command.section(QLatin1Char(' '), 0, 2) + QLatin1Char(' ') + QLatin1String(kHidden);
    }
    return command;
}

}  // namespace wpa
