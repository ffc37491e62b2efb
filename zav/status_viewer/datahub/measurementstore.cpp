/*
 * Routes raw CCP/XCP DAQ packets, OBD-II responses and extension-module frames to signal values,
 * and wraps every call on the owned CanCalcDataStorer in the one recursive lock. Each decoder
 * first asks the MeasurementSources set by setSources whether its source delivers, then walks the
 * storer's matching signal list and writes each decoded value into SignalValues.
 * withdrawSilentRows removes the values of rows whose source has stopped. The OBD-II part installs
 * the PID table once, turns on its supported-PID flags reply by reply, and reports which PIDs are
 * enabled.
 */
#include "datahub/measurementstore.h"

#include "datahub/daqlisttable.h"
#include "datahub/obd2pidtable.h"
#include "datahub/signalvalues.h"

using Locker = std::lock_guard<std::recursive_mutex>;

// The storer gets a callback that writes each value it extracts straight into values, so values
// must outlive this store.
MeasurementStore::MeasurementStore(SignalValues& values, DaqListTable& daqLists)
    : m_values(values), m_daqLists(daqLists), m_storer([&values](int key, double value) { values.set(key, value); })
{}

MeasurementStore::~MeasurementStore() = default;

// ---------------------------------------------------------------- sources

namespace {

// An empty question counts as delivering, so a store without sources takes every value.
bool asks(const std::function<bool()>& question)
{
    return !question || question();
}

// The same rule holds for modules: with no question, every module counts as attached.
bool moduleAttached(const MeasurementSources& sources, int module)
{
    return !sources.moduleAttached || sources.moduleAttached(module);
}

}  // namespace

// Taken under the lock, so a decoder never sees the sources half replaced.
void MeasurementStore::setSources(MeasurementSources sources)
{
    Locker locker(m_mutex);
    m_sources = std::move(sources);
}

void MeasurementStore::withdrawSilentRows()
{
    Locker locker(m_mutex);
    // Removes the current value of each row by its key.
    const auto withdrawAll = [this](const QVector<const PresetInfo*>& rows) {
        for (const PresetInfo* entry : rows)
            m_values.withdraw(entry->calc.key);
    };
    // A source is asked only when it has rows, so an idle protocol never calls into the status
    // block.
    if (!m_storer.ccpWalk().isEmpty() && !asks(m_sources.ccpDelivers))
        withdrawAll(m_storer.ccpWalk());
    if (!m_storer.j1979Walk().isEmpty() && !asks(m_sources.j1979Delivers))
        withdrawAll(m_storer.j1979Walk());
    // Extension rows are judged one by one, with the row's canID standing for its module number,
    // so one detached module silences only its own rows.
    for (const PresetInfo* entry : m_storer.extWalk())
        if (!moduleAttached(m_sources, entry->calc.canID))
            m_values.withdraw(entry->calc.key);
}

// ---------------------------------------------------------------- decoders

void MeasurementStore::decodeCcp(quint32 canId, quint8 pid, const uchar* data, int length)
{
    // Held for the whole walk, so table changes from the GUI thread cannot interleave with a
    // packet.
    Locker locker(m_mutex);
    // The status block is asked only for a frame that feeds a row.
    if (m_storer.ccpWalk().isEmpty() || !asks(m_sources.ccpDelivers))
        return;
    QList<DaqListInfo> daqLists;
    // When the DAQ list table reports a correction, daqLists is filled and each row's packet PID
    // is remapped below.
    const bool useFirstPid = m_daqLists.correction(&daqLists);
    for (const PresetInfo* entry : m_storer.ccpWalk()) {
        const PresetCalcSignal& signal = entry->calc;
        // The packet's CAN identifier selects the rows; all others are skipped.
        if (static_cast<quint32>(signal.canID) != canId)
            continue;
        quint8 packetPid = pid;
        if (useFirstPid) {
            for (const DaqListInfo& list : daqLists) {
                if (list.firstPid == signal.FirstPID) {
                    // Shifts the PID from the numbering the ECU reported to the configured one. A
                    // list with firstPid 0x10 and reportedFirstPid 0x00 maps packet PID 0x02 to
                    // 0x12, and the cast wraps modulo 256. Only the first list with the row's
                    // FirstPID is used; with no such list the PID stays as received.
                    packetPid = static_cast<quint8>(list.firstPid + pid - list.reportedFirstPid);
                    break;
                }
            }
        }
        if (packetPid != signal.PID)
            continue;
        // The row's measurement description decodes the bytes and hands the value to the storer,
        // whose callback writes it into SignalValues. A row without a description is skipped.
        DataInfo* info = m_storer.findDataInfo(E_PROTOCOL_CCP, signal, entry->rootName);
        if (info != nullptr)
            info->ExtractMeasureData(data, length, signal.key, &m_storer);
    }
}

