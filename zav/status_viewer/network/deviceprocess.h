#pragma once

#include "platform/command_runner.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QTimer>

// A long-lived device program (the DHCP client, wpa_supplicant, ping) run
// without blocking the GUI thread. The program and its arguments are an
// argument list; nothing passes through a shell.
//
// Whether the program really starts is the process-wide CommandRunner's
// decision (CommandRunner::runsForReal): on the device, for a program the
// desktop runner holds harmless, or one a test allows, a QProcess runs it.
// Otherwise the runner answers for it at start (the desktop runner logs
// "would run: ..." and reports success; a test's RecordingRunner records the
// command and answers from its script), and finished() follows from the event
// loop with that answer.
//
// GUI thread only, like every QObject of the network handlers.
class DeviceProcess : public QObject {
    Q_OBJECT
public:
    // How long stop() lets a program end on SIGTERM before it is killed.
    static constexpr int kStopGraceMs = 1000;

    explicit DeviceProcess(QObject* parent = nullptr);
    // Stops a program that is still running.
    ~DeviceProcess() override;

    // Starts the command. Returns false (and logs why) when a program of this
    // object is still running or the command has no program. After a true
    // return finished() follows exactly once, unless stop() comes first; a
    // program that cannot be started finishes with exit code -1 and
    // QProcess::CrashExit.
    bool start(const zav::platform::Command& command);

    // Makes every file the program of later start()s creates owner-only (its
    // file-creation mask is 077), for a program that writes keys. Only the
    // child's mask changes; this process's own stays as it is.
    void setOwnerOnlyFiles(bool ownerOnly) { m_process.ownerOnlyFiles = ownerOnly; }

    // Ends the running program: SIGTERM, then SIGKILL after kStopGraceMs.
    // finished() is not emitted for a stopped program.
    void stop();

    // From a successful start() to finished() or stop().
    bool isRunning() const { return m_running; }
    // Whether the current (or last) run started a real process.
    bool isReal() const { return m_real; }
    // The command of the current (or last) run.
    const zav::platform::Command& command() const { return m_command; }
    // Standard output and standard error (merged) that arrived since the last
    // call; the answer's output for a command the runner answered.
    QByteArray takeOutput();

signals:
    // New output can be taken with takeOutput().
    void outputReady();
    // The program ended by itself. exitCode is -1 when it did not end
    // normally (exitStatus QProcess::CrashExit).
    void finished(int exitCode, QProcess::ExitStatus exitStatus);

private:
    // A QProcess that sets the child's file-creation mask between fork and exec.
    class ChildProcess : public QProcess {
    public:
        bool ownerOnlyFiles = false;

    protected:
        void setupChildProcess() override;
    };

    void processFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void processError(QProcess::ProcessError error);
    void readProcessOutput();
    void deliverAnswer();

    ChildProcess m_process;
    QTimer m_answerTimer;  // delivers a runner's answer from the event loop
    zav::platform::Command m_command;
    zav::platform::CommandResult m_answer;
    QByteArray m_output;
    bool m_running = false;
    bool m_real = false;
};
