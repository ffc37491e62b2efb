#pragma once

#include "datahub/rawcandata.h"
#include "links/loopbackport.h"
#include "links/peerguard.h"

#include "common/server_defaults.h"

#include <QObject>
#include <QTcpServer>
#include <QVector>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class DataManager;

// The bounded hand-off of raw CAN frames from the live-data reader threads
// to the GUI thread. A reader pushes frames; the first frame after the GUI
// thread emptied the relay emits framesPending() once, so however fast the
// engine sends, at most one queued call waits in the GUI thread's event
// queue. The relay holds at most capacity frames; what arrives while it is
// full is dropped and counted.
//
// A path nobody shows (the raw CAN view hidden or paused) is not carried:
// its frames are let go in the reader thread, as the view would let them go
// on arrival, so the GUI thread is not woken for them.
class RawCanRelay : public QObject {
    Q_OBJECT

public:
    enum class Path { Pages, CanTest };  // canDataReceived / CANRXTXReceived
    struct Item {
        Path path = Path::Pages;
        RawCanData frame;
    };

    static constexpr int kDefaultCapacity = 8192;

    explicit RawCanRelay(int capacity = kDefaultCapacity, QObject* parent = nullptr);

    // Whether the frames of a path are carried (both are at first). Any thread.
    void setCarried(Path path, bool carried);
    bool carries(Path path) const { return m_carried[index(path)].load(std::memory_order_relaxed); }

    // Any thread. False when the frame was dropped because the relay is full;
    // a frame of a path not carried is let go and counts as handed on.
    bool push(Path path, RawCanData frame);
    // push for each item in order, under one lock; items is left empty.
    // Returns how many were dropped because the relay was full.
    int pushAll(std::vector<Item>* items);
    // Moves up to max frames, oldest first, into out; true when frames remain
    // (the caller must come back for them: no further framesPending() is
    // emitted until the relay was emptied).
    bool take(int max, QVector<Item>* out);

    quint64 droppedFrames() const { return m_dropped.load(); }
    int pendingFrames();
    // The most frames the relay ever held at once.
    int highWater() const { return m_highWater.load(); }
    int capacity() const { return m_capacity; }

signals:
    void framesPending();

private:
    static constexpr std::size_t index(Path path) { return path == Path::Pages ? 0 : 1; }

    const int m_capacity;
    std::atomic<bool> m_carried[2] = {{true}, {true}};  // by index(path)
    std::mutex m_mutex;
    std::deque<Item> m_items;     // guarded by m_mutex
    bool m_drainPending = false;  // guarded by m_mutex
    std::atomic<quint64> m_dropped{0};
    std::atomic<int> m_highWater{0};
};

// The live-data server: the engine's live-view sender connects here (on
// 127.0.0.1 only) and every connection gets its own TcpServerThread. Only a
// peer that is a socket of this very process is served (peerguard.h); other
// local processes are refused at once, so they can neither read the engine's
// slots nor hold them. Raw
// CAN frames come back to the GUI thread through the relay and leave as
// transmitDataSignal (visualization page) and CAN_RXTXSignal (CAN test
// page). Lives in the GUI thread.
class TcpServer : public QTcpServer {
    Q_OBJECT

public:
    // Frames re-emitted per GUI-thread turn; the rest wait for the next
    // turn, so input and timer events interleave with a flood.
    static constexpr int kDrainBatch = 256;
    // Connections served at once. The engine needs one; the second covers a
    // reconnect while the old reader is still winding down. Further
    // connections are closed at once, so nothing opening connections without
    // end can exhaust threads or files. Refusals are logged as
    // RefusalCounter lets them (a few, then at most one per 10 s with a count).
    static constexpr int kMaxConnections = 2;

    explicit TcpServer(QObject* parent = nullptr, quint16 port = kLiveDataLinkPort, DataManager* hub = nullptr);
    ~TcpServer() override;

    // Listens on 127.0.0.1 at the port given to the constructor (0: any free
    // port; serverPort() tells which). When that port is taken, listens on a
    // free loopback port instead and keeps the notice (portNotice()).
    bool StartServer();
    // Why the server does not listen at the port it was given, in the
    // language of the screen; empty when it does.
    QString portNotice() const { return m_portNotice.text(); }

    RawCanRelay* relay() const { return m_relay.get(); }
    // Bytes the reader threads have handled so far, all connections together.
    quint64 bytesHandled() const { return m_bytesHandled->load(); }
    // Connections being served now, and those refused since the start (GUI thread).
    int activeConnections() const { return m_activeConnections; }
    quint64 refusedConnections() const { return m_refusals.refused(); }
    // Milliseconds since the epoch for the reader threads started from now on.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

signals:
    void transmitDataSignal(RawCanData data);
    void CAN_RXTXSignal(RawCanData data);

public slots:
    // Whether the visualization page shows raw frames now (its raw CAN view
    // on screen and playing); while it does not, they are not carried.
    void setRawViewShowing(bool showing);
    void transmitDataSlot(RawCanData data);
    void CAN_RXTXSlot(RawCanData data);
    void drainRawFrames();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    quint16 m_port;
    DataManager* m_hub;
    std::shared_ptr<RawCanRelay> m_relay;                  // shared with the reader threads
    std::shared_ptr<std::atomic<quint64>> m_bytesHandled;  // counted by the reader threads
    std::function<qint64()> m_clock;                       // GUI thread; copied into each new reader
    LoopbackPortNotice m_portNotice;                       // GUI thread
    int m_activeConnections = 0;                           // GUI thread
    RefusalCounter m_refusals;                             // GUI thread
};
