/*
 * Builds the port entry popup. The field takes a validator from portPattern(), and setPort() fills
 * it only with a valid port. Both buttons end in clearAndHide(); Accept first emits changePort()
 * with the field's text.
 */
#include "cwportinputpopup.h"

#include "gui/popup/toastarranger.h"
#include "gui/shell/guiconst.h"
#include "gui/images/widgets/widgetresources.h"
#include "ui_cwportinputpopup.h"

#include <QEvent>
#include <QRegExpValidator>

QString CWPortInputPopup::portPattern()
{
    // The alternatives cover 0, 1-9999, 10000-59999, 60000-64999, 65000-65499, 65500-65529 and
    // 65530-65535, so "65535" passes while "65536" and "080" fail.
    return QStringLiteral("^(0|[1-9][0-9]{0,3}|[1-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5])$");
}

CWPortInputPopup::CWPortInputPopup(QWidget* parent) : QWidget(parent), ui(new Ui::CWPortInputPopup)
{
    zav::gui::initWidgetResources();
    ui->setupUi(this);
    // Toasts never hide the panel while it is open.
    ToastArranger::keepUncovered(ui->panIpPopup);
    // The validator is a child of the field and is deleted with it.
    ui->edtPort->setValidator(
        new QRegExpValidator(QRegExp(portPattern(), Qt::CaseSensitive, QRegExp::RegExp), ui->edtPort));
    connect(ui->btnCancel, &QPushButton::clicked, this, &CWPortInputPopup::btnCancelClicked);
    connect(ui->btnAccept, &QPushButton::clicked, this, &CWPortInputPopup::btnAcceptClicked);
    hide();
}

CWPortInputPopup::~CWPortInputPopup()
{
    delete ui;
}

void CWPortInputPopup::clearAndHide()
{
    ui->edtPort->clear();
    hide();
}

void CWPortInputPopup::setPort(const QString& port)
{
    const QRegExp valid(portPattern(), Qt::CaseSensitive, QRegExp::RegExp);
    ui->edtPort->setText(valid.exactMatch(port) ? port : QString());
}

void CWPortInputPopup::moveForKeyboard(bool keyboardShown)
{
    ui->panIpPopup->move(keyboardShown ? IP_POPUP_POS_KEYBOARD : IP_POPUP_POS);
}

void CWPortInputPopup::retranslate()
{
    ui->retranslateUi(this);
}

void CWPortInputPopup::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void CWPortInputPopup::btnAcceptClicked()
{
    // The text is emitted before clearAndHide() empties the field; in the other order an empty
    // port would be emitted.
    emit changePort(ui->edtPort->text());
    clearAndHide();
}

void CWPortInputPopup::btnCancelClicked()
{
    clearAndHide();
}
