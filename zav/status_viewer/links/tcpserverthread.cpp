/*
 * Reads one live-data connection in its own thread and turns its records into hub updates and raw
 * CAN frames. run() adopts the descriptor into a stack QTcpSocket, whose readyRead drives
 * readRead() and processBytes(); processBytes() feeds the frame splitter, which calls
 * handleFrame() per record. Signal and power values, and raw frames, are collected for the whole
 * read and handed over at its end: values to the hub in one call, frames to the shared relay under
 * one lock. J1979 answers are reassembled across CAN frames in m_j1979, which also remembers the
 * last request's service so only answers to it are decoded. The clock and byte counter must be set
 * before start(), since run() reads them from the reader thread.
 */
#include "tcpserverthread.h"

#include "datahub/datamanager.h"
#include "datahub/obd2pidtable.h"
#include "services/viewerlog.h"
#include "zavControl/zavcontroller.h"

#include <QDateTime>
#include <QDebug>

#include <cstring>

namespace {

using namespace zav::visual;

// Standard OBD-II functional request and first ECU response identifiers, and ISO 15765-2 frame
// control bytes: a first frame, then consecutive frames numbered 0x21..0x2F and wrapping to 0x20.
constexpr quint32 kJ1979RequestId = 0x7DF;
constexpr quint32 kJ1979ResponseId = 0x7E8;
constexpr quint8 kFirstFrame = 0x10;
constexpr quint8 kFirstSequence = 0x21;
constexpr quint8 kLastSequence = 0x2F;
constexpr quint8 kWrappedSequence = 0x20;

// Whether an answer is a supported-PID bitmap: PID 00, 20 or 40 of service
// 01 or 02.
bool isSupportedPidBitmap(const J1979Answer& answer)
{
    return (answer.service == kJ1979ServiceCurrentData || answer.service == kJ1979ServiceFreezeFrame) &&
           answer.pid % kJ1979SupportedPidsStep == 0 && answer.pid <= kJ1979LastSupportedPids;
}

}  // namespace

// A null hub falls back to the DataManager singleton, and the default clock is wall time in
// milliseconds.
TcpServerThread::TcpServerThread(qintptr descriptor, QObject* parent, DataManager* hub,
                                 std::shared_ptr<RawCanRelay> relay)
    : QThread(parent), m_descriptor(descriptor), m_hub(hub ? hub : DataManager::getInstance()),
      m_relay(std::move(relay)), m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    registerRawCanDataType();
}

TcpServerThread::~TcpServerThread()
{
    // Stops the event loop and waits, so no member is destroyed while run() still uses it.
    quit();
    wait();
    // This acquire load pairs with EndMark's release store, so everything run() wrote is visible
    // to the destroying thread.
    m_runEnded.load(std::memory_order_acquire);
}

void TcpServerThread::run()
{
    // Its destructor marks the end of run() on every return path, including the early one after a
    // failed setSocketDescriptor().
    struct EndMark {
        std::atomic<bool>& ended;
        ~EndMark() { ended.store(true, std::memory_order_release); }
    } endMark{m_runEnded};
    qDebug().noquote() << QString::number(m_descriptor) + QStringLiteral(" Starting thread");
    // The socket lives on this thread's stack so it belongs to the reader thread; m_socket points
    // to it only while run() lasts.
    QTcpSocket socket;
    m_socket = &socket;
    // Any partial record from an earlier run is thrown away before new bytes arrive.
    m_splitter.reset();
    if (!socket.setSocketDescriptor(m_descriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        emit error(socket.error());
        m_socket = nullptr;
        return;
    }
    // Direct connections are needed because this QThread object lives in the thread that created
    // it; an automatic connection would run the slots there instead of beside the socket.
    connect(&socket, &QTcpSocket::readyRead, this, &TcpServerThread::readRead, Qt::DirectConnection);
    connect(&socket, &QTcpSocket::disconnected, this, &TcpServerThread::disconnected, Qt::DirectConnection);
    qDebug().noquote() << QString::number(m_descriptor) + QStringLiteral(" Client connected");
    // Runs until disconnected() calls exit(0) or the owner calls quit().
    exec();
    // Detached before the socket goes out of scope, so no slot sees m_socket after it is cleared.
    socket.disconnect(this);
    m_socket = nullptr;
}

void TcpServerThread::disconnected()
{
    qDebug().noquote() << QString::number(m_descriptor) + QStringLiteral(" Disconnected");
    exit(0);
}

void TcpServerThread::readRead()
{
    if (m_socket == nullptr)
        return;
    // Everything the socket holds, in one buffer reused between reads.
    const qint64 available = m_socket->bytesAvailable();
    if (available <= 0)
        return;
    // The buffer keeps its capacity between reads, so steady traffic does not reallocate each
    // time.
    m_readBuffer.resize(static_cast<int>(available));
    const qint64 got = m_socket->read(m_readBuffer.data(), available);
    if (got <= 0)
        return;
    // Bytes are counted only after processing, and only what read() actually returned.
    processBytes(m_readBuffer.constData(), got);
    if (m_bytesHandled)
        m_bytesHandled->fetch_add(static_cast<quint64>(got));
}

void TcpServerThread::processBytes(const char* data, qint64 size)
{
    if (data == nullptr || size <= 0)
        return;
    // While set, pushRaw() collects frames instead of locking the relay once per frame.
    m_collecting = true;
    m_splitter.feed(reinterpret_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size),
                    [this](const Frame& frame) { handleFrame(frame); });
    m_collecting = false;
    // One hub call and one relay lock per read, however many records it held.
    flushPending();
}

