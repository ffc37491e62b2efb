/*
 * Starts wpa_supplicant for one interface through DeviceProcess and reaches it over two control
 * connections: one for request/reply commands and one attached monitor for events. After the
 * start, openCtrlConnection runs from the event loop and its retry timer keeps calling it until
 * ATTACH succeeds; from then on a ping timer checks the link and reconnects on failure, and a
 * socket notifier feeds monitor messages through receiveMsgs into eventHandler, which emits the
 * signals. The network setup methods build SET_NETWORK-style commands that go through
 * checkedCommand and ctrlRequest. addAp and addSimpleNetwork remove a half-built entry when a step
 * fails. Every successful SAVE_CONFIG is followed by narrowing the configuration file's mode
 * again.
 */
#include "network/wpaclient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/stat.h>

#include "network/deviceprocess.h"
#include "network/wpaprotocol.h"
#include "platform/device_paths.h"
#include "services/viewerlog.h"

using zav::platform::DevicePaths;

namespace {

constexpr char kConfigFile[] = "/home/orva/wpa_supplicant.conf";
constexpr char kTmpDir[] = "/home/orva/tmp";
constexpr char kWext[] = "-Dwext";
// Passed bare as the "group" value of every network whose plan has a pairwise cipher.
constexpr char kGroupCiphers[] = "TKIP CCMP WEP104 WEP40";

QString devicePath(std::string_view path)
{
    return QString::fromStdString(DevicePaths::map(path));
}

WPAClient::Options& defaultOptionsStorage()
{
    // A function-local static is built once, on first use; setDefaultOptions overwrites it, and
    // only clients constructed after that copy the new values.
    static WPAClient::Options options = WPAClient::deviceOptions();  // GUI thread
    return options;
}

// The pointer is taken by reference so the caller's member is cleared and later null checks see no
// timer; stopping first keeps it from firing again before the deferred delete.
void deleteTimer(QTimer*& timer)
{
    if (!timer)
        return;
    timer->stop();
    timer->deleteLater();  // may be running its own timeout() right now
    timer = nullptr;
}

}  // namespace

WPAClient::Options WPAClient::deviceOptions()
{
    Options options;
    // The size is passed explicitly because a string_view need not end in a terminating zero.
    options.program = QString::fromLatin1(zav::platform::kWpaSupplicantBinary.data(),
                                          static_cast<int>(zav::platform::kWpaSupplicantBinary.size()));
    options.configFile = devicePath(kConfigFile);
    // The trailing slash lets openCtrlConnection append the interface directly, e.g.
    // "/var/run/wpa_supplicant/" + "wlan0".
    options.controlDir = devicePath(zav::platform::kWpaSupplicantRunDir) + QLatin1Char('/');
    options.tmpDir = devicePath(kTmpDir);
    return options;
}

WPAClient::Options WPAClient::defaultOptions()
{
    return defaultOptionsStorage();
}

void WPAClient::setDefaultOptions(const Options& options)
{
    defaultOptionsStorage() = options;
}

// Copies the default options as they are at construction time; later setDefaultOptions calls do
// not reach this client.
WPAClient::WPAClient(const QString& iface, QObject* parent) : WPAClient(iface, defaultOptions(), parent) {}

WPAClient::WPAClient(const QString& iface, const Options& options, QObject* parent)
    : QObject(parent), m_options(options), m_iface(iface)
{}

WPAClient::~WPAClient()
{
    // Stopping first sends TERMINATE over the still-open command connection and sets m_terminated,
    // so closeMonitor then skips DETACH.
    stopSupplicant();
    closeCtrlConnection();
}

QStringList WPAClient::supplicantArguments() const
{
    QStringList args{QStringLiteral("-i"), m_iface, QStringLiteral("-c"), m_options.configFile};
    // For "wlan1" the list is "-i wlan1 -c <config> -Dwext" and any configured driver is ignored;
    // the match is a substring test, so every name containing "wlan1" takes this branch.
    if (m_iface.contains(QLatin1String("wlan1")))
        args << QLatin1String(kWext);
    else if (!m_options.driver.isEmpty())
        args << QStringLiteral("-D") + m_options.driver;
    return args;
}

