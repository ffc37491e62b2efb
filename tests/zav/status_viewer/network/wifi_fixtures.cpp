/*
 * Sets up what the wifi tests run in. It provides a socket folder short enough for Unix socket
 * paths, a private network namespace with a veth pair, and client options that point into a test
 * folder. It also has small checks on file modes and captured lines.
 */
#include "wifi_fixtures.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <sched.h>
#include <sys/stat.h>
#include <sys/un.h>

#include "platform/command_runner.h"
#include "support/event_wait.h"

namespace wifi_test {

namespace {

// The most a name below a socket folder takes: the client's
// "/tmp/zav_wpa_ctrl_<pid>-<count>", the daemon's "/run/wlan0".
constexpr int kLongestSocketName = 40;

QString socketFolderTemplate()
{
    const QString folder = QStringLiteral("/zav-wifi-XXXXXX");
    const QString temporary = QDir::tempPath();
    // Example: with /tmp as the temporary folder the template takes 20 bytes, plus 40 gives 60,
    // below sun_path's 108, so the temporary folder is used. A 60-byte temporary path gives 116
    // and falls back to /tmp.
    const bool room = QFile::encodeName(temporary + folder).size() + kLongestSocketName <
                      int(sizeof(sockaddr_un::sun_path));
    return (room ? temporary : QStringLiteral("/tmp")) + folder;
}

}  // namespace

SocketFolder::SocketFolder() : QTemporaryDir(socketFolderTemplate()) {}

bool enterPrivateNetwork(QString* why)
{
    // Needs CAP_SYS_ADMIN. The errno text goes into the reason.
    if (::unshare(CLONE_NEWNET) != 0) {
        *why = QStringLiteral("no private network namespace (unshare: %1); run as root").arg(std::strerror(errno));
        return false;
    }
    zav::platform::SystemRunner system;
    const std::vector<std::vector<std::string>> steps = {
        {"link", "add", "wlan0", "type", "veth", "peer", "name", "wlpeer"},
        {"link", "set", "wlan0", "up"},
        {"link", "set", "wlpeer", "up"},
    };
    for (const auto& args : steps) {
        // The process stays in the new namespace even if a step here fails. The reason names the
        // first two arguments, as in "ip link add failed: <output>".
        const auto result = system.run("ip", args, zav::test::kEventWaitMs);
        if (!result.ok()) {
            *why = QStringLiteral("ip %1 failed: %2")
                       .arg(QString::fromStdString(args[0] + " " + args[1]), QString::fromStdString(result.output));
            return false;
        }
    }
    return true;
}

WPAClient::Options testOptions(const QTemporaryDir& dir, const QString& program, const QString& driver)
{
    WPAClient::Options options;
    options.program = program;
    options.configFile = dir.path() + QStringLiteral("/wpa_supplicant.conf");
    // The trailing slash is kept. The supplicant fixture creates <dir>/run for the fake peer's
    // socket.
    options.controlDir = dir.path() + QStringLiteral("/run/");
    options.tmpDir = dir.path() + QStringLiteral("/tmp");
    options.driver = driver;
    // Short retry and ping intervals let reconnects happen inside one test wait.
    options.retryIntervalMs = 20;
    options.pingIntervalMs = 50;
    // A reply is an event that must come: a daemon slow on a busy machine
    // is waited for (the cases of a silent daemon set their own timeout).
    options.requestTimeoutMs = zav::test::kEventWaitMs;
    return options;
}

int fileMode(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // Masks off the file type bits: a regular file that only its owner can read and write gives
    // 0600.
    return static_cast<int>(info.st_mode & 07777);
}

QStringList linesContaining(const QStringList& captured, const QString& secret)
{
    QStringList hits;
    for (const QString& line : captured) {
        if (line.contains(secret))
            hits << line;
    }
    return hits;
}

}  // namespace wifi_test
