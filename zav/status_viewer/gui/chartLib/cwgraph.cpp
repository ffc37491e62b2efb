#include "gui/chartLib/cwgraph.h"

#include "gui/chartLib/chartgeometry.h"
#include "ui_cwgraph.h"

#include <QDebug>
#include <QImage>
#include <QMouseEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QPaintEngine>
#include <QPainter>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

class CWGraphPrivate {
public:
    int majorGridInterval = 0;
    int minorGridInterval = 0;
    int timeStep = 1000;
    int endTime = 0;
    int timeSpan = 0;
    QColor backgroundColor{6, 3, 61};
    int majorVGridWidth = 2;
    int minorVGridWidth = 1;
    QColor majorVGridColor{46, 50, 86};
    QColor minorVGridColor{33, 38, 86};
    int majorHGridWidth = 2;
    int minorHGridWidth = 1;
    QColor majorHGridColor{46, 50, 86};
    QColor minorHGridColor{33, 38, 86};
    int crossHairPos = -1;
    bool crossHairEnabled = true;
    bool crossHairVLineVisible = true;
    bool statisticsVisible = false;
    QColor crossHairColor{0, 150, 255};
    int selectedKey = 0;
    QMap<int, ChartSeriesPtr> seriesMap;  // guarded by mutex
    int splitCount = 0;
    ChartKind kind = ChartKind::Normal;
    QMutex mutex;  // the lock of seriesMap

    ChartSeries* find(int key) const { return seriesMap.value(key).get(); }

    // The picture below the selected series (background, grid and the other
    // series) as last painted; see CWGraph::paintEvent.
    struct Layer;
    std::unique_ptr<Layer> layer;
};

namespace {

// The MIN/AVG/MAX accumulators of the selected series over one paint.
struct Statistics {
    double min = ChartBucket::kEmptyMin;
    double max = ChartBucket::kEmptyMax;
    double sum = 0;
    int n = 0;
    void add(double v)
    {
        min = std::min(min, v);
        max = std::max(max, v);
        sum += v;
        ++n;
    }
};

// One drawn sample: its column and the rows of the value and its band.
struct DrawnSample {
    int x = 0;
    int y = 0;
    int ymin = 0;
    int ymax = 0;
};

// Everything the series walk needs besides the series.
struct WalkContext {
    ChartColumns g;
    int width = 0;
    int height = 0;
    int endTime = 0;
    int timeStep = 1;
    int crossHairPos = -1;
    bool powerChart = false;
};

void drawValueBox(QPainter& p, const QString& text, int x, int y, int width, int height)
{
    const QFontMetrics fm = p.fontMetrics();
    const int w = fm.horizontalAdvance(text) + 5;
    const int h = fm.height() + 10;
    const int left = x < width / 2 ? x + 5 : x - w - 5;
    y = std::clamp(y, 0, height);
    int top;
    if (y < h)
        top = y;
    else if (y + h / 2 >= height)
        top = height - h;
    else
        top = y - h / 2;
    p.drawRoundedRect(QRectF(left, top, w, h), 3.0, 3.0, Qt::AbsoluteSize);
    p.save();
    p.setPen(QColor(6, 3, 61));
    p.setBrush(Qt::NoBrush);
    p.drawText(QRect(left, top + 1, w, h), Qt::AlignHCenter | Qt::AlignVCenter, text);
    p.restore();
}

void drawHorizontalGrid(QPainter& p, const CWGraphPrivate& d, int width, int height)
{
    const int minorDivisions = d.splitCount != 0 ? 4 : 8;
    const int majorDivisions = d.splitCount != 0 ? 2 : 4;
    const struct {
        QColor color;
        int penWidth;
        int spacing;
    } passes[] = {{d.minorHGridColor, d.minorHGridWidth, height / minorDivisions},
                  {d.majorHGridColor, d.majorHGridWidth, height / majorDivisions}};
    for (const auto& pass : passes) {
        if (pass.spacing <= 0)
            continue;
        p.setPen(QPen(pass.color, pass.penWidth));
        for (int y = 0; y <= height; y += pass.spacing)
            p.drawLine(0, height - y, width, height - y);
    }
}

void drawVerticalGrid(QPainter& p, const CWGraphPrivate& d, const ChartColumns& g, int width, int height)
{
    const QPen major(d.majorVGridColor, d.majorVGridWidth);
    const QPen minor(d.minorVGridColor, d.minorVGridWidth);
    int x = width - 1;
    int t = d.endTime;
    int k = chartFirstCountdown(d.endTime, d.timeStep, g.step);
    while (x > 0 && t >= 0) {
        if (d.majorGridInterval > 0 && t % d.majorGridInterval == 0) {
            p.setPen(major);
            p.drawLine(x, 0, x, height);
        } else if (d.minorGridInterval > 0 && t % d.minorGridInterval == 0) {
            p.setPen(minor);
            p.drawLine(x, 0, x, height);
        }
        t -= d.timeStep;
        if (--k == 0) {
            k = g.step;
            x -= g.pxPerCol;
        }
    }
}

// A power chart: a sample whose band has no height borrows the lower companion
// of the nearest earlier sample that differs from its upper one (the oldest
// when none does), so the band stays visible. Writes the stored point.
//
// The walk visits samples newest first, so the searches go down one array:
// a run of equal lower companions already passed for the same upper value
// is not scanned again (a flat band would otherwise cost a scan per sample).
struct BandWidening {
    int scannedDownTo = -1;  // lower[scannedDownTo + 1 .. scannedFrom] all equal scannedValue
    int scannedFrom = -1;
    double scannedValue = 0;