// The configuration holds the saved passphrases: it is created, and kept,
// readable by its owner only.
void WPAClient::secureConfigFile()
{
    const QByteArray path = QFile::encodeName(m_options.configFile);
    if (!QFileInfo::exists(m_options.configFile)) {
        QString controlDir = m_options.controlDir;
        // "/var/run/wpa_supplicant/" becomes "/var/run/wpa_supplicant"; the size check leaves a
        // lone "/" intact.
        while (controlDir.size() > 1 && controlDir.endsWith(QLatin1Char('/')))
            controlDir.chop(1);
        // QSaveFile writes a temporary file and renames it on commit, so a partly written
        // configuration never appears under the real name.
        QSaveFile file(m_options.configFile);
        if (!file.open(QIODevice::WriteOnly)) {
            ZLOG() << "Error: WPAClient::startSupplicant cannot create" << m_options.configFile;
            return;
        }
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // ctrl_interface tells the daemon where to create the control socket that
        // openCtrlConnection later looks for, and update_config=1 lets SAVE_CONFIG rewrite this
        // file.
        file.write(QStringLiteral("ctrl_interface=%1\nupdate_config=1\n").arg(controlDir).toUtf8());
        if (!file.commit()) {
            ZLOG() << "Error: WPAClient::startSupplicant cannot write" << m_options.configFile;
            return;
        }
    }
    // Runs for an existing file too, so a file with a wider mode is narrowed on every start and
    // after every successful SAVE_CONFIG.
    if (::chmod(path.constData(), S_IRUSR | S_IWUSR) != 0)
        ZLOG() << "Error: WPAClient cannot restrict" << m_options.configFile;
}

void WPAClient::startSupplicant()
{
    // tmpDir holds the client-side sockets that WpaCtrlConnection::open binds; the control
    // directory is where the daemon's socket is expected.
    if (!m_options.tmpDir.isEmpty() && !QDir().mkpath(m_options.tmpDir))
        ZLOG() << "Error: WPAClient::startSupplicant cannot create" << m_options.tmpDir;
    if (!m_options.controlDir.isEmpty())
        QDir().mkpath(m_options.controlDir);
    secureConfigFile();

    // The directories and file are prepared before this check, so a repeated call still fixes them
    // and only the second daemon is refused.
    if (m_process) {
        ZLOG() << "Error: WPAClient::startSupplicant already running for" << m_iface;
        return;
    }
    zav::platform::Command command{m_options.program.toStdString(), {}};
    for (const QString& arg : supplicantArguments())
        command.args.push_back(arg.toStdString());
    // Cleared so that closing this daemon's monitor sends DETACH again.
    m_terminated = false;
    m_process = new DeviceProcess;
    QObject::connect(m_process, &DeviceProcess::finished, this, [](int exitCode, QProcess::ExitStatus) {
        ZLOG() << "wpa_supplicant ended, exit code" << exitCode;
    });
    // The daemon rewrites its configuration (the saved keys) as a new file on
    // SAVE_CONFIG: under an owner-only file mask of its own, every file it
    // makes is owner-only from the first byte.
    m_process->setOwnerOnlyFiles(true);
    if (!m_process->start(command)) {
        ZLOG() << "Error: WPAClient::startSupplicant cannot start" << QString::fromStdString(command.toString());
        return;
    }
    // Reported through the event loop, so that the caller's connections are
    // in place before ctrlConnected() can be emitted.
    QTimer::singleShot(0, this, &WPAClient::wpa_supplicant_started);
}

void WPAClient::wpa_supplicant_started()
{
    // When the control socket is not there yet this returns -1, but the retry timer it has just
    // created keeps calling it.
    openCtrlConnection();
}

void WPAClient::stopSupplicant()
{
    // TERMINATE is sent only over an open command connection; m_terminated is set whatever the
    // reply.
    if (m_command) {
        terminate();
        m_terminated = true;
    }
    if (m_process) {
        m_process->stop();
        delete m_process;
        m_process = nullptr;
    }
}

