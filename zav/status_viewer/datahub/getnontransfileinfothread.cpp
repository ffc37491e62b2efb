#include "getnontransfileinfothread.h"

#include "platform/device_paths.h"
#include "services/viewerlog.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>

namespace {

constexpr std::chrono::milliseconds kPassInterval{1000};
constexpr std::uint64_t kBytesPerMebibyte = 1048576;

QString defaultDataFolder()
{
    return QString::fromStdString(zav::platform::DevicePaths::appDir()) + QStringLiteral("/data");
}

}  // namespace

GetNonTransFileInfoThread::GetNonTransFileInfoThread(QObject* parent)
    : GetNonTransFileInfoThread(defaultDataFolder(), parent)
{}

GetNonTransFileInfoThread::GetNonTransFileInfoThread(const QString& folder, QObject* parent)
    : QThread(parent), m_folder(folder)
{}

GetNonTransFileInfoThread::~GetNonTransFileInfoThread()
{
    stop();
    wait();
    // The worker's last unlock of the state mutex comes before this lock:
    // the members it touched are this thread's from here on.
    const std::lock_guard<std::mutex> joined(m_stateMutex);
}

void GetNonTransFileInfoThread::startCounting()
{
    {
        const std::lock_guard<std::mutex> lock(m_stateMutex);
        m_stopRequested = false;
        if (m_inLoop)
            return;       // the running worker sees the cleared request and carries on
        m_inLoop = true;  // from here until the new run leaves its loop
    }
    wait();  // a run that has already left its loop ends at once
    start(QThread::InheritPriority);
}

void GetNonTransFileInfoThread::stop()
{
    const std::lock_guard<std::mutex> lock(m_stateMutex);
    m_stopRequested = true;
    m_wake.notify_all();
}

int GetNonTransFileInfoThread::getNonTransCount() const
{
    const std::lock_guard<std::mutex> lock(m_valuesMutex);
    return m_count;
}

std::uint64_t GetNonTransFileInfoThread::getNonTransSize() const
{
    const std::lock_guard<std::mutex> lock(m_valuesMutex);
    return m_mebibytes;
}

NonTransFileTotals GetNonTransFileInfoThread::countFolder(const QString& folder)
{
    NonTransFileTotals totals;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    std::uint64_t bytes = 0;
    for (const QFileInfo& file : files)
        bytes += std::uint64_t(qMax<qint64>(0, file.size()));
    totals.count = files.size();
    totals.mebibytes = bytes / kBytesPerMebibyte;
    return totals;
}

void GetNonTransFileInfoThread::run()
{
    if (!QDir(m_folder).exists())
        ZLOG() << "Data path is not exist";
    std::unique_lock<std::mutex> state(m_stateMutex);
    while (!m_stopRequested) {
        state.unlock();
        const NonTransFileTotals totals = countFolder(m_folder);
        {
            const std::lock_guard<std::mutex> lock(m_valuesMutex);
            m_count = totals.count;
            m_mebibytes = totals.mebibytes;
        }
        state.lock();
        if (!m_stopRequested)
            m_wake.wait_for(state, kPassInterval);
    }
    m_inLoop = false;
}
