#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

class CWSlideText;

namespace Ui {
class CWRawDataPanelItem;
}

// One row of a chart panel's raw-data list: name, current value and unit of
// one plotted signal over a thin value bar. The panel colours it by
// selection and visibility and feeds it the current value every 300 ms.
//
// The row's width is shared by its unit: a unit that fits the form's unit
// box keeps the columns the panel's header shows; a wider one takes the room
// it needs from the value's and the name's columns when the unit is set (see
// layOutColumns), so every unit is whole, a space after the value. The value
// is drawn at one size, chosen for its box and every text it can show.
// GUI thread only.
class CWRawDataPanelItem : public QWidget {
    Q_OBJECT
public:
    // Row backgrounds: odd rows, even rows (the first among them), the selected row.
    enum BackgroundType : int { BG_ODD = 0, BG_EVEN = 1, BG_SELECTED = 2 };
    // Bar states, as the raw-data panel menu shows them.
    enum BarState : int { BAR_SHOWN = 0, BAR_HIDDEN = 1, BAR_NONE = 2 };
    // The value text keeps at most this many characters.
    // The text colour of a signal the user hid from the chart.
    static constexpr QRgb kHiddenTextRgb = qRgb(170, 170, 170);
    static constexpr int kValueChars = 8;
    // Verbal-table signals show their value as converted text.
    static constexpr int kValueTypeVerbal = 1;

    explicit CWRawDataPanelItem(QWidget* parent = nullptr);
    ~CWRawDataPanelItem() override;

    void setName(QString name);
    QString getName() const { return m_name; }
    // The unit, and the columns that follow it (a module's unit may come or
    // change while the row runs).
    void setUnit(QString unit);
    void setKey(int key) { m_key = key; }
    int getKey() const { return m_key; }
    void setId(int id) { m_id = id; }
    int getId() const { return m_id; }
    void setValueType(int type);
    void setColor(QColor c) { m_color = c; }
    QColor getColor() const { return m_color; }
    void setSelectedColor(QColor c) { m_selectedColor = c; }
    QColor getSelectedColor() const { return m_selectedColor; }
    bool isSelected() const { return m_selected; }

    void setRange(double min, double max);
    void setBarMinimum(int v);
    void setBarMaximum(int v);
    int getBarMinimum() const;
    int getBarMaximum() const;
    int getBarValue() const;
    void setBarVisible(bool visible);
    int getBarState() const;

    void setValue(double value);
    // No current value (none received yet, or its channel went out): the
    // value text empties.
    void clearValue();
    QString valueText() const;
    void setBackgroundType(int type);
    void setTextColor(QColor c);
    void setSelected(bool selected);
    void setSeriesVisible(bool visible);
    void retranslate();

    // The value text of a number: 6 significant digits, shortest of fixed
    // or exponent notation, cut to kValueChars; a cut mantissa keeps its
    // exponent ("1.23e+07", never "1.23456e").
    static QString numberText(double value);
    // Every shape numberText gives a text: the text with each digit as 0
    // ("-0.0e+00", "0.000000", "nan"). Together they stand for every number
    // text a row shows.
    static const QStringList& numberShapes();
    // Every shape that format gives the text of a number (its sign, power of
    // ten and count of significant digits, zero, the infinities and NaN),
    // with each digit as 0.
    static QStringList shapesOf(QString (*format)(double));
    // The shapes with each digit as the digit that takes the most room in
    // font (digits need not be equally wide): the widest text of each shape.
    static QStringList widestTexts(const QStringList& shapes, const QFont& font);
    // The texts that stand for every value this row can show, drawn in font:
    // for a number, each shape with its digits as the font's widest digit;
    // for a verbal value, the texts of the signal's table.
    QStringList valueSamples(const QFont& font) const;
    // value x 100 as a bar position, clamped in floating point (NaN -> 0).
    static int barPosition(double value);
    static QColor backgroundColor(int type);

private:
    void layOutColumns();
    // The room the value keeps free before its box ends: a space of its
    // design size, so that "2240.25 rpm" reads as two words.
    int valueIndent() const;
    // The least width of a value box that holds every text the row can show
    // at the value's smallest size.
    int leastValueWidth() const;
    void sizeValue();
    void keepValueWhole(const QString& text);

    Ui::CWRawDataPanelItem* ui;  // owned
    CWSlideText* m_labName;      // child of the form's panel
    QRect m_formValueBox;        // the value's and the unit's boxes in the form
    QRect m_formUnitBox;
    int m_valueDesignPoints = 0;  // their sizes in the form, which fitting steps down from
    int m_unitDesignPoints = 0;
    QString m_name;
    QString m_unit;
    int m_key = -1;
    int m_id = 0;
    int m_valueType = 0;
    // The value's size has been chosen for its box and every text the row
    // can show: it stays while the row runs, until the unit or the value
    // type changes the box or the texts.
    bool m_valueSized = false;
    bool m_selected = false;
    QColor m_color;
    QColor m_selectedColor;
};
