/*
 * Runs the DHCP client for one interface and judges success by whether the interface holds an IPv4
 * address afterwards, not by how the client exited. runDhcp ends any earlier client that uses this
 * interface's pid file, then starts a new one through m_process. When m_process finishes,
 * dhcpFinished reads the address with an ioctl, sets m_result and the count of consecutive
 * failures, and emits notifyDhcpResult. After a failure the owner may call retryDhcp, which arms a
 * single-shot timer that restarts the client with a back-off based on that count. The pid file
 * path is the shared key: it goes into the client's -p argument and is later matched to find
 * background clients to end.
 */
#include "network/ipgetter.h"

#include "platform/device_paths.h"
#include "services/viewerlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

using zav::platform::DevicePaths;

namespace {

// With the default 60000 ms cap, one line per 60 retries works out to about one line an hour.
constexpr int kCappedRetriesPerLogLine = 60;

}  // namespace

IpGetter::IpGetter(QObject* parent) : QObject(parent)
{
    connect(&m_process, &DeviceProcess::finished, this, &IpGetter::dhcpFinished);
    m_retryTimer.setSingleShot(true);
    // A timer-driven restart reuses the command already built and leaves m_failedAttempts alone,
    // so the pause keeps growing across one series.
    connect(&m_retryTimer, &QTimer::timeout, this, &IpGetter::startClient);
}

IpGetter::~IpGetter()
{
    // The interface is no longer managed: its client goes with it.
    stopDhcp();
}

QString IpGetter::pidFilePath() const
{
    const QString dir = QString::fromStdString(DevicePaths::map(kPidFileDir));
    // For interface eth0 this gives "<mapped dir>/udhcpc.eth0.pid". The same text is passed with
    // -p and compared in backgroundClients, so both must come from here.
    return QStringLiteral("%1/udhcpc.%2.pid").arg(dir, m_ifaceName);
}

void IpGetter::setIfaceName(QString ifaceName)
{
    m_ifaceName = ifaceName;
    // The command captures m_timing at this moment. A setTiming made later takes effect only on
    // the next call, which runDhcp makes itself.
    m_dhcpCommand = {kDhcpClient,
                     {"-i", ifaceName.toStdString(), "-s", DevicePaths::map(kDhcpScript), "-n", "-t",
                      std::to_string(m_timing.discoverTries), "-T", std::to_string(m_timing.discoverPauseSec), "-p",
                      pidFilePath().toStdString()}};
}

void IpGetter::runDhcp()
{
    if (m_ifaceName.isEmpty()) {
        ZLOG() << "iface name is empty.";
        return;
    }
    if (m_process.isRunning()) {
        ZLOG() << "dhcp already running on" << m_ifaceName;
        return;
    }
    // The pending retry is stopped and the count reset before the old client is ended, so a retry
    // left over from the previous series cannot start a second client.
    m_retryTimer.stop();
    m_failedAttempts = 0;
    setIfaceName(m_ifaceName);  // picks up the current timing
    stopBackgroundClient();
    startClient();
}

void IpGetter::startClient()
{
    // The pid file's directory may not exist yet; mkpath leaves an existing directory as it is.
    QDir().mkpath(QFileInfo(pidFilePath()).path());
    m_process.start(m_dhcpCommand);
}

void IpGetter::stopDhcp()
{
    // Cleared so that isSuccess() no longer reports an address for an interface that is no longer
    // managed.
    m_result = false;
    m_retryTimer.stop();
    m_process.stop();
    stopBackgroundClient();
}

bool IpGetter::retryDhcp()
{
    if (m_ifaceName.isEmpty())
        return false;
    // With the defaults, failure 1 gives 2000 ms, then 4000, 8000, 16000 and 32000; failure 6
    // would double to 64000 but is capped at 60000.
    const int delay = retryDelayMs(m_failedAttempts, m_timing);
    // At the capped pause the retries go on for good: a line when the cap
    // is reached, then one every kCappedRetriesPerLogLine retries.
    const bool firstAtCap = m_failedAttempts <= 1 || retryDelayMs(m_failedAttempts - 1, m_timing) < delay;
    if (delay < m_timing.maxRetryDelayMs || firstAtCap || m_failedAttempts % kCappedRetriesPerLogLine == 0)
        ZLOG() << "dhcp retry on" << m_ifaceName << "in" << delay << "ms after" << m_failedAttempts
               << "failed attempts";
    m_retryTimer.start(delay);
    return true;
}

