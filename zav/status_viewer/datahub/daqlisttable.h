#pragma once

#include "parser/visualization/datarecord.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <mutex>

// The CCP DAQ lists in use, one entry per list: its name, its first PID in
// the event file and the first PID the engine reported for it. The preset
// page's event-file parser replaces the table (GUI thread); the live-data
// reader thread reports the engine's first PIDs and the CCP decoder reads
// the table. Every call takes the table's lock for its one copy or change.
//
// The first-PID correction: when the engine's first PIDs differ from the
// event file's, the PID of a DAQ packet is translated from the engine's
// numbering into the event file's before its signals are looked up.
class DaqListTable {
public:
    void clear();
    void add(const DaqListInfo& list);
    // A copy that shares nothing with the table.
    QList<DaqListInfo> lists() const;
    int count() const;
    // Empties the table, turns the correction off and fills the table with
    // lists; the engine's last first PIDs apply to it when they fit it.
    void replace(const QList<DaqListInfo>& lists);

    // The first PIDs the engine reported, one per DAQ list. The table keeps
    // the last list the engine sent. With one byte per list of the table
    // they are stored in it and the correction is switched on when any
    // differs from the event file's; while no table is loaded (no event
    // description read yet, or none at all) the list waits for one and the
    // answer is true. A count that does not match a loaded table changes no
    // entry, switches the correction off and returns false (tableCount
    // receives the table's size).
    bool setEngineFirstPids(const quint8* pids, int count, int* tableCount = nullptr);

    void setUseFirstPid(bool use) { m_useFirstPid = use; }
    bool useFirstPid() const { return m_useFirstPid; }
    // For one decode: whether the correction is on and, when it is, a copy
    // of the table, both read under one lock.
    bool correction(QList<DaqListInfo>* lists) const;

private:
    // Puts the engine's last first-PID list into the table (with m_mutex
    // held); false when its count does not match the table.
    bool applyEngineFirstPidsLocked();

    mutable std::mutex m_mutex;
    QList<DaqListInfo> m_lists;              // guarded by m_mutex
    QByteArray m_engineFirstPids;            // guarded by m_mutex; the engine's last first-PID list
    std::atomic<bool> m_useFirstPid{false};  // written under m_mutex by the table's own changes
};
