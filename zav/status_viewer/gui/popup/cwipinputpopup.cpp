/*
 * Builds the four-field IPv4 entry. Each field gets a validator from octetPattern() and sends its
 * text changes to slotTextChanged(), which moves the focus to the next field once an octet is
 * complete. setAddress() fills the fields with their signals blocked, so filling never moves the
 * focus. Accept joins the four texts with dots, hides the popup and emits changeIp(); Cancel hides
 * it and emits cancel().
 */
#include "cwipinputpopup.h"

#include "gui/popup/toastarranger.h"
#include "gui/shell/guiconst.h"
#include "gui/images/widgets/widgetresources.h"
#include "ui_cwipinputpopup.h"

#include <QEvent>
#include <QLineEdit>
#include <QRegExpValidator>
#include <QSignalBlocker>

QString CWIpInputPopup::octetPattern()
{
    // The alternatives cover 0, 1-9, 10-99, 100-199, 200-249 and 250-255, so "01" and "256" fail
    // while "255" passes.
    return QStringLiteral("^(0|[1-9]|[1-9][0-9]|1[0-9][0-9]|2([0-4][0-9]|5[0-5]))$");
}

CWIpInputPopup::CWIpInputPopup(QWidget* parent) : QWidget(parent), ui(new Ui::CWIpInputPopup)
{
    zav::gui::initWidgetResources();
    ui->setupUi(this);
    // Toasts never hide the panel while it is open.
    ToastArranger::keepUncovered(ui->panIpPopup);
    m_fields = {ui->edtIP_1, ui->edtIP_2, ui->edtIP_3, ui->edtIP_4};
    const QRegExp octet(octetPattern(), Qt::CaseSensitive, QRegExp::RegExp);
    for (QLineEdit* field : m_fields) {
        connect(field, &QLineEdit::textChanged, this, &CWIpInputPopup::slotTextChanged);
        field->setValidator(new QRegExpValidator(octet, field));
    }
    connect(ui->btnAccept, &QPushButton::clicked, this, &CWIpInputPopup::btnAcceptClicked);
    connect(ui->btnCancel, &QPushButton::clicked, this, &CWIpInputPopup::btnCancelClicked);
    hide();
}

CWIpInputPopup::~CWIpInputPopup()
{
    delete ui;
}

void CWIpInputPopup::setAddress(const QString& address)
{
    const QStringList parts = address.split(QLatin1Char('.'));
    const QRegExp octet(octetPattern(), Qt::CaseSensitive, QRegExp::RegExp);
    for (int i = 0; i < m_fields.size(); ++i) {
        // Only an address of exactly four parts is split over the fields; "10.0.0" has three, so
        // every field is emptied.
        const QString part = parts.size() == m_fields.size() ? parts.at(i) : QString();
        // Filled, not typed: a complete octet must not move the focus on.
        const QSignalBlocker quiet(m_fields.at(i));
        m_fields.at(i)->setText(octet.exactMatch(part) ? part : QString());
    }
}

void CWIpInputPopup::moveForKeyboard(bool keyboardShown)
{
    ui->panIpPopup->move(keyboardShown ? IP_POPUP_POS_KEYBOARD : IP_POPUP_POS);
}

void CWIpInputPopup::retranslate()
{
    ui->retranslateUi(this);
}

void CWIpInputPopup::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void CWIpInputPopup::slotTextChanged(QString)
{
    auto* field = qobject_cast<QLineEdit*>(sender());
    if (!field)
        return;
    const QString text = field->text();
    // Three digits is the longest octet and "0" can take no further digit, so "25" waits while
    // "255" with the cursor at its end moves on.
    const bool complete = (text.size() == 3 && field->cursorPosition() == 3) || text == QLatin1String("0");
    if (!complete)
        return;
    const int index = m_fields.indexOf(field);
    // The last field has no next one, and an index of -1 means the sender is not one of the four
    // fields.
    if (index < 0 || index >= m_fields.size() - 1)
        return;
    QLineEdit* next = m_fields.at(index + 1);
    next->setFocus();
    next->selectAll();
}

void CWIpInputPopup::btnAcceptClicked()
{
    QStringList parts;
    for (const QLineEdit* field : m_fields)
        parts << field->text();
    hide();
    // An empty field gives an empty part, so fields "10", "", "0" and "1" emit "10..0.1".
    emit changeIp(parts.join(QLatin1Char('.')));
}

void CWIpInputPopup::btnCancelClicked()
{
    hide();
    emit cancel();
}
