#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "network/wpaclient.h"

namespace wifi_test {

// The real daemon's program (Debian's wpasupplicant).
inline constexpr char kSupplicantProgram[] = "/usr/sbin/wpa_supplicant";
// The wired driver's "access point": the IEEE 802.1X PAE group address.
inline constexpr char kWiredBssid[] = "01:80:c2:00:00:03";

// Moves this test process into a network namespace of its own and makes the
// veth pair "wlan0" (for the supplicant) and "wlpeer", both up. Every test
// program runs one test case per process, so tests never share interfaces.
// False, with the reason, where namespaces are not allowed (no root).
bool enterPrivateNetwork(QString* why);

// A private folder for a test's Unix sockets (the daemon's, the fake peer's
// and the client's), removed with the object. A socket's path holds at most
// 107 bytes, so the folder lies in the temporary folder only while that
// leaves room for the longest name below it, and in /tmp otherwise: no
// verdict depends on how long the temporary folder's path is.
class SocketFolder : public QTemporaryDir {
public:
    SocketFolder();
};

// Client options for a test folder: control directory "<dir>/run/", the
// configuration "<dir>/wpa_supplicant.conf", short intervals.
WPAClient::Options testOptions(const QTemporaryDir& dir, const QString& program = QString(kSupplicantProgram),
                               const QString& driver = QStringLiteral("wired"));

// The permission bits of a file (st_mode & 07777); -1 when it is missing.
int fileMode(const QString& path);

// Lines of `captured` that contain `secret`.
QStringList linesContaining(const QStringList& captured, const QString& secret);

}  // namespace wifi_test
