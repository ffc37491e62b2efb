/*
 * Implements the lookup tree declared in datarecord.h. A DataRecord maps each CAN id to its
 * CanIdRecords in filing order, a CanIdRecord maps PIDs to PidRecords, and a PidRecord maps signal
 * names to shared DataInfos. getPidRecord, and every setter built on it, creates a missing PID
 * entry. findPidRecord, getDataInfo and the DataRecord queries never add one.
 */
#include "parser/visualization/datarecord.h"

void CanIdRecord::insertPidRecord(int pid, PidRecord record)
{
    pidRecords.insert(pid, record);
}

PidRecord& CanIdRecord::getPidRecord(int pid)
{
    // operator[] default-constructs a missing PidRecord (disabled, no signals), so getPidList and
    // hasPid report that PID from then on.
    return pidRecords[pid];
}

const PidRecord* CanIdRecord::findPidRecord(int pid) const
{
    auto it = pidRecords.constFind(pid);
    return it == pidRecords.constEnd() ? nullptr : &it.value();
}

void CanIdRecord::insertDataInfo(int pid, QString name, DataInfo* info)
{
    // The raw pointer gets its own control block, so the caller must not delete it or hand in one
    // already owned by another shared_ptr.
    insertDataInfo(pid, name, std::shared_ptr<DataInfo>(info));
}

void CanIdRecord::insertDataInfo(int pid, QString name, std::shared_ptr<DataInfo> info)
{
    // QMap::insert replaces an entry of the same name; the old DataInfo is released only when no
    // other PidRecord copy still shares it.
    getPidRecord(pid).dataInfos.insert(name, std::move(info));
}

DataInfo* CanIdRecord::getDataInfo(int pid, QString name) const
{
    auto record = pidRecords.constFind(pid);
    if (record == pidRecords.constEnd())
        return nullptr;
    auto info = record->dataInfos.constFind(name);
    return info == record->dataInfos.constEnd() ? nullptr : info->get();
}

void CanIdRecord::setPidEnabled(int pid, bool enabled)
{
    getPidRecord(pid).enabled = enabled;
}

bool CanIdRecord::isPidEnabled(int pid)
{
    // This goes through getPidRecord, so asking about an unknown PID adds it as a disabled, empty
    // entry.
    return getPidRecord(pid).enabled;
}

QList<int> CanIdRecord::getPidList() const
{
    return pidRecords.keys();
}

void CanIdRecord::deleteDataInfo(int pid)
{
    auto record = pidRecords.find(pid);
    if (record != pidRecords.end())
        record->dataInfos.clear();
}

void CanIdRecord::clear()
{
    pidRecords.clear();
}

int CanIdRecord::findPid(QString name) const
{
    // QMap iterates keys in ascending order, so the first hit is the smallest PID holding that
    // name.
    for (auto it = pidRecords.constBegin(); it != pidRecords.constEnd(); ++it) {
        if (it->dataInfos.contains(name))
            return it.key();
    }
    return -1;
}

bool CanIdRecord::isEmpty() const
{
    return pidRecords.isEmpty();
}

void CanIdRecord::updatePidCount()
{
    // pidCount is a snapshot; later inserts do not change it until this is called again.
    pidCount = pidRecords.size();
}

void DataRecord::insertCanIdRecord(int canId, CanIdRecord* record)
{
    insertCanIdRecord(canId, std::shared_ptr<CanIdRecord>(record));
}

void DataRecord::insertCanIdRecord(int canId, std::shared_ptr<CanIdRecord> record)
{
    // A null record is ignored; operator[] creates the id's list on first use.
    if (record)
        canIdRecords[canId].append(std::move(record));
}

CanIdRecord* DataRecord::getCanIdRecord(int canId) const
{
    auto it = canIdRecords.constFind(canId);
    if (it == canIdRecords.constEnd() || it->isEmpty())
        return nullptr;
    // last() is the record filed most recently under that id.
    return it->last().get();
}

QList<int> DataRecord::getCanIdList() const
{
    QList<int> ids;
    for (auto it = canIdRecords.constBegin(); it != canIdRecords.constEnd(); ++it) {
        // For example, id 0x100 with two records and 0x200 with one yields [0x100, 0x100, 0x200].
        for (int i = 0; i < it->size(); ++i)
            ids.append(it.key());
    }
    return ids;
}

QList<CanIdRecord*> DataRecord::getCanIdRecordList(int canId) const
{
    QList<CanIdRecord*> list;
    // value() returns an empty list for an unknown id without inserting one.
    for (const auto& record : canIdRecords.value(canId))
        list.append(record.get());
    return list;
}

CanIdRecord* DataRecord::getCanIdRecordOfPid(int canId, int pid) const
{
    for (const auto& record : canIdRecords.value(canId)) {
        if (record->hasPid(pid))
            return record.get();
    }
    return nullptr;
}

bool DataRecord::findSignal(const QString& name, int* canId, int* pid) const
{
    // Search order is CAN id ascending, then filing order under the id, then the smallest PID
    // inside each record.
    for (auto it = canIdRecords.constBegin(); it != canIdRecords.constEnd(); ++it) {
        for (const auto& record : it.value()) {
            const int found = record->findPid(name);
            if (found >= 0) {
                if (canId != nullptr)
                    *canId = it.key();
                if (pid != nullptr)
                    *pid = found;
                return true;
            }
        }
    }
    return false;
}

void DataRecord::reset()
{
    *this = DataRecord();
}
