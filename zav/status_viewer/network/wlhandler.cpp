/*
 * Runs Wi-Fi through the wl command-line tool. Each operation is a wl command run to completion
 * through CommandRunner; scan listings are the exception and stream from a DeviceProcess. Saved
 * networks live in an INI profile file, one group per BSSID holding bssid, ssid, flag and
 * password, and the file is kept owner-only. A join is timer-driven. connectAp stores the pending
 * values and issues the wl commands; the DHCP timer then starts DHCP and the ping watch; the check
 * timer decides from the IP address whether the pending profile is saved or dropped.
 */
#include "network/wlhandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "network/deviceprocess.h"
#include "network/netlink.h"
#include "network/wlscan.h"
#include "network/wpaprotocol.h"
#include "platform/command_runner.h"
#include "platform/device_paths.h"
#include "services/viewerlog.h"

using zav::platform::Command;
using zav::platform::CommandRunner;

namespace {

// Creates the file (and its folder) empty when it is missing and makes it
// owner-only; the contents of an existing file stay. A new file is
// owner-only from its creation on.
bool makeOwnerOnlyFile(const QString& path)
{
    // mkpath also creates any missing parent folders.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // O_CREAT with mode 0600 makes a new file owner-only from its creation. Without O_TRUNC, an
    // existing file keeps its contents.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    // fchmod narrows an existing file that was created with a wider mode.
    const bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    ::close(fd);
    return ok;
}

constexpr int kWlTimeoutMs = 10000;
constexpr char kKeyBssid[] = "bssid";
constexpr char kKeySsid[] = "ssid";
constexpr char kKeyFlag[] = "flag";
constexpr char kKeyPassword[] = "password";
constexpr char kWlan1[] = "wlan1";

// The kinds of wlConnection's flags, in the order they are tested.
enum WlSecurityKind { kWlOpenOrWep = 0, kWlWpaPsk = 2, kWlWpaEap = 3, kWlWpa2Psk = 4, kWlWpa2Eap = 5 };

WlSecurityKind wlConnectionKind(const QString& flags)
{
    // WPA2 is tested before WPA, so mixed flags such as "[WPA-PSK-CCMP][WPA2-PSK-CCMP]" give
    // kWlWpa2Psk. Flags of exactly "PSK" count as WPA2-PSK too.
    if (flags.contains(QLatin1String("WPA2-EAP")))
        return kWlWpa2Eap;
    if (flags.contains(QLatin1String("WPA-EAP")))
        return kWlWpaEap;
    if (flags.contains(QLatin1String("WPA2-PSK")) || flags == QLatin1String("PSK"))
        return kWlWpa2Psk;
    if (flags.contains(QLatin1String("WPA-PSK")))
        return kWlWpaPsk;
    return kWlOpenOrWep;
}

// Why the tool's join cannot take these values; empty when it can.
QString wlJoinRefusal(const QString& ssid, bool psk, bool wep, const QString& password)
{
    // The name is counted in UTF-8 bytes, not characters, so multi-byte names reach the limit with
    // fewer characters.
    const int ssidBytes = ssid.toUtf8().size();
    if (ssidBytes == 0 || ssidBytes > wpa::kMaxSsidBytes)
        return QStringLiteral("The network name must be 1 to 32 bytes.");
    if (psk && !wpa::isValidPsk(password))
        return QStringLiteral("The password must be 8 to 63 characters or 64 hex digits.");
    // A WEP key passes in either its hex form or its text form.
    if (wep && !wpa::isHexWepKey(password) && !wpa::isTextWepKey(password))
        return QStringLiteral("The WEP key must be 5, 13 or 16 characters or 10, 26 or 32 hex digits.");
    return {};
}

}  // namespace

WLHandler::WLHandler(QObject* parent) : IWirelessNetwork(parent)
{
    // The profile file holds passwords: one left readable by others is
    // mended before anything reads it.
    const QString path = profilePath();
    // A failure is logged and construction goes on with the file as it is.
    if (!makeOwnerOnlyFile(path))
        ZLOG() << "Error: WLHandler cannot restrict" << path;
    // The settings object is opened only after the file mode has been narrowed.
    m_profiles = new QSettings(path, QSettings::IniFormat);
    m_scanResultTimer = new QTimer;
    m_dhcpTimer = new QTimer;
    m_connectionCheckTimer = new QTimer;
    // The default timing gives all three timers their intervals before any of them can start.
    setTiming(Timing());
    m_scanProcess = new DeviceProcess;
    connect(m_scanResultTimer, &QTimer::timeout, this, &WLHandler::scan_result_timeout);
    connect(m_dhcpTimer, &QTimer::timeout, this, &WLHandler::dhcpTimeout);
    connect(m_connectionCheckTimer, &QTimer::timeout, this, &WLHandler::checkConnection);
    // Chunks are collected while the listing runs, not only when it finishes.
    connect(m_scanProcess, &DeviceProcess::outputReady, this, [this] { appendScanOutput(); });
    connect(m_scanProcess, &DeviceProcess::finished, this, &WLHandler::scanResultFinished);
    // Empty pending values mean no join is under way, which is the state connectAp checks first.
    clearPending();
}

