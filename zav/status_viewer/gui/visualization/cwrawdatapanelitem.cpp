#include "gui/visualization/cwrawdatapanelitem.h"

#include "datahub/datamanager.h"
#include "gui/controls/cwslidetext.h"
#include "gui/controls/textfit.h"
#include "ui_cwrawdatapanelitem.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A unit longer than its box (it ends at the panel's visible edge) is drawn
// smaller, down to this size.
constexpr int kUnitPoints = 14;
constexpr int kUnitMinimumPoints = 10;
// A row's value is drawn at one size while the row runs: the box's own size
// where every text the row can show fits it, else the largest down to this
// one where they do, so that a value is never cut at its first digits and
// never changes size as it moves.
constexpr int kValuePoints = 14;
constexpr int kValueMinimumPoints = 10;

// A text with every digit replaced by digit.
QString withDigitsAs(QString text, QChar digit)
{
    for (QChar& c : text)
        if (c.isDigit())
            c = digit;
    return text;
}

// The digit that takes the most room in a font (digits need not be equally
// wide).
QChar widestDigit(const QFont& font)
{
    const QFontMetrics metrics(font);
    QChar widest = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit)
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(digit);
    return widest;
}
// A name wider than its box is cut at the value column: it fades out over
// its last pixels and leaves a clear gap before the column, so the cut
// never reads as part of the value beside it.
constexpr int kNameFadePx = 16;
constexpr int kNameClearPx = 5;

}  // namespace

CWRawDataPanelItem::CWRawDataPanelItem(QWidget* parent) : QWidget(parent), ui(new Ui::CWRawDataPanelItem)
{
    ui->setupUi(this);
    m_labName = new CWSlideText(ui->panRawData, QStringLiteral("Tellis L"), 14);
    m_labName->setObjectName(QStringLiteral("labName"));
    m_labName->setGeometry(4, 0, 86, 44);
    m_labName->setFontFamily(QStringLiteral("Tellis M"), 12);
    m_labName->setStyleSheet(QStringLiteral("QLabel {\n\tbackground:transparent;\n\tpadding-left:0px;\n};"));
    m_labName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_labName->setEdgeFade(kNameFadePx, kNameClearPx);
    // Bottom to top: name, value, unit, bar.
    m_labName->lower();
    ui->dataView->raise();
    ui->dataView->hide();
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(ui->dataView)}) {
        w->setAttribute(Qt::WA_OpaquePaintEvent);
        w->setAttribute(Qt::WA_NoSystemBackground);
        w->setAttribute(Qt::WA_StaticContents);
    }
}

CWRawDataPanelItem::~CWRawDataPanelItem()
{
    delete ui;
}

void CWRawDataPanelItem::retranslate()
{
    ui->retranslateUi(this);
}

void CWRawDataPanelItem::setName(QString name)
{
    m_name = name;
    m_labName->setText(name);
}

void CWRawDataPanelItem::setUnit(QString unit)
{
    ui->labUnit->setText(unit);
    zav::gui::fitLabelText(ui->labUnit, kUnitPoints, kUnitMinimumPoints);
}

