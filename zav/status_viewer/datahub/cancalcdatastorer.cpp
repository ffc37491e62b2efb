/*
 * Keeps the three signal tables, the CCP/XCP description records per channel, the single OBD-II
 * record and the conversion methods, and answers the decoders' lookups over them. Table lookups go
 * through keysOf and firstEntry over the chart, policy and power-chart tables in that order, so
 * the first table holding a key of a group decides its signal. Every table change marks the cached
 * decode walk stale, and walk() rebuilds it on its next read. Conversion helpers go from a key to
 * its CCP signal's conversion method and look the raw value up in that method's table; decoded
 * values leave through the sink given at construction.
 */
#include "cancalcdatastorer.h"

#include "services/viewerlog.h"

namespace {

// Logged, followed by the type, when a call gets a protocol type other than CCP or J1979.
const char* const kUnsupportedProtocol = " not supported Protocol type ";

// Appends the key of every entry whose type passes inGroup, table by table, without removing
// duplicates; empty tables give an empty list.
template <typename InGroup>
QList<int> keysOf(std::initializer_list<const QList<PresetInfo>*> tables, InGroup inGroup)
{
    QList<int> keys;
    for (const QList<PresetInfo>* table : tables) {
        for (const PresetInfo& entry : *table) {
            if (inGroup(entry.type))
                keys.append(entry.calc.key);
        }
    }
    return keys;
}

// Returns a pointer into the table itself, not a copy, or null when no entry of the group has that
// key; the walk cache holds these pointers.
template <typename InGroup>
const PresetInfo* firstEntry(std::initializer_list<const QList<PresetInfo>*> tables, InGroup inGroup, int key)
{
    for (const QList<PresetInfo>* table : tables) {
        for (const PresetInfo& entry : *table) {
            if (inGroup(entry.type) && entry.calc.key == key)
                return &entry;
        }
    }
    return nullptr;
}

}  // namespace

CanCalcDataStorer::CanCalcDataStorer(ValueSink valueSink) : m_valueSink(std::move(valueSink))
{
    // The OBD-II record starts in its reset state, so a type-3 lookup before any record is set
    // finds that reset record rather than null.
    m_j1979Record.reset();
}

void CanCalcDataStorer::setChartTable(const QList<PresetInfo>& table)
{
    // The cached walk points into the table being replaced, so it is marked stale before the
    // assignment and rebuilt on the next read; the other two setters follow the same rule.
    m_walk.valid = false;
    m_chartTable = table;
}

void CanCalcDataStorer::setPolicyTable(const QList<PresetInfo>& table)
{
    m_walk.valid = false;
    m_policyTable = table;
}

void CanCalcDataStorer::setPwrChartTable(const QList<PresetInfo>& table)
{
    m_walk.valid = false;
    m_pwrChartTable = table;
}

void CanCalcDataStorer::clearChartTables()
{
    // Only the two chart tables are emptied; the policy table stays.
    m_walk.valid = false;
    m_chartTable.clear();
    m_pwrChartTable.clear();
}

// Each group's vector has one pointer per key that getXxxKeys() lists, in the same order: a key 5
// in both the chart and the policy table yields two pointers, both to the chart entry. Built
// lazily on a const object, hence the mutable cache.
const CanCalcDataStorer::DecodeWalk& CanCalcDataStorer::walk() const
{
    if (m_walk.valid)
        return m_walk;
    const auto tables = {&m_chartTable, &m_policyTable, &m_pwrChartTable};
    auto build = [&tables](bool (*inGroup)(int), QVector<const PresetInfo*>* out) {
        out->clear();
        for (const QList<PresetInfo>* table : tables) {
            for (const PresetInfo& entry : *table) {
                if (inGroup(entry.type))
                    out->append(firstEntry(tables, inGroup, entry.calc.key));
            }
        }
    };
    build(isCcpType, &m_walk.ccp);
    build(isJ1979Type, &m_walk.j1979);
    build(isExtType, &m_walk.ext);
    // Marked valid only once all three groups are built.
    m_walk.valid = true;
    return m_walk;
}

QList<int> CanCalcDataStorer::getCcpKeys() const
{
    return keysOf({&m_chartTable, &m_policyTable, &m_pwrChartTable}, isCcpType);
}

QList<int> CanCalcDataStorer::getJ1979Keys() const
{
    return keysOf({&m_chartTable, &m_policyTable, &m_pwrChartTable}, isJ1979Type);
}

QList<int> CanCalcDataStorer::getExtKeys() const
{
    return keysOf({&m_chartTable, &m_policyTable, &m_pwrChartTable}, isExtType);
}

PresetCalcSignal CanCalcDataStorer::getCcpSignal(int key) const
{
    const PresetInfo* entry = firstEntry({&m_chartTable, &m_policyTable, &m_pwrChartTable}, isCcpType, key);
    // A key that no entry of the group holds gives a default-constructed signal.
    return entry ? entry->calc : PresetCalcSignal();
}

