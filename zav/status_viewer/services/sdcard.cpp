#include "sdcard.h"

#include "platform/device_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>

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

bool insert()
{
    if (isMounted())
        return true;
    const QString card = cardFolder();
    const QString point = mountPoint();
    QDir().mkpath(card);
    QDir().mkpath(QFileInfo(point).absolutePath());
    // An empty mount-point folder gives way to the card; one with files in it
    // keeps them (they are not on the card) and the card cannot be mounted.
    if (QFileInfo::exists(point) && !QDir().rmdir(point))
        return false;
    if (!QDir().rename(card, point))
        return false;
    QFile marker(QDir(point).filePath(QLatin1String(kMountedMarker)));
    return marker.open(QIODevice::WriteOnly);
}

bool eject()
{
    if (!isMounted())
        return true;
    const QString point = mountPoint();
    const QString card = cardFolder();
    QFile::remove(QDir(point).filePath(QLatin1String(kMountedMarker)));
    QDir().mkpath(QFileInfo(card).absolutePath());
    if (QFileInfo::exists(card) && !QDir().rmdir(card))
        return false;
    return QDir().rename(point, card);
}

}  // namespace standIn

}  // namespace sdcard