void TcpServerThread::flushPending()
{
    if (!m_pendingValues.empty()) {
        m_hub->takeEngineValues(m_pendingValues);
        m_pendingValues.clear();
    }
    if (!m_pendingRaw.empty())
        m_relay->pushAll(&m_pendingRaw);
}

void TcpServerThread::pushRaw(RawCanRelay::Path path, RawCanData frame)
{
    // Outside a read, as with a frame sent from elsewhere, the frame goes to the relay at once.
    if (m_collecting) {
        m_pendingRaw.push_back(RawCanRelay::Item{path, std::move(frame)});
        return;
    }
    m_relay->push(path, std::move(frame));
}

void TcpServerThread::reportBadRecord(quint8 type, RecordError error)
{
    // The count includes this record, so the first bad record logs as 1.
    const quint64 count = m_badRecords.fetch_add(1) + 1;
    const zav::platform::LogLimiter::Verdict line = m_badRecordLines.note();
    if (!line.log)
        return;
    // The limiter's suffix is trimmed because the log stream adds its own spaces.
    const QString more = QString::fromStdString(line.suffix()).trimmed();
    if (error == RecordError::DataTooLong) {
        ZLOG() << "dlc 8 up"
               << "type" << type << "bad records" << count << more;
    } else {
        ZLOG() << "live-data record type" << type << "dropped:" << recordErrorName(error) << "bad records" << count
               << more;
    }
}

void TcpServerThread::handleFrame(const Frame& frame)
{
    const std::uint8_t* payload = frame.payload;
    const std::size_t length = frame.length;
    // Signal and power values wait for the end of the read, the extremes
    // with their values, and go to the hub as one change: no reader of the
    // hub sees half a read. Anything else that may touch the hub sees them
    // first, in the order they came.
    if (frame.type != VISUAL_SIGNAL_VALUE && frame.type != VISUAL_PWR_SIGNAL_VALUE && frame.type != VISUAL_CAN_FRAME &&
        frame.type != VISUAL_CAN_RXTX_FRAME && !m_pendingValues.empty()) {
        m_hub->takeEngineValues(m_pendingValues);
        m_pendingValues.clear();
    }
    switch (frame.type) {
    case VISUAL_CAN_FRAME:
    case VISUAL_J1979_FRAME:
    case VISUAL_CCP_FRAME:
    case VISUAL_CAN_RXTX_FRAME: {
        CanRecord record;
        // Each record type has its own data length limit; a longer record is reported and skipped.
        const RecordError error = decodeCanRecord(payload, length, maxCanDataBytes(frame.type), &record);
        if (error != RecordError::None) {
            reportBadRecord(frame.type, error);
            return;
        }
        if (frame.type == VISUAL_CAN_RXTX_FRAME) {
            // RX/TX frames go only to the CAN test page and are not decoded here.
            emitCAN_RXTX(record.channel, record.length, record.id, record.data);
            return;
        }
        emitLowData(record.length, record.id, record.data);
        if (frame.type == VISUAL_J1979_FRAME) {
            handleJ1979(record);
        } else if (frame.type == VISUAL_CCP_FRAME && record.length >= 1) {
            m_hub->decodeCCPData(record.id, record.data[0], record.data + 1, record.length - 1);
        }
        return;
    }
    case VISUAL_SIGNAL_VALUE: {
        SignalValue value;
        const RecordError error = decodeSignalValue(payload, length, &value);
        if (error != RecordError::None) {
            reportBadRecord(frame.type, error);
            return;
        }
        m_pendingValues.push_back(EngineValue{value.key, value.value, std::nullopt, std::nullopt});
        return;
    }
    case VISUAL_PWR_SIGNAL_VALUE: {
        PwrSignalValue value;
        const RecordError error = decodePwrSignalValue(payload, length, &value);
        if (error != RecordError::None) {
            reportBadRecord(frame.type, error);
            return;
        }
        // The extremes come with the value: a value not taken (an unknown
        // key, or one whose list the engine has not answered for) takes its
        // extremes with it (DataManager::takeEngineValues).
        EngineValue taken{value.key, value.value, std::nullopt, std::nullopt};
        // kNoMinimum and kNoMaximum mark an extreme the engine did not send, which stays empty in
        // the hub.
        if (value.minimum != kNoMinimum)
            taken.minimum = value.minimum;
        if (value.maximum != kNoMaximum)
            taken.maximum = value.maximum;
        m_pendingValues.push_back(taken);
        return;
    }
    case VISUAL_SIGNAL_LIST_MARK: {
        SignalListMark mark;
        const RecordError error = decodeSignalListMark(payload, length, &mark);
        if (error != RecordError::None) {
            reportBadRecord(frame.type, error);
            return;
        }
        // List marks go straight to the hub; the values collected before them were flushed above.
        m_hub->values().listMarked(mark.list, mark.mark);
        return;
    }
    case VISUAL_EXT_MODULE_DATA: {
        ExtModuleRecord data;
        const RecordError error = decodeExtModuleRecord(payload, length, &data);
        if (error != RecordError::None) {
            reportBadRecord(frame.type, error);
            return;
        }
        handleExtModule(data);
        return;
    }
    case VISUAL_FIRST_PID_LIST:
        handleFirstPids(payload, static_cast<int>(length));
        return;
    case VISUAL_DBC_LOADED:
    case VISUAL_EVENT_FILE:
    default:
        // Announcements the viewer reads from its own files, and types it
        // does not know: skipped by their length.
        return;
    }
}