    ChartPoint widen(ChartSeries& s, int index, ChartPoint upper)
    {
        const ChartPoint* lower = s.getMinPoints();
        int j = index - 1;
        if (scannedFrom >= j && scannedDownTo < j && scannedValue == upper.value)
            j = scannedDownTo;
        const int from = index - 1;
        while (j > 0 && lower[j].value == upper.value)
            --j;
        scannedFrom = from;
        scannedDownTo = j;
        scannedValue = upper.value;
        const ChartPoint borrowed = lower[std::max(j, 0)];
        s.setStoredMinPoint(index, borrowed);
        return borrowed;
    }
};

// One sample where a walk placed it. Two walks that place the same samples
// in a pixel column (and its neighbours) draw the same pixels there.
struct PlacedSample {
    int x = 0;
    int y = 0;
    int ymin = 0;
    int ymax = 0;
    bool oldest = false;  // the series' oldest point, which ends the walk

    bool operator==(const PlacedSample& o) const
    {
        return x == o.x && y == o.y && ymin == o.ymin && ymax == o.ymax && oldest == o.oldest;
    }
};

// Lines of one pen, gathered during a walk. Antialiasing only changes what
// the eye sees on a line whose staircase has more than one step: a straight
// line, or one that moves a single pixel across or up, covers the same
// pixels either way. So those are drawn without antialiasing (a one-pixel
// pen's vertical runs filled as rectangles, far cheaper than stroking them
// pixel by pixel) and only the others are antialiased. On wide columns the
// antialiased lines, and a wide pen's plain ones, are centred on the pixels
// (half a pixel across and down), where a one-pixel pen's plain lines lie,
// so that both kinds line up.
struct LineBatch {
    std::vector<QLine> plain;
    std::vector<QLine> smoothed;

    void clear()
    {
        plain.clear();
        smoothed.clear();
    }
    // antialiased: whether the graph antialiases its lines (wide columns).
    void add(const QLine& line, bool antialiased)
    {
        const bool oneStep = std::abs(line.dx()) <= 1 || std::abs(line.dy()) <= 1;
        (antialiased && !oneStep ? smoothed : plain).push_back(line);
    }
    // The lines that can touch pixel columns left..right (a line's pixels
    // stay within a pixel of its ends across).
    void keepWithin(int left, int right)
    {
        const auto outside = [left, right](const QLine& l) {
            return std::max(l.x1(), l.x2()) + 1 < left || std::min(l.x1(), l.x2()) - 1 > right;
        };
        plain.erase(std::remove_if(plain.begin(), plain.end(), outside), plain.end());
        smoothed.erase(std::remove_if(smoothed.begin(), smoothed.end(), outside), smoothed.end());
    }
    void draw(QPainter& p, const QPen& pen, bool antialiased)
    {
        p.setPen(pen);
        const bool onePixel = pen.widthF() <= 1 && pen.style() == Qt::SolidLine && pen.color().alpha() == 255;
        if (onePixel) {
            drawFillingVerticalRuns(p, pen.color());
        } else {
            p.save();
            if (antialiased)
                p.translate(0.5, 0.5);
            p.drawLines(plain.data(), int(plain.size()));
            p.restore();
        }
        if (smoothed.empty())
            return;
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        p.translate(0.5, 0.5);
        p.drawLines(smoothed.data(), int(smoothed.size()));
        p.restore();
    }

private:
    // A one-pixel solid pen without antialiasing covers exactly the pixels
    // of a vertical line's rows: fill those runs as rectangles, stroke the rest.
    void drawFillingVerticalRuns(QPainter& p, const QColor& color)
    {
        others.clear();
        for (const QLine& line : plain) {
            if (line.x1() == line.x2())
                p.fillRect(QRect(QPoint(line.x1(), std::min(line.y1(), line.y2())),
                                 QPoint(line.x1(), std::max(line.y1(), line.y2()))),
                           color);
            else
                others.push_back(line);
        }
        p.drawLines(others.data(), int(others.size()));
    }

    std::vector<QLine> others;  // scratch of drawFillingVerticalRuns()
};

// The lines of one series, gathered during the walk and drawn in three
// batches (band top, band bottom, then the series on top of its band).
struct SeriesLines {
    LineBatch series;
    LineBatch bandTop;
    LineBatch bandBottom;
    bool antialiased = false;

