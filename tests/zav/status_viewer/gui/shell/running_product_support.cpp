/*
 * Helpers shared by the running-product tests: preparing a demo root, building shell services that
 * start the real engine with short intervals, tapping a widget, and finding car logs and checking
 * them with the Python car-log reader. The reader's JSON report is the source of both the
 * acceptance check and the record counts.
 */
#include "running_product_support.h"

#include "demo_product.h"

#include "engine/core/kelp_task.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWidget>

namespace running_product {

QString runCarLogReader(const QStringList& files, bool* ok)
{
    QFile script(QStringLiteral(ZAV_SOURCE_DIR "/tests/engine/data/carlog_reader.py"));
    // When the script cannot be opened, *ok is set false and the text "no reader" is returned in
    // place of a report.
    if (!script.open(QIODevice::ReadOnly)) {
        *ok = false;
        return QStringLiteral("no reader");
    }
    return zav::test::runPython(QString::fromUtf8(script.readAll()), files, ok);
}

void tap(QWidget* window, QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    const QPoint middle = widget->mapTo(window, widget->rect().center());
    // childAt returns the deepest widget at that point, so a child of widget lying over its centre
    // also fails this check.
    ASSERT_EQ(window->childAt(middle), widget) << widget->objectName().toStdString() << " is covered";
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, middle);
}

void prepareDemoRoot(const QString& root)
{
    ASSERT_EQ(zav::test::prepareDemoRoot(root), QString());
}

ShellServices quickEngineServices(int flushMs)
{
    ShellServices services;
    // flushMs is captured by value because the engine starts later, when the window asks for it.
    services.startEngine = [flushMs] {
        bindEngineLinks();
        EngineOptions options;
        options.startDelayMs = 200;
        options.savePassIntervalMs = 100;
        // A flushMs of 0 or below keeps the engine's own buffer age.
        if (flushMs > 0)
            options.maxBufferAgeMs = flushMs;
        options.canSimPeriodUs = 2000;
        return engine_startWith(options);
    };
    return services;
}

QStringList carLogs(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, {QStringLiteral("*.bin")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // Sorted so the file order does not depend on the order the iterator walks directories.
    files.sort();
    return files;
}

void expectDemoCarLogsRead(const QStringList& files)
{
    bool ok = false;
    const QString result = runCarLogReader(QStringList{QStringLiteral("--vehicle-key"), QStringLiteral("1001")} + files,
                                           &ok);
    ASSERT_TRUE(ok) << result.toStdString();
    EXPECT_TRUE(QJsonDocument::fromJson(result.toUtf8()).object()[QStringLiteral("errors")].toArray().isEmpty())
        << result.toStdString();
}

qint64 carLogRecords(const QString& folder, int type)
{
    const QStringList files = carLogs(folder);
    if (files.isEmpty())
        return 0;
    bool ok = false;
    const QString result = runCarLogReader(files, &ok);
    if (!ok)
        return -1;
    qint64 records = 0;
    for (const QJsonValue& file : QJsonDocument::fromJson(result.toUtf8()).object()[QStringLiteral("files")].toArray())
        if (file.toObject()[QStringLiteral("type")].toInt() == type)
            records += file.toObject()[QStringLiteral("records")].toInt();
    return records;
}

}  // namespace running_product
