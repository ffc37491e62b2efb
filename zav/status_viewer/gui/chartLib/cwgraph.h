#pragma once

#include "datahub/chartkind.h"
#include "gui/chartLib/chartseries.h"
#include "gui/controls/cwrecognizetouchgesture.h"

#include <QColor>
#include <QList>
#include <QMap>

#include <memory>

class QMouseEvent;
class QPainter;
class QPaintEvent;
class CWGraphPrivate;

namespace Ui {
class CWGraph;
}

// The plotting area of one chart: the series of several signals against a
// common time base that ends at the right edge, over a grid that moves with
// the data; the selected series on top in its bright colour; optional
// MIN/AVG/MAX lines; a dotted cross-hair with a marker and value box per
// series; in a power chart's graph a white/grey min/max band.
//
// A graph belongs to the chart kind it is made for: the chart that holds it
// gives it its kind when it is made (a graph of a form is given it by its
// chart right after the form is built), and only a power chart's graph
// draws bands. The series map is guarded by the graph's mutex: each
// operation below that changes the map, and the painting, hold it for their
// whole length (RAII), and the chart pages hold it (lock, unlock) around
// their batches of appends and trims. It is not recursive. All calls on the
// GUI thread.
class CWGraph : public CWRecognizeTouchGesture {
    Q_OBJECT
public:
    explicit CWGraph(QWidget* parent = nullptr, ChartKind kind = ChartKind::Normal);
    ~CWGraph() override;

    void setChartKind(ChartKind kind);
    ChartKind chartKind() const;

    // Series; the graph shares ownership of the series it holds.
    bool addSeries(int key);
    bool addSeries(ChartSeriesPtr series);
    bool hasSeries(int key) const;
    ChartSeries* getSeries(int key) const;
    // A shared handle to a held series (null when absent).
    ChartSeriesPtr shareSeries(int key) const;
    int getSeriesCount() const;
    QList<int> getSeriesKeys() const;
    void setSelectedSeries(int key);
    int getSelectedSeries() const;
    // Removes the key; the series lives on in the returned handle.
    ChartSeriesPtr takeSeries(int key);
    bool removeSeries(int key);
    bool moveSeries(int key, CWGraph* target);
    void clearSeriesPoints();
    void removeAllSeries();
    bool getSeriesVisibleState(int key) const;
    void toggleSeriesVisibleState(int key);
    bool getSeriesAutoScaleOnly(int key) const;
    void setSeriesAutoScaleOnly(int key, bool only);

    // Time base.
    void setTimeStep(int ms);
    int getTimeStep() const;
    // Stores ms rounded down to a multiple of the time step and returns it.
    int setEndTime(uint ms);
    int getEndTime() const;
    void setTimeSpan(int ms);
    int getTimeSpan() const;
    double getXScale(int width) const;
    int getMaxTime() const;
    int getMinTime() const;

    // The chart pages' batches of appends and trims.
    void lock();
    void unlock();

    // Grid and style.
    void setMajorGridInterval(int ms);
    int getMajorGridInterval() const;
    void setMinorGridInterval(int ms);
    int getMinorGridInterval() const;
    void setBackgroundColor(QColor c);
    QColor getBackgroundColor() const;
    void setMajorVGridColor(QColor c);
    QColor getMajorVGridColor() const;
    void setMinorVGridColor(QColor c);
    QColor getMinorVGridColor() const;
    void setMajorHGridColor(QColor c);
    QColor getMajorHGridColor() const;
    void setMinorHGridColor(QColor c);
    QColor getMinorHGridColor() const;
    void setMajorVGridWidth(int w);
    int getMajorVGridWidth() const;
    void setMinorVGridWidth(int w);
    int getMinorVGridWidth() const;
    void setMajorHGridWidth(int w);
    int getMajorHGridWidth() const;
    void setMinorHGridWidth(int w);
    int getMinorHGridWidth() const;
    void setCrossHairColor(QColor c);
    QColor getCrossHairColor() const;

    // Cross-hair and statistics (no repaint).
    void setCrossHairPos(int x);
    int getCrossHairPos() const;
    void setCrossHairEnabled(bool enabled);
    bool isCrossHairEnabled() const;
    void setCrossHairVLineVisible(bool visible);
    bool isCrossHairVLineVisible() const;
    void setStatisticsVisible(bool visible);
    bool isStatisticsVisible() const;
    void setSplitCount(int count);
    int getSplitCount() const;
    void showLatestValues();

signals:
    void crossHairPosChanged(int x, int w);
    void mousePressed(QMouseEvent* event);
    void mouseReleased(QMouseEvent* event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Ui::CWGraph* ui;                    // owned
    std::unique_ptr<CWGraphPrivate> d;  // state and the series map
};
