#pragma once

// The demo root's measurement files (ccp.dat, ccpEvent.evt, diag.dat,
// j1979.dat) as scripts/gen_measure_dat.py writes them. For a test program:
// ZAV_SOURCE_DIR comes from the header every test source is given.

#include "support/event_wait.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace zav::test {

// The demo's CCP/XCP signals as its ccpEvent.evt describes them: the CCP
// ECU's DAQ list (0x701, first PID 0x10) and the XCP ECU's (0x711, 0x40) on
// channel 1, one ODT each, every value least significant byte first with
// an identical conversion.
struct DemoDaqSignal {
    bool xcp;          // else CCP
    const char* ecu;   // the protocol's ecuType
    int canId;         // the ECU's DAQ messages
    int pid;           // the ODT's
    const char* name;  // the measurement's identName
    int startByte;     // after the PID byte
    int bytes;         // 2 UWORD, 1 UBYTE
    const char* unit;
    double lower;
    double upper;
};
inline constexpr int kDemoCcpXcpChannel = 1;
inline constexpr DemoDaqSignal kDemoDaqSignals[] = {
    {false, "DEMO ENGINE", 0x701, 0x10, "EngineSpeed", 0, 2, "rpm", 0, 8000},
    {false, "DEMO ENGINE", 0x701, 0x10, "VehicleSpeed", 2, 1, "km/h", 0, 255},
    {true, "DEMO ENGINE XCP", 0x711, 0x40, "CoolantTemp", 0, 1, "degC", 0, 255},
    {true, "DEMO ENGINE XCP", 0x711, 0x40, "EngineLoad", 1, 1, "%", 0, 100},
};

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
