#pragma once

#include "gui/power/cwpowerchart.h"
#include "gui/visualization/cwvisualizationchartfragment.h"

#include <QList>
#include <QMap>

#include <array>

class CWPowerRawDataPanelMenuPopup;

namespace Ui {
class CWPowerVisualizationChartFragment;
}

// The chart area of the power chart page: the value panel (0), the min/max
// panel (1, drawn with each signal's band) and a third panel, which only a
// stored layout fills (chart index 2) and which is drawn as the value panel
// is (live, from the history, scrolled, at the page's time scale), over the
// ordinary fragment's arrangement (split, single-panel view, swipes, view
// modes, stored layouts, raw-data-only list). A signal moves only between
// the value and the min/max panel, or from the third panel to the value
// panel, and only while the charts play and its message is a power load
// message. GUI thread only.
class CWPowerVisualizationChartFragment : public CWVisualizationChartFragment {
    Q_OBJECT
public:
    // The panels by index.
    static constexpr int kValueChart = 0;
    static constexpr int kMinMaxChart = 1;
    static constexpr int kThirdChart = 2;
    // The power load messages on the power channel.
    static constexpr int kPowerChannel = 5;
    static constexpr quint32 kFirstLoadMessageId = 0x1000;
    static constexpr quint32 kLastLoadMessageId = 0x3FFF;

    explicit CWPowerVisualizationChartFragment(QWidget* parent = nullptr);
    ~CWPowerVisualizationChartFragment() override;

    void initCharts(bool fromPreset) { initFragment(fromPreset); }
    void applyStoredLayout() { applyLayout(); }
    void resetFragment();
    void setPlaying(bool playing) { m_playing = playing; }
    bool isPlaying() const { return m_playing; }
    void changeViewMode(EN_VIEW_MODE mode) { setViewMode(mode); }
    void showSingleChart(int index) { setFullScreenChart(index); }
    void drawCharts();
    void clearChartPoints();
    void reloadChartHistory(QMap<int, QList<ChartPoint>>& values, QMap<int, QList<ChartPoint>>& mins,
                            QMap<int, QList<ChartPoint>>& maxs);
    void scrollCharts(int endTime);
    void updateChartValueAxes() { updateValueAxes(); }
    void setRawPanTimersRunning(bool on) { setRawPanTimersActive(on); }
    void updateRawPanels() { updateRawDataPanels(); }
    int getMinMaxChartMaxTime() const { return powerChart(kMinMaxChart)->getMaxTime(); }
    int getMinMaxChartMinTime() const { return powerChart(kMinMaxChart)->getMinTime(); }
    int getMinMaxChartEndTime() const { return powerChart(kMinMaxChart)->getEndTime(); }
    bool hasValueChartSignal() const { return !powerChart(kValueChart)->getSignalKeys().isEmpty(); }
    // The panel the time bar follows: the first that holds a signal (the
    // value panel when none does).
    const CWPowerChart* timeReferenceChart() const;

    CWPowerChart* powerChart(int index) const { return static_cast<CWPowerChart*>(chart(index)); }
    CWPowerRawDataPanelMenuPopup* rawDataMenu() const { return m_powerMenu; }
    CWGraphMenuPopup* graphMenuPopup() const { return graphMenu; }
    void retranslate() override;

public slots:
    void moveToPrevChart() override;
    void autoScaleAction() override;
    void showGraphMenuBtns(QPoint pos, CWChart* pChart) override;
    void showRawPanelMenuBtns(CWRawDataPanelItem* item, CWChart* pChart) override;

protected:
    void initFragmentUI() override;

private:
    // The panels in index order, the one order every step over all of them
    // takes (each panel takes only its own signals' points).
    std::array<CWPowerChart*, kChartCount> powerCharts() const;
    // Whether the row's signal belongs to a power load message on the power channel.
    static bool isLoadSignal(const QString& signalName);

    Ui::CWPowerVisualizationChartFragment* pui;  // owned
    CWPowerRawDataPanelMenuPopup* m_powerMenu;   // child
    bool m_playing = true;
};
