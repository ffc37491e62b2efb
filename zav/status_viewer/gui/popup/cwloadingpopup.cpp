/*
 * Shows a message panel with the loader animation over its owner. showPopup() wakes the screen,
 * starts the movie and shows the popup; closePopup() stops the movie and hides it. A press outside
 * the panel calls closePopup().
 */
#include "cwloadingpopup.h"

#include "gui/popup/toastarranger.h"
#include "gui/images/widgets/widgetresources.h"
#include "services/orva.h"
#include "ui_cwloadingpopup.h"

#include <QMouseEvent>
#include <QMovie>

CWLoadingPopup::CWLoadingPopup(QWidget* parent) : QWidget(parent), ui(new Ui::CWLoadingPopup)
{
    zav::gui::initWidgetResources();
    ui->setupUi(this);
    // Toasts never hide the panel while it is open.
    ToastArranger::keepUncovered(ui->panLoadingPopup);
    // The movie is a child of the popup, so it is deleted along with it.
    m_movie = new QMovie(QStringLiteral(":/images/popup/loader.gif"), QByteArray(), this);
    ui->loadingAni->setMovie(m_movie);
    hide();
}

CWLoadingPopup::~CWLoadingPopup()
{
    delete ui;
}

void CWLoadingPopup::setText(const QString& text)
{
    ui->labMsg->setText(text);
}

void CWLoadingPopup::showPopup()
{
    ORVA::getInstance()->wakeScreen();
    m_movie->start();
    show();
}

void CWLoadingPopup::closePopup()
{
    m_movie->stop();
    hide();
}

void CWLoadingPopup::retranslate()
{
    ui->retranslateUi(this);
}

void CWLoadingPopup::mousePressEvent(QMouseEvent* event)
{
    const QRect panel = ui->panLoadingPopup->geometry();
    const QPoint pos = event->pos();
    // Both edges count as the panel, so a press exactly on its right or bottom edge keeps the
    // popup open.
    const bool onPanel = pos.x() >= panel.x() && pos.x() <= panel.x() + panel.width() && pos.y() >= panel.y() &&
                         pos.y() <= panel.y() + panel.height();
    if (!onPanel)
        closePopup();
}
