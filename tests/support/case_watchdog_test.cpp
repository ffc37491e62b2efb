// The test main's watchdog: a case that outruns ZAV_TEST_CASE_TIMEOUT ends
// its program with a line naming it, within its own limit, and a program
// whose cases end in time is not stopped.
#include "support/event_wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <thread>

namespace {

// Run only by the test below, in a program of its own: it outruns a limit
// of 1 s (or ends in time when told to).
TEST(CaseWatchdogHelper, DISABLED_SleepsForAWhile)
{
    const int ms = qEnvironmentVariableIntValue("ZAV_WATCHDOG_HELPER_SLEEP_MS");
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

struct HelperRun {
    int exitCode;
    QProcess::ExitStatus status;
    QByteArray output;
};

HelperRun runHelper(int limitSeconds, int sleepMs)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZAV_TEST_CASE_TIMEOUT"), QString::number(limitSeconds));
    environment.insert(QStringLiteral("ZAV_WATCHDOG_HELPER_SLEEP_MS"), QString::number(sleepMs));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=CaseWatchdogHelper.*"),
                                                            QStringLiteral("--gtest_also_run_disabled_tests")});
    EXPECT_TRUE(program.waitForFinished(zav::test::kEventWaitMs));
    return {program.exitCode(), program.exitStatus(), program.readAll()};
}

TEST(CaseWatchdog, ACaseThatOutrunsItsLimitEndsItsProgramWithItsName)
{
    // Ten minutes of sleep against a limit of one second.
    const HelperRun run = runHelper(1, 600000);
    EXPECT_EQ(run.status, QProcess::CrashExit) << run.output.toStdString();
    EXPECT_TRUE(
        run.output.contains("CaseWatchdogHelper.DISABLED_SleepsForAWhile ran longer than its limit of 1 s "
                            "(ZAV_TEST_CASE_TIMEOUT): stopped"))
        << run.output.toStdString();
}

TEST(CaseWatchdog, ACaseThatEndsInTimeIsNotStopped)
{
    const HelperRun run = runHelper(60, 10);
    EXPECT_EQ(run.status, QProcess::NormalExit) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("ran longer than")) << run.output.toStdString();
}

}  // namespace