    void clear(bool antialias)
    {
        series.clear();
        bandTop.clear();
        bandBottom.clear();
        antialiased = antialias;
    }
    void addLine(const DrawnSample& prev, const DrawnSample& cur)
    {
        series.add(QLine(prev.x, prev.y, cur.x, cur.y), antialiased);
    }
    void addSpan(int x, int top, int bottom) { series.add(QLine(x, top, x, bottom), antialiased); }
    void addBand(const DrawnSample& prev, const DrawnSample& cur)
    {
        bandTop.add(QLine(prev.x, prev.ymax, cur.x, cur.ymax), antialiased);
        bandBottom.add(QLine(prev.x, prev.ymin, cur.x, cur.ymin), antialiased);
    }
    void keepWithin(int left, int right)
    {
        series.keepWithin(left, right);
        bandTop.keepWithin(left, right);
        bandBottom.keepWithin(left, right);
    }
    void draw(QPainter& p, const QPen& seriesPen)
    {
        bandTop.draw(p, QPen(QColor(255, 255, 255), 1), antialiased);
        bandBottom.draw(p, QPen(QColor(100, 100, 100), 1), antialiased);
        series.draw(p, seriesPen, antialiased);
    }
};

QPen seriesPen(const ChartSeries& s, bool selected)
{
    return QPen(selected ? s.getSelectedLineColor() : s.getLineColor(),
                selected ? s.getSelectedLineWidth() : s.getLineWidth(), Qt::PenStyle(s.getPenStyle()));
}

// Walks one series from the right edge backwards, one sample column per
// time step, gathering its lines (and, given `placed`, where each sample
// went). A column whose time has no point (no value was received for it) is
// a gap: the line ends at the sample before it and a new one begins after
// it, and the points on either side keep their places. A sample that stands
// alone between gaps is drawn as a dot.
void walkSeries(ChartSeries& s, bool selected, const WalkContext& c, Statistics& stats, SeriesLines& lines,
                std::vector<PlacedSample>* placed)
{
    lines.clear(c.g.pxPerCol > 1);
    if (placed != nullptr)
        placed->clear();
    const int count = s.getPointCount();
    if (count <= 0)
        return;
    const double scale = s.getYScale(c.height);
    const double base = s.isAutoScale() ? s.getAutoScaleMin() : s.getDisplayMin();
    const auto rowOf = [&](double v) { return chartRow(c.height - (v - base) * scale); };
    s.setCrossHairX(-1);
    s.setCrossHairY(-1);

    const ChartPoint* points = s.getPoints();
    const bool bandKey = c.powerChart && s.getMinMaxKey() == s.getKey();
    const bool sparse = c.g.pxPerCol > 1;
    int i = count - 1;
    int x = c.width - 1;
    int t = c.endTime;
    // A pixel column holds the same samples wherever the walk begins (as the grid's).
    int k = chartFirstCountdown(c.endTime, c.timeStep, c.g.step);
    bool crossHairFound = false;
    // The line being drawn: its oldest sample so far, how many it has, and
    // (shared columns) the rows its samples cover in its last pixel column.
    DrawnSample prev;
    int lineSamples = 0;
    int spanTop = 0;
    int spanBottom = 0;
    BandWidening widening;
    const auto endLine = [&] {
        if (!sparse)
            lines.addSpan(prev.x, spanTop, spanBottom);
        else if (lineSamples == 1)
            lines.addSpan(prev.x, prev.y, prev.y);  // a dot
        lineSamples = 0;
    };
    while (x > 0 && t >= 0) {
        while (i >= 0 && points[i].timeMs > t)
            --i;
        if (i < 0)
            break;
        if (points[i].timeMs != t) {
            if (lineSamples > 0)
                endLine();
        } else {
            ChartPoint lower = s.getMinPoints()[i];
            const ChartPoint upper = s.getMaxPoints()[i];
            // Only a series drawn with its band needs one that can be seen.
            if (bandKey && lower.value == upper.value)
                lower = widening.widen(s, i, upper);
            const double v = points[i].value;
            if (selected)
                stats.add(v);
            const DrawnSample cur{x, rowOf(v), rowOf(lower.value), rowOf(upper.value)};
            if (placed != nullptr)
                placed->push_back({cur.x, cur.y, cur.ymin, cur.ymax, i == 0});
            if (lineSamples == 0) {
                spanTop = spanBottom = cur.y;
            } else {
                const bool band = bandKey && cur.ymin >= 0 && cur.ymax >= 0 && prev.ymin >= 0 && prev.ymax >= 0;
                if (sparse) {
                    if (band)
                        lines.addBand(prev, cur);
                    lines.addLine(prev, cur);
                } else if (cur.x == prev.x && i != 0) {
                    spanTop = std::min(spanTop, cur.y);
                    spanBottom = std::max(spanBottom, cur.y);
                } else {
                    if (band)
                        lines.addBand(prev, cur);
                    lines.addSpan(prev.x, spanTop, spanBottom);
                    lines.addLine(prev, cur);
                    spanTop = spanBottom = cur.y;
                }
            }
            if (c.crossHairPos > 0 && !crossHairFound && std::abs(x - c.crossHairPos) < c.g.pxPerCol) {
                crossHairFound = true;
                s.setCrossHairX(x);
                s.setCrossHairY(cur.y);
                s.setCrossHairValue(v);
            }
            prev = cur;
            ++lineSamples;
            --i;
        }
        t -= c.timeStep;
        if (--k == 0) {
            k = c.g.step;
            x -= c.g.pxPerCol;
        }
    }
    if (lineSamples > 0)
        endLine();
}

// Marks the pixel columns (and `margin` either side) where two walks of one
// series placed different samples: `before` is the walk of the layer's last
// paint, moved left by `shift` pixels since. Both lists run from the right
// edge leftwards, column by column.
void markChangedColumns(const std::vector<PlacedSample>& now, const std::vector<PlacedSample>& before, int shift,
                        int margin, std::vector<char>& dirty)
{
    const int width = int(dirty.size());
    const auto mark = [&](int x) {
        for (int k = std::max(0, x - margin); k <= std::min(width - 1, x + margin); ++k)
            dirty[size_t(k)] = 1;
    };
    size_t a = 0;
    size_t b = 0;
    while (a < now.size() || b < before.size()) {
        const int xa = a < now.size() ? now[a].x : INT_MIN;
        const int xb = b < before.size() ? before[b].x - shift : INT_MIN;
        const int x = std::max(xa, xb);
        size_t aEnd = a;
        while (aEnd < now.size() && now[aEnd].x == x)
            ++aEnd;
        size_t bEnd = b;
        while (bEnd < before.size() && before[bEnd].x - shift == x)
            ++bEnd;
        const bool same = std::equal(now.begin() + long(a), now.begin() + long(aEnd), before.begin() + long(b),
                                     before.begin() + long(bEnd), [shift](const PlacedSample& n, PlacedSample o) {
                                         o.x -= shift;
                                         return n == o;
                                     });
        if (!same)
            mark(x);
        a = aEnd;
        b = bEnd;
    }
}

// A series of the layer as far as its pixels go, besides its samples.
struct LayerSeries {
    int key = 0;
    QRgb color = 0;
    int penWidth = 0;
    bool band = false;