void MeasurementStore::decodeJ1979(quint8 mode, quint8 pid, const uchar* data, int length)
{
    Locker locker(m_mutex);
    // As on the CCP path, the status block is asked only when OBD-II rows exist.
    if (m_storer.j1979Walk().isEmpty() || !asks(m_sources.j1979Delivers))
        return;
    for (const PresetInfo* entry : m_storer.j1979Walk()) {
        const PresetCalcSignal& signal = entry->calc;
        // For OBD-II rows, canID holds the service (mode) and PID holds the PID; both are compared
        // on their low byte.
        if (static_cast<quint8>(signal.canID) != mode || static_cast<quint8>(signal.PID) != pid)
            continue;
        DataInfo* info = m_storer.findDataInfo(E_PROTOCOL_J1979, signal, QString());
        if (info == nullptr)
            continue;
        // Only the low 8 bits of length pass, so 260 becomes 4. The decoder returns an invalid
        // QVariant when fewer value bytes arrive than its formula reads; such a response leaves
        // the row's value as it was.
        const QVariant value = info->decodeJ1979(data, length & 0xFF);
        if (!value.isValid())
            continue;
        // The value passes through float before it is stored, so it keeps only float precision.
        m_values.set(signal.key, static_cast<double>(value.toFloat()));
    }
}

void MeasurementStore::decodeExtModule(int module, const quint8* channels, int count, quint32 channelMask,
                                       const float* values)
{
    Locker locker(m_mutex);
    // A detached module's frame changes nothing; its rows lose their values at the next
    // withdrawSilentRows.
    if (!moduleAttached(m_sources, module))
        return;
    for (const PresetInfo* entry : m_storer.extWalk()) {
        const PresetCalcSignal& signal = entry->calc;
        // For extension rows, canID holds the module number.
        if (signal.canID != module)
            continue;
        // A channel the module does not report has no value (0, no reading).
        // The mask decides first: a value sent for such a channel is never
        // set, not even for the moment before it is withdrawn, since a chart
        // thread may sample the store between any two of its calls.
        const int bit = signal.chNum - 1;
        // chNum 1 to 32 map to mask bits 0 to 31, so chNum 3 tests 0x4. A chNum outside that range
        // is treated as unreported.
        if (bit < 0 || bit > 31 || (channelMask & (1u << bit)) == 0) {
            m_values.withdraw(signal.key);
            continue;
        }
        // Every entry with the row's channel is stored, so a repeated channel leaves the last
        // value. A masked-in channel that is absent from the entries keeps its previous value.
        for (int i = 0; i < count; ++i) {
            if (channels[i] == signal.chNum)
                m_values.set(signal.key, values[i]);
        }
    }
}

// ---------------------------------------------------------------- records and conversions

void MeasurementStore::setCCPJ1979Data(E_PROTOCOL_TYPE type, int key, DataRecord* record)
{
    // Each method from here to getMethodVERBTexts only takes the lock around the same call on the
    // storer.
    Locker locker(m_mutex);
    m_storer.setCCPJ1979Data(type, key, record);
}

DataRecord* MeasurementStore::getCCPJ1979Data(E_PROTOCOL_TYPE type, int key, int index)
{
    Locker locker(m_mutex);
    return m_storer.getCCPJ1979Data(type, key, index);
}

void MeasurementStore::clearCalcData(int type)
{
    Locker locker(m_mutex);
    m_storer.clearCalcData(type);
}

int MeasurementStore::getCalcDataCount(int type, int key)
{
    Locker locker(m_mutex);
    return m_storer.getCalcDataCount(type, key);
}

QList<int> MeasurementStore::getCalcDataKeys(int type)
{
    Locker locker(m_mutex);
    return m_storer.getCalcDataKeys(type);
}