void TcpServerThread::emitLowData(quint8 dlc, quint32 can_id, const unsigned char* can_data)
{
    // Checked before building the frame, so a hidden view costs no allocation.
    if (!m_relay || !m_relay->carries(RawCanRelay::Path::Pages))
        return;
    RawCanData frame;
    frame.id = can_id;
    frame.info = dlc;
    frame.data = QByteArray(reinterpret_cast<const char*>(can_data), dlc);
    pushRaw(RawCanRelay::Path::Pages, std::move(frame));
}

void TcpServerThread::emitCAN_RXTX(quint8 channel, quint8 dlc, quint32 can_id, const unsigned char* can_data)
{
    if (!m_relay)
        return;
    RawCanData frame;
    frame.id = can_id;
    // The channel sits above bit 16 and the length in the low bits: channel 2 with 8 bytes gives
    // 0x20008.
    frame.info = (static_cast<quint32>(channel) << 16) | dlc;
    frame.data = QByteArray(reinterpret_cast<const char*>(can_data), dlc);
    pushRaw(RawCanRelay::Path::CanTest, std::move(frame));
}

void TcpServerThread::handleJ1979(const CanRecord& record)
{
    const quint8* data = record.data;
    const int dlc = record.length;
    if (dlc < 1)
        return;
    if (record.id == kJ1979RequestId) {
        noteJ1979Request(data, dlc);
        return;
    }
    if (record.id != kJ1979ResponseId)
        return;

    const quint8 control = data[0];
    // Below 8 the frame is a single frame: with control 3 and an 8-byte frame, valid is min(3, 7)
    // = 3 bytes after the control byte.
    if (control < 8) {
        // Single frame: the control byte counts the valid bytes after it
        // (service, PID, value); the rest of the frame is padding.
        const int valid = std::min<int>(control, dlc - 1);
        const std::optional<J1979Answer> answer = splitJ1979Answer(data + 1, valid);
        if (answer && isSupportedPidBitmap(*answer)) {
            // A supported-PID bitmap names its service and block itself and
            // carries no value: it is taken whichever request it follows,
            // since the flags are taken once per process and a bitmap that
            // came late would otherwise hide its PIDs for good.
            if (answer->valueLength >= kJ1979SupportBitmapBytes)
                m_hub->setJ1979SupportedPids(answer->service, answer->pid, answer->value);
            return;
        }
        decodeJ1979Answer(data + 1, valid);
        return;
    }

    J1979Link& link = m_j1979;
    if (control == kFirstFrame) {
        // A new answer ends an unfinished one, whoever it is for.
        link.open = false;
        // Only the short length form (high nibble 0) reaches here, so the total fits in data[1];
        // the answer's service byte is data[2].
        if (dlc < 3 || !answersJ1979Request(data[2]))
            return;
        link.open = true;
        link.total = data[1];
        link.nextSequence = kFirstSequence;
        // With total 20 and an 8-byte frame, 6 bytes are taken; consecutive frames 0x21 and 0x22
        // then add 7 each, reaching 20.
        const int take = std::min(dlc - 2, link.total);
        std::memcpy(link.buffer.data(), data + 2, static_cast<std::size_t>(take));
        link.received = take;
    } else if (link.open && control == link.nextSequence) {
        // Padding in the last consecutive frame is cut off by taking only what the total still
        // needs.
        const int take = std::min(link.total - link.received, dlc - 1);
        std::memcpy(link.buffer.data() + link.received, data + 1, static_cast<std::size_t>(take));
        link.received += take;
        link.nextSequence = link.nextSequence == kLastSequence ? kWrappedSequence : link.nextSequence + 1;
    } else {
        // A consecutive frame out of order, or with no answer open, is ignored and the open answer
        // keeps waiting for its expected number.
        return;
    }
    if (link.received < link.total)
        return;
    // Closed before decoding, so a following consecutive frame cannot extend a finished answer.
    link.open = false;
    decodeJ1979Answer(link.buffer.data(), link.total);
}