    bool operator==(const LayerSeries& o) const
    {
        return key == o.key && color == o.color && penWidth == o.penWidth && band == o.band;
    }
};

}  // namespace

// The picture below the selected series: background, grid and the other
// series. The grid and the samples are placed by absolute time, so when the
// data scroll the picture moves left by whole columns; the layer keeps the
// last one and draws again only the pixel columns whose samples changed, the
// columns scrolled in and the left edge where the walk stops. Every other
// column keeps the very pixels a full paint gives: the lines there are the
// same one-pixel lines in the same order, and a one-pixel line or a grid line
// drawn through a clip gives the pixels inside the clip that it gives
// without one. (A wider pen, which the selected series has, does not: its
// antialiased outline shifts by a level at the clip's edge. The layer is
// only kept when all its series draw one-pixel solid lines.)
struct CWGraphPrivate::Layer {
    QImage image;
    // What the picture was drawn for; a change draws it whole.
    std::vector<int> frame;  // size, pixel format, columns and grid (layerFrame())
    std::vector<LayerSeries> series;
    int endTime = 0;
    std::vector<std::vector<PlacedSample>> placed;  // per series, as walked for the picture

    // Scratch of each paint, kept for its capacity.
    std::vector<SeriesLines> lines;
    std::vector<std::vector<PlacedSample>> nowPlaced;
    std::vector<char> dirty;
};

namespace {

std::vector<int> layerFrame(const CWGraphPrivate& d, const WalkContext& c, QImage::Format format)
{
    return {c.width,
            c.height,
            int(format),
            c.timeStep,
            d.timeSpan,
            c.g.pxPerCol,
            c.g.step,
            c.powerChart ? 1 : 0,
            d.majorGridInterval,
            d.minorGridInterval,
            d.splitCount,
            int(d.backgroundColor.rgba()),
            int(d.majorVGridColor.rgba()),
            int(d.minorVGridColor.rgba()),
            int(d.majorHGridColor.rgba()),
            int(d.minorHGridColor.rgba()),
            d.majorVGridWidth,
            d.minorVGridWidth,
            d.majorHGridWidth,
            d.minorHGridWidth};
}

// The format the painter writes to, when the layer can stand in for painting
// there: a 32-bit image reached at whole-pixel offsets, so that the lines
// blend into the layer as they would into the image and copying the layer
// over changes nothing. QImage::Format_Invalid otherwise.
QImage::Format layerFormat(QPainter& p)
{
    const QPaintEngine* engine = p.paintEngine();
    const QPaintDevice* device = engine != nullptr ? engine->paintDevice() : nullptr;
    if (device == nullptr || device->devType() != QInternal::Image)
        return QImage::Format_Invalid;
    const auto* image = static_cast<const QImage*>(device);
    const QTransform t = p.deviceTransform();
    const bool wholePixels = t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) &&
                             t.dy() == std::floor(t.dy());
    const bool format = image->format() == QImage::Format_RGB32 ||
                        image->format() == QImage::Format_ARGB32_Premultiplied;
    return wholePixels && format && image->devicePixelRatioF() == 1.0 ? image->format() : QImage::Format_Invalid;
}

