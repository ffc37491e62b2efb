#include "gui/chartLib/cwvalueaxis.h"

#include "gui/chartLib/chartgeometry.h"
#include "ui_cwvalueaxis.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

// What the scale (the axis line, its ticks and labels, or the title while
// pressed) is drawn from: an axis whose key is unchanged copies its last
// drawing instead of laying its texts out again.
struct ValueAxisScaleKey {
    QSize size;
    qreal pixelRatio = 1;
    QRgb background = 0;
    QRgb color = 0;
    bool pressed = false;
    double displayMin = 0;
    double displayMax = 0;
    double labelStep = 0;
    double yScale = 0;
    int tickLength = 0;
    int labelMargin = 0;
    QString title;
    QFont font;

    bool operator==(const ValueAxisScaleKey& o) const
    {
        return size == o.size && pixelRatio == o.pixelRatio && background == o.background && color == o.color &&
               pressed == o.pressed && displayMin == o.displayMin && displayMax == o.displayMax &&
               labelStep == o.labelStep && yScale == o.yScale && tickLength == o.tickLength &&
               labelMargin == o.labelMargin && title == o.title && font == o.font;
    }
};

class CWValueAxisPrivate {
public:
    bool selected = false;
    QColor backgroundColor{10, 5, 69};
    QColor lineColor{135, 196, 222};
    QColor crossHairTextColor{6, 3, 61};
    QColor selectedLineColor{Qt::white};
    double displayMin = 0;
    double displayMax = 0;
    bool crossHairVisible = false;
    double crossHairValue = 0;
    double minorStep = 10;
    double majorStep = 50;
    int tickLength = 4;
    int labelMargin = 6;
    int key = -1;
    double yScale = 0;
    double labelStep = 10;
    QString title;
    QString name;
    QPixmap scale;  // the last drawing of the scale, for scaleKey
    ValueAxisScaleKey scaleKey;
    CWValueAxis::Labels labels;  // the labels laid out for scaleKey
};

CWValueAxis::CWValueAxis(QWidget* parent)
    : CWRecognizeTouchGesture(parent), ui(new Ui::CWValueAxis), d(std::make_unique<CWValueAxisPrivate>())
{
    ui->setupUi(this);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_StaticContents);
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
}

CWValueAxis::~CWValueAxis()
{
    delete ui;
}

void CWValueAxis::setSelected(bool selected)
{
    d->selected = selected;
}
bool CWValueAxis::isSelected() const
{
    return d->selected;
}
void CWValueAxis::setLineColor(QColor c)
{
    d->lineColor = c;
}
QColor CWValueAxis::getLineColor() const
{
    return d->lineColor;
}
void CWValueAxis::setSelectedLineColor(QColor c)
{
    d->selectedLineColor = c;
}
QColor CWValueAxis::getSelectedLineColor() const
{
    return d->selectedLineColor;
}
void CWValueAxis::setBackgroundColor(QColor c)
{
    d->backgroundColor = c;
}
QColor CWValueAxis::getBackgroundColor() const
{
    return d->backgroundColor;
}
void CWValueAxis::setCrossHairTextColor(QColor c)
{
    d->crossHairTextColor = c;
}
QColor CWValueAxis::getCrossHairTextColor() const
{
    return d->crossHairTextColor;
}
QColor CWValueAxis::getCurrentColor() const
{
    return d->selected ? d->selectedLineColor : d->lineColor;
}
void CWValueAxis::setDisplayMin(double v)
{
    d->displayMin = v;
}
double CWValueAxis::getDisplayMin() const
{
    return d->displayMin;
}
void CWValueAxis::setDisplayMax(double v)
{
    d->displayMax = v;
}
double CWValueAxis::getDisplayMax() const
{
    return d->displayMax;
}
void CWValueAxis::setCrossHairVisible(bool visible)
{
    d->crossHairVisible = visible;
}
bool CWValueAxis::isCrossHairVisible() const
{
    return d->crossHairVisible;
}
void CWValueAxis::setCrossHairValue(double v)
{
    d->crossHairValue = v;
}
double CWValueAxis::getCrossHairValue() const
{
    return d->crossHairValue;
}
void CWValueAxis::setMinorStep(double step)
{
    d->minorStep = step;
}
double CWValueAxis::getMinorStep() const
{
    return d->minorStep;
}
void CWValueAxis::setMajorStep(double step)
{
    d->majorStep = step;
}
double CWValueAxis::getMajorStep() const
{
    return d->majorStep;
}
void CWValueAxis::setTickLength(int px)
{
    d->tickLength = px;
}
int CWValueAxis::getTickLength() const
{
    return d->tickLength;
}
void CWValueAxis::setLabelMargin(int px)
{
    d->labelMargin = px;
}
int CWValueAxis::getLabelMargin() const
{
    return d->labelMargin;
}
void CWValueAxis::setLabelStep(double step)
{
    d->labelStep = step;
}
double CWValueAxis::getLabelStep() const
{
    return d->labelStep;
}
void CWValueAxis::setYScale(double scale)
{
    d->yScale = scale;
}
double CWValueAxis::getYScale() const
{
    return d->yScale;
}
void CWValueAxis::setTitle(QString title)
{
    d->title = std::move(title);
}
QString CWValueAxis::getTitle() const
{
    return d->title;
}
void CWValueAxis::setName(QString name)
{
    d->name = std::move(name);
}
QString CWValueAxis::getName() const
{
    return d->name;
}

