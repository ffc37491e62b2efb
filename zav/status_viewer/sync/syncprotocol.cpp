/*
 * Drives the sync protocol over one QTcpSocket, serving a queue of message ids from the head.
 * sendRequest() queues an id and connects when idle, and onConnectServer() or keyExchanged() sends
 * the head through Sync_send(). readMessage() feeds socket bytes to a SyncFrameReader and passes
 * each whole frame to Sync_recv(). Its Next answer either re-sends the head with an updated more
 * flag and sequence, ends the head through endRequest(), or stops after everything has been
 * failed. Vehicle list and ECU package chunks gather in m_chunks and are written under the
 * application directory once complete. Socket errors, the connect timeout, refused lengths and
 * short replies all go to failAllRequests(), which drops the connection and reports every queued
 * id as failed.
 */
#include "sync/syncprotocol.h"

#include "sync/syncsessionlog.h"

#include "ecuReprogram/ecureprogrammanager.h"
#include "engine/policy/policy_info.h"
#include "services/appdir.h"
#include "services/orva.h"
#include "platform/archive_extractor.h"
#include "platform/device_paths.h"
#include "zavControl/zavcontroller.h"

#include <QDebug>
#include <QFile>
#include <QTcpSocket>
#include <QTimer>

#include <zlib.h>

namespace {

constexpr int kConnectTimeoutMs = 30000;
constexpr int kWriteWaitMs = 1000;
constexpr int kEcuSourceServer = 0;

}  // namespace

SyncProtocol* SyncProtocol::getInstance()
{
    // Created on the first call with no parent and shared by every later caller.
    static SyncProtocol* instance = new SyncProtocol(nullptr);
    return instance;
}

SyncProtocol::SyncProtocol(QObject* parent)
    : QObject(parent), m_socket(new QTcpSocket(this)), m_connectTimer(new QTimer(this))
{
    m_connectTimer->setInterval(kConnectTimeoutMs);
    connect(m_socket, &QTcpSocket::connected, this, &SyncProtocol::onConnectServer);
    connect(m_socket, &QTcpSocket::readyRead, this, &SyncProtocol::readMessage);
    connect(m_socket, &QTcpSocket::disconnected, this, &SyncProtocol::connectionClosedByServer);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &SyncProtocol::error);
    connect(m_connectTimer, &QTimer::timeout, this, &SyncProtocol::connectionTimeout);
}

SyncProtocol::~SyncProtocol()
{
    // Disconnecting first keeps abort() from calling back into slots of the object being
    // destroyed.
    m_socket->disconnect(this);
    m_socket->abort();
}

QString SyncProtocol::vehicleListPath()
{
    return zav::viewer::appDir() + QStringLiteral("/vehicleInfo.xml");
}

QString SyncProtocol::ecuFilePath()
{
    return zav::viewer::appDir() + QStringLiteral("/ecuFile.zip");
}

QString SyncProtocol::ecuUnpackDir()
{
    return zav::viewer::appDir() + QStringLiteral("/reprogram/tmp");
}

void SyncProtocol::setConnectTimeout(int ms)
{
    m_connectTimer->setInterval(ms);
}

void SyncProtocol::sendRequest(int msgId)
{
    // One reply serves every caller of the same request.
    if (m_requests.contains(msgId))
        qDebug().noquote() << QStringLiteral("[UI SYNC] request %1 is queued already").arg(msgId);
    else
        m_requests.append(msgId);
    // An open or opening connection picks the new id up once the current head has ended.
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        connectToServer();
}

void SyncProtocol::cancelRequest(int msgId)
{
    const int at = m_requests.indexOf(msgId);
    if (at < 0)
        return;
    m_requests.removeAt(at);
    qDebug().noquote() << QStringLiteral("[UI SYNC] request %1 cancelled").arg(msgId);
    // Only the head has a request on the wire, so a later entry is simply removed.
    if (at > 0)
        return;  // it was still waiting behind the head
    // A reply may already be on its way for the cancelled head, so the stream is dropped and the
    // rest of the queue starts over on a new connection.
    dropConnection(QStringLiteral("request %1 cancelled").arg(msgId));
    resetState();
    // resetState() marks the client busy, so the flag is cleared again because no request is in
    // flight.
    m_busy = false;
    if (!m_requests.isEmpty())
        connectToServer();
}

