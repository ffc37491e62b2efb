/*
 * Asks for three search texts and emits them joined into one comma-separated query. edtChanged
 * rechecks the fields after every edit and alone decides whether OK is enabled and which hint is
 * shown.
 */
#include "gui/settings/cwinputvehicleinfopopup.h"

#include "gui/popup/toastarranger.h"
#include "ui_cwinputvehicleinfopopup.h"

CWInputVehicleInfoPopup::CWInputVehicleInfoPopup(QWidget* parent) : QWidget(parent), ui(new Ui::CWInputVehicleInfoPopup)
{
    ui->setupUi(this);
    // Toasts never hide the panel while it is open.
    ToastArranger::keepUncovered(ui->panAddwifi);
    ui->btnOk->setEnabled(false);
    connect(ui->edtCin, &QLineEdit::textChanged, this, &CWInputVehicleInfoPopup::edtChanged);
    connect(ui->edtMngrNum, &QLineEdit::textChanged, this, &CWInputVehicleInfoPopup::edtChanged);
    connect(ui->edtTeam, &QLineEdit::textChanged, this, &CWInputVehicleInfoPopup::edtChanged);
    connect(ui->btnOk, &QPushButton::clicked, this, &CWInputVehicleInfoPopup::btnOkClicked);
    connect(ui->btnCancel, &QPushButton::clicked, this, &CWInputVehicleInfoPopup::btnCancelClicked);
}

CWInputVehicleInfoPopup::~CWInputVehicleInfoPopup() = default;

void CWInputVehicleInfoPopup::showPopup()
{
    ui->edtCin->setText(QString());
    ui->edtMngrNum->setText(QString());
    ui->edtTeam->setText(QString());
    // Run on the emptied fields so OK starts disabled and the label asks for at least one item.
    edtChanged(QString());
    show();
    raise();
}

void CWInputVehicleInfoPopup::retranslate()
{
    ui->retranslateUi(this);
    // Rerun so the hint, which comes from tr(), appears in the new language.
    edtChanged(QString());
}

void CWInputVehicleInfoPopup::edtChanged(const QString& text)
{
    Q_UNUSED(text);
    bool ok = false;
    QString message = tr("Please enter at least one or more items");
    for (const QLineEdit* field : {ui->edtCin, ui->edtMngrNum, ui->edtTeam}) {
        const int length = field->text().trimmed().size();
        // Fields are checked in the order Cin, management number, team. With "ab", "x", "" the
        // first sets ok, and the second clears it and stops with the two-character hint, so one
        // short field anywhere wins.
        if (length >= 2) {
            ok = true;
            message.clear();
        } else if (length == 1) {
            ok = false;
            message = tr("Please enter at least two characters");
            break;
        }
    }
    ui->labErrMsg->setText(message);
    ui->btnOk->setEnabled(ok);
}

void CWInputVehicleInfoPopup::btnOkClicked()
{
    // Joined in the reverse of the checking order, with the texts left untrimmed.
    const QString query = ui->edtTeam->text() + QLatin1Char(',') + ui->edtMngrNum->text() + QLatin1Char(',') +
                          ui->edtCin->text();
    emit requestVehicleInfo(query);
    hide();
}

void CWInputVehicleInfoPopup::btnCancelClicked()
{
    hide();
}