WLHandler::~WLHandler()
{
    delete m_scanProcess;
    delete m_connectionCheckTimer;
    delete m_dhcpTimer;
    delete m_scanResultTimer;
    delete m_profiles;
}

void WLHandler::setTiming(const Timing& timing)
{
    m_scanResultTimer->setInterval(timing.scanResultDelayMs);
    m_dhcpTimer->setInterval(timing.dhcpDelayMs);
    m_connectionCheckTimer->setInterval(timing.checkDelayMs);
}

QString WLHandler::profilePath() const
{
    return QString::fromStdString(zav::platform::DevicePaths::appDir()) + QLatin1Char('/') +
           QLatin1String(kProfileFile);
}

int WLHandler::wlCmd(const QStringList& args, const QList<int>& secretArgs)
{
    Command command{kWlProgram, {}};
    for (const QString& arg : args)
        command.args.push_back(arg.toStdString());
    for (int index : secretArgs)
        command.hiddenArgs.push_back(static_cast<size_t>(index));
    ZLOG() << QString::fromStdString(command.toString());
    const zav::platform::CommandResult result = CommandRunner::instance().run(command, kWlTimeoutMs);
    // A command that never started gives -1; otherwise the tool's exit code is returned.
    return result.started ? result.exitCode : -1;
}

int WLHandler::setIfaceState(bool up)
{
    if (up) {
        // The wl commands run before the interface flags; only the netlink result is returned.
        wlCmd({QStringLiteral("up")});
        scan();
    } else {
        disassociate();
        m_pingChecker.setEnabled(false);
        m_ipGetter.stopDhcp();
    }
    return NetLink::getInstance()->setIfaceFlags(m_ifaceName, up);
}

void WLHandler::setWifiEnabled(bool) {}

void WLHandler::scan()
{
    wlCmd({QStringLiteral("scan")});
    // The listing is fetched when this timer fires, one scanResultDelayMs after the scan request.
    m_scanResultTimer->start();
}

void WLHandler::scan_result_timeout()
{
    m_scanResultTimer->stop();
    scanResult();
}

void WLHandler::scanResult()
{
    // A listing still running is stopped and its buffer cleared, so two listings never mix.
    if (m_scanProcess->isRunning())
        m_scanProcess->stop();
    m_scanOutput.clear();
    m_scanProcess->start(Command{kWlProgram, {"scanresults"}});
}

void WLHandler::appendScanOutput()
{
    const QByteArray output = m_scanProcess->takeOutput();
    // A chunk that would take the buffer past kMaxScanOutputBytes is dropped whole. With 100 bytes
    // of room left, a 150-byte chunk is dropped and a later 80-byte chunk is kept.
    if (m_scanOutput.size() + output.size() <= kMaxScanOutputBytes)
        m_scanOutput += output;
}

void WLHandler::scanResultFinished(int, QProcess::ExitStatus)
{
    // This picks up whatever arrived after the last outputReady.
    appendScanOutput();
    // The listing ends at the first NUL byte; anything after it is ignored.
    const int end = m_scanOutput.indexOf('\0');
    const QString listing = QString::fromUtf8(end < 0 ? m_scanOutput : m_scanOutput.left(end));
    m_scanOutput.clear();
    m_scanList = wl::parseScanListing(listing);
    emit scanResultEvent(&m_scanList);
}

QMap<QString, SavedNetworkItem>* WLHandler::loadSavedNetworks()
{
    m_savedNetworks.clear();
    // Each group gives one entry keyed by its stored bssid value, with an empty networkId. Two
    // groups storing the same bssid leave only the later one.
    for (const QString& group : m_profiles->childGroups()) {
        const QString bssid = profileValue(group, QLatin1String(kKeyBssid));
        m_savedNetworks.insert(bssid, SavedNetworkItem(QString(), profileValue(group, QLatin1String(kKeySsid)), bssid,
                                                       profileValue(group, QLatin1String(kKeyFlag))));
    }
    return &m_savedNetworks;
}