bool drawsOnePixelLines(const QPen& pen)
{
    return pen.widthF() <= 1 && pen.style() == Qt::SolidLine && pen.color().alpha() == 255;
}

// Draws the layer's pixel columns left..right: background, grid, the series.
void drawLayerColumns(QPainter& p, const CWGraphPrivate& d, const WalkContext& c, int left, int right,
                      const std::vector<ChartSeries*>& series, std::vector<SeriesLines>& lines)
{
    const bool whole = left == 0 && right == c.width - 1;
    if (!whole)
        p.setClipRect(QRect(left, 0, right - left + 1, c.height));
    p.fillRect(0, 0, c.width, c.height, d.backgroundColor);
    drawHorizontalGrid(p, d, c.width, c.height);
    drawVerticalGrid(p, d, c.g, c.width, c.height);
    for (size_t n = 0; n < series.size(); ++n) {
        if (whole) {
            lines[n].draw(p, seriesPen(*series[n], false));
            continue;
        }
        SeriesLines within = lines[n];
        within.keepWithin(left, right);
        within.draw(p, seriesPen(*series[n], false));
    }
    p.setClipping(false);
}

// Paints the layer's picture with `p`, from the layer of the last paint where
// it can. Returns false, having painted nothing, when no layer can be kept
// for this painter or these series; the caller then paints them directly.
bool paintLayer(QPainter& p, CWGraphPrivate& d, const std::vector<ChartSeries*>& series, const WalkContext& c,
                Statistics& stats)
{
    bool thin = true;
    for (const ChartSeries* s : series)
        thin = thin && drawsOnePixelLines(seriesPen(*s, false));
    if (!thin)
        d.layer.reset();
    const QImage::Format format = layerFormat(p);
    if (!thin || format == QImage::Format_Invalid)
        return false;
    if (!d.layer)
        d.layer = std::make_unique<CWGraphPrivate::Layer>();
    CWGraphPrivate::Layer& layer = *d.layer;

    std::vector<int> frame = layerFrame(d, c, format);
    std::vector<LayerSeries> keys;
    keys.reserve(series.size());
    for (const ChartSeries* s : series)
        keys.push_back({s->getKey(), s->getLineColor().rgba(), s->getLineWidth(),
                        c.powerChart && s->getMinMaxKey() == s->getKey()});
    layer.lines.resize(series.size());
    layer.nowPlaced.resize(series.size());
    for (size_t n = 0; n < series.size(); ++n)
        walkSeries(*series[n], false, c, stats, layer.lines[n], &layer.nowPlaced[n]);

    // How far the picture scrolled: whole columns of absolute time.
    bool whole = layer.image.isNull() || layer.frame != frame || layer.series != keys;
    int shift = 0;
    if (!whole) {
        const int elapsed = c.endTime - layer.endTime;
        if (elapsed < 0 || elapsed % c.timeStep != 0) {
            whole = true;
        } else {
            const int columns = c.endTime / c.timeStep / c.g.step - layer.endTime / c.timeStep / c.g.step;
            shift = columns * c.g.pxPerCol;
            whole = shift >= c.width;
        }
    }
    if (whole) {
        layer.image = QImage(c.width, c.height, format);
        QPainter lp(&layer.image);
        drawLayerColumns(lp, d, c, 0, c.width - 1, series, layer.lines);
    } else {
        // A changed sample redraws the lines to its neighbours, a column away,
        // and the pixel their antialiasing reaches beyond.
        const int margin = c.g.pxPerCol + 2;
        layer.dirty.assign(size_t(c.width), 0);
        // After a scroll: the columns scrolled in, and the newest column of
        // the last paint, which a walk starts differently from one it passes
        // through; likewise the left edge, where the walk stops.
        if (shift > 0) {
            for (int x = std::max(0, c.width - shift - 2 * c.g.pxPerCol - 2); x < c.width; ++x)
                layer.dirty[size_t(x)] = 1;
            for (int x = 0; x < std::min(c.width, 2 * c.g.pxPerCol + 3); ++x)
                layer.dirty[size_t(x)] = 1;
        }
        for (size_t n = 0; n < series.size(); ++n)
            markChangedColumns(layer.nowPlaced[n], layer.placed[n], shift, margin, layer.dirty);
        if (shift > 0) {
            const int bytes = (c.width - shift) * 4;
            for (int y = 0; y < c.height; ++y) {
                uchar* row = layer.image.scanLine(y);
                std::memmove(row, row + shift * 4, size_t(bytes));
            }
        }
        QPainter lp(&layer.image);
        for (int x = 0; x < c.width;) {
            if (!layer.dirty[size_t(x)]) {
                ++x;
                continue;
            }
            int right = x;
            while (right + 1 < c.width && layer.dirty[size_t(right + 1)])
                ++right;
            drawLayerColumns(lp, d, c, x, right, series, layer.lines);
            x = right + 1;
        }
    }
    layer.frame = std::move(frame);
    layer.series = std::move(keys);
    layer.endTime = c.endTime;
    layer.placed.swap(layer.nowPlaced);
    p.drawImage(0, 0, layer.image);
    return true;
}

}  // namespace

