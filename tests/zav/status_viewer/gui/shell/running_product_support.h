#pragma once

// What the tests of the running product share: the viewer with the real
// engine in this process, on a device root laid out as ./run.sh lays it out
// (the demo vehicle), and the car logs it writes read back by an
// independent reader.

#include "gui/shell/shellservices.h"
#include "engine/core/engine_log.h"
#include "support/log_lines.h"
#include "support/test_support.h"

#include "platform/device_paths.h"

#include <gtest/gtest.h>

#include <mutex>

#include <QString>
#include <QStringList>

class QWidget;

namespace running_product {

// A device root as ./run.sh prepares it: the demo vehicle (by default the
// test's own root).
void prepareDemoRoot(const QString& root = QString::fromStdString(zav::platform::DevicePaths::root()));

// Shell services that start the real engine with short start-up and
// traffic intervals; with flushMs, car logs are written that often.
ShellServices quickEngineServices(int flushMs = 0);

// Runs the independent car-log reader (tests/engine/data/carlog_reader.py)
// over files; its JSON report, *ok whether it ran.
QString runCarLogReader(const QStringList& files, bool* ok);

// The car logs below folder, sorted by path.
QStringList carLogs(const QString& folder);

// The car-log reader accepts every file, all under the demo vehicle's key.
void expectDemoCarLogsRead(const QStringList& files);

// The records of one data type (EN_CAR_LOG_TYPE) that the car logs below
// folder hold, as the car-log reader counts them; -1 when it did not run.
qint64 carLogRecords(const QString& folder, int type);

// A finger's tap on the middle of a widget as the window shows it; the
// widget must be the one the window shows there.
void tap(QWidget* window, QWidget* widget);

// What the product prints while a test runs it in this process: the
// viewer's lines and the engine's, each of which must have its row in
// docs/log-lines.md.
class ProductLines {
public:
    ProductLines()
    {
        engLog_setObserver([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_engine << QString::fromStdString(line);
        });
    }
    ~ProductLines() { engLog_setObserver(nullptr); }
    const zav::test::MessageCapture& viewer() const { return m_viewer; }
    QStringList engineLines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return QStringList(m_engine.begin(), m_engine.end());  // a deep copy, taken under the lock
    }
    int engineCount(const QString& text) const { return int(engineLines().filter(text).size()); }
    ::testing::AssertionResult documented() const
    {
        return zav::test::everyLineHasItsRow((m_viewer.lines() + engineLines()).join(QLatin1Char('\n')).toUtf8());
    }

private:
    zav::test::MessageCapture m_viewer;
    mutable std::mutex m_mutex;
    QStringList m_engine;  // guarded by m_mutex; written on the engine's threads
};

}  // namespace running_product
