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

// A row's value is drawn at one size while the row runs: its size in the
// form where every text the row can show fits the box, else the largest down
// to the pages' smallest where they do, so that a value is never cut at its
// first digits and never changes size as it moves. A unit longer than its
// box (it ends at the panel's visible edge) is drawn smaller, down to the
// same smallest size.
using zav::gui::kMinimumTextPoints;
// A name wider than its box is cut at the value column: it fades out over
// its last pixels and leaves a clear gap before the column, so the cut
// never reads as part of the value beside it.
constexpr int kNameFadePx = 16;
constexpr int kNameClearPx = 5;
// The name's box: it begins 4 px into the row and ends 2 px into the value's
// box (its last pixels are clear). A unit wider than the form's unit box
// leaves it at least kNameMinimumPx: the name of a signal (the PID and the
// first letters of an OBD-II name) stays readable while it scrolls.
constexpr int kNameX = 4;
constexpr int kNameOverValuePx = 2;
constexpr int kNameMinimumPx = 60;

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

// The unit on two lines, broken where a unit reads well broken: at a space
// (which goes), before "(" or after "/" ("kPa" over "(absolute)", "grams/"
// over "sec"); of those places, the one whose longer line is the shortest at
// font. Empty for a unit with no such place.
QString unitOnTwoLines(const QString& unit, const QFontMetrics& metrics)
{
    QString best;
    int bestWidth = std::numeric_limits<int>::max();
    for (int i = 1; i < unit.size(); ++i) {
        const bool space = unit[i] == QLatin1Char(' ');
        if (!space && unit[i] != QLatin1Char('(') && unit[i - 1] != QLatin1Char('/'))
            continue;
        const QString first = unit.left(i).trimmed();
        const QString second = unit.mid(space ? i + 1 : i).trimmed();
        if (first.isEmpty() || second.isEmpty())
            continue;
        const int width = std::max(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
        if (width < bestWidth) {
            bestWidth = width;
            best = first + QLatin1Char('\n') + second;
        }
    }
    return best;
}

}  // namespace

CWRawDataPanelItem::CWRawDataPanelItem(QWidget* parent) : QWidget(parent), ui(new Ui::CWRawDataPanelItem)
{
    ui->setupUi(this);
    m_labName = new CWSlideText(ui->panRawData, QStringLiteral("Tellis L"), 14);
    m_labName->setObjectName(QStringLiteral("labName"));
    m_formValueBox = ui->labValue->geometry();
    m_formUnitBox = ui->labUnit->geometry();
    m_valueDesignPoints = ui->labValue->font().pointSize();
    m_unitDesignPoints = ui->labUnit->font().pointSize();
    m_labName->setGeometry(kNameX, 0, m_formValueBox.x() + kNameOverValuePx - kNameX, height());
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
    if (unit == m_unit)
        return;
    m_unit = unit;
    layOutColumns();
}

void CWRawDataPanelItem::setValueType(int type)
{
    if (type == m_valueType)
        return;
    m_valueType = type;
    // Other texts: the value's size and the least box it needs change
    // (layOutColumns sizes the value anew).
    layOutColumns();
}

