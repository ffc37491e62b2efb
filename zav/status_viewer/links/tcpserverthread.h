#pragma once

#include "platform/log_limiter.h"
#include "datahub/rawcandata.h"
#include "datahub/signalvalues.h"
#include "tcpserver.h"

#include "common/visual_frame.h"

#include <QTcpSocket>
#include <QThread>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class DataManager;

// One live-data connection: its thread adopts the socket, cuts the byte
// stream into VisualFrames (keeping an incomplete frame for the next read),
// writes values into the data hub directly from this thread, and hands raw
// CAN frames to the GUI thread through the server's relay.
//
// Bad input: the frame's length field is authoritative. A record is read
// only inside its own frame; one whose inner lengths disagree with it is
// logged and dropped on its own, and the stream stays in step.
class TcpServerThread : public QThread {
    Q_OBJECT

public:
    // Extension-module channel values older than this vanish from their group.
    static constexpr qint64 kExtModuleExpiryMs = 3000;

    TcpServerThread(qintptr descriptor, QObject* parent, DataManager* hub = nullptr,
                    std::shared_ptr<RawCanRelay> relay = nullptr);
    ~TcpServerThread() override;

    // Handles bytes as they came from the socket (the reader's whole work;
    // tests and benchmarks call it directly). Reader thread only.
    void processBytes(const char* data, qint64 size);

    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    // Adds every handled read's size to counter (set before the thread starts).
    void setByteCounter(std::shared_ptr<std::atomic<quint64>> counter) { m_bytesHandled = std::move(counter); }
    quint64 badRecords() const { return m_badRecords.load(); }
    // Extension-module frames refused because the hub's module table was full.
    quint64 refusedModules() const { return m_refusedModules.load(); }
    // Bytes of an incomplete frame kept for the next read.
    std::size_t pendingBytes() const { return m_splitter.pendingBytes(); }

signals:
    void error(QTcpSocket::SocketError socketError);

public slots:
    void readRead();
    void disconnected();
    void emitLowData(quint8 dlc, quint32 can_id, const unsigned char* can_data);
    void emitCAN_RXTX(quint8 channel, quint8 dlc, quint32 can_id, const unsigned char* can_data);

protected:
    void run() override;

private:
    // OBD-II traffic of this connection: the service of the last OBD-II
    // request and the one multi-frame answer being put together (ISO 15765-2
    // segmentation).
    //
    // The answer identifier 0x7E8 carries everything the ECU answers: the
    // OBD-II application's answers, and those of any other tester on the
    // channel (the diagnostic application's VIN "62 F1 90 ...", its trouble
    // codes "59 02 FF ...", negative answers "7F ..."). So an answer yields a
    // value only when it answers the OBD-II request before it: its service
    // byte is that request's service + 0x40. Its row is the one its own
    // service and PID name (an answer says what it holds), never the one the
    // request asked for. A multi-frame answer is judged by its first frame,
    // which holds its service byte: one that answers another request is not
    // put together at all. A supported-PID bitmap (a single frame 41 or 42 to
    // PID 00, 20 or 40) names its service and block itself and holds no
    // value: it is taken whatever request came before it.
    //
    // Only a single-frame request of an OBD-II service (01..0A) on the
    // functional address is remembered: another tester's request there (the
    // diagnostic application opens with "02 10 81") asks for no OBD-II
    // answer, and the OBD-II answer still to come keeps its request.
    struct J1979Link {
        quint8 requestService = 0;  // 0: no OBD-II request seen yet
        bool open = false;
        int total = 0;
        int received = 0;
        quint8 nextSequence = 0;
        std::array<quint8, 255> buffer{};
    };

    void handleFrame(const zav::visual::Frame& frame);
    void handleJ1979(const zav::visual::CanRecord& record);
    void noteJ1979Request(const quint8* data, int length);
    bool answersJ1979Request(quint8 answerService) const;
    // A whole answer [service + 0x40, PID, ...] of `length` bytes.
    void decodeJ1979Answer(const quint8* answer, int length);
    void handleExtModule(const zav::visual::ExtModuleRecord& data);
    void handleFirstPids(const quint8* pids, int count);
    void reportBadRecord(quint8 type, zav::visual::RecordError error);
    void pushRaw(RawCanRelay::Path path, RawCanData frame);
    // Hands what processBytes collected on: the values with their extremes
    // to the hub as one change (DataManager::takeEngineValues), the raw
    // frames to the relay under one lock.
    void flushPending();

    QTcpSocket* m_socket = nullptr;  // reader thread; made and deleted in run()
    const qintptr m_descriptor;
    zav::visual::FrameSplitter m_splitter;  // reader thread
    J1979Link m_j1979;                      // reader thread
    DataManager* m_hub;                     // thread-safe hub
    std::shared_ptr<RawCanRelay> m_relay;   // thread-safe relay; null: frames are counted only
    std::function<qint64()> m_clock;        // set before the thread starts
    std::atomic<quint64> m_badRecords{0};
    std::atomic<quint64> m_refusedModules{0};
    // Their lines are limited in time (thread-safe).
    zav::platform::LogLimiter m_badRecordLines;
    zav::platform::LogLimiter m_refusedModuleLines;
    QByteArray m_readBuffer;  // reader thread
    // Collected while processBytes runs, handed on by flushPending (reader
    // thread). Values come only from handleFrame, so only from processBytes;
    // raw frames may also come from the slots, outside it (m_collecting).
    bool m_collecting = false;
    std::vector<EngineValue> m_pendingValues;
    std::vector<RawCanRelay::Item> m_pendingRaw;
    std::shared_ptr<std::atomic<quint64>> m_bytesHandled;  // set before start; atomic
    // Set (release) as run() ends and read (acquire) by the destructor after
    // wait(): the join in standard terms, which ThreadSanitizer sees (Qt's
    // own wait() is not instrumented).
    std::atomic<bool> m_runEnded{false};
};
