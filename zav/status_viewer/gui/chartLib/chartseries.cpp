/*
 * Keeps the samples of one plotted signal for CWGraph, with all state in a ChartSeriesData behind
 * the pointer. The value ring and its lower and upper companions share one head and count, so
 * every drop or trim moves all three together. Each append also feeds ten one-minute buckets, used
 * in turn, whose combined extremes become dataMin and dataMax for automatic scaling: plain values
 * go to one bucket set, widened bands to another. Companion writes go to index count, so
 * setMinPoint and setMaxPoint must come before the addPoint or addPointWithBand that takes that
 * index.
 */
#include "gui/chartLib/chartseries.h"

#include "gui/chartLib/cwvalueaxis.h"

#include <algorithm>

namespace {

// A ring of kCapacity samples kept twice over: slot s and slot s + kCapacity
// hold the same sample. The live samples [head, head + count) are then always
// one contiguous run, which the graph walks as a plain array, while an
// append or a dropped oldest sample only moves an index.
class MirroredRing {
public:
    static constexpr int kCapacity = ChartSeries::kCapacity;

    // head stays below kCapacity and count at most kCapacity, so from(head)[0 .. count) never
    // leaves the 2 * kCapacity array.
    const ChartPoint* from(int head) const { return m_slots.data() + head; }
    // Writes the sample of ring position (head + index) mod kCapacity.
    void put(int head, int index, ChartPoint p)
    {
        // Example: head 8999, index 2 gives slot 9001 % 9000 = 1; writing slots 1 and 9001 lets
        // from(8999)[2] read slots[9001] without wrapping.
        const int slot = (head + index) % kCapacity;
        m_slots[size_t(slot)] = p;
        m_slots[size_t(slot + kCapacity)] = p;
    }

private:
    std::array<ChartPoint, 2 * kCapacity> m_slots{};
};

}  // namespace

struct ChartSeriesData {
    explicit ChartSeriesData(int k) : key(k) {}

    QString name;
    int head = 0;  // ring position of the oldest sample, 0 .. kCapacity - 1
    // Number of live samples, 0 .. kCapacity; it counts for all three rings.
    int count = 0;
    MirroredRing points;
    MirroredRing minPoints;
    MirroredRing maxPoints;
    double majorStep = 0;
    double minorStep = 0;
    int minTime = 0;
    int maxTime = 0;
    // The empty-bucket markers, so a series with no sample has min above max.
    double dataMin = ChartBucket::kEmptyMin;
    double dataMax = ChartBucket::kEmptyMax;
    double crossHairValue = 0;
    // -1 until a paint finds a sample under the cross-hair; the graph draws markers only for
    // positive coordinates.
    int crossHairX = -1;
    int crossHairY = -1;
    double displayMax = 1.0;
    double displayMin = 0.0;
    QColor lineColor;
    QColor selectedLineColor;
    int lineWidth = 1;
    int selectedLineWidth = 3;
    int markerRadius = 3;
    int penStyle = Qt::SolidLine;
    bool autoScale = false;
    bool scaleChanged = false;
    bool visible = true;
    bool autoScaleOnly = false;
    CWValueAxis* valueAxis = nullptr;  // not owned
    // Filled by addPoint; bandBuckets below by addPointWithBand; both write dataMin and dataMax.
    std::array<ChartBucket, ChartSeries::kBucketCount> buckets{};
    int bucketIndex = -1;
    std::array<ChartBucket, ChartSeries::kBucketCount> bandBuckets{};
    int bandBucketIndex = -1;
    const int key;
    // -1 until set.
    int minMaxKey = -1;
};

ChartSeries::ChartSeries(int key) : d(std::make_unique<ChartSeriesData>(key)) {}

ChartSeries::~ChartSeries() = default;

QString ChartSeries::getName() const
{
    return d->name;
}
void ChartSeries::setName(QString name)
{
    d->name = std::move(name);
}
int ChartSeries::getKey() const
{
    return d->key;
}
bool ChartSeries::isKey(int key) const
{
    return key == d->key;
}
void ChartSeries::setMinMaxKey(int key)
{
    d->minMaxKey = key;
}
int ChartSeries::getMinMaxKey() const
{
    return d->minMaxKey;
}

ChartPoint ChartSeries::getPoint(int index) const
{
    if (index < 0 || index >= d->count)
        return ChartPoint{};
    return d->points.from(d->head)[index];
}

const ChartPoint* ChartSeries::getPoints() const
{
    return d->points.from(d->head);
}
const ChartPoint* ChartSeries::getMinPoints() const
{
    return d->minPoints.from(d->head);
}
const ChartPoint* ChartSeries::getMaxPoints() const
{
    return d->maxPoints.from(d->head);
}
int ChartSeries::getPointCount() const
{
    return d->count;
}

