/*
 * Runs the queries in order on a thread made by QThread::create and collects their strings. It
 * then emits finished() from workerFinished, once the thread's finished signal is handled on the
 * owner's thread.
 */
#include "gui/service/versiontooljob.h"

#include <QThread>

VersionToolJob::VersionToolJob(QObject* parent) : QObject(parent) {}

VersionToolJob::~VersionToolJob()
{
    if (m_worker) {
        // Waiting first keeps the worker's lambda, which captures this, from writing m_results
        // after the job is deleted.
        m_worker->wait();
        delete m_worker;
    }
}

bool VersionToolJob::start(std::vector<Query> queries)
{
    if (m_worker)
        return false;
    m_results.clear();
    m_worker = QThread::create([this, queries = std::move(queries)] {
        for (const Query& query : queries)
            m_results << query();
    });
    connect(m_worker, &QThread::finished, this, &VersionToolJob::workerFinished);
    m_worker->start();
    return true;
}

void VersionToolJob::workerFinished()
{
    if (!m_worker)
        return;
    m_worker->wait();
    m_worker->deleteLater();
    m_worker = nullptr;
    emit finished(m_results);
}
