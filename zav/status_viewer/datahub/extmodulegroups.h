#pragma once

#include "common/status_block.h"
#include "common/visual_frame.h"

#include <QMap>
#include <QString>
#include <QtGlobal>

#include <array>
#include <mutex>

// The latest value of one extension-module channel: the engine's 9-byte
// entry as the live-data link carries it (common/visual_frame.h: channel
// index, the unit text, the value) and its arrival time.
struct ExtModuleValue {
    std::array<quint8, zav::visual::kExtModuleEntryBytes> raw{};
    qint64 timeMs = 0;  // milliseconds since the epoch

    // The unit text: its 4 bytes up to the first zero byte, as UTF-8.
    QString unit() const;
    float value() const;
};

// One extension module's latest channel values, by channel number - 1.
struct ExtModuleData {
    QMap<int, ExtModuleValue> channels;
    bool inSlot = false;  // the module occupies a module slot of the status block
};

// The extension modules' latest values, by module id: written by the
// live-data reader thread, read by the extension-module pages. Every call
// takes the store's lock for its one copy or change.
//
// The store holds at most kMaxModules module ids, one per module slot of the
// status block, whatever ids the link sends: a new id is refused (false)
// while the table is full, unless the new group is inSlot and a held one is
// not (that one is dropped). An empty group forgets the module.
class ExtModuleGroups {
public:
    static constexpr int kMaxModules = kExtModuleSlots;

    // Keeps a copy of the group that shares nothing with the caller's.
    bool set(int module, const ExtModuleData& group);
    void remove(int module);
    // A copy of the module's group that shares nothing with the store; an
    // empty group when it has none.
    ExtModuleData get(int module) const;
    // Drops the channel values of every module whose time lies more than
    // maxAgeMs before now, and forgets the modules left without values.
    void prune(qint64 now, qint64 maxAgeMs);
    int count() const;

private:
    mutable std::mutex m_mutex;
    QMap<int, ExtModuleData> m_groups;  // guarded by m_mutex
};
