/*
 * Builds the extension-module page's form, keeping painting off until the placeholder's enter()
 * turns it on, and reruns the form's texts on retranslation.
 */
#include "gui/cwpageextmoduleinfo.h"

#include "ui_cwpageextmoduleinfo.h"

CWPageExtModuleInfo::CWPageExtModuleInfo(QWidget* parent)
    : CWPagePlaceholder(PAGE_EXT_MODULE_INFO, parent), ui(new Ui::CWPageExtModuleInfo)
{
    ui->setupUi(this);
    setUpdatesEnabled(false);
}

CWPageExtModuleInfo::~CWPageExtModuleInfo()
{
    delete ui;
}

void CWPageExtModuleInfo::retranslate()
{
    ui->retranslateUi(this);
}
