// kivoLoadInfo.xml: first start, round trip (checked by xmllint, an
// independent parser), damaged files kept aside, out-of-range values, and
// the stored settings element replaced in place.

#include "gui/power/loadsettingsfile.h"
#include "support/event_wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <optional>

namespace {

QString readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The file is truncated on open, so a shorter text fully replaces whatever an earlier case left
// behind. An ASSERT_TRUE inside this void helper returns only from the helper, not from the
// calling test.
void writeAll(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// xmllint's verdict and its XPath answer, or "" when it fails.
QString xpath(const QString& path, const QString& expression)
{
    // xmllint gets the file path as its last argument. The test waits up to
    // zav::test::kEventWaitMs for it, then trims its stdout so answers compare directly with
    // strings such as "3".
    QProcess lint;
    lint.start(QStringLiteral("/usr/bin/xmllint"), {QStringLiteral("--xpath"), expression, path});
    lint.waitForFinished(zav::test::kEventWaitMs);
    // An abnormal end or a non-zero exit yields an empty string, which never equals the numbers
    // the tests expect. A file that xmllint cannot read therefore fails the comparison instead of
    // slipping through.
    if (lint.exitStatus() != QProcess::NormalExit || lint.exitCode() != 0)
        return QString();
    return QString::fromUtf8(lint.readAllStandardOutput()).trimmed();
}

// Every field except type is set as a string, because that is how the settings table holds them.
// The name is always "load".
PowerLoadSetting entry(const char* id, const char* index, const char* cycle, const char* on, int type)
{
    PowerLoadSetting e;
    e.name = QStringLiteral("load");
    e.id = QLatin1String(id);
    e.index = QLatin1String(index);
    e.cycle = QLatin1String(cycle);
    e.on = QLatin1String(on);
    e.type = type;
    return e;
}

class LoadSettingsFile : public ::testing::Test {
protected:
    // The temporary directory makes every test start without the settings file. Entries 0 and 1
    // share id 4096 with indexes "0" and "1". Entry 1 is off (on "0") with cycle "3", which the
    // round trip relies on. The all-loads slot is set to index "0", cycle "1", on "1".
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QLatin1String(powerload::kFileName));
        table.entries[0] = entry("4096", "0", "2", "1", 0);
        table.entries[1] = entry("4096", "1", "3", "0", 2);
        table.entries[2] = entry("8192", "0", "1", "1", 1);
        table.count = 3;
        table.allLoads().index = QStringLiteral("0");
        table.allLoads().cycle = QStringLiteral("1");
        table.allLoads().on = QStringLiteral("1");
    }

    QTemporaryDir dir;
    QString path;
    PowerLoadSettingsTable table;
};

TEST_F(LoadSettingsFile, FirstStartCreatesTheRootThenTheFirstSaveAddsTheSettings)
{
    // The read starts from a copy of the fixture, so any value a failed read disturbed would show.
    PowerLoadSettingsTable read = table;
    // A missing file makes the read fail but leaves a file with only an empty root, hence the
    // element count of "0".
    EXPECT_FALSE(powerload::readLoadSettings(path, read));
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(xpath(path, QStringLiteral("count(/kivoLoadInfo/*)")), QStringLiteral("0"));

    // XPath counts from 1, so loadSignal[2] is entry 1 with type 2. AllOn carries allLoads().on,
    // which is "1".
    ASSERT_TRUE(powerload::writeLoadSettings(path, table));
    EXPECT_EQ(xpath(path, QStringLiteral("count(/kivoLoadInfo/kivoLoadInfo/loadSignal)")), QStringLiteral("3"));
    EXPECT_EQ(xpath(path, QStringLiteral("string(/kivoLoadInfo/kivoLoadInfo/@AllOn)")), QStringLiteral("1"));
    EXPECT_EQ(xpath(path, QStringLiteral("string(/kivoLoadInfo/kivoLoadInfo/loadSignal[2]/@type)")),
              QStringLiteral("2"));
    // The pattern accepts either quote style and is anchored, so nothing may come before the
    // declaration.
    const QRegularExpression declaration(
        QStringLiteral("^<\\?xml version=['\"]1\\.0['\"] encoding=['\"]UTF-8['\"]\\?>"));
    EXPECT_TRUE(declaration.match(readAll(path)).hasMatch()) << qPrintable(readAll(path));
    // Written atomically: nothing is left beside the file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QLatin1String(powerload::kFileName)});
}

TEST_F(LoadSettingsFile, RoundTripKeepsEverythingButTheCycleOfUnmeasuredLoads)
{
    // The layout file is created first because writeLoadSettings returns false for a missing file.
    ASSERT_TRUE(powerload::createLayoutFile(path));
    ASSERT_TRUE(powerload::writeLoadSettings(path, table));
    ASSERT_TRUE(powerload::writeLoadSettings(path, table));  // a second save replaces, not adds
    EXPECT_EQ(xpath(path, QStringLiteral("count(//loadSignal)")), QStringLiteral("3"));

    // A fresh table reads only as many entries as its count asks for, so the count is set to 3
    // before the read.
    PowerLoadSettingsTable read;
    read.count = 3;
    ASSERT_TRUE(powerload::readLoadSettings(path, read));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.entries[i].id, table.entries[i].id);
        EXPECT_EQ(read.entries[i].index, table.entries[i].index);
        EXPECT_EQ(read.entries[i].on, table.entries[i].on);
        EXPECT_EQ(read.entries[i].type, table.entries[i].type);
    }
    // Entry 0 is on and keeps cycle "2". Entry 1 was stored with cycle "3" but on "0", and it
    // reads back with cycle "0".
    EXPECT_EQ(read.entries[0].cycle, QStringLiteral("2"));
    EXPECT_EQ(read.entries[1].cycle, QStringLiteral("0"));  // stored "3" with on "0"
    EXPECT_EQ(read.allLoads().index, QStringLiteral("0"));
    EXPECT_EQ(read.allLoads().cycle, QStringLiteral("1"));
    EXPECT_EQ(read.allLoads().on, QStringLiteral("1"));
}

