#include "gui/ecu/cwecureprogramhistory.h"

#include "gui/images/status/statusresources.h"
#include "gui/popup/toastarranger.h"
#include "ui_cwecureprogramhistory.h"
#include "services/viewerlog.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTextStream>

#include <algorithm>

namespace {

// The columns of a history.log line (written by the reprogramming manager):
// menu name 20, start time 25, elapsed time 10, result 10, message; the
// header's titles are blank-filled to the same widths. A menu log line is
// "<yyyy-MM-dd hh:mm:ss>\t|<state or message>".

// A title blank-filled to a column width, counted in the cells of the
// fixed-pitch view: a Hangul syllable fills two.
QString padded(const QString& title, int columns)
{
    int used = 0;
    for (const QChar c : title)
        used += (c.unicode() >= 0x1100 && c.unicode() <= 0x11FF) || (c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3)
                    ? 2
                    : 1;
    return title + QString(std::max(0, columns - used), QLatin1Char(' '));
}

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
    // What it shows is there to be read: toasts leave the text and the line
    // above it uncovered.
    ToastArranger::keepUncovered(ui->labFilePath);
    ToastArranger::keepUncovered(ui->historyTable);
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
        return padded(tr("Target"), 20) + padded(tr("Date"), 25) + padded(tr("Time"), 10) + padded(tr("Result"), 10) +
               padded(tr("Error code"), 40) + QLatin1Char('\n');
    case kModeMenuLog:
        return tr("Date") + QStringLiteral("\t\t") + tr("Status") + QStringLiteral("\t\t") + tr("Log");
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

void CWEcuReprogramHistory::showText(const QString& title, const QString& text)
{
    m_textView->clear();
    m_textView->appendPlainText(text);
    ui->labFilePath->setText(title);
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