CWGraph::CWGraph(QWidget* parent, ChartKind kind)
    : CWRecognizeTouchGesture(parent), ui(new Ui::CWGraph), d(std::make_unique<CWGraphPrivate>())
{
    d->kind = kind;
    ui->setupUi(this);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_StaticContents);
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
}

CWGraph::~CWGraph()
{
    delete ui;
}

bool CWGraph::addSeries(int key)
{
    if (d->seriesMap.contains(key))
        return false;
    if (d->seriesMap.isEmpty())
        d->selectedKey = key;
    d->seriesMap.insert(key, std::make_shared<ChartSeries>(key));
    return true;
}

bool CWGraph::addSeries(ChartSeriesPtr series)
{
    if (!series || d->seriesMap.contains(series->getKey()))
        return false;
    QMutexLocker locker(&d->mutex);
    if (d->seriesMap.isEmpty())
        d->selectedKey = series->getKey();
    d->seriesMap.insert(series->getKey(), std::move(series));
    return true;
}

bool CWGraph::hasSeries(int key) const
{
    return d->find(key) != nullptr;
}
ChartSeries* CWGraph::getSeries(int key) const
{
    return d->find(key);
}
ChartSeriesPtr CWGraph::shareSeries(int key) const
{
    return d->seriesMap.value(key);
}
int CWGraph::getSeriesCount() const
{
    return d->seriesMap.size();
}
QList<int> CWGraph::getSeriesKeys() const
{
    return d->seriesMap.keys();
}

void CWGraph::setSelectedSeries(int key)
{
    if (d->seriesMap.contains(key))
        d->selectedKey = key;
}

int CWGraph::getSelectedSeries() const
{
    return d->selectedKey;
}

ChartSeriesPtr CWGraph::takeSeries(int key)
{
    QMutexLocker locker(&d->mutex);
    ChartSeriesPtr series = d->seriesMap.take(key);
    if (key == d->selectedKey)
        d->selectedKey = d->seriesMap.isEmpty() ? 0 : d->seriesMap.firstKey();
    return series;
}

bool CWGraph::removeSeries(int key)
{
    if (!d->seriesMap.contains(key))
        return false;
    QMutexLocker locker(&d->mutex);
    d->seriesMap.remove(key);
    return true;
}

bool CWGraph::moveSeries(int key, CWGraph* target)
{
    if (target == nullptr || !d->seriesMap.contains(key))
        return false;
    target->addSeries(takeSeries(key));
    return true;
}

void CWGraph::clearSeriesPoints()
{
    QMutexLocker locker(&d->mutex);
    for (const ChartSeriesPtr& s : qAsConst(d->seriesMap))
        s->clearPoints();
}

void CWGraph::removeAllSeries()
{
    QMutexLocker locker(&d->mutex);
    d->seriesMap.clear();
}

bool CWGraph::getSeriesVisibleState(int key) const
{
    ChartSeries* s = d->find(key);
    if (s == nullptr) {
        qDebug("%s, unknown key", "CWGraph::getSeriesVisibleState");
        return false;
    }
    return s->isVisible();
}

void CWGraph::toggleSeriesVisibleState(int key)
{
    ChartSeries* s = d->find(key);
    if (s == nullptr) {
        qDebug("%s, unknown key", "CWGraph::toggleSeriesVisibleState");
        return;
    }
    s->toggleVisible();
}

bool CWGraph::getSeriesAutoScaleOnly(int key) const
{
    ChartSeries* s = d->find(key);
    if (s == nullptr) {
        qDebug("%s, unknown key", "CWGraph::getSeriesAutoScaleOnly");
        return false;
    }
    return s->isAutoScaleOnly();
}

void CWGraph::setSeriesAutoScaleOnly(int key, bool only)
{
    ChartSeries* s = d->find(key);
    if (s == nullptr) {
        qDebug("%s, unknown key", "CWGraph::setSeriesAutoScaleOnly");
        return;
    }
    s->setAutoScaleOnly(only);
}

void CWGraph::setTimeStep(int ms)
{
    d->timeStep = ms;
}
int CWGraph::getTimeStep() const
{
    return d->timeStep;
}

int CWGraph::setEndTime(uint ms)
{
    const uint clamped = std::min<uint>(ms, INT_MAX);
    d->endTime = int(d->timeStep > 0 ? clamped - clamped % uint(d->timeStep) : clamped);
    return d->endTime;
}

int CWGraph::getEndTime() const
{
    return d->endTime;
}
void CWGraph::setTimeSpan(int ms)
{
    d->timeSpan = ms;
}
int CWGraph::getTimeSpan() const
{
    return d->timeSpan;
}

double CWGraph::getXScale(int width) const
{
    const int span = d->timeSpan - d->timeStep;
    return span > 0 ? double(width - 1) / span : 0.0;
}

