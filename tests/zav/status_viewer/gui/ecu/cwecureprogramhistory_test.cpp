// The history viewer: a package's history.log and a menu's engine log under
// their headers, a missing file, the touch that closes it.
#include "gui/ecu/cwecureprogramhistory.h"

#include "support/test_support.h"
#include "zav/status_viewer/gui/widget_test_util.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>

namespace {

// Two runs as the reprogramming manager appends them: target 20, start 25,
// elapsed 10, result 10, then the engine's message.
const QByteArray kHistoryLog =
    "Flash area          2026-12-12 18:01:07      01:42     OK        Complete\n"
    "Flash area          2026-12-12 18:05:31      00:09     Fail      Security access denied (0x35)\n";

// The engine's log of one menu: a separator line per run, then time-stamped
// state lines.
const QByteArray kMenuLog =
    "--------------------------------------------------\n"
    "2026-12-12 18:01:07\t|Init\n"
    "2026-12-12 18:01:08\t|Download\n"
    "2026-12-12 18:02:49\t|Complete\n";

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(bytes);
    return path;
}

class EcuHistoryViewer : public ::testing::Test {
protected:
    QString pathLabel() const { return viewer.findChild<QLabel*>("labFilePath")->text(); }
    QPlainTextEdit* textView() const { return viewer.findChild<QPlainTextEdit*>(); }

    widgettest::Host host;
    CWEcuReprogramHistory viewer{&host};
    QTemporaryDir dir;
};

TEST_F(EcuHistoryViewer, HeadersOfTheTwoModes)
{
    EXPECT_EQ(CWEcuReprogramHistory::headerText(0), QStringLiteral("Target") + QString(14, ' ') + "Date" +
                                                        QString(21, ' ') + "Time      Result    Error code" +
                                                        QString(30, ' ') + "\n");
    EXPECT_EQ(CWEcuReprogramHistory::headerText(1), "Date\t\tStatus\t\tLog");
    EXPECT_EQ(CWEcuReprogramHistory::headerText(2), "");
}

TEST_F(EcuHistoryViewer, ShowsAHistoryLogUnderItsHeader)
{
    ASSERT_TRUE(dir.isValid());
    const QString path = writeFile(dir, "history.log", kHistoryLog);
    viewer.show(CWEcuReprogramHistory::kModeHistory, path);
    EXPECT_EQ(pathLabel(), path);
    EXPECT_EQ(viewer.text(), CWEcuReprogramHistory::headerText(0) + "\n" + QString::fromUtf8(kHistoryLog));
    // Each line of the log stands on a line of its own, columns kept.
    const QStringList lines = viewer.text().split('\n');
    EXPECT_TRUE(lines[2].startsWith("Flash area          2026-12-12 18:01:07      01:42     OK"));
    EXPECT_TRUE(lines[3].endsWith("Security access denied (0x35)"));

    // The next display replaces the text.
    const QString log = writeFile(dir, "3.log", kMenuLog);
    viewer.show(CWEcuReprogramHistory::kModeMenuLog, log);
    EXPECT_EQ(viewer.text(), "Date\t\tStatus\t\tLog\n" + QString::fromUtf8(kMenuLog));
    EXPECT_EQ(pathLabel(), log);
}

TEST_F(EcuHistoryViewer, AMissingOrUnnamedFileLeavesTheHeaderOnly)
{
    zav::test::MessageCapture log;
    viewer.show(CWEcuReprogramHistory::kModeMenuLog, dir.filePath("7.log"));
    EXPECT_EQ(viewer.text(), "Date\t\tStatus\t\tLog");
    EXPECT_EQ(pathLabel(), "");
    EXPECT_TRUE(log.contains("CWEcuReprogramHistory::showHistory : history file open failed"));
    viewer.show(CWEcuReprogramHistory::kModeHistory, QString());
    EXPECT_EQ(viewer.text(), CWEcuReprogramHistory::headerText(0));
    EXPECT_TRUE(log.contains("CWEcuReprogramHistory::showHistory : history path is empty"));
}

TEST_F(EcuHistoryViewer, ATouchAnywhereClosesItAndTheTextTakesNoTouch)
{
    host.show();
    const QString path = writeFile(dir, "history.log", kHistoryLog);
    viewer.show(CWEcuReprogramHistory::kModeHistory, path);
    viewer.QWidget::show();
    ASSERT_TRUE(viewer.isVisible());
    EXPECT_EQ(textView()->textInteractionFlags(), Qt::NoTextInteraction);
    EXPECT_TRUE(textView()->isReadOnly());
    // A touch on the text closes the viewer as well.
    widgettest::press(textView()->viewport(), QPoint(40, 40));
    EXPECT_FALSE(viewer.isVisible());
    viewer.QWidget::show();
    widgettest::press(&viewer, QPoint(5, 5));
    EXPECT_FALSE(viewer.isVisible());
}

TEST_F(EcuHistoryViewer, LongLinesGetAHorizontalScrollBar)
{
    host.show();
    const QString path = writeFile(dir, "history.log", QByteArray(400, 'x') + "\n");
    viewer.show(CWEcuReprogramHistory::kModeHistory, path);
    viewer.QWidget::show();
    QCoreApplication::processEvents();
    EXPECT_EQ(textView()->geometry(), QRect(0, 0, 841, 451));
    // The columns of history.log line up under the header.
    const QFontMetrics metrics(textView()->font());
    EXPECT_EQ(metrics.horizontalAdvance("iiiiiiiiii"), metrics.horizontalAdvance("WWWWWWWWWW"));
    EXPECT_EQ(textView()->font().pointSize(), 11);
    EXPECT_GT(textView()->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(viewer.size(), QSize(1024, 560));
}

}  // namespace
