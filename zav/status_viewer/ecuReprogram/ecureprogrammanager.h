#pragma once

#include "ecuReprogram/reprograminfo.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <functional>

class QThread;
class QTimer;
class SyncProtocol;
struct UnpackedArchive;

// The ECU reprogramming manager: the package store and the run control.
//
// Store. Packages live below <app>/reprogram/:
//   tmp/                   unpacking area of server downloads
//   .import-XXXXXX/        one media import's archive while it is unpacked
//                          and checked (beside tmp/, which a download
//                          replaces whole); removed after
//   result/                run result records, <yyyyMMdd_hhmmss>_ECU.res
//   server/<id>/  sd/<id>/  pc/<id>/   one package each
// A package folder holds the package's files, reprogram_policy.xml, and after
// runs history.log, the engine's <menuId>.log and possibly a result/ folder
// that the result writer collects. File ids are signed 16-bit numbers, the
// folder name in decimal; ids of one source are independent of the others.
//
// Runs. Requests wait in a queue; the one-second tick sends the head to the
// engine (MSG_ECU_MENU "<package folder> <menu id>"), follows the engine's
// ECU_REPROG_STATUS_s in the status block, and at state 9 (complete) or 4
// (error) tells the engine to stop (0xFE), appends the history line and
// writes the result record. A cancel sends 0xFF. While a function menu runs,
// the CCP/XCP, J1979 and diagnostic applications that were running are
// paused and started again afterwards. A request the engine would refuse
// (a folder outside the store or too long for its field, a menu id that is
// not a decimal number) ends at once as a failure "Not started : <why>".
//
// AutoStart codes of function menus (area menus never start by themselves):
//   code      on arrival   at start-up   result record
//   0         no           no            -
//   1         yes          no            yes
//   2         yes          yes           yes
//   3         yes          yes           no
//   4         no           yes           yes
//   5         no           yes           no
//   other     yes          yes           yes
//
// Everything runs on the GUI thread (timer, sync client signals, page calls),
// except the unpacking of startImport()'s archives, which a thread of its own
// does on copies handed to it; no member needs a lock. The status block is
// read without a lock while the engine writes it.
class EcuReprogramManager : public QObject {
    Q_OBJECT
public:
    // Package sources (same numbers as ReprogSource).
    enum Source { kSourceServer = REPROG_SOURCE_SERVER, kSourceSd = REPROG_SOURCE_SD, kSourcePc = REPROG_SOURCE_PC };
    // Run states.
    enum RunState { kStateIdle = 0, kStateRunning = 1 };
    // Results of the run conditions.
    enum Condition { kConditionMet = 0, kConditionNotMet = 1, kConditionOff = 2 };

    // The removable devices the page imports from, in this order.
    static QStringList removableDevices();

    explicit EcuReprogramManager(QObject* parent = nullptr);
    ~EcuReprogramManager() override;

    // --- Store ---------------------------------------------------------------
    // Creates the store's folders, resets the run state and switches both
    // run-condition checks on (the constructor calls it).
    void initialize();
    // Starts the one-second tick, connects the sync client (the process-wide
    // one unless setSyncClient() named another) and loads all packages with
    // the start-up AutoStart rules. The page calls it once, after connecting
    // itself to the signals.
    void start();
    // Stops the tick and disconnects the sync client.
    void stop();