void WPAClient::closeMonitor()
{
    if (!m_monitor)
        return;
    // The notifier goes before the monitor socket is closed, so it never watches a closed
    // descriptor.
    delete m_notifier;
    m_notifier = nullptr;
    // A supplicant that was told to terminate has no one left to detach from.
    if (!m_terminated)
        m_monitor->detach(m_options.requestTimeoutMs);
    // Destroying the connection closes its socket and unlinks its local socket file.
    m_monitor.reset();
}

void WPAClient::closeCtrlConnection()
{
    // The timers go first so neither a retry nor a ping can run again; ctrlDisconnected is emitted
    // even when no connection was open.
    deleteTimer(m_retryTimer);
    deleteTimer(m_pingTimer);
    m_command.reset();
    closeMonitor();
    emit ctrlDisconnected();
}

int WPAClient::openCtrlConnection()
{
    // After a lost connection (called from ping) m_retryTimer is null again, so a new retry timer
    // starts here and keeps retrying until ATTACH succeeds.
    if (!m_retryTimer) {
        m_retryTimer = new QTimer;
        m_retryTimer->setInterval(m_options.retryIntervalMs);
        QObject::connect(m_retryTimer, &QTimer::timeout, this, &WPAClient::openCtrlConnection);
        m_retryTimer->start();
    }
    // Until the control directory exists each call returns -1; once it exists the path is fixed,
    // e.g. "/var/run/wpa_supplicant/wlan0".
    if (m_ctrlPath.isEmpty()) {
        if (!QFileInfo(m_options.controlDir).isDir())
            return -1;
        m_ctrlPath = m_options.controlDir + m_iface;
    }
    ZLOG() << m_ctrlPath;
    if (m_ctrlPath.isEmpty())
        return -1;

    // Any earlier pair of connections and the ping timer are dropped first, so a reconnect
    // replaces them rather than adding to them.
    deleteTimer(m_pingTimer);
    m_command.reset();
    closeMonitor();

    QString error;
    // Two sockets are needed: replies come on the command socket, and only the attached monitor
    // socket receives events.
    m_command = WpaCtrlConnection::open(m_ctrlPath, &error, m_options.tmpDir);
    if (!m_command)
        return -1;
    m_monitor = WpaCtrlConnection::open(m_ctrlPath, &error, m_options.tmpDir);
    if (m_monitor) {
        // The connection counts as made only when ATTACH answers "OK"; the retry timer goes only
        // then.
        if (m_monitor->attach(m_options.requestTimeoutMs) == WpaCtrlConnection::kOk) {
            deleteTimer(m_retryTimer);
            m_notifier = new QSocketNotifier(m_monitor->socketDescriptor(), QSocketNotifier::Read);
            QObject::connect(m_notifier, &QSocketNotifier::activated, this, &WPAClient::receiveMsgs);
            m_notifier->setEnabled(true);
            m_pingTimer = new QTimer;
            m_pingTimer->setInterval(m_options.pingIntervalMs);
            QObject::connect(m_pingTimer, &QTimer::timeout, this, &WPAClient::ping);
            m_pingTimer->start();
            // Emitted last, so slots can issue requests on a complete connection.
            emit ctrlConnected();
            return 0;
        }
        // On any failure both connections are dropped, so isConnected() stays false until a retry
        // succeeds.
        m_monitor.reset();
    }
    m_command.reset();
    return -1;
}

void WPAClient::ping()
{
    QString reply;
    if (ctrlRequest(QStringLiteral("PING"), reply) < 0) {
        ZLOG() << "WPA ping failed - trying to reconnect.";
        // ctrlRequest also fails when there is no command connection, so every failed ping calls
        // openCtrlConnection.
        openCtrlConnection();
    }
}