int CWRawDataPanelItem::barPosition(double value)
{
    const double scaled = value * 100.0;
    if (std::isnan(scaled))
        return 0;
    if (scaled >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (scaled <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(scaled);  // cut toward zero
}

void CWRawDataPanelItem::setRange(double min, double max)
{
    if (max == min) {
        ui->dataView->setEnabled(false);
        return;
    }
    ui->dataView->setRange(barPosition(min), barPosition(max));
    ui->dataView->reset();  // no value yet: an empty bar, not one drawn to 0
}

void CWRawDataPanelItem::setBarMinimum(int v)
{
    ui->dataView->setMinimum(v);
}

void CWRawDataPanelItem::setBarMaximum(int v)
{
    ui->dataView->setMaximum(v);
}

int CWRawDataPanelItem::getBarMinimum() const
{
    return ui->dataView->minimum();
}

int CWRawDataPanelItem::getBarMaximum() const
{
    return ui->dataView->maximum();
}

int CWRawDataPanelItem::getBarValue() const
{
    return ui->dataView->value();
}

void CWRawDataPanelItem::setBarVisible(bool visible)
{
    ui->dataView->setVisible(visible);
}

int CWRawDataPanelItem::getBarState() const
{
    if (!ui->dataView->isEnabled())
        return BAR_NONE;
    return ui->dataView->isVisible() ? BAR_SHOWN : BAR_HIDDEN;
}

QString CWRawDataPanelItem::numberText(double value)
{
    QString text = QString::number(value, 'g', 6);
    if (text.size() <= kValueChars)
        return text;
    const int e = text.indexOf(QLatin1Char('e'));
    if (e < 0)
        return text.left(kValueChars);
    // Give up mantissa digits, never the exponent.
    for (int precision = 5; precision >= 1; --precision) {
        text = QString::number(value, 'e', precision - 1);
        if (text.size() <= kValueChars)
            return text;
    }
    return text.left(kValueChars);
}

QString CWRawDataPanelItem::valueText() const
{
    return ui->labValue->text();
}

const QStringList& CWRawDataPanelItem::numberShapes()
{
    // A text's shape follows from its sign, its power of ten and how many
    // significant digits it keeps (one to six): every such number a double
    // reaches, zero, the infinities and NaN.
    static const QStringList shapes = [] {
        QStringList all;
        const auto add = [&all](double value) {
            const QString shape = withDigitsAs(numberText(value), QLatin1Char('0'));
            if (!all.contains(shape))
                all.append(shape);
        };
        for (int power = std::numeric_limits<double>::min_exponent10 - 16;
             power <= std::numeric_limits<double>::max_exponent10; ++power)
            for (double mantissa : {1.0, 1.2, 1.23, 1.234, 1.2345, 1.23456})
                for (double sign : {1.0, -1.0})
                    add(sign * mantissa * std::pow(10.0, power));
        for (double special : {0.0, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()})
            add(special);
        return all;
    }();
    return shapes;
}

QStringList CWRawDataPanelItem::valueSamples(const QFont& font) const
{
    if (m_valueType == kValueTypeVerbal) {
        QStringList texts = DataManager::getInstance()->getMethodVERBTexts(m_key);
        for (QString& text : texts)
            text.truncate(kValueChars);
        return texts;
    }
    const QChar digit = widestDigit(font);
    QStringList samples;
    for (const QString& shape : numberShapes())
        samples.append(withDigitsAs(shape, digit));
    return samples;
}

// The size is chosen once, at the row's first value, for every text the row
// can show. Only a verbal table loaded after the choice can bring a wider
// text: the size steps down until it fits, and never grows back.
void CWRawDataPanelItem::keepValueWhole(const QString& text)
{
    QLabel* label = ui->labValue;
    if (!m_valueSized) {
        m_valueSized = true;
        QFont design = label->font();
        design.setPointSize(kValuePoints);
        // The value ends a space before its box does, a space of the design
        // size, which no smaller size of the value or the unit exceeds: with
        // the unit's box beside it, "2240.25 rpm" reads as two words.
        label->setIndent(QFontMetrics(design, label).horizontalAdvance(QLatin1Char(' ')));
        zav::gui::fitLabelTextFor(label, valueSamples(design), kValuePoints, kValueMinimumPoints);
    }
    if (m_valueType == kValueTypeVerbal && !zav::gui::labelTextFits(label, text))
        zav::gui::fitLabelText(label, label->font().pointSize(), kValueMinimumPoints);
}

void CWRawDataPanelItem::setValue(double value)
{
    if (!isVisible())
        return;
    const QString text = m_valueType == kValueTypeVerbal
                             ? DataManager::getInstance()->getMethodVERBValue(m_key, value).left(kValueChars)
                             : numberText(value);
    if (text != ui->labValue->text()) {
        ui->labValue->setText(text);
        keepValueWhole(text);
    }
    // QProgressBar ignores values outside its range; a value past an end fills or empties the bar.
    if (ui->dataView->minimum() != ui->dataView->maximum())
        ui->dataView->setValue(std::clamp(barPosition(value), ui->dataView->minimum(), ui->dataView->maximum()));
}

void CWRawDataPanelItem::clearValue()
{
    if (!isVisible() || ui->labValue->text().isEmpty())
        return;
    ui->labValue->setText(QString());
    ui->dataView->reset();
}

QColor CWRawDataPanelItem::backgroundColor(int type)
{
    switch (type) {
    case BG_ODD:
        return QColor(174, 186, 228);
    case BG_SELECTED:
        return QColor(0, 43, 226);
    default:
        return QColor(205, 212, 239);
    }
}

void CWRawDataPanelItem::setBackgroundType(int type)
{
    setStyleSheet(QStringLiteral("background-color: %1;").arg(backgroundColor(type).name()));
    update();
}

void CWRawDataPanelItem::setTextColor(QColor c)
{
    const QString style = QStringLiteral("color: %1;").arg(c.name());
    m_labName->setStyleSheet(style);
    ui->labValue->setStyleSheet(style);
    ui->labUnit->setStyleSheet(style);
    update();
}

void CWRawDataPanelItem::setSelected(bool selected)
{
    m_selected = selected;
    if (selected) {
        setTextColor(m_selectedColor);
        setBackgroundType(BG_SELECTED);
    } else {
        setTextColor(m_color);
    }
}

void CWRawDataPanelItem::setSeriesVisible(bool visible)
{
    if (visible)
        setTextColor(m_selected ? m_selectedColor : m_color);
    else
        setTextColor(QColor(kHiddenTextRgb));
}
