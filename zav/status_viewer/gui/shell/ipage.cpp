/*
 * Supplies the page base's constructor and a default refresh that only schedules a repaint.
 */
#include "gui/shell/ipage.h"

IPage::IPage(QWidget* parent) : QWidget(parent) {}

void IPage::updatePart()
{
    update();
}
