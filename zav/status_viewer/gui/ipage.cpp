/*
 * Page base: parented construction, and a partial refresh that repaints the whole widget.
 */
#include "gui/ipage.h"

IPage::IPage(QWidget* parent) : QWidget(parent) {}

void IPage::updatePart()
{
    update();
}
