/*
 * Shows one reprogramming package as a list row. setReprogInfo() fills the boxes and keeps copies
 * of the package's menus and key for the page to read back. setSelected() switches the row's
 * background, and the history button is forwarded as showHistory(). The source is kept as a number
 * so that retranslate() can rewrite the From box in the newly chosen language.
 */
#include "gui/ecu/cwecureproglistitem.h"

#include "ui_cwecureproglistitem.h"

namespace {

constexpr char kSelectedStyle[] = "background-color:rgb(120,120,198);";
constexpr char kUnselectedStyle[] = "background-color:rgb(160,160,178);";

}  // namespace

CWEcuReprogListItem::CWEcuReprogListItem(QWidget* parent) : QWidget(parent), ui(new Ui::CWEcuReprogListItem)
{
    ui->setupUi(this);
    connect(ui->btnHistory, &QPushButton::clicked, this, &CWEcuReprogListItem::btnHistoryClicked);
}

CWEcuReprogListItem::~CWEcuReprogListItem()
{
    delete ui;
}

void CWEcuReprogListItem::setReprogInfo(ReprogInfo& info, QMap<int, ReprogMenuItem>& menus, QString& path)
{
    ui->labNo->setText(QString::number(info.no));
    ui->labName->setText(info.name);
    ui->labVersion->setText(info.version);
    ui->labDate->setText(info.date);
    ui->labCH->setText(info.canChannel);
    ui->labProtocol->setText(info.protocol);
    m_source = info.source;
    ui->labFrom->setText(sourceText(m_source));
    // The button follows info.hasHistory until the page calls setHistoryEnabled().
    ui->btnHistory->setEnabled(info.hasHistory);
    m_menus = menus;
    m_path = path;
    // From here on, retranslate() leaves the package texts alone and rewrites only the From box.
    m_filled = true;
}

void CWEcuReprogListItem::setSelected(bool selected)
{
    setStyleSheet(QLatin1String(selected ? kSelectedStyle : kUnselectedStyle));
    // Paints the new background at once rather than on the next event-loop pass.
    repaint();
}

void CWEcuReprogListItem::setHistoryEnabled(bool enabled)
{
    ui->btnHistory->setEnabled(enabled);
}

bool CWEcuReprogListItem::isHistoryEnabled() const
{
    return ui->btnHistory->isEnabled();
}

QString CWEcuReprogListItem::getName() const
{
    return ui->labName->text();
}

QString CWEcuReprogListItem::getVersion() const
{
    return ui->labVersion->text();
}

QString CWEcuReprogListItem::sourceText(int source)
{
    // QT_TR_NOOP only marks the texts for translation; tr() translates them on each call, so 0, 1
    // and 2 show "server", "sd" and "pc" in the current language.
    static const char* const kSourceTexts[kReprogSourceCount] = {QT_TR_NOOP("server"), QT_TR_NOOP("sd"),
                                                                 QT_TR_NOOP("pc")};
    // A negative source, or one at or past kReprogSourceCount, leaves the From box empty.
    return source >= 0 && source < kReprogSourceCount ? tr(kSourceTexts[source]) : QString();
}

void CWEcuReprogListItem::retranslate()
{
    if (!m_filled)
        ui->retranslateUi(this);
    else
        ui->labFrom->setText(sourceText(m_source));
}

void CWEcuReprogListItem::btnHistoryClicked()
{
    emit showHistory();
}