// The form's columns are those the panel's header shows: the value's box,
// then the unit's up to the panel's visible edge. The value takes the size
// its texts fit the form's box at; the unit is never drawn larger than the
// value ("2240.25 rpm" at one size) and steps down to the pages' smallest
// size where it does not fit its box. A unit that fits keeps the form's
// columns. A wider one is drawn at that smallest size and its box reaches
// left as far as the unit needs, the name's box giving way down to
// kNameMinimumPx; the first of these that fits is taken:
//   1. the unit on one line beside a value box as wide as the form's (the
//      value keeps the size of the other rows);
//   2. the unit on two lines ("kPa" over "(absolute)") beside it;
//   3. the unit on one line beside the least value box that holds every
//      value text at the value's smallest size (the value steps down);
//   4. the unit on two lines beside that box.
// No unit of the product's signals goes further; a longer one (a DBC file
// may bring any) is cut short with an ellipsis in the room left. A unit on
// two lines stands above the value bar. Measured when the unit or the value
// type is set, never per value.
void CWRawDataPanelItem::layOutColumns()
{
    QLabel* const unit = ui->labUnit;
    QLabel* const value = ui->labValue;
    const int edge = m_formUnitBox.right() + 1;
    const int leftmostValue = kNameX + kNameMinimumPx - kNameOverValuePx;

    value->setGeometry(m_formValueBox);
    sizeValue();
    unit->setGeometry(m_formUnitBox);
    unit->setText(m_unit);
    zav::gui::fitLabelText(unit, std::min(m_unitDesignPoints, value->font().pointSize()), kMinimumTextPoints);
    int unitX = m_formUnitBox.x();
    if (!zav::gui::labelTextFits(unit)) {
        // Too wide at the smallest size, where fitLabelText left it.
        const QFont font = unit->font();
        const QString twoLines = unitOnTwoLines(m_unit, QFontMetrics(font, unit));
        const auto widthOf = [&](const QString& text) {
            return text.isEmpty() ? std::numeric_limits<int>::max()
                                  : std::max(m_formUnitBox.width(), zav::gui::labelWidthFor(unit, text, font));
        };
        const int oneLineWidth = widthOf(m_unit);
        const int twoLineWidth = widthOf(twoLines);
        QString shown = m_unit;
        int width = oneLineWidth;
        const int besideFormValue = edge - leftmostValue - m_formValueBox.width();
        if (oneLineWidth > besideFormValue) {
            if (twoLineWidth <= besideFormValue) {
                shown = twoLines;
                width = twoLineWidth;
            } else if (const int besideLeastValue = edge - leftmostValue - leastValueWidth();
                       oneLineWidth > besideLeastValue) {
                if (twoLineWidth <= besideLeastValue) {
                    shown = twoLines;
                    width = twoLineWidth;
                } else {
                    width = std::max(m_formUnitBox.width(), besideLeastValue);  // cut short below
                }
            }
        }
        unitX = edge - width;
        const bool onTwoLines = shown.contains(QLatin1Char('\n'));
        unit->setGeometry(unitX, 0, width, onTwoLines ? ui->dataView->y() : height());
        unit->setText(zav::gui::elidedToFit(unit, shown));
    }
    // The value's box keeps the form's width where the name can give it room.
    const int valueX = std::max(leftmostValue, std::min(m_formValueBox.x(), unitX - m_formValueBox.width()));
    m_labName->setGeometry(kNameX, 0, valueX + kNameOverValuePx - kNameX, height());
    value->setGeometry(valueX, 0, unitX - valueX, height());
    if (value->width() != m_formValueBox.width())
        sizeValue();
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

QStringList CWRawDataPanelItem::shapesOf(QString (*format)(double))
{
    // A text's shape follows from its sign, its power of ten and how many
    // significant digits it keeps (one to six): every such number a double
    // reaches, zero, the infinities and NaN.
    QStringList all;
    const auto add = [&all, format](double value) {
        const QString shape = withDigitsAs(format(value), QLatin1Char('0'));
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
}

const QStringList& CWRawDataPanelItem::numberShapes()
{
    static const QStringList shapes = shapesOf(numberText);
    return shapes;
}

QStringList CWRawDataPanelItem::widestTexts(const QStringList& shapes, const QFont& font)
{
    const QChar digit = widestDigit(font);
    QStringList texts;
    texts.reserve(shapes.size());
    for (const QString& shape : shapes)
        texts.append(withDigitsAs(shape, digit));
    return texts;
}

QStringList CWRawDataPanelItem::valueSamples(const QFont& font) const
{
    if (m_valueType == kValueTypeVerbal) {
        QStringList texts = DataManager::getInstance()->getMethodVERBTexts(m_key);
        for (QString& text : texts)
            text.truncate(kValueChars);
        return texts;
    }
    return widestTexts(numberShapes(), font);
}

int CWRawDataPanelItem::valueIndent() const
{
    // A space of the design size, which no smaller size of the value or the
    // unit exceeds: with the unit's box beside it, the two read as two words.
    QFont design = ui->labValue->font();
    design.setPointSize(m_valueDesignPoints);
    return QFontMetrics(design, ui->labValue).horizontalAdvance(QLatin1Char(' '));
}

int CWRawDataPanelItem::leastValueWidth() const
{
    QFont smallest = ui->labValue->font();
    smallest.setPointSize(kMinimumTextPoints);
    int width = 0;
    for (const QString& sample : valueSamples(smallest))
        width = std::max(width, zav::gui::labelWidthFor(ui->labValue, sample, smallest));
    return width;
}

// The size is chosen for every text the row can show, at the row's first
// value and again when its box changes with its unit.
void CWRawDataPanelItem::sizeValue()
{
    QLabel* label = ui->labValue;
    m_valueSized = true;
    QFont design = label->font();
    design.setPointSize(m_valueDesignPoints);
    label->setIndent(valueIndent());
    zav::gui::fitLabelTextFor(label, valueSamples(design), m_valueDesignPoints, kMinimumTextPoints);
}

// Only a verbal table loaded after the choice can bring a wider text: the
// size steps down until it fits, and never grows back.
void CWRawDataPanelItem::keepValueWhole(const QString& text)
{
    QLabel* label = ui->labValue;
    if (!m_valueSized)
        sizeValue();
    if (m_valueType == kValueTypeVerbal && !zav::gui::labelTextFits(label, text))
        zav::gui::fitLabelText(label, label->font().pointSize(), kMinimumTextPoints);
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