PresetCalcSignal CanCalcDataStorer::getJ1979Signal(int key) const
{
    const PresetInfo* entry = firstEntry({&m_chartTable, &m_policyTable, &m_pwrChartTable}, isJ1979Type, key);
    return entry ? entry->calc : PresetCalcSignal();
}

PresetCalcSignal CanCalcDataStorer::getExtSignal(int key) const
{
    const PresetInfo* entry = firstEntry({&m_chartTable, &m_policyTable, &m_pwrChartTable}, isExtType, key);
    return entry ? entry->calc : PresetCalcSignal();
}

QString CanCalcDataStorer::getCcpRootName(int key) const
{
    const PresetInfo* entry = firstEntry({&m_chartTable, &m_policyTable, &m_pwrChartTable}, isCcpType, key);
    return entry ? entry->rootName : QString();
}

// For CCP the raw pointer is wrapped in a shared_ptr, so the storer owns it from here and the key
// is the channel; a null record is appended as a null entry, which the loops below skip. For J1979
// the record is copied into the single OBD-II record, the key is unused and null is ignored.
void CanCalcDataStorer::setCCPJ1979Data(int type, int key, DataRecord* record)
{
    if (type == E_PROTOCOL_CCP) {
        addCcpRecord(key, std::shared_ptr<DataRecord>(record));
    } else if (type == E_PROTOCOL_J1979) {
        if (record != nullptr)
            m_j1979Record = *record;
    } else {
        ZLOG() << kUnsupportedProtocol << type;
    }
}

void CanCalcDataStorer::addCcpRecord(int channel, std::shared_ptr<DataRecord> record)
{
    // operator[] creates the channel's list on first use; a record's index in getCCPJ1979Data is
    // its position in the order of addition.
    m_ccpRecords[channel].append(std::move(record));
}

DataRecord* CanCalcDataStorer::getCCPJ1979Data(int type, int key, int index)
{
    if (type == E_PROTOCOL_CCP) {
        auto it = m_ccpRecords.constFind(key);
        // An unknown channel or an index outside the list gives null instead of an out-of-range
        // access.
        if (it == m_ccpRecords.constEnd() || index < 0 || index >= it->size())
            return nullptr;
        return it->at(index).get();
    }
    // There is one OBD-II record, so key and index do not matter here.
    if (type == E_PROTOCOL_J1979)
        return &m_j1979Record;
    ZLOG() << kUnsupportedProtocol << type;
    return nullptr;
}

QList<int> CanCalcDataStorer::getCalcDataKeys(int type) const
{
    if (isCcpType(type))
        return m_ccpRecords.keys();
    return {};
}

int CanCalcDataStorer::getCalcDataCount(int type, int key) const
{
    // value() on an unknown channel yields an empty list, so the count is 0 and no channel is
    // inserted.
    if (isCcpType(type))
        return m_ccpRecords.value(key).size();
    return 0;
}

void CanCalcDataStorer::insertCanIdRecord(int type, int key, int index, int canId, std::shared_ptr<CanIdRecord> record)
{
    // Other types return quietly here, before getCCPJ1979Data could log them.
    if (type != E_PROTOCOL_CCP && type != E_PROTOCOL_J1979)
        return;
    if (DataRecord* target = getCCPJ1979Data(type, key, index))
        target->insertCanIdRecord(canId, std::move(record));
}

CanIdRecord* CanCalcDataStorer::getCanIdRecord(int type, int key, int index, int canId)
{
    if (type != E_PROTOCOL_CCP && type != E_PROTOCOL_J1979)
        return nullptr;
    DataRecord* target = getCCPJ1979Data(type, key, index);
    return target ? target->getCanIdRecord(canId) : nullptr;
}

// Each CCP record is emptied in place (every PID's data info, each CAN-id record, then the record
// itself) before the map is dropped, so a holder of a shared pointer sees an emptied record, not
// stale descriptions; the record is freed with its last shared pointer.
void CanCalcDataStorer::clearCalcData(int type)
{
    if (type == E_PROTOCOL_CCP) {
        for (auto channel = m_ccpRecords.begin(); channel != m_ccpRecords.end(); ++channel) {
            ZLOG() << "r_key" << channel.key();
            for (const std::shared_ptr<DataRecord>& record : channel.value()) {
                if (!record)
                    continue;
                for (int canId : record->getCanIdList()) {
                    for (CanIdRecord* idRecord : record->getCanIdRecordList(canId)) {
                        if (idRecord == nullptr)
                            continue;
                        for (int pid : idRecord->getPidList())
                            idRecord->deleteDataInfo(pid);
                        idRecord->clear();
                    }
                }
                record->reset();
            }
        }
        m_ccpRecords.clear();
    } else if (type == E_PROTOCOL_J1979) {
        m_j1979Record.reset();
    }
}

