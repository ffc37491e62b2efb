#pragma once

#include <QColor>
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
    void setUnit(QString unit);
    void setKey(int key) { m_key = key; }
    int getKey() const { return m_key; }
    void setId(int id) { m_id = id; }
    int getId() const { return m_id; }
    void setValueType(int type) { m_valueType = type; }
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
    // The texts that stand for every value this row can show, drawn in font:
    // for a number, each shape with its digits as the font's widest digit;
    // for a verbal value, the texts of the signal's table.
    QStringList valueSamples(const QFont& font) const;
    // value x 100 as a bar position, clamped in floating point (NaN -> 0).
    static int barPosition(double value);
    static QColor backgroundColor(int type);

private:
    void keepValueWhole(const QString& text);

    Ui::CWRawDataPanelItem* ui;  // owned
    CWSlideText* m_labName;      // child of the form's panel
    QString m_name;
    int m_key = -1;
    int m_id = 0;
    int m_valueType = 0;
    // The value's size has been chosen for every text the row can show (GUI
    // thread): it stays while the row runs.
    bool m_valueSized = false;
    bool m_selected = false;
    QColor m_color;
    QColor m_selectedColor;
};
