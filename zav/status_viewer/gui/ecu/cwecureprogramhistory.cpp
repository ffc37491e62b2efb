#include "gui/ecu/cwecureprogramhistory.h"

#include "gui/images/status/statusresources.h"
#include "ui_cwecureprogramhistory.h"
#include "services/viewerlog.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTextStream>

namespace {

// The columns of a history.log line (written by the reprogramming manager):
// menu name 20, start time 25, elapsed time 10, result 10, message.
constexpr char kHistoryHeaderFormat[] = "%-20s%-25s%-10s%-10s%-40s\n";
// A menu log line: "<yyyy-MM-dd hh:mm:ss>\t|<state or message>".
constexpr char kMenuLogHeaderFormat[] = "%s\t\t%s\t\t%s";

constexpr char kTextViewStyle[] = "background-color:rgb(198,196,199);";
constexpr int kTextViewPoints = 11;

}  // namespace

CWEcuReprogramHistory::CWEcuReprogramHistory(QWidget* parent) : QWidget(parent), ui(new Ui::CWEcuReprogramHistory)
{
    zav::gui::initStatusResources();
    ui->setupUi(this);
    m_textView = new QPlainTextEdit(ui->historyTable);
    m_textView->setGeometry(0, 0, ui->historyTable->width(), ui->historyTable->height());
    m_textView->setStyleSheet(QLatin1String(kTextViewStyle));
    // history.log is written in fixed-width columns: a fixed-pitch font keeps
    // them under the header's titles.
    QFont font(QStringLiteral("monospace"), kTextViewPoints);
    font.setStyleHint(QFont::TypeWriter);
    m_textView->setFont(font);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_textView->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_textView->setReadOnly(true);
    m_textView->setTextInteractionFlags(Qt::NoTextInteraction);
}

CWEcuReprogramHistory::~CWEcuReprogramHistory()
{
    delete m_textView;
    delete ui;
}

QString CWEcuReprogramHistory::headerText(int mode)
{
    switch (mode) {
    case kModeHistory:
        return QString::asprintf(kHistoryHeaderFormat, "Target", "Date", "Time", "Result", "Error code");
    case kModeMenuLog:
        return QString::asprintf(kMenuLogHeaderFormat, "Date", "Status", "Log");
    default:
        return QString();
    }
}

void CWEcuReprogramHistory::show(int mode, QString path)
{
    ui->labFilePath->clear();
    setHeader(mode);
    showHistory(path);
}

void CWEcuReprogramHistory::setHeader(int mode)
{
    m_textView->clear();
    m_textView->appendPlainText(headerText(mode));
}

void CWEcuReprogramHistory::showHistory(QString& path)
{
    if (path.isEmpty()) {
        ZLOG() << "CWEcuReprogramHistory::showHistory : history path is empty";
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ZLOG() << "CWEcuReprogramHistory::showHistory : history file open failed";
        return;
    }
    ui->labFilePath->setText(path);
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    const QString content = stream.readAll();
    file.close();
    m_textView->appendPlainText(content);
}

QString CWEcuReprogramHistory::text() const
{
    return m_textView->toPlainText();
}

QString CWEcuReprogramHistory::shownPath() const
{
    return ui->labFilePath->text();
}

void CWEcuReprogramHistory::retranslate()
{
    // The form's only text is the path placeholder; keep a path on show.
    const QString path = ui->labFilePath->text();
    ui->retranslateUi(this);
    if (isVisible())
        ui->labFilePath->setText(path);
}

void CWEcuReprogramHistory::mousePressEvent(QMouseEvent* event)
{
    Q_UNUSED(event)
    hide();
}
