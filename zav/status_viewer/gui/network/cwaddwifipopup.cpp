#include "gui/network/cwaddwifipopup.h"

#include "gui/popup/toastarranger.h"
#include "gui/shell/guiconst.h"
#include "gui/images/network/netresources.h"
#include "ui_cwaddwifipopup.h"

#include <QStyledItemDelegate>

CWAddWifiPopup::CWAddWifiPopup(QWidget* parent) : QWidget(parent), ui(new Ui::CWAddWifiPopup)
{
    zav::gui::initNetworkResources();
    qRegisterMetaType<EN_WIFI_SECURITY_KIND>("EN_WIFI_SECURITY_KIND");
    ui->setupUi(this);
    // Toasts never hide the panel while it is open.
    ToastArranger::keepUncovered(ui->panAddwifi);
    // The list's entries take the panel's item rules only with a styled delegate.
    ui->cmbSecurity->setItemDelegate(new QStyledItemDelegate(ui->cmbSecurity));
    connect(ui->btnOk, &QPushButton::clicked, this, &CWAddWifiPopup::btnOkClicked);
    connect(ui->btnCancle, &QPushButton::clicked, this, &CWAddWifiPopup::btnCancleClicked);
    setGeometry(0, 0, 1024, 560);
    setAttribute(Qt::WA_NoMousePropagation);
    // The password is masked while typed; "show" reveals it on request.
    ui->editPassword->setEchoMode(QLineEdit::Password);
    connect(ui->btnShowPassword, &QPushButton::toggled, this,
            [this](bool shown) { ui->editPassword->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password); });
}

CWAddWifiPopup::~CWAddWifiPopup()
{
    delete ui;
}

void CWAddWifiPopup::btnOkClicked()
{
    const QString ssid = ui->editSSID->text();
    const auto kind = static_cast<EN_WIFI_SECURITY_KIND>(ui->cmbSecurity->currentIndex());
    const QString password = ui->editPassword->text();
    emit addWifi(ssid, kind, password);
    clearAndHide();
}

void CWAddWifiPopup::btnCancleClicked()
{
    clearAndHide();
}

void CWAddWifiPopup::clearAndHide()
{
    // setText, unlike clear(), also drops the undo history that would
    // otherwise keep the password.
    ui->editPassword->setText(QString());
    ui->cmbSecurity->setCurrentIndex(WIFI_SECURITY_NONE);
    ui->editSSID->setText(QString());
    ui->btnShowPassword->setChecked(false);
    hide();
}

void CWAddWifiPopup::moveForKeyboard(bool keyboardShown)
{
    ui->panAddwifi->move(keyboardShown ? WIFI_ADD_POPUP_POS_KEYBOARD : WIFI_ADD_POPUP_POS);
}

void CWAddWifiPopup::retranslate()
{
    ui->retranslateUi(this);
    // The list is built anew from the form's translated entries, so the
    // first entry is chosen afterwards.
    QStringList entries;
    for (int i = 0; i < ui->cmbSecurity->count(); ++i)
        entries << ui->cmbSecurity->itemText(i);
    ui->cmbSecurity->clear();
    ui->cmbSecurity->insertItems(0, entries);
}
