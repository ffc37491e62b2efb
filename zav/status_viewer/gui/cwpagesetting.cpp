#include "gui/cwpagesetting.h"

#include "ui_cwpagesetting.h"

CWPageSetting::CWPageSetting(QWidget* parent)
    : CWPagePlaceholder(PAGE_SETTING, parent)
    , ui(new Ui::CWPageSetting)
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
    emit update_IndicatorStorageType(storage);
}
