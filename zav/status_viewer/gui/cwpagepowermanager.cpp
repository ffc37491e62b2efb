/*
 * Builds the power-manager page's generated form, keeps its texts translated and reports the main
 * window's applyLoadConfig() call through noteCall.
 */
#include "gui/cwpagepowermanager.h"

#include "ui_cwpagepowermanager.h"

CWPagePowerManager::CWPagePowerManager(QWidget* parent)
    : CWPagePlaceholder(PAGE_POWER_MANAGER, parent), ui(new Ui::CWPagePowerManager)
{
    ui->setupUi(this);
    // Painting stays off from construction on; nothing in this file turns it back on.
    setUpdatesEnabled(false);
}

CWPagePowerManager::~CWPagePowerManager()
{
    delete ui;
}

void CWPagePowerManager::retranslate()
{
    ui->retranslateUi(this);
}

void CWPagePowerManager::applyLoadConfig()
{
    noteCall(QStringLiteral("applyLoadConfig"));
}
