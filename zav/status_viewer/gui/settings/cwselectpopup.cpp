/*
 * Builds the two-row choice popup from its form and wires OK and Cancel. The owner fills the rows
 * and preselects one, and OK reports the checked row as 0 or 1 before hiding the popup.
 */
#include "gui/settings/cwselectpopup.h"

#include "gui/popup/toastarranger.h"
#include "ui_cwselectpopup.h"

CWSelectPopup::CWSelectPopup(QWidget* parent) : QWidget(parent), ui(new Ui::CWSelectPopup)
{
    ui->setupUi(this);
    // Toasts never hide the panel while it is open.
    ToastArranger::keepUncovered(ui->panSDCardPopup);
    connect(ui->btnOk, &QPushButton::clicked, this, &CWSelectPopup::btnOkClicked);
    connect(ui->btnNo, &QPushButton::clicked, this, &CWSelectPopup::btnNoClicked);
}

CWSelectPopup::~CWSelectPopup()
{
    // The form object is owned here; the widgets it created are children of this popup, and
    // QWidget deletes them.
    delete ui;
}

void CWSelectPopup::setMessages(const QString& first, const QString& second)
{
    ui->labMsg1->setText(first);
    ui->labMsg2->setText(second);
}

void CWSelectPopup::setSelected(int index)
{
    (index == 0 ? ui->rdo1 : ui->rdo2)->setChecked(true);
}

void CWSelectPopup::retranslate()
{
    ui->retranslateUi(this);
}

void CWSelectPopup::btnOkClicked()
{
    emit itemSelected(ui->rdo2->isChecked() ? 1 : 0);
    hide();
}

void CWSelectPopup::btnNoClicked()
{
    hide();
}