int CWGraph::getMaxTime() const
{
    // A graph without series spans [0, 0], as an empty series does: the
    // time bar's range is computed from it.
    if (d->seriesMap.isEmpty())
        return 0;
    int result = INT_MIN;
    for (const ChartSeriesPtr& s : qAsConst(d->seriesMap))
        result = std::max(result, s->getMaxTime());
    return result;
}

int CWGraph::getMinTime() const
{
    if (d->seriesMap.isEmpty())
        return 0;
    int result = INT_MAX;
    for (const ChartSeriesPtr& s : qAsConst(d->seriesMap))
        result = std::min(result, s->getMinTime());
    return result;
}

void CWGraph::setChartKind(ChartKind kind)
{
    d->kind = kind;
}

ChartKind CWGraph::chartKind() const
{
    return d->kind;
}

void CWGraph::lock()
{
    d->mutex.lock();
}
void CWGraph::unlock()
{
    d->mutex.unlock();
}

void CWGraph::setMajorGridInterval(int ms)
{
    d->majorGridInterval = ms;
}
int CWGraph::getMajorGridInterval() const
{
    return d->majorGridInterval;
}
void CWGraph::setMinorGridInterval(int ms)
{
    d->minorGridInterval = ms;
}
int CWGraph::getMinorGridInterval() const
{
    return d->minorGridInterval;
}
void CWGraph::setBackgroundColor(QColor c)
{
    d->backgroundColor = c;
}
QColor CWGraph::getBackgroundColor() const
{
    return d->backgroundColor;
}
void CWGraph::setMajorVGridColor(QColor c)
{
    d->majorVGridColor = c;
}
QColor CWGraph::getMajorVGridColor() const
{
    return d->majorVGridColor;
}
void CWGraph::setMinorVGridColor(QColor c)
{
    d->minorVGridColor = c;
}
QColor CWGraph::getMinorVGridColor() const
{
    return d->minorVGridColor;
}
void CWGraph::setMajorHGridColor(QColor c)
{
    d->majorHGridColor = c;
}
QColor CWGraph::getMajorHGridColor() const
{
    return d->majorHGridColor;
}
void CWGraph::setMinorHGridColor(QColor c)
{
    d->minorHGridColor = c;
}
QColor CWGraph::getMinorHGridColor() const
{
    return d->minorHGridColor;
}
void CWGraph::setMajorVGridWidth(int w)
{
    d->majorVGridWidth = w;
}
int CWGraph::getMajorVGridWidth() const
{
    return d->majorVGridWidth;
}
void CWGraph::setMinorVGridWidth(int w)
{
    d->minorVGridWidth = w;
}
int CWGraph::getMinorVGridWidth() const
{
    return d->minorVGridWidth;
}
void CWGraph::setMajorHGridWidth(int w)
{
    d->majorHGridWidth = w;
}
int CWGraph::getMajorHGridWidth() const
{
    return d->majorHGridWidth;
}
void CWGraph::setMinorHGridWidth(int w)
{
    d->minorHGridWidth = w;
}
int CWGraph::getMinorHGridWidth() const
{
    return d->minorHGridWidth;
}
void CWGraph::setCrossHairColor(QColor c)
{
    d->crossHairColor = c;
}
QColor CWGraph::getCrossHairColor() const
{
    return d->crossHairColor;
}
void CWGraph::setCrossHairPos(int x)
{
    d->crossHairPos = x;
}
int CWGraph::getCrossHairPos() const
{
    return d->crossHairPos;
}
void CWGraph::setCrossHairEnabled(bool enabled)
{
    d->crossHairEnabled = enabled;
}
bool CWGraph::isCrossHairEnabled() const
{
    return d->crossHairEnabled;
}
void CWGraph::setCrossHairVLineVisible(bool visible)
{
    d->crossHairVLineVisible = visible;
}
bool CWGraph::isCrossHairVLineVisible() const
{
    return d->crossHairVLineVisible;
}
void CWGraph::setStatisticsVisible(bool visible)
{
    d->statisticsVisible = visible;
}
bool CWGraph::isStatisticsVisible() const
{
    return d->statisticsVisible;
}
void CWGraph::setSplitCount(int count)
{
    d->splitCount = std::clamp(count, 0, 2);
}
int CWGraph::getSplitCount() const
{
    return d->splitCount;
}

void CWGraph::showLatestValues()
{
    for (const ChartSeriesPtr& s : qAsConst(d->seriesMap))
        if (s->getPointCount() > 0)
            s->setCrossHairValue(s->getPoint(s->getPointCount() - 1).value);
}

