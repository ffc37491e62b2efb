/*
 * Builds the ECU reprogramming page's form with painting off until enter(), reapplies its texts on
 * retranslation, and only reports the clear call to the placeholder observer, if one is set.
 */
#include "gui/cwpageecureprogram.h"

#include "ui_cwpageecureprogram.h"

CWPageEcuReprogram::CWPageEcuReprogram(QWidget* parent)
    : CWPagePlaceholder(PAGE_ECU_REPROGRAM, parent), ui(new Ui::CWPageEcuReprogram)
{
    ui->setupUi(this);
    setUpdatesEnabled(false);
}

CWPageEcuReprogram::~CWPageEcuReprogram()
{
    delete ui;
}

void CWPageEcuReprogram::retranslate()
{
    ui->retranslateUi(this);
}

void CWPageEcuReprogram::clearServerReprogData()
{
    noteCall(QStringLiteral("clearServerReprogData"));
}
