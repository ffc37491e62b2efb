/*
 * Builds the information page's form with painting off until entered; a new server IP or port is
 * only reported to the observer, with its value.
 */
#include "gui/cwpageinformation.h"

#include "ui_cwpageinformation.h"

CWPageInformation::CWPageInformation(QWidget* parent)
    : CWPagePlaceholder(PAGE_INFORMATION, parent), ui(new Ui::CWPageInformation)
{
    ui->setupUi(this);
    setUpdatesEnabled(false);
}

CWPageInformation::~CWPageInformation()
{
    delete ui;
}

void CWPageInformation::retranslate()
{
    ui->retranslateUi(this);
}

void CWPageInformation::changeIp(QString ip)
{
    noteCall(QStringLiteral("changeIp ") + ip);
}

void CWPageInformation::changPort(QString port)
{
    // The name and the value go out as one string: port "8080" is reported as "changPort 8080".
    noteCall(QStringLiteral("changPort ") + port);
}
