// scripts/build-env.sh as ./run.sh uses it: the product gets a window only on
// a display that answers; a display that cannot be reached is told, with what
// to do, and the headless route is taken instead.
#include "support/log_lines.h"
#include "support/event_wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

bool isInstalled(const char* name)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

bool displayTaken(int display)
{
    return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)) ||
           QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(display));
}

// An X display number that nothing uses, after `after`.
int freeDisplay(int after)
{
    for (int display = after + 1; display < 1000; ++display)
        if (!displayTaken(display))
            return display;
    return -1;
}

// A small virtual X server on a display of its own (local socket only) that
// lets in only the holders of its cookie file. A number free when it was
// looked at may be taken by another run before this server takes it: that
// server then ends at once, and the next free number is tried, as
// scripts/headless.sh does.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        cookieFile = m_folder.filePath(QStringLiteral("Xauthority"));
        const QString cookie = QString::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, '0') +
                               QString::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, '0');
        for (int candidate = freeDisplay(600 + ::getpid() % 200); candidate >= 0; candidate = freeDisplay(candidate)) {
            number = candidate;
            QFile(cookieFile).open(QIODevice::WriteOnly);  // xauth adds to a file that exists
            if (QProcess::execute(QStringLiteral("xauth"),
                                  {QStringLiteral("-q"), QStringLiteral("-f"), cookieFile, QStringLiteral("add"),
                                   name(), QStringLiteral("MIT-MAGIC-COOKIE-1"), cookie}) != 0 ||
                !takenMeanwhile())
                return;
        }
    }

    ~VirtualDisplay()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(zav::test::kEventWaitMs))
            m_server.kill();
    }

    bool running() const
    {
        return m_server.state() == QProcess::Running && QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number));
    }
    QByteArray output() { return m_output + m_server.readAllStandardError(); }
    QString name() const { return QStringLiteral(":%1").arg(number); }

    int number = -1;
    QString cookieFile;

private:
    // Starts the server on number and waits until it accepts clients (it
    // writes its number to its -displayfd then); true when it ended at once
    // because another server holds that display.
    bool takenMeanwhile()
    {
        m_server.start(QStringLiteral("Xvfb"),
                       {name(), QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("320x200x24"),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-auth"), cookieFile,
                        QStringLiteral("-displayfd"), QStringLiteral("1")});
        if (!m_server.waitForStarted(zav::test::kEventWaitMs))
            return false;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < zav::test::kEventWaitMs && m_server.state() == QProcess::Running &&
               !m_server.canReadLine())
            m_server.waitForReadyRead(50);
        if (m_server.state() == QProcess::Running)
            return false;
        const QByteArray said = m_server.readAllStandardError();
        m_output += said;
        return said.contains("already active");
    }

    QTemporaryDir m_folder;
    QProcess m_server;
    QByteArray m_output;  // what the servers that ended said
};

struct ScreenChoice {
    QString screen;  // what zav_screen printed
    QString told;    // what it said on standard error
};

// zav_screen of scripts/build-env.sh with DISPLAY (none when empty) and
// XAUTHORITY, and no Wayland display.
ScreenChoice screenFor(const QString& display, const QString& xauthority)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("XAUTHORITY"), xauthority);
    QProcess shell;
    shell.setProcessEnvironment(env);
    shell.setWorkingDirectory(QStringLiteral(ZAV_SOURCE_DIR));
    shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral(". scripts/build-env.sh && zav_screen")});
    if (!shell.waitForFinished(zav::test::kEventWaitMs))
        return {QStringLiteral("(no answer)"), QString()};
    return {QString::fromUtf8(shell.readAllStandardOutput()).trimmed(),
            QString::fromUtf8(shell.readAllStandardError())};
}

