#pragma once

#include <QObject>

// The power-off flow may be asked for from several places (the exit popup,
// the 5 % battery warning, whose auto-enter repeats every minute, and the
// ignition-off countdown, whose "shut down now" does not stop its countdown).
// The main window connects every such powerOffSignal() to request(); only
// the first request starts the flow, so the power-off command is sent once
// and one animation is shown.
class PowerOffGuard : public QObject {
    Q_OBJECT
public:
    explicit PowerOffGuard(QObject* parent = nullptr);

    bool hasStarted() const { return m_started; }
    // Claims the flow directly: true for the first call only.
    bool tryStart();

public slots:
    void request();

signals:
    // Emitted once, for the first request.
    void powerOffStarted();

private:
    bool m_started = false;  // GUI thread only
};
