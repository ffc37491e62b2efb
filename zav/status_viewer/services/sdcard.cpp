#include "sdcard.h"

#include "platform/device_paths.h"
#include "viewerlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>

namespace sdcard {

namespace {

// A mount-table field: "\040" and friends stand for the bytes they encode.
QByteArray unescapeMountField(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray octal = field.mid(i + 1, 3);
            bool ok = false;
            const int value = octal.toInt(&ok, 8);
            if (ok && octal.size() == 3) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return out;
}

// Whether a mount point left as it is was told already; told again once the
// mount point changed (the GUI thread's display tick and the storage worker
// both ask).
std::atomic<bool> g_leftTold{false};

// One rename(2): an empty folder at to gives way, one with files does not.
// (QDir::rename never replaces a folder.)
bool renameFolder(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

QString markerIn(const QString& folder)
{
    return QDir(folder).filePath(QLatin1String(kMountedMarker));
}

bool holdsEntries(const QString& folder)
{
    return !QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

}  // namespace

QString mountPoint()
{
    return QString::fromStdString(zav::platform::DevicePaths::map(zav::platform::kSdCardMount));
}

QString cardDevice()
{
    return QString::fromStdString(zav::platform::DevicePaths::map(std::string("/dev/") + kCardPartition));
}

bool mountTableHasMountPoint(const QByteArray& mounts, const QByteArray& point)
{
    for (const QByteArray& line : mounts.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 2 && unescapeMountField(fields[1]) == point)
            return true;
    }
    return false;
}

bool isUnmountedFolder(const QString& path)
{
    struct stat folder {};
    struct stat parent {};
    if (::lstat(QFile::encodeName(path).constData(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        return false;
    if (::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &parent) != 0)
        return false;
    return folder.st_dev == parent.st_dev;
}

bool isMounted()
{
    if (zav::platform::DevicePaths::isDevice()) {
        QFile mounts(QStringLiteral("/proc/self/mounts"));
        if (!mounts.open(QIODevice::ReadOnly))
            return false;
        return mountTableHasMountPoint(mounts.readAll(), mountPoint().toLocal8Bit());
    }
    const QFileInfo folder(mountPoint());
    if (folder.isSymLink() || !folder.isDir())
        return false;
    const QFileInfo marker(QDir(mountPoint()).filePath(QLatin1String(kMountedMarker)));
    return marker.isFile() && !marker.isSymLink();
}

namespace standIn {

QString cardFolder()
{
    return cardDevice();
}

MountPointState returnUnmarkedCard()
{
    const QString point = mountPoint();
    const QFileInfo folder(point);
    if (folder.isSymLink() || !folder.isDir() || !holdsEntries(point)) {
        g_leftTold = false;
        return MountPointState::NoFiles;
    }
    if (isMounted()) {
        g_leftTold = false;
        return MountPointState::Mounted;
    }
    const QString card = cardFolder();
    QDir().mkpath(QFileInfo(card).absolutePath());
    if (renameFolder(point, card)) {
        g_leftTold = false;
        ZLOG() << QStringLiteral(
                      "SD card stand-in: %1 held files without the mounted marker: moved back to the "
                      "card's place %2")
                      .arg(point, card);
        return MountPointState::MovedBack;
    }
    const int error = errno;
    if (!QFileInfo::exists(point))
        return MountPointState::NoFiles;  // it went meanwhile
    if (!g_leftTold.exchange(true)) {
        const QString why = error == ENOTEMPTY || error == EEXIST ? QStringLiteral("holds files")
                                                                  : QString::fromLocal8Bit(std::strerror(error));
        ZLOG() << QStringLiteral(
                      "SD card stand-in: %1 holds files without the mounted marker and the card's place "
                      "%2 %3: left as it is")
                      .arg(point, card, why);
    }
    return MountPointState::Left;
}

bool insert()
{
    if (isMounted())
        return true;
    returnUnmarkedCard();
    const QString card = cardFolder();
    const QString point = mountPoint();
    if (!QDir().mkpath(card) || !QDir().mkpath(QFileInfo(point).absolutePath()))
        return false;
    // The card appears at the mount point with its marker: it carries the
    // marker from its first insert on.
    QFile marker(markerIn(card));
    const bool written = !QFileInfo(marker.fileName()).isFile();
    if (written && !marker.open(QIODevice::WriteOnly))
        return false;
    marker.close();
    // An empty mount-point folder gives way to the card; one with files in it
    // keeps them and the card cannot be mounted.
    if (!renameFolder(card, point)) {
        if (written)
            marker.remove();
        return false;
    }
    return true;
}

bool eject()
{
    if (!isMounted())
        return true;
    QDir().mkpath(QFileInfo(cardFolder()).absolutePath());
    // The card leaves with its marker, which it keeps; an empty folder in
    // the card's place gives way, one with files does not (the card stays
    // mounted).
    return renameFolder(mountPoint(), cardFolder());
}

}  // namespace standIn

}  // namespace sdcard
