/*
 * Builds the power-off screen entirely in the constructor: both text lines are fitted to one
 * shared font size, the power-off animation starts and the widget shows itself. A language change
 * retranslates the lines and fits them again, because a new translation may need a smaller size.
 */
#include "cwpagepoweroffani.h"

#include "gui/controls/textfit.h"
#include "gui/images/widgets/widgetresources.h"
#include "ui_cwpagepoweroffani.h"

#include <QDebug>
#include <QEvent>
#include <QMovie>

#include <algorithm>

namespace {

// Both lines at 24 pt; a longer translation is drawn smaller to fit.
constexpr int kTextPoints = 24;
constexpr int kTextMinimumPoints = 14;

// The two lines keep one size: the one at which both fit.
void fitTexts(Ui::CWPagePowerOffAni* ui)
{
    zav::gui::fitLabelText(ui->PwrOffTextLabel_1, kTextPoints, kTextMinimumPoints);
    zav::gui::fitLabelText(ui->PwrOffTextLabel_2, kTextPoints, kTextMinimumPoints);
    // Each line is first fitted on its own, then both take the smaller result: 24 and 18 points
    // give 18 for both lines.
    const int points = std::min(ui->PwrOffTextLabel_1->font().pointSize(), ui->PwrOffTextLabel_2->font().pointSize());
    for (QLabel* label : {ui->PwrOffTextLabel_1, ui->PwrOffTextLabel_2}) {
        QFont font = label->font();
        font.setPointSize(points);
        label->setFont(font);
    }
}

}  // namespace

CWPagePowerOffAni::CWPagePowerOffAni(QWidget* parent) : QWidget(parent), ui(new Ui::CWPagePowerOffAni)
{
    zav::gui::initWidgetResources();
    ui->setupUi(this);
    fitTexts(ui);
    // Logged once per power-off screen, at construction.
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
        // The fresh texts can be longer than the old ones, so the shared size is worked out again.
        fitTexts(ui);
    }
    QWidget::changeEvent(event);
}
