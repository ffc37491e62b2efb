#pragma once

#include "support/event_wait.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>

#include <csignal>
#include <functional>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zav::test {

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

inline void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// xmllint's verdict on a file (well-formed XML).
inline bool xmllintAccepts(const QString& path, QString* errors = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    if (!process.waitForFinished(kEventWaitMs))
        return false;
    if (errors != nullptr)
        *errors = QString::fromLocal8Bit(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Runs writer in a child process over and over and kills the child with
// SIGKILL after delayMicros, in the middle of some write.
inline void killWriterMidway(const std::function<void()>& writer, useconds_t delayMicros)
{
    const pid_t child = fork();
    if (child == 0) {
        for (;;)
            writer();
    }
    usleep(delayMicros);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
}

}  // namespace zav::test
