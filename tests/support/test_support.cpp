#include "support/test_support.h"

#include "platform/device_paths.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QProcess>

namespace zav::test {

namespace {
QMutex g_captureMutex;
QStringList g_captured;

void captureHandler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    QMutexLocker lock(&g_captureMutex);
    g_captured.append(message);
}
}  // namespace

ScopedDeviceRoot::ScopedDeviceRoot() : m_previousRoot(platform::DevicePaths::root())
{
    platform::DevicePaths::setRoot(m_dir.path().toStdString());
}

ScopedDeviceRoot::~ScopedDeviceRoot()
{
    platform::DevicePaths::setRoot(m_previousRoot);
}

QString ScopedDeviceRoot::map(const QString& devicePath) const
{
    return QString::fromStdString(platform::DevicePaths::map(devicePath.toStdString()));
}

MessageCapture::MessageCapture()
{
    QMutexLocker lock(&g_captureMutex);
    g_captured.clear();
    m_previous = qInstallMessageHandler(captureHandler);
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(m_previous);
}

QStringList MessageCapture::lines() const
{
    QMutexLocker lock(&g_captureMutex);
    return g_captured;
}

bool MessageCapture::contains(const QString& text) const
{
    const QStringList all = lines();
    for (const QString& line : all) {
        if (line.contains(text))
            return true;
    }
    return false;
}

QString runPython(const QString& script, const QStringList& args, bool* ok)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    const bool finished = process.waitForFinished(60000);
    const bool good = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (ok)
        *ok = good;
    return good ? QString::fromUtf8(process.readAllStandardOutput())
                : QString::fromUtf8(process.readAllStandardError());
}

int runAllTests()
{
    const int result = RUN_ALL_TESTS();
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    if (result == 0 && run.test_to_run_count() > 0 && run.skipped_test_count() == run.test_to_run_count())
        return kAllSkippedExitCode;
    return result;
}

}  // namespace zav::test