void TcpServerThread::noteJ1979Request(const quint8* data, int length)
{
    // A single frame [length 1..7, service, ...].
    const quint8 control = data[0];
    // Only a single frame with control 1..7 and a service byte is a request to note.
    if (control == 0 || control >= 8 || length < 2)
        return;
    const quint8 service = data[1];
    // A service out of range leaves the previously noted one in place.
    if (service >= kJ1979FirstService && service <= kJ1979LastService)
        m_j1979.requestService = service;
}

bool TcpServerThread::answersJ1979Request(quint8 answerService) const
{
    // A requestService of 0 means no request seen yet, so nothing counts as an answer.
    return m_j1979.requestService != 0 && answerService == m_j1979.requestService + kJ1979AnswerOffset;
}

void TcpServerThread::decodeJ1979Answer(const quint8* answer, int length)
{
    const std::optional<J1979Answer> parts = splitJ1979Answer(answer, length);
    // Answers are matched to the noted request, so an answer to another tool's request is not
    // decoded.
    if (!parts || !answersJ1979Request(answer[0]))
        return;
    m_hub->decodeJ1979(static_cast<quint8>(parts->service), parts->pid, parts->value, parts->valueLength);
}

void TcpServerThread::handleExtModule(const zav::visual::ExtModuleRecord& data)
{
    // One timestamp serves both the expiry check and every channel of this record.
    const qint64 now = m_clock();
    // The expiry prunes every module, so one that fell silent goes too.
    m_hub->extModules().prune(now, kExtModuleExpiryMs);
    // A module not in a slot is still stored but is not decoded below.
    const bool inSlot = ZAVController::findExtModule(data.moduleId).has_value();
    ExtModuleData group = m_hub->getExtModuleData(static_cast<int>(data.moduleId));
    group.inSlot = inSlot;
    quint8 channels[kMaxExtModuleEntries];
    float values[kMaxExtModuleEntries];
    for (std::uint32_t i = 0; i < data.count; ++i) {
        const ExtModuleEntry entry = data.entry(i);
        ExtModuleValue value;
        std::memcpy(value.raw.data(), data.rawEntry(i), kExtModuleEntryBytes);
        value.timeMs = now;
        // Channel numbers are one-based; the group's channels are keyed from zero.
        group.channels.insert(entry.channel - 1, value);
        channels[i] = entry.channel;
        values[i] = entry.value;
    }
    // A refused module is logged through its own limiter and is not decoded.
    if (!m_hub->setExtModuleData(static_cast<int>(data.moduleId), group)) {
        const quint64 refused = m_refusedModules.fetch_add(1) + 1;
        const zav::platform::LogLimiter::Verdict line = m_refusedModuleLines.note();
        if (line.log)
            ZLOG() << "extension module" << data.moduleId << "refused: the module table is full; refused" << refused
                   << QString::fromStdString(line.suffix()).trimmed();
        return;
    }
    if (!inSlot)
        return;
    // Looked up again for the module's channel mask, which the decoder needs alongside the
    // channels and values.
    if (const std::optional<EXT_MODULE_INFO_s> info = ZAVController::findExtModule(data.moduleId))
        m_hub->decodeExtModuleData(static_cast<int>(data.moduleId), channels, static_cast<int>(data.count),
                                   info->channelMask, values);
}

void TcpServerThread::handleFirstPids(const quint8* pids, int count)
{
    int tableCount = 0;
    // tableCount is filled by the hub and is logged next to the received count when the PIDs are
    // refused.
    if (!m_hub->daqLists().setEngineFirstPids(pids, count, &tableCount))
        ZLOG() << QString::asprintf("Use First Pid Error.(%d) (%d)", count, tableCount);
}
