/*
 * Runs the live-data server's GUI-thread side and the relay that hands raw CAN frames to it.
 * Reader threads push frames into RawCanRelay under its mutex; the first push after the relay was
 * emptied emits framesPending(), which reaches drainRawFrames() through a queued connection.
 * drainRawFrames() re-emits a batch per event-loop turn and queues itself again while frames
 * remain. incomingConnection() refuses any peer that is not a socket of this process, and any
 * connection beyond kMaxConnections. Each accepted connection gets a TcpServerThread that shares
 * the relay and the byte counter, and the server keeps a count of live connections so the hub
 * learns when the last one ends.
 */
#include "tcpserver.h"

#include "datahub/datamanager.h"
#include "loopbackport.h"
#include "peerguard.h"
#include "tcpserverthread.h"
#include "services/viewerlog.h"

#include <QDebug>
#include <QHostAddress>

#include <algorithm>

#include <unistd.h>

void registerRawCanDataType()
{
    qRegisterMetaType<RawCanData>("RawCanData");
}

// ---------------------------------------------------------------- relay

RawCanRelay::RawCanRelay(int capacity, QObject* parent) : QObject(parent), m_capacity(std::max(1, capacity)) {}

void RawCanRelay::setCarried(Path path, bool carried)
{
    // Relaxed is enough: carries() reads the flag without the mutex, and a frame that slips
    // through just after a change is handled like any other.
    m_carried[index(path)].store(carried, std::memory_order_relaxed);
}

bool RawCanRelay::push(Path path, RawCanData frame)
{
    // A path nobody shows returns true, so the caller counts the frame as handed on and never as
    // dropped.
    if (!carries(path))
        return true;
    bool notify = false;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        // A full relay keeps its oldest frames: the new frame is refused and counted, and the
        // queue is not trimmed.
        if (static_cast<int>(m_items.size()) >= m_capacity) {
            m_dropped.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        m_items.push_back(Item{path, std::move(frame)});
        const int size = static_cast<int>(m_items.size());
        if (size > m_highWater.load(std::memory_order_relaxed))
            m_highWater.store(size, std::memory_order_relaxed);
        // Only the push that finds no drain pending emits; later pushes rely on that one queued
        // call, which stays outstanding until take() empties the relay.
        if (!m_drainPending) {
            m_drainPending = true;
            notify = true;
        }
    }
    if (notify)
        emit framesPending();
    return true;
}

int RawCanRelay::pushAll(std::vector<Item>* items)
{
    int dropped = 0;
    bool notify = false;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        // Items of paths not carried are skipped without counting; only items refused for lack of
        // room count as dropped.
        for (Item& item : *items) {
            if (!carries(item.path))
                continue;
            if (static_cast<int>(m_items.size()) >= m_capacity) {
                ++dropped;
                continue;
            }
            m_items.push_back(std::move(item));
        }
        const int size = static_cast<int>(m_items.size());
        if (size > m_highWater.load(std::memory_order_relaxed))
            m_highWater.store(size, std::memory_order_relaxed);
        // No signal when nothing was added, so a batch made only of hidden paths does not wake the
        // GUI thread.
        if (!m_items.empty() && !m_drainPending) {
            m_drainPending = true;
            notify = true;
        }
    }
    // Cleared even for skipped items, so the caller's vector can be refilled on the next read.
    items->clear();
    if (dropped > 0)
        m_dropped.fetch_add(static_cast<quint64>(dropped), std::memory_order_relaxed);
    if (notify)
        emit framesPending();
    return dropped;
}

bool RawCanRelay::take(int max, QVector<Item>* out)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    const int count = std::min<int>(max, static_cast<int>(m_items.size()));
    out->reserve(out->size() + count);
    for (int i = 0; i < count; ++i) {
        out->append(std::move(m_items.front()));
        m_items.pop_front();
    }
    // Only emptying the relay re-arms framesPending(); with 300 frames and max 256, 44 remain,
    // true is returned and the flag stays set.
    if (m_items.empty()) {
        m_drainPending = false;
        return false;
    }
    return true;
}

int RawCanRelay::pendingFrames()
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return static_cast<int>(m_items.size());
}

// ---------------------------------------------------------------- server

