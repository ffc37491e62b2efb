#pragma once

#include "datahub/chartkind.h"
#include "gui/chartLib/chartdaqthread.h"
#include "gui/chartLib/chartseries.h"
#include "gui/chartLib/menus/cwchartmenupopup.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>

class CWRawDataPanelItem;
class CWValueAxis;
class QListWidgetItem;
class QMouseEvent;

namespace Ui {
class CWChart;
}

// How one chart signal is displayed; built by the chart fragment per signal.
struct ChartSignalInfo {
    double rangeMin = 0;
    double rangeMax = 0;
    double majorStep = 0;
    double minorStep = 0;
    qint32 reserved = 1;  // carried with the record, read by nobody
    QString unit;
    QColor lineColor;
    QColor selectedColor;
};

// The signal palettes: a signal's colours are the entries at key % 10.
extern const std::array<QColor, 10> chartLineColors;
extern const std::array<QColor, 10> chartSelectColors;
// Height of a chart panel's raw-data header; the fragment places its menus by it.
extern int rawDataHeaderHeight;

// One chart panel: a graph with three value-axis strips on its left and the
// raw-data rows of its signals on its right. It ties each signal's series,
// hidden value axis, row and display record together, keeps the selected
// signal's axis next to the graph and moves acquired points from the
// acquisition thread into the series. GUI thread only.
class CWChart : public QWidget {
    Q_OBJECT
public:
    // Each series keeps the last ten minutes before its newest point.
    static constexpr int kKeepMs = 600000;
    static constexpr int kVisibleAxes = 3;
    static constexpr int kRawPanelRefreshMs = 300;
    static constexpr int kGraphWidth = 694;
    static constexpr int kGraphOnlyWidth = 905;

    // A normal chart's panel; a power chart's panel is a CWPowerChart.
    explicit CWChart(QWidget* parent = nullptr);
    ~CWChart() override;


    void addSignal(int key, QString idText, QString name, ChartSignalInfo info, int valueType, bool barVisible,
                   ChartSeriesPtr series);
    void removeRawDataItem(int key);
    void removeValueAxis(int key);
    void removeSignalInfo(int key);
    ChartSignalInfo takeSignalInfo(int key);
    ChartSeriesPtr takeSeries(int key);
    void removeAllSignals();
    void refreshSelection();
    void refreshValueAxes();
    void selectFirstAxisSeries();
    void updateRawDataSelection();
    void updateValueAxes();
    QList<int> getSignalKeys() const;
    int getSelectedKey() const;
    CWRawDataPanelItem* rawDataItem(int key) const { return m_itemMap.value(key); }
    QList<CWRawDataPanelItem*> rawDataItems() const { return m_items; }
    bool hasSignal(int key) const { return m_infoMap.contains(key); }
    // A signal's unit learnt after it was added (an extension module sends
    // its channels' units with their values): its record, its row and its
    // value axis's title follow.
    void setSignalUnit(int key, const QString& unit);
    // The title of a signal's value axis: "name [unit]".
    static QString axisTitle(const QString& name, const QString& unit);

    // What liveEndTime() answers while the acquisition thread does not feed
    // the charts live (paused, or the other chart is in front).
    static constexpr int kNotLive = -1;
    // The newest sample time of the panel's acquisition thread while it feeds
    // the charts live, else kNotLive. Samples are taken with or without
    // values, so it runs from the chart's launch on.
    virtual int liveEndTime() const;
    // The data steps take the feed's new points of every signal of the panel.
    // Following live, the window ends at liveEndMs: the time bar runs on while
    // no value arrives, and a point newer than it shows at the next step. Not
    // live (kNotLive), it ends at the newest point taken, if any. Either way
    // the series keep the last ten minutes before the end, and the value axes
    // follow at once when a signal's drawn range moved.
    void updateChartData() { followLive(liveEndTime()); }
    virtual void followLive(int liveEndMs);
    // The same without moving the end time or trimming (the view is scrolled back).
    virtual void appendChartData();
    // Rebuilds every series from history lists; the window ends at the
    // selected signal's newest point and the value axes follow.
    void loadChartData(const QMap<int, QList<ChartPoint>>& points);