    QMap<QString, ReprogInfo>& reprogInfoMap() { return m_reprogInfoMap; }
    // Rereads every package of every source; emits reprogInfoUpdated().
    void loadAllReprogInfo();
    // Reads one package folder into the map and queues its automatic runs.
    // False (logged, map unchanged) when the descriptor is missing or refused.
    bool setReprogInfoItem(QString fileId, int source);
    // The largest file id of a source that fits the signed 16-bit id; -1
    // when there is none. The sync client reports it to the server.
    static qint16 getLastFileId(int sourceIndex);
    // Imports the *.zip files of /media/<device>/ecu_reprogram/ for each
    // listed device, in list order, each device's files by name. Each zip
    // gets the next free sd id (used up also when the zip is refused), is
    // unpacked in process into a private folder (only regular files with
    // safe names, size-capped; see platform/archive_extractor.h) and its
    // top-level files become the package. An archive whose files equal those
    // of a package the source holds already is not stored a second time.
    // What happened to each archive is in lastImport(); nothing is toasted.
    // Emits reprogInfoUpdated() once. Runs to its end on the calling thread;
    // always false: the page does not use the result.
    bool copyReprogData(QStringList& devices, int source);
    // The same import with the unpacking and checking on a thread of its
    // own, so the screen goes on while a card full of archives is read:
    // each archive's package is placed and listed here as it is done, then
    // importProgress(done, total) follows; at the end reprogInfoUpdated()
    // and importFinished() once. importProgress(0, total) comes before this
    // returns. False (nothing started) while an import runs.
    bool startImport(const QStringList& devices, int source);
    bool isImporting() const { return m_importThread != nullptr; }
    // One archive that was not imported, and why (for the user).
    struct RefusedArchive {
        QString file;  // the zip file's name
        QString reason;
    };
    // What the last import did.
    struct ImportSummary {
        int found = 0;  // zip files looked at
        int imported = 0;
        QStringList alreadyStored;  // names of the packages an archive repeated
        QList<RefusedArchive> refused;
    };
    const ImportSummary& lastImport() const { return m_lastImport; }
    // Why an archive or a downloaded package was refused, in the user's
    // language, from the extractor's message (the entry it names is kept).
    static QString refusalReason(const QString& extractorError);
    // Moves the plain top-level files unpacked in tmp/ into the package
    // folder of (source, fileId), replacing an earlier package there; what
    // is left in tmp/ is removed. Changes no file's content. False when the
    // package is queued or running (nothing is touched) or on a move error.
    bool encryptEcuReprogFiles(int source, short fileId);
    // Deletes one package (map entry and folder); emits reprogInfoUpdated().
    // A queued request of the package is dropped; a running one is
    // cancelled first.
    void delReprogData(const QString& key);
    // Drops every server package (the vehicle changed): cancels a running
    // server run, drops queued server requests, deletes the packages.
    void clearServerReprogData();
    // Asks the server for new packages (ECU_REPROGRAM_REQ) / takes the
    // request back when the page gives up waiting. When the request fails
    // without a reply, ecuDownloadFailed() ends the wait.
    void requestEcuReprogData();
    void closeServerConnection();
    static bool isServerReprogData(const QString& key);
    // <app>/reprogram/<key>
    static QString getReprogFolderPath(const QString& key);
    // <app>/reprogram
    static QString storeRoot();

    // --- Runs ----------------------------------------------------------------
    // Appends a request to the queue (no checks; the page checks the run
    // conditions first).
    void addReprogRequest(QString path, int menuId, int type, bool saveResult);
    int getState() const { return m_runState; }
    // The running request, or the last one run (empty before the first).
    ReprogRequest& currentRequest() { return m_currentRequest; }
    // True while a run of exactly this package and menu is in progress.
    bool isRunning(const QString& path, int menuId) const;
    // True when the package is running or waits in the queue.
    bool isPackageBusy(const QString& key) const;
    const QList<ReprogRequest>& queuedRequests() const { return m_requestQueue; }

    void runReprogram();
    void checkReprogState();
    void stopReprogram(bool succeed, QString errMsg);
    // Ends the running run at the user's request; nothing when idle.
    void cancelReprogram();
    void sendReprogStop(bool cancel);
    void updateReprogResult(bool succeed, const QString& errMsg);
    QString getCurrentReprogFolder() const;
    void stopMeasurementApps();
    void restartMeasurementApps();

    // Run conditions: kConditionMet, kConditionNotMet or kConditionOff.
    // The B+ voltage (rounded down to 0.1 V) goes to *voltage when given,
    // also while the check is off.
    int checkBPlusVoltage(double* voltage);
    int checkIgnition();
    void toggleIgnCheck();
    void toggleBPlusCheck();
    // True when every switched-on check is met (B+ first).
    bool checkPreconditions();

    // A run whose engine record shows no change for this long ends as a
    // failure with the message "Time-out" (default 300 s).
    void setRunTimeoutSeconds(int seconds) { m_runTimeoutSeconds = seconds; }