void ChartSeries::makeRoom()
{
    // At count 9000 this drops 9000 - 8999 = 1 sample, leaving one free slot; below capacity it
    // does nothing.
    if (d->count >= kCapacity)
        dropOldest(d->count - (kCapacity - 1));
}

void ChartSeries::dropOldest(int count)
{
    // The caller keeps count at most d->count.
    d->head = (d->head + count) % kCapacity;
    d->count -= count;
}

void ChartSeries::noteTime(int timeMs)
{
    // Both start at 0, so the reported range always includes time 0.
    if (timeMs > d->maxTime)
        d->maxTime = timeMs;
    if (timeMs < d->minTime)
        d->minTime = timeMs;
}

void ChartSeries::openBucket(std::array<ChartBucket, kBucketCount>& buckets, int& index, int timeMs)
{
    // Only the first sample, or one whose time is an exact whole minute, opens a bucket. Example:
    // index 9 and time 120000 move to index 0 and empty it, dropping the extremes of its earlier
    // minute.
    if (timeMs % kBucketMs != 0 && index != -1)
        return;
    index = (index + 1) % kBucketCount;
    buckets[index] = ChartBucket{};
}

void ChartSeries::recomputeExtremes(const std::array<ChartBucket, kBucketCount>& buckets)
{
    // Unfilled buckets keep the empty markers and lose every comparison against real values.
    double lo = ChartBucket::kEmptyMin;
    double hi = ChartBucket::kEmptyMax;
    for (const ChartBucket& b : buckets) {
        if (b.min < lo)
            lo = b.min;
        if (b.max > hi)
            hi = b.max;
    }
    d->dataMin = lo;
    d->dataMax = hi;
}

void ChartSeries::addPoint(ChartPoint p)
{
    makeRoom();
    d->points.put(d->head, d->count++, p);
    openBucket(d->buckets, d->bucketIndex, p.timeMs);
    ChartBucket& bucket = d->buckets[d->bucketIndex];
    if (bucket.max < p.value)
        bucket.max = p.value;
    if (bucket.min > p.value)
        bucket.min = p.value;
    // Every append rescans all ten buckets, so extremes follow the buckets, not the ring: samples
    // dropped or trimmed from the ring still count until their bucket is reused.
    recomputeExtremes(d->buckets);
    noteTime(p.timeMs);
}

void ChartSeries::setMinPoint(ChartPoint p)
{
    makeRoom();
    // Index count is the slot the next append takes; not incremented here. At a full ring makeRoom
    // frees it first, and the append's own makeRoom then finds count at kCapacity - 1 and drops
    // nothing.
    d->minPoints.put(d->head, d->count, p);
}

void ChartSeries::setMaxPoint(ChartPoint p)
{
    makeRoom();
    d->maxPoints.put(d->head, d->count, p);
}

void ChartSeries::addPointWithBand(ChartPoint value, ChartPoint max, ChartPoint min)
{
    // Example: max 12, min 8 give widen 0.4, so the bucket sees top 12.4 and bottom 7.6.
    const double widen = (max.value - min.value) * 0.1;
    const double top = max.value + widen;
    const double bottom = min.value - widen;
    // Only the value ring is written here; the companions come from setMinPoint and setMaxPoint.
    makeRoom();
    d->points.put(d->head, d->count++, value);
    openBucket(d->bandBuckets, d->bandBucketIndex, value.timeMs);
    ChartBucket& bucket = d->bandBuckets[d->bandBucketIndex];
    if (bucket.max < top)
        bucket.max = top;
    if (bucket.min > bottom)
        bucket.min = bottom;
    // Overwrites dataMin and dataMax from the band buckets, so they reflect whichever kind of
    // append came last.
    recomputeExtremes(d->bandBuckets);
    noteTime(value.timeMs);
}

namespace {

// The number of leading points older than time, less the newest of them.
int droppableBefore(const ChartPoint* points, int count, int time)
{
    int older = 0;
    while (older < count && points[older].timeMs < time)
        ++older;
    // Example: times 100, 200, 300, 400 and time 350 give older 3 and drop 2, keeping 300 so the
    // line still reaches the left edge; a single older point is kept as well.
    return older > 1 ? older - 1 : 0;
}

}  // namespace

int ChartSeries::removePointsBefore(int time)
{
    const int dropped = droppableBefore(getPoints(), d->count, time);
    dropOldest(dropped);
    return dropped;
}

int ChartSeries::removeBandPointsBefore(int time)
{
    // The three rings share one head: they drop together.
    return removePointsBefore(time);
}

void ChartSeries::clearPoints()
{
    // head, the buckets, the extremes and the time range are left as they are.
    d->count = 0;
}

void ChartSeries::setStoredMinPoint(int index, ChartPoint p)
{
    if (index >= 0 && index < d->count)
        d->minPoints.put(d->head, index, p);
}

