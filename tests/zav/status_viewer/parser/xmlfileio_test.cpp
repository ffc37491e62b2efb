/*
 * Checks readAtMost, which reads a device up to a byte limit. A file at or under the limit comes
 * back whole, and anything longer comes back as the limit plus one byte, so a caller can tell an
 * oversized file from one that just fits. Regular files and pipes both follow that rule, and a
 * small file's buffer stays sized to the file rather than to the limit.
 */
#include "parser/xmlfileio.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>

#include <unistd.h>

namespace {

using zav::viewer::readAtMost;

constexpr qint64 kLimit = 4096;

// Letters a to z repeating, so a read that drops, repeats or shifts bytes no longer equals a
// prefix of the pattern.
QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

TEST(ReadAtMost, ReadsAWholeFileUpToTheLimitAndOneByteMorePastIt)
{
    zav::test::ScopedDeviceRoot root;
    struct Case {
        int size;
        int expected;
    };
    // Empty, small, exactly at the limit, one byte over it and three times it; the last two both
    // come back as 4097 bytes.
    const Case cases[] = {{0, 0},
                          {10, 10},
                          {int(kLimit), int(kLimit)},
                          {int(kLimit) + 1, int(kLimit) + 1},
                          {int(kLimit) * 3, int(kLimit) + 1}};
    for (const Case& c : cases) {
        const QString path = root.path() + QStringLiteral("/file");
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(pattern(c.size));
        out.close();
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = readAtMost(in, kLimit);
        EXPECT_EQ(bytes, pattern(c.size).left(c.expected)) << c.size << " bytes";
    }
}

TEST(ReadAtMost, ASmallFileGetsABufferOfItsOwnSizeNotTheLimits)
{
    zav::test::ScopedDeviceRoot root;
    const QString path = root.path() + QStringLiteral("/small.xml");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("<a/>");
    out.close();
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = readAtMost(in, zav::viewer::kMaxXmlFileBytes);
    EXPECT_EQ(bytes, QByteArray("<a/>"));
    // The buffer follows the file's size, so a four-byte file must not be given a buffer as large
    // as the limit.
    EXPECT_LT(bytes.capacity(), 64 * 1024);
}

// A pipe has no size: it is read in steps, up to the limit and one byte more.
TEST(ReadAtMost, AStreamWithoutASizeIsReadInSteps)
{
    for (const int size : {100, int(kLimit) * 2}) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        const QByteArray sent = pattern(size);
        ASSERT_EQ(write(ends[1], sent.constData(), size_t(size)), ssize_t(size));  // within the pipe's buffer
        close(ends[1]);
        QFile in;
        ASSERT_TRUE(in.open(ends[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
        EXPECT_EQ(readAtMost(in, kLimit), sent.left(int(qMin<qint64>(size, kLimit + 1)))) << size << " bytes";
    }
}

}  // namespace
