/*
 * Builds the event-log page's form with painting off until entered; each added line is reported to
 * the observer by name and appended to a list, never drawn.
 */
#include "gui/cwpageeventlog.h"

#include "ui_cwpageeventlog.h"

CWPageEventLog::CWPageEventLog(QWidget* parent) : CWPagePlaceholder(PAGE_EVENT_LOG, parent), ui(new Ui::CWPageEventLog)
{
    ui->setupUi(this);
    setUpdatesEnabled(false);
}

CWPageEventLog::~CWPageEventLog()
{
    delete ui;
}

void CWPageEventLog::retranslate()
{
    ui->retranslateUi(this);
}

void CWPageEventLog::addEventLog(QString text)
{
    noteCall(QStringLiteral("addEventLog"));
    m_lines << text;
}