void CWValueAxis::setKey(int key)
{
    d->key = key;
    CWRecognizeTouchGesture::setKey(key);
}

int CWValueAxis::getKey() const
{
    return d->key;
}

void CWValueAxis::clearAxis()
{
    d->title.clear();
    d->name.clear();
    d->lineColor = Qt::gray;
    d->selectedLineColor = Qt::white;
    d->displayMin = 0;
    d->displayMax = 0;
    d->majorStep = 0;
    d->minorStep = 0;
    d->yScale = 0;
    CWRecognizeTouchGesture::setKey(-1);
}

void CWValueAxis::copyFrom(const CWValueAxis& other)
{
    d->key = other.d->key;
    d->title = other.d->title;
    d->name = other.d->name;
    d->lineColor = other.d->lineColor;
    d->selectedLineColor = other.d->selectedLineColor;
    d->displayMin = other.d->displayMin;
    d->displayMax = other.d->displayMax;
    d->minorStep = other.d->minorStep;
    d->majorStep = other.d->majorStep;
    d->yScale = other.d->yScale;
    d->selected = other.d->selected;
    d->labelStep = other.d->labelStep;
    CWRecognizeTouchGesture::setKey(other.d->key);
}

namespace {

// The number scales a label may use, plain first.
struct LabelScale {
    double factor;
    const char* suffix;
};
constexpr LabelScale kLabelScales[] = {{1, ""}, {1e3, "k"}, {1e6, "M"}, {1e9, "G"}};
constexpr int kMaxLabelDecimals = 3;
// A label may be off its value by at most this share of a step.
constexpr double kLabelTolerance = 0.1;
// The most decimals looked for when deciding whether a step is written exactly.
constexpr int kMaxExactSearch = 12;

// The fewest decimals (up to the limit) that write a step exactly; the limit
// plus one when none does.
int exactDecimals(double step, int limit = kMaxLabelDecimals)
{
    double scaled = step;
    for (int decimals = 0; decimals <= limit; ++decimals, scaled *= 10) {
        // A positive step never reads as 0; rounding noise of the step itself is not a digit.
        if (std::round(scaled) != 0 && std::abs(scaled - std::round(scaled)) <= 1e-9 * std::abs(scaled))
            return decimals;
    }
    return limit + 1;
}

// The fewest decimals that keep the rounding within the tolerance of a step.
int coarsestDecimals(double step)
{
    return std::max(0, int(std::ceil(std::log10(0.5 / (kLabelTolerance * step)))));
}

// A fixed-point number; a value that rounds to zero has no sign.
QString numberText(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    if (text.startsWith(QLatin1Char('-')) && text.toDouble() == 0.0)
        text.remove(0, 1);
    return text;
}

// The cross-hair box tells values a tenth of a label step apart.
constexpr double kCrossHairStepShare = 0.1;
// The labels' pixel size: they are never drawn smaller.
constexpr int kLabelPixels = 12;
// Labels keep this gap from the strip's left edge (the neighbour's axis line).
constexpr int kLabelLeftGap = 2;
// Neighbouring labels keep at least this gap between their texts.
constexpr int kLabelGap = 2;
// A label at a round value of its own gets a tick this long at its row.
constexpr int kOwnTickLength = 5;

// The round steps: 1, 2, 2.5 and 5 times a power of ten.
constexpr double kRoundMantissas[] = {1, 2, 2.5, 5, 10};

// The smallest round step at or above a value (a positive, finite one).
double roundStepAtLeast(double value)
{
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (double mantissa : kRoundMantissas) {
        if (mantissa * power >= value * (1 - 1e-9))
            return mantissa * power;
    }
    return 10 * power;
}

// The round step after a round step.
double nextRoundStep(double step)
{
    return roundStepAtLeast(step * (1 + 1e-6));
}

// Where the labels of one try stand, in the strip's rows.
struct Placement {
    QList<double> values;
    double step = 0;
};

}  // namespace

