/*
 * Keeps the extension-module groups shared between the reader thread and the pages: each public
 * call holds the one mutex for its whole change or copy, and groups enter and leave the map only
 * as unshared copies. set() enforces the kMaxModules cap, letting an in-slot module displace one
 * that is not in a slot, and prune() ages out channel values by their arrival time and forgets
 * modules left empty.
 */
#include "datahub/extmodulegroups.h"

#include "datahub/unsharedcopy.h"

#include <algorithm>

namespace {

// A group that shares no data with the original (unsharedcopy.h): the
// groups cross between the reader thread and the pages.
ExtModuleData unsharedGroup(const ExtModuleData& group)
{
    ExtModuleData copy;
    copy.channels = unsharedCopy(group.channels);
    copy.inSlot = group.inSlot;
    return copy;
}

}  // namespace

QString ExtModuleValue::unit() const
{
    const char* text = reinterpret_cast<const char*>(raw.data() + zav::visual::kExtModuleUnitOffset);
    // qstrnlen stops at kExtModuleUnitBytes, so a unit field with no zero byte is read as exactly
    // those bytes and no further.
    return QString::fromUtf8(text, int(qstrnlen(text, zav::visual::kExtModuleUnitBytes)));
}

float ExtModuleValue::value() const
{
    return zav::visual::readF32(raw.data() + zav::visual::kExtModuleValueOffset);
}

bool ExtModuleGroups::set(int module, const ExtModuleData& group)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    if (group.channels.isEmpty()) {
        m_groups.remove(module);
        return true;
    }
    // An id already held is always replaced, even when the table is full.
    if (!m_groups.contains(module) && m_groups.size() >= kMaxModules) {
        if (!group.inSlot)
            return false;
        // The first non-slot group in id order is evicted: with 3 (in slot) and 7 (not) held and
        // the table full, an in-slot 9 replaces 7.
        auto stranger = std::find_if(m_groups.begin(), m_groups.end(),
                                     [](const ExtModuleData& held) { return !held.inSlot; });
        if (stranger == m_groups.end())
            return false;
        m_groups.erase(stranger);
    }
    m_groups.insert(module, unsharedGroup(group));
    return true;
}

void ExtModuleGroups::remove(int module)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_groups.remove(module);
}

ExtModuleData ExtModuleGroups::get(int module) const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    // value() gives a default group for an unknown id, so the caller sees an empty channel map.
    return unsharedGroup(m_groups.value(module));
}

void ExtModuleGroups::prune(qint64 now, qint64 maxAgeMs)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    for (auto module = m_groups.begin(); module != m_groups.end();) {
        QMap<int, ExtModuleValue>& channels = module->channels;
        for (auto it = channels.begin(); it != channels.end();) {
            // A value exactly maxAgeMs old is kept; only older ones go.
            if (now - it->timeMs > maxAgeMs)
                it = channels.erase(it);
            else
                ++it;
        }
        if (channels.isEmpty())
            module = m_groups.erase(module);
        else
            ++module;
    }
}

int ExtModuleGroups::count() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_groups.size();
}
