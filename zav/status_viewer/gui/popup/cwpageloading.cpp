#include "cwpageloading.h"

#include "gui/images/widgets/widgetresources.h"
#include "gui/popup/toastarranger.h"
#include "services/orva.h"
#include "ui_cwpageloading.h"

#include <QMovie>

cwPageLoading::cwPageLoading(QWidget* parent) : QWidget(parent), ui(new Ui::cwPageLoading)
{
    zav::gui::initWidgetResources();
    ui->setupUi(this);
    m_movie = new QMovie(QStringLiteral(":/images/popup/loader.gif"), QByteArray(), this);
    ui->LoadingAni->setMovie(m_movie);
    // The message says what the wait is for: toasts leave it readable.
    ToastArranger::keepUncovered(ui->labMsg);
    // Emitters run on the GUI thread (page operations), so a direct call is safe.
    connect(ORVA::getInstance(), &ORVA::loadingStateChange, this, &cwPageLoading::stateChange, Qt::DirectConnection);
    stopLoading();
}

cwPageLoading::~cwPageLoading()
{
    delete ui;
}

QString cwPageLoading::message() const
{
    return ui->labMsg->text();
}

void cwPageLoading::stateChange(bool state, QString msg)
{
    if (state) {
        ui->labMsg->setText(msg);
        startLoading();
    } else {
        stopLoading();
    }
}

void cwPageLoading::startLoading()
{
    m_movie->start();
    show();
}

void cwPageLoading::stopLoading()
{
    m_movie->stop();
    hide();
}

void cwPageLoading::retranslate()
{
    ui->retranslateUi(this);
}
