#pragma once

// A scenario of engine traffic for the frame reader and the hub set up to
// decode it: first PIDs and a CCP packet, OBD-II RPM, supported PIDs and a
// multi-frame VIN, extension-module values with expiry, signal and power
// values, raw and CAN-test frames.

#include "datahub/datamanager.h"
#include "links/tcpserver.h"

#include "common/visual_frame.h"

#include <QByteArray>
#include <QVector>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace datahub_test {

using Bytes = std::vector<std::uint8_t>;

// Chart keys of the scenario's signals.
constexpr int kCcpKey = 0;
constexpr int kRpmKey = 1;
constexpr int kVinKey = 2;
constexpr int kExtKeyChannel1 = 3;
constexpr int kExtKeyChannel2 = 4;
constexpr int kValueKey = 5;
constexpr int kPwrKey = 25;
constexpr int kUnknownKey = 60;
constexpr quint32 kModuleId = 0x4D01;

// One entry of a chart table: a calculated signal of the given protocol type.
PresetInfo calcEntry(int type, int key, int chNum = 0, int canId = 0, int pid = 0, const QString& name = QString(),
                     const QString& rootName = QString(), int firstPid = 0, int conversion = 0);

void appendCan(Bytes& out, VisualMsgType type, quint32 id, const Bytes& data, quint8 channel = 0);

// A DBC signal of message 0x100 ("DemoEngine") on channel 1, chosen under
// the key: an entry of the signal lists the viewer gives the engine.
PresetDbcSignal dbcSignal(int key, const char* name);

// The hub's view of a command link whose engine has been connected since
// before any time a test uses: every mark sent reaches the engine at once.
inline std::optional<qint64> engineConnectedAllAlong()
{
    return 0;
}

// The OBD-II bytes a capturing decoder saw last (mode 9 PID 2).
struct CapturedJ1979 {
    int calls = 0;
    Bytes bytes;
};
CapturedJ1979& capturedVin();

// The scenario's CCP record: ECU "ECU1" on channel 1, CAN id 0x100, and in
// PID 0x12 the signal "Speed", an unsigned word at byte 0, most significant
// byte first.
std::unique_ptr<DataRecord> ccpSpeedRecord();

// Fills the hub: DAQ list, CCP record and method, chart table with CCP,
// J1979 and extension signals, the values the reader updates, a VIN
// description; sets up the status block's module slot.
void prepareHub(DataManager& hub);

// The scenario stream.
Bytes scenarioStream();

// The raw frames the scenario hands to the pages and the CAN test page.
constexpr int kScenarioRawFrames = 12;

// Checks the hub and the raw frames after the whole scenario was read.
void expectScenarioResult(DataManager& hub, const QVector<RawCanRelay::Item>& frames);
// The same, taking the frames from the relay.
void expectScenarioResult(DataManager& hub, RawCanRelay& relay);

// A clock that advances one second per call (one call per type-8 frame).
std::function<qint64()> steppingClock();

}  // namespace datahub_test
