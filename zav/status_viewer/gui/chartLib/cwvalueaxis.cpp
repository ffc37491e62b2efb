#include "gui/chartLib/cwvalueaxis.h"

#include "gui/chartLib/chartgeometry.h"
#include "ui_cwvalueaxis.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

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

// The fewest decimals (up to the maximum) that write a step exactly.
int exactDecimals(double step)
{
    double scaled = step;
    for (int decimals = 0; decimals <= kMaxLabelDecimals; ++decimals, scaled *= 10) {
        if (std::abs(scaled - std::round(scaled)) <= 1e-6 * std::max(1.0, std::abs(scaled)))
            return decimals;
    }
    return kMaxLabelDecimals;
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
// Pixel sizes of the labels: the design size and the smallest a label is
// drawn at when even its shortest text is too wide.
constexpr int kLabelPixels = 12;
constexpr int kSmallestLabelPixels = 9;

}  // namespace

QString CWValueAxis::labelText(double value, double step, const QFontMetrics& metrics, int maxWidth)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (!(step > 0) || !std::isfinite(step))
        step = std::max(std::abs(value), 1.0);
    // The candidates, most precise first: plain, in thousands, millions and
    // billions, then with a power of ten for steps finer than the decimals.
    QStringList candidates;
    for (const LabelScale& scale : kLabelScales) {
        const double scaledStep = step / scale.factor;
        const int coarsest = coarsestDecimals(scaledStep);
        if (coarsest > kMaxLabelDecimals)
            break;  // this scale and the larger ones cannot tell the labels apart
        for (int decimals = std::max(exactDecimals(scaledStep), coarsest); decimals >= coarsest; --decimals)
            candidates << numberText(value / scale.factor, decimals) + QLatin1String(scale.suffix);
    }
    const int exponent = int(std::floor(std::log10(step)));
    const double mantissaStep = step / std::pow(10.0, exponent);
    const QString mantissa = numberText(value / std::pow(10.0, exponent),
                                        std::max(exactDecimals(mantissaStep), coarsestDecimals(mantissaStep)));
    candidates << (mantissa.toDouble() == 0.0 ? QStringLiteral("0")
                                              : mantissa + QLatin1Char('e') + QString::number(exponent));

    QString shortest;
    for (const QString& text : qAsConst(candidates)) {
        if (metrics.horizontalAdvance(text) <= maxWidth)
            return text;
        if (shortest.isEmpty() || metrics.horizontalAdvance(text) < metrics.horizontalAdvance(shortest))
            shortest = text;
    }
    return shortest;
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

QFont CWValueAxis::fittedFont(const QFont& design, const QString& text, int room)
{
    // The rare text still too wide at the design size is drawn smaller.
    QFont font = design;
    for (int pixels = kLabelPixels; pixels > kSmallestLabelPixels; --pixels) {
        if (QFontMetrics(font).horizontalAdvance(text) <= room)
            break;
        font.setPixelSize(pixels - 1);
    }
    return font;
}

void CWValueAxis::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    const int width = this->width();
    const int height = this->height();
    QPainter p(this);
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

    QFont labelFont = font();
    labelFont.setPixelSize(kLabelPixels);
    // Room for a label: the strip less its margin and the tick area.
    const int labelRoom = width - d->labelMargin - 3;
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
    } else {
        p.setFont(labelFont);
        p.setPen(color);
        const int th = p.fontMetrics().height() + 6;
        const int half = th / 2;
        const int labels = labelCount(d->displayMin, d->displayMax, d->labelStep);
        for (int n = 0; n < labels; ++n) {
            const double offset = n * d->labelStep;
            int y = height - chartRow(offset * d->yScale) - half;
            if (y <= 0)
                y = 0;
            const QString text = labelText(d->displayMin + offset, d->labelStep, p.fontMetrics(), labelRoom);
            p.setFont(fittedFont(labelFont, text, labelRoom));
            p.drawText(QRect(0, y, labelRoom, th), Qt::AlignRight, text);
        }
    }

    if (d->crossHairVisible) {
        p.setFont(labelFont);
        const int th = p.fontMetrics().height() + 6;
        const int half = th / 2;
        const int room = width - 9;  // the box's 3 px margin and its 3 px padding on each side
        const QString text = labelText(d->crossHairValue, d->labelStep * kCrossHairStepShare, p.fontMetrics(), room);
        p.setFont(fittedFont(labelFont, text, room));
        const int bw = std::min(p.fontMetrics().horizontalAdvance(text), room) + 6;
        const QRect box(width - bw - 3, height - chartRow((d->crossHairValue - d->displayMin) * d->yScale) - half, bw,
                        th);
        p.fillRect(box, color);
        p.setPen(d->crossHairTextColor);
        p.drawText(box, Qt::AlignCenter, text);
    }
}
