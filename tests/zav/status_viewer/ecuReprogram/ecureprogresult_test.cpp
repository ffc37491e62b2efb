// The run records: the result record's bytes and the history line's columns.
#include "ecuReprogram/ecureprogresult.h"

#include <gtest/gtest.h>

namespace {

// The record is laid out field by field: an 11-byte serial padded with NULs, the vehicle key as
// four big-endian bytes (-2 becomes FFFFFFFE), the file ID in two bytes, only the low byte of the
// menu ID (0x1FF becomes FF), one outcome byte, the start time in four big-endian bytes, the
// message in 40 NUL-padded bytes, then a four-byte length and the attached bytes.
TEST(EcuReprogResult, RecordBytes)
{
    EcuReprogResult result;
    result.serial = "SN123";
    result.vehicleKey = -2;
    result.fileId = 12;
    result.menuId = 0x1FF;
    // The test expects a failed run to be written as the byte 02 in the outcome position.
    result.succeed = false;
    result.startTime = 0x01020304;
    result.message = QStringLiteral("Cancel : x");
    result.attached = "ABC";
    const QByteArray bytes = encodeEcuReprogResult(result);
    QByteArray expected;
    expected += QByteArray("SN123") + QByteArray(6, '\0');
    expected += QByteArray::fromHex("FFFFFFFE");
    expected += QByteArray::fromHex("000C");
    expected += QByteArray::fromHex("FF");
    expected += QByteArray::fromHex("02");
    expected += QByteArray::fromHex("01020304");
    expected += QByteArray("Cancel : x") + QByteArray(30, '\0');
    expected += QByteArray::fromHex("00000003");
    expected += "ABC";
    EXPECT_EQ(bytes.toHex(), expected.toHex());
    EXPECT_EQ(bytes.size(), kEcuResultFixedBytes + kEcuResultLengthBytes + 3);

    result.attached.clear();
    result.serial = "ABCDEFGHIJKLMNOP";  // only 11 bytes count
    // With nothing attached, the record is 11 + 4 + 2 + 1 + 1 + 4 + 40 fixed bytes plus the 4-byte
    // length, 67 in all, however long the serial given.
    EXPECT_EQ(encodeEcuReprogResult(result).size(), 67);
    EXPECT_EQ(encodeEcuReprogResult(result).left(11), QByteArray("ABCDEFGHIJK"));
}

// The message is cut by UTF-8 bytes, not by characters, so a character that straddles the 40th
// byte is split and only its leading byte is kept.
TEST(EcuReprogResult, MessageIsCutAtFortyBytesEvenInsideACharacter)
{
    EcuReprogResult result;
    // 39 ASCII bytes, then a three-byte character: only its first byte fits.
    result.message = QString(39, QLatin1Char('a')) + QChar(0xAC00);
    const QByteArray bytes = encodeEcuReprogResult(result);
    EXPECT_EQ(bytes.mid(kEcuResultMessageOffset, kEcuResultMessageBytes),
              QByteArray(39, 'a') + QString(QChar(0xAC00)).toUtf8().left(1));
    // The message is the last field of the fixed block, so its final byte sits at
    // kEcuResultFixedBytes - 1.
    EXPECT_NE(bytes[kEcuResultFixedBytes - 1], '\0');  // no terminator at 40 bytes
}

// Each line has a menu column padded to 20, the start time padded to 25, elapsed mm:ss padded to
// 10, OK or Fail padded to 10, and the message padded to 20, then a newline; a name over 20
// characters is written whole with no blank after it.
TEST(EcuReprogResult, HistoryLines)
{
    const QDateTime start(QDate(2026, 12, 12), QTime(21, 5, 9));
    struct Case {
        const char* name;
        QString menu;
        int elapsed;
        bool ok;
        QString message;
        QString expected;
    };
    const QString m40(40, QLatin1Char('m'));
    const Case kCases[] = {
        {"first poll", QStringLiteral("Reset"), 0, true, QStringLiteral("Complete"),
         QStringLiteral("Reset               2026-12-12 21:05:09      00:00     OK        Complete            \n")},
        {"fail after 61 s", QString(), 61, false, QStringLiteral("NRC 0x22"),
         QStringLiteral("                    2026-12-12 21:05:09      01:01     Fail      NRC 0x22            \n")},
        {"40 characters whole", QStringLiteral("A"), 5, true, m40,
         QStringLiteral("A                   2026-12-12 21:05:09      00:05     OK        ") + m40 + QLatin1Char('\n')},
        {"41 characters cut", QStringLiteral("A"), 5, true, m40 + QLatin1Char('z'),
         QStringLiteral("A                   2026-12-12 21:05:09      00:05     OK        ") + m40 +
             QStringLiteral("...\n")},
        {"long name never cut", QString(22, QLatin1Char('n')), 6000, true, QString(),
         QString(22, QLatin1Char('n')) +
             QStringLiteral("2026-12-12 21:05:09      100:00    OK                            \n")},
    };
    for (const Case& c : kCases) {
        const QString line = ecuHistoryLine(c.menu, start, c.elapsed, c.ok, c.message);
        EXPECT_EQ(line, c.expected) << c.name;
        // Read back, each column is what was written.
        const std::optional<EcuHistoryEntry> entry = parseEcuHistoryLine(line);
        ASSERT_TRUE(entry) << c.name;
        EXPECT_EQ(entry->menuName, c.menu) << c.name;
        EXPECT_EQ(entry->startTime, QStringLiteral("2026-12-12 21:05:09")) << c.name;
        // Minutes and seconds are zero-padded to at least two digits, so 61 gives 01:01 and 6000
        // gives 100:00, one digit wider than the usual column text.
        EXPECT_EQ(entry->elapsed, QStringLiteral("%1:%2")
                                      .arg(c.elapsed / 60, 2, 10, QLatin1Char('0'))
                                      .arg(c.elapsed % 60, 2, 10, QLatin1Char('0')))
            << c.name;
        EXPECT_EQ(entry->result, QLatin1String(c.ok ? "OK" : "Fail")) << c.name;
        // The message read back is what the line shows, so one over 40 characters comes back as
        // its first 40 plus "...".
        EXPECT_EQ(entry->message, c.message.size() > 40 ? c.message.left(40) + "..." : c.message) << c.name;
    }
}

// The refused lines below lack the menu padding, carry a result other than OK or Fail, or put the
// elapsed column one blank after the time.
TEST(EcuReprogResult, HistoryLinesReadBack)
{
    // A Hangul name, a name holding a time of its own (not the start) past
    // its 20th character, a message with blanks around it.
    struct Case {
        QString menu;
        QDateTime start;
        QString message;
        const char* startText;  // the start time's column
    };
    const Case kCases[] = {
        {QString::fromUtf8("엔진 제어기"), QDateTime(QDate(2026, 12, 12), QTime(21, 5, 9)),
         QString::fromUtf8("보안 접근 거부"), "2026-12-12 21:05:09"},
        {QStringLiteral("Flash 2026-12-12 21:05:09 area"), QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0)),
         QStringLiteral("OK"), "2027-01-01 00:00:00"},
        {QStringLiteral("  two blanks first"), QDateTime(QDate(2028, 2, 29), QTime(23, 59, 59)),
         QStringLiteral("  NRC 0x35"), "2028-02-29 23:59:59"},
    };
    for (const Case& c : kCases) {
        // Every line is written with 9 s elapsed and a failed outcome, hence 00:09 and Fail below.
        const std::optional<EcuHistoryEntry> entry = parseEcuHistoryLine(
            ecuHistoryLine(c.menu, c.start, 9, false, c.message));
        ASSERT_TRUE(entry) << c.menu.toStdString();
        EXPECT_EQ(entry->menuName, c.menu);
        EXPECT_EQ(entry->startTime.toStdString(), c.startText);
        EXPECT_EQ(entry->elapsed, QStringLiteral("00:09"));
        EXPECT_EQ(entry->result, QStringLiteral("Fail"));
        EXPECT_EQ(entry->message, c.message);
    }
    // Lines the manager does not write.
    for (const char* line : {"", "--------", "Reset 2026-12-12 21:05:09      00:00     OK        x",
                             "Reset               2026-12-12 21:05:09      00:00     Done      x",
                             "Reset               2026-12-12 21:05:09 00:00     OK        x"})
        EXPECT_FALSE(parseEcuHistoryLine(QString::fromLatin1(line))) << line;
}

// Leading blanks are skipped, one sign may come right before the digits, reading stops at the
// first non-digit, no digits give 0, and values past the 32-bit range saturate at its ends.
TEST(EcuReprogResult, VehicleKey)
{
    struct Case {
        const char* text;
        qint32 value;
    };
    const Case kCases[] = {{"1234", 1234}, {"  -56abc", -56},           {"+7", 7},   {"x12", 0},
                           {"", 0},        {"99999999999", 2147483647}, {" - 5", 0}, {"-99999999999", -2147483647 - 1}};
    for (const Case& c : kCases)
        EXPECT_EQ(ecuResultVehicleKey(QString::fromLatin1(c.text)), c.value) << c.text;
}

}  // namespace
