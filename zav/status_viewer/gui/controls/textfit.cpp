#include "gui/controls/textfit.h"

#include "gui/controls/cwslidetext.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QStyleOptionButton>
#include <QVariant>
#include <QStringList>
#include <QStyle>
#include <QTextDocument>

#include <algorithm>

namespace zav::gui {

namespace {
// Pixels kept free beside a line: antialiasing and hinting may put ink a
// pixel past the measured extent, where the box would cut it.
constexpr int kEdgeSlack = 2;

// The width one line of text takes: its advance, or its ink where the ink
// reaches past it (a "T" or "f" at either end).
int lineWidth(const QFontMetrics& metrics, const QString& line)
{
    const QRect ink = metrics.boundingRect(line);
    return std::max(metrics.horizontalAdvance(line), ink.right() + 1) - std::min(0, ink.left());
}
}  // namespace

QRect labelTextRect(const QLabel* label)
{
    const int margin = label->margin();
    QRect rect = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    int indent = label->indent();
    if (indent < 0)
        indent = label->frameWidth() > 0 ? QFontMetrics(label->font(), label).horizontalAdvance(QLatin1Char('x')) / 2
                                         : 0;
    if (indent > 0) {
        // A plain text is aligned by its own direction, as QLabel paints it.
        const Qt::LayoutDirection direction = label->text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
        const Qt::Alignment align = QStyle::visualAlignment(direction, label->alignment());
        if (align & Qt::AlignLeft)
            rect.setLeft(rect.left() + indent);
        else if (align & Qt::AlignRight)
            rect.setRight(rect.right() - indent);
    }
    return rect;
}

bool labelTextFits(const QLabel* label)
{
    const auto* marquee = qobject_cast<const CWSlideText*>(label);
    return labelTextFits(label, marquee != nullptr ? marquee->text() : label->text());
}

bool labelTextFits(const QLabel* label, const QString& text)
{
    if (text.isEmpty())
        return true;
    // A marquee draws its text plain, and whole only while it stands still:
    // a wider text scrolls through it.
    const auto* marquee = qobject_cast<const CWSlideText*>(label);
    if (marquee != nullptr && !marquee->standsStill(text))
        return false;
    if (marquee == nullptr && Qt::mightBeRichText(text))
        return true;
    const QRect rect = labelTextRect(label);
    const QFontMetrics metrics(label->font(), label);
    if (label->wordWrap()) {
        const QRect needed = metrics.boundingRect(QRect(0, 0, rect.width(), 100000), Qt::TextWordWrap | Qt::AlignLeft,
                                                  text);
        return needed.width() <= rect.width() && needed.height() <= rect.height();
    }
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines)
        if (lineWidth(metrics, line) + kEdgeSlack > rect.width())
            return false;
    return metrics.height() * lines.size() <= rect.height() + metrics.descent();
}

int labelWidthFor(const QLabel* label, const QString& text, const QFont& font)
{
    if (text.isEmpty())
        return 0;
    const QFontMetrics metrics(font, label);
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, lineWidth(metrics, line));
    // What the label keeps beside its text (frame, margins, indent) does not
    // change with its width.
    const int width = widest + kEdgeSlack + label->width() - labelTextRect(label).width();
    // A marquee keeps its margin beside a text it draws still.
    if (const auto* marquee = qobject_cast<const CWSlideText*>(label))
        return std::max(width, metrics.horizontalAdvance(text) + marquee->leftMarginPx());
    return width;
}

QString elidedToFit(const QLabel* label, const QString& text)
{
    if (labelTextFits(label, text))
        return text;
    const QChar ellipsis(0x2026);
    for (int length = text.size() - 1; length > 0; --length) {
        const QString shorter = text.left(length).trimmed() + ellipsis;
        if (labelTextFits(label, shorter))
            return shorter;
    }
    return QString(ellipsis);
}

namespace {

// The property that remembers a widget's design point size.
constexpr char kDesignPointsProperty[] = "zavDesignPoints";

int designPointsOf(QWidget* widget)
{
    const QVariant stored = widget->property(kDesignPointsProperty);
    if (stored.isValid())
        return stored.toInt();
    const int points = widget->font().pointSize();
    widget->setProperty(kDesignPointsProperty, points);
    return points;
}

template <typename Fits>
void stepFontDown(QWidget* widget, int designPoints, int minimumPoints, Fits fits)
{
    if (designPoints <= 0)
        return;  // a font sized in pixels keeps its size
    QFont font = widget->font();
    for (int points = designPoints; points >= minimumPoints; --points) {
        font.setPointSize(points);
        widget->setFont(font);
        if (fits())
            return;
    }
}

}  // namespace

bool buttonTextFits(const QAbstractButton* button)
{
    const QString text = button->text();
    if (text.isEmpty())
        return true;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = text;
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const QFontMetrics metrics(button->font(), button);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines)
        if (metrics.horizontalAdvance(line) + kEdgeSlack > contents.width())
            return false;
    return metrics.height() * lines.size() <= contents.height() + metrics.descent();
}

void fitButtonText(QAbstractButton* button, int designPoints, int minimumPoints)
{
    stepFontDown(button, designPoints, minimumPoints, [button] { return buttonTextFits(button); });
}

void fitTexts(QWidget* root, int minimumPoints)
{
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    // Widgets in layouts get their real size from the layout: a page built
    // but never shown yet has not run it.
    for (QWidget* widget : qAsConst(widgets))
        if (QLayout* layout = widget->layout())
            layout->activate();
    for (QWidget* widget : widgets) {
        if (widget->inherits("CWSlideText"))
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (!label->text().isEmpty() && (label->property(kDesignPointsProperty).isValid() || !labelTextFits(label)))
                fitLabelText(label, designPointsOf(label), minimumPoints);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            if (button->inherits("QPushButton") && !button->text().isEmpty() &&
                (button->property(kDesignPointsProperty).isValid() || !buttonTextFits(button)))
                fitButtonText(button, designPointsOf(button), minimumPoints);
        }
    }
}

void fitLabelText(QLabel* label, int designPoints, int minimumPoints)
{
    stepFontDown(label, designPoints, minimumPoints, [label] { return labelTextFits(label); });
}

void fitLabelTextFor(QLabel* label, const QStringList& samples, int designPoints, int minimumPoints)
{
    stepFontDown(label, designPoints, minimumPoints, [label, &samples] {
        return std::all_of(samples.begin(), samples.end(),
                           [label](const QString& sample) { return labelTextFits(label, sample); });
    });
}

}  // namespace zav::gui