void SyncProtocol::setQuery(const QString& query)
{
    m_query = query;
}

void SyncProtocol::closeConnection()
{
    if (!m_requests.isEmpty())
        qDebug().noquote() << QStringLiteral("[UI SYNC] %1 queued requests dropped").arg(m_requests.size());
    m_requests.clear();
    dropConnection(QStringLiteral("closed by the client"));
    resetState();
    m_busy = false;
}

void SyncProtocol::dropConnection(const QString& how)
{
    // The closing line first: aborting a connected socket reports it closed.
    m_log.end(how);
    m_connectTimer->stop();
    m_reader.clear();
    m_socket->abort();
}

void SyncProtocol::registerModule(const ModuleEntry& entry)
{
    m_modules.append(entry);
    sendRequest(REGISTER_MODULE_REQ);
}

void SyncProtocol::resetState()
{
    // Busy means a request is in flight. The paths that leave nothing queued clear it afterwards.
    m_busy = true;
    // The protocol byte returns to its initial value until a reply supplies the server's.
    m_protocol = kSyncInitialProtocol;
    m_seq = 0;
    m_more = kSyncMoreLast;
    m_headerWord = 0;
    // Partial vehicle list or ECU package data never carries over into the next request.
    m_chunks.clear();
    m_ecuPackage.reset();
}

void SyncProtocol::connectToServer()
{
    resetState();
    // A new connection starts a new stream: nothing of the old one counts.
    m_reader.clear();
    // An existing or half-open connection is ended with its own closing log line before the new
    // session log begins.
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        m_log.end(QStringLiteral("replaced by a new connection"));
        m_socket->abort();
    }
    m_log.begin();
    // Host and port are read from the settings on every connect, so a change takes effect on the
    // next connection.
    const QString host = ORVA::getSetting(QStringLiteral("SYNC"), OrvaKey::Ip).toString();
    const int port = ORVA::getSetting(QStringLiteral("SYNC"), OrvaKey::Port).toInt();
    m_socket->connectToHost(host, quint16(port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    // If the connection is not up within the interval (30 s by default), connectionTimeout() fails
    // every queued request.
    m_connectTimer->start();
}

void SyncProtocol::onConnectServer()
{
    qDebug().noquote() << "[UI SYNC] connect succeed!!";
    m_connectTimer->stop();
    m_reader.clear();
    // The head request goes out as soon as the connection is up.
    Sync_send();
}

SyncRequestState SyncProtocol::requestState(int msgId) const
{
    SyncRequestState state;
    state.protocol = m_protocol;
    state.more = m_more;
    state.seq = m_seq;
    // The device serial is read for every request, and buildSyncRequest uses its first 11 bytes.
    state.serial = ORVA::getSerialNumber().toStdString();
    if (msgId == DATA_INFO_REQ)
        state.query = m_query.toStdString();
    if (msgId == REGISTER_MODULE_REQ && !m_modules.isEmpty()) {
        state.hasModule = true;
        // Only the oldest queued module is described; the module queue is not shortened here.
        state.moduleSerial = m_modules.first().serial.toStdString();
        state.moduleType = m_modules.first().type;
    }
    if (msgId == ECU_REPROGRAM_REQ) {
        const auto record = PolicyInfo::getInstance()->getRecord();
        // Without a policy record the key is 0; otherwise the key's leading digits are used.
        state.vehicleKey = record ? syncVehicleKeyNumber(record->getVehicleKey()) : 0;
        const qint16 lastId = EcuReprogramManager::getLastFileId(kEcuSourceServer);
        // A negative last file id from the manager is sent as 0xFFFF, meaning no file.
        state.lastFileId = lastId < 0 ? kSyncNoFileId : quint16(lastId);
    }
    return state;
}

void SyncProtocol::Sync_send()
{
    if (m_requests.isEmpty()) {
        dropConnection(QStringLiteral("every request done"));
        m_busy = false;
        return;
    }
    if (m_socket->state() == QAbstractSocket::UnconnectedState) {
        // The server closed the connection after its last reply: the rest
        // of the queue goes out on a new one.
        connectToServer();
        return;
    }
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;  // onConnectServer() sends the head
    const int msgId = m_requests.first();
    // The frame is built from the current m_more and m_seq, so a re-send after kAskAgain asks for
    // the next chunk.
    const std::vector<std::uint8_t> frame = buildSyncRequest(msgId, requestState(msgId));
    sendDataToServer(reinterpret_cast<const char*>(frame.data()), int(frame.size()));
    m_log.requestSent(int(frame.size()));
    m_log.frame([msgId] { return messageLine(msgId); });
    SyncSessionLog::dump(frame.data(), int(frame.size()));
}

void SyncProtocol::sendDataToServer(const char* data, int len)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        qDebug().noquote() << "[UI SYNC] Cannot send data to server. (" << m_socket->state() << ")";
        return;
    }
    // A write error fails every queued request, not just the head.
    if (m_socket->write(data, len) < 0) {
        failAllRequests(QStringLiteral("send error"));
        return;
    }
    // This blocks the event loop for at most one second while the frame is flushed.
    m_socket->waitForBytesWritten(kWriteWaitMs);
}