TcpServer::TcpServer(QObject* parent, quint16 port, DataManager* hub)
    : QTcpServer(parent), m_port(port), m_hub(hub), m_relay(std::make_shared<RawCanRelay>()),
      m_bytesHandled(std::make_shared<std::atomic<quint64>>(0))
{
    registerRawCanDataType();
    // Queued, so the drain always runs in this object's thread even though the relay emits from
    // reader threads.
    connect(m_relay.get(), &RawCanRelay::framesPending, this, &TcpServer::drainRawFrames, Qt::QueuedConnection);
}

TcpServer::~TcpServer()
{
    // Stops listening first, so no new reader thread can start while the existing ones are being
    // stopped.
    close();
    // Reader threads are children: stop them before QObject deletes them.
    for (TcpServerThread* thread : findChildren<TcpServerThread*>(QString(), Qt::FindDirectChildrenOnly)) {
        thread->quit();
        thread->wait();
    }
    // The relay is shared with reader threads and can outlive this server, so its signal must no
    // longer reach this object.
    m_relay->disconnect(this);
}

bool TcpServer::StartServer()
{
    // A result of 0 means no port could be bound, neither the configured one nor a fallback.
    if (listenOnLoopback(*this, m_port, QT_TRANSLATE_NOOP("LoopbackPort", "live-data link"), &m_portNotice) == 0) {
        qDebug().noquote() << "[UI] Could not start server!";
        return false;
    }
    qDebug().noquote() << "[UI] Listening...";
    return true;
}

void TcpServer::incomingConnection(qintptr descriptor)
{
    // Only this process's engine gets a reader: a neighbour holding the
    // slots would keep every live value from the screen.
    const bool own = isOwnProcessPeer(descriptor);
    // The peer check runs before the count check, so a foreign peer is reported as such even when
    // the slots are full.
    if (!own || m_activeConnections >= kMaxConnections) {
        const zav::platform::LogLimiter::Verdict line = m_refusals.count();
        if (line.log)
            ZLOG()
                << QStringLiteral("live-data connection refused: %1; refused %2%3")
                       .arg(own ? QStringLiteral("%1 connections served already").arg(m_activeConnections)
                                : QStringLiteral("the peer %1 is not this process's engine").arg(peerText(descriptor)))
                       .arg(m_refusals.refused())
                       .arg(QString::fromStdString(line.suffix()));
        ::close(int(descriptor));
        return;
    }
    qDebug().noquote() << QString::number(descriptor) + QStringLiteral(" Connecting...");
    auto* thread = new TcpServerThread(descriptor, this, m_hub, m_relay);
    // Without a clock set here, the thread keeps its own wall-clock default.
    if (m_clock)
        thread->setClock(m_clock);
    thread->setByteCounter(m_bytesHandled);
    ++m_activeConnections;
    // The lambda runs in the GUI thread (its context is this), so m_activeConnections is only
    // touched there.
    connect(thread, &QThread::finished, this, [this] {
        // The last connection gone, the live values it brought are gone too.
        if (--m_activeConnections == 0)
            (m_hub ? m_hub : DataManager::getInstance())->liveLinkLost();
    });
    // Connected after the counting lambda, so the count drops before the thread object is
    // scheduled for deletion.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}

void TcpServer::transmitDataSlot(RawCanData data)
{
    emit transmitDataSignal(data);
}

void TcpServer::setRawViewShowing(bool showing)
{
    m_relay->setCarried(RawCanRelay::Path::Pages, showing);
}

void TcpServer::CAN_RXTXSlot(RawCanData data)
{
    emit CAN_RXTXSignal(data);
}

void TcpServer::drainRawFrames()
{
    QVector<RawCanRelay::Item> batch;
    // At most kDrainBatch frames per turn: 600 pending frames leave in turns of 256, 256 and 88,
    // and the last take() re-arms the signal.
    const bool more = m_relay->take(kDrainBatch, &batch);
    for (const RawCanRelay::Item& item : qAsConst(batch)) {
        if (item.path == RawCanRelay::Path::Pages)
            transmitDataSlot(item.frame);
        else
            CAN_RXTXSlot(item.frame);
    }
    // take() returning true means no further framesPending() will come, so this call is the only
    // thing that fetches the rest.
    if (more)
        QMetaObject::invokeMethod(this, &TcpServer::drainRawFrames, Qt::QueuedConnection);
}
