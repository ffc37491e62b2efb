// The test main's watchdog and the keeper (case_keeper.cpp), as ctest meets
// them: a case that outruns ZAV_TEST_CASE_TIMEOUT ends its program with a
// line naming it, within its own limit, and what it started (a forked child,
// a program started with QProcess) ends with it, so that the program's
// output ends then too (ctest's verdict waits for that end) and no process
// is left behind; a program whose cases end in time is not stopped, and what
// one of them left running is ended and named.
#include "support/event_wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The helper cases: each runs only in a program of its own that the test
// below starts, and sleeps for ZAV_WATCHDOG_HELPER_SLEEP_MS after what it
// does. A process it starts is told on a line of its own, "started <pid>".
void sleepAsTold()
{
    const int ms = qEnvironmentVariableIntValue("ZAV_WATCHDOG_HELPER_SLEEP_MS");
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void tellStarted(qint64 pid)
{
    std::printf("started %lld\n", static_cast<long long>(pid));
    std::fflush(stdout);
}

// A child that holds the output it was given until it is killed, as a hung
// one does.
pid_t forkAHungChild()
{
    const pid_t child = ::fork();
    if (child == 0)
        for (;;)
            ::pause();
    return child;
}

TEST(CaseWatchdogHelper, DISABLED_SleepsForAWhile)
{
    sleepAsTold();
}

TEST(CaseWatchdogHelper, DISABLED_ForksAChildThatHangs)
{
    const pid_t child = forkAHungChild();
    ASSERT_GT(child, 0);
    tellStarted(child);
    sleepAsTold();
}

TEST(CaseWatchdogHelper, DISABLED_StartsAProgramThatHangs)
{
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);  // it holds the output too
    program.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(program.waitForStarted(zav::test::kEventWaitMs));
    tellStarted(program.processId());
    sleepAsTold();
}

TEST(CaseWatchdogHelper, DISABLED_LeavesAChildRunning)
{
    const pid_t child = forkAHungChild();
    ASSERT_GT(child, 0);
    tellStarted(child);
}

