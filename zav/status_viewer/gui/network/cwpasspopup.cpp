#include "cwpasspopup.h"

#include "gui/popup/toastarranger.h"
#include "gui/shell/guiconst.h"
#include "gui/images/widgets/widgetresources.h"
#include "ui_cwpasspopup.h"

CWPassPopup::CWPassPopup(QWidget* parent) : QWidget(parent), ui(new Ui::CWPassPopup)
{
    zav::gui::initWidgetResources();
    ui->setupUi(this);
    // Toasts never hide the panel while it is open.
    ToastArranger::keepUncovered(ui->panPassNet);
    connect(ui->btnConnect, &QPushButton::clicked, this, &CWPassPopup::btnConnectClicked);
    connect(ui->btnCancel, &QPushButton::clicked, this, &CWPassPopup::btnCancelClicked);
    setAttribute(Qt::WA_NoMousePropagation);
    // Masked while typed, as anyone in the vehicle can read the screen;
    // "show" reveals it on request.
    ui->editPassword->setEchoMode(QLineEdit::Password);
    connect(ui->btnShowPassword, &QPushButton::toggled, this,
            [this](bool shown) { ui->editPassword->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password); });
    hide();
}

CWPassPopup::~CWPassPopup()
{
    delete ui;
}

void CWPassPopup::setName(const QString& name)
{
    ui->labName->setText(name);
}

void CWPassPopup::moveForKeyboard(bool keyboardShown)
{
    ui->panPassNet->move(keyboardShown ? PASS_POPUP_POS_KEYBOARD : PASS_POPUP_POS);
}

void CWPassPopup::clearAndHide()
{
    ui->labName->setText(QString());
    ui->editPassword->setText(QString());
    ui->btnShowPassword->setChecked(false);
    hide();
}

void CWPassPopup::retranslate()
{
    ui->retranslateUi(this);
}

void CWPassPopup::btnConnectClicked()
{
    // The password goes only to the owner; it is not logged anywhere.
    emit accepted(ui->editPassword->text());
    clearAndHide();
}

void CWPassPopup::btnCancelClicked()
{
    emit rejected();
    clearAndHide();
}