void CWGraph::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    const int width = this->width();
    const int height = this->height();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    QMutexLocker locker(&d->mutex);
    const ChartColumns g = chartColumns(d->timeSpan, d->timeStep, width);
    if (d->seriesMap.isEmpty() || !g.valid) {
        p.fillRect(0, 0, width, height, d->backgroundColor);
        d->layer.reset();
        return;
    }

    // The selected series first; drawn from the back, so it ends on top.
    QList<ChartSeries*> order;
    if (ChartSeries* selected = d->find(d->selectedKey))
        order.append(selected);
    for (auto it = d->seriesMap.cbegin(); it != d->seriesMap.cend(); ++it)
        if (it.key() != d->selectedKey)
            order.append(it.value().get());
    std::vector<ChartSeries*> below;  // in drawing order
    ChartSeries* onTop = nullptr;
    for (int n = order.size() - 1; n >= 0; --n) {
        ChartSeries* s = order[n];
        if (!s->isVisible())
            continue;
        if (s->getKey() == d->selectedKey)
            onTop = s;
        else
            below.push_back(s);
    }

    const WalkContext context{g, width, height, d->endTime, d->timeStep, d->crossHairPos, d->kind == ChartKind::Power};
    Statistics stats;
    SeriesLines lines;
    if (!paintLayer(p, *d, below, context, stats)) {
        p.fillRect(0, 0, width, height, d->backgroundColor);
        drawHorizontalGrid(p, *d, width, height);
        drawVerticalGrid(p, *d, g, width, height);
        for (ChartSeries* s : below) {
            walkSeries(*s, false, context, stats, lines, nullptr);
            lines.draw(p, seriesPen(*s, false));
        }
    }
    if (onTop != nullptr) {
        walkSeries(*onTop, true, context, stats, lines, nullptr);
        lines.draw(p, seriesPen(*onTop, true));
    }
    // The series choose their antialiasing line by line; the cross-hair,
    // markers and value boxes are antialiased on wide columns.
    if (g.pxPerCol > 1)
        p.setRenderHint(QPainter::Antialiasing, true);

    ChartSeries* selected = d->find(d->selectedKey);
    if (selected != nullptr) {
        p.setPen(QPen(d->crossHairColor, 1, Qt::DotLine));
        if (d->crossHairEnabled && selected->getCrossHairY() > 0)
            p.drawLine(0, selected->getCrossHairY(), width, selected->getCrossHairY());
        if (d->crossHairVLineVisible && selected->getCrossHairX() > 0)
            p.drawLine(selected->getCrossHairX(), 0, selected->getCrossHairX(), height);
        // No lines and no boxes when no sample of the selected series was taken.
        if (d->statisticsVisible && stats.n > 0) {
            const double scale = selected->getYScale(height);
            const double base = selected->isAutoScale() ? selected->getAutoScaleMin() : selected->getDisplayMin();
            const QColor color = selected->getSelectedLineColor();
            const double avg = stats.sum / stats.n;
            const struct {
                const char* label;
                double value;
            } statLines[] = {{"AVG: %1", avg}, {"MIN: %1", stats.min}, {"MAX: %1", stats.max}};
            p.setPen(QPen(color, 1, Qt::DotLine));
            for (const auto& line : {statLines[0], statLines[1], statLines[2]}) {
                const int y = chartRow(height - (line.value - base) * scale);
                p.drawLine(0, y, width, y);
            }
            p.setPen(QPen(color));
            p.setBrush(color);
            const int boxX = d->crossHairPos > width / 2 ? 0 : width;
            for (const auto& box : {statLines[1], statLines[0], statLines[2]}) {
                const int y = chartRow(height - (box.value - base) * scale + 2);
                drawValueBox(p, QString::fromLatin1(box.label).arg(box.value), boxX, y, width, height);
            }
        }
    }

    for (int n = order.size() - 1; n >= 0; --n) {
        ChartSeries* s = order[n];
        if (s->getCrossHairX() <= 0 || s->getCrossHairY() <= 0)
            continue;
        p.setPen(QPen(s->getLineColor()));
        p.setBrush(s->getLineColor());
        p.drawEllipse(QPoint(s->getCrossHairX(), s->getCrossHairY()), s->getMarkerRadius(), s->getMarkerRadius());
        drawValueBox(p, QString::asprintf("%.2f", s->getCrossHairValue()), s->getCrossHairX(), s->getCrossHairY(),
                     width, height);
    }
    if (selected != nullptr && selected->getCrossHairX() > 0 && selected->getCrossHairY() > 0) {
        p.setPen(QPen(selected->getSelectedLineColor()));
        p.setBrush(selected->getSelectedLineColor());
        drawValueBox(p, QString::asprintf("%.2f", selected->getCrossHairValue()), selected->getCrossHairX(),
                     selected->getCrossHairY(), width, height);
    }
}

void CWGraph::mousePressEvent(QMouseEvent* event)
{
    emit mousePressed(event);
    CWRecognizeTouchGesture::mousePressEvent(event);
}

void CWGraph::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) && d->crossHairEnabled) {
        d->crossHairPos = event->x();
        emit crossHairPosChanged(event->x(), width());
    }
    CWRecognizeTouchGesture::mouseMoveEvent(event);
}

void CWGraph::mouseReleaseEvent(QMouseEvent* event)
{
    if (d->crossHairEnabled) {
        d->crossHairPos = -1;
        update();
        emit crossHairPosChanged(-1, -1);
    }
    emit mouseReleased(event);
    CWRecognizeTouchGesture::mouseReleaseEvent(event);
}
