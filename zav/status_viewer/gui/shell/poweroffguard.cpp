/*
 * Lets the first power-off request through and drops later ones: request() claims the flag through
 * tryStart() and only then emits powerOffStarted().
 */
#include "gui/shell/poweroffguard.h"

#include "services/viewerlog.h"

PowerOffGuard::PowerOffGuard(QObject* parent) : QObject(parent) {}

bool PowerOffGuard::tryStart()
{
    if (m_started)
        return false;
    m_started = true;
    return true;
}

void PowerOffGuard::request()
{
    if (!tryStart()) {
        ZLOG() << "power-off already in progress; request ignored";
        return;
    }
    emit powerOffStarted();
}
