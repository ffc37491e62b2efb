/*
 * Guards the DAQ list table, the engine's last first-PID list and the correction state with one
 * mutex, taken once per public call. Both replace and setEngineFirstPids end in
 * applyEngineFirstPidsLocked, so whichever comes last, a new table or a new engine list, leaves
 * the engine's PIDs applied when the counts match.
 */
#include "datahub/daqlisttable.h"

#include "datahub/unsharedcopy.h"

void DaqListTable::clear()
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_lists.clear();
}

void DaqListTable::add(const DaqListInfo& list)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_lists.append(list);
}

QList<DaqListInfo> DaqListTable::lists() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return unsharedCopy(m_lists);
}

int DaqListTable::count() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_lists.size();
}

void DaqListTable::replace(const QList<DaqListInfo>& lists)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_lists = lists;
    // The correction starts off for a new table and comes back on only if the engine's stored list
    // fits it and differs.
    m_useFirstPid = false;
    // The engine's last list applies to the new table when it fits it.
    if (!m_engineFirstPids.isEmpty() && !m_lists.isEmpty())
        applyEngineFirstPidsLocked();
}

bool DaqListTable::setEngineFirstPids(const quint8* pids, int count, int* tableCount)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    // Kept even when it does not fit, so that a later replace() with a table of that size applies
    // it.
    m_engineFirstPids = QByteArray(reinterpret_cast<const char*>(pids), count);
    if (tableCount != nullptr)
        *tableCount = m_lists.size();
    return m_lists.isEmpty() || applyEngineFirstPidsLocked();
}

bool DaqListTable::correction(QList<DaqListInfo>* lists) const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    if (!m_useFirstPid)
        return false;
    *lists = unsharedCopy(m_lists);
    return true;
}

bool DaqListTable::applyEngineFirstPidsLocked()
{
    // Three engine bytes for a four-list table change no entry and turn the correction off.
    if (m_engineFirstPids.size() != m_lists.size()) {
        m_useFirstPid = false;
        return false;
    }
    bool differs = false;
    for (int i = 0; i < m_lists.size(); ++i) {
        m_lists[i].reportedFirstPid = static_cast<quint8>(m_engineFirstPids[i]);
        if (m_lists[i].reportedFirstPid != m_lists[i].firstPid)
            differs = true;
    }
    // On only if at least one list differs, e.g. an event-file first PID 16 reported by the engine
    // as 18.
    m_useFirstPid = differs;
    return true;
}
