#pragma once

#include "parser/visualization/datainfo.h"
#include "parser/visualization/datarecord.h"

#include <QString>

#include <memory>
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