int WLHandler::connectAp(QString ssid, QString bssid, QString flags, QString password)
{
    // While a join is pending, this call only disassociates and returns -1; the new join is not
    // started and the pending values stay.
    if (!m_pendingBssid.isEmpty()) {
        m_connecting = true;
        disassociate();
        ZLOG() << "now connecting..";
        return -1;
    }
    loadSavedNetworks();
    QString pendingSsid = ssid;
    QString pendingFlags = flags;
    QString pendingPassword = password;
    // A saved BSSID joins with the profile's ssid, flags and password, not with the arguments.
    if (!bssid.isEmpty() && m_savedNetworks.contains(bssid)) {
        pendingSsid = profileValue(bssid, QLatin1String(kKeySsid));
        pendingFlags = profileValue(bssid, QLatin1String(kKeyFlag));
        pendingPassword = profileValue(bssid, QLatin1String(kKeyPassword));
    }
    // PSK wins when the flags name both PSK and WEP. With neither, only the name and BSSID are
    // checked, and no join command is issued here.
    const bool psk = pendingFlags.contains(QLatin1String("PSK"));
    const bool wep = !psk && pendingFlags.contains(QLatin1String("WEP"));
    const QString refusal = wlJoinRefusal(pendingSsid, psk, wep, pendingPassword);
    // An empty BSSID is allowed; a nonempty one must be a MAC address.
    if (!refusal.isEmpty() || (!bssid.isEmpty() && !wpa::isMacAddress(bssid))) {
        ZLOG() << "Error: WLHandler::connectAp" << (refusal.isEmpty() ? QStringLiteral("not a BSSID") : refusal);
        return -1;
    }

    m_connecting = true;
    disassociate();
    m_pendingBssid = bssid;
    m_pendingSsid = pendingSsid;
    m_pendingFlags = pendingFlags;
    m_pendingPassword = pendingPassword;
    if (psk) {
        wlCmd({QStringLiteral("wsec"), QStringLiteral("4")});
        wlCmd({QStringLiteral("sup_wpa"), QStringLiteral("1")});
        // Index 1, the password, is passed to wlCmd as the secret argument.
        wlCmd({QStringLiteral("set_pmk"), m_pendingPassword}, {1});
        wlCmd({QStringLiteral("join"), m_pendingSsid, QStringLiteral("imode"), QStringLiteral("bss"),
               QStringLiteral("amode"), QStringLiteral("wpa2psk")});
    } else if (wep) {
        wlCmd({QStringLiteral("wsec"), QStringLiteral("1")});
        // Here the secret argument is index 3, the key.
        wlCmd({QStringLiteral("join"), m_pendingSsid, QStringLiteral("key"), m_pendingPassword}, {3});
    }
    // The join's outcome is not awaited. The DHCP timer starts the follow-up after dhcpDelayMs.
    m_dhcpTimer->start();
    return 0;
}

void WLHandler::removeAp(QString bssid)
{
    // Only an existing group named by a MAC address is removed.
    if (!wpa::isMacAddress(bssid) || !m_profiles->childGroups().contains(bssid)) {
        ZLOG() << "Error: WLHandler::removeAp no saved network for" << bssid;
        return;
    }
    m_profiles->remove(bssid);
    syncProfile();
}

void WLHandler::saveConfig()
{
    // Without a pending MAC address nothing is written, but the pending values are still cleared.
    if (m_pendingBssid.isEmpty() || !wpa::isMacAddress(m_pendingBssid)) {
        clearPending();
        return;
    }
    m_profiles->beginGroup(m_pendingBssid);
    m_profiles->setValue(QLatin1String(kKeyBssid), m_pendingBssid);
    m_profiles->setValue(QLatin1String(kKeySsid), m_pendingSsid);
    m_profiles->setValue(QLatin1String(kKeyFlag), m_pendingFlags);
    m_profiles->setValue(QLatin1String(kKeyPassword), m_pendingPassword);
    m_profiles->endGroup();
    syncProfile();
    clearPending();
}

