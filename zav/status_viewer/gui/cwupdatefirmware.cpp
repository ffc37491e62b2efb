/*
 * Records each firmware check it is asked for and answers it with a log line saying there is
 * nothing to update. The waiting and cancel slots only hide the widget, which also starts hidden.
 */
#include "gui/cwupdatefirmware.h"

#include "viewerlog.h"

cwUpdateFirmware::cwUpdateFirmware(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cwUpdateFirmware"));
    hide();
}

void cwUpdateFirmware::startUpdate(int mode, bool showPopup)
{
    // Mode 1 with a popup is recorded as "1 1"; any mode other than 0 is logged as over the air.
    m_requests << QStringLiteral("%1 %2").arg(mode).arg(showPopup ? 1 : 0);
    ZLOG() << "firmware check" << (mode == 0 ? "USB" : "over the air") << ": no image source, nothing to update";
}

void cwUpdateFirmware::showOTAUpdatePopup()
{
    ZLOG() << "no over-the-air images pending";
}

void cwUpdateFirmware::waitUpdateMessage()
{
    hide();
}
void cwUpdateFirmware::waitOTAUpdateMessage()
{
    hide();
}
void cwUpdateFirmware::cancelUpdate()
{
    hide();
}
void cwUpdateFirmware::cancelOTAUpdate()
{
    hide();
}
