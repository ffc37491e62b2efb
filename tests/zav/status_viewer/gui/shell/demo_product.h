#pragma once

// The real product as the tests start it: a device root laid out by
// scripts/prepare-root.sh (the demo vehicle), the offscreen platform and free
// ports, so that tests run side by side.

#include "support/event_wait.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace zav::test {

// Lays out the demo vehicle's root: empty when it worked, else what failed.
inline QString prepareDemoRoot(const QString& root)
{
    QProcess prepare;
    prepare.start(QStringLiteral("bash"), {QStringLiteral(ZAV_SOURCE_DIR "/scripts/prepare-root.sh"), root});
    if (!prepare.waitForFinished(kEventWaitMs))
        return QStringLiteral("prepare-root.sh did not finish");
    if (prepare.exitStatus() != QProcess::NormalExit || prepare.exitCode() != 0)
        return QStringLiteral("prepare-root.sh failed: ") + QString::fromLocal8Bit(prepare.readAllStandardError());
    return QString();
}

// This process's environment for a product on root, offscreen, on free ports.
inline QProcessEnvironment demoProductEnvironment(const QString& root)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZAV_ROOT"), root);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("ZAV_LIVE_DATA_PORT"), QStringLiteral("0"));
    environment.insert(QStringLiteral("ZAV_COMMAND_PORT"), QStringLiteral("0"));
    return environment;
}

}  // namespace zav::test