double CWValueAxis::Format::shown(double value) const
{
    return numberText(value / factor, decimals).toDouble() * factor;
}

QString CWValueAxis::Format::text(double value) const
{
    const QString number = numberText(value / factor, decimals);
    if (suffix.isEmpty())
        return number;
    // A scaled zero is just 0, not "0k" or "0e3".
    return number.toDouble() == 0.0 ? QStringLiteral("0") : number + suffix;
}

QList<CWValueAxis::Format> CWValueAxis::labelFormats(double step, bool exact)
{
    QList<Format> formats;
    if (!(step > 0) || !std::isfinite(step))
        return formats;
    for (const LabelScale& scale : kLabelScales) {
        const double scaledStep = step / scale.factor;
        const int exactAt = exactDecimals(scaledStep);
        if (exact) {
            if (exactAt <= kMaxLabelDecimals)
                formats.append(Format{scale.factor, exactAt, QLatin1String(scale.suffix)});
            continue;
        }
        const int coarsest = coarsestDecimals(scaledStep);
        if (coarsest > kMaxLabelDecimals)
            break;  // this scale and the larger ones cannot tell the labels apart
        for (int decimals = std::max(std::min(exactAt, kMaxLabelDecimals), coarsest); decimals >= coarsest; --decimals)
            formats.append(Format{scale.factor, decimals, QLatin1String(scale.suffix)});
    }
    // With a power of ten: the step's own, so the numbers before it stay short.
    const int exponent = int(std::floor(std::log10(step)));
    const double factor = std::pow(10.0, exponent);
    const double mantissaStep = step / factor;
    const int exactAt = exactDecimals(mantissaStep, kMaxExactSearch);
    const int decimals = exact ? exactAt
                               : std::max(std::min(exactAt, kMaxLabelDecimals), coarsestDecimals(mantissaStep));
    if (decimals <= kMaxLabelDecimals && std::isfinite(factor) && factor > 0)
        formats.append(Format{factor, decimals, QLatin1Char('e') + QString::number(exponent)});
    return formats;
}

