#include "gui/home/cwsdcardpopup.h"

#include "gui/popup/toastarranger.h"
#include "ui_cwsdcardpopup.h"

#include <QEvent>

CWSDCardPopup::CWSDCardPopup(QWidget* parent) : QWidget(parent), ui(new Ui::CWSDCardPopup)
{
    ui->setupUi(this);
    // Toasts never hide the panel while it is open.
    ToastArranger::keepUncovered(ui->panSDCardPopup);
    connect(ui->btnOk, &QPushButton::clicked, this, &CWSDCardPopup::btnOkClicked);
    connect(ui->btnNo, &QPushButton::clicked, this, &CWSDCardPopup::btnNoClicked);
    // A press that no child takes stops here and never reaches the page.
    setAttribute(Qt::WA_NoMousePropagation);
}

CWSDCardPopup::~CWSDCardPopup()
{
    delete ui;
}

void CWSDCardPopup::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QWidget::changeEvent(event);
}

void CWSDCardPopup::btnOkClicked()
{
    int result = ResultUnmount;
    if (ui->rdoDelete->isChecked())
        result = ResultDelete;
    else if (ui->rdoFormat->isChecked())
        result = ResultFormat;
    emit reportResult(result);
    hide();
}

void CWSDCardPopup::btnNoClicked()
{
    hide();
}
