#include "cwupdatepopup.h"

#include "gui/images/widgets/widgetresources.h"
#include "ui_cwupdatepopup.h"

CWUpdatePopup::CWUpdatePopup(QWidget* parent) : QWidget(parent), ui(new Ui::CWUpdatePopup)
{
    zav::gui::initWidgetResources();
    ui->setupUi(this);
    connect(ui->btnYes, &QPushButton::clicked, this, &CWUpdatePopup::btnYesClicked);
    connect(ui->btnNo, &QPushButton::clicked, this, &CWUpdatePopup::btnNoClicked);
    hide();
}

CWUpdatePopup::~CWUpdatePopup()
{
    delete ui;
}

void CWUpdatePopup::setText(const QString& text)
{
    ui->labMessage->setText(text);
}

void CWUpdatePopup::retranslate()
{
    ui->retranslateUi(this);
}

void CWUpdatePopup::btnYesClicked()
{
    emit updateNow();
}

void CWUpdatePopup::btnNoClicked()
{
    emit updateCancel();
}
