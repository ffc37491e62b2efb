#include "cwpagepoweroffani.h"

#include "gui/controls/textfit.h"
#include "gui/widgetresources.h"
#include "ui_cwpagepoweroffani.h"

#include <QDebug>
#include <QEvent>
#include <QMovie>

namespace {

// Both lines at 24 pt; a longer translation is drawn smaller to fit.
constexpr int kTextPoints = 24;
constexpr int kTextMinimumPoints = 14;

void fitTexts(Ui::CWPagePowerOffAni* ui)
{
    zav::gui::fitLabelText(ui->PwrOffTextLabel_1, kTextPoints, kTextMinimumPoints);
    zav::gui::fitLabelText(ui->PwrOffTextLabel_2, kTextPoints, kTextMinimumPoints);
}

}  // namespace

CWPagePowerOffAni::CWPagePowerOffAni(QWidget* parent) : QWidget(parent), ui(new Ui::CWPagePowerOffAni)
{
    zav::gui::initWidgetResources();
    ui->setupUi(this);
    fitTexts(ui);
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
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        fitTexts(ui);
    }
    QWidget::changeEvent(event);
}
