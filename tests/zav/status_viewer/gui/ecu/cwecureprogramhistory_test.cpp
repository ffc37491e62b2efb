// The history viewer: a package's history.log and a menu's engine log under
// their headers, a missing file, its title, the touch that closes it.
#include "gui/ecu/cwecureprogramhistory.h"

#include "ecuReprogram/ecureprogresult.h"
#include "gui/images/widgets/widgetresources.h"
#include "support/test_support.h"
#include "zav/status_viewer/gui/widget_test_util.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTranslator>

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

// The folder on the device where the tests' files lie.
const QString kPackageFolder = QStringLiteral("/home/orva/reprogram/sd/0/");

// Writes a file of the package folder below root; its path there.
QString writeFile(const zav::test::ScopedDeviceRoot& root, const QString& name, const QByteArray& bytes)
{
    const QString path = root.map(kPackageFolder + name);
    if (!QDir().mkpath(QFileInfo(path).path()))
        return QString();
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

    // The files lie in a device root of the test's own: the title shows
    // them by their device paths, whose length no temporary folder changes.
    zav::test::ScopedDeviceRoot root;
    widgettest::Host host;
    CWEcuReprogramHistory viewer{&host};
};

TEST_F(EcuHistoryViewer, HeadersOfTheTwoModes)
{
    EXPECT_EQ(CWEcuReprogramHistory::headerText(0), "Target\tDate\tTime\tResult\tError code");
    EXPECT_EQ(CWEcuReprogramHistory::headerText(1), "Date\t\tStatus\t\tLog");
    EXPECT_EQ(CWEcuReprogramHistory::headerText(2), "");
}

TEST_F(EcuHistoryViewer, ShowsAHistoryLogUnderItsHeader)
{
    const QString path = writeFile(root, "history.log", kHistoryLog);
    viewer.show(CWEcuReprogramHistory::kModeHistory, path);
    EXPECT_EQ(pathLabel(), kPackageFolder + "history.log");
    // Each run stands on a line of its own under the titles, its columns
    // separated by tabs (the view's tab stops line them up).
    EXPECT_EQ(viewer.text(), CWEcuReprogramHistory::headerText(0) +
                                 "\n\n"
                                 "Flash area\t2026-12-12 18:01:07\t01:42\tOK\tComplete\n"
                                 "Flash area\t2026-12-12 18:05:31\t00:09\tFail\tSecurity access denied (0x35)");

    // The next display replaces the text.
    const QString log = writeFile(root, "3.log", kMenuLog);
    viewer.show(CWEcuReprogramHistory::kModeMenuLog, log);
    EXPECT_EQ(viewer.text(), "Date\t\tStatus\t\tLog\n" + QString::fromUtf8(kMenuLog));
    EXPECT_EQ(pathLabel(), kPackageFolder + "3.log");
}

TEST_F(EcuHistoryViewer, AMissingOrUnnamedFileLeavesTheHeaderOnly)
{
    zav::test::MessageCapture log;
    viewer.show(CWEcuReprogramHistory::kModeMenuLog, root.map(kPackageFolder + "7.log"));
    EXPECT_EQ(viewer.text(), "Date\t\tStatus\t\tLog");
    EXPECT_EQ(pathLabel(), "");
    EXPECT_TRUE(log.contains("CWEcuReprogramHistory::showHistory : history file open failed"));
    viewer.show(CWEcuReprogramHistory::kModeHistory, QString());
    EXPECT_EQ(viewer.text(), CWEcuReprogramHistory::headerText(0));
    EXPECT_TRUE(log.contains("CWEcuReprogramHistory::showHistory : history path is empty"));
}

// Where a text stands in a line of the view, in pixels from the left of the
// line, as the view lays it out with its own font; -1 when it is not there.
qreal xInLine(QPlainTextEdit* view, int lineNumber, const QString& text)
{
    const QTextBlock block = view->document()->findBlockByNumber(lineNumber);
    view->document()->documentLayout()->blockBoundingRect(block);  // lays the line out
    const int at = block.text().indexOf(text);
    if (at < 0 || !block.layout() || block.layout()->lineCount() == 0)
        return -1;
    return block.layout()->lineAt(0).cursorToX(at);
}

// Each title of the header stands over its column in both languages, above
// rows with Latin and with Hangul cells, measured where the view draws them.
TEST_F(EcuHistoryViewer, TitlesStandOverTheirColumnsInBothLanguages)
{
    const QString hangulRun = ecuHistoryLine(QString::fromUtf8("엔진 제어기"),
                                             QDateTime(QDate(2026, 12, 12), QTime(18, 9, 12)), 723, false,
                                             QString::fromUtf8("보안 접근 거부"));
    const QString path = writeFile(root, "history.log", kHistoryLog + hangulRun.toUtf8());
    const char* const kTitles[] = {"Target", "Date", "Time", "Result", "Error code"};
    // Each row's cells, column by column; a row is found by its start time.
    const char* const kRows[][5] = {
        {"Flash area", "2026-12-12 18:01:07", "01:42", "OK", "Complete"},
        {"Flash area", "2026-12-12 18:05:31", "00:09", "Fail", "Security access denied (0x35)"},
        {"엔진 제어기", "2026-12-12 18:09:12", "12:03", "Fail", "보안 접근 거부"},
    };
    zav::gui::initWidgetResources();
    for (const int language : {0, 1}) {
        QTranslator translator;
        ASSERT_TRUE(translator.load(zav::gui::translationResource(language)));
        QCoreApplication::installTranslator(&translator);
        viewer.show(CWEcuReprogramHistory::kModeHistory, path);
        QPlainTextEdit* view = textView();
        const QStringList lines = view->toPlainText().split(QLatin1Char('\n'));
        for (int column = 0; column < 5; ++column) {
            const QString title = QCoreApplication::translate("CWEcuReprogramHistory", kTitles[column]);
            if (language == 0) {
                EXPECT_NE(title, QLatin1String(kTitles[column])) << "not translated";
            }
            const qreal titleX = xInLine(view, 0, title);
            ASSERT_GE(titleX, 0) << language << ": no title " << title.toStdString();
            for (const auto& row : kRows) {
                int line = 1;
                while (line < lines.size() && !lines[line].contains(QLatin1String(row[1])))
                    ++line;
                ASSERT_LT(line, lines.size()) << row[1];
                const QString cell = QString::fromUtf8(row[column]);
                EXPECT_NEAR(xInLine(view, line, cell), titleX, 3)
                    << (language == 0 ? "Korean" : "English") << ": \"" << title.toStdString() << "\" over \""
                    << cell.toStdString() << "\"";
            }
        }
        QCoreApplication::removeTranslator(&translator);
    }
}

