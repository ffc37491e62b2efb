/*
 * Runs a timer-driven ping watch. Each timer tick calls sendPing, which starts the command built
 * by setIfaceName in the one DeviceProcess. That process's finished signal lands in pingFinished,
 * which updates the consecutive-failure count and the CustomBool verdict. The verdict's
 * valueChanged reaches notifyConnState, and so notifyPingState, only on a real change.
 * setIfaceName must run before the timer fires, or sendPing only logs.
 */
#include "network/pingchecker.h"

#include "services/viewerlog.h"

void CustomBool::setValue(bool value)
{
    if (value == m_value)
        return;
    m_value = value;
    emit valueChanged(value);
}

PingChecker::PingChecker(QObject* parent) : QObject(parent)
{
    connect(&m_process, &DeviceProcess::finished, this, &PingChecker::pingFinished);
    m_timer.setInterval(kInitialIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &PingChecker::sendPing);
    connect(&m_state, &CustomBool::valueChanged, this, &PingChecker::notifyConnState);
}

void PingChecker::setIfaceName(QString ifaceName)
{
    const std::string host = m_targetHost.toStdString();
    if (ifaceName.isEmpty()) {
        m_label = QStringLiteral("Default");
        m_command = {"ping", {host, "-c", std::to_string(kDefaultRoutePingCount)}};
    } else {
        m_label = ifaceName;
        m_command = {"ping", {"-I", ifaceName.toStdString(), host, "-c", std::to_string(kInterfacePingCount)}};
    }
}

void PingChecker::restartTimer(int msec)
{
    m_timer.stop();
    m_timer.start(msec);
}

void PingChecker::setEnabled(bool on)
{
    if (on) {
        m_timer.start();
    } else {
        m_timer.stop();
        m_state.setValue(false);
    }
    m_failedCount = 0;
}

void PingChecker::sendPing()
{
    if (m_command.program.empty()) {
        ZLOG() << "ping cmd is empty";
        return;
    }
    // At most one ping at a time: a tick during a ping is dropped.
    if (m_process.isRunning())
        return;
    m_process.start(m_command);
}

void PingChecker::pingFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    // The output is read and discarded; only the exit code decides the verdict.
    m_process.takeOutput();
    // A crashed ping changes neither the failure count nor the verdict.
    if (exitStatus == QProcess::CrashExit)
        return;
    bool verdict = true;
    if (exitCode == 0) {
        m_failedCount = 0;
    } else {
        ZLOG() << "####### ifName :" << m_label << ", failed count :" << m_failedCount;
        // The first failure only logs and raises the count from 0 to 1; the second sees 1 and
        // emits, as does every later one in a row.
        if (m_failedCount >= 1)
            emit pingFailed();
        ++m_failedCount;
        verdict = false;
    }
    m_state.setValue(verdict);
}

void PingChecker::notifyConnState(bool isConnected)
{
    ZLOG() << "connection state changed : " << m_label << isConnected;
    emit notifyPingState(isConnected);
}