void WPAClient::receiveMsgs()
{
    // One wake-up reads what is there, within a bound: a socket that reports
    // data but cannot deliver it ends the round instead of spinning.
    QPointer<WPAClient> self(this);
    // A slot reached from eventHandler may delete this client or drop the monitor, so self and
    // m_monitor are checked again before each read.
    for (int i = 0; i < m_options.maxMessagesPerWakeup && self && m_monitor && m_monitor->pending() > 0; ++i) {
        QByteArray message;
        // A failed read ends this round; anything left waiting comes back on the notifier's next
        // activation.
        if (m_monitor->receive(&message) != 0) {
            ZLOG() << "Error: WPAClient::receiveMsgs read failed";
            return;
        }
        eventHandler(QString::fromUtf8(message));
    }
}

void WPAClient::wpa_gui_msg_cb(const char* msg, unsigned int len)
{
    ZLOG() << QStringLiteral("missed message: %1 %2").arg(QString::fromUtf8(msg, static_cast<int>(len))).arg(len);
}

int WPAClient::ctrlRequest(const QString& cmd, QString& reply)
{
    if (!m_command) {
        ZLOG() << "Not connected to wpa_supplicant - command dropped.";
        return -1;
    }
    QByteArray bytes;
    // Event messages that arrive on the command socket while it waits are only logged through
    // wpa_gui_msg_cb; they never reach eventHandler.
    const int result = m_command->request(
        cmd.toUtf8(), &bytes, [](const QByteArray& message) { wpa_gui_msg_cb(message.constData(), message.size()); },
        m_options.requestTimeoutMs);
    if (result == WpaCtrlConnection::kTimedOut) {
        // redactCommand keeps secret values out of the log line.
        ZLOG() << QStringLiteral("Error: WPAClient::ctrlRequest command timed out %1").arg(wpa::redactCommand(cmd));
        return -1;
    }
    if (result < 0) {
        ZLOG() << QStringLiteral("Error: WPAClient::ctrlRequest command failed %1").arg(wpa::redactCommand(cmd));
        return -1;
    }
    reply = QString::fromUtf8(bytes);
    return 0;
}

int WPAClient::checkedCommand(const char* method, const QString& command)
{
    QString reply;
    if (ctrlRequest(command, reply) != 0)
        return -1;
    // Only a reply starting with 'F' (as "FAIL" does) counts as a failure; any other reply, even
    // an empty one, is success.
    if (reply.startsWith(QLatin1Char('F'))) {
        ZLOG() << QStringLiteral("Error: WPAClient::%1 %2").arg(QLatin1String(method), wpa::redactCommand(command));
        return -1;
    }
    return 0;
}

void WPAClient::scan()
{
    checkedCommand("scan", QStringLiteral("SCAN"));
}

void WPAClient::reassociate()
{
    checkedCommand("reassociate", QStringLiteral("REASSOCIATE"));
}

void WPAClient::disconnect()
{
    checkedCommand("disconnect", QStringLiteral("DISCONNECT"));
}

int WPAClient::removeNetwork(int id)
{
    return checkedCommand("removeNetwork", QStringLiteral("REMOVE_NETWORK %1").arg(id));
}

int WPAClient::setNetwork(int id, const QString& name, const QString& value, bool quote)
{
    for (QChar c : value) {
        // Newline, tab and DEL (0x7f) are all refused, so a value cannot end the command line
        // early or add to it.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            ZLOG() << "Error: WPAClient::setNetwork refused a control character in" << name;
            return -1;
        }
    }
    // With quote set, the value secret is sent as "secret".
    const QString shown = quote ? QLatin1Char('"') + value + QLatin1Char('"') : value;
    // The two-argument arg() fills %2 and %3 in one pass, so a '%' inside the value is not taken
    // as a placeholder.
    return checkedCommand("setNetwork", QStringLiteral("SET_NETWORK %1 %2 %3").arg(id).arg(name, shown));
}

int WPAClient::setBSSID(int id, const QString& bssid)
{
    return checkedCommand("setBSSID", QStringLiteral("BSSID %1 %2").arg(id).arg(bssid));
}

int WPAClient::selectNetwork(int id)
{
    const QString command = QStringLiteral("SELECT_NETWORK %1").arg(id);
    QString reply;
    if (ctrlRequest(command, reply) != 0)
        return -1;
    m_currentNetworkId = id;  // also on "FAIL": the supplicant did answer
    if (reply.startsWith(QLatin1Char('F'))) {
        ZLOG() << QStringLiteral("Error: WPAClient::selectNetwork %1").arg(command);
        return -1;
    }
    return 0;
}