int IpGetter::retryDelayMs(int retry, const Timing& timing)
{
    // long long lets delay double past INT_MAX before it is compared with the cap. The loop stops
    // once the cap is reached, so a large retry number costs few steps. A retry of 0 or 1 returns
    // firstRetryDelayMs.
    long long delay = timing.firstRetryDelayMs;
    for (int i = 1; i < retry && delay < timing.maxRetryDelayMs; ++i)
        delay *= 2;
    return static_cast<int>(std::min<long long>(delay, timing.maxRetryDelayMs));
}

QList<int> IpGetter::backgroundClients() const
{
    // The client's command line names this interface's pid file: the client
    // itself, and the copy it leaves in the background with a lease, whose
    // pid only reaches the pid file some time after the client ended (a
    // stop in between would read the ended client's number). A process of
    // another name, or of another pid file, is never one of ours.
    const QByteArray pidFile = pidFilePath().toLocal8Bit();
    QList<int> clients;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const int pid = entry.toInt(&numeric);
        // Non-numeric /proc entries are not processes. pid 1 and this process are never signalled.
        if (!numeric || pid <= 1 || pid == getpid())
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        // comm holds the executable name followed by a newline, which trimmed() removes before the
        // comparison.
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != kDhcpClient)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        // cmdline arguments are separated by NUL bytes. The trailing NUL leaves an empty last
        // element, and the i + 1 bound never pairs it as a value.
        const QList<QByteArray> arguments = cmdline.readAll().split('\0');
        for (int i = 0; i + 1 < arguments.size(); ++i) {
            // The value must equal the whole path, so a client started for wlan0 never matches
            // eth0's pid file.
            if (arguments[i] == "-p" && arguments[i + 1] == pidFile) {
                clients << pid;
                break;
            }
        }
    }
    return clients;
}

void IpGetter::stopBackgroundClient()
{
    for (int pid : backgroundClients()) {
        // ESRCH means the process ended between the scan and the signal, so it is not logged.
        // errno is saved before logging can change it.
        if (kill(pid, SIGTERM) != 0 && errno != ESRCH) {
            const int error = errno;
            ZLOG() << "cannot end dhcp client" << pid << std::strerror(error);
        }
    }
    // Removed even when no client was found, so the next client starts with no leftover pid file.
    QFile::remove(pidFilePath());
}

QString IpGetter::getIpAddress() const
{
    const QByteArray name = m_ifaceName.toLocal8Bit();
    // The name must leave room for the terminating zero in ifr_name; the zero-initialised request
    // supplies that zero.
    if (name.isEmpty() || name.size() >= IFNAMSIZ)
        return QString();
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return QString();
    ifreq request{};
    std::memcpy(request.ifr_name, name.constData(), static_cast<size_t>(name.size()));
    request.ifr_addr.sa_family = AF_INET;
    // The ioctl fails when the interface has no IPv4 address or does not exist; both cases yield
    // an empty result.
    const int rc = ioctl(fd, SIOCGIFADDR, &request);
    close(fd);
    if (rc != 0)
        return QString();
    sockaddr_in address;
    // Copied out rather than cast, so the generic sockaddr is not read through the sockaddr_in
    // type.
    std::memcpy(&address, &request.ifr_addr, sizeof address);
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) == nullptr)
        return QString();
    return QString::fromLatin1(text);
}

bool IpGetter::isAddressText(const QString& address)
{
    const QStringList parts = address.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    return parts.size() == 4 && !parts.first().isEmpty();
}

void IpGetter::dhcpFinished(int, QProcess::ExitStatus exitStatus)
{
    // The client's collected output is taken and dropped.
    m_process.takeOutput();
    bool verdict = false;
    // The exit code is ignored: a client that exits normally still counts only when the interface
    // now holds an address, and a crash counts as a failure.
    if (exitStatus != QProcess::CrashExit) {
        const QString address = getIpAddress();
        ZLOG() << "ip address :" << address;
        verdict = isAddressText(address);
    }
    m_result = verdict;
    // A success resets the run of failures; a failure lengthens it, which raises the pause chosen
    // by the next retryDhcp.
    m_failedAttempts = verdict ? 0 : m_failedAttempts + 1;
    emit notifyDhcpResult(verdict);
}
