/*
 * Builds the hidden service menu's form with painting off until entered, and reruns the form's
 * texts on retranslation.
 */
#include "gui/cwpagehiddenmenu.h"

#include "ui_cwpagehiddenmenu.h"

CWPageHiddenMenu::CWPageHiddenMenu(QWidget* parent)
    : CWPagePlaceholder(PAGE_HIDDEN_MENU, parent), ui(new Ui::CWPageHiddenMenu)
{
    ui->setupUi(this);
    setUpdatesEnabled(false);
}

CWPageHiddenMenu::~CWPageHiddenMenu()
{
    delete ui;
}

void CWPageHiddenMenu::retranslate()
{
    ui->retranslateUi(this);
}
