#pragma once

#include "datahub/chartkind.h"
#include "gui/visualization/presetmanagedata.h"

#include <QIcon>
#include <QMap>
#include <QStringList>
#include <QWidget>

class ChartStore;
class CWMsgPopup;
class QTreeWidgetItem;
struct PresetInfo;

namespace Ui {
class CWVisualizationPreset;
}

// The preset page of the visualization page. Left: the preset tree, the
// stored presets with their signals. Right: the signal tree, every signal
// that can be plotted with the sources present now, grouped by source (the
// DBC files of the logger's own and of extension CAN/LIN channels, the CCP/XCP
// measurements of the event file, the supported OBD-II PIDs, the analog and
// thermocouple module channels and the four power inputs). Pressing a signal
// puts it into the selected preset or takes it out again; Launch hands the
// preset's signals to the data hub and the engine and opens the chart.
//
// Every item of both trees carries a PresetManageData under Qt::UserRole.
// A signal's identity (signalId) joins its source, message, name and the VIN
// it was added under with FIELD_SEPARATOR; the same identity is rebuilt when
// the presets are loaded again, so pressing a loaded signal takes it out.
//
// GUI thread only.
class CWVisualizationPreset : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNormalSignalLimit = 20;
    static constexpr int kPowerSignalLimit = 10;
    static constexpr int kPowerKeyBase = 20;
    static constexpr int kMessageInterval = 1000;
    // How long the notice of alarms removed with a signal change stays.
    static constexpr int kRemovedAlarmsNoticeMs = 5000;

    // Set by the host when a new list of supported OBD-II PIDs has arrived.
    bool j1979Changed = false;

    explicit CWVisualizationPreset(QWidget* parent = nullptr);
    ~CWVisualizationPreset() override;

    void retranslate();
    void updateAll();
    bool updateJ1979List();
    bool updateExtModuleList();
    bool updatePwrList();
    void clearSignalTree();

    void initPresetTree();
    void clearPresetTree();
    void clearPresetSignalList();

    bool isPresetChanged() const { return presetChanged; }
    void savePresetAll();
    void launchLastPreset();
    void launchLastPwrPreset();

    // For the host's tests.
    QTreeWidgetItem* signalSource(const QString& text) const { return signalGroups.value(text); }
    QStringList presetSignalIds(const QString& preset) const { return presetSignals.value(preset); }
    QStringList presetNames() const { return presetItems.keys(); }
    QTreeWidgetItem* presetItem(const QString& name) const { return presetItems.value(name); }
    QString lastMessage() const { return m_lastMessage; }
    EN_LAUNCH_ERROR_TYPE launchSelection() { return sendData_SelectSignal(); }

    // The paragraphs of the page's messages as HTML (centred, white).
    static QString messageHtml(const QStringList& paragraphs);

signals:
    void launchChart();
    void reqDbcListToZav();
    void reqPwrDbcListToZav();

public slots:
    void btnLaunchClicked();
    void btnAddNewClicked();
    void btnRemoveClicked();
    void onSigTreeClicked(QTreeWidgetItem* item, int column);
    void onPresetTreeClicked(QTreeWidgetItem* item, int column);
    void itemDoubleClicked(QTreeWidgetItem* item, int column);
    void onPresetChanged(QTreeWidgetItem* item, int column);
    void btnPresetSearch();
    void btnSignalSearch();
    void lineEiditPresetFocussed(bool focus);
    void lineEiditSignalFocussed(bool focus);

private:
    // One extension-module slot as updateExtModuleList last saw it.
    struct ExtModuleState {
        int id = 0;
        int type = -1;
        bool channelOn[16] = {};
    };

    // Signal tree.
    void initSignalTree(const QString& name, int channel, EN_PRESET_TYPE type);
    void buildDbcSource(QTreeWidgetItem* source, int channel, EN_PRESET_TYPE type);
    bool buildCalcSource(int channel, EN_PRESET_TYPE type);
    bool buildJ1979Source();
    void buildExtModuleSource(QTreeWidgetItem* source);
    void parseApplicationFile(const QString& dir, const QString& name, bool* sourceFound);
    QTreeWidgetItem* createGroupItem(const QString& name, EN_PRESET_TYPE type);
    QTreeWidgetItem* createSourceItem(QTreeWidgetItem* parent, const QString& name, int channel, EN_PRESET_TYPE type);
    QTreeWidgetItem* createMessageItem(QTreeWidgetItem* parent, EN_PRESET_TYPE type, const QString& name);
    QTreeWidgetItem* addSignalItem(QTreeWidgetItem* parent, EN_PRESET_TYPE type, const QString& name, int chNum,
                                   int firstKey, int secondKey, int firstPid);
    QTreeWidgetItem* getCanLinGroup(const QString& name);
    void removeSignalGroups(const QString& text);
    bool hasSignalGroup(const QString& text) const;
    void resetSignalIcons();
    void clearExtModuleState();

    // Preset tree and selection.
    QTreeWidgetItem* createPresetItem(const QString& name);
    QTreeWidgetItem* addPresetSignalItem(QTreeWidgetItem* preset, const QString& signalId, const QString& text,
                                         const QString& manageNum, bool unavailable);
    bool toggleSignalInPreset(QTreeWidgetItem* preset, const QString& signalId, const QString& text,
                              const QString& vin);
    void markPresetSignals(QTreeWidgetItem* preset, bool mark);
    QTreeWidgetItem* findSignalItem(const PresetManageData& key, const QString& text) const;
    void resetCurrentSignal();
    QTreeWidgetItem* targetPreset() const;
    QString pressedSignalId(QTreeWidgetItem* item, const QString& vin) const;
    QString loadedSignalId(const PresetInfo& record, const QString& shownName, QTreeWidgetItem* found) const;
    void loadPresetSignal(QTreeWidgetItem* preset, const PresetInfo& record);
    // Drops what is keyed by the preset's signal keys; the alarm events
    // that went (their slot numbers).
    QList<int> dropPresetDependents(const QString& preset);
    // Tells the user which alarms a change of the preset's signals removed.
    void tellRemovedAlarms(const QString& preset, const QList<int>& events);
    // The chart whose presets the page edits: the one the visualization
    // page shows (the chart mode the menu or the power page chose).
    static ChartKind presetKind();
    static ChartStore& presetChart();
    int signalLimit() const;
    void showMessage(const QStringList& paragraphs);

    // Saving and launching.
    EN_LAUNCH_ERROR_TYPE sendData_SelectSignal();
    void checkPresetSignals(QTreeWidgetItem* preset, bool* allUsable, int* usableCount);
    void removeStoredPresets();

    Ui::CWVisualizationPreset* ui;  // owned
    QMap<QString, QTreeWidgetItem*> presetItems;
    QMap<QString, QStringList> presetSignals;
    QMap<QString, QTreeWidgetItem*> signalGroups;
    PresetManageData curSignal;
    QString curPresetName;
    QTreeWidgetItem* curPresetItem = nullptr;
    QStringList storedPresets;
    ExtModuleState extModuleCache[4];
    // A tree item's icon, read once: an icon made from its file name reads
    // the file again, and a large DBC file gives thousands of items.
    QIcon documentIcon;
    QIcon checkedIcon;
    CWMsgPopup* msgPopup;  // child
    bool renaming = false;
    bool presetChanged = false;
    // True while updateAll builds the signal tree: it lets the event loop run
    // between files, and the periodic refresh must not rebuild under it.
    bool m_building = false;
    QString m_lastMessage;
};
