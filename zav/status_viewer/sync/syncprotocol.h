#pragma once

#include "sync/syncmessage.h"
#include "sync/syncsessionlog.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QTcpSocket;
class QTimer;

// The viewer's client of the collection server (frames in syncmessage.h).
// Callers queue message ids; the client connects to SYNC/ip and SYNC/port of
// orva.config when needed, sends the request at the head of the queue,
// answers replies that announce more chunks, moves on to the next request
// (on a new connection when the server closed the old one) and closes the
// connection when the queue is empty.
//
// Every queued request is either sent or fails: a connect time-out, a socket
// error, a refused reply stream or a failed write fails every queued request
// (downloadFailed() once, requestFailed(id) for each); a request is queued
// once however often it is asked for; a caller that gives up takes its own
// request back with cancelRequest(). Two downloads:
//   - the vehicle list (DATA_INFO_REQ), written atomically to
//     <app>/vehicleInfo.xml when its last chunk has arrived;
//   - ECU packages (ECU_REPROGRAM_REQ): a gzip tar archive checked against
//     the CRC-32 of its reply, written to <app>/ecuFile.zip and unpacked by
//     the product's archive extractor into <app>/reprogram/tmp/; a package
//     that cannot be stored or unpacked is reported at once
//     (ecuPackageRefused) rather than left to the caller's time-out.
// The CRC-32 only detects transmission faults; the protocol carries no
// authentication, so the extractor treats every archive as hostile. What a
// connection logs is bounded whatever the server sends (SyncSessionLog).
//
// Everything runs on the GUI thread (socket, timer and callers); no member
// needs a lock.
class SyncProtocol : public QObject {
    Q_OBJECT
public:
    struct ModuleEntry {
        QString serial;
        quint8 type = 0;
    };

    // The process-wide client, made on first use.
    static SyncProtocol* getInstance();
    // Tests make their own clients; the product uses getInstance().
    explicit SyncProtocol(QObject* parent = nullptr);
    ~SyncProtocol() override;

    // Queues the request (unless it is queued already) and connects when
    // no connection is up or being made.
    void sendRequest(int msgId);
    void setQuery(const QString& query);
    // The caller no longer waits for its request: it leaves the queue without
    // a signal. When it was in progress, the connection is dropped (a
    // half-answered request cannot be left on it) and the requests behind it
    // go out on a new one.
    void cancelRequest(int msgId);
    // Drops the connection and every queued request, without a signal: all
    // callers have given up (shutdown, tests).
    void closeConnection();
    void registerModule(const ModuleEntry& entry);

    // The connect time-out (30 s; shorter in tests).
    void setConnectTimeout(int ms);
    QList<int> pendingRequests() const { return m_requests; }

    static QString vehicleListPath();
    static QString ecuFilePath();
    static QString ecuUnpackDir();

signals:
    void downloadFinished();
    void downloadFailed();
    // A queued request ended without its reply (emitted after downloadFailed()).
    void requestFailed(int msgId);
    void downloading();
    void recvError(char errCode);
    void ecuReprogDownFinished(int from, int ecuID, bool isRemoved);
    // A complete package that is not announced: the extractor refused its
    // archive or it could not be stored (reason: the extractor's message).
    void ecuPackageRefused(int ecuID, QString reason);
    void noEcuReprogData();
    void reprogramDownFinished();

private slots:
    void onConnectServer();
    void readMessage();
    void connectionClosedByServer();
    void error(QAbstractSocket::SocketError socketError);
    void connectionTimeout();
    void keyExchangeFailed();
    void keyExchanged(char* key);

private:
    // What a handled reply asks for next.
    enum class Next {
        kAskAgain,  // send the head request again (more chunks)
        kEnd,       // the head request is done
        kStop       // the connection was dropped; nothing more to do
    };

    void connectToServer();
    // Drops the connection (how: for the session's closing line); the queue
    // is left as it is.
    void dropConnection(const QString& how);
    // Logs why ("[UI SYNC] " and why), drops the connection and fails every
    // queued request.
    void failAllRequests(const QString& why);
    void resetState();
    void Sync_send();
    void sendDataToServer(const char* data, int len);
    Next Sync_recv(const SyncFrame& frame);
    Next handleDataInfoAck(const SyncFrame& frame);
    Next handleEcuReprogramAck(const SyncFrame& frame);
    void finishEcuPackage(const EcuReprogramAck& ack);
    // Removes the unpacked archive; its line is one of the session's events.
    void removeEcuArchive(const QString& archive);
    bool saveVehicleList();
    void endRequest();
    // The head request failed on a connection that stays usable.
    void failHeadRequest();
    void zeroEcuProgress();
    SyncRequestState requestState(int msgId) const;
    // The log line that names a message ("[UI SYNC] Sync_send DATA_INFO_REQ").
    static QString messageLine(int msgId);

    QTcpSocket* m_socket;      // child of this object
    QTimer* m_connectTimer;    // child of this object
    SyncFrameReader m_reader;  // bytes received and not yet handled
    SyncSessionLog m_log;      // what the connection in use logs
    QString m_query;
    quint8 m_protocol = kSyncInitialProtocol;
    quint16 m_seq = 0;
    quint32 m_headerWord = 0;
    char m_more = kSyncMoreLast;
    QByteArray m_chunks;  // the file being downloaded
    bool m_busy = false;
    QList<int> m_requests;  // head: the request in progress; each id at most once
    QList<ModuleEntry> m_modules;
    SyncEcuPackageProgress m_ecuPackage;  // the package in progress
    quint16 m_lastGoodSeq = 0;            // sequence number after the last package that passed its check
};