void SyncProtocol::readMessage()
{
    const QByteArray bytes = m_socket->readAll();
    m_log.bytesRead(bytes.size());
    m_reader.append(bytes.constData(), std::size_t(bytes.size()));
    // Every whole frame of this read is handled; a partial one waits.
    for (;;) {
        SyncFrame frame;
        const SyncFrameReader::Status status = m_reader.next(&frame);
        if (status == SyncFrameReader::Status::kBadLength) {
            // The refused length is read before failAllRequests() clears the reader.
            failAllRequests(QStringLiteral("refused body length : %1").arg(m_reader.pendingBodyLength()));
            return;
        }
        if (status == SyncFrameReader::Status::kNeedMore) {
            // A partial frame is logged with its expected body length only once its header is in.
            if (m_reader.buffered() >= kSyncHeaderBytes)
                m_log.frame([this] {
                    return QStringLiteral("[UI SYNC] recv size :  %1 totalLen :  %2")
                        .arg(m_reader.buffered())
                        .arg(m_reader.pendingBodyLength());
                });
            break;
        }
        m_log.replyHandled();
        const Next next = Sync_recv(frame);
        // On kStop everything has been failed and the reader cleared, so the loop must not touch
        // the buffer again.
        if (next == Next::kStop)
            return;
        if (next == Next::kAskAgain)
            Sync_send();
        else
            endRequest();
        // Ending the last request drops the connection and clears the reader, so no further frame
        // is taken from this buffer.
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
    // The downloading signal fires once per read, and only while a request is still in flight.
    if (m_busy)
        emit downloading();
}

void SyncProtocol::endRequest()
{
    // An empty queue is tolerated; Sync_send() then ends the session.
    if (!m_requests.isEmpty())
        m_requests.removeFirst();
    // Chunks, sequence and more flag are cleared so the next head request starts fresh.
    resetState();
    Sync_send();
}

// A broken stream cannot be resynchronised and an unreachable server serves
// no request: the connection goes and every queued request fails.
void SyncProtocol::failAllRequests(const QString& why)
{
    qDebug().noquote() << QStringLiteral("[UI SYNC] ") + why;
    dropConnection(why);
    // The ids are copied out and the queue cleared before any signal, so a request queued by a
    // slot is not failed with this batch.
    const QList<int> failed = m_requests;
    m_requests.clear();
    m_chunks.clear();
    m_ecuPackage.reset();
    m_busy = false;
    if (failed.isEmpty())
        return;
    for (int msgId : failed)
        qDebug().noquote() << QStringLiteral("[UI SYNC] remove message :: %1").arg(msgId);
    // downloadFailed is emitted once for the batch, then requestFailed once per id in queue order.
    // With an empty queue neither fires.
    emit downloadFailed();
    for (int msgId : failed)
        emit requestFailed(msgId);
}

void SyncProtocol::failHeadRequest()
{
    // The head stays queued; the caller returns kEnd so endRequest() removes it.
    m_busy = false;
    emit downloadFailed();
    if (!m_requests.isEmpty())
        emit requestFailed(m_requests.first());
}

SyncProtocol::Next SyncProtocol::Sync_recv(const SyncFrame& frame)
{
    // The reply's protocol byte is echoed in the following requests for the same head, until
    // resetState() restores the initial value.
    m_protocol = frame.header.protocol;
    // An error letter ends the head request whatever the message id. An empty body skips this
    // check and goes to its handler.
    if (!frame.body.empty() && frame.body[0] >= kSyncResultFirstError) {
        const char letter = char(frame.body[0]);
        qDebug().noquote() << QStringLiteral("[UI SYNC] protocol result %1").arg(QLatin1Char(letter));
        m_log.frame([&frame] { return messageLine(frame.header.msgId); });
        m_ecuPackage.reset();
        emit recvError(letter);
        return Next::kEnd;
    }
    m_log.frame([&frame] { return messageLine(frame.header.msgId); });
    switch (frame.header.msgId) {
    case DATA_INFO_ACK:
        return handleDataInfoAck(frame);
    case REGISTER_MODULE_ACK:
        qDebug().noquote() << "UI SYNC: REGISTER_MODULE_ACK";
        return Next::kEnd;
    case REPROGRAM_ACK:
        qDebug().noquote() << "UI SYNC: REPROGRAM_ACK";
        return Next::kEnd;
    case ECU_REPROGRAM_ACK:
        return handleEcuReprogramAck(frame);
    default:
        qDebug().noquote() << QStringLiteral("[UI SYNC] useless data type received. (%1)").arg(frame.header.msgId);
        // An unexpected id fails only the head request, and the rest of the queue still runs.
        failHeadRequest();
        return Next::kEnd;
    }
}

SyncProtocol::Next SyncProtocol::handleDataInfoAck(const SyncFrame& frame)
{
    DataInfoAck ack;
    if (!parseDataInfoAck(frame.body, &ack)) {
        // A body too short for its fields fails every queued request, not only the head.
        failAllRequests(QStringLiteral("DATA_INFO_ACK too short : %1").arg(frame.body.size()));
        return Next::kStop;
    }
    // With no data, the request ends and nothing is saved.
    if (ack.result == kSyncResultNoData) {
        m_more = kSyncMoreLast;
        m_seq = 0;
        return Next::kEnd;
    }
    m_more = ack.more;
    m_seq = ack.seq;
    // Results from 2 up to 64 end the request without keeping the chunk.
    if (ack.result != kSyncResultData) {
        qDebug().noquote() << QStringLiteral("[UI SYNC] %1(%2): result: %3")
                                  .arg(QLatin1String("SyncProtocol::Sync_recv"))
                                  .arg(__LINE__)
                                  .arg(ack.result);
        return Next::kEnd;
    }
    // The sum is taken in 64 bits so the check itself cannot overflow. The assembled list is
    // capped at 64 MiB.
    if (quint64(m_chunks.size()) + ack.chunkBytes > kSyncMaxVehicleListBytes) {
        failAllRequests(QStringLiteral("vehicle list larger than %1 bytes").arg(kSyncMaxVehicleListBytes));
        return Next::kStop;
    }
    m_chunks.append(reinterpret_cast<const char*>(ack.chunk), int(ack.chunkBytes));
    // When more follows, the same request is sent again carrying the reply's sequence number.
    if (ack.more == kSyncMoreFollows)
        return Next::kAskAgain;
    // A more flag other than '0' or '1' ends the request, and resetState() discards the gathered
    // chunks.
    if (ack.more != kSyncMoreLast)
        return Next::kEnd;
    if (!saveVehicleList()) {
        failHeadRequest();
        return Next::kEnd;
    }
    qDebug().noquote() << "[UI SYNC] VehicleInfo.xml download finished";
    // The query is used up by one successful download.
    m_query.clear();
    m_more = kSyncMoreLast;
    m_seq = 0;
    ZAVController::setInspectionFlag(INSP_CAR_INFO_LIST, true);
    emit downloadFinished();
    m_busy = false;
    // The request ends: the next queued one goes out on this connection,
    // which closes when none is left.
    return Next::kEnd;
}

// The list replaces the old file only once it is complete on disk.
bool SyncProtocol::saveVehicleList()
{
    const QString path = vehicleListPath();
    const bool saved = ORVA::writeFileAtomically(path, m_chunks);
    // The buffer is released whether or not the write succeeds.
    m_chunks.clear();
    if (!saved) {
        qDebug().noquote() << QStringLiteral("[UI SYNC] %1 cannot be written").arg(path);
        return false;
    }
    qDebug().noquote() << QStringLiteral("UI Sync : %1 save file").arg(path);
    return true;
}

SyncProtocol::Next SyncProtocol::handleEcuReprogramAck(const SyncFrame& frame)
{
    EcuReprogramAck ack;
    if (!parseEcuReprogramAck(frame.body, &ack)) {
        failAllRequests(QStringLiteral("ECU_REPROGRAM_ACK too short : %1").arg(frame.body.size()));
        return Next::kStop;
    }
    if (ack.result == kSyncResultNoData) {
        emit noEcuReprogData();
        m_more = kSyncMoreLast;
        m_seq = 0;
        return Next::kEnd;
    }
    m_more = ack.more;
    // This asks for the next sequence number; 65535 wraps to 0.
    m_seq = quint16(ack.seq + 1);
    // The chunk must be as long as its size field says, and the package
    // keeps the total its first chunk announced.
    if (!m_ecuPackage.accept(ack)) {
        failAllRequests(QStringLiteral("ECU_REPROGRAM_ACK refused : chunk %1 of %2, total %3, received %4 of %5")
                            .arg(ack.chunkBytes)
                            .arg(ack.chunkSize)
                            .arg(ack.totalSize)
                            .arg(m_ecuPackage.received())
                            .arg(m_ecuPackage.total()));
        return Next::kStop;
    }
    m_chunks.append(reinterpret_cast<const char*>(ack.chunk), int(ack.chunkBytes));
    // A package may complete before the last reply, in which case the following chunks start a new
    // package.
    if (m_ecuPackage.complete()) {
        finishEcuPackage(ack);
        // After the last reply the sequence counters go back to zero.
        if (ack.more != kSyncMoreFollows)
            zeroEcuProgress();
    } else if (ack.more != kSyncMoreFollows) {
        // The stream ended before the package was complete. Its counters are dropped here, and
        // resetState() in endRequest() clears its bytes.
        zeroEcuProgress();
    }
    return ack.more == kSyncMoreFollows ? Next::kAskAgain : Next::kEnd;
}

void SyncProtocol::finishEcuPackage(const EcuReprogramAck& ack)
{
    // The tracker is reset first, so every exit path leaves it ready for the next package.
    m_ecuPackage.reset();
    const QByteArray package = m_chunks;
    m_chunks.clear();
    // A removed file needs no content, so no CRC is checked and nothing is written.
    if (ack.removed) {
        emit ecuReprogDownFinished(kEcuSourceServer, ack.fileId, true);
        return;
    }
    // zlib crc32, seeded with 0, runs over the whole package and is compared with the CRC field of
    // the reply that completed it.
    const quint32 crc = quint32(crc32(0L, reinterpret_cast<const Bytef*>(package.constData()), uInt(package.size())));
    if (crc != ack.crc) {
        m_log.event(QStringLiteral("[UI SYNC] ECU_REPROGRAM_ACK : CRC Failed"));
        // On a CRC mismatch the sequence rolls back to the last package that got through, and any
        // further request asks from there with more '0'.
        m_more = kSyncMoreLast;
        m_seq = m_lastGoodSeq;
        return;
    }
    const QString archive = ecuFilePath();
    if (!ORVA::writeFileAtomically(archive, package)) {
        m_log.event(QStringLiteral("[UI SYNC] file open failed. : %1").arg(archive));
        emit ecuPackageRefused(ack.fileId, QStringLiteral("cannot create %1").arg(archive));
    } else {
        // The archive is written in full first, then unpacked into the reprogram tmp directory.
        const auto result = zav::platform::extractTarGz(archive.toStdString(), ecuUnpackDir().toStdString());
        if (!result.ok) {
            m_log.event(
                QStringLiteral("[UI SYNC] tar failed : %1 (%2)").arg(archive, QString::fromStdString(result.error)));
            emit ecuPackageRefused(ack.fileId, QString::fromStdString(result.error));
        } else {
            ZAVController::setInspectionFlag(INSP_RECEIVED_ECU_BINARY, true);
            emit ecuReprogDownFinished(kEcuSourceServer, ack.fileId, false);
        }
        // The archive is removed whether or not unpacking worked.
        removeEcuArchive(archive);
    }
    // This is reached after a write failure as well as after unpacking, so the recorded sequence
    // advances in both cases.
    m_lastGoodSeq = m_seq;
}

// One line per package, within the session's budget: a session may bring
// 65,535 packages, and ORVA::removeFile logs every call.
void SyncProtocol::removeEcuArchive(const QString& archive)
{
    m_log.event(QStringLiteral("remove file : %1").arg(archive));
    if (!QFile::remove(archive))
        m_log.event(QStringLiteral("[UI SYNC] remove file failed : %1").arg(archive));
}

void SyncProtocol::zeroEcuProgress()
{
    // Runs after the last reply, whether or not the package completed.
    m_ecuPackage.reset();
    m_lastGoodSeq = 0;
    m_more = kSyncMoreLast;
    m_seq = 0;
}

void SyncProtocol::connectionClosedByServer()
{
    // The client's own close has ended the session already (dropConnection).
    if (!m_log.active())
        return;
    // Requests still queued are not failed here; the next Sync_send() reconnects for them.
    qDebug().noquote() << "[UI SYNC] connection closed by server.";
    m_log.end(QStringLiteral("closed by the server"));
}

void SyncProtocol::error(QAbstractSocket::SocketError socketError)
{
    if (socketError == QAbstractSocket::RemoteHostClosedError && m_log.active())
        qDebug().noquote() << "[UI SYNC] connection closed by server.";
    // Every socket error fails the whole queue, including the server's remote close.
    failAllRequests(QStringLiteral("socket error : %1").arg(int(socketError)));
}

void SyncProtocol::connectionTimeout()
{
    // The timer can still fire after the connection is up if it was not stopped, and a live
    // connection is kept.
    if (m_socket->state() == QAbstractSocket::ConnectedState) {
        m_connectTimer->stop();
        return;
    }
    failAllRequests(QStringLiteral("connect failed"));
}

void SyncProtocol::keyExchangeFailed()
{
    failAllRequests(QStringLiteral("keyExchangeFailed"));
}

void SyncProtocol::keyExchanged(char* key)
{
    Q_UNUSED(key);
    qDebug().noquote() << "[UI SYNC] keyExchanged";
    // The key is not used, and the head request goes out as after a plain connect.
    Sync_send();
}

QString SyncProtocol::messageLine(int msgId)
{
    // Requests have odd ids (11, 13, 15, 17) and replies even ones.
    const bool request = msgId % 2 == 1;
    const char* name = syncMessageName(msgId);
    // An id syncMessageName() does not know, such as 19, gives a generic line.
    if (*name == '\0')
        return QStringLiteral("[UI SYNC] unknown message");
    return QStringLiteral("[UI SYNC] %1 %2")
        .arg(QLatin1String(request ? "Sync_send" : "Sync_recv"), QLatin1String(name));
}
