#pragma once

#include <QDateTime>
#include <QString>

// The UI event log: one time-stamped line per event of the menu and the
// pages, appended to <application folder>/ORVA.log as
//   "[yyyy/MM/dd hh:mm:ss AP] <text>\r\n".
// The file is bounded: a line that would take it past the rotation size
// first moves the file to ORVA.log.1 (replacing the older generation), so at
// most two generations are kept and ORVA.log always holds the newest lines.
// Thread-safe (one lock around each write).
namespace uieventlog {

inline constexpr qint64 kDefaultRotateBytes = 1024 * 1024;

QString logPath();
QString previousLogPath();
// The line written for text at time (CR LF included).
QByteArray formatLine(const QDateTime& time, const QString& text);
// Appends one entry; false when the file cannot be written (the entry is
// lost and a debug line says so).
bool write(const QString& text);

// Rotation size in bytes (tests lower it); at least one line always fits.
void setRotateBytes(qint64 bytes);
qint64 rotateBytes();

}  // namespace uieventlog
