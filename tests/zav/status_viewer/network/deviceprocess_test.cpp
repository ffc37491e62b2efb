/*
 * Checks DeviceProcess, which runs a Command in one of two ways: it takes the scripted answer of
 * the command runner installed by ScopedCommandRunner, or it starts a real child process for
 * programs that RecordingRunner::allowReal names. Either way the end is reported through
 * finished(exitCode, ExitStatus) from the event loop, never inside start(). Each test therefore
 * calls start(), waits on a QSignalSpy, and only then reads takeOutput() and isRunning(). stop()
 * ends a run without any report, and setOwnerOnlyFiles changes only the started child's file mask.
 */
#include "network/deviceprocess.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

#include <sys/stat.h>

using zav::platform::Command;
using zav::platform::CommandResult;
using zav::platform::DesktopRunner;
using zav::platform::RecordingRunner;
using zav::platform::ScopedCommandRunner;

namespace {

// Returns the permission bits of path masked with 07777, or -1 when stat fails. For example, a
// file touched under umask 022 gives 0644.
int fileMode(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 07777);
}


// Builds a CommandResult the way a runner returns it; the "not startable" case passes started
// false.
CommandResult answer(bool started, int exitCode, std::string output = {})
{
    CommandResult result;
    result.started = started;
    result.exitCode = exitCode;
    result.output = std::move(output);
    return result;
}

}  // namespace

TEST(DeviceProcess, AnswersFromTheRunnerForProgramsThatMayNotRun)
{
    struct Case {
        const char* name;
        CommandResult answer;
        int exitCode;
        QProcess::ExitStatus status;
    };
    // Expected mapping: a started answer with an exit code of 0 or more becomes NormalExit with
    // that code. Exit code -1 or started false becomes CrashExit with -1.
    const Case kCases[] = {
        {"success with output", answer(true, 0, "lease obtained\n"), 0, QProcess::NormalExit},
        {"exit code 1", answer(true, 1), 1, QProcess::NormalExit},
        {"timed out", answer(true, -1), -1, QProcess::CrashExit},
        {"not startable", answer(false, -1), -1, QProcess::CrashExit},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        auto recorder = std::make_shared<RecordingRunner>();
        recorder->script("udhcpc", c.answer);
        ScopedCommandRunner scope(recorder);

        DeviceProcess process;
        QSignalSpy finished(&process, &DeviceProcess::finished);
        // The interface argument carries shell syntax, yet the recorder must receive it as one
        // intact element, so no shell split or ran it.
        const Command command{"udhcpc", {"-i", "eth0; reboot", "-n"}};
        ASSERT_TRUE(process.start(command));
        EXPECT_TRUE(process.isRunning());
        // Answered by the runner, so no child process exists.
        EXPECT_FALSE(process.isReal());
        EXPECT_TRUE(finished.isEmpty()) << "the answer comes from the event loop";
        ASSERT_TRUE(finished.wait(zav::test::kEventWaitMs));
        EXPECT_EQ(finished.at(0).at(0).toInt(), c.exitCode);
        EXPECT_EQ(finished.at(0).at(1).value<QProcess::ExitStatus>(), c.status);
        EXPECT_EQ(process.takeOutput(), QByteArray::fromStdString(c.answer.output));
        EXPECT_FALSE(process.isRunning());
        EXPECT_EQ(recorder->commands(), std::vector<Command>{command});
    }
}

// DesktopRunner reports a device program such as wpa_supplicant as exit code 0 without launching
// it.
TEST(DeviceProcess, DesktopRunnerReportsADeviceProgramAsFinishedWithoutRunningIt)
{
    ScopedCommandRunner scope(std::make_shared<DesktopRunner>());
    DeviceProcess process;
    QSignalSpy finished(&process, &DeviceProcess::finished);
    ASSERT_TRUE(process.start({"wpa_supplicant", {"-B", "-i", "wlan0"}}));
    EXPECT_FALSE(process.isReal());
    ASSERT_TRUE(finished.wait(zav::test::kEventWaitMs));
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
}

TEST(DeviceProcess, RunsAllowedProgramsWithWholeArguments)
{
    auto recorder = std::make_shared<RecordingRunner>();
    recorder->allowReal("printf");
    ScopedCommandRunner scope(recorder);

    DeviceProcess process;
    QSignalSpy finished(&process, &DeviceProcess::finished);
    // Arguments with spaces and "$(reboot)" reach printf as whole argv entries. The output "<a
    // b><$(reboot)>" shows no word splitting or substitution.
    ASSERT_TRUE(process.start({"printf", {"<%s>", "a b", "$(reboot)"}}));
    EXPECT_TRUE(process.isReal());
    // While the first program runs, a second start is refused, and the first still finishes with
    // its own output.
    EXPECT_FALSE(process.start({"printf", {"second"}})) << "one program at a time";
    ASSERT_TRUE(finished.wait(zav::test::kEventWaitMs));
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
    EXPECT_EQ(finished.at(0).at(1).value<QProcess::ExitStatus>(), QProcess::NormalExit);
    EXPECT_EQ(process.takeOutput(), QByteArray("<a b><$(reboot)>"));
    EXPECT_TRUE(recorder->commands().empty()) << "a real program is not answered by the runner";
}

