/*
 * Shows one signal as a full-width row: its names, live value, unit and extremes over a bar.
 * setData fills the names and unit, sets the configured range and bar, and marks the value
 * unsized. setValue tracks the extremes even while the row is hidden. While the row is visible,
 * setValue sizes the value font once over every text the row can show, then writes the text and a
 * clamped bar position. setRangeView switches the min and max columns between the configured range
 * and the observed extremes through showExtremes. Number formatting, bar scaling and row colours
 * reuse CWRawDataPanelItem's static helpers.
 */
#include "gui/visualization/cwrawdataonlyitem.h"

#include "datahub/datamanager.h"
#include "gui/controls/cwslidetext.h"
#include "gui/controls/textfit.h"
#include "gui/visualization/cwrawdatapanelitem.h"
#include "ui_cwrawdataonlyitem.h"

#include <QFontMetrics>

#include <algorithm>

namespace {

// Builds a marquee child of parent with a transparent background, so the row's background colour
// shows through. setFontFamily replaces the family and size given to the constructor.
CWSlideText* slideText(QWidget* parent, const char* name, QRect geometry, int pointSize, int alignment)
{
    auto* label = new CWSlideText(parent, QStringLiteral("Tellis L"), 14);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setFontFamily(QStringLiteral("Tellis M"), pointSize);
    label->setStyleSheet(QStringLiteral("background:transparent;"));
    label->setAlignment(alignment);
    return label;
}

}  // namespace

CWRawDataOnlyItem::CWRawDataOnlyItem(QWidget* parent) : QWidget(parent), ui(new Ui::CWRawDataOnlyItem)
{
    // The form gives the value a font of its own: a marquee without one
    // follows the application's default font, which the last marquee built
    // sets.
    ui->setupUi(this);
    m_labMsgName = slideText(ui->panRawDataOnlyItem, "labMsgName", QRect(4, 0, 256, 44), 12,
                             Qt::AlignLeft | Qt::AlignVCenter);
    m_labSignalName = slideText(ui->panRawDataOnlyItem, "labSignalName", QRect(264, 0, 256, 44), 12,
                                Qt::AlignLeft | Qt::AlignVCenter);
    // Kept before any setUnit moves the label, so each later unit is laid out from the form's box
    // and not from the previous unit's box.
    m_formUnitBox = ui->labUnit->geometry();
    // Recorded before any fitting shrinks the fonts: every later fit steps down from these sizes,
    // never from a size an earlier fit left.
    m_valueDesignPoints = ui->labValue->font().pointSize();
    m_unitDesignPoints = ui->labUnit->font().pointSize();
    // The marquees are created after setupUi, so they stack above the form's widgets; raising the
    // bar keeps it drawn over them.
    ui->dataView->raise();
}

CWRawDataOnlyItem::~CWRawDataOnlyItem()
{
    delete ui;
}

void CWRawDataOnlyItem::retranslate()
{
    ui->retranslateUi(this);
}

QString CWRawDataOnlyItem::numberText(double value)
{
    return QString::number(value, 'g', 6);
}

const QStringList& CWRawDataOnlyItem::numberShapes()
{
    // A function-local static, built on the first call and shared by every row. It uses this
    // class's numberText, which never cuts to a fixed length, so its shapes can differ from the
    // panel item's shapes.
    static const QStringList shapes = CWRawDataPanelItem::shapesOf(numberText);
    return shapes;
}

// The unit's box begins a space of the value's design size after the
// value's box, so that a unit as wide as its box still reads apart from the
// value ("100 kPa (Absolute)"); a unit too wide for it is drawn smaller.
void CWRawDataOnlyItem::setUnit(const QString& unit)
{
    if (unit == m_unit)
        return;  // a module's unit comes with each of its values
    m_unit = unit;
    QLabel* label = ui->labUnit;
    QFont design = ui->labValue->font();
    design.setPointSize(m_valueDesignPoints);
    // Example: a value box whose right edge is at 299 and a space of 8 px at the design size put
    // the unit's left edge at 308. The unit's box then runs to the form box's right edge.
    const int left = ui->labValue->geometry().right() + 1 +
                     QFontMetrics(design, ui->labValue).horizontalAdvance(QLatin1Char(' '));
    label->setGeometry(left, m_formUnitBox.y(), m_formUnitBox.right() + 1 - left, m_formUnitBox.height());
    label->setText(unit);
    zav::gui::fitLabelText(label, m_unitDesignPoints, zav::gui::kMinimumTextPoints);
    label->setText(zav::gui::elidedToFit(label, unit));
}

void CWRawDataOnlyItem::sizeValue()
{
    // Set first, so setValue sizes the value only once after each setData.
    m_valueSized = true;
    QFont design = ui->labValue->font();
    design.setPointSize(m_valueDesignPoints);
    // A verbal row measures its table's texts. A numeric row measures every number shape, with
    // each digit drawn as the font's widest digit.
    const QStringList samples = m_valueType == CWRawDataPanelItem::kValueTypeVerbal
                                    ? DataManager::getInstance()->getMethodVERBTexts(m_key)
                                    : CWRawDataPanelItem::widestTexts(numberShapes(), design);
    zav::gui::fitLabelTextFor(ui->labValue, samples, m_valueDesignPoints, zav::gui::kMinimumTextPoints);
}

