/*
 * Builds the factory inspection page from its form; painting stays off until enter() and goes off
 * again at leave(), and retranslation reruns the form's texts.
 */
#include "gui/cwpagefunctioninspection.h"

#include "ui_cwpagefunctioninspection.h"

CWPageFunctionInspection::CWPageFunctionInspection(QWidget* parent)
    : CWPagePlaceholder(PAGE_FUNCTION_INSPECTION, parent), ui(new Ui::CWPageFunctionInspection)
{
    ui->setupUi(this);
    setUpdatesEnabled(false);
}

CWPageFunctionInspection::~CWPageFunctionInspection()
{
    delete ui;
}

void CWPageFunctionInspection::retranslate()
{
    ui->retranslateUi(this);
}
