/*
 * Shows the tail of a log file in a plain-text view and copies that file onto the SD card. enter()
 * fills the view and leave() empties it, and screen updates are on only between them; refresh
 * reads the file again. findLogFile picks the file for both showing and copying. tailText cuts its
 * content, and copyLogFile writes the card copy through a QSaveFile.
 */
#include "gui/settings/cwpageeventlog.h"

#include "gui/images/pages/pageresources.h"
#include "services/orva.h"
#include "platform/device_paths.h"
#include "services/sdcard.h"
#include "services/storageactions.h"
#include "ui_cwpageeventlog.h"
#include "services/uieventlog.h"
#include "services/viewerlog.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextStream>

namespace {

// Number of pieces kept once the content splits into more than kMaxLines pieces; the view's block
// limit set in the constructor still caps what stays shown at kMaxLines.
constexpr int kTailPieces = 1002;

const char kEventLogScrollBarStyle[] =
    "QScrollBar:vertical { border: 0px; margin: 0px; width: 30px; }\n"
    "QScrollBar::handle:vertical { background: #323232; min-height: 50px; }\n"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: rgba(120,120,120,255); }";

QString logFolder()
{
    return QString::fromStdString(zav::platform::DevicePaths::appDir()) + QStringLiteral("/log");
}

}  // namespace

CWPageEventLog::CWPageEventLog(QWidget* parent) : IPage(parent), ui(new Ui::CWPageEventLog)
{
    zav::gui::initPageResources();
    ui->setupUi(this);
    ui->listwEventLog->setMaximumBlockCount(kMaxLines);
    ui->listwEventLog->verticalScrollBar()->setStyleSheet(QLatin1String(kEventLogScrollBarStyle));
    // Painting stays off until enter() has filled the view.
    setUpdatesEnabled(false);
    connect(ui->btnRefresh, &QPushButton::clicked, this, &CWPageEventLog::btnRefreshClicked);
    connect(ui->btnCopy, &QPushButton::clicked, this, &CWPageEventLog::btnCopyClicked);
}

CWPageEventLog::~CWPageEventLog()
{
    delete ui;
}

void CWPageEventLog::enter(EN_PAGES)
{
    showLogFile();
    setUpdatesEnabled(true);
}

void CWPageEventLog::leave()
{
    ui->listwEventLog->clear();
    setUpdatesEnabled(false);
}

void CWPageEventLog::retranslate()
{
    ui->retranslateUi(this);
}

void CWPageEventLog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    IPage::changeEvent(event);
}

void CWPageEventLog::addEventLog(QString msg)
{
    writeLogToFile(msg);
}

void CWPageEventLog::writeLogToFile(const QString& msg)
{
    uieventlog::write(msg);
}

void CWPageEventLog::swiped()
{
    emit reqChangePage(PAGE_MENU);
}

bool CWPageEventLog::findLogFile(QFileInfo& info)
{
    // Reversed name order puts the greatest file name first; modification times are not looked at.
    const QFileInfoList files =
        QDir(logFolder()).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
    if (!files.isEmpty()) {
        info = files.first();
        return true;
    }
    // Used only when the log folder holds no files or does not exist.
    const QFileInfo uiLog(uieventlog::logPath());
    if (!uiLog.isFile())
        return false;
    info = uiLog;
    return true;
}

QString CWPageEventLog::tailText(const QString& content)
{
    const QStringList pieces = content.split(QLatin1Char('\n'));
    // For 1500 pieces first is 498 and the last 1002 are kept. For 1001 pieces first is -1, which
    // is clamped to 0 below, so all of them are kept.
    const int first = pieces.size() > kMaxLines ? pieces.size() - kTailPieces : 0;
    QString text;
    for (int i = qMax(0, first); i < pieces.size(); ++i)
        text += pieces[i] + QLatin1Char('\n');
    return text;
}

void CWPageEventLog::showLogFile()
{
    // The loading state and the wait cursor are both undone at the end; nothing in between returns
    // early.
    ORVA::getInstance()->setLoadingState(true, QString());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Shown when no file is found or it cannot be opened; in that case the file-name label keeps
    // its earlier text.
    QString text = QStringLiteral("empty");
    QFileInfo info;
    if (findLogFile(info)) {
        QFile file(info.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            ui->labLogFile->setText(info.fileName());
            QTextStream stream(&file);
            text = tailText(stream.readAll());
            file.close();
        }
    }
    ui->listwEventLog->appendPlainText(text);
    QApplication::restoreOverrideCursor();
    ORVA::getInstance()->setLoadingState(false, QString());
}

void CWPageEventLog::btnRefreshClicked()
{
    showLogFile();
}

bool CWPageEventLog::copyLogFile(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        ZLOG() << "event log copy: cannot read" << source << in.errorString();
        return false;
    }
    // Written beside the target and renamed over it once complete: an older
    // copy is replaced whole, and a copy that fails leaves it as it was.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        ZLOG() << "event log copy: cannot write" << target << out.errorString();
        return false;
    }
    // Copied in 64 KiB pieces so a large log is never held whole in memory.
    constexpr qint64 kChunkBytes = 64 * 1024;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kChunkBytes);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            ZLOG() << "event log copy: cannot read" << source << in.errorString();
            // cancelWriting makes the QSaveFile discard its partial file instead of replacing the
            // target.
            out.cancelWriting();
            return false;
        }
        if (out.write(chunk) != chunk.size()) {
            ZLOG() << "event log copy: cannot write" << target << out.errorString();
            out.cancelWriting();
            return false;
        }
    }
    // commit() is the step that replaces the target; until then the older copy is unchanged.
    if (!out.commit()) {
        ZLOG() << "event log copy: cannot write" << target << out.errorString();
        return false;
    }
    return true;
}

void CWPageEventLog::btnCopyClicked()
{
    if (!ORVA::isSDCardMounted()) {
        ui->labLogFile->setText(QStringLiteral("No SD Card"));
        return;
    }
    QFileInfo info;
    if (!findLogFile(info)) {
        ui->labLogFile->setText(QStringLiteral("No log file"));
        return;
    }
    // The logger's folder on the card is named by the serial number; one
    // that is not a plain name never builds a path.
    const QString serial = ORVA::getSerialNumber();
    QString folder = sdcard::mountPoint();
    // An empty serial copies into <card>/log. An invalid one leaves copied false, so the chain
    // below never creates a folder or writes a file.
    bool copied = serial.isEmpty() || storage::isValidSerialNumber(serial);
    if (!serial.isEmpty())
        folder += QLatin1Char('/') + serial;
    folder += QStringLiteral("/log");
    // QDir::mkdir makes one level only. When the serial folder is missing on the card, the log
    // folder cannot be made and the copy fails.
    copied = copied && (QDir(folder).exists() || QDir().mkdir(folder)) &&
             copyLogFile(info.absoluteFilePath(), folder + QLatin1Char('/') + info.fileName());
    ui->labLogFile->setText(copied ? QStringLiteral("copy completed") : QStringLiteral("copy failed"));
    // The outcome is also recorded in the UI event log.
    uieventlog::write(QStringLiteral("Event log: copy to the SD card %1").arg(copied ? "completed" : "failed"));
}
