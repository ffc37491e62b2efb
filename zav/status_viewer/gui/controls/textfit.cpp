#include "gui/controls/textfit.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStringList>
#include <QStyle>
#include <QTextDocument>

#include <algorithm>

namespace zav::gui {

namespace {
// Pixels kept free beside a line: antialiasing and hinting may put ink a
// pixel past the measured extent, where the box would cut it.
constexpr int kEdgeSlack = 2;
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
    const QString text = label->text();
    if (text.isEmpty() || Qt::mightBeRichText(text))
        return true;
    const QRect rect = labelTextRect(label);
    const QFontMetrics metrics(label->font(), label);
    if (label->wordWrap()) {
        const QRect needed = metrics.boundingRect(QRect(0, 0, rect.width(), 100000), Qt::TextWordWrap | Qt::AlignLeft,
                                                  text);
        return needed.width() <= rect.width() && needed.height() <= rect.height();
    }
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // The ink may reach past the advance (a "T" or "f" at either end).
        const QRect ink = metrics.boundingRect(line);
        const int width = std::max(metrics.horizontalAdvance(line), ink.right() + 1) - std::min(0, ink.left());
        if (width + kEdgeSlack > rect.width())
            return false;
    }
    return metrics.height() * lines.size() <= rect.height() + metrics.descent();
}

void fitLabelText(QLabel* label, int designPoints, int minimumPoints)
{
    QFont font = label->font();
    for (int points = designPoints; points >= minimumPoints; --points) {
        font.setPointSize(points);
        label->setFont(font);
        if (labelTextFits(label))
            return;
    }
}

}  // namespace zav::gui
