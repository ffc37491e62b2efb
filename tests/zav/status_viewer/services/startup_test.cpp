/*
 * Tests how the program starts. The option parser is checked against getopt-style cases, giving
 * the action chosen and the illegal letters collected. The fatal-signal handler is tested in
 * forked children, one signal per child, for its stderr line and exit code. The headless command
 * is built from the program's path and an optional root, and bash splits each line into words to
 * show it runs as it is pasted. When ZAV_EXECUTABLE is defined, the built program itself is run
 * for -v, -h and an illegal letter.
 */
#include "services/startup.h"
#include "support/event_wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using Action = StartupOptions::Action;

TEST(StartupOptions, FollowsGetoptRules)
{
    struct Case {
        std::vector<const char*> args;
        Action action;
        std::vector<char> illegal;
    };
    // In these cases the first h or v decides the action, and later letters and words go unread.
    // Unknown letters before it are each collected in order: "-xq -v" gives Version with x and q.
    const Case cases[] = {
        {{}, Action::Run, {}},
        {{"-h"}, Action::Help, {}},
        {{"-v"}, Action::Version, {}},
        {{"-hv"}, Action::Help, {}},
        {{"-vh"}, Action::Version, {}},
        {{"-v", "-h"}, Action::Version, {}},
        {{"-x"}, Action::Run, {'x'}},
        {{"-xq", "-v"}, Action::Version, {'x', 'q'}},
        {{"-xvz"}, Action::Version, {'x'}},  // letters after the deciding one are not examined
        {{"file", "-v"}, Action::Run, {}},   // stops at the first non-option
        {{"-", "-h"}, Action::Run, {}},      // a lone dash is a non-option
        {{"--", "-h"}, Action::Run, {}},     // "--" ends the options
        {{"-x", "--", "-v"}, Action::Run, {'x'}},
    };
    for (const Case& c : cases) {
        // The parser skips argv[0] as getopt does, so a program name goes first and the case's
        // words follow it.
        std::vector<const char*> argv = {"zav"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const StartupOptions options = parseStartupOptions(int(argv.size()), argv.data());
        // Each word is followed by a blank, so a failure names its case; the empty case gives an
        // empty label.
        std::string label;
        for (const char* arg : c.args)
            label += std::string(arg) + " ";
        EXPECT_EQ(options.action, c.action) << label;
        EXPECT_EQ(options.illegalLetters, c.illegal) << label;
    }
}

TEST(StartupOptions, FatalSignalPrintsTheLineAndExitsWith255)
{
    // Each signal gets its own child, because the handler ends the process it runs in.
    for (int signal : {SIGSEGV, SIGABRT, SIGFPE, SIGILL}) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child's stderr is pointed at the pipe, so the handler's line reaches the parent.
            dup2(pipeFds[1], STDERR_FILENO);
            installFatalSignalHandlers();
            raise(signal);
            _exit(0);  // not reached
        }
        // The parent must close its copy of the write end, or read would never see end of file and
        // the loop would block after the child exits.
        close(pipeFds[1]);
        std::string output;
        char buffer[256];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
            output.append(buffer, size_t(n));
        close(pipeFds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // WIFEXITED holds only if the handler ended the child with an exit call instead of the
        // signal killing it; 255 is the status it must pass.
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << signal;
        EXPECT_EQ(WEXITSTATUS(status), 255);
        EXPECT_EQ(output, "##### zav_status_viewer signalHandler, signal : " + std::to_string(signal) + " #####\n");
    }
}

// The command for a run without a display names the checkout's script by
// its absolute path, found from the program's folder: above a tree inside the
// checkout, or through the CMakeCache.txt of a tree elsewhere.
TEST(StartupOptions, TheHeadlessCommandNamesTheScriptOfTheProgramsCheckout)
{
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    const QString base = top.path();
    // ASSERT_TRUE inside this void lambda returns only from the lambda, so a failed open is
    // reported and the test goes on.
    const auto makeFile = [](const QString& path, const QByteArray& bytes, bool executable) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        if (executable)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    };
    for (const QString& checkout : {QStringLiteral("/checkout"), QStringLiteral("/my checkout")})
        makeFile(base + checkout + QStringLiteral("/scripts/headless.sh"), "#!/bin/sh\n", true);
    // This script is not executable, so the checkout under /unbuilt does not count as the
    // program's own.
    makeFile(base + QStringLiteral("/unbuilt/scripts/headless.sh"), "not a program\n", false);
    // This cache names the /checkout folder as its home directory, so a program under /trees/x
    // finds that checkout's script.
    makeFile(base + QStringLiteral("/trees/x/CMakeCache.txt"),
             "# This is the CMakeCache file.\nCMAKE_HOME_DIRECTORY:INTERNAL=" + base.toUtf8() + "/checkout\n", false);
    struct Case {
        const char* name;
        QString program;
        QString command;  // with <top> for the temporary folder
    };
    // Only <top> is replaced in the expected command; <checkout> stays literal. It is the line
    // given when no runnable script is found, as for /unbuilt or a program outside any tree.
    const Case kCases[] = {
        {"a tree inside the checkout", "/checkout/build/zav/status_viewer/zav",
         "<top>/checkout/scripts/headless.sh <top>/checkout/build/zav/status_viewer/zav"},
        {"a tree elsewhere", "/trees/x/zav/status_viewer/zav",
         "<top>/checkout/scripts/headless.sh <top>/trees/x/zav/status_viewer/zav"},
        {"a blank in a folder's name", "/my checkout/build/zav/status_viewer/zav",
         "'<top>/my checkout/scripts/headless.sh' '<top>/my checkout/build/zav/status_viewer/zav'"},
        {"a script that cannot run", "/unbuilt/build/zav", "<checkout>/scripts/headless.sh <top>/unbuilt/build/zav"},
        {"a program copied out of its tree", "/copied/zav", "<checkout>/scripts/headless.sh <top>/copied/zav"},
    };
    for (const Case& c : kCases) {
        // The program itself is created, executable, before the command is built from its path.
        makeFile(base + c.program, "#!/bin/sh\n", true);
        const std::string command = headlessCommand((base + c.program).toStdString());
        EXPECT_EQ(command, QString(c.command).replace(QStringLiteral("<top>"), base).toStdString()) << c.name;
    }
}

