/*
 * Tests how PingChecker turns ping exit results into a connected verdict and failure signals, how
 * it builds its ping command, and how enabling and disabling drive its timer. Most tests call
 * pingFinished() directly. One test lets the timer run pings through a RecordingRunner installed
 * for the test's scope, so no real ping runs. CustomBool is tested on its own, for signalling only
 * on real changes.
 */
#include "network/pingchecker.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <vector>

using zav::platform::Command;
using zav::platform::CommandResult;
using zav::platform::RecordingRunner;
using zav::platform::ScopedCommandRunner;

namespace {

// The loop below maps this to pingFinished(-1, QProcess::CrashExit), the way a process killed by a
// signal is reported.
constexpr int kCrash = -1000;  // a ping that ended by a signal

// What a checker reported, in order: "state:1", "state:0", "failed".
void record(PingChecker& checker, std::vector<std::string>* events)
{
    // Each event is appended through the captured pointer, so the vector must stay alive while the
    // checker can still emit.
    QObject::connect(&checker, &PingChecker::notifyPingState,
                     [events](bool connected) { events->push_back(connected ? "state:1" : "state:0"); });
    QObject::connect(&checker, &PingChecker::pingFailed, [events] { events->push_back("failed"); });
}

}  // namespace

TEST(PingChecker, ReportsVerdictChangesAndRepeatedFailures)
{
    struct Case {
        const char* name;
        std::vector<int> exitCodes;
        std::vector<std::string> expected;
        int failedCount;
    };
    // From these cases: a state signal comes only when the verdict flips, and the start counts as
    // disconnected, so early failures send no state:0. pingFailed comes on each failure once two
    // are in a row: {1,1,1} counts 1, 2, 3 and sends failed at 2 and 3. A success resets the count
    // to 0. A crash neither counts nor resets, so {1, crash, 1} ends at 2.
    const Case kCases[] = {
        {"never answers", {1, 1, 1}, {"failed", "failed"}, 3},
        {"success, failure, failure", {0, 1, 1}, {"state:1", "state:0", "failed"}, 2},
        {"success after failures", {1, 2, 0, 0}, {"failed", "state:1"}, 0},
        {"crash keeps the streak", {1, kCrash, 1}, {"failed"}, 2},
        {"crash alone changes nothing", {kCrash}, {}, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh checker per case, so counts and verdicts never carry over.
        PingChecker checker;
        std::vector<std::string> events;
        record(checker, &events);
        for (int code : c.exitCodes) {
            if (code == kCrash)
                checker.pingFinished(-1, QProcess::CrashExit);
            else
                checker.pingFinished(code, QProcess::NormalExit);
        }
        EXPECT_EQ(events, c.expected);
        EXPECT_EQ(checker.failedCount(), c.failedCount);
    }
}

TEST(PingChecker, BuildsItsCommandFromTheInterface)
{
    PingChecker checker;
    checker.setTargetHost(QStringLiteral("192.0.2.7"));
    checker.setIfaceName(QString());
    EXPECT_EQ(checker.label(), QStringLiteral("Default"));
    EXPECT_EQ(checker.pingCommand(), (Command{"ping", {"192.0.2.7", "-c", "5"}}));

    // The interface text, separator included, stays a single argument after -I. Naming an
    // interface also lowers the echo count from 5 to 2.
    checker.setIfaceName(QStringLiteral("eth0; reboot"));
    EXPECT_EQ(checker.label(), QStringLiteral("eth0; reboot"));
    EXPECT_EQ(checker.pingCommand(), (Command{"ping", {"-I", "eth0; reboot", "192.0.2.7", "-c", "2"}}));
    EXPECT_FALSE(checker.isActive()) << "naming the interface does not start the timer";
}

TEST(PingChecker, PingsThroughTheRunnerOneAtATime)
{
    auto recorder = std::make_shared<RecordingRunner>();
    CommandResult unreachable;
    unreachable.started = true;
    unreachable.exitCode = 1;
    recorder->script("ping", unreachable);
    ScopedCommandRunner scope(recorder);

    PingChecker checker;
    checker.sendPing();  // no command yet: only logged
    EXPECT_TRUE(recorder->commands().empty());

    checker.setIfaceName(QStringLiteral("eth0"));
    checker.setInterval(1);
    checker.setEnabled(true);
    checker.setEnabled(true);  // restarts the timer, pings nothing at once
    EXPECT_TRUE(checker.isActive());
    EXPECT_TRUE(recorder->commands().empty());

    QSignalSpy failed(&checker, &PingChecker::pingFailed);
    // pingFailed needs two failures in a row, so reaching it proves that at least two timer-driven
    // pings ran, each answered with the scripted exit code 1.
    ASSERT_TRUE(failed.wait(zav::test::kEventWaitMs));
    checker.setEnabled(false);
    EXPECT_FALSE(checker.isActive());
    // Disabling resets the failure streak, even though every ping failed.
    EXPECT_EQ(checker.failedCount(), 0);
    const std::vector<Command> commands = recorder->commands();
    ASSERT_GE(commands.size(), 2u);
    // Every timer-driven ping ran exactly the command the checker reports.
    for (const Command& command : commands)
        EXPECT_EQ(command, checker.pingCommand());
}

TEST(PingChecker, DisablingDropsAConnectedVerdict)
{
    PingChecker checker;
    QSignalSpy state(&checker, &PingChecker::notifyPingState);
    // The success flips the verdict to connected and the first disable drops it back. The second
    // disable has nothing to change, hence exactly two signals.
    checker.pingFinished(0, QProcess::NormalExit);
    checker.setEnabled(false);
    checker.setEnabled(false);
    ASSERT_EQ(state.size(), 2);
    EXPECT_TRUE(state.at(0).at(0).toBool());
    EXPECT_FALSE(state.at(1).at(0).toBool());
}

TEST(CustomBool, SignalsOnlyRealChanges)
{
    CustomBool flag;
    QSignalSpy changed(&flag, &CustomBool::valueChanged);
    // Starting from false, only the steps false→true and true→false are changes, so five calls
    // give two signals.
    for (bool value : {false, true, true, false, false})
        flag.setValue(value);
    ASSERT_EQ(changed.size(), 2);
    EXPECT_TRUE(changed.at(0).at(0).toBool());
    EXPECT_FALSE(changed.at(1).at(0).toBool());
}