void WLHandler::syncProfile()
{
    // The profile file holds passwords. The settings object rewrites it as a
    // new file that takes over the old one's mode, so the file is made
    // owner-only before any password reaches it.
    const QString path = m_profiles->fileName();
    // The mode is narrowed before sync, so the rewritten file takes over an owner-only mode.
    if (!makeOwnerOnlyFile(path))
        ZLOG() << "Error: WLHandler cannot restrict" << path;
    m_profiles->sync();
    // On a write failure only a log follows; the values stay in the settings object.
    if (m_profiles->status() != QSettings::NoError)
        ZLOG() << "Error: WLHandler cannot write" << path;
}

void WLHandler::clearPending()
{
    m_pendingBssid.clear();
    m_pendingSsid.clear();
    m_pendingFlags.clear();
    m_pendingPassword.clear();
}

void WLHandler::dhcpTimeout()
{
    ZLOG() << ">>>>>>  dhcpTimeout() ";
    m_dhcpTimer->stop();
    // The DHCP timer fires once: it is stopped, DHCP and the ping watch start, and the check timer
    // is armed for checkDelayMs later.
    m_ipGetter.runDhcp();
    m_pingChecker.setEnabled(true);
    m_connectionCheckTimer->start();
}

void WLHandler::checkConnection()
{
    m_connectionCheckTimer->stop();
    const QString address = getIpAddress();
    ZLOG() << ">>>>>  check IP - " << address;
    if (address.size() > 7) {
        // On success the pending BSSID becomes the connected one, and saveConfig writes its
        // profile and then clears the pending values.
        m_connectedBssid = m_pendingBssid;
        saveConfig();
    } else {
        // On failure the pending values are dropped without being saved.
        emit connectStateChangedSignal(false, m_ifaceName);
        m_ipGetter.stopDhcp();
        m_pingChecker.setEnabled(false);
        clearPending();
    }
    m_connecting = false;
}

int WLHandler::wlConnection(const QString& ssid, const QString& flags, const QString& password)
{
    const WlSecurityKind kind = wlConnectionKind(flags);
    const bool wpaKind = kind != kWlOpenOrWep;
    // A WPA kind with no password skips the checks and the join, but the interface is still
    // brought up and 0 returned.
    if (wpaKind && password.isEmpty()) {
        // Nothing to join with; the interface is still brought up.
    } else {
        // Non-WPA kinds are checked as WEP, so their password must be a valid WEP key.
        const QString refusal = wlJoinRefusal(ssid, wpaKind, !wpaKind, password);
        if (!refusal.isEmpty()) {
            ZLOG() << "Error: WLHandler::wlConnection" << refusal;
            return -1;
        }
    }
    // A failed "ifconfig wlan1 up" is only logged; "wl up" runs regardless.
    if (!CommandRunner::instance().run("ifconfig", {kWlan1, "up"}, kWlTimeoutMs).ok())
        ZLOG() << "wlan1 up failed";
    wlCmd({QStringLiteral("up")});
    if (!wpaKind) {
        wlCmd({QStringLiteral("wsec"), QStringLiteral("1")});
        wlCmd({QStringLiteral("join"), ssid, QStringLiteral("key"), password}, {3});
    } else if (!password.isEmpty()) {
        wlCmd({QStringLiteral("wsec"), QStringLiteral("4")});
        wlCmd({QStringLiteral("sup_wpa"), QStringLiteral("1")});
        wlCmd({QStringLiteral("set_pmk"), password}, {1});
        wlCmd({QStringLiteral("join"), ssid, QStringLiteral("imode"), QStringLiteral("bss"), QStringLiteral("amode"),
               QStringLiteral("wpa2psk")});
    }
    // 0 is returned whatever the wl commands returned.
    return 0;
}

void WLHandler::disassociate()
{
    wlCmd({QStringLiteral("disassoc")});
    // The entry is marked disconnected in the list the page shows, and the connected BSSID is
    // forgotten.
    if (!m_connectedBssid.isEmpty() && m_scanList.contains(m_connectedBssid))
        m_scanList[m_connectedBssid].connected = false;
    m_connectedBssid.clear();
}

QString WLHandler::profileValue(const QString& group, const QString& key) const
{
    // Keys are read as "group/key"; a missing key gives an empty string.
    return m_profiles->value(group + QLatin1Char('/') + key, QString()).toString();
}

void WLHandler::setProfileValue(const QString& group, const QString& key, const QString& value)
{
    // Only groups named by a MAC address are written, and each write is synced at once.
    if (!wpa::isMacAddress(group))
        return;
    m_profiles->setValue(group + QLatin1Char('/') + key, value);
    syncProfile();
}

QString WLHandler::getIpAddress()
{
    return m_ipGetter.getIpAddress();
}
