#pragma once

#include "datahub/chartkind.h"
#include "gui/chartLib/chartseries.h"
#include "gui/chartLib/menus/cwchartmenupopup.h"
#include "gui/visualization/cwchart.h"
#include "parser/layout/presetrecords.h"

#include <QList>
#include <QMap>
#include <QPoint>
#include <QWidget>

#include <optional>

class ChartStore;
class CWGraphMenuPopup;
class CWListWidget;
class CWRawDataPanelMenuPopup;
class CWRawDataPanelItem;
class CWRawDataOnlyItem;
class QListWidgetItem;
class QMouseEvent;

namespace Ui {
class CWVisualizationChartFragment;
}

// The body of the normal chart page: one to three stacked chart panels (or
// one of them full screen) and the raw-data-only list. It places the
// preset's signals from the working layout, stores the arrangement back,
// moves signals between panels and relays the panels' events. Layouts, graph
// settings and bar flags are its chart's own: those of its kind's store,
// under its kind's preset name. GUI thread only.
class CWVisualizationChartFragment : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChartCount = 3;
    static constexpr int kNoFullScreen = 3;
    static constexpr int kSwipePx = 150;
    static constexpr int kRawMenuX = 734;

    explicit CWVisualizationChartFragment(QWidget* parent = nullptr);
    ~CWVisualizationChartFragment() override;

    void initialize();
    // Closes the graph menu and the raw-data panel menu.
    void closeMenus();
    void setCrossHairMode(bool on);
    void setRawPanTimersActive(bool on);
    void updateRawDataPanels();
    void initFragment(bool fromPreset);
    void saveLayout(int layoutType);
    void setViewMode(EN_VIEW_MODE mode);
    void setFullScreenChart(int index);
    void updateChartLayout();
    void setTimeScale(int majorMs, int minorMs, int spanMs);
    void setEndTime(int endMs);
    void updateChartData();
    void clearSeriesPoints();
    void loadChartData(const QMap<int, QList<ChartPoint>>& points);
    void updateValueAxes();
    void updateRawDataOnlyValues();
    // The units of the signals that show extension-module channels follow
    // what their modules last sent (a module sends each channel's unit with
    // its values; a preset holds none): rows, raw-data-only rows and value
    // axes. Nothing to do on a chart without such signals.
    void followModuleUnits();
    int getEndTime() const;
    int getTimeSpan() const;
    int getMaxTime() const;
    int getMinTime() const;
    int getSplitCount() const { return m_splitCount; }
    int getFullScreenIndex() const { return m_fullScreenIndex; }
    bool isRawDataOnlyVisible() const;
    void setCrossHairEnabled(bool on);
    void setCrossHairVLineVisible(bool on);
    void setTimeSpan(int ms);
    CWRawDataOnlyItem* rawDataOnlyItem(int key) const { return rawDataOnlyItems.value(key); }
    CWChart* chart(int index) const { return index >= 0 && index < m_charts.size() ? m_charts[index] : nullptr; }
    ChartKind chartKind() const { return m_kind; }
    virtual void retranslate();

signals:
    void crossHairPosChangedSignal(int x);
    void valueAxisPressedSignal(QPoint pos, int axisKey, CWChart* pChart);
    void nmrChartChanged(int nmrChart);

public slots:
    void splitChart();
    void removeChart();
    void moveToNextChart();
    virtual void moveToPrevChart();
    void changeBarState();
    virtual void autoScaleAction();
    void toggleSignalShowState();
    void crossHairPosChangedSlot(int x);
    void valueAxisPressedSlot(QPoint pos, int axisKey, CWChart* pChart);
    virtual void showGraphMenuBtns(QPoint pos, CWChart* pChart);
    virtual void showRawPanelMenuBtns(CWRawDataPanelItem* item, CWChart* pChart);
    void showMinMaxVal(QListWidgetItem* item);
    void hideMinMaxVal(QListWidgetItem* item);
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

protected:
    // For a derived fragment with a form of its own: it builds the form and
    // then hands its parts to attachParts.
    struct FormBuiltByDerived {};
    CWVisualizationChartFragment(QWidget* parent, FormBuiltByDerived, ChartKind kind);
    // Wires the three panels, the two panes, the raw-data-only list and the
    // raw-data menu (which becomes a child of the fragment).
    void attachParts(const QList<CWChart*>& charts, QWidget* chartPane, QWidget* rawDataOnlyPane,
                     CWListWidget* rawDataOnlyList, CWRawDataPanelMenuPopup* rawMenu);

    virtual void initFragmentUI();
    void applyLayout();
    void addSignal(const GraphInfo& info, int chartIndex, int key, bool barVisible);
    // A signal that shows an extension-module channel: the module's id and
    // the channel's index in the module's value group (its number - 1).
    struct ModuleChannel {
        int module = 0;
        int channel = 0;
    };
    std::optional<ModuleChannel> moduleChannelOf(int key) const;
    // The unit of a signal that shows an OBD-II row: the PID table's.
    std::optional<QString> obdUnitOf(int key) const;
    void moveSignal(int key, CWChart* source, CWChart* destination);
    void moveMenuSignalTo(int destination);
    void removeAllSignals();
    // The hub's store of this chart's kind, and the preset the chart runs.
    ChartStore& store() const;
    QString presetName() const;

    const ChartKind m_kind;
    Ui::CWVisualizationChartFragment* ui;       // owned; null in a derived fragment
    QWidget* m_chartPane = nullptr;             // child: the panels' pane
    QWidget* m_rawDataOnlyPane = nullptr;       // child: the raw-data-only view
    CWListWidget* m_rawDataOnlyList = nullptr;  // child
    CWGraphMenuPopup* graphMenu;                // child
    CWRawDataPanelMenuPopup* rawPanelMenu;      // child
    CWRawDataPanelItem* menuItem = nullptr;
    CWChart* menuChart = nullptr;
    QPoint pressPos;
    int m_splitCount = 0;
    int m_fullScreenIndex = kNoFullScreen;
    QList<CWChart*> m_charts;
    QMap<int, ChartSignalInfo> signalInfos;
    QMap<int, CWRawDataOnlyItem*> rawDataOnlyItems;  // rows of rawDataOnlyList own them
    QMap<int, ModuleChannel> m_moduleChannels;       // by signal key: the module channels shown
};
