// scripts/install-deps.sh with packages missing: it installs through sudo,
// or directly as root, and without either it says what is needed instead of
// failing on a missing sudo. Stand-ins of id, sudo, su and apt-get record
// what would run; nothing is installed.
#include "support/event_wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Two packages that do not exist, the second named as a script names its
// optional tools (install-deps.sh x11-apps).
constexpr char kMissing[] = "zav-test-no-such-package";
constexpr char kAlsoMissing[] = "zav-test-no-such-package-2";

bool writeTool(const QString& path, const QByteArray& script)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("#!/bin/bash\n" + script) > 0 &&
           file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

TEST(InstallDeps, AMissingPackageIsInstalledAsRootOrThroughSudoOrWhatIsNeededIsSaid)
{
    struct Case {
        const char* name;
        int uid;
        bool sudo;
        int exitCode;
        QString ran;       // what the stand-ins recorded
        QStringList told;  // in the output
    };
    const QString missing = QStringLiteral("%1 %2").arg(kMissing, kAlsoMissing);
    const QString update = QStringLiteral("apt-get update -qq\n");
    const QString install = QStringLiteral("apt-get install -y -qq --no-install-recommends %1\n").arg(missing);
    const Case cases[] = {
        {"root", 0, false, 0, update + install, {QStringLiteral("Installing")}},
        {"a user with sudo",
         1000,
         true,
         0,
         QStringLiteral("sudo ") + update + QStringLiteral("sudo ") + install,
         {QStringLiteral("Installing")}},
        {"a user without sudo",
         1000,
         false,
         1,
         QString(),
         {QStringLiteral("install-deps: missing packages: %1").arg(missing), QStringLiteral("needs root"),
          QStringLiteral("su -c 'apt-get install --no-install-recommends %1'").arg(missing),
          QStringLiteral("  apt-get install --no-install-recommends %1").arg(missing)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A PATH of its own: dpkg's own answer, awk, and the stand-ins.
        QTemporaryDir bin;
        for (const char* tool : {"dpkg-query", "awk"}) {
            const QString found = QStandardPaths::findExecutable(QLatin1String(tool));
            ASSERT_FALSE(found.isEmpty()) << tool;
            ASSERT_TRUE(QFile::link(found, bin.filePath(QLatin1String(tool))));
        }
        const QString record = bin.filePath(QStringLiteral("ran"));
        ASSERT_TRUE(writeTool(bin.filePath(QStringLiteral("id")), "echo " + QByteArray::number(c.uid) + "\n"));
        ASSERT_TRUE(
            writeTool(bin.filePath(QStringLiteral("apt-get")), "echo \"apt-get $*\" >> '" + record.toUtf8() + "'\n"));
        if (c.sudo) {
            ASSERT_TRUE(writeTool(bin.filePath(QStringLiteral("sudo")),
                                  "echo -n 'sudo ' >> '" + record.toUtf8() + "'\n\"$@\"\n"));
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), bin.path());
        QProcess script;
        script.setProcessEnvironment(env);
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QStringLiteral("/bin/bash"), {QStringLiteral(ZAV_SOURCE_DIR "/scripts/install-deps.sh"),
                                                   QLatin1String(kMissing), QLatin1String(kAlsoMissing)});
        ASSERT_TRUE(script.waitForFinished(zav::test::kEventWaitMs));
        const QString output = QString::fromUtf8(script.readAll());
        EXPECT_EQ(script.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(script.exitCode(), c.exitCode) << output.toStdString();
        QFile ran(record);
        EXPECT_EQ(ran.open(QIODevice::ReadOnly) ? QString::fromUtf8(ran.readAll()).toStdString() : std::string(),
                  c.ran.toStdString());
        for (const QString& text : c.told)
            EXPECT_TRUE(output.contains(text)) << text.toStdString() << " not in:\n" << output.toStdString();
        EXPECT_FALSE(output.contains(QLatin1String("command not found"))) << output.toStdString();

        // Each command the output gives to run by hand, run as it is printed
        // (su runs its one argument as a command), installs every package.
        if (c.exitCode == 0)
            continue;
        ASSERT_TRUE(writeTool(bin.filePath(QStringLiteral("su")), "[ \"$1\" = -c ] && exec /bin/sh -c \"$2\"\n"));
        int commands = 0;
        for (const QString& line : output.split(QLatin1Char('\n'))) {
            if (!line.startsWith(QLatin1String("  ")))
                continue;
            ++commands;
            QFile::remove(record);
            QProcess hint;
            hint.setProcessEnvironment(env);
            hint.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), line.trimmed()});
            ASSERT_TRUE(hint.waitForFinished(zav::test::kEventWaitMs)) << line.toStdString();
            EXPECT_EQ(hint.exitCode(), 0) << line.toStdString();
            QFile installed(record);
            EXPECT_TRUE(installed.open(QIODevice::ReadOnly)) << line.toStdString();
            EXPECT_EQ(QString::fromUtf8(installed.readAll()).toStdString(),
                      QStringLiteral("apt-get install --no-install-recommends %1\n").arg(missing).toStdString())
                << line.toStdString();
        }
        EXPECT_EQ(commands, 2) << output.toStdString();
    }
}

}  // namespace
