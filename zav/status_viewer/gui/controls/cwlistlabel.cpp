/*
 * Keeps pixmaps and texts in two parallel lists that addItem fills together, and paints the pair
 * at the current index.
 */
#include "cwlistlabel.h"

#include <QPainter>
#include <QStyleOption>

CWListLabel::CWListLabel(QWidget* parent) : QWidget(parent) {}

void CWListLabel::addItem(QPixmap* pixmap, QString text)
{
    m_pixmaps.append(pixmap);
    m_texts.append(text);
}

bool CWListLabel::hasCurrentItem() const
{
    return m_index >= 0 && m_index < m_pixmaps.size() && m_index < m_texts.size();
}

void CWListLabel::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    painter.setFont(font());
    // Draws the style's background first so style sheets still apply. For a null pixmap, only the
    // text is drawn.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);

    if (!hasCurrentItem())
        return;
    if (const QPixmap* pixmap = m_pixmaps.at(m_index))
        painter.drawPixmap(m_iconRect, *pixmap);
    painter.drawText(m_textRect, Qt::AlignLeft | Qt::AlignVCenter, m_texts.at(m_index));
}
