/*
 * Builds a keyword chip whose width follows its keyword measured in a 24-point font: setText sizes
 * the label, background and close button, and the close button's click is forwarded with the chip
 * itself so the page can remove it.
 */
#include "gui/settings/cwpagepolicysettingsearchbox.h"

#include "ui_cwpagepolicysettingsearchbox.h"

namespace {

QFont keywordFont()
{
    QFont font(QStringLiteral("Tellis L"));
    font.setPointSize(24);
    return font;
}

}  // namespace

CWPagePolicySettingSearchBoxWidget::CWPagePolicySettingSearchBoxWidget(QWidget* parent)
    : QWidget(parent), ui(new Ui::CWPagePolicySettingSearchBox), m_metrics(new QFontMetrics(keywordFont()))
{
    ui->setupUi(this);
    connect(ui->btnDelete, &QPushButton::clicked, this, &CWPagePolicySettingSearchBoxWidget::btnDeleteClicked);
}

CWPagePolicySettingSearchBoxWidget::~CWPagePolicySettingSearchBoxWidget() = default;

void CWPagePolicySettingSearchBoxWidget::setText(const QString& text)
{
    m_text = text;
    // For example, a 100-pixel keyword gives 110-pixel labels, the close button at x 120 and a
    // 166-pixel chip; 37 pixels or less keeps the 93-pixel chip.
    int width = m_metrics->horizontalAdvance(text);
    if (width > kMaxTextWidth) {
        width = kMaxTextWidth;
        ui->label_4->setText(m_metrics->elidedText(text, Qt::ElideRight, kMaxTextWidth));
    } else {
        ui->label_4->setText(text);
        setFixedWidth(kShortChipWidth);
    }
    if (width > kMinTextWidth) {
        ui->label_4->setFixedWidth(width + 10);
        ui->label_2->setFixedWidth(width + 10);
        ui->label_3->setGeometry(width + 33, 0, 23, 50);
        ui->btnDelete->setGeometry(width + 20, 12, 26, 26);
        setFixedWidth(width + 66);
    }
}

void CWPagePolicySettingSearchBoxWidget::btnDeleteClicked()
{
    emit btnDelete(this);
}