QList<CWValueAxis::Format> CWValueAxis::gridFormats(double step)
{
    // Every scale with the decimals of the step down to none: which of them
    // is true to a given row of labels decides the try that uses it.
    QList<Format> formats;
    if (!(step > 0) || !std::isfinite(step))
        return formats;
    for (const LabelScale& scale : kLabelScales) {
        const int exactAt = std::min(exactDecimals(step / scale.factor), kMaxLabelDecimals);
        for (int decimals = exactAt; decimals >= 0; --decimals)
            formats.append(Format{scale.factor, decimals, QLatin1String(scale.suffix)});
    }
    const QList<Format> withPower = labelFormats(step, false);
    if (!withPower.isEmpty() && withPower.last().suffix.startsWith(QLatin1Char('e')))
        formats.append(withPower.last());
    return formats;
}

QString CWValueAxis::labelText(double value, double step, const QFontMetrics& metrics, int maxWidth)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (!(step > 0) || !std::isfinite(step))
        step = std::max(std::abs(value), 1.0);
    QString shortest;
    for (const Format& format : labelFormats(step, false)) {
        const QString text = format.text(value);
        if (metrics.horizontalAdvance(text) <= maxWidth)
            return text;
        if (shortest.isEmpty() || metrics.horizontalAdvance(text) < metrics.horizontalAdvance(shortest))
            shortest = text;
    }
    return shortest.isEmpty() ? QString::number(value, 'g', 6) : shortest;
}

int CWValueAxis::labelCount(double displayMin, double displayMax, double labelStep)
{
    if (!(labelStep > 0))
        return 0;
    const double range = displayMax - displayMin;
    if (std::isnan(range) || range < 0)
        return 0;
    const double steps = std::floor(range / labelStep);
    if (!(steps < kMaxLabels))  // also an infinite range or a step too small to count
        return kMaxLabels;
    // The floor may sit one below an exact multiple; the loop's own test
    // (offset <= range) decides that last label.
    int n = int(steps) + 1;
    if (n < kMaxLabels && (n * labelStep) <= range)
        ++n;
    return n;
}

CWValueAxis::Labels CWValueAxis::layoutLabels(const Scale& scale, const QFontMetrics& metrics)
{
    Labels none;
    const double lo = scale.displayMin;
    const double hi = scale.displayMax;
    const int width = scale.size.width();
    const int height = scale.size.height();
    const int fh = metrics.height();
    const int left = kLabelLeftGap;
    const int room = width - scale.labelMargin - 1 - left;
    if (!(scale.labelStep > 0) || !std::isfinite(scale.labelStep) || !std::isfinite(lo) || !std::isfinite(hi) ||
        hi < lo || !std::isfinite(scale.yScale) || scale.yScale < 0 || room < fh || height < fh)
        return none;
    const auto rowOf = [&](double value) { return height - chartRow((value - lo) * scale.yScale); };

    // The chart pages' own places: every label step from the bottom, on the grid.
    Placement grid;
    grid.step = scale.labelStep;
    const int gridCount = labelCount(lo, hi, scale.labelStep);
    if (gridCount < kMaxLabels)
        for (int n = 0; n < gridCount; ++n)
            grid.values.append(lo + n * scale.labelStep);

    // Round places: the multiples of a round step inside the range.
    const double magnitude = std::max({std::abs(lo), std::abs(hi), hi - lo});
    const auto roundPlaces = [&](double step) {
        Placement p;
        p.step = step;
        const double first = std::ceil(lo / step - 1e-9);
        const double last = std::floor(hi / step + 1e-9);
        if (!(last - first < kMaxLabels))
            return p;
        for (double k = first; k <= last; ++k)
            p.values.append(k * step);
        return p;
    };

    // One try: every label of the placement in the format, upright or upwards.
    const auto attempt = [&](const Placement& places, const Format& format, bool upright, bool ownTicks) {
        Labels result;
        if (places.values.isEmpty())
            return result;
        // Rows run from the top: the last label is the highest.
        int lowestFreeRow = height;
        for (double value : places.values) {
            Label label;
            label.value = value;
            label.row = rowOf(value);
            label.text = format.text(value);
            if (std::abs(format.shown(value) - value) > kLabelTolerance * places.step * (1 + 1e-9))
                return Labels();  // not true to its value
            const int length = metrics.horizontalAdvance(label.text);
            const int extent = upright ? fh : length;
            if ((upright ? length : fh) > room || extent > height)
                return Labels();
            const int top = std::clamp(label.row - extent / 2, 0, height - extent);
            if (top + extent > lowestFreeRow)
                return Labels();  // it would touch the label below it
            lowestFreeRow = top - kLabelGap;
            label.box = upright ? QRect(left, top, room, fh) : QRect(left + (room - fh) / 2, top, fh, length);
            result.labels.append(label);
        }
        result.step = places.step;
        result.format = format;
        result.upright = upright;
        result.ownTicks = ownTicks;
        return result;
    };

    for (bool upright : {true, false}) {
        for (const Format& format : gridFormats(grid.step)) {
            Labels result = attempt(grid, format, upright, false);
            if (!result.labels.isEmpty())
                return result;
        }
        const double start = std::max(scale.labelStep, (hi - lo) / kMaxLabels);
        for (double step = roundStepAtLeast(start); std::isfinite(step) && step <= 10 * magnitude;
             step = nextRoundStep(step)) {
            const Placement places = roundPlaces(step);
            for (const Format& format : labelFormats(step, true)) {
                Labels result = attempt(places, format, upright, true);
                if (!result.labels.isEmpty())
                    return result;
            }
        }
    }
    return none;
}

