// scripts/check-format.sh checks the C++ files a commit would hold: those git
// tracks and the new ones not added yet (so a new file fails here as it would
// in CI), not what .gitignore leaves out, and not a tracked file deleted from
// the working tree. Each case runs the script in a small repository of its
// own with the checkout's .clang-format.
#include "support/event_wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

constexpr char kFormatted[] = "int one();\n";
constexpr char kUnformatted[] = "int  one( );\n";

struct ScriptResult {
    int exitCode = -1;
    QString output;
};

ScriptResult run(const QString& folder, const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(zav::test::kEventWaitMs) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A repository with the script, the checkout's .clang-format and a
// .gitignore that leaves out build/.
class FormatCheckRepository {
public:
    FormatCheckRepository()
    {
        const QString root = m_folder.path();
        QDir().mkpath(root + QStringLiteral("/scripts"));
        m_ready = QFile::copy(QStringLiteral(ZAV_SOURCE_DIR "/scripts/check-format.sh"),
                              root + QStringLiteral("/scripts/check-format.sh")) &&
                  QFile::copy(QStringLiteral(ZAV_SOURCE_DIR "/.clang-format"),
                              root + QStringLiteral("/.clang-format")) &&
                  writeFile(root + QStringLiteral("/.gitignore"), "/build/\n") &&
                  git({QStringLiteral("init"), QStringLiteral("-q")});
    }

    bool ready() const { return m_ready; }
    QString path(const QString& name) const { return m_folder.filePath(name); }
    bool git(const QStringList& arguments) const
    {
        return run(m_folder.path(), QStringLiteral("git"), arguments).exitCode == 0;
    }
    ScriptResult check() const
    {
        return run(m_folder.path(), QStringLiteral("bash"), {QStringLiteral("scripts/check-format.sh")});
    }

private:
    QTemporaryDir m_folder;
    bool m_ready = false;
};

QString missingTool()
{
    for (const char* tool : {"git", "clang-format"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool);
    return QString();
}

// The files listed as not formatted.
QStringList listedFiles(const QString& output)
{
    QStringList files;
    for (const QString& line : output.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("  ")))
            files.append(line.trimmed());
    return files;
}

TEST(CheckFormat, NamesEveryUnformattedFileACommitWouldHold)
{
    const QString missing = missingTool();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed (scripts/install-deps.sh installs it)";
    FormatCheckRepository repository;
    ASSERT_TRUE(repository.ready());
    struct File {
        const char* path;
        bool formatted;
        bool added;   // given to git add
        bool listed;  // named by the check
    };
    const File files[] = {
        {"kept.cpp", true, true, false},     {"changed.cpp", false, true, true},
        {"src/new.cpp", false, false, true},  // new, not added yet: CI would see it after the commit
        {"src/new.h", false, false, true},   {"build/generated.cpp", false, false, false},  // ignored
    };
    QStringList expected;
    for (const File& file : files) {
        const QString path = QString::fromLatin1(file.path);
        ASSERT_TRUE(writeFile(repository.path(path), file.formatted ? kFormatted : kUnformatted)) << file.path;
        if (file.added) {
            ASSERT_TRUE(repository.git({QStringLiteral("add"), path})) << file.path;
        }
        if (file.listed)
            expected.append(path);
    }
    const ScriptResult result = repository.check();
    EXPECT_EQ(result.exitCode, 1) << result.output.toStdString();
    QStringList listed = listedFiles(result.output);
    listed.sort();
    expected.sort();
    EXPECT_EQ(listed.join(QLatin1Char(' ')).toStdString(), expected.join(QLatin1Char(' ')).toStdString())
        << result.output.toStdString();
}

// A file git tracks but that is deleted here (not committed yet) is not
// checked, and does not make the check fail.
TEST(CheckFormat, ATrackedFileDeletedHereIsNotChecked)
{
    const QString missing = missingTool();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed (scripts/install-deps.sh installs it)";
    FormatCheckRepository repository;
    ASSERT_TRUE(repository.ready());
    for (const char* name : {"kept.cpp", "gone.cpp"}) {
        ASSERT_TRUE(writeFile(repository.path(QString::fromLatin1(name)), kFormatted));
        ASSERT_TRUE(repository.git({QStringLiteral("add"), QString::fromLatin1(name)}));
    }
    ASSERT_TRUE(QFile::remove(repository.path(QStringLiteral("gone.cpp"))));
    const ScriptResult result = repository.check();
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    EXPECT_EQ(result.output.toStdString(), "");
}

}  // namespace
