/*
 * Shows a question with yes and no buttons. Its text comes from setText() as plain text, or from
 * setTranslatableText() as a context and source that are translated each time showMessage() runs.
 * showMessage() puts the text into the label and fits its font between 12 and 9 points. On a
 * language change the form is retranslated with the message label kept, and only a translatable
 * message is shown again in the new language.
 */
#include "cwqpopup.h"

#include "gui/popup/toastarranger.h"
#include "gui/controls/retranslation.h"
#include "gui/controls/textfit.h"
#include "gui/images/widgets/widgetresources.h"
#include "services/orva.h"
#include "ui_cwqpopup.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

// The message wraps at word boundaries; a text still too long for the box
// is drawn smaller.
constexpr int kMessagePoints = 12;
constexpr int kMessageMinimumPoints = 9;

}  // namespace

CWQPopup::CWQPopup(QWidget* parent) : QWidget(parent), ui(new Ui::CWQPopup)
{
    zav::gui::initWidgetResources();
    ui->setupUi(this);
    // Toasts never hide the panel while it is open.
    ToastArranger::keepUncovered(ui->panPopup);
    connect(ui->btnYes, &QPushButton::clicked, this, &CWQPopup::btnYesClicked);
    connect(ui->btnNo, &QPushButton::clicked, this, &CWQPopup::btnNoClicked);
    setAttribute(Qt::WA_NoMousePropagation);
    hide();
}

CWQPopup::~CWQPopup()
{
    delete ui;
}

void CWQPopup::setText(const QString& text)
{
    m_text = text;
    // Clearing the source makes showMessage() and later language changes use the plain text.
    m_textContext = nullptr;
    m_textSource = nullptr;
    showMessage();
}

void CWQPopup::setTranslatableText(const char* context, const char* source)
{
    m_textContext = context;
    // m_text is kept but ignored while a source is set.
    m_textSource = source;
    showMessage();
}

void CWQPopup::showMessage()
{
    // The source is translated at each call, so the current language is used, not the one loaded
    // when the text was set.
    ui->labMessage->setText(m_textSource ? QCoreApplication::translate(m_textContext, m_textSource) : m_text);
    zav::gui::fitLabelText(ui->labMessage, kMessagePoints, kMessageMinimumPoints);
}

void CWQPopup::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        zav::gui::retranslateKeeping({ui->labMessage}, [this] { ui->retranslateUi(this); });
        // A plain text has nothing to translate and stays as it is.
        if (m_textSource)
            showMessage();
    }
    QWidget::changeEvent(event);
}

void CWQPopup::setYesEnabled(bool enabled)
{
    ui->btnYes->setEnabled(enabled);
}

void CWQPopup::showPopup()
{
    ORVA::getInstance()->wakeScreen();
    show();
}

void CWQPopup::retranslate()
{
    ui->retranslateUi(this);
    showMessage();  // the form's empty message would stay otherwise
}

void CWQPopup::btnYesClicked()
{
    hide();
    // Each answer enables yes again, so a popup used as an information box does not keep yes
    // disabled the next time it opens.
    ui->btnYes->setEnabled(true);
    emit confirmed();
}

void CWQPopup::btnNoClicked()
{
    hide();
    ui->btnYes->setEnabled(true);
    emit rejected();
}