TEST(BuildEnv, TheProductGetsAWindowOnlyOnADisplayThatAnswers)
{
    for (const char* tool : {"Xvfb", "xauth", "xdpyinfo"})
        if (!isInstalled(tool))
            GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs it)";
    VirtualDisplay answering;
    ASSERT_TRUE(answering.running()) << "Xvfb did not start on " << answering.name().toStdString() << ":\n"
                                     << answering.output().constData();
    QTemporaryDir folder;
    const QString noCookie = folder.filePath(QStringLiteral("empty"));
    QFile(noCookie).open(QIODevice::WriteOnly);
    const int nobody = freeDisplay(answering.number);
    ASSERT_GE(nobody, 0);

    struct Case {
        const char* name;
        QString display;
        QString xauthority;
        const char* screen;
        bool told;
    };
    const Case cases[] = {
        {"no display", QString(), answering.cookieFile, "headless", false},
        {"a display that answers", answering.name(), answering.cookieFile, "window", false},
        {"a display that does not let this user in", answering.name(), noCookie, "headless", true},
        {"no X server there", QStringLiteral(":%1").arg(nobody), answering.cookieFile, "headless", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenChoice choice = screenFor(c.display, c.xauthority);
        EXPECT_EQ(choice.screen.toStdString(), c.screen);
        if (c.told) {
            EXPECT_TRUE(
                choice.told.contains(QStringLiteral("The display %1 (DISPLAY) cannot be reached").arg(c.display)))
                << choice.told.toStdString();
            EXPECT_TRUE(choice.told.contains(QLatin1String("served on this machine instead")))
                << choice.told.toStdString();
            EXPECT_TRUE(choice.told.contains(QLatin1String("start its X server"))) << choice.told.toStdString();
        } else {
            EXPECT_EQ(choice.told.toStdString(), "");
        }
    }
}