void MeasurementStore::insertCanIdRecord(int type, int key, int index, int canId, std::shared_ptr<CanIdRecord> record)
{
    Locker locker(m_mutex);
    m_storer.insertCanIdRecord(type, key, index, canId, std::move(record));
}

CanIdRecord* MeasurementStore::getCanIdRecord(int type, int key, int index, int canId)
{
    Locker locker(m_mutex);
    return m_storer.getCanIdRecord(type, key, index, canId);
}

DataInfo* MeasurementStore::findDataInfo(int type, const PresetCalcSignal& signal, const QString& rootName)
{
    Locker locker(m_mutex);
    return m_storer.findDataInfo(type, signal, rootName);
}

ConversionMethod MeasurementStore::getConversionMethod(int id)
{
    Locker locker(m_mutex);
    return m_storer.getConversionMethod(id);
}

void MeasurementStore::addConversionMethod(int id, const ConversionMethod& method)
{
    Locker locker(m_mutex);
    m_storer.addConversionMethod(id, method);
}

QString MeasurementStore::getMethodVERBValue(int key, double raw)
{
    Locker locker(m_mutex);
    return m_storer.getMethodVERBValue(key, raw);
}

QStringList MeasurementStore::getMethodVERBTexts(int key)
{
    Locker locker(m_mutex);
    return m_storer.getMethodVERBTexts(key);
}

void MeasurementStore::installCcpData(CcpEventData data)
{
    Locker locker(m_mutex);
    // Each record moves out of data into shared ownership, filed by its physical channel; the
    // moved-from pointers left in data are empty.
    for (std::unique_ptr<DataRecord>& record : data.records) {
        const int channel = record->getPhysicalChannel();
        m_storer.addCcpRecord(channel, std::shared_ptr<DataRecord>(std::move(record)));
    }
    // The event file's conversion methods are added by their ids.
    for (auto it = data.methods.constBegin(); it != data.methods.constEnd(); ++it)
        m_storer.addConversionMethod(it.key(), it.value());
}

// ---------------------------------------------------------------- OBD-II

void MeasurementStore::installJ1979PidTable(std::unique_ptr<J1979PidTable> table)
{
    Locker locker(m_mutex);
    // A second table is destroyed when this returns, and the service records installed first stay.
    if (m_j1979Table)
        return;  // built once per hub
    m_j1979Table = std::move(table);
    // Both service records are filed under J1979, key 0, index 0, with the service as CAN id.
    // setJ1979SupportedPids and getEnabledJ1979Pids find them by the same coordinates.
    for (int service : {kJ1979ServiceCurrentData, kJ1979ServiceFreezeFrame})
        m_storer.insertCanIdRecord(E_PROTOCOL_J1979, 0, 0, service, m_j1979Table->serviceTable(service));
}

bool MeasurementStore::setJ1979SupportedPids(int service, int basePid, const uchar* bitmap)
{
    // Checked before locking, on the atomic flag. Once the last reply has been taken, later
    // replies return false without touching any flag. A null bitmap changes nothing.
    if (m_j1979SupportDone || bitmap == nullptr)
        return false;
    {
        Locker locker(m_mutex);
        // Without an installed table, nothing is enabled.
        CanIdRecord* table = m_storer.getCanIdRecord(E_PROTOCOL_J1979, 0, 0, service);
        if (table == nullptr)
            return false;
        for (int pid : supportedPidsOfBitmap(basePid, bitmap)) {
            // Only PIDs the table knows are turned on. Flags are never cleared here, so successive
            // replies add up.
            if (table->hasPid(pid))
                table->setPidEnabled(pid, true);
        }
    }
    // Every other reply returns false. Only service 2 with the last base PID ends the sequence,
    // even if earlier replies never came.
    if (service != kJ1979ServiceFreezeFrame || basePid != kJ1979LastSupportedPids)
        return false;
    m_j1979SupportDone = true;
    return true;
}

QList<int> MeasurementStore::getEnabledJ1979Pids(int service)
{
    Locker locker(m_mutex);
    QList<int> pids;
    const CanIdRecord* table = m_storer.getCanIdRecord(E_PROTOCOL_J1979, 0, 0, service);
    if (table == nullptr)
        return pids;
    // The order follows getPidList; a PID without a record is skipped.
    for (int pid : table->getPidList()) {
        const PidRecord* record = table->findPidRecord(pid);
        if (record != nullptr && record->enabled)
            pids.append(pid);
    }
    return pids;
}
