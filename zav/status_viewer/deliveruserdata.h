#pragma once

#include <QByteArray>
#include <QObject>

#include <cstdint>

// The command link from the viewer to the engine: a server on the command
// port that the engine's command monitor connects to.
class DeliverUserData : public QObject {
    Q_OBJECT
public:
    explicit DeliverUserData(QObject* parent = nullptr, std::uint16_t port = 2021);

    // Begins to accept the engine's connection.
    bool start();
    std::uint16_t port() const { return m_port; }

private:
    std::uint16_t m_port;
};
