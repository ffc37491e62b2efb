#pragma once

// The demo root's measurement files (ccp.dat, ccpEvent.evt, diag.dat,
// j1979.dat) as scripts/gen_measure_dat.py writes them. For a test program:
// ZAV_SOURCE_DIR comes from the header every test source is given.

#include "support/event_wait.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace zav::test {

// Writes the files into folder: an empty text, or what went wrong.
inline QString writeDemoMeasureFiles(const QString& folder)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(ZAV_SOURCE_DIR "/scripts/gen_measure_dat.py"), folder});
    if (!python.waitForFinished(kEventWaitMs))
        return QStringLiteral("gen_measure_dat.py did not finish");
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return QString::fromUtf8(python.readAllStandardError());
    return QString();
}

}  // namespace zav::test