int WPAClient::enableNetwork(int id)
{
    return checkedCommand("enableNetwork", QStringLiteral("ENABLE_NETWORK %1").arg(id));
}

int WPAClient::saveConfig()
{
    const int result = checkedCommand("saveConfig", QStringLiteral("SAVE_CONFIG"));
    if (result == 0)
        secureConfigFile();  // the supplicant writes a new file with its own mode
    return result;
}

void WPAClient::reConfigure()
{
    checkedCommand("reConfigure", QStringLiteral("RECONFIGURE"));
}

void WPAClient::terminate()
{
    checkedCommand("terminate", QStringLiteral("TERMINATE"));
}

int WPAClient::addNetwork()
{
    QString reply;
    if (ctrlRequest(QStringLiteral("ADD_NETWORK"), reply) != 0)
        return -1;
    int id = -1;
    if (!wpa::parseNetworkId(reply, &id)) {
        ZLOG() << "Error: WPAClient::addNetwork ADD_NETWORK answered" << reply.left(32);
        return -1;
    }
    return id;
}

QStringList WPAClient::status()
{
    QString reply;
    if (ctrlRequest(QStringLiteral("STATUS"), reply) != 0)
        return {};
    return reply.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
}

QString WPAClient::currentBssid()
{
    return wpa::statusValue(status(), QStringLiteral("bssid"));
}

QStringList WPAClient::scanResults()
{
    QString reply;
    if (ctrlRequest(QStringLiteral("SCAN_RESULTS"), reply) != 0)
        return {};
    return wpa::tableLines(reply);
}

QStringList WPAClient::listNetworks()
{
    QString reply;
    if (ctrlRequest(QStringLiteral("LIST_NETWORKS"), reply) != 0)
        return {};
    return wpa::tableLines(reply);
}

int WPAClient::addAp(const QString& ssid, const QString& bssid, const QString& flags, const QString& password)
{
    // The checks run before ADD_NETWORK, so a refused SSID, password or BSSID leaves no entry in
    // the supplicant.
    const QString refusal = wpa::joinRefusal(ssid, flags, password);
    if (!refusal.isEmpty()) {
        ZLOG() << "Error: WPAClient::addAp" << refusal;
        return -1;
    }
    // An empty BSSID is accepted and means the entry is not pinned to one access point.
    if (!bssid.isEmpty() && !wpa::isMacAddress(bssid)) {
        ZLOG() << "Error: WPAClient::addAp not a BSSID:" << bssid.left(32);
        return -1;
    }
    const wpa::SecurityPlan plan = wpa::securityPlan(flags);
    const int id = addNetwork();
    if (id < 0)
        return -1;

    // Every value goes bare: the SSID and text WEP keys as hex, the rest
    // checked above. A passphrase is the only quoted value; it is printable
    // ASCII, and the supplicant takes everything up to the last quote.
    bool ok = setNetwork(id, QStringLiteral("ssid"), QString::fromLatin1(wpa::ssidHex(ssid)), false) == 0;
    // Each step runs only while every earlier one succeeded; the first failure skips the rest.
    if (ok && !bssid.isEmpty())
        ok = setBSSID(id, bssid) == 0;
    if (ok && !plan.proto.isEmpty())
        ok = setNetwork(id, QStringLiteral("proto"), plan.proto, false) == 0;
    if (ok)
        ok = setNetwork(id, QStringLiteral("key_mgmt"), plan.keyMgmt, false) == 0;
    if (ok && !plan.pairwise.isEmpty()) {
        ok = setNetwork(id, QStringLiteral("pairwise"), plan.pairwise, false) == 0 &&
             setNetwork(id, QStringLiteral("group"), QLatin1String(kGroupCiphers), false) == 0;
    }
    if (ok && plan.kind == wpa::SecurityPlan::Wpa) {
        // A 64-character password goes bare as a raw PSK; any other length is quoted as a
        // passphrase.
        const bool rawPsk = password.size() == 64;
        ok = setNetwork(id, QStringLiteral("psk"), password, !rawPsk) == 0;
    }
    if (ok && plan.kind == wpa::SecurityPlan::Wep) {
        // A text WEP key is sent as the hex of its Latin-1 bytes: "abcde" becomes "6162636465".
        const QString key = wpa::isHexWepKey(password) ? password : QString::fromLatin1(password.toLatin1().toHex());
        ok = setNetwork(id, QStringLiteral("wep_key0"), key, false) == 0;
    }
    if (!ok) {
        ZLOG() << "Error: WPAClient::addAp network" << id << "could not be set up; removed";
        // Removing the entry leaves no half-configured network behind.
        removeNetwork(id);
        return -1;
    }
    return id;
}