TEST(DeviceProcess, OwnerOnlyFilesChangeTheChildsFileMaskAlone)
{
    auto recorder = std::make_shared<RecordingRunner>();
    recorder->allowReal("touch");
    ScopedCommandRunner scope(recorder);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A mask of 022 removes group and other write, so a plain touch yields 0644; the old mask is
    // restored at the end.
    const mode_t previousMask = ::umask(S_IWGRP | S_IWOTH);

    struct Case {
        bool ownerOnly;
        const char* file;
        int mode;
    };
    // Owner-only expects 0600, so the child also lost group and other read. Without it the
    // inherited 0644 stays.
    const Case kCases[] = {{true, "keys.conf", 0600}, {false, "plain.conf", 0644}};
    DeviceProcess process;
    QSignalSpy finished(&process, &DeviceProcess::finished);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(c.file);
        // The same DeviceProcess is reused, so turning the flag off for the second case must take
        // effect and not carry over from the first.
        process.setOwnerOnlyFiles(c.ownerOnly);
        ASSERT_TRUE(process.start({"touch", {path.toStdString()}}));
        ASSERT_TRUE(finished.wait(zav::test::kEventWaitMs));
        EXPECT_EQ(finished.last().at(0).toInt(), 0);
        EXPECT_EQ(fileMode(path), c.mode);
        // This process's own mask is untouched.
        const mode_t mask = ::umask(S_IWGRP | S_IWOTH);
        EXPECT_EQ(mask, static_cast<mode_t>(S_IWGRP | S_IWOTH));
    }
    ::umask(previousMask);
}

TEST(DeviceProcess, ReportsExitCodesAndProgramsThatCannotStart)
{
    auto recorder = std::make_shared<RecordingRunner>();
    recorder->allowReal("sh");
    recorder->allowReal("/nonexistent/udhcpc");
    recorder->allowReal("no-such-program-on-path");
    ScopedCommandRunner scope(recorder);

    DeviceProcess process;
    QSignalSpy finished(&process, &DeviceProcess::finished);
    // sh's exit status 3 passes through unchanged as finished's exit code.
    ASSERT_TRUE(process.start({"sh", {"-c", "exit 3"}}));
    ASSERT_TRUE(finished.wait(zav::test::kEventWaitMs));
    EXPECT_EQ(finished.at(0).at(0).toInt(), 3);

    // A program path that does not exist is reported like a scripted unstartable answer: -1 with
    // CrashExit.
    ASSERT_TRUE(process.start({"/nonexistent/udhcpc", {}}));
    ASSERT_TRUE(finished.wait(zav::test::kEventWaitMs));
    EXPECT_EQ(finished.at(1).at(0).toInt(), -1);
    EXPECT_EQ(finished.at(1).at(1).value<QProcess::ExitStatus>(), QProcess::CrashExit);
    EXPECT_FALSE(process.isRunning());

    // A name missing from PATH still makes start() return true; the failure arrives later through
    // finished.
    ASSERT_TRUE(process.start({"no-such-program-on-path", {}}));
    EXPECT_EQ(finished.size(), 2) << "reported from the event loop, not from start()";
    ASSERT_TRUE(finished.wait(zav::test::kEventWaitMs));
    EXPECT_EQ(finished.at(2).at(0).toInt(), -1);
    EXPECT_EQ(finished.at(2).at(1).value<QProcess::ExitStatus>(), QProcess::CrashExit);
}

TEST(DeviceProcess, StopEndsTheProgramWithoutReportingIt)
{
    auto recorder = std::make_shared<RecordingRunner>();
    recorder->allowReal("sleep");
    ScopedCommandRunner scope(recorder);

    DeviceProcess process;
    QSignalSpy finished(&process, &DeviceProcess::finished);
    // sleep 600 would outlast every wait here, so isRunning being false right after stop() shows
    // the child was ended.
    ASSERT_TRUE(process.start({"sleep", {"600"}}));
    process.stop();
    EXPECT_FALSE(process.isRunning());
    // An answered program stopped before its answer is not reported either.
    recorder->script("udhcpc", answer(true, 0));
    ASSERT_TRUE(process.start({"udhcpc", {}}));
    process.stop();
    // After the event loop runs, the spy holds only sleep 0's report. This proves that neither
    // stopped program emitted finished.
    ASSERT_TRUE(process.start({"sleep", {"0"}}));
    ASSERT_TRUE(finished.wait(zav::test::kEventWaitMs));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
}
