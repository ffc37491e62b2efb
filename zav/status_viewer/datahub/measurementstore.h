#pragma once

#include "datahub/cancalcdatastorer.h"
#include "datahub/measurementsources.h"
#include "parser/visualization/evtparser.h"

#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class DaqListTable;
class J1979PidTable;
class SignalValues;

// What turns raw CCP/XCP, OBD-II and extension-module traffic into signal
// values: the value store (CanCalcDataStorer: the three signal tables, the
// event file's measurement descriptions, the OBD-II record, the conversion
// methods), the OBD-II PID table with its "supported" flags, and the three
// decoders that walk them. The GUI thread changes tables and records; the
// live-data reader thread decodes.
//
// One lock, recursive, taken by every call below: the decoders hold it for
// their whole walk and store each value under the value store's lock
// inside it; the main window holds it (lock, unlock) around a policy
// reload, whose steps take it again. It is always the outer lock.
class MeasurementStore {
public:
    // Decoded values go to values; the CCP decoder reads the first-PID
    // correction of daqLists.
    MeasurementStore(SignalValues& values, DaqListTable& daqLists);
    ~MeasurementStore();

    // BasicLockable, for std::lock_guard and the policy reload.
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    // The value store itself; hold the lock while using it.
    CanCalcDataStorer& storer() { return m_storer; }

    // What feeds the rows, asked by the decoders (a value for a row of a
    // source that does not deliver is not taken) and by withdrawSilentRows.
    // Set by the main window at its start; until then every source delivers.
    void setSources(MeasurementSources sources);
    // Every row of a source that does not deliver now loses its value (no
    // reading: no number shown, no point sampled); its extremes stay. The
    // main window calls it every display tick (GUI thread).
    void withdrawSilentRows();

    // Decoders (reader thread).
    // The bytes after the PID byte of one CCP DAQ packet.
    void decodeCcp(quint32 canId, quint8 pid, const uchar* data, int length);
    // The value bytes of one OBD-II response of a mode (service) and PID.
    void decodeJ1979(quint8 mode, quint8 pid, const uchar* data, int length);
    // One extension module's frame: count entries of channel index and
    // value; a channel missing from channelMask reads 0.
    void decodeExtModule(int module, const quint8* channels, int count, quint32 channelMask, const float* values);

    // The value store's records and conversions, each under the lock.
    void setCCPJ1979Data(E_PROTOCOL_TYPE type, int key, DataRecord* record);
    DataRecord* getCCPJ1979Data(E_PROTOCOL_TYPE type, int key, int index);
    void clearCalcData(int type);
    int getCalcDataCount(int type, int key);
    QList<int> getCalcDataKeys(int type);
    void insertCanIdRecord(int type, int key, int index, int canId, std::shared_ptr<CanIdRecord> record);
    CanIdRecord* getCanIdRecord(int type, int key, int index, int canId);
    DataInfo* findDataInfo(int type, const PresetCalcSignal& signal, const QString& rootName);
    ConversionMethod getConversionMethod(int id);
    void addConversionMethod(int id, const ConversionMethod& method);
    QString getMethodVERBValue(int key, double raw);
    QStringList getMethodVERBTexts(int key);
    // The event-file parser's records and methods.
    void installCcpData(CcpEventData data);

    // OBD-II: the PID table (built once) and its supported-PID replies
    // (service 1 or 2, base PID 0x00/0x20/0x40, 4 bitmap bytes). The reply
    // of service 2 for 0x40 is the last: it answers true, and later
    // replies change nothing.
    void installJ1979PidTable(std::unique_ptr<J1979PidTable> table);
    bool setJ1979SupportedPids(int service, int basePid, const uchar* bitmap);
    bool isJ1979SupportDone() const { return m_j1979SupportDone; }
    // The PIDs of a service table marked supported so far (for the preset page).
    QList<int> getEnabledJ1979Pids(int service);

private:
    std::recursive_mutex m_mutex;
    SignalValues& m_values;
    DaqListTable& m_daqLists;
    CanCalcDataStorer m_storer;                   // guarded by m_mutex
    std::unique_ptr<J1979PidTable> m_j1979Table;  // flags guarded by m_mutex
    MeasurementSources m_sources;                 // guarded by m_mutex
    std::atomic<bool> m_j1979SupportDone{false};
};
