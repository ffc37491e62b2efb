/*
 * Base of the pages that only show a title: one observer, shared by every placeholder, hears each
 * entry, partial update and noted call, while enter() and leave() switch painting on and off.
 */
#include "gui/cwpageplaceholder.h"

namespace {

// While null, every report below is skipped.
PlaceholderObserver* g_observer = nullptr;  // GUI thread only

}  // namespace

CWPagePlaceholder::CWPagePlaceholder(EN_PAGES page, QWidget* parent) : IPage(parent), m_page(page) {}

void CWPagePlaceholder::setObserver(PlaceholderObserver* observer)
{
    g_observer = observer;
}

void CWPagePlaceholder::enter(EN_PAGES previous)
{
    if (g_observer)
        g_observer->entered(this, previous);
    // The observer hears of the entry before painting is turned back on.
    setUpdatesEnabled(true);
}

void CWPagePlaceholder::leave()
{
    setUpdatesEnabled(false);
}

void CWPagePlaceholder::updatePart()
{
    if (g_observer)
        g_observer->updated(this);
    // The observer is told first, then the base page's own partial update runs.
    IPage::updatePart();
}

void CWPagePlaceholder::noteCall(const QString& call) const
{
    if (g_observer)
        g_observer->called(this, call);
}
