// The UI event log: its line format, its order and its rotation.
#include "services/uieventlog.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QDir>
#include <QFileInfo>

namespace {

// Splits the file on '\n' and drops the empty piece after the final newline. A file that cannot be
// opened gives an empty list.
QList<QByteArray> linesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QByteArray textOf(const QByteArray& line)
{
    // Returns the text after the first "] ". For example, "[2017/05/04 06:05:09 PM] X\r" gives
    // "X".
    return line.mid(line.indexOf("] ") + 2).chopped(1);  // without "\r"
}

class UiEventLog : public ::testing::Test {
protected:
    void SetUp() override { QDir().mkpath(m_root.map("/home/orva")); }
    // The rotation limit is reset to the default after each test, so a limit set by one test does
    // not carry into later ones.
    void TearDown() override { uieventlog::setRotateBytes(uieventlog::kDefaultRotateBytes); }
    zav::test::ScopedDeviceRoot m_root;
};

// The 12-hour clock: 18:05 gives 06:05 PM, 00:30 gives 12:30 AM, and 12:05 gives 12:05 PM. A
// newline inside the text is kept as is, and every line ends with "\r\n".
TEST(UiEventLogFormat, TwelveHourClockWithCrLf)
{
    struct Case {
        QTime time;
        const char* line;
    };
    const Case cases[] = {
        {QTime(18, 5, 9), "[2017/05/04 06:05:09 PM] X\r\n"},
        {QTime(0, 30, 0), "[2017/05/04 12:30:00 AM] X\r\n"},
        {QTime(12, 5, 0), "[2017/05/04 12:05:00 PM] X\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uieventlog::formatLine(QDateTime(QDate(2017, 5, 4), c.time), "X"), QByteArray(c.line));
    EXPECT_EQ(uieventlog::formatLine(QDateTime(QDate(2017, 5, 4), QTime(1, 2, 3)), "a\nb"),
              QByteArray("[2017/05/04 01:02:03 AM] a\nb\r\n"));
}

TEST_F(UiEventLog, EntriesAppendInOrderToTheApplicationFolder)
{
    EXPECT_EQ(uieventlog::logPath(), m_root.map("/home/orva/ORVA.log"));
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(uieventlog::write(QStringLiteral("event %1").arg(i)));
    // Twenty writes must give twenty lines, in write order, at the mapped log path.
    const QList<QByteArray> lines = linesOf(uieventlog::logPath());
    ASSERT_EQ(lines.size(), 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(textOf(lines[i]), QByteArray("event ") + QByteArray::number(i));
}

TEST_F(UiEventLog, RotationKeepsTheNewestLinesAndBoundsTheFiles)
{
    const qint64 limit = 4096;
    // A 4096-byte limit with 1000 entries forces several rotations. Both generations must stay
    // within the limit.
    uieventlog::setRotateBytes(limit);
    const int count = 1000;
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(uieventlog::write(QStringLiteral("event %1").arg(i, 4, 10, QLatin1Char('0'))));
    EXPECT_LE(QFileInfo(uieventlog::logPath()).size(), limit);
    EXPECT_LE(QFileInfo(uieventlog::previousLogPath()).size(), limit);
    // The newest generation ends with the last entry; the older one goes on
    // right before the current one starts, nothing between them is lost.
    const QList<QByteArray> current = linesOf(uieventlog::logPath());
    const QList<QByteArray> previous = linesOf(uieventlog::previousLogPath());
    ASSERT_FALSE(current.isEmpty());
    ASSERT_FALSE(previous.isEmpty());
    EXPECT_EQ(textOf(current.last()), QByteArray("event 0999"));
    // mid(6) skips "event ", leaving the entry number.
    const int firstCurrent = textOf(current.first()).mid(6).toInt();
    const int lastPrevious = textOf(previous.last()).mid(6).toInt();
    EXPECT_EQ(lastPrevious + 1, firstCurrent);
    // firstCurrent + current.size() == 1000 shows the current file runs without a gap from its
    // first entry up to entry 999.
    EXPECT_EQ(firstCurrent + current.size(), count);
    // No third generation.
    EXPECT_FALSE(QFileInfo::exists(uieventlog::logPath() + ".2"));
}

TEST_F(UiEventLog, AnUnwritableLogLosesTheEntryOnly)
{
    // A folder at the log path makes the open fail. The write returns false and logs the failure
    // instead of throwing.
    QDir().mkpath(uieventlog::logPath());  // a folder where the file should be
    zav::test::MessageCapture capture;
    EXPECT_FALSE(uieventlog::write("lost"));
    EXPECT_TRUE(capture.contains("[UI] Log file open failed!"));
}

}  // namespace