int WPAClient::addSimpleNetwork(const QString& ssid, const QString& auth, const QString& password)
{
    // A "PSK" anywhere in auth wins over "WEP": "WPA2-PSK" is treated as PSK, "WEP" as WEP,
    // anything else as an open network.
    const bool psk = auth.contains(QLatin1String("PSK"));
    const bool wep = !psk && auth.contains(QLatin1String("WEP"));
    const QString flags = psk ? QStringLiteral("WPA-PSK") : (wep ? QStringLiteral("WEP") : QStringLiteral("NONE"));
    const QString refusal = wpa::joinRefusal(ssid, flags, password);
    if (!refusal.isEmpty()) {
        ZLOG() << "Error: WPAClient::addSimpleNetwork" << refusal;
        return -1;
    }
    const int id = addNetwork();
    if (id < 0)
        return -1;
    bool ok = setNetwork(id, QStringLiteral("ssid"), QString::fromLatin1(wpa::ssidHex(ssid)), false) == 0 &&
              setNetwork(id, QStringLiteral("scan_ssid"), QStringLiteral("1"), false) == 0;
    // key_mgmt NONE is set for both WEP and open networks; only PSK keeps the supplicant's
    // default.
    if (ok && !psk)
        ok = setNetwork(id, QStringLiteral("key_mgmt"), QStringLiteral("NONE"), false) == 0;
    if (ok && psk)
        ok = setNetwork(id, QStringLiteral("psk"), password, password.size() != 64) == 0;
    if (ok && wep) {
        const QString key = wpa::isHexWepKey(password) ? password : QString::fromLatin1(password.toLatin1().toHex());
        ok = setNetwork(id, QStringLiteral("wep_key0"), key, false) == 0;
    }
    if (!ok) {
        removeNetwork(id);
        return -1;
    }
    return id;
}

void WPAClient::onConnectedEvent()
{
    // Pin the network the supplicant reports as joined (its "id=" line) to the
    // access point it reached; without an id line, the last selected one.
    const QStringList lines = status();
    const QString bssid = wpa::statusValue(lines, QStringLiteral("bssid"));
    // m_currentNetworkId is the fallback when STATUS has no parsable "id=" line.
    int id = m_currentNetworkId;
    int reportedId = 0;
    if (wpa::parseNetworkId(wpa::statusValue(lines, QStringLiteral("id")), &reportedId))
        id = reportedId;
    // The setBSSID result is not checked; SAVE_CONFIG runs either way and re-applies the file mode
    // when it succeeds.
    if (wpa::isMacAddress(bssid))
        setBSSID(id, bssid);
    saveConfig();
    emit eventConnected();
}

void WPAClient::eventHandler(const QString& message)
{
    ZLOG() << message;
    switch (wpa::classifyEvent(message)) {
    case wpa::Event::Connecting:
        emit eventConnecting();
        break;
    case wpa::Event::Failed:
        // A failed attempt is dropped and the configuration reloaded before eventFailed reaches
        // the slots.
        disconnect();
        reConfigure();
        emit eventFailed();
        break;
    case wpa::Event::Disconnected:
        emit eventDisconnected();
        break;
    case wpa::Event::ScanResults:
        emit eventScanResult();
        break;
    case wpa::Event::Connected:
        onConnectedEvent();
        break;
    case wpa::Event::None:
        break;
    }
}