// One run of a helper case, started as ctest starts a test program: below
// the keeper (built beside this program), with standard output and error in
// one pipe, which is read to its end; that end comes when every process that
// holds the pipe has closed it (ctest's verdict waits for it too).
class HelperRun {
public:
    HelperRun(const char* helper, int limitSeconds, int sleepMs)
    {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
        std::string keeper =
            (QCoreApplication::applicationDirPath() + QStringLiteral("/zav_case_keeper")).toStdString();
        std::string program = QCoreApplication::applicationFilePath().toStdString();
        std::string filter = std::string("--gtest_filter=CaseWatchdogHelper.") + helper;
        std::string alsoDisabled = "--gtest_also_run_disabled_tests";
        std::vector<char*> argv{keeper.data(), program.data(), filter.data(), alsoDisabled.data(), nullptr};
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZAV_TEST_CASE_TIMEOUT"), QString::number(limitSeconds));
        environment.insert(QStringLiteral("ZAV_WATCHDOG_HELPER_SLEEP_MS"), QString::number(sleepMs));
        std::vector<std::string> entries;
        for (const QString& entry : environment.toStringList())
            entries.push_back(entry.toStdString());
        std::vector<char*> envp;
        for (std::string& entry : entries)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        if (posix_spawn(&m_pid, keeper.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        m_output = pipeFds[0];
        m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(zav::test::kEventWaitMs);
    }

    ~HelperRun()
    {
        if (m_output >= 0)
            ::close(m_output);
    }

    HelperRun(const HelperRun&) = delete;
    HelperRun& operator=(const HelperRun&) = delete;

    // Reads the output to its end, for as long as a wait may take from the
    // program's start (and what it holds by then, after), and waits for the
    // program.
    void finish()
    {
        char buffer[4096];
        while (m_pid > 0 && !m_outputEnded) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline -
                                                                                    std::chrono::steady_clock::now());
            pollfd output{m_output, POLLIN, 0};
            const int ready = ::poll(&output, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                break;
            const ssize_t n = ::read(m_output, buffer, sizeof buffer);
            if (n > 0)
                m_text.append(buffer, static_cast<int>(n));
            else if (n == 0)
                m_outputEnded = true;
            else if (errno != EINTR)
                break;
        }
        if (m_pid > 0) {
            if (!m_outputEnded)
                ::kill(m_pid, SIGKILL);
            while (::waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) {
            }
        }
    }

    bool started() const { return m_pid > 0; }
    bool outputEnded() const { return m_outputEnded; }
    int status() const { return m_status; }
    const QByteArray& output() const { return m_text; }

    // The processes the helper told it started.
    QList<pid_t> startedProcesses() const
    {
        QList<pid_t> pids;
        static const QRegularExpression kStarted(QStringLiteral("^started (\\d+)$"),
                                                 QRegularExpression::MultilineOption);
        QRegularExpressionMatchIterator it = kStarted.globalMatch(QString::fromUtf8(m_text));
        while (it.hasNext())
            pids.append(static_cast<pid_t>(it.next().captured(1).toLongLong()));
        return pids;
    }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_outputEnded = false;
    int m_status = 0;
    QByteArray m_text;
};

bool running(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

TEST(CaseWatchdog, ACaseThatOutrunsItsLimitEndsItsProgramAndWhatItStarted)
{
    struct Case {
        const char* name;
        const char* helper;
        int limitSeconds;
        int sleepMs;
        bool stopped;    // by the watchdog, else ended in time
        bool startsOne;  // a process the keeper is to end
    };
    // Ten minutes of sleep against a limit of one second; ten milliseconds
    // (or none) against one of a minute end in time.
    const Case kCases[] = {
        {"a case that outruns its limit", "DISABLED_SleepsForAWhile", 1, 600000, true, false},
        {"a case that ends in time", "DISABLED_SleepsForAWhile", 60, 10, false, false},
        {"a case whose forked child hangs", "DISABLED_ForksAChildThatHangs", 1, 600000, true, true},
        {"a case whose program hangs", "DISABLED_StartsAProgramThatHangs", 1, 600000, true, true},
        {"a case that ends in time and leaves a child running", "DISABLED_LeavesAChildRunning", 60, 0, false, true},
    };
    // The helpers run side by side: each waits out its limit at the same time.
    std::vector<std::unique_ptr<HelperRun>> runs;
    for (const Case& c : kCases)
        runs.push_back(std::make_unique<HelperRun>(c.helper, c.limitSeconds, c.sleepMs));
    for (size_t i = 0; i < runs.size(); ++i) {
        const Case& c = kCases[i];
        HelperRun& run = *runs[i];
        run.finish();
        const std::string output = run.output().toStdString();
        ASSERT_TRUE(run.started()) << c.name;
        EXPECT_TRUE(run.outputEnded()) << c.name << ": a process held the program's output\n" << output;
        const std::string line = std::string("CaseWatchdogHelper.") + c.helper +
                                 " ran longer than its limit of 1 s (ZAV_TEST_CASE_TIMEOUT): stopped";
        EXPECT_EQ(run.output().contains(line.c_str()), c.stopped) << c.name << '\n' << output;
        if (c.stopped)
            EXPECT_TRUE(WIFSIGNALED(run.status()) && WTERMSIG(run.status()) == SIGABRT) << c.name << '\n' << output;
        else
            EXPECT_TRUE(WIFEXITED(run.status()) && WEXITSTATUS(run.status()) == 0) << c.name << '\n' << output;
        const QList<pid_t> started = run.startedProcesses();
        EXPECT_EQ(started.size(), c.startsOne ? 1 : 0) << c.name << '\n' << output;
        for (pid_t pid : started) {
            EXPECT_FALSE(running(pid)) << c.name << ": process " << pid << " was left running";
            EXPECT_TRUE(run.output().contains(": ended what the cases left running: " + QByteArray::number(pid)))
                << c.name << '\n'
                << output;
            if (running(pid))
                ::kill(pid, SIGKILL);  // not left behind by this test either
        }
    }
}

}  // namespace
