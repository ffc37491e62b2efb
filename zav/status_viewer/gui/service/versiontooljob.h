#pragma once

#include <QObject>
#include <QStringList>

#include <functional>
#include <vector>

class QThread;

// Runs a page's version queries (install tools that may take seconds each)
// one after the other on a worker thread, so the screen never waits for
// them. finished() hands their results, in order, to the owner's thread.
// Deleting the job waits for a running worker; a result not yet delivered is
// then dropped, so a page that owns its job is never called after it is gone.
class VersionToolJob : public QObject {
    Q_OBJECT
public:
    // Runs on the worker thread: it must touch no widget and no page member.
    using Query = std::function<QString()>;

    explicit VersionToolJob(QObject* parent = nullptr);
    ~VersionToolJob() override;

    bool isRunning() const { return m_worker != nullptr; }
    // Starts the queries unless a run is in progress (then returns false).
    bool start(std::vector<Query> queries);

signals:
    void finished(const QStringList& results);

private:
    void workerFinished();

    // m_worker is created and deleted on the owner's thread; the worker
    // writes m_results, which the owner's thread reads only after the
    // worker's finished() signal.
    QThread* m_worker = nullptr;
    QStringList m_results;
};
