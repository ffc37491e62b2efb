#pragma once

#include "gui/controls/cwrecognizetouchgesture.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>

class QPaintEvent;
class QPainter;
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
    // when none fits.
    static QString labelText(double value, double step, const QFontMetrics& metrics, int maxWidth);
    // How many labels a range gets: one per step from the bottom while the
    // offset stays within the range; none for a step that is not positive
    // or a range that is not a number; at most kMaxLabels.
    static int labelCount(double displayMin, double displayMax, double labelStep);

    // How a label writes its number: value / factor with a fixed number of
    // decimals, then the suffix ("k", "M", "G" or "e" and a power of ten).
    struct Format {
        double factor = 1;
        int decimals = 0;
        QString suffix;
        QString text(double value) const;
        double shown(double value) const;  // the value the text stands for
    };
    // The formats that write the multiples of step, most precise first:
    // plain, then in thousands, millions and billions, then with a power of
    // ten. exact: only formats that write every multiple of step exactly;
    // otherwise also those within a tenth of a step.
    static QList<Format> labelFormats(double step, bool exact);
    // The formats a row of labels every step apart may be written in, most
    // precise first; each is used only where it is true to every label.
    static QList<Format> gridFormats(double step);

    // One label of the scale: the value it marks, its text and the box the
    // text is drawn in (for an upright label its row of text, right-aligned;
    // for one written upwards the box the turned text covers).
    struct Label {
        double value = 0;
        int row = 0;  // the row of the value
        QString text;
        QRect box;
    };
    // What the scale shows. The labels stand where the chart pages put them
    // (every label step from the bottom, on the grid) when each of them can
    // be written there whole and true in the label font; otherwise at the
    // multiples of the finest round step (1, 2, 2.5 or 5 times a power of
    // ten, no finer than the label step) whose numbers fit, each with a tick
    // of its own; a number too long for the strip in every format is written
    // upwards. Labels never overlap, never leave the strip and are never
    // drawn smaller than the label font; a range that is not finite has
    // none.
    struct Labels {
        QList<Label> labels;
        double step = 0;        // value step between neighbouring labels
        Format format;          // the format every label is written in
        bool upright = true;    // false: written upwards along the strip
        bool ownTicks = false;  // at round values of their own, each with its tick
    };
    struct Scale {
        double displayMin = 0;
        double displayMax = 0;
        double labelStep = 0;
        double yScale = 0;
        QSize size;
        int labelMargin = 6;
    };
    static Labels layoutLabels(const Scale& scale, const QFontMetrics& metrics);
    // The labels of this axis as it paints them, in its label font.
    Labels labels() const;
    // The cross-hair value box as it paints it: the value with a tenth of
    // the labels' step where that fits, never coarser than the labels.
    struct CrossHairBox {
        QString text;
        QRect box;
        bool upright = true;
    };
    CrossHairBox crossHairBox() const;
    // The label font: the widget's family at the labels' pixel size.
    QFont labelFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CrossHairBox crossHairBoxFor(const Labels& shown) const;
    void drawScale(QPainter& p) const;
    void drawCrossHairValue(QPainter& p) const;

    Ui::CWValueAxis* ui;  // owned
    std::unique_ptr<CWValueAxisPrivate> d;
};
