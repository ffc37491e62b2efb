/*
 * Keeps one sync session's log within bounds. Frame and event lines pass through take() against
 * their own budgets and are printed only while those last. Counters gather requests, bytes, reads
 * and replies, and end() writes them once as the closing summary.
 */
#include "sync/syncsessionlog.h"

#include "engine/core/platform_layer.h"

#include <QDebug>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcSyncDump, "zav.sync.dump", QtInfoMsg)

}  // namespace

// Assigning a default-constructed log zeroes every counter and budget of the previous session in
// one step; only then is the session marked open.
void SyncSessionLog::begin()
{
    *this = SyncSessionLog();
    m_active = true;
}

// Once a budget is spent, each further line is only counted as left out; e.g. with kEventLines 8
// the ninth event returns false and linesLeftOut becomes 1.
bool SyncSessionLog::take(int* used, int budget)
{
    if (*used >= budget) {
        ++m_linesLeftOut;
        return false;
    }
    ++*used;
    return true;
}

void SyncSessionLog::print(const QString& line)
{
    qDebug().noquote() << line;
}

void SyncSessionLog::event(const QString& line)
{
    if (take(&m_eventLines, kEventLines))
        print(line);
}

// A negative size adds no bytes but still counts as a request.
void SyncSessionLog::requestSent(int bytes)
{
    ++m_requests;
    m_requestBytes += quint64(qMax(bytes, 0));
}

void SyncSessionLog::bytesRead(int bytes)
{
    ++m_reads;
    m_bytesRead += quint64(qMax(bytes, 0));
}

QString SyncSessionLog::summary(const QString& how) const
{
    return QStringLiteral(
               "[UI SYNC] session ended (%1): %2 requests sent (%3 bytes), %4 replies handled, "
               "%5 bytes received in %6 reads, %7 lines left out")
        .arg(how)
        .arg(m_requests)
        .arg(m_requestBytes)
        .arg(m_replies)
        .arg(m_bytesRead)
        .arg(m_reads)
        .arg(m_linesLeftOut);
}

// Clearing m_active first makes a second end() for the same session write nothing.
void SyncSessionLog::end(const QString& how)
{
    if (!m_active)
        return;
    m_active = false;
    qDebug().noquote() << summary(how);
}

// Returns before formatting when the category is off, so normal runs pay nothing per frame.
void SyncSessionLog::dump(const void* data, int size)
{
    if (!lcSyncDump().isDebugEnabled())
        return;
    char text[1024];
    const int used = util_formatHexDump(data, size, text, int(sizeof text));
    // The formatter's trailing newline is cut because the logger ends the line itself.
    if (used > 0 && text[used - 1] == '\n')
        text[used - 1] = '\0';  // the log adds the line's end
    QMessageLogger(__FILE__, __LINE__, Q_FUNC_INFO).debug(lcSyncDump()).noquote() << text;
}
