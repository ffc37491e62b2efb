#pragma once

#include "gui/shell/cwobservedpage.h"
#include "gui/power/powertablemodel.h"

#include <QList>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QTimer;

namespace Ui {
class CWPagePowerManager;
}

// The power-manager page (page 15): the load table of the power messages on
// CAN channel 5 with each load's real-time, average and accumulated current
// and their shares, the generator, battery and per-type figures, the
// measuring time, start/stop of the measurement and the way into the power
// chart; and the load settings view, where each load is switched on or off
// and given a cycle and a type, stored in kivoLoadInfo.xml and sent to the
// engine as the status block's load configuration.
//
// The decisions live in powertablemodel.h and loadsettingsfile.h; this class
// moves them into the form's widgets. GUI thread only.
class CWPagePowerManager : public CWObservedPage {
    Q_OBJECT
public:
    // Every tick of the refresh timer counts as this much measuring time.
    static constexpr int kRefreshMs = 2000;

    explicit CWPagePowerManager(QWidget* parent = nullptr);
    ~CWPagePowerManager() override;

    // Writes the load configuration into the status block and tells the
    // engine (MSG_POWER_LOAD_CONFIG).
    void applyLoadConfig();
    // Back to the state before the first table build (nothing calls it in
    // the product).
    void resetPage();

    bool isRunning() const { return m_running; }
    DataModel* model() const { return m_model; }
    Ui::CWPagePowerManager* form() const { return ui; }
    const QList<QCheckBox*>& measureBoxes() const { return m_measureBoxes; }
    const QList<QComboBox*>& cycleCombos() const { return m_cycleCombos; }
    const QList<QComboBox*>& typeCombos() const { return m_typeCombos; }

signals:
    void reqChangePage(EN_PAGES enPage);

public slots:
    void retranslate() override;

private slots:
    void btnSettingPopupClicked();
    void btnStartStopClicked();
    void btnSettingSaveClicked();
    void btnSettingCancleClicked();
    void btnGraphClicked();
    void btnAllClicked();
    void bQCheckBoxbtnClick();
    void bQComboBoxbtnClick();
    void slotMainDataUpdate();

private:
    enum class StartState { Stopped, Running };

    void setUpLoadTable();
    void refreshLoadTable();
    void buildLoadTable();
    void showFigures(const PowerTableSnapshot& snapshot);
    void showElapsedTime();
    void setStartButtonState(StartState state);
    void initSettingView(int loadCount);
    void addGridRow(int load, int loadCount);
    void loadSettingsFile(const QString& path);
    void applyDomainTypes();
    void syncMessageGroups(bool checkBoxes);
    void updateSettingSummary();
    void showSettingsView(bool show);
    void setLoadingVisible(bool visible);
    // The unit and bracket labels the form makes a few pixels too narrow
    // for their letters grow toward their open side.
    void widenUnits();
    // Texts too long for their boxes in the language shown are drawn smaller.
    void fitTexts();
    void deleteGrid();

    Ui::CWPagePowerManager* ui;    // owned
    QTimer* m_timer = nullptr;     // child
    DataModel* m_model = nullptr;  // child; its rows replaced at every build
    bool m_running = false;
    // A measurement began (START) since the page was built: the modules'
    // averages and charges are figures of one from then on.
    bool m_measured = false;
    StartState m_startState = StartState::Stopped;
    PowerElapsedTime m_elapsed;
    QStringList m_cycleNames;
    QStringList m_typeNames;
    // The settings grid, element i for load i; children of the page.
    QList<QLabel*> m_loadLabels;
    QList<QCheckBox*> m_measureBoxes;
    QList<QComboBox*> m_cycleCombos;
    QList<QComboBox*> m_typeCombos;
};