// Where a child of the viewer stands in it.
QRect rectIn(const QWidget* viewer, const QWidget* child)
{
    return QRect(child->mapTo(viewer, QPoint(0, 0)), child->size());
}

// The title names the file as the device has it, or the summary, and stands
// inside the viewer's frame above the text, in both languages: a title too
// wide for its line loses its middle, and the whole of it stays known.
TEST_F(EcuHistoryViewer, TheTitleIsTheDevicePathInsideTheFrame)
{
    struct Case {
        const char* name;
        QString devicePath;  // empty: the import summary
        bool elided;
    };
    const Case kCases[] = {
        {"a package's history", QStringLiteral("/home/orva/reprogram/sd/0/history.log"), false},
        {"a menu's log", QStringLiteral("/home/orva/reprogram/server/12/3.log"), false},
        {"a path wider than the frame",
         QStringLiteral("/home/orva/reprogram/sd/") + QString(150, QLatin1Char('7')) + QStringLiteral("/history.log"),
         true},
        {"the import summary", QString(), false},
    };
    host.show();
    const QWidget* frame = viewer.findChild<QWidget*>(QStringLiteral("panViewerFrame"));
    ASSERT_NE(frame, nullptr);
    const QLabel* title = viewer.findChild<QLabel*>(QStringLiteral("labFilePath"));
    zav::gui::initWidgetResources();
    for (const int language : {0, 1}) {
        QTranslator translator;
        ASSERT_TRUE(translator.load(zav::gui::translationResource(language)));
        QCoreApplication::installTranslator(&translator);
        viewer.retranslate();
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(language == 0 ? "Korean, " : "English, ") + c.name);
            if (c.devicePath.isEmpty()) {
                viewer.showText(QStringLiteral("import finished"), QStringLiteral("one.zip: not an archive"));
                EXPECT_EQ(pathLabel(), "import finished");
            } else {
                const QString hostPath = root.map(c.devicePath);
                ASSERT_TRUE(QDir().mkpath(QFileInfo(hostPath).path()));
                QFile file(hostPath);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(kHistoryLog);
                file.close();
                viewer.show(CWEcuReprogramHistory::kModeHistory, hostPath);
                EXPECT_EQ(viewer.shownPath(), c.devicePath);
                if (c.elided) {
                    EXPECT_NE(pathLabel(), c.devicePath);
                    EXPECT_TRUE(pathLabel().startsWith("/home/orva/reprogram/sd/7")) << pathLabel().toStdString();
                    EXPECT_TRUE(pathLabel().endsWith("7/history.log")) << pathLabel().toStdString();
                } else {
                    EXPECT_EQ(pathLabel(), c.devicePath);
                }
            }
            viewer.QWidget::show();
            QCoreApplication::processEvents();
            EXPECT_TRUE(viewer.rect().contains(rectIn(&viewer, frame)));
            EXPECT_TRUE(rectIn(&viewer, frame).contains(rectIn(&viewer, title)));
            EXPECT_TRUE(rectIn(&viewer, frame).contains(rectIn(&viewer, textView())));
            EXPECT_FALSE(rectIn(&viewer, title).intersects(rectIn(&viewer, textView())));
            EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->contentsRect().width());
            // A language change while it is open keeps the title.
            viewer.retranslate();
            EXPECT_EQ(title->text(), pathLabel());
            EXPECT_FALSE(pathLabel().isEmpty());
            viewer.hide();
        }
        QCoreApplication::removeTranslator(&translator);
    }
}

TEST_F(EcuHistoryViewer, ATouchAnywhereClosesItAndTheTextTakesNoTouch)
{
    host.show();
    const QString path = writeFile(root, "history.log", kHistoryLog);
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
    const QString path = writeFile(root, "history.log", QByteArray(400, 'x') + "\n");
    viewer.show(CWEcuReprogramHistory::kModeHistory, path);
    viewer.QWidget::show();
    QCoreApplication::processEvents();
    EXPECT_EQ(textView()->geometry(), QRect(0, 0, 841, 451));
    EXPECT_EQ(textView()->font().family(), "Tellis M");
    EXPECT_EQ(textView()->font().pointSize(), 11);
    // A line that is not a run's is shown as it is.
    EXPECT_TRUE(viewer.text().endsWith(QString(400, 'x')));
    EXPECT_GT(textView()->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(viewer.size(), QSize(1024, 560));
}

}  // namespace