QFont CWValueAxis::labelFont() const
{
    QFont f = font();
    f.setPixelSize(kLabelPixels);
    return f;
}

CWValueAxis::Labels CWValueAxis::labels() const
{
    Scale scale;
    scale.displayMin = d->displayMin;
    scale.displayMax = d->displayMax;
    scale.labelStep = d->labelStep;
    scale.yScale = d->yScale;
    scale.size = size();
    scale.labelMargin = d->labelMargin;
    return layoutLabels(scale, QFontMetrics(labelFont()));
}

CWValueAxis::CrossHairBox CWValueAxis::crossHairBox() const
{
    return crossHairBoxFor(labels());
}

CWValueAxis::CrossHairBox CWValueAxis::crossHairBoxFor(const Labels& shown) const
{
    CrossHairBox result;
    const double value = d->crossHairValue;
    const QFontMetrics metrics(labelFont());
    const int width = this->width();
    const int height = this->height();
    const int room = width - 9;  // the box's 3 px margin and its 3 px padding on each side
    double step = shown.step;
    if (!(step > 0))
        step = d->labelStep > 0 ? d->labelStep : d->displayMax - d->displayMin;
    const int row = height - chartRow((value - d->displayMin) * d->yScale);
    // A tenth of the labels' step where it fits; never coarser than the labels.
    QList<Format> formats = labelFormats(step * kCrossHairStepShare, false);
    if (!shown.labels.isEmpty())
        formats.append(shown.format);
    formats.append(labelFormats(step > 0 ? step : std::max(std::abs(value), 1.0), false));
    for (const Format& format : formats) {
        const QString text = format.text(value);
        if (metrics.horizontalAdvance(text) <= room && std::isfinite(value)) {
            const int th = metrics.height() + 6;
            const int bw = metrics.horizontalAdvance(text) + 6;
            result.text = text;
            result.box = QRect(width - bw - 3, std::clamp(row - th / 2, 0, std::max(0, height - th)), bw, th);
            return result;
        }
    }
    // Too long across the strip in every format: written upwards.
    result.upright = false;
    result.text = formats.isEmpty() ? QString::number(value, 'g', 6) : formats.first().text(value);
    for (const Format& format : formats) {
        const QString text = format.text(value);
        if (metrics.horizontalAdvance(text) + 6 <= height) {
            result.text = text;
            break;
        }
    }
    const int bh = std::min(metrics.horizontalAdvance(result.text) + 6, height);
    const int bw = metrics.height() + 6;
    result.box = QRect(std::max(0, width - bw - 3), std::clamp(row - bh / 2, 0, std::max(0, height - bh)), bw, bh);
    return result;
}