DataInfo* CanCalcDataStorer::findDataInfo(int type, const PresetCalcSignal& signal, const QString& rootName) const
{
    if (type == E_PROTOCOL_CCP) {
        DataInfo* found = nullptr;
        for (const std::shared_ptr<DataRecord>& record : m_ccpRecords.value(signal.chNum)) {
            if (!record || record->getName() != rootName)
                continue;
            // The last description of the ECU that holds the signal: one
            // that does not (another ECU of the same name on the channel)
            // leaves what an earlier one gave.
            CanIdRecord* idRecord = record->getCanIdRecordOfPid(signal.canID, signal.PID);
            if (DataInfo* info = idRecord ? idRecord->getDataInfo(signal.PID, signal.name) : nullptr)
                found = info;
        }
        return found;
    }
    if (type == E_PROTOCOL_J1979) {
        // The OBD-II lookup goes by CAN id alone; chNum and rootName play no part.
        CanIdRecord* idRecord = m_j1979Record.getCanIdRecord(signal.canID);
        return idRecord ? idRecord->getDataInfo(signal.PID, signal.name) : nullptr;
    }
    return nullptr;
}

// Searches the channel's records named rootName for the signal called name; a later record that
// finds it replaces an earlier match. The result carries only channel, CAN id, PID and name, with
// the other fields left at their defaults; no match or a non-CCP type gives a default signal, and
// a null result pointer discards it.
void CanCalcDataStorer::findPolicyCcpSignal(PresetCalcSignal* result, int type, int channel, const QString& rootName,
                                            const QString& name) const
{
    PresetCalcSignal signal;
    if (isCcpType(type)) {
        for (const std::shared_ptr<DataRecord>& record : m_ccpRecords.value(channel)) {
            int canId = 0;
            int pid = 0;
            if (record && record->getName() == rootName && record->findSignal(name, &canId, &pid)) {
                signal = PresetCalcSignal();
                signal.chNum = channel;
                signal.canID = canId;
                signal.PID = pid;
                signal.name = name;
            }
        }
    }
    if (result != nullptr)
        *result = signal;
}

const ConversionMethod& CanCalcDataStorer::getConversionMethod(int id)
{
    // An unknown id returns this function-local static, so the returned reference stays valid
    // after the call.
    static const ConversionMethod kNoMethod;
    auto it = m_methods.constFind(id);
    return it == m_methods.constEnd() ? kNoMethod : it.value();
}

void CanCalcDataStorer::addConversionMethod(int id, const ConversionMethod& method)
{
    // insert replaces a method already stored under the same id.
    m_methods.insert(id, method);
}

QString CanCalcDataStorer::getMethodVERBValue(int key, double raw)
{
    // Key to the group's first CCP entry, to its conversionIdx, to the method; any other
    // conversion type logs and gives an empty string, and a raw value absent from the table also
    // gives an empty string.
    const ConversionMethod& method = getConversionMethod(getCcpSignal(key).conversionIdx);
    if (method.getConversionType() != E_TAB_VERB) {
        ZLOG() << "No Search E_TAB_VERB.";
        return QString();
    }
    return method.conversionTable().verbalTable.value(raw);
}

QStringList CanCalcDataStorer::getMethodVERBTexts(int key)
{
    const ConversionMethod& method = getConversionMethod(getCcpSignal(key).conversionIdx);
    if (method.getConversionType() != E_TAB_VERB)
        return {};
    return method.conversionTable().verbalTable.values();
}

double CanCalcDataStorer::getMethodINTPValue(int key, double raw)
{
    const ConversionMethod& method = getConversionMethod(getCcpSignal(key).conversionIdx);
    const int kind = method.getConversionType();
    if (kind != E_TAB_INTP && kind != E_TAB_NOINTP) {
        ZLOG() << "No Search E_TAB_INTP and E_TAB_NOINTP.";
        return 0;
    }
    // The raw value is looked up as an exact key; one that is not in the table gives 0.
    return method.conversionTable().numericTable.value(raw, 0.0);
}

QVariant CanCalcDataStorer::getMethodTabValue(int key, double raw)
{
    const ConversionMethod& method = getConversionMethod(getCcpSignal(key).conversionIdx);
    // Verbal tables answer with a string, both numeric kinds with a double; other conversion types
    // log and give an invalid QVariant.
    switch (method.getConversionType()) {
    case E_TAB_VERB:
        return method.conversionTable().verbalTable.value(raw);
    case E_TAB_INTP:
    case E_TAB_NOINTP:
        return method.conversionTable().numericTable.value(raw, 0.0);
    default:
        ZLOG() << "getMethodTabValue error.";
        return QVariant();
    }
}

void CanCalcDataStorer::setValue(int key, double value)
{
    // With no sink given at construction the value is dropped.
    if (m_valueSink)
        m_valueSink(key, value);
}
