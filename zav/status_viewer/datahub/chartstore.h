#pragma once

#include "datahub/chartkind.h"
#include "parser/layout/layoutmanager.h"
#include "parser/layout/presetrecords.h"

#include <QList>
#include <QMap>
#include <QString>

#include <mutex>

// What belongs to one chart (one ChartKind): the preset it runs, the store
// of its presets and their layouts with its file, the signal keys it plots,
// the DBC signals chosen for it and whether its presets hold power inputs.
// The data hub keeps one per kind (DataManager::chart); a chart asks its own.
//
// Threads: the GUI thread does everything but two reads. The chart's
// acquisition thread copies the key list, and the trigger store reads the
// normal chart's preset name on the chart thread; both are guarded by
// m_mutex. The layout store, the selections and the flag are the GUI
// thread's alone.
class ChartStore {
public:
    explicit ChartStore(ChartKind kind);
    ChartStore(const ChartStore&) = delete;
    ChartStore& operator=(const ChartStore&) = delete;

    ChartKind kind() const { return m_kind; }
    // The name of the kind's layout file in the application directory.
    static QString layoutFileName(ChartKind kind);

    // The preset the chart runs.
    QString getPresetName() const;
    void setPresetName(const QString& name);
    // Renames the running preset when it is `from`, in one step.
    void renameRunningPreset(const QString& from, const QString& to);

    // The signal keys the chart plots.
    void addSignalKey(int key);
    // A copy that shares nothing with the store.
    QList<int> getSignalKeys() const;
    void clearSignalKeys();

    // The DBC signals chosen for the chart, by key: the preset page fills
    // them, the main window sends them to the engine as the chart's signal list.
    QMap<int, PresetDbcSignal>& selectSignals() { return m_selections; }
    void clearSelectSignals() { m_selections.clear(); }
    // Whether any signal is selected or plotted.
    bool hasSignals() const;
    // Makes the named stored preset the one the chart runs: its name, and
    // its signals' keys and DBC selections in place of whatever the chart ran
    // before. A key is a position in a preset, so a key left from another
    // preset, or from this one before it was edited, would name another
    // signal to the engine and to the chart.
    void runPreset(const QString& name);

    // Whether the chart's presets hold power inputs (B plus, ACC, IGN1,
    // IGN2), as they were last saved.
    void setUsePwrData(bool use) { m_usesPowerInputs = use; }
    bool isUsePwrData() const { return m_usesPowerInputs; }

    // The chart's presets: their signals, graph settings, layouts and bar
    // flags, kept in memory and in the layout file. setPresetInfo and
    // setPresetGraphInfo write the file at once; the other changes reach it
    // with updateLayoutInfo. A write that fails is told by the store's
    // saveFailed signal.
    LayoutManager& layouts() { return m_layouts; }
    QList<QString> getPresetNameList() { return m_layouts.getPresetNameList(); }
    QList<PresetInfo> getPresetInfo(const QString& preset) { return m_layouts.getPresetInfo(preset); }
    QString getLastPresetName() { return m_layouts.getLastPresetName(); }
    QMap<int, GraphInfo> getPresetGraphInfo(const QString& preset) { return m_layouts.getPresetGraphInfo(preset); }
    GraphInfo getGraphInfo(const QString& preset, int graph) { return m_layouts.getGraphInfo(preset, graph); }
    ChartLayout getLayoutTypeInfo(const QString& preset, EN_LAYOUT_TYPE type)
    {
        return m_layouts.getLayoutTypeInfo(preset, type);
    }
    QMap<int, bool> getPresetBarInfo(const QString& preset) { return m_layouts.getPresetBarInfo(preset); }
    void setLayoutInfo(const QString& preset, PresetLayouts layouts, bool remove);
    void setLayoutTypeInfo(const QString& preset, EN_LAYOUT_TYPE type, ChartLayout charts, bool remove);
    void setPresetBarInfo(const QString& preset, QMap<int, bool> bars, bool remove);
    void setPresetInfo(const QString& preset, QList<PresetInfo> list, bool remove);
    void setPresetGraphInfo(const QString& preset, QMap<int, GraphInfo> graphs, bool remove);
    bool updateLayoutInfo(const QString& preset, bool remove) { return m_layouts.updateLayoutInfo(preset, remove); }
    bool updateLastPresetName(const QString& name) { return m_layouts.updateLastPresetName(name); }
    void clearLayoutInfo() { m_layouts.clearLayoutInfo(); }
    // Moves a preset with everything kept under its name to a new name and
    // writes the file: the new name first, so an interrupted rename leaves a
    // copy, never nothing. False when a write failed.
    bool renamePreset(const QString& oldName, const QString& newName);

private:
    const ChartKind m_kind;
    LayoutManager m_layouts;  // GUI thread
    mutable std::mutex m_mutex;
    QString m_presetName;                     // guarded by m_mutex
    QList<int> m_keys;                        // guarded by m_mutex
    QMap<int, PresetDbcSignal> m_selections;  // GUI thread
    bool m_usesPowerInputs = false;           // GUI thread
};
