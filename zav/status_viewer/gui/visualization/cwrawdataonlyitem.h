#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

class CWSlideText;

namespace Ui {
class CWRawDataOnlyItem;
}

// One full-width row of the raw-data-only list: message name, signal name,
// current value, unit, and the observed (or, while held down, configured)
// minimum and maximum over a thin value bar. Every figure in the value and
// extreme columns is a value the row was given: before the first one they
// are empty. The value is drawn at one size, chosen at the first value for
// every text the row can show, and the unit stands a space after it, whole.
// GUI thread only.
class CWRawDataOnlyItem : public QWidget {
    Q_OBJECT
public:
    static constexpr double kNoMin = 1e11;
    static constexpr double kNoMax = -1e11;

    explicit CWRawDataOnlyItem(QWidget* parent = nullptr);
    ~CWRawDataOnlyItem() override;

    void setData(int key, QString msgName, QString signalName, QString unit, double min, double max, int valueType);
    void setUnit(const QString& unit);
    void setSelectedColor(QColor c) { m_selectedColor = c; }
    void setColor(QColor c) { m_color = c; }
    void setRowType(int type) { m_rowType = type; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setValue(double value);
    // The signal has no current value (none received, or its channel went
    // out): the value column empties; the extremes seen stay.
    void clearValue();
    void setRangeView(bool on);
    int getValueType() const { return m_valueType; }
    int getKey() const { return m_key; }
    void setTextColor(QColor c);
    void setBackgroundType(int type);
    // The text of a number in the value, min and max columns: 6 significant
    // digits, the shorter of fixed or exponent notation.
    static QString numberText(double value);
    // Every shape numberText gives a text, its digits as 0.
    static const QStringList& numberShapes();
    QString minText() const;
    QString maxText() const;
    QString valueText() const;
    int getBarValue() const;
    void retranslate();

private:
    // The value's size for every text the row can show: the design size where
    // they all fit the box (whole, and standing still), else the largest size
    // down to the smallest where they do (a longer verbal text scrolls there).
    void sizeValue();
    // The min and max columns: the configured range while held down, else
    // the extremes seen, empty before the first value.
    void showExtremes();

    Ui::CWRawDataOnlyItem* ui;  // owned
    CWSlideText* m_labMsgName;  // children of the form's panel
    CWSlideText* m_labSignalName;
    int m_key = -1;
    int m_valueType = 0;
    int m_rowType = 1;
    bool m_selected = false;
    bool m_rangeView = false;
    bool m_hasValue = false;  // a current value is known
    bool m_valueSized = false;
    QRect m_formUnitBox;
    // The value's and the unit's sizes in the form, which fitting steps down
    // from (to the pages' smallest size).
    int m_valueDesignPoints = 0;
    int m_unitDesignPoints = 0;
    double m_observedMin = kNoMin;
    double m_observedMax = kNoMax;
    double m_rangeMin = 0;
    double m_rangeMax = 0;
    QString m_unit;
    QColor m_color;
    QColor m_selectedColor;
};
