/*
 * Builds the two records a finished reprogramming run leaves behind. encodeEcuReprogResult lays an
 * EcuReprogResult into the fixed big-endian .res layout and appends the attached bytes.
 * ecuHistoryLine formats one fixed-width history.log line, and parseEcuHistoryLine splits such a
 * line back into its columns. ecuResultVehicleKey turns the key text into the signed 32-bit value
 * the record stores. The functions share no state and take their offsets and widths from the
 * header constants.
 */
#include "ecuReprogram/ecureprogresult.h"

#include <QRegularExpression>
#include <QtEndian>

#include <cstring>
#include <limits>

namespace {

// Writes value as four big-endian bytes at offset, so the record must already hold at least offset
// + 4 bytes, as the zero-filled buffer of encodeEcuReprogResult does.
void putBigEndian32(QByteArray* record, int offset, quint32 value)
{
    qToBigEndian(value, reinterpret_cast<uchar*>(record->data() + offset));
}

}  // namespace

QByteArray encodeEcuReprogResult(const EcuReprogResult& result)
{
    // The buffer starts as 67 NUL bytes, so the unused serial and message bytes stay NUL; the
    // length field is at 63, right after the fixed part, and the attached data follows it.
    QByteArray record(kEcuResultFixedBytes + kEcuResultLengthBytes, '\0');
    std::memcpy(record.data() + kEcuResultSerialOffset, result.serial.constData(),
                size_t(qMin(result.serial.size(), kEcuResultSerialBytes)));
    putBigEndian32(&record, kEcuResultVehicleKeyOffset, quint32(result.vehicleKey));
    qToBigEndian(result.fileId, reinterpret_cast<uchar*>(record.data() + kEcuResultFileIdOffset));
    // Only the low byte is kept, so menu id 300 is stored as 44.
    record[kEcuResultMenuIdOffset] = char(quint8(result.menuId & 0xFF));
    record[kEcuResultResultOffset] = char(result.succeed ? kEcuResultSuccess : kEcuResultFailure);
    putBigEndian32(&record, kEcuResultStartTimeOffset, quint32(result.startTime));
    const QByteArray message = result.message.toUtf8();
    std::memcpy(record.data() + kEcuResultMessageOffset, message.constData(),
                size_t(qMin(message.size(), kEcuResultMessageBytes)));
    putBigEndian32(&record, kEcuResultFixedBytes, quint32(result.attached.size()));
    record += result.attached;
    return record;
}

QString ecuHistoryLine(const QString& menuName, const QDateTime& startTime, int elapsedSeconds, bool succeed,
                       const QString& message)
{
    // Minutes are not capped at 59: 125 seconds gives "02:05" and 6000 gives "100:00".
    const QString elapsed = QStringLiteral("%1:%2")
                                .arg(elapsedSeconds / 60, 2, 10, QLatin1Char('0'))
                                .arg(elapsedSeconds % 60, 2, 10, QLatin1Char('0'));
    // A message of 41 characters or more is cut to 40 and given "...", making 43 characters.
    // leftJustified only pads and never cuts, so a wide value pushes the later columns right.
    const QString shownMessage = message.size() > kEcuHistoryMessageChars
                                     ? message.left(kEcuHistoryMessageChars) + QStringLiteral("...")
                                     : message;
    return menuName.leftJustified(kEcuHistoryNameWidth) +
           startTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).leftJustified(kEcuHistoryDateWidth) +
           elapsed.leftJustified(kEcuHistoryTimeWidth) +
           QString::fromLatin1(succeed ? kEcuHistoryOk : kEcuHistoryFail).leftJustified(kEcuHistoryResultWidth) +
           shownMessage.leftJustified(kEcuHistoryMessageWidth) + QLatin1Char('\n');
}

std::optional<EcuHistoryEntry> parseEcuHistoryLine(const QString& line)
{
    // Name (20 or more), start time and 6 blanks (25), elapsed time filled
    // to 10, "OK" or "Fail" filled to 10, then the message filled to 20.
    static const QRegularExpression kLine(
        QStringLiteral("^(.{20,}?)([0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}) {6}"
                       "([0-9]{2,}:[0-9]{2}) *(OK {8}|Fail {6})(.*)$"));
    QString text = line;
    // Both kinds of line-break character are dropped, so a line ending in \n and one ending in
    // \r\n both match.
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    const QRegularExpressionMatch match = kLine.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // Strips the blank fill, so a message that itself ended in blanks loses those blanks too.
    const auto withoutFill = [](QString column) {
        while (column.endsWith(QLatin1Char(' ')))
            column.chop(1);
        return column;
    };
    EcuHistoryEntry entry;
    entry.menuName = withoutFill(match.captured(1));
    entry.startTime = match.captured(2);
    entry.elapsed = match.captured(3);
    entry.result = withoutFill(match.captured(4));
    entry.message = withoutFill(match.captured(5));
    return entry;
}

qint32 ecuResultVehicleKey(const QString& vehicleKey)
{
    int i = 0;
    // Leading blanks and one sign are skipped, and reading stops at the first character that is
    // not an ASCII digit: "12a" gives 12 and "abc" gives 0.
    while (i < vehicleKey.size() && vehicleKey[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < vehicleKey.size() && (vehicleKey[i] == QLatin1Char('-') || vehicleKey[i] == QLatin1Char('+'))) {
        negative = vehicleKey[i] == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    for (; i < vehicleKey.size() && vehicleKey[i].isDigit() && vehicleKey[i].unicode() < 128; ++i) {
        value = value * 10 + (vehicleKey[i].unicode() - '0');
        // Saturates: a positive overflow stays at 2147483647, and a negative one becomes
        // 2147483648, so that its negation is -2147483648.
        if (value > std::numeric_limits<qint32>::max())
            value = std::numeric_limits<qint32>::max() + qint64(negative);  // saturate
    }
    return qint32(negative ? -value : value);
}