    // --- Seams (tests) -------------------------------------------------------
    // The sync client to connect in start(); the process-wide one when null.
    void setSyncClient(SyncProtocol* client) { m_syncClient = client; }
    // Where engine commands and toasts go; by default the command link and
    // the services' toast.
    using EngineSender = std::function<void(quint8 type, const QByteArray& payload)>;
    using ToastSink = std::function<void(const QString& text)>;
    void setEngineSender(EngineSender sender) { m_engineSender = std::move(sender); }
    void setToastSink(ToastSink sink) { m_toastSink = std::move(sink); }
    // Called on the import thread before each archive of startImport() is
    // unpacked (a test holds the import there); none by default.
    using ImportGate = std::function<void(const QString& zipPath)>;
    void setImportGate(ImportGate gate) { m_importGate = std::move(gate); }

public slots:
    // The one-second tick: start or poll a run, then the PC pickup.
    void udpateState();
    // Sync client: a package was downloaded and unpacked into tmp/, or the
    // server withdrew one (isRemoved).
    void ecuReprogDataDownloaded(int from, int ecufileID, bool isRemoved);
    void noEcuReprogData();
    void recvError(char errCode);
    // The sync client's request failed without a reply: ecuDownloadFailed()
    // when it was the package request and still open.
    void syncRequestFailed(int msgId);
    // The sync client refused a downloaded package (its archive could not
    // be unpacked safely): a toast with the reason, and the wait ends.
    void ecuPackageRefused(int ecufileID, QString reason);

signals:
    // The package map changed.
    void reprogInfoUpdated();
    // The server request ended without a package.
    void noEcuReprogramData();
    // The server request failed on its connection (no server, refused,
    // broken off).
    void ecuDownloadFailed();
    // An import of startImport(): archives done of the total.
    void importProgress(int done, int total);
    // The import of startImport() has ended; lastImport() says how.
    void importFinished();
    // A request was sent to the engine (the request's type).
    void reprogramStarted(int type);
    // Every tick of a run, also the one that ends it: elapsed seconds before
    // this tick, total KB, done KB, EN_APP_STATE code, the engine's message.
    void notifyReprogramState(int elapsedTime, int totSize, int curSize, int msg1, QString msg2);
    // The engine reported state 9 (true) or 4 (false), or the run timed out.
    void reprogramStopped(bool succeed, QString errMsg);
    // After a cancel.
    void reprogramCanceled();

private:
    void createFolders();
    void queueAutomaticRuns(const QString& key, const ReprogInfo& info);
    // The id for the next import after previousId: the next one up that is
    // free, past 32767 the lowest free one; -1 when every id is taken.
    int nextFreeFileId(int source, int previousId);
    // Unpacks one archive into a private folder below root and checks it;
    // any thread.
    static UnpackedArchive unpackArchive(const QString& zipPath, const QString& root);
    // The zip files of the devices, in import order.
    static QStringList importArchives(const QStringList& devices);
    // Places one unpacked archive (or records its refusal) under the next
    // free id after *previousId; the import's summary counts it.
    void takeArchive(const UnpackedArchive& archive, int source, int* previousId);
    void takeImportedArchive(const UnpackedArchive& archive);
    void finishImport();
    // Why the package unpacked in folder cannot be listed (no readable
    // descriptor at its top level), for the user; empty when it can. Any
    // thread.
    static QString descriptorProblem(const QString& folder);
    // Moves the plain top-level files of fromFolder into the package folder,
    // replacing an earlier package in one rename.
    bool placePackage(const QString& fromFolder, int source, short fileId);
    void pickUpPcPackage();
    void dropQueuedRequests(const std::function<bool(const ReprogRequest&)>& matches);
    bool appendHistoryLine(bool succeed, const QString& message);
    // The key of another package of the source whose files equal those of
    // package `key` (run records aside), or an empty text.
    QString findSamePackage(int source, const QString& key) const;
    // Stops (or, for a time-out, cancels) the engine's run and records it.
    void endRun(bool succeed, const QString& message, bool cancelEngine);
    // Records the current request as failed before anything reached the
    // engine: history line, result record, reprogramStopped(false, message);
    // no reprogramStarted, the run state stays idle.
    void failUnstartedRun(const QString& message);
    void sendToEngine(quint8 type, const QByteArray& payload);
    void toast(const QString& text);

    QTimer* m_timer = nullptr;                  // child of this object; made by start()
    QMap<QString, ReprogInfo> m_reprogInfoMap;  // by package key
    QList<ReprogRequest> m_requestQueue;        // first in, first out
    ReprogRequest m_currentRequest;
    int m_runState = kStateIdle;
    QDateTime m_startTime;
    int m_elapsedTime = 0;
    bool m_startingUp = true;  // from construction until start() has loaded the packages
    bool m_checkIgn = true;
    bool m_checkBPlus = true;
    bool m_stoppedCcp = false;
    bool m_stoppedJ1979 = false;
    bool m_stoppedDiag = false;

    // Run supervision: the engine record as it was when the run started
    // (a terminal state counts only once the record has changed since), and
    // the polls since the record last changed.
    QByteArray m_startRecord;
    QByteArray m_lastRecord;
    bool m_freshState = false;
    int m_pollsUnchanged = 0;
    int m_runTimeoutSeconds = 300;

    ImportSummary m_lastImport;
    // The import of startImport(): the thread that unpacks its archives one
    // by one and hands each to this object's thread (queued), and what this
    // thread keeps of it. The thread reads only its own copies and
    // m_importCancelled; it is waited for before this object goes.
    QThread* m_importThread = nullptr;           // GUI thread; owned
    std::atomic<bool> m_importCancelled{false};  // set by the GUI thread, read by the import thread
    int m_importSource = 0;                      // GUI thread
    int m_importPreviousId = -1;                 // GUI thread
    int m_importTotal = 0;                       // GUI thread
    bool m_serverRequestOpen = false;            // requestEcuReprogData() until its outcome

    SyncProtocol* m_syncClient = nullptr;
    QList<QMetaObject::Connection> m_syncConnections;
    EngineSender m_engineSender;
    ToastSink m_toastSink;
    ImportGate m_importGate;  // copied for each import thread
};
