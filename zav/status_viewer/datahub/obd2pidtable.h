#pragma once

#include "parser/visualization/datainfo.h"
#include "parser/visualization/datarecord.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class DataManager;

// The OBD-II (SAE J1979) PID table: for every PID 0x00..0x5F of service 01
// (current data) and service 02 (freeze frame) the signals a response
// carries, with name, unit, limits and decoder. The hub builds one table at
// construction and installs its two service tables in the value store's
// OBD-II record under the keys 1 and 2; both share the signal descriptions
// but keep their own "supported" flags.
//
// A decoder gets the value bytes of a response (byte A first: after the PID,
// and for service 02 after the frame number) and how many of them the
// response holds; it returns an invalid QVariant when the response is too
// short for its formula, else a double.

inline constexpr int kJ1979ServiceCurrentData = 1;  // service 01
inline constexpr int kJ1979ServiceFreezeFrame = 2;  // service 02: a frame number follows the PID
inline constexpr int kJ1979ServiceVehicleInfo = 9;  // service 09: an info type where the others have a PID

// An OBD-II request and its positive answer (SAE J1979 on ISO 15765-4,
// after the transport's segmentation is taken off):
//   request  [service 01..0A, PID ...]
//   answer   [service + 0x40, PID, (service 02: frame number), value A, B, ...]
// Services 03, 04, 07 and 0A carry no PID (trouble codes, or nothing), and
// 0x7F opens a negative answer [7F, service, code]. The viewer reads values
// from the answers of services 01, 02 and 09; a decoder gets the bytes from
// A on (j1979ValueOffset).
inline constexpr int kJ1979FirstService = 0x01;
inline constexpr int kJ1979LastService = 0x0A;
inline constexpr int kJ1979AnswerOffset = 0x40;

// Where value byte A lies in an answer of the service: 2 for services 01
// and 09, 3 for service 02, and 0 for a service whose answer names no PID.
constexpr int j1979ValueOffset(int service)
{
    switch (service) {
    case kJ1979ServiceCurrentData:
    case kJ1979ServiceVehicleInfo:
        return 2;
    case kJ1979ServiceFreezeFrame:
        return 3;
    default:
        return 0;
    }
}

// A positive answer taken apart: its service (the answer's service byte less
// kJ1979AnswerOffset), its PID and its value bytes from A on (none for an
// answer that ends after its PID or frame number).
struct J1979Answer {
    int service;
    quint8 pid;
    const quint8* value;
    int valueLength;
};

// The parts of the length bytes of an answer; nothing for an answer of a
// service that names no PID, or one too short to name it (and, in service
// 02, its frame).
inline std::optional<J1979Answer> splitJ1979Answer(const quint8* answer, int length)
{
    if (length < 2)
        return std::nullopt;
    const int service = answer[0] - kJ1979AnswerOffset;
    const int offset = j1979ValueOffset(service);
    if (offset == 0 || length < offset)
        return std::nullopt;
    return J1979Answer{service, answer[1], answer + offset, length - offset};
}
// The "PIDs supported" PIDs 0x00, 0x20 and 0x40: each one's bitmap covers
// the 32 PIDs after it.
inline constexpr int kJ1979SupportedPidsStep = 0x20;
inline constexpr int kJ1979LastSupportedPids = 0x40;
inline constexpr int kJ1979PidCount = 96;  // PIDs 0x00..0x5F
inline constexpr int kJ1979SignalCount = 128;
inline constexpr int kJ1979SupportBitmapBytes = 4;

// One line of the table.
struct J1979SignalDef {
    int pid;
    const char* name;
    const char* unit;
    double lower;
    double upper;
    J1979Decoder decoder;
};

// The 128 signal lines in table order.
const J1979SignalDef* j1979SignalDefs();
// The line of PID pid named name (a preset keeps both), also by a name the
// line had before; null when none is.
const J1979SignalDef* j1979SignalDef(int pid, const QString& name);
// The name now of the line of PID pid that a preset names name: name
// itself, or the line's name now where name is one it had before.
QString j1979CurrentName(int pid, const QString& name);

// The table objects; they live as long as the hub that built them.
class J1979PidTable {
public:
    J1979PidTable();

    std::shared_ptr<CanIdRecord> serviceTable(int service) const;

private:
    std::vector<std::shared_ptr<DataInfo>> m_signals;
    std::vector<PidRecord> m_pids;
    std::shared_ptr<CanIdRecord> m_service1;
    std::shared_ptr<CanIdRecord> m_service2;
};

void setJ1979DataInfo(DataInfo* signal, QString unit, double lower, double upper, J1979Decoder decoder);
// Builds the hub's table (once per hub) and installs the two service tables.
void initJ1979PidTable(DataManager* hub);
// A "PIDs supported" reply of the process-wide hub (see DataManager).
void setJ1979SupportedPids(int service, int basePid, const uchar* bitmap);
// The PIDs (basePid + 1 .. basePid + 31) a supported-PID bitmap marks.
std::vector<int> supportedPidsOfBitmap(int basePid, const uchar* bitmap);
