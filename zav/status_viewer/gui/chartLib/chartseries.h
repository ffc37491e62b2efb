#pragma once

#include <QColor>
#include <QString>

#include <array>
#include <memory>

class CWValueAxis;

// One sample of a plotted signal: its time on the acquisition clock (ms)
// and its value in the signal's unit.
struct ChartPoint {
    qint32 timeMs = 0;
    double value = 0.0;
};

// The per-minute extremes behind automatic scaling; a bucket never filled
// holds {kEmptyMin, kEmptyMax} and drops out of every comparison.
struct ChartBucket {
    static constexpr double kEmptyMin = 1.0e11;
    static constexpr double kEmptyMax = -1.0e11;
    double min = kEmptyMin;
    double max = kEmptyMax;
};

struct ChartSeriesData;

// The samples of one plotted signal: three fixed-capacity rings (value,
// lower and upper band companion with the same index), the running extremes
// over ten one-minute buckets for automatic scaling, a fixed display range
// with its zoom steps, and the style with which CWGraph draws it.
//
// No lock of its own: the chart pages hold the graph's lock while they
// append and trim, the graph holds it while it paints (GUI thread only).
//
// Capacity: every append and every companion write at a full ring first
// drops the oldest sample of all three, so they never overflow and index i
// of the three always belongs to one sample. Appending and dropping the
// oldest samples cost O(1) (a head index moves); the points of each ring
// still read as one contiguous array from getPoints() and its companions.
class ChartSeries {
public:
    static constexpr int kCapacity = 9000;
    // A new bucket opens whenever a sample time is a whole minute.
    static constexpr int kBucketMs = 60000;
    static constexpr int kBucketCount = 10;

    explicit ChartSeries(int key);
    ~ChartSeries();
    ChartSeries(const ChartSeries&) = delete;
    ChartSeries& operator=(const ChartSeries&) = delete;

    QString getName() const;
    void setName(QString name);
    int getKey() const;
    bool isKey(int key) const;
    void setMinMaxKey(int key);
    int getMinMaxKey() const;

    // A copy of points[index]; a zero point for an index outside the stored points.
    ChartPoint getPoint(int index) const;
    const ChartPoint* getPoints() const;
    const ChartPoint* getMinPoints() const;
    const ChartPoint* getMaxPoints() const;
    int getPointCount() const;

    void addPoint(ChartPoint p);
    // Companions of the next sample to be appended (index = point count).
    void setMinPoint(ChartPoint p);
    void setMaxPoint(ChartPoint p);
    void addPointWithBand(ChartPoint value, ChartPoint max, ChartPoint min);
    // Drops the points older than time but the newest of them; returns the
    // number dropped. The band variant shifts the three arrays together.
    int removePointsBefore(int time);
    int removeBandPointsBefore(int time);
    void clearPoints();
    // The painter's degenerate-band fill: writes one stored lower companion.
    void setStoredMinPoint(int index, ChartPoint p);

    bool isVisible() const;
    void toggleVisible();
    bool isAutoScaleOnly() const;
    void setAutoScaleOnly(bool only);

    int getMinTime() const;
    int getMaxTime() const;
    double getAutoScaleMin() const;
    double getAutoScaleMax() const;
    void setAutoScale(bool on);
    bool isAutoScale() const;
    void scaleToFit();
    void scaleUp();
    void scaleDown();
    bool isScaleChanged() const;
    void setDisplayMin(double v);
    double getDisplayMin() const;
    void setDisplayMax(double v);
    double getDisplayMax() const;
    // Pixels per value unit for a strip of the given height (0 for an empty
    // fixed range).
    double getYScale(int height) const;

    // Also hands the value on to the value axis and schedules its repaint.
    void setCrossHairValue(double v);
    double getCrossHairValue() const;
    void setCrossHairX(int x);
    int getCrossHairX() const;
    void setCrossHairY(int y);
    int getCrossHairY() const;

    void setLineColor(QColor c);
    QColor getLineColor() const;
    void setSelectedLineColor(QColor c);
    QColor getSelectedLineColor() const;
    void setLineWidth(int w);
    int getLineWidth() const;
    void setSelectedLineWidth(int w);
    int getSelectedLineWidth() const;
    void setMarkerRadius(int r);
    int getMarkerRadius() const;
    void setPenStyle(int style);
    int getPenStyle() const;
    void setMajorStep(double step);
    double getMajorStep() const;
    void setMinorStep(double step);
    double getMinorStep() const;
    void setValueAxis(CWValueAxis* axis);
    CWValueAxis* getValueAxis() const;

private:
    // Drops the oldest sample of all three rings when they are full.
    void makeRoom();
    void dropOldest(int count);
    void noteTime(int timeMs);
    static void openBucket(std::array<ChartBucket, kBucketCount>& buckets, int& index, int timeMs);
    void recomputeExtremes(const std::array<ChartBucket, kBucketCount>& buckets);

    std::unique_ptr<ChartSeriesData> d;
};

// Series are shared between the graphs that show them and the chart pages
// that keep them across layout changes; the last holder frees a series.
using ChartSeriesPtr = std::shared_ptr<ChartSeries>;