bool ChartSeries::isVisible() const
{
    return d->visible;
}
void ChartSeries::toggleVisible()
{
    d->visible = !d->visible;
}
bool ChartSeries::isAutoScaleOnly() const
{
    return d->autoScaleOnly;
}
void ChartSeries::setAutoScaleOnly(bool only)
{
    d->autoScaleOnly = only;
}
int ChartSeries::getMinTime() const
{
    return d->minTime;
}
int ChartSeries::getMaxTime() const
{
    return d->maxTime;
}

double ChartSeries::getAutoScaleMin() const
{
    // A flat series (both extremes 5) scales over 4 .. 6, so getYScale never divides by zero in
    // automatic mode.
    return d->dataMin == d->dataMax ? d->dataMin - 1 : d->dataMin;
}
double ChartSeries::getAutoScaleMax() const
{
    return d->dataMin == d->dataMax ? d->dataMin + 1 : d->dataMax;
}

void ChartSeries::setAutoScale(bool on)
{
    d->autoScale = on;
}
bool ChartSeries::isAutoScale() const
{
    return d->autoScale;
}

void ChartSeries::scaleToFit()
{
    d->displayMax = d->dataMax;
    d->displayMin = d->dataMin;
    d->scaleChanged = true;
}

void ChartSeries::scaleUp()
{
    // Both bounds shrink toward zero rather than around their centre: 20 .. 100 becomes 16 .. 80.
    d->displayMax *= 0.8;
    d->displayMin *= 0.8;
    d->scaleChanged = true;
}

void ChartSeries::scaleDown()
{
    d->displayMax *= 1.2;
    d->displayMin *= 1.2;
    d->scaleChanged = true;
}

bool ChartSeries::isScaleChanged() const
{
    return d->scaleChanged;
}
void ChartSeries::setDisplayMin(double v)
{
    d->displayMin = v;
}
double ChartSeries::getDisplayMin() const
{
    return d->displayMin;
}
void ChartSeries::setDisplayMax(double v)
{
    d->displayMax = v;
}
double ChartSeries::getDisplayMax() const
{
    return d->displayMax;
}

double ChartSeries::getYScale(int height) const
{
    double range;
    if (d->autoScale) {
        range = getAutoScaleMax() - getAutoScaleMin();
    } else {
        if (d->displayMax == d->displayMin)
            return 0.0;
        range = d->displayMax - d->displayMin;
    }
    // Example: height 201 and range 0 .. 100 give 2 pixels per unit, putting the range on rows 0
    // .. 200.
    return (height - 1) / range;
}

void ChartSeries::setCrossHairValue(double v)
{
    d->crossHairValue = v;
    // The axis is not owned; a null axis only stores the value.
    if (d->valueAxis != nullptr) {
        d->valueAxis->setCrossHairValue(v);
        d->valueAxis->update();
    }
}

double ChartSeries::getCrossHairValue() const
{
    return d->crossHairValue;
}
void ChartSeries::setCrossHairX(int x)
{
    d->crossHairX = x;
}
int ChartSeries::getCrossHairX() const
{
    return d->crossHairX;
}
void ChartSeries::setCrossHairY(int y)
{
    d->crossHairY = y;
}
int ChartSeries::getCrossHairY() const
{
    return d->crossHairY;
}
void ChartSeries::setLineColor(QColor c)
{
    d->lineColor = c;
}
QColor ChartSeries::getLineColor() const
{
    return d->lineColor;
}
void ChartSeries::setSelectedLineColor(QColor c)
{
    d->selectedLineColor = c;
}
QColor ChartSeries::getSelectedLineColor() const
{
    return d->selectedLineColor;
}
void ChartSeries::setLineWidth(int w)
{
    d->lineWidth = w;
}
int ChartSeries::getLineWidth() const
{
    return d->lineWidth;
}
void ChartSeries::setSelectedLineWidth(int w)
{
    d->selectedLineWidth = w;
}
int ChartSeries::getSelectedLineWidth() const
{
    return d->selectedLineWidth;
}
void ChartSeries::setMarkerRadius(int r)
{
    d->markerRadius = r;
}
int ChartSeries::getMarkerRadius() const
{
    return d->markerRadius;
}
void ChartSeries::setPenStyle(int style)
{
    d->penStyle = style;
}
int ChartSeries::getPenStyle() const
{
    return d->penStyle;
}
void ChartSeries::setMajorStep(double step)
{
    d->majorStep = step;
}
double ChartSeries::getMajorStep() const
{
    return d->majorStep;
}
void ChartSeries::setMinorStep(double step)
{
    d->minorStep = step;
}
double ChartSeries::getMinorStep() const
{
    return d->minorStep;
}
void ChartSeries::setValueAxis(CWValueAxis* axis)
{
    d->valueAxis = axis;
}
CWValueAxis* ChartSeries::getValueAxis() const
{
    return d->valueAxis;
}
