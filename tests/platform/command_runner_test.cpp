/*
 * Checks the command runners. SystemRunner starts a program straight from its argv, with no shell,
 * and reports its output, its exit code, a failed start or a timeout. DesktopRunner runs only
 * commands it deems harmless; any other command is answered as a success without being run.
 * RecordingRunner keeps each Command in the order it is run and answers from its script, running
 * for real only the programs it is allowed. ScopedCommandRunner sets the runner behind
 * CommandRunner::instance() for its scope, and Command::toString gives the text that is logged.
 */
#include "platform/command_runner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

using zav::platform::Command;
using zav::platform::CommandResult;
using zav::platform::CommandRunner;
using zav::platform::DesktopRunner;
using zav::platform::RecordingRunner;
using zav::platform::ScopedCommandRunner;
using zav::platform::SystemRunner;

namespace {

// Prints each argument it receives on a line of its own, framed by <>.
const char* const kEchoArgs = "import sys\nfor a in sys.argv[1:]: print('<' + a + '>')";

// Prints how many of its open descriptors lead to /dev/null.
const char* const kCountDevNull =
    "import os\n"
    "n = 0\n"
    "for fd in os.listdir('/proc/self/fd'):\n"
    "    try:\n"
    "        n += os.readlink('/proc/self/fd/' + fd) == '/dev/null'\n"
    "    except OSError:\n"
    "        pass\n"
    "print(n)";

// This process's descriptors past standard error that lead to /dev/null and
// stay open across exec: a child inherits them whatever the runner does.
int inheritableDevNullFds()
{
    int count = 0;
    // QDir::System is passed so that entries whose links lead to device files such as /dev/null
    // are listed.
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : fds) {
        const int fd = name.toInt();
        // fcntl fails with -1 for a descriptor that has closed since the listing, such as the one
        // used to read the folder; flags >= 0 leaves those out.
        const int flags = fcntl(fd, F_GETFD);
        if (fd > STDERR_FILENO && flags >= 0 && !(flags & FD_CLOEXEC) &&
            QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + name) == QLatin1String("/dev/null"))
            ++count;
    }
    return count;
}

}  // namespace

TEST(SystemRunner, GivesTheProgramNoDescriptorsOfItsOwn)
{
    // Standard input is /dev/null; the descriptor it was opened through is
    // not left open in the program.
    SystemRunner runner;
    const CommandResult result = runner.run("/usr/bin/python3", {"-c", kCountDevNull});
    ASSERT_TRUE(result.ok()) << result.output;
    // One /dev/null descriptor is expected for standard input, plus any this process passes on by
    // itself; any descriptor the runner leaks raises the count.
    EXPECT_EQ(result.output, std::to_string(1 + inheritableDevNullFds()) + "\n");
}

TEST(SystemRunner, PassesEachArgumentWhole)
{
    // What a shell would make of the arguments lands in a folder of this
    // test's own, where nothing another run left can stand.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string marker = folder.filePath(QStringLiteral("should-not-happen")).toStdString();
    // The empty last argument checks that an empty argument is passed on and not dropped; it must
    // come back as "<>".
    const std::vector<std::string> hostile = {
        "name; rm -rf " + marker,
        "$(touch " + marker + ")",
        "with spaces and `backticks`",
        "'quoted' \"double\" | pipe > redirect",
        "",
    };
    std::vector<std::string> args = {"-c", kEchoArgs};
    args.insert(args.end(), hostile.begin(), hostile.end());

    SystemRunner runner;
    const CommandResult result = runner.run("/usr/bin/python3", args);

    ASSERT_TRUE(result.ok()) << result.output;
    std::string expected;
    for (const std::string& arg : hostile)
        expected += "<" + arg + ">\n";
    EXPECT_EQ(result.output, expected);
    // The marker still being absent shows that no shell ever read the arguments.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(marker)));
}

TEST(SystemRunner, ReportsExitCodesAndMissingPrograms)
{
    SystemRunner runner;
    EXPECT_EQ(runner.run("/usr/bin/python3", {"-c", "import sys; sys.exit(3)"}).exitCode, 3);

    // A program that cannot be started reports started as false, which is distinct from a program
    // that ran and exited non-zero.
    const CommandResult missing = runner.run("/nonexistent/program", {});
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.ok());
}

TEST(SystemRunner, KillsAProgramThatOutlivesItsTimeout)
{
    SystemRunner runner;
    // A timeout of 200 against a 30-second sleep: the program did start, and the kill shows as
    // exitCode -1.
    const CommandResult result = runner.run("sleep", {"30"}, 200);
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, -1);
}

