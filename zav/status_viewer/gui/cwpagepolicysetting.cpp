/*
 * Builds the vehicle-selection page's generated form, keeps its texts translated and reports the
 * main window's policyUpdated() call through noteCall.
 */
#include "gui/cwpagepolicysetting.h"

#include "ui_cwpagepolicysetting.h"

CWPagePolicySetting::CWPagePolicySetting(QWidget* parent)
    : CWPagePlaceholder(PAGE_POLICY_SETTING, parent), ui(new Ui::CWPagePolicySetting)
{
    ui->setupUi(this);
    // Painting stays off from construction on; nothing in this file turns it back on.
    setUpdatesEnabled(false);
}

CWPagePolicySetting::~CWPagePolicySetting()
{
    delete ui;
}

void CWPagePolicySetting::retranslate()
{
    ui->retranslateUi(this);
}

void CWPagePolicySetting::policyUpdated()
{
    noteCall(QStringLiteral("policyUpdated"));
}