// A program started on a root of its own gets a command that names the root
// first, quoted so that the line runs as it is pasted; on the default root
// the command names none.
TEST(StartupOptions, TheHeadlessCommandCarriesTheRootItWasGiven)
{
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    const QString script = top.filePath(QStringLiteral("checkout/scripts/headless.sh"));
    const QString program = top.filePath(QStringLiteral("checkout/build/zav/status_viewer/zav"));
    for (const QString& path : {script, program}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    struct Case {
        const char* name;
        const char* root;      // as the program was given it (absolute)
        const char* assigned;  // what the command sets ZAV_ROOT to, written for the shell
        const char* value;     // the value the shell reads from it
    };
    // Plain roots stay unquoted. Roots with blanks or shell characters are single-quoted, and an
    // inner quote becomes '\''. "/tmp/a/../root/" is cleaned to /tmp/root, and the default root,
    // given as "", adds no assignment.
    const Case kCases[] = {
        {"the default root", "", "", ""},
        {"a root", "/srv/zav/root", "ZAV_ROOT=/srv/zav/root", "/srv/zav/root"},
        {"a blank in the root", "/home/me/my root", "ZAV_ROOT='/home/me/my root'", "/home/me/my root"},
        {"a quote in the root", "/home/me/zav's root", R"(ZAV_ROOT='/home/me/zav'\''s root')", "/home/me/zav's root"},
        {"what the shell would expand", "/tmp/$HOME `id` *", "ZAV_ROOT='/tmp/$HOME `id` *'", "/tmp/$HOME `id` *"},
        {"a root with dots and a slash at its end", "/tmp/a/../root/", "ZAV_ROOT=/tmp/root", "/tmp/root"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const QString command = QString::fromStdString(headlessCommand(program.toStdString(), c.root));
        const QString rest = script + QLatin1Char(' ') + program;
        EXPECT_EQ(command.toStdString(),
                  (*c.assigned ? QLatin1String(c.assigned) + QLatin1Char(' ') + rest : rest).toStdString());
        // The words the shell makes of the line, as it would run it.
        QProcess shell;
        // bash gets the command as $1, with "words" as $0. It evals "set -- $1" and prints each
        // word ending in a NUL, so the test sees the split and expanded words without running the
        // command.
        shell.start(QStringLiteral("bash"),
                    {QStringLiteral("-c"), QStringLiteral("eval \"set -- $1\"; printf '%s\\0' \"$@\""),
                     QStringLiteral("words"), command});
        ASSERT_TRUE(shell.waitForFinished(zav::test::kEventWaitMs));
        QStringList words;
        for (const QByteArray& word : shell.readAllStandardOutput().split('\0'))
            words << QString::fromUtf8(word);
        // Splitting on NUL leaves an empty piece after the final terminator.
        words.removeLast();  // after the last NUL
        QStringList expected{script, program};
        if (*c.value)
            expected.prepend(QStringLiteral("ZAV_ROOT=") + QString::fromUtf8(c.value));
        EXPECT_EQ(words.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
    }
}

#ifdef ZAV_EXECUTABLE
namespace {

// The exit code and the full text of both streams of one run of the built program.
struct ZavRun {
    int exitCode;
    QString out;
    QString err;
};

ZavRun runZav(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral(ZAV_EXECUTABLE), args);
    // A run that does not finish in time is only reported, and whatever was read so far is
    // returned.
    EXPECT_TRUE(process.waitForFinished(zav::test::kEventWaitMs));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

}  // namespace

TEST(ZavExecutable, VersionPrintsTheBannerOnceAndExits)
{
    const ZavRun run = runZav({QStringLiteral("-v")});
    EXPECT_EQ(run.exitCode, 0);
    // The banner is a blank line, then "zav, r. " and a date like "Mar  1 2026" with a
    // space-padded day, then an hh:mm:ss time, with nothing after the newline.
    const QRegularExpression banner(
        QStringLiteral("^\nzav, r\\. [A-Z][a-z]{2} [ 123]\\d \\d{4} \\d\\d:\\d\\d:\\d\\d\n$"));
    EXPECT_TRUE(banner.match(run.out).hasMatch()) << run.out.toStdString();
}

TEST(ZavExecutable, HelpPrintsFourLinesAndExits)
{
    const ZavRun run = runZav({QStringLiteral("-h")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.isEmpty());
    // Help goes to stderr, so stdout must stay empty.
    EXPECT_EQ(run.err, QStringLiteral("Usage: target [Options]\n\nOptions:\n\n"
                                      "  -h                   Display this information\n\n"
                                      "  -v                   Display binary version information\n\n"));
}

TEST(ZavExecutable, IllegalLetterIsReportedAndIgnored)
{
    // x is reported on stdout as illegal and skipped, then h decides, so help is printed and v
    // goes unread.
    const ZavRun run = runZav({QStringLiteral("-xhv")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, QStringLiteral("illegal option -- x\n"));
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("Usage: target [Options]")));
}
#endif
