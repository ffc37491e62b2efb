/*
 * Builds the firmware update question from its form, keeps its panel free of toasts while it is on
 * screen, and starts hidden until its owner shows it. Each button click becomes the matching
 * signal. On a language change, the form is retranslated through retranslateKeeping, with the
 * message label passed along.
 */
#include "cwupdatepopup.h"

#include "gui/popup/toastarranger.h"
#include "gui/controls/retranslation.h"
#include "gui/images/widgets/widgetresources.h"
#include "ui_cwupdatepopup.h"

#include <QEvent>

CWUpdatePopup::CWUpdatePopup(QWidget* parent) : QWidget(parent), ui(new Ui::CWUpdatePopup)
{
    zav::gui::initWidgetResources();
    ui->setupUi(this);
    // Toasts never hide the panel while it is open.
    ToastArranger::keepUncovered(ui->panUpdate);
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

void CWUpdatePopup::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        zav::gui::retranslateKeeping({ui->labMessage}, [this] { retranslate(); });
    QWidget::changeEvent(event);
}

void CWUpdatePopup::btnYesClicked()
{
    emit updateNow();
}

void CWUpdatePopup::btnNoClicked()
{
    emit updateCancel();
}
