/*
 * Tests the pure helpers in wpa:: with fixed input and no sockets. They cover unescaping the
 * daemon's text, parsing network ids, splitting tables, parsing scan results and saved networks,
 * and classifying events. They also cover the security plan for a flags string, the join rules,
 * log redaction, STATUS lookup and MAC address checks. Table replies go through tableLines before
 * parseScanResults, parseSavedNetworks or networkIds see them.
 */
#include "network/wpaprotocol.h"

#include <gtest/gtest.h>

namespace {

// The header line of a SCAN_RESULTS reply, put before each scan table.
const QString kHeader = QStringLiteral("bssid / frequency / signal level / flags / ssid\n");

TEST(WpaProtocol, UnescapesEverySupplicantEscape)
{
    struct Case {
        const char* name;
        QByteArray escaped;
        QByteArray decoded;
    };
    // Known escapes decode, with \x taking two hex digits and plain digits read as octal; anything
    // malformed or unknown stays as written, backslash included.
    const Case kCases[] = {
        {"plain", "home", "home"},
        {"quote and backslash", "a\\\"b\\\\c", "a\"b\\c"},
        {"control characters", "\\n\\r\\t\\e", QByteArray("\n\r\t\033")},
        {"hex bytes (UTF-8)", "\\xec\\x95\\x88", "\xec\x95\x88"},
        {"octal", "\\101\\0", QByteArray("A\0", 2)},
        {"malformed hex stays text", "x\\xZ1", "x\\xZ1"},
        {"trailing backslash", "end\\", "end\\"},
        {"unknown escape", "\\q", "\\q"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(wpa::unescapeText(c.escaped), c.decoded) << c.name;
}

TEST(WpaProtocol, NetworkIdsAreStrictDecimals)
{
    struct Case {
        const char* text;
        bool ok;
        int id;
    };
    // Surrounding whitespace and a trailing newline are allowed; signs, letters and values past
    // 2147483647 are refused.
    const Case kCases[] = {
        {"0\n", true, 0},         {" 12 ", true, 12},   {"2147483647", true, 2147483647},
        {"2147483648", false, 0}, {"FAIL\n", false, 0}, {"", false, 0},
        {"-1", false, 0},         {"12abc", false, 0},  {"99999999999", false, 0},
    };
    for (const Case& c : kCases) {
        // Starting from -7 shows that a refused id leaves the output untouched.
        int id = -7;
        EXPECT_EQ(wpa::parseNetworkId(QString::fromLatin1(c.text), &id), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(id, c.id) << c.text;
        else
            EXPECT_EQ(id, -7) << c.text;
    }
}

TEST(WpaProtocol, ListNetworksIdsSkipTheTrailingEmptyLine)
{
    const QString reply = QStringLiteral(
        "network id / ssid / bssid / flags\n0\thome\tany\t\n1\twork\t02:00:00:00:00:01\t[CURRENT]\n");
    // The trailing empty line yields no id.
    EXPECT_EQ(wpa::networkIds(wpa::tableLines(reply)), (QList<int>{0, 1}));
    EXPECT_TRUE(wpa::networkIds(wpa::tableLines(QStringLiteral("network id / ssid / bssid / flags\n"))).isEmpty());
    EXPECT_TRUE(wpa::networkIds(wpa::tableLines(QString())).isEmpty());
}

TEST(WpaProtocol, SignalQualityFormula)
{
    // The expected values fit four fifths of (level + 125), rounded down: -50 gives 60, -99 gives
    // 20.8 kept as 20, and -101 gives 19.2 kept as 19.
    const std::pair<int, int> kCases[] = {{-50, 60}, {-100, 20}, {-101, 19}, {0, 100}, {-99, 20}, {-30, 76}};
    for (const auto& [level, quality] : kCases)
        EXPECT_EQ(wpa::signalQuality(level), quality) << level;
}

TEST(WpaProtocol, ScanResultsOnWlan0)
{
    // Rows are dropped for a quality below 20 (-101 gives 19), for EAP or IEEE8021X flags, for an
    // empty SSID and for too few fields; a repeated BSSID is replaced by its later row.
    const QString reply = kHeader + QStringLiteral(
                                        "02:00:00:00:00:01\t2412\t-50\t[WPA2-PSK-CCMP][ESS]\thome\n"
                                        "02:00:00:00:00:02\t2437\t-100\t[ESS]\tedge\n"
                                        "02:00:00:00:00:03\t2462\t-101\t[ESS]\ttoo weak\n"
                                        "02:00:00:00:00:04\t5180\t-40\t[WPA2-EAP-CCMP][ESS]\tcorp\n"
                                        "02:00:00:00:00:05\t5180\t-40\t[IEEE8021X][ESS]\tdot1x\n"
                                        "02:00:00:00:00:06\t5180\t-40\t[ESS]\t\n"
                                        "02:00:00:00:00:01\t2412\t-60\t[WPA2-PSK-CCMP][ESS]\thome again\n"
                                        "02:00:00:00:00:07\t2412\t-40\t[ESS]\tq\\\"uo\\\\te \\xec\\x95\\x88\n"
                                        "short line\n");
    const auto list = wpa::parseScanResults(wpa::tableLines(reply), QStringLiteral("wlan0"));
    ASSERT_EQ(list.keys(), (QStringList{"02:00:00:00:00:01", "02:00:00:00:00:02", "02:00:00:00:00:07"}));
    const ScanListItem& home = list.value("02:00:00:00:00:01");
    EXPECT_EQ(home.ssid, "home again");  // the later line wins
    // The later row's -60 gives 52.
    EXPECT_EQ(home.signal, "52");
    EXPECT_EQ(home.frequency, "2412");
    EXPECT_EQ(home.flags, "[WPA2-PSK-CCMP][ESS]");
    EXPECT_FALSE(home.connected);
    EXPECT_FALSE(home.saved);
    EXPECT_TRUE(home.networkId.isEmpty());
    EXPECT_EQ(list.value("02:00:00:00:00:02").signal, "20");
    // SSIDs are unescaped and then read as UTF-8.
    EXPECT_EQ(list.value("02:00:00:00:00:07").ssid, QString::fromUtf8("q\"uo\\te \xec\x95\x88"));
}

TEST(WpaProtocol, ScanResultsOnOtherInterfacesKeepTheLevel)
{
    // On wlan1 the level column is taken as a quality already and kept as it is, so only 45
    // reaches the minimum of 20.
    const QString reply = kHeader + QStringLiteral(
                                        "02:00:00:00:00:01\t2412\t-50\t[ESS]\tdbm\n"
                                        "02:00:00:00:00:02\t2412\t45\t[ESS]\tquality\n"
                                        "02:00:00:00:00:03\t2412\t19\t[ESS]\tlow\n");
    const auto list = wpa::parseScanResults(wpa::tableLines(reply), QStringLiteral("wlan1"));
    ASSERT_EQ(list.keys(), QStringList{"02:00:00:00:00:02"});
    EXPECT_EQ(list.first().signal, "45");
}

TEST(WpaProtocol, SavedNetworksKeyedByBssid)
{
    const QString reply = QStringLiteral(
        "network id / ssid / bssid / flags\n0\thome\t02:00:00:00:00:01\t[CURRENT]\n1\tn\\\"x\tany\n2\tonly two\n\n");
    const auto saved = wpa::parseSavedNetworks(wpa::tableLines(reply));
    ASSERT_EQ(saved.keys(), (QStringList{"02:00:00:00:00:01", "any"}));
    EXPECT_EQ(saved.value("02:00:00:00:00:01").networkId, "0");
    EXPECT_EQ(saved.value("02:00:00:00:00:01").flags, "[CURRENT]");
    EXPECT_EQ(saved.value("any").ssid, "n\"x");
    EXPECT_EQ(saved.value("any").flags, "");
}

TEST(WpaProtocol, EventsAreTestedInOrder)
{
    struct Case {
        const char* message;
        wpa::Event event;
    };
    // The patterns are tried in a fixed order, so "Trying ... authentication failed" counts as
    // connecting, while AUTHENTICATION FAILED and unknown events give None.
    const Case kCases[] = {
        {"<3>Trying to associate with 02:00:00:00:00:01", wpa::Event::Connecting},
        {"<3>Trying ... authentication failed", wpa::Event::Connecting},
        {"<3>WPA: 4-Way Handshake failed - pre-shared key may be incorrect", wpa::Event::Failed},
        {"<3>CTRL-EVENT-ASSOC-REJECT bssid=02:00:00:00:00:01 status_code=1", wpa::Event::Failed},
        {"<3>CTRL-EVENT-DISCONNECTED bssid=02:00:00:00:00:01 reason=3", wpa::Event::Disconnected},
        {"<3>CTRL-EVENT-SCAN-RESULTS ", wpa::Event::ScanResults},
        {"<3>CTRL-EVENT-CONNECTED - Connection to 02:00:00:00:00:01 completed", wpa::Event::Connected},
        {"<3>AUTHENTICATION FAILED", wpa::Event::None},
        {"<3>CTRL-EVENT-DSCP-POLICY clear_all", wpa::Event::None},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(wpa::classifyEvent(QString::fromLatin1(c.message)), c.event) << c.message;
}

TEST(WpaProtocol, SecurityPlans)
{
    struct Case {
        const char* flags;
        wpa::SecurityPlan::Kind kind;
        const char* keyMgmt;
        const char* proto;
        const char* pairwise;
    };
    // Pairwise is CCMP only when the flags name it and TKIP otherwise, and WPA2 in the flags gives
    // proto WPA2. WEP and open plans use key_mgmt NONE with no proto or pairwise.
    const Case kCases[] = {
        {"[WPA2-PSK-CCMP][ESS]", wpa::SecurityPlan::Wpa, "WPA-PSK", "WPA2", "CCMP"},
        {"WPA2-PSK", wpa::SecurityPlan::Wpa, "WPA-PSK", "WPA2", "TKIP"},
        {"[WPA-PSK-TKIP][ESS]", wpa::SecurityPlan::Wpa, "WPA-PSK", "WPA", "TKIP"},
        {"[WPA2-EAP-CCMP]", wpa::SecurityPlan::Wpa, "WPA-EAP", "WPA2", "CCMP"},
        {"WEP", wpa::SecurityPlan::Wep, "NONE", "", ""},
        {"[WEP][ESS]", wpa::SecurityPlan::Wep, "NONE", "", ""},
        {"NONE", wpa::SecurityPlan::Open, "NONE", "", ""},
        {"[ESS]", wpa::SecurityPlan::Open, "NONE", "", ""},
    };
    for (const Case& c : kCases) {
        const wpa::SecurityPlan plan = wpa::securityPlan(QString::fromLatin1(c.flags));
        EXPECT_EQ(plan.kind, c.kind) << c.flags;
        EXPECT_EQ(plan.keyMgmt, c.keyMgmt) << c.flags;
        EXPECT_EQ(plan.proto, c.proto) << c.flags;
        EXPECT_EQ(plan.pairwise, c.pairwise) << c.flags;
    }
}

TEST(WpaProtocol, JoinRules)
{
    struct Case {
        const char* name;
        QString ssid;
        const char* flags;
        QString password;
        bool accepted;
    };
    const QString thirtyTwoBytes = QString::fromUtf8(
        "\xec\x95\x88\xeb\x85\x95\xed\x95\x98\xec\x84\xb8\xec\x9a\x94"
        "\xec\x95\x88\xeb\x85\x95\xed\x95\x98\xec\x84\xb8\xec\x9a\x94xx");
    // Passphrases pass at 8 to 63 printable ASCII characters or exactly 64 hex digits. WEP keys
    // pass at 26 hex digits or 13 text characters and fail at 7 characters or with a non-hex
    // digit. Enterprise networks are refused, the SSID must be 1 to 32 UTF-8 bytes, and open
    // networks ignore the password.
    const Case kCases[] = {
        {"passphrase", "home", "[WPA2-PSK-CCMP]", "correct horse", true},
        {"8 chars", "home", "WPA2-PSK", "12345678", true},
        {"7 chars", "home", "WPA2-PSK", "1234567", false},
        {"63 chars", "home", "WPA2-PSK", QString(63, 'a'), true},
        {"64 hex", "home", "WPA2-PSK", QString(64, 'f'), true},
        {"64 non-hex", "home", "WPA2-PSK", QString(63, 'f') + "g", false},
        {"newline", "home", "WPA2-PSK", "pass\nword", false},
        {"non-ASCII", "home", "WPA2-PSK", QString::fromUtf8("pass\xc3\xa9word"), false},
        {"quote is printable", "home", "WPA2-PSK", "pa\"ss\"word", true},
        {"enterprise", "corp", "[WPA2-EAP-CCMP]", "whatever1", false},
        {"WEP hex 26", "w", "WEP", QString(26, 'A'), true},
        {"WEP text 13", "w", "WEP", "abcdefghijklm", true},
        {"WEP 26 with g", "w", "WEP", QString(25, 'a') + "g", false},
        {"WEP 7", "w", "WEP", "abcdefg", false},
        {"open ignores password", "cafe", "NONE", "", true},
        {"empty SSID", "", "NONE", "", false},
        {"32 bytes UTF-8", thirtyTwoBytes, "NONE", "", true},
        {"33 bytes", thirtyTwoBytes + "x", "NONE", "", false},
    };
    ASSERT_EQ(thirtyTwoBytes.toUtf8().size(), 32);
    for (const Case& c : kCases)
        EXPECT_EQ(wpa::joinRefusal(c.ssid, QString::fromLatin1(c.flags), c.password).isEmpty(), c.accepted) << c.name;
}

TEST(WpaProtocol, RedactsSecretValues)
{
    // Only psk and wep_key0 values are hidden; SSIDs and other commands pass through unchanged.
    EXPECT_EQ(wpa::redactCommand("SET_NETWORK 3 psk \"secret pass\""), "SET_NETWORK 3 psk <hidden>");
    EXPECT_EQ(wpa::redactCommand("SET_NETWORK 3 wep_key0 6162636465"), "SET_NETWORK 3 wep_key0 <hidden>");
    EXPECT_EQ(wpa::redactCommand("SET_NETWORK 3 ssid 686f6d65"), "SET_NETWORK 3 ssid 686f6d65");
    EXPECT_EQ(wpa::redactCommand("SELECT_NETWORK 3"), "SELECT_NETWORK 3");
}

TEST(WpaProtocol, StatusValuesAndMacs)
{
    const QStringList status = {"bssid=02:00:00:00:00:01", "ssid=x", "id=4", "p2p_device_address=ff"};
    // Looks up key=value lines by key, and a missing key gives an empty string.
    EXPECT_EQ(wpa::statusValue(status, "bssid"), "02:00:00:00:00:01");
    EXPECT_EQ(wpa::statusValue(status, "id"), "4");
    EXPECT_EQ(wpa::statusValue(status, "wpa_state"), "");
    // Accepts six colon-separated hex pairs in either case; other separators and non-hex digits
    // fail.
    EXPECT_TRUE(wpa::isMacAddress("02:00:0a:Bf:00:01"));
    EXPECT_FALSE(wpa::isMacAddress("any"));
    EXPECT_FALSE(wpa::isMacAddress("02:00:00:00:00:0g"));
    EXPECT_FALSE(wpa::isMacAddress("02-00-00-00-00-01"));
}

}  // namespace