// zav itself, started by hand where Qt's X11 platform can open no window
// (no DISPLAY at all, or one that cannot be reached), on a root of its own
// (ZAV_ROOT, with a blank and a quote in its name) from another folder: it
// says so and what to do, and ends with status 1 instead of Qt's abort and
// its advice to reinstall. The command it names runs the program on that
// root. Another platform's failure is Qt's own to tell.
TEST(BuildEnv, TheProgramSaysWhyItCanOpenNoWindow)
{
    const int nobody = freeDisplay(600 + ::getpid() % 200);
    ASSERT_GE(nobody, 0);
    const QString unreachable = QStringLiteral(":%1").arg(nobody);
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/zav root's XXXXXX"));
    ASSERT_TRUE(root.isValid());
    QTemporaryDir started;  // the folder zav is started in
    // The command for a run without a display, as it can be typed from any
    // folder: the root, this checkout's script and the program, by absolute
    // paths, the root quoted for the shell.
    QString quotedRoot = root.path();
    quotedRoot.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    const QString headlessLine = QStringLiteral("from any folder: ZAV_ROOT='%1' %2 %3")
                                     .arg(quotedRoot, QStringLiteral(ZAV_SOURCE_DIR "/scripts/headless.sh"),
                                          QStringLiteral(ZAV_EXECUTABLE));
    struct Case {
        const char* name;
        QString display;   // none when empty
        QString platform;  // QT_QPA_PLATFORM, none when empty
        int exitCode;      // 255: Qt's abort, ended by the fatal-signal handler
        QStringList told;  // what standard error says
        QStringList notTold;
    };
    const Case cases[] = {
        {"a display that cannot be reached",
         unreachable,
         QString(),
         1,
         {QStringLiteral("zav: no window can be opened: the display %1 (DISPLAY) cannot be reached").arg(unreachable),
          headlessLine},
         {QStringLiteral("Reinstalling")}},
        {"no display",
         QString(),
         QString(),
         1,
         {QStringLiteral("zav: no window can be opened: no display is set (DISPLAY is empty)"),
          QStringLiteral("Set DISPLAY to the X display"), headlessLine, QStringLiteral("./run.sh")},
         {QStringLiteral("Reinstalling")}},
        {"no display, the X11 platform named",
         QString(),
         QStringLiteral("xcb"),
         1,
         {QStringLiteral("no display is set (DISPLAY is empty)"), headlessLine},
         {QStringLiteral("Reinstalling")}},
        {"a platform that does not exist",
         QString(),
         QStringLiteral("nosuchplatform"),
         255,
         {QStringLiteral("\"nosuchplatform\""), QStringLiteral("Reinstalling")},
         {QStringLiteral("zav: no window can be opened")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("DISPLAY"));
        if (!c.display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), c.display);
        if (!c.platform.isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), c.platform);
        env.insert(QStringLiteral("ZAV_ROOT"), root.path());
        QProcess zav;
        zav.setProcessEnvironment(env);
        zav.setWorkingDirectory(started.path());
        zav.start(QStringLiteral(ZAV_EXECUTABLE), QStringList());
        ASSERT_TRUE(zav.waitForFinished(zav::test::kEventWaitMs));
        const QString told = QString::fromUtf8(zav.readAllStandardError());
        const QByteArray printed = zav.readAllStandardOutput();
        EXPECT_EQ(zav.exitStatus(), QProcess::NormalExit) << told.toStdString();
        EXPECT_EQ(zav.exitCode(), c.exitCode) << told.toStdString();
        for (const QString& text : c.told)
            EXPECT_TRUE(told.contains(text)) << text.toStdString() << " not in:\n" << told.toStdString();
        for (const QString& text : c.notTold)
            EXPECT_FALSE(told.contains(text)) << text.toStdString() << " in:\n" << told.toStdString();
        if (c.exitCode == 1) {  // what Qt says when it aborts is Qt's own
            EXPECT_TRUE(zav::test::everyLineHasItsRow(printed + told.toUtf8()));
        }

        // The command named runs as it is written, from another folder and
        // without ZAV_ROOT set: the script is given the root, finds the
        // program and its tools, and stops at the VNC port it is given (0)
        // before it starts any server. The script tells the root it got
        // (BASH_ENV runs in every bash that starts).
        if (!c.told.contains(headlessLine))
            continue;
        const QRegularExpression named(QStringLiteral("from any folder: ([^\n(]*[^\n( ])"));
        const QString command = named.match(told).captured(1);
        ASSERT_FALSE(command.isEmpty()) << told.toStdString();
        QTemporaryDir elsewhere;
        const QString tellRoot = elsewhere.filePath(QStringLiteral("tell-root.sh"));
        {
            QFile tell(tellRoot);
            ASSERT_TRUE(tell.open(QIODevice::WriteOnly));
            tell.write(
                "case $0 in */headless.sh) printf 'headless.sh on the root [%s]\\n' \"${ZAV_ROOT-}\" >&2 ;; esac\n");
        }
        QProcessEnvironment headlessEnv = env;
        headlessEnv.remove(QStringLiteral("ZAV_ROOT"));
        headlessEnv.insert(QStringLiteral("BASH_ENV"), tellRoot);
        headlessEnv.insert(QStringLiteral("ZAV_VNC_PORT"), QStringLiteral("0"));
        QProcess headless;
        headless.setProcessEnvironment(headlessEnv);
        headless.setWorkingDirectory(elsewhere.path());
        headless.setProcessChannelMode(QProcess::MergedChannels);
        headless.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), command});
        ASSERT_TRUE(headless.waitForFinished(zav::test::kEventWaitMs)) << command.toStdString();
        const QString answer = QString::fromUtf8(headless.readAll());
        EXPECT_EQ(headless.exitCode(), 1) << answer.toStdString();
        EXPECT_TRUE(answer.contains(QLatin1String("headless: ZAV_VNC_PORT=0 is not a port number")))
            << command.toStdString() << ":\n"
            << answer.toStdString();
        EXPECT_TRUE(answer.contains(QStringLiteral("headless.sh on the root [%1]").arg(root.path())))
            << command.toStdString() << ":\n"
            << answer.toStdString();
    }
}

}  // namespace
