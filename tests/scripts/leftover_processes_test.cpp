// scripts/leftover-processes.sh: the processes started with a tree's name in
// their environment (ZAV_TEST_TREE, as ctest starts the test programs) are
// listed and, with --end, ended; those of another tree are not.
#include "support/event_wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace {

struct ScriptRun {
    int exitCode;
    QString output;
};

ScriptRun runScript(const QStringList& args)
{
    QProcess script;
    script.start(QStringLiteral(ZAV_SOURCE_DIR "/scripts/leftover-processes.sh"), args);
    EXPECT_TRUE(script.waitForFinished(zav::test::kEventWaitMs));
    return {script.exitCode(), QString::fromUtf8(script.readAllStandardOutput() + script.readAllStandardError())};
}

// The program of the processes below, as their command line names it.
QString sleepProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("sleep"));
}

// A process that runs until it is ended, started with ZAV_TEST_TREE=tree.
std::unique_ptr<QProcess> startMarked(const QString& tree)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZAV_TEST_TREE"), tree);
    process->setProcessEnvironment(environment);
    process->start(sleepProgram(), {QStringLiteral("600")});
    EXPECT_TRUE(process->waitForStarted(zav::test::kEventWaitMs));
    return process;
}

TEST(LeftoverProcesses, ListsAndEndsWhatATreesRunLeftAndNothingElse)
{
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    const QString tree = top.filePath(QStringLiteral("tree"));
    const QString other = top.filePath(QStringLiteral("other"));
    const QString link = top.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QDir().mkpath(tree) && QDir().mkpath(other));
    ASSERT_TRUE(QFile::link(tree, link));

    // Nothing of the tree runs yet.
    ScriptRun run = runScript({tree});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(run.output.toStdString(), "");

    const std::unique_ptr<QProcess> left = startMarked(tree);
    const std::unique_ptr<QProcess> others = startMarked(other);
    const std::string leftLine = QStringLiteral("%1 %2 600\n").arg(left->processId()).arg(sleepProgram()).toStdString();
    const QString othersPid = QString::number(others->processId());
    struct Case {
        const char* name;
        QString tree;
    };
    const Case kCases[] = {
        {"the tree as its path", tree},
        {"the tree through a link", link},
    };
    for (const Case& c : kCases) {
        run = runScript({c.tree});
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_EQ(run.output.toStdString(), leftLine) << c.name;
        EXPECT_FALSE(run.output.contains(othersPid)) << c.name;
    }

    run = runScript({tree, QStringLiteral("--end")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output.toStdString(), leftLine);
    EXPECT_TRUE(left->waitForFinished(zav::test::kEventWaitMs)) << "--end left it running";
    EXPECT_EQ(others->state(), QProcess::Running) << "--end ended another tree's process";
    run = runScript({tree});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    others->kill();
    others->waitForFinished(zav::test::kEventWaitMs);
}

}  // namespace
