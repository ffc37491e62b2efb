// libFuzzer target: the Wi-Fi handlers' readers of outside text over arbitrary
// bytes: wpa_supplicant's control replies (SCAN_RESULTS, LIST_NETWORKS,
// STATUS, ADD_NETWORK), its event messages and printf-escaped SSIDs, and the
// wl tool's scan listing. Checks what the handlers rely on.
#include "network/wlscan.h"
#include "network/wpaprotocol.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

[[maybe_unused]] static const bool g_silenced = [] {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return true;
}();

static void check(bool condition)
{
    if (!condition)
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QString text = QString::fromUtf8(bytes);
    const QStringList lines = wpa::tableLines(text);

    // Escapes only ever shrink the text.
    check(wpa::unescapeText(bytes).size() <= bytes.size());

    for (const char* iface : {"wlan0", "wlan1"}) {
        const auto list = wpa::parseScanResults(lines, QLatin1String(iface));
        for (auto it = list.constBegin(); it != list.constEnd(); ++it) {
            check(it.key() == it.value().bssid);
            check(!it.value().ssid.isEmpty());
            check(!wpa::isEnterprise(it.value().flags));
            bool numeric = false;
            check(it.value().signal.toInt(&numeric) >= wpa::kQualityFloor && numeric);
        }
    }
    const auto saved = wpa::parseSavedNetworks(lines);
    for (auto it = saved.constBegin(); it != saved.constEnd(); ++it)
        check(it.key() == it.value().bssid);
    for (int id : wpa::networkIds(lines))
        check(id >= 0);
    int id = -1;
    if (wpa::parseNetworkId(text, &id))
        check(id >= 0);
    wpa::statusValue(text.split(QLatin1Char('\n')), QStringLiteral("bssid"));
    wpa::classifyEvent(text);

    // A secret value never survives redaction; an SSID survives hex.
    check(wpa::redactCommand(QStringLiteral("SET_NETWORK 1 psk ") + text) ==
          QLatin1String("SET_NETWORK 1 psk <hidden>"));
    check(QByteArray::fromHex(wpa::ssidHex(text)) == text.toUtf8());
    if (wpa::joinRefusal(text, QStringLiteral("WPA2-PSK"), QStringLiteral("12345678")).isEmpty())
        check(!text.isEmpty() && text.toUtf8().size() <= wpa::kMaxSsidBytes);

    const auto listing = wl::parseScanListing(text);
    for (auto it = listing.constBegin(); it != listing.constEnd(); ++it)
        check(it.key() == it.value().bssid && !it.key().isEmpty());
    return 0;
}