TEST(DesktopRunner, NeverRunsDeviceCommands)
{
    // Decoys for every device command on PATH: each would leave a marker file.
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString marker = bin.path() + QStringLiteral("/ran");
    const QStringList decoys = {"reboot",   "mount",   "umount",     "mkfs.vfat", "udhcpc", "route", "ifconfig",
                                "facreset", "rmimage", "ver_rootfs", "bd_diag",   "tar",    "ping"};
    for (const QString& name : decoys) {
        QFile script(bin.path() + "/" + name);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Each decoy appends its own name to the marker, so the marker exists once any decoy has
        // run.
        script.write(QStringLiteral("#!/bin/sh\necho %1 >> '%2'\n").arg(name, marker).toUtf8());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QByteArray oldPath = qgetenv("PATH");
    // The decoy folder goes first on PATH, so a lookup by bare name would find the decoy before
    // the real program.
    qputenv("PATH", bin.path().toUtf8() + ":" + oldPath);

    DesktopRunner runner;
    for (const QString& name : decoys) {
        const CommandResult result = runner.run(name.toStdString(), {"-l", "/media/mmc-mmcblk1p1"});
        EXPECT_TRUE(result.ok()) << name.toStdString();
        EXPECT_FALSE(runner.isHarmless(name.toStdString()));
    }
    // The absolute path to a decoy must not run either.
    runner.run((bin.path() + "/reboot").toStdString(), {});
    qputenv("PATH", oldPath);

    EXPECT_FALSE(QFile::exists(marker));
}

TEST(DesktopRunner, RunsHarmlessCommandsForReal)
{
    DesktopRunner runner;
    const CommandResult result = runner.run("echo", {"a b", "c"});
    ASSERT_TRUE(result.ok());
    // echo joins its arguments with single spaces, so "a b" and "c" print as "a b c"; only the
    // line itself shows whether "a b" stayed whole.
    EXPECT_EQ(result.output, "a b c\n");
}

TEST(RecordingRunner, RecordsArgvAndAnswersFromItsScript)
{
    auto recorder = std::make_shared<RecordingRunner>();
    // From here on, CommandRunner::instance() is the recorder.
    ScopedCommandRunner scope(recorder);

    CommandResult failure;
    failure.started = true;
    failure.exitCode = 1;
    failure.output = "device busy";
    // The script is keyed by the program as written; "reboot" has no script entry and gets a
    // successful answer.
    recorder->script("/bin/umount", failure);

    const CommandResult unmount = CommandRunner::instance().run("/bin/umount", {"-l", "/media/mmc-mmcblk1p1"});
    const CommandResult reboot = CommandRunner::instance().run("reboot", {});

    EXPECT_EQ(unmount.exitCode, 1);
    EXPECT_EQ(unmount.output, "device busy");
    EXPECT_TRUE(reboot.ok());
    const std::vector<Command> expected = {
        {"/bin/umount", {"-l", "/media/mmc-mmcblk1p1"}},
        {"reboot", {}},
    };
    // Both commands are recorded, the scripted one and the unscripted one, each with its full
    // argv.
    EXPECT_EQ(recorder->commands(), expected);
}

TEST(Command, LogTextQuotesArgumentsWithSpaces)
{
    const Command command{"mkfs.vfat", {"-n", "MY CARD", "/dev/mmcblk1p1"}};
    EXPECT_EQ(command.toString(), "mkfs.vfat -n \"MY CARD\" /dev/mmcblk1p1");
}

TEST(Command, LogTextHidesSecretArguments)
{
    Command command{"/usr/sbin/wl", {"set_pmk", "my secret pass"}};
    // hiddenArgs holds indexes into args; index 1 is the pass.
    command.hiddenArgs = {1};
    EXPECT_EQ(command.toString(), "/usr/sbin/wl set_pmk <hidden>");
    // The secret still reaches the program whole, and compares as usual.
    EXPECT_EQ(command.args[1], "my secret pass");
    // Comparison ignores hiddenArgs: the command with index 1 hidden equals the same command with
    // nothing hidden.
    EXPECT_EQ(command, (Command{"/usr/sbin/wl", {"set_pmk", "my secret pass"}}));
}

TEST(CommandRunner, SaysWhichCommandsRunForReal)
{
    DesktopRunner desktop;
    EXPECT_TRUE(desktop.runsForReal({"echo", {"x"}}));
    EXPECT_FALSE(desktop.runsForReal({"udhcpc", {"-i", "eth0"}}));
    EXPECT_FALSE(desktop.runsForReal({"/usr/local/sbin/wpa_supplicant", {}}));
    // Allowing a command by bare name also lets a full path ending in that name run; a path to a
    // program that is not allowed, like wpa_supplicant above, still does not run.
    desktop.allowHarmless("ping");
    EXPECT_TRUE(desktop.runsForReal({"/usr/bin/ping", {"-c", "1", "127.0.0.1"}}));

    SystemRunner system;
    // SystemRunner runs every command for real, reboot included.
    EXPECT_TRUE(system.runsForReal({"reboot", {}}));
}

TEST(RecordingRunner, RunsOnlyAllowedProgramsForReal)
{
    RecordingRunner recorder;
    CommandResult failure;
    failure.started = true;
    failure.exitCode = 7;
    recorder.script("echo", failure);
    // A scripted program is not run for real until allowReal names it.
    EXPECT_FALSE(recorder.runsForReal({"echo", {}}));
    EXPECT_EQ(recorder.run("echo", {"scripted"}).exitCode, 7);

    // allowReal takes the bare name, so /bin/echo is allowed as well; real runs are recorded like
    // scripted ones.
    recorder.allowReal("echo");
    EXPECT_TRUE(recorder.runsForReal({"/bin/echo", {}}));
    const CommandResult real = recorder.run("echo", {"real"});
    EXPECT_TRUE(real.ok());
    EXPECT_EQ(real.output, "real\n");
    const std::vector<Command> expected = {{"echo", {"scripted"}}, {"echo", {"real"}}};
    EXPECT_EQ(recorder.commands(), expected);
}
