/*
 * Runs a command either as a real QProcess or through the CommandRunner's ready answer, and
 * reports both kinds of run through the same outputReady() and finished() signals. m_running is
 * the gate: every handler checks it, so after stop() or a delivered finish, further events of that
 * run are swallowed. A runner's answer and a start failure are delivered by a zero-interval
 * single-shot timer, so finished() never comes from inside start(). Output piles up in m_output
 * until takeOutput() hands it over.
 */
#include "network/deviceprocess.h"

#include "services/viewerlog.h"

#include <QStringList>

#include <sys/stat.h>

using zav::platform::Command;
using zav::platform::CommandResult;
using zav::platform::CommandRunner;

DeviceProcess::DeviceProcess(QObject* parent) : QObject(parent)
{
    // Lets finished() cross queued connections and be recorded by tests.
    qRegisterMetaType<QProcess::ExitStatus>("QProcess::ExitStatus");
    // With the channels merged, standard error arrives through readyReadStandardOutput into the
    // same buffer.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_answerTimer.setSingleShot(true);
    // A zero interval fires on the next pass of the event loop.
    m_answerTimer.setInterval(0);
    connect(&m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &DeviceProcess::processFinished);
    connect(&m_process, &QProcess::errorOccurred, this, &DeviceProcess::processError);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &DeviceProcess::readProcessOutput);
    connect(&m_answerTimer, &QTimer::timeout, this, &DeviceProcess::deliverAnswer);
}

void DeviceProcess::ChildProcess::setupChildProcess()
{
    // Runs in the child after fork: umask() is async-signal-safe.
    if (ownerOnlyFiles)
        ::umask(S_IRWXG | S_IRWXO);
}

DeviceProcess::~DeviceProcess()
{
    stop();
}

bool DeviceProcess::start(const Command& command)
{
    if (m_running) {
        ZLOG() << "still running:" << QString::fromStdString(m_command.toString());
        return false;
    }
    if (command.program.empty()) {
        ZLOG() << "no program to run";
        return false;
    }
    m_command = command;
    m_output.clear();
    m_running = true;
    // The choice is made per command and kept for isReal() and stop().
    m_real = CommandRunner::instance().runsForReal(command);
    if (!m_real) {
        // The answer is computed now and delivered only from the event loop.
        m_answer = CommandRunner::instance().run(command);
        m_answerTimer.start();
        return true;
    }
    QStringList args;
    args.reserve(static_cast<int>(command.args.size()));
    for (const std::string& arg : command.args)
        args << QString::fromStdString(arg);
    m_process.start(QString::fromStdString(command.program), args, QIODevice::ReadOnly);
    return true;
}

void DeviceProcess::stop()
{
    if (!m_running)
        return;
    // Clearing the flag first means the finish of the terminated program is ignored.
    m_running = false;  // from here on nothing of this run is reported
    m_answerTimer.stop();
    // A run the runner answered has no process; stopping the timer is enough.
    if (!m_real || m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // Blocks the GUI thread for up to kStopGraceMs on each wait, so up to twice that in all.
    if (!m_process.waitForFinished(kStopGraceMs)) {
        m_process.kill();
        m_process.waitForFinished(kStopGraceMs);
    }
}

QByteArray DeviceProcess::takeOutput()
{
    QByteArray output;
    // The swap hands over the data and leaves m_output empty in one step.
    output.swap(m_output);
    return output;
}

void DeviceProcess::processFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    // The remaining output is drained first, so its outputReady() comes before finished(); after
    // stop() it is read and discarded.
    readProcessOutput();
    if (!m_running)
        return;
    m_running = false;
    emit finished(exitStatus == QProcess::NormalExit ? exitCode : -1, exitStatus);
}

void DeviceProcess::processError(QProcess::ProcessError error)
{
    // Only a program that never started raises no finished() of its own. The
    // error can come from inside start(); the report always comes from the
    // event loop, like every other.
    if (error != QProcess::FailedToStart || !m_running)
        return;
    ZLOG() << "cannot start" << QString::fromStdString(m_command.program) << ":" << m_process.errorString();
    // The failure then goes out through deliverAnswer(), the same path a runner's answer takes.
    m_answer = CommandResult{};  // not started
    m_answerTimer.start();
}

void DeviceProcess::readProcessOutput()
{
    const QByteArray data = m_process.readAllStandardOutput();
    if (data.isEmpty() || !m_running)
        return;
    m_output += data;
    emit outputReady();
}

void DeviceProcess::deliverAnswer()
{
    if (!m_running)
        return;
    if (!m_answer.output.empty()) {
        // The answer's output is appended before finished(), so listeners see the output first.
        m_output += QByteArray::fromStdString(m_answer.output);
        emit outputReady();
    }
    m_running = false;
    // A run that did not start, or a negative exit code, reports -1 with CrashExit; a started run
    // with exit code 0 reports (0, NormalExit).
    const bool normal = m_answer.started && m_answer.exitCode >= 0;
    emit finished(normal ? m_answer.exitCode : -1, normal ? QProcess::NormalExit : QProcess::CrashExit);
}
