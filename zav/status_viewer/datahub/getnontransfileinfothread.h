#pragma once

#include <QString>
#include <QThread>

#include <condition_variable>
#include <cstdint>
#include <mutex>

// Totals of one listing of the data folder.
struct NonTransFileTotals {
    int count = 0;                // regular files directly in the folder (hidden ones not counted)
    std::uint64_t mebibytes = 0;  // their sizes summed in bytes, then divided by 1,048,576 (rounded down)
};

// The not-yet-sent file counter of the collection status page: while it
// runs it lists the data folder (where the car logs wait to be sent) once a
// second and keeps the latest file count and total size.
//
// Lifecycle: startCounting() when the page is entered, stop() when it is
// left (returns at once; the worker wakes and ends), destruction stops and
// joins. A startCounting() while the worker is still in its loop (the page
// came back within the second) keeps that run going; one while the worker is
// already on its way out waits for it to end and starts a new run, so the
// counter always runs while the page is shown and a thread object is never
// started while it runs.
class GetNonTransFileInfoThread : public QThread {
    Q_OBJECT
public:
    explicit GetNonTransFileInfoThread(QObject* parent = nullptr);
    // A folder other than "<application directory>/data" (tests).
    GetNonTransFileInfoThread(const QString& folder, QObject* parent);
    ~GetNonTransFileInfoThread() override;

    // Starts or keeps the worker running at the inherited priority.
    void startCounting();
    // Asks the worker to leave its loop; does not wait.
    void stop();

    int getNonTransCount() const;
    std::uint64_t getNonTransSize() const;  // MiB
    QString folder() const { return m_folder; }

    // One listing: regular files only (symbolic links to files count, hidden
    // files and subfolders do not), unsorted, not recursive. A missing folder
    // lists as empty.
    static NonTransFileTotals countFolder(const QString& folder);

protected:
    void run() override;

private:
    // Standard mutexes, not Qt's: ThreadSanitizer sees them (the Qt library
    // is not instrumented), so the product's own locking can be checked.
    const QString m_folder;
    mutable std::mutex m_valuesMutex;
    int m_count = 0;                // guarded by m_valuesMutex
    std::uint64_t m_mebibytes = 0;  // guarded by m_valuesMutex

    std::mutex m_stateMutex;
    std::condition_variable m_wake;  // stop() wakes the worker's one-second pause
    bool m_stopRequested = false;    // guarded by m_stateMutex
    bool m_inLoop = false;           // guarded by m_stateMutex; a run was started and has not left its loop
};
