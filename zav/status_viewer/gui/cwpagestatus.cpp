/*
 * Builds the collection status page's generated form, keeps its texts translated and reports
 * updatePolicyInfo() calls through noteCall.
 */
#include "gui/cwpagestatus.h"

#include "ui_cwpagestatus.h"

CWPageStatus::CWPageStatus(QWidget* parent) : CWPagePlaceholder(PAGE_STATUS, parent), ui(new Ui::CWPageStatus)
{
    ui->setupUi(this);
    // Painting stays off from construction on; nothing here turns it back on.
    setUpdatesEnabled(false);
}

CWPageStatus::~CWPageStatus()
{
    delete ui;
}

void CWPageStatus::retranslate()
{
    ui->retranslateUi(this);
}

void CWPageStatus::updatePolicyInfo()
{
    noteCall(QStringLiteral("updatePolicyInfo"));
}
