#include "gui/ecu/cwecureprogramhistory.h"

#include "ecuReprogram/ecureprogresult.h"
#include "gui/images/status/statusresources.h"
#include "gui/popup/toastarranger.h"
#include "ui_cwecureprogramhistory.h"
#include "platform/device_paths.h"
#include "services/viewerlog.h"

#include <QFile>
#include <QFontMetricsF>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextOption>
#include <QTextStream>

#include <algorithm>

namespace {

// history.log is written by the reprogramming manager in columns filled with
// blanks to a number of characters (ecureprogresult.h). Characters are not
// equally wide in the view's font, Hangul least of all, so the viewer reads
// each line back into its columns and lays them out as a table: a tab stop
// starts every column one gap after the widest cell of the column before it,
// titles included, measured with the view's font. A line that does not read
// as a history line is shown as it is.
// A menu log line is "<yyyy-MM-dd hh:mm:ss>\t|<state or message>".

constexpr char kTextViewStyle[] = "background-color:rgb(198,196,199);";
constexpr int kTextViewPoints = 11;
// The room between two columns of the history, in blanks of the view's font.
constexpr int kColumnGapBlanks = 5;

// The cells of a history.log line in the order of the header's titles; one
// cell, the line itself, when it does not read as a history line. A tab in a
// cell (a menu name or an engine message may hold one) becomes a blank, as
// the tabs between the cells are the columns.
QStringList historyCells(const QString& line)
{
    const std::optional<EcuHistoryEntry> entry = parseEcuHistoryLine(line);
    if (!entry)
        return {line};
    QStringList cells{entry->menuName, entry->startTime, entry->elapsed, entry->result, entry->message};
    for (QString& cell : cells)
        cell.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return cells;
}

// A tab stop at the start of every column after the first of rows that have
// all columns, measured with font.
QList<QTextOption::Tab> columnStops(const QFont& font, const QList<QStringList>& rows, int columns)
{
    const QFontMetricsF metrics(font);
    const qreal gap = metrics.horizontalAdvance(QString(kColumnGapBlanks, QLatin1Char(' ')));
    QList<QTextOption::Tab> stops;
    qreal x = 0;
    for (int column = 0; column + 1 < columns; ++column) {
        qreal widest = 0;
        for (const QStringList& row : rows)
            if (row.size() == columns)
                widest = std::max(widest, metrics.horizontalAdvance(row[column]));
        x += widest + gap;
        stops << QTextOption::Tab(x, QTextOption::LeftTab);
    }
    return stops;
}

}  // namespace

CWEcuReprogramHistory::CWEcuReprogramHistory(QWidget* parent) : QWidget(parent), ui(new Ui::CWEcuReprogramHistory)
{
    zav::gui::initStatusResources();
    ui->setupUi(this);
    m_textView = new QPlainTextEdit(ui->historyTable);
    m_textView->setGeometry(0, 0, ui->historyTable->width(), ui->historyTable->height());
    m_textView->setStyleSheet(QLatin1String(kTextViewStyle));
    m_textView->setFont(QFont(QStringLiteral("Tellis M"), kTextViewPoints));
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

QStringList CWEcuReprogramHistory::historyTitles()
{
    return {tr("Target"), tr("Date"), tr("Time"), tr("Result"), tr("Error code")};
}

QString CWEcuReprogramHistory::headerText(int mode)
{
    switch (mode) {
    case kModeHistory:
        return historyTitles().join(QLatin1Char('\t'));
    case kModeMenuLog:
        return tr("Date") + QStringLiteral("\t\t") + tr("Status") + QStringLiteral("\t\t") + tr("Log");
    default:
        return QString();
    }
}

void CWEcuReprogramHistory::show(int mode, QString path)
{
    setTitle(QString());
    setHeader(mode);
    showHistory(path);
}

void CWEcuReprogramHistory::showText(const QString& title, const QString& text)
{
    setTabStops({});
    m_textView->setPlainText(text);
    setTitle(title);
}

void CWEcuReprogramHistory::setTitle(const QString& title)
{
    m_title = title;
    QLabel* label = ui->labFilePath;
    label->setText(label->fontMetrics().elidedText(title, Qt::ElideMiddle, label->contentsRect().width()));
}

void CWEcuReprogramHistory::setTabStops(const QList<QTextOption::Tab>& stops)
{
    QTextOption option = m_textView->document()->defaultTextOption();
    option.setTabs(stops);
    m_textView->document()->setDefaultTextOption(option);
}

void CWEcuReprogramHistory::setHeader(int mode)
{
    m_mode = mode;
    showContent(QString());
}

void CWEcuReprogramHistory::showContent(const QString& content)
{
    QList<QTextOption::Tab> stops;
    QString text = headerText(m_mode);
    if (m_mode == kModeHistory) {
        QList<QStringList> rows{historyTitles()};
        if (!content.isEmpty()) {
            QStringList lines = content.split(QLatin1Char('\n'));
            if (lines.last().isEmpty())
                lines.removeLast();
            for (const QString& line : qAsConst(lines))
                rows << historyCells(line);
            // A blank line between the titles and the runs.
            text += QLatin1Char('\n');
            for (int row = 1; row < rows.size(); ++row)
                text += QLatin1Char('\n') + rows[row].join(QLatin1Char('\t'));
        }
        stops = columnStops(m_textView->font(), rows, rows.first().size());
    } else if (!content.isEmpty()) {
        text += QLatin1Char('\n') + content;
    }
    setTabStops(stops);
    m_textView->setPlainText(text);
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
    // The user knows the file by its name on the device.
    setTitle(QString::fromStdString(zav::platform::DevicePaths::devicePath(path.toStdString())));
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    const QString content = stream.readAll();
    file.close();
    showContent(content);
}

QString CWEcuReprogramHistory::text() const
{
    return m_textView->toPlainText();
}

QString CWEcuReprogramHistory::shownPath() const
{
    return m_title;
}

void CWEcuReprogramHistory::retranslate()
{
    // The form's only text is the title's placeholder; keep a title on show.
    ui->retranslateUi(this);
    if (isVisible())
        setTitle(m_title);
}

void CWEcuReprogramHistory::mousePressEvent(QMouseEvent* event)
{
    Q_UNUSED(event)
    hide();
}
