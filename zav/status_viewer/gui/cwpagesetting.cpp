#include "gui/cwpagesetting.h"

#include "orva.h"
#include "ui_cwpagesetting.h"

CWPageSetting::CWPageSetting(QWidget* parent) : CWPagePlaceholder(PAGE_SETTING, parent), ui(new Ui::CWPageSetting)
{
    ui->setupUi(this);
    setUpdatesEnabled(false);
}

CWPageSetting::~CWPageSetting()
{
    delete ui;
}

void CWPageSetting::retranslate()
{
    ui->retranslateUi(this);
}

void CWPageSetting::setStorageEnvSetting(bool sdMounted)
{
    noteCall(QStringLiteral("setStorageEnvSetting %1").arg(sdMounted ? 1 : 0));
}

void CWPageSetting::initStorage(int storage)
{
    noteCall(QStringLiteral("initStorage %1").arg(storage));
    // While the policy kind is unknown nothing is stored; server and SD card
    // without a card falls back to the server alone.
    int mode = storage;
    if (ORVA::getPolicyKind() == kPolicyUnknown)
        mode = 2;
    else if (mode == 1 && !ORVA::isSDCardMounted())
        mode = 0;
    emit update_IndicatorStorageType(mode);
}
