/*
 * Holds one chart's running preset name and plotted keys under m_mutex, and hands preset and
 * layout storage to its LayoutManager. runPreset reads the stored preset, rebuilds the DBC
 * selections and the key list from it, and then sets name and keys together under the lock, so a
 * reader taking the lock sees the old pair or the new one. Changes to preset signals and graph
 * settings are followed at once by a file write.
 */
#include "datahub/chartstore.h"

#include "datahub/unsharedcopy.h"

ChartStore::ChartStore(ChartKind kind) : m_kind(kind) {}

QString ChartStore::layoutFileName(ChartKind kind)
{
    return kind == ChartKind::Normal ? QStringLiteral("presetLayout.xml") : QStringLiteral("pwrPresetLayout.xml");
}

QString ChartStore::getPresetName() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_presetName;
}

void ChartStore::setPresetName(const QString& name)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_presetName = name;
}

void ChartStore::renameRunningPreset(const QString& from, const QString& to)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    // Compare and replace under one lock, so a setPresetName on another thread cannot fall between
    // them.
    if (m_presetName == from)
        m_presetName = to;
}

void ChartStore::addSignalKey(int key)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_keys.append(key);
}

QList<int> ChartStore::getSignalKeys() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    // The copy is made while the lock is held, so the acquisition thread never keeps data shared
    // with a list the GUI thread then changes.
    return unsharedCopy(m_keys);
}

void ChartStore::clearSignalKeys()
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_keys.clear();
}

bool ChartStore::hasSignals() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    // Selections hold only DBC signals while keys hold every signal of the running preset, so
    // either one being non-empty counts.
    return !m_selections.isEmpty() || !m_keys.isEmpty();
}

void ChartStore::runPreset(const QString& name)
{
    // Read and rebuilt outside the lock, since the layout store and the selections belong to the
    // GUI thread. Every record adds a key, DBC or not: three records with one DBC signal give
    // three keys and one selection.
    const QList<PresetInfo> records = getPresetInfo(name);
    QList<int> keys;
    m_selections.clear();
    for (const PresetInfo& record : records) {
        if (record.isDbcSignal())
            m_selections.insert(record.signalKey(), record.dbc);
        keys.append(record.signalKey());
    }
    std::lock_guard<std::mutex> locker(m_mutex);
    m_presetName = name;
    m_keys = keys;
}

void ChartStore::setLayoutInfo(const QString& preset, PresetLayouts layouts, bool remove)
{
    m_layouts.setLayoutInfo(preset, &layouts, remove);
}

void ChartStore::setLayoutTypeInfo(const QString& preset, EN_LAYOUT_TYPE type, ChartLayout charts, bool remove)
{
    m_layouts.setLayoutTypeInfo(preset, type, &charts, remove);
}

void ChartStore::setPresetBarInfo(const QString& preset, QMap<int, bool> bars, bool remove)
{
    m_layouts.setPresetBarInfo(preset, &bars, remove);
}

void ChartStore::setPresetInfo(const QString& preset, QList<PresetInfo> list, bool remove)
{
    m_layouts.setPresetInfo(preset, &list, remove);
    // Stores the signals, then writes the preset to the layout file.
    m_layouts.updatePresetInfo(preset, remove);
}

void ChartStore::setPresetGraphInfo(const QString& preset, QMap<int, GraphInfo> graphs, bool remove)
{
    m_layouts.setPresetGraphInfo(preset, &graphs, remove);
    m_layouts.updateLayoutInfo(preset, remove);
}

bool ChartStore::renamePreset(const QString& oldName, const QString& newName)
{
    m_layouts.renamePreset(oldName, newName);
    // Each write runs before its result is folded with &&, so a failed write never skips the later
    // ones; true only when all four succeed.
    bool written = m_layouts.updatePresetInfo(newName, false);
    written = m_layouts.updateLayoutInfo(newName, false) && written;
    written = m_layouts.updatePresetInfo(oldName, true) && written;
    written = m_layouts.updateLayoutInfo(oldName, true) && written;
    return written;
}
