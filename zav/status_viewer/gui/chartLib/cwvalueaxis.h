#pragma once

#include "gui/controls/cwrecognizetouchgesture.h"

#include <QColor>
#include <QFontMetrics>
#include <QString>

#include <memory>

class QPaintEvent;
class CWValueAxisPrivate;

namespace Ui {
class CWValueAxis;
}

// The value scale beside a chart's plotting area: an axis line with fixed
// ticks on the right edge, value labels every labelStep, the cross-hair
// value in a filled box, and, while pressed, the signal's title written
// upwards. A long press emits the base's LongPressed with the axis key.
class CWValueAxis : public CWRecognizeTouchGesture {
    Q_OBJECT
public:
    // At most this many labels are drawn, whatever the range and step.
    static constexpr int kMaxLabels = 256;

    explicit CWValueAxis(QWidget* parent = nullptr);
    ~CWValueAxis() override;

    void setSelected(bool selected);
    bool isSelected() const;
    void setLineColor(QColor c);
    QColor getLineColor() const;
    void setSelectedLineColor(QColor c);
    QColor getSelectedLineColor() const;
    void setBackgroundColor(QColor c);
    QColor getBackgroundColor() const;
    void setCrossHairTextColor(QColor c);
    QColor getCrossHairTextColor() const;
    QColor getCurrentColor() const;
    void setDisplayMin(double v);
    double getDisplayMin() const;
    void setDisplayMax(double v);
    double getDisplayMax() const;
    void setCrossHairVisible(bool visible);
    bool isCrossHairVisible() const;
    void setCrossHairValue(double v);
    double getCrossHairValue() const;
    void setMinorStep(double step);
    double getMinorStep() const;
    void setMajorStep(double step);
    double getMajorStep() const;
    void setTickLength(int px);
    int getTickLength() const;
    void setLabelMargin(int px);
    int getLabelMargin() const;
    void setLabelStep(double step);
    double getLabelStep() const;
    void setYScale(double scale);
    double getYScale() const;
    void setTitle(QString title);
    QString getTitle() const;
    void setName(QString name);
    QString getName() const;
    // Also the key that LongPressed carries.
    void setKey(int key);
    int getKey() const;
    void clearAxis();
    void copyFrom(const CWValueAxis& other);

    // The label text of a value on an axis whose labels stand step apart,
    // whole within maxWidth pixels of metrics: as few decimals as tell the
    // labels apart, and where the number is still too wide, in thousands
    // ("k"), millions ("M") or billions ("G") with the decimals that keep it
    // within a tenth of a step. Never a cut number; the shortest candidate
    // when none fits (the painter then draws it smaller).
    static QString labelText(double value, double step, const QFontMetrics& metrics, int maxWidth);
    // The font a label is drawn in: the design font, or for the rare text
    // still wider than room a smaller one (down to 9 px).
    static QFont fittedFont(const QFont& design, const QString& text, int room);
    // How many labels a range gets: one per step from the bottom while the
    // offset stays within the range; none for a step that is not positive
    // or a range that is not a number; at most kMaxLabels.
    static int labelCount(double displayMin, double displayMax, double labelStep);

protected:
    void paintEvent(QPaintEvent* event) override;


    Ui::CWValueAxis* ui;  // owned
    std::unique_ptr<CWValueAxisPrivate> d;
};
