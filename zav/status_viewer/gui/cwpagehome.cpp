/*
 * Builds the home page's form with painting off until entered; each popup answer, and each update
 * or check the main window asks for, only reports its name to the placeholder observer.
 */
#include "gui/cwpagehome.h"

#include "ui_cwpagehome.h"

CWPageHome::CWPageHome(QWidget* parent) : CWPagePlaceholder(PAGE_HOME, parent), ui(new Ui::CWPageHome)
{
    ui->setupUi(this);
    setUpdatesEnabled(false);
}

CWPageHome::~CWPageHome()
{
    delete ui;
}

void CWPageHome::retranslate()
{
    ui->retranslateUi(this);
}

// Confirm and reject report different names, so an observer can tell which answer was given.
void CWPageHome::popupConfirmed()
{
    noteCall(QStringLiteral("popupConfirmed"));
}

void CWPageHome::popupRejected()
{
    noteCall(QStringLiteral("popupRejected"));
}

void CWPageHome::updatePolicyInfo()
{
    noteCall(QStringLiteral("updatePolicyInfo"));
}

void CWPageHome::checkSdCardState()
{
    noteCall(QStringLiteral("checkSdCardState"));
}

void CWPageHome::updatePowerState()
{
    noteCall(QStringLiteral("updatePowerState"));
}
