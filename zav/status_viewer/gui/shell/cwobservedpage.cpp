/*
 * Forwards the main window's entries, updates and named calls on an observed page to the single
 * shared observer, when one is installed. It also turns painting on while the page is shown and
 * off once it is left.
 */
#include "gui/shell/cwobservedpage.h"

namespace {

PageObserver* g_observer = nullptr;  // GUI thread only

}  // namespace

CWObservedPage::CWObservedPage(EN_PAGES page, QWidget* parent) : IPage(parent), m_page(page) {}

void CWObservedPage::setObserver(PageObserver* observer)
{
    g_observer = observer;
}

void CWObservedPage::enter(EN_PAGES previous)
{
    if (g_observer)
        g_observer->entered(this, previous);
    // Painting comes back only after the observer has been told of the entry.
    setUpdatesEnabled(true);
}

void CWObservedPage::leave()
{
    setUpdatesEnabled(false);
}

void CWObservedPage::updatePart()
{
    if (g_observer)
        g_observer->updated(this);
    IPage::updatePart();
}

void CWObservedPage::noteCall(const QString& call) const
{
    if (g_observer)
        g_observer->called(this, call);
}
