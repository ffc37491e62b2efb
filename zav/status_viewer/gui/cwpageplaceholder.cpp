#include "gui/cwpageplaceholder.h"

CWPagePlaceholder::CWPagePlaceholder(EN_PAGES page, QWidget* parent) : IPage(parent), m_page(page) {}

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

void CWPagePlaceholder::updatePart()
{
    ++m_updateCount;
    IPage::updatePart();
}
