// scripts/install-deps.sh with a package missing: it installs through sudo,
// or directly as root, and without either it says what is needed instead of
// failing on a missing sudo. Stand-ins of id, sudo and apt-get record what
// would run; nothing is installed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

constexpr char kMissing[] = "zav-test-no-such-package";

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
    const QString update = QStringLiteral("apt-get update -qq\n");
    const QString install = QStringLiteral("apt-get install -y -qq --no-install-recommends %1\n").arg(kMissing);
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
         {QStringLiteral("install-deps: missing packages: %1").arg(kMissing), QStringLiteral("needs root"),
          QStringLiteral("apt-get install --no-install-recommends %1").arg(kMissing)}},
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
        script.start(QStringLiteral("/bin/bash"),
                     {QStringLiteral(ZAV_SOURCE_DIR "/scripts/install-deps.sh"), QLatin1String(kMissing)});
        ASSERT_TRUE(script.waitForFinished(60000));
        const QString output = QString::fromUtf8(script.readAll());
        EXPECT_EQ(script.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(script.exitCode(), c.exitCode) << output.toStdString();
        QFile ran(record);
        EXPECT_EQ(ran.open(QIODevice::ReadOnly) ? QString::fromUtf8(ran.readAll()).toStdString() : std::string(),
                  c.ran.toStdString());
        for (const QString& text : c.told)
            EXPECT_TRUE(output.contains(text)) << text.toStdString() << " not in:\n" << output.toStdString();
        EXPECT_FALSE(output.contains(QLatin1String("command not found"))) << output.toStdString();
    }
}

}  // namespace