// A damaged file goes aside byte for byte (the user's settings may still be
// read from it), a fresh document takes its place, and the next save is
// stored.
TEST_F(LoadSettingsFile, DamagedFilesAreKeptBesideAndTheNextSaveIsStored)
{
    struct Case {
        const char* name;
        QByteArray text;
    };
    // The four cases are a truncated document, a different root, nesting 300 levels deep, and an
    // empty file.
    const Case cases[] = {
        {"not well-formed", "<?xml version=\"1.0\"?><kivoLoadInfo><kivoLoadInfo>"},
        {"another root", "<?xml version=\"1.0\"?><presetLayout/>"},
        {"nested past the limit",
         "<kivoLoadInfo>" + QByteArray("<a>").repeated(300) + QByteArray("</a>").repeated(300) + "</kivoLoadInfo>"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the fresh document that the previous case's save left at the path.
        writeAll(path, c.text);
        PowerLoadSettingsTable read = table;
        std::optional<QString> copy;
        EXPECT_FALSE(powerload::readLoadSettings(path, read, &copy));
        // A failed read must leave the entries as they were: entry 1 keeps the fixture's cycle.
        EXPECT_EQ(read.entries[1].cycle, table.entries[1].cycle);
        ASSERT_TRUE(copy.has_value());
        EXPECT_EQ(*copy, path + QStringLiteral(".bad"));
        QFile kept(*copy);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.text);
        // The copy is removed so the next case starts with no .bad file beside the settings.
        kept.remove();

        // After a failed read the fresh document already stands in place, so the save succeeds
        // without createLayoutFile.
        EXPECT_TRUE(powerload::writeLoadSettings(path, table));
        EXPECT_EQ(xpath(path, QStringLiteral("count(/kivoLoadInfo/kivoLoadInfo/loadSignal)")),
                  QString::number(table.count));
    }
    // A file that reads says nothing of a copy.
    std::optional<QString> copy;
    // After the loop the path holds the last case's saved document, so this read succeeds.
    PowerLoadSettingsTable read = table;
    EXPECT_TRUE(powerload::readLoadSettings(path, read, &copy));
    EXPECT_FALSE(copy.has_value());
}

TEST_F(LoadSettingsFile, IncompleteOrOutOfRangeLoadsKeepTheirEntries)
{
    // The settings element has allCheck but no AllOn attribute. Each of the first three loadSignal
    // elements carries one missing or out-of-range value. The fourth lies beyond the table's count
    // of 3.
    writeAll(path,
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kivoLoadInfo><kivoLoadInfo allCheck=\"1\">"
             "<loadSignal index=\"0\" id=\"4096\" on=\"1\" type=\"1\"/>"              // no cycle
             "<loadSignal index=\"1\" id=\"4096\" cycle=\"2\" on=\"1\" type=\"7\"/>"  // type 7
             "<loadSignal index=\"0\" id=\"8192\" cycle=\"9\" on=\"1\" type=\"0\"/>"  // cycle 9
             "<loadSignal index=\"5\" id=\"8192\" cycle=\"0\" on=\"1\" type=\"x\"/>"  // surplus
             "</kivoLoadInfo></kivoLoadInfo>\n");
    // Starting from the fixture shows each rejected value as the fixture's value kept unchanged.
    PowerLoadSettingsTable read = table;
    ASSERT_TRUE(powerload::readLoadSettings(path, read));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read.entries[i].cycle, table.entries[i].cycle);
        EXPECT_EQ(read.entries[i].type, table.entries[i].type);
    }
    // allCheck="1" is what the test expects in allLoads().index.
    EXPECT_EQ(read.allLoads().index, QStringLiteral("1"));
    EXPECT_TRUE(read.allLoads().on.isEmpty());  // a missing attribute reads as empty
}

TEST_F(LoadSettingsFile, SavingReplacesTheSettingsElementAndKeepsOtherContent)
{
    // The root holds a comment beside an old settings element with allCheck="1" and a single
    // loadSignal.
    writeAll(path,
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kivoLoadInfo><!-- kept -->"
             "<kivoLoadInfo allCheck=\"1\"><loadSignal index=\"0\" id=\"1\" cycle=\"0\" on=\"1\"/>"
             "</kivoLoadInfo></kivoLoadInfo>\n");
    ASSERT_TRUE(powerload::writeLoadSettings(path, table));
    EXPECT_TRUE(readAll(path).contains(QStringLiteral("<!-- kept -->")));
    // Exactly one settings element remains. Its allCheck is rewritten from the table's all-loads
    // index, "0".
    EXPECT_EQ(xpath(path, QStringLiteral("count(/kivoLoadInfo/kivoLoadInfo)")), QStringLiteral("1"));
    EXPECT_EQ(xpath(path, QStringLiteral("string(/kivoLoadInfo/kivoLoadInfo/@allCheck)")), QStringLiteral("0"));
}

TEST_F(LoadSettingsFile, AnEmptyPathOrAMissingFileIsNotWritten)
{
    // Unlike readLoadSettings, saving never creates the file: both calls fail and no file appears.
    EXPECT_FALSE(powerload::writeLoadSettings(QString(), table));
    EXPECT_FALSE(powerload::writeLoadSettings(path, table));
    EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
