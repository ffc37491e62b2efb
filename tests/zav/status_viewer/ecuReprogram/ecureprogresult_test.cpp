// The run records: the result record's bytes and the history line's columns.
#include "ecuReprogram/ecureprogresult.h"

#include <gtest/gtest.h>

namespace {

TEST(EcuReprogResult, RecordBytes)
{
    EcuReprogResult result;
    result.serial = "SN123";
    result.vehicleKey = -2;
    result.fileId = 12;
    result.menuId = 0x1FF;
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
    EXPECT_EQ(encodeEcuReprogResult(result).size(), 67);
    EXPECT_EQ(encodeEcuReprogResult(result).left(11), QByteArray("ABCDEFGHIJK"));
}

TEST(EcuReprogResult, MessageIsCutAtFortyBytesEvenInsideACharacter)
{
    EcuReprogResult result;
    // 39 ASCII bytes, then a three-byte character: only its first byte fits.
    result.message = QString(39, QLatin1Char('a')) + QChar(0xAC00);
    const QByteArray bytes = encodeEcuReprogResult(result);
    EXPECT_EQ(bytes.mid(kEcuResultMessageOffset, kEcuResultMessageBytes),
              QByteArray(39, 'a') + QString(QChar(0xAC00)).toUtf8().left(1));
    EXPECT_NE(bytes[kEcuResultFixedBytes - 1], '\0');  // no terminator at 40 bytes
}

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
    for (const Case& c : kCases)
        EXPECT_EQ(ecuHistoryLine(c.menu, start, c.elapsed, c.ok, c.message), c.expected) << c.name;
}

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