    void setCrossHairPos(int x);
    void setSplitCount(int count);
    void setChartHeight(int h);
    void setViewMode(EN_VIEW_MODE mode);
    void setRawDataPanelHidden(bool hidden);
    void updateRawDataPanel();
    void setRawPanTimerActive(bool on);
    bool isRawPanTimerActive() const { return m_rawPanTimer.isActive(); }
    void toggleSeriesVisibleState(int key);
    void setAutoScale(int key, bool on);
    void scaleToFit(int key);
    void scaleUp(int key);
    void scaleDown(int key);
    void defaultScale(int key);
    bool isAutoScale(int key) const;
    bool isScaleChanged(int key) const;
    bool isAutoScaleOnly(int key) const;
    bool getSeriesVisibleState(int key) const;

    void setTimeSpan(int ms);
    int getTimeSpan() const;
    int setEndTime(int ms);
    int getEndTime() const;
    int getMaxTime() const;
    int getMinTime() const;
    void setMajorGridInterval(int ms);
    void setMinorGridInterval(int ms);
    void setCrossHairEnabled(bool on);
    void setCrossHairVLineVisible(bool on);
    void setStatisticsVisible(bool on);
    void clearSeriesPoints();

    void addSeries(ChartSeriesPtr series);
    void addRawDataItem(int key, CWRawDataPanelItem* item);
    void setSignalInfo(int key, ChartSignalInfo info);
    bool isBarShown(int key) const;

    CWValueAxis* visibleAxis(int index) const;  // 0 = next to the graph
    bool stripShowsSignal(int index) const { return index >= 0 && index < kVisibleAxes && m_stripShowsSignal[index]; }
    class CWGraph* graph() const;
    class CWListWidget* rawDataList() const;
    void retranslate();

signals:
    void crossHairPosChanged(int x);
    void valueAxisPressedSignal(QPoint pressedPos, int axisKey, CWChart* pThis);
    void longPressed(QPoint pressedPos, CWChart* pThis);
    void rawDataLongPressed(CWRawDataPanelItem* pressedItem, CWChart* pThis);
    void mousePressed(QMouseEvent* event);
    void mouseReleased(QMouseEvent* event);

public slots:
    void crossHairPosChanged(int x, int);
    void chartLongPressed(QPoint pressedPos, int);
    void mousePressSlot(QMouseEvent* event);
    void mouseReleaseSlot(QMouseEvent* event);
    void valueAxisPressed(QPoint pressedPos, int dataKey);
    void rawDataSelected(QListWidgetItem* selectedItem);
    void rawDataLongPressed(QListWidgetItem* selectedItem);
    void setRawPanData();

protected:
    // A panel of a chart of that kind; its graph is of the same kind.
    CWChart(QWidget* parent, ChartKind kind);

    // The range each series with a value axis is drawn on, by key: its
    // automatic range once it has points under auto scale, else its display
    // range (as updateValueAxes shows it).
    QMap<int, QPair<double, double>> drawnRanges() const;
    // After a data step: the value axes are brought up to date when a drawn
    // range differs from the one before it, so no frame shows a line
    // against the labels of another range.
    void followDrawnRanges(const QMap<int, QPair<double, double>>& before);

private:
    // Row position of a new name in the one order both lists keep.
    int rowPositionFor(const QString& name, int key) const;
    QColor rowTextColor(const CWRawDataPanelItem* item, int row, int selectedKey) const;
    CWRawDataPanelItem* itemOfRow(QListWidgetItem* row) const;
    // follow: move the end time (to endMs, or the newest point taken when it
    // is kNotLive) and trim.
    void takeNewPoints(bool follow, int endMs);

    Ui::CWChart* ui;        // owned
    ChartDAQThread* m_daq;  // not owned
    QTimer m_rawPanTimer;   // 300 ms, runs setRawPanData
    int m_splitCount = 0;
    QList<CWRawDataPanelItem*> m_items;  // name order; rows of rawDataList own them
    QMap<int, CWRawDataPanelItem*> m_itemMap;
    QMap<int, std::shared_ptr<CWValueAxis>> m_axisMap;  // hidden axes, owned
    QMap<int, ChartSignalInfo> m_infoMap;
    QList<CWValueAxis*> m_axisOrder;  // first three are shown
    // Which of the three strips (0 = next to the graph) shows a signal now.
    std::array<bool, kVisibleAxes> m_stripShowsSignal{};
};