void CWRawDataOnlyItem::setData(int key, QString msgName, QString signalName, QString unit, double min, double max,
                                int valueType)
{
    m_key = key;
    m_valueType = valueType;
    // A new key or value type may bring other texts, so the next visible value sizes them again.
    m_valueSized = false;
    m_labMsgName->setText(msgName);
    m_labSignalName->setText(signalName);
    setUnit(unit);
    m_rangeMin = min;
    m_rangeMax = max;
    showExtremes();
    ui->dataView->setRange(CWRawDataPanelItem::barPosition(min), CWRawDataPanelItem::barPosition(max));
    ui->dataView->reset();  // no value yet: an empty bar, not one drawn to 0
    // With equal ends the bar's minimum equals its maximum. The bar is hidden, and setValue never
    // moves it.
    if (min == max)
        ui->dataView->hide();
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(ui->dataView)}) {
        w->setAttribute(Qt::WA_OpaquePaintEvent);
        w->setAttribute(Qt::WA_StaticContents);
        w->setAttribute(Qt::WA_NoSystemBackground);
    }
}

void CWRawDataOnlyItem::setSelected(bool selected)
{
    m_selected = selected;
    setTextColor(selected ? m_selectedColor : m_color);
    setBackgroundType(selected ? CWRawDataPanelItem::BG_SELECTED : m_rowType);
}

void CWRawDataOnlyItem::setValue(double value)
{
    // Both extremes are tracked: a first, rising value is also the minimum so far.
    const bool maxChanged = value > m_observedMax;
    const bool minChanged = value < m_observedMin;
    if (maxChanged)
        m_observedMax = value;
    if (minChanged)
        m_observedMin = value;
    m_hasValue = true;
    // In range view the extremes are still tracked, so leaving range view shows them at once.
    if (!m_rangeView) {
        if (maxChanged)
            ui->labMax->setText(numberText(value));
        if (minChanged)
            ui->labMin->setText(numberText(value));
    }
    // A hidden row keeps its extremes current but skips the sizing, the text and the bar.
    if (!isVisible())
        return;
    if (!m_valueSized)
        sizeValue();
    ui->labValue->setText(m_valueType == CWRawDataPanelItem::kValueTypeVerbal
                              ? DataManager::getInstance()->getMethodVERBValue(m_key, value)
                              : numberText(value));
    // Example: a range of 0 to 100 gives bar positions 0 to 10000. A value of 150 gives 15000,
    // which is clamped to 10000, a full bar.
    if (ui->dataView->minimum() != ui->dataView->maximum())
        ui->dataView->setValue(
            std::clamp(CWRawDataPanelItem::barPosition(value), ui->dataView->minimum(), ui->dataView->maximum()));
    update();
}

void CWRawDataOnlyItem::clearValue()
{
    // A row with no value is already empty; returning here avoids a repaint.
    if (!m_hasValue)
        return;
    m_hasValue = false;
    ui->labValue->setText(QString());
    ui->dataView->reset();
    update();
}

void CWRawDataOnlyItem::setRangeView(bool on)
{
    m_rangeView = on;
    showExtremes();
}

void CWRawDataOnlyItem::showExtremes()
{
    if (m_rangeView) {
        ui->labMin->setText(numberText(m_rangeMin));
        ui->labMax->setText(numberText(m_rangeMax));
        return;
    }
    // Before the first value there is no extreme to show.
    const bool observed = m_observedMin <= m_observedMax;
    ui->labMin->setText(observed ? numberText(m_observedMin) : QString());
    ui->labMax->setText(observed ? numberText(m_observedMax) : QString());
}

void CWRawDataOnlyItem::setTextColor(QColor c)
{
    const QString style = QStringLiteral("color: %1;").arg(c.name());
    for (QLabel* label : {static_cast<QLabel*>(m_labMsgName), static_cast<QLabel*>(m_labSignalName),
                          static_cast<QLabel*>(ui->labValue), ui->labUnit, ui->labMin, ui->labMax})
        label->setStyleSheet(style);
    update();
}

void CWRawDataOnlyItem::setBackgroundType(int type)
{
    // Only types 0 to 2 map to a panel row colour; any other type gets a default-constructed
    // QColor.
    const QColor c = type >= 0 && type <= 2 ? CWRawDataPanelItem::backgroundColor(type) : QColor();
    setStyleSheet(QStringLiteral("background-color: %1;").arg(c.name()));
    update();
}

QString CWRawDataOnlyItem::minText() const
{
    return ui->labMin->text();
}

QString CWRawDataOnlyItem::maxText() const
{
    return ui->labMax->text();
}

QString CWRawDataOnlyItem::valueText() const
{
    return ui->labValue->text();
}

int CWRawDataOnlyItem::getBarValue() const
{
    return ui->dataView->value();
}
