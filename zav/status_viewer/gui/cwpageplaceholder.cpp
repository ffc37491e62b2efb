#include "gui/cwpageplaceholder.h"

#include <QLabel>

CWPagePlaceholder::CWPagePlaceholder(EN_PAGES page, const QString& title, QWidget* parent)
    : IPage(parent)
    , m_page(page)
    , m_title(title)
    , m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("page%1").arg(int(page)));
    resize(1024, 560);
    m_label->setObjectName(QStringLiteral("lblTitle"));
    m_label->setGeometry(0, 0, 1024, 560);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setStyleSheet(QStringLiteral("font-size: 28px; color: #d8dee9;"));
    retranslate();
}

void CWPagePlaceholder::enter(EN_PAGES previous)
{
    ++m_enterCount;
    m_lastPrevious = previous;
    setUpdatesEnabled(true);
}

void CWPagePlaceholder::leave()
{
    setUpdatesEnabled(false);
}

void CWPagePlaceholder::retranslate()
{
    m_label->setText(tr(m_title.toUtf8().constData()));
}
