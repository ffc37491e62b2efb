#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>

// The records one finished ECU reprogramming run leaves behind.
//
// history.log, in the package folder: one text line per run that ended
// through the engine's state (none for a cancel), appended, never rewritten:
//   "%-20s%-25s%-10s%-10s%-20s\n"  menu name, start time "yyyy-MM-dd hh:mm:ss",
//   elapsed "%02d:%02d" (minutes, seconds), "OK" / "Fail", the engine's
//   message (longer than 40 characters: its first 40 and "...").
// Columns are left-aligned, blank-filled and never cut. The history viewer
// reads the lines back (parseEcuHistoryLine) and shows them as a table under
// the titles "Target", "Date", "Time", "Result" and "Error code".
//
// <yyyyMMdd_hhmmss>_ECU.res, in <app>/reprogram/result/ (local time of the
// write; two records of one second share a file, appended). One record, all
// numbers big-endian:
//   +0   11  device serial number, NUL-filled
//   +11  4   vehicle key (signed decimal of the policy's key, two's complement)
//   +15  2   file id: server packages their number, 0xFFFF sd and pc
//   +17  1   menu id, low 8 bits
//   +18  1   result: 1 success, 2 failure (a cancel too)
//   +19  4   start time, seconds since 1970-01-01 00:00 UTC
//   +23  40  message, the first 40 bytes of its UTF-8 text, NUL-filled
//              (no terminator at 40 bytes or more)
//   +63  4   N, length of the attached data
//   +67  N   attached data: the package's result/ files, concatenated
inline constexpr char kEcuHistoryFileName[] = "history.log";
inline constexpr int kEcuHistoryNameWidth = 20;
inline constexpr int kEcuHistoryDateWidth = 25;
inline constexpr int kEcuHistoryTimeWidth = 10;
inline constexpr int kEcuHistoryResultWidth = 10;
inline constexpr int kEcuHistoryMessageWidth = 20;
inline constexpr int kEcuHistoryMessageChars = 40;
inline constexpr char kEcuHistoryOk[] = "OK";
inline constexpr char kEcuHistoryFail[] = "Fail";

inline constexpr char kEcuResultFolder[] = "result";
inline constexpr char kEcuResultFileFormat[] = "yyyyMMdd_hhmmss";
inline constexpr char kEcuResultFileSuffix[] = "_ECU.res";
inline constexpr int kEcuResultSerialOffset = 0;
inline constexpr int kEcuResultSerialBytes = 11;
inline constexpr int kEcuResultVehicleKeyOffset = 11;
inline constexpr int kEcuResultFileIdOffset = 15;
inline constexpr int kEcuResultMenuIdOffset = 17;
inline constexpr int kEcuResultResultOffset = 18;
inline constexpr int kEcuResultStartTimeOffset = 19;
inline constexpr int kEcuResultMessageOffset = 23;
inline constexpr int kEcuResultMessageBytes = 40;
inline constexpr int kEcuResultFixedBytes = 63;
inline constexpr int kEcuResultLengthBytes = 4;
inline constexpr quint16 kEcuResultNoFileId = 0xFFFF;
inline constexpr quint8 kEcuResultSuccess = 1;
inline constexpr quint8 kEcuResultFailure = 2;

struct EcuReprogResult {
    QByteArray serial;
    qint32 vehicleKey = 0;
    quint16 fileId = kEcuResultNoFileId;
    int menuId = 0;
    bool succeed = false;
    qint64 startTime = 0;  // seconds since 1970
    QString message;
    QByteArray attached;
};

// One whole record.
QByteArray encodeEcuReprogResult(const EcuReprogResult& result);

// One history.log line (with its line break).
QString ecuHistoryLine(const QString& menuName, const QDateTime& startTime, int elapsedSeconds, bool succeed,
                       const QString& message);

// A history.log line read back into its columns, each as written there
// without the blanks that filled it to its width.
struct EcuHistoryEntry {
    QString menuName;
    QString startTime;  // "yyyy-MM-dd hh:mm:ss"
    QString elapsed;    // "mm:ss", minutes of two digits or more
    QString result;     // kEcuHistoryOk or kEcuHistoryFail
    QString message;
};

// The columns of one line (its line break, if any, left out), or nothing for
// a line ecuHistoryLine does not write. A menu name of 20 characters or more
// has no blank after it, so the name ends where the first start time after
// its 20th character begins.
std::optional<EcuHistoryEntry> parseEcuHistoryLine(const QString& line);

// The vehicle key field: leading blanks, an optional sign and decimal digits
// of the policy's key; 0 when it starts otherwise.
qint32 ecuResultVehicleKey(const QString& vehicleKey);
