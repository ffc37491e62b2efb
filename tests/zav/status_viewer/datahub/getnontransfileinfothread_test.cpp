// The not-yet-sent file counter: one listing of a real folder, and the
// thread's start, stop and quick restart.

#include "datahub/getnontransfileinfothread.h"
#include "support/event_wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The file appears whole: it is made under a hidden name (never counted) and
// then renamed, so a scan running meanwhile never sees it still empty.
void writeFile(const QString& path, qint64 size)
{
    const QFileInfo target(path);
    const QString aside = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".part");
    QFile file(aside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << aside.toStdString();
    ASSERT_TRUE(file.resize(size));
    file.close();
    ASSERT_TRUE(QFile::rename(aside, path)) << path.toStdString();
}

TEST(NonTransFileCount, CountsRegularFilesOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(GetNonTransFileInfoThread::countFolder(dir.path()).count, 0);
    EXPECT_EQ(GetNonTransFileInfoThread::countFolder(dir.filePath(QStringLiteral("missing"))).count, 0);

    writeFile(dir.filePath(QStringLiteral("one.dat")), 1048575);
    NonTransFileTotals totals = GetNonTransFileInfoThread::countFolder(dir.path());
    EXPECT_EQ(totals.count, 1);
    EXPECT_EQ(totals.mebibytes, 0u);

    QFile::remove(dir.filePath(QStringLiteral("one.dat")));
    for (const char* name : {"a.dat", "b.dat", "c.dat"})
        writeFile(dir.filePath(QLatin1String(name)), 700 * 1024);
    // Not counted: a subfolder and its files, a hidden file. Counted: a link to a file.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    writeFile(dir.filePath(QStringLiteral("sub/inner.dat")), 4 * 1048576);
    writeFile(dir.filePath(QStringLiteral(".hidden")), 4 * 1048576);
    totals = GetNonTransFileInfoThread::countFolder(dir.path());
    EXPECT_EQ(totals.count, 3);
    EXPECT_EQ(totals.mebibytes, 2u);  // 2,150,400 bytes
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("a.dat")), dir.filePath(QStringLiteral("link.dat"))));
    totals = GetNonTransFileInfoThread::countFolder(dir.path());
    EXPECT_EQ(totals.count, 4);
    EXPECT_EQ(totals.mebibytes, 2u);  // 2,867,200 bytes
}

TEST(NonTransFileCounter, StopKeepsTheValuesAndAQuickRestartKeepsCounting)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    GetNonTransFileInfoThread counter(dir.path(), nullptr);
    writeFile(dir.filePath(QStringLiteral("a.dat")), 2 * 1048576);
    counter.startCounting();
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.getNonTransCount() == 1; }, zav::test::kEventWaitMs));
    EXPECT_EQ(counter.getNonTransSize(), 2u);

    // Stop and start again at once, many times: it always ends up running.
    for (int i = 0; i < 20; ++i) {
        counter.stop();
        if (i % 2)
            QTest::qWait(1);
        counter.startCounting();
        EXPECT_TRUE(counter.isRunning()) << i;
    }
    writeFile(dir.filePath(QStringLiteral("b.dat")), 1048576);
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.getNonTransCount() == 2; }, zav::test::kEventWaitMs));
    EXPECT_TRUE(counter.isRunning());

    counter.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.isFinished(); }, zav::test::kEventWaitMs));
    // The thread has ended: a file written now is never counted, however
    // long the test looks.
    constexpr int kLookAfterTheEndMs = 50;
    writeFile(dir.filePath(QStringLiteral("c.dat")), 1048576);
    QTest::qWait(kLookAfterTheEndMs);
    EXPECT_EQ(counter.getNonTransCount(), 2);
    EXPECT_EQ(counter.getNonTransSize(), 3u);
}

}  // namespace