void CWValueAxis::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    ValueAxisScaleKey key;
    key.size = size();
    key.pixelRatio = devicePixelRatioF();
    key.background = d->backgroundColor.rgba();
    key.color = getCurrentColor().rgba();
    key.pressed = isPressed();
    key.displayMin = d->displayMin;
    key.displayMax = d->displayMax;
    key.labelStep = d->labelStep;
    key.yScale = d->yScale;
    key.tickLength = d->tickLength;
    key.labelMargin = d->labelMargin;
    key.title = key.pressed ? d->title : QString();
    key.font = font();
    if (d->scale.isNull() || !(key == d->scaleKey)) {
        d->labels = labels();
        d->scale = QPixmap(key.size * key.pixelRatio);
        d->scale.setDevicePixelRatio(key.pixelRatio);
        QPainter scale(&d->scale);
        drawScale(scale);
        d->scaleKey = key;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, d->scale);
    drawCrossHairValue(p);
}

namespace {

// Text written upwards inside a box of the strip (the box is as tall as the text is long).
void drawUpwards(QPainter& p, const QRect& box, const QString& text, Qt::Alignment alignment)
{
    p.save();
    p.translate(box.left(), box.bottom() + 1);
    p.rotate(-90);
    p.drawText(QRect(0, 0, box.height(), box.width()), alignment, text);
    p.restore();
}

}  // namespace

void CWValueAxis::drawScale(QPainter& p) const
{
    const int width = this->width();
    const int height = this->height();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(0, 0, width, height, d->backgroundColor);
    const QColor color = getCurrentColor();
    p.setPen(QPen(color, 2));
    p.drawLine(width - 2, 0, width - 2, height);
    for (const auto& ticks : {std::pair<int, int>{1, height / 8}, std::pair<int, int>{2, height / 4}}) {
        if (ticks.second <= 0)
            continue;
        p.setPen(QPen(color, ticks.first));
        for (int y = 0; y <= height; y += ticks.second)
            p.drawLine(width - 1, height - y, width - d->tickLength, height - y);
    }
    p.setRenderHint(QPainter::Antialiasing, true);

    if (isPressed()) {
        QFont titleFont = font();
        titleFont.setPixelSize(14);
        p.setFont(titleFont);
        p.setPen(color);
        const int fh = p.fontMetrics().height();
        p.save();
        p.rotate(-90);
        p.translate(-height, 0);
        p.drawText(QRect(-5, 4, height, fh + 6), Qt::AlignRight, d->title);
        p.restore();
        return;
    }
    const Labels& shown = d->labels;
    p.setFont(labelFont());
    for (const Label& label : shown.labels) {
        p.setPen(color);
        if (shown.upright)
            p.drawText(label.box, Qt::AlignRight | Qt::AlignVCenter, label.text);
        else
            drawUpwards(p, label.box, label.text, Qt::AlignCenter);
        if (shown.ownTicks) {
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(QPen(color, 1));
            const int row = std::clamp(label.row, 0, height - 1);
            p.drawLine(width - 2 - kOwnTickLength, row, width - 2, row);
            p.setRenderHint(QPainter::Antialiasing, true);
        }
    }
}

void CWValueAxis::drawCrossHairValue(QPainter& p) const
{
    if (!d->crossHairVisible)
        return;
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setFont(labelFont());
    const CrossHairBox box = crossHairBoxFor(d->labels);
    p.fillRect(box.box, getCurrentColor());
    p.setPen(d->crossHairTextColor);
    if (box.upright)
        p.drawText(box.box, Qt::AlignCenter, box.text);
    else
        drawUpwards(p, box.box, box.text, Qt::AlignCenter);
}
