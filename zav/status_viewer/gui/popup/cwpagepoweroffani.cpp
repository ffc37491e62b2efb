#include "cwpagepoweroffani.h"

#include "gui/widgetresources.h"
#include "ui_cwpagepoweroffani.h"

#include <QDebug>
#include <QEvent>
#include <QMovie>

CWPagePowerOffAni::CWPagePowerOffAni(QWidget* parent) : QWidget(parent), ui(new Ui::CWPagePowerOffAni)
{
    zav::gui::initWidgetResources();
    ui->setupUi(this);
    qDebug() << "[UI]Power Off.";
    m_movie = new QMovie(QStringLiteral(":/images/common/power_off_ani.gif"), QByteArray(), this);
    ui->PwrOffAni->setMovie(m_movie);
    m_movie->start();
    show();
}

CWPagePowerOffAni::~CWPagePowerOffAni()
{
    delete ui;
}

void CWPagePowerOffAni::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QWidget::changeEvent(event);
}
