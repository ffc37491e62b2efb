/*
 * Appends time-stamped lines to ORVA.log in the application folder, and moves the file to
 * ORVA.log.1 when the next line would pass the rotation size. write formats the line outside the
 * lock. It then checks the size, rotates and appends under one mutex, so concurrent writers
 * neither interleave lines nor rotate twice.
 */
#include "uieventlog.h"

#include "platform/device_paths.h"
#include "viewerlog.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <mutex>

namespace uieventlog {

namespace {

std::mutex g_writeMutex;                                 // one writer at a time
std::atomic<qint64> g_rotateBytes{kDefaultRotateBytes};  // set by tests

}  // namespace

QString logPath()
{
    return QString::fromStdString(zav::platform::DevicePaths::appDir()) + QStringLiteral("/ORVA.log");
}

QString previousLogPath()
{
    return logPath() + QStringLiteral(".1");
}

QByteArray formatLine(const QDateTime& time, const QString& text)
{
    const QString line = QLatin1Char('[') + time.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss AP")) +
                         QStringLiteral("] ") + text + QStringLiteral("\r\n");
    return line.toLocal8Bit();
}

bool write(const QString& text)
{
    const QByteArray line = formatLine(QDateTime::currentDateTime(), text);
    const QString path = logPath();
    std::lock_guard<std::mutex> lock(g_writeMutex);
    const qint64 size = QFileInfo(path).size();
    // An empty or missing file never rotates, so a line longer than the limit is still written.
    // With 1 MiB and a 1,048,500-byte file, a 100-byte line gives 1,048,600 > 1,048,576 and
    // rotates.
    if (size > 0 && size + line.size() > g_rotateBytes.load()) {
        // The older generation is removed first because QFile::rename does not overwrite. If the
        // rename still fails, the line is appended to the existing file.
        QFile::remove(previousLogPath());
        if (!QFile::rename(path, previousLogPath()))
            ZLOG() << "[UI] Log file rotation failed!";
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        ZLOG() << "[UI] Log file open failed!";
        return false;
    }
    const bool written = file.write(line) == line.size();
    file.close();
    if (!written)
        ZLOG() << "[UI] Log file write failed!";
    return written;
}

void setRotateBytes(qint64 bytes)
{
    g_rotateBytes = bytes;
}

qint64 rotateBytes()
{
    return g_rotateBytes.load();
}

}  // namespace uieventlog
