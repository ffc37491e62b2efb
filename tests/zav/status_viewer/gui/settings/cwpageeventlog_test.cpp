// The event-log page: what it shows of the log, and the copy to the SD card.
#include "gui/settings/cwpageeventlog.h"

#include "zav/status_viewer/gui/pages_fixture.h"
#include "services/sdcard.h"
#include "services/uieventlog.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

class EventLogPage : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        QDir().mkpath(root.map("/home/orva"));
        page = std::make_unique<CWPageEventLog>();
        page->show();
    }
    void TearDown() override
    {
        page.reset();
        PageTest::TearDown();
    }
    QString shown() const { return page->findChild<QPlainTextEdit*>("listwEventLog")->toPlainText(); }
    QString label() const { return page->findChild<QLabel*>("labLogFile")->text(); }

    std::unique_ptr<CWPageEventLog> page;
};

TEST(EventLogTail, KeepsTheLastPiecesOfLongLogs)
{
    QString content;
    for (int i = 0; i < 1500; ++i)
        content += QStringLiteral("line %1\n").arg(i);
    const QStringList pieces = CWPageEventLog::tailText(content).split('\n');
    // 1501 pieces: the text starts at piece 499 and holds 1002 of them.
    EXPECT_EQ(pieces.first(), "line 499");
    EXPECT_EQ(pieces.size(), 1003);  // each piece followed by "\n"
    QString thousand;
    for (int i = 0; i < 999; ++i)
        thousand += QStringLiteral("l%1\n").arg(i);
    EXPECT_EQ(CWPageEventLog::tailText(thousand), thousand + "\n");  // 1000 pieces: whole
}

TEST_F(EventLogPage, ShowsTheUiEventLogAndRefreshAppendsAgain)
{
    page->enter(PAGE_MENU);
    EXPECT_EQ(shown(), "empty");
    page->leave();
    page->addEventLog("first");
    page->addEventLog("second");
    page->enter(PAGE_MENU);
    EXPECT_EQ(label(), "ORVA.log");
    QStringList lines = shown().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("] first"));
    EXPECT_TRUE(lines[1].endsWith("] second"));
    page->findChild<QPushButton*>("btnRefresh")->click();
    EXPECT_EQ(shown().split('\n', Qt::SkipEmptyParts).size(), 4);
    page->leave();
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(EventLogPage, TheLogFolderComesFirst)
{
    QDir().mkpath(root.map("/home/orva/log"));
    for (const char* name : {"20260101.log", "20260301.log", "20260201.log"}) {
        QFile file(root.map("/home/orva/log/") + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(name) + "\n");
    }
    page->addEventLog("ui");
    page->enter(PAGE_MENU);
    EXPECT_EQ(label(), "20260301.log");
    EXPECT_TRUE(shown().startsWith("20260301.log"));
}

TEST_F(EventLogPage, EveryCopyToTheCardReplacesTheOlderOne)
{
    page->findChild<QPushButton*>("btnCopy")->click();
    EXPECT_EQ(label(), "No SD Card");
    QDir().mkpath(sdcard::standIn::cardFolder());
    ASSERT_TRUE(sdcard::standIn::insert());
    page->findChild<QPushButton*>("btnCopy")->click();
    EXPECT_EQ(label(), "No log file");
    page->addEventLog("to the card");
    page->findChild<QPushButton*>("btnCopy")->click();
    EXPECT_EQ(label(), "copy completed");
    const QString copyPath = sdcard::mountPoint() + "/log/ORVA.log";
    const auto readCopy = [&copyPath] {
        QFile copy(copyPath);
        return copy.open(QIODevice::ReadOnly) ? copy.readAll() : QByteArray();
    };
    EXPECT_TRUE(readCopy().contains("] to the card\r\n"));
    // A second copy succeeds too and holds the log as it is now (the first
    // copy's line is still in it, as in the log).
    page->addEventLog("second copy");
    page->findChild<QPushButton*>("btnCopy")->click();
    EXPECT_EQ(label(), "copy completed");
    const QByteArray second = readCopy();
    EXPECT_TRUE(second.contains("] to the card\r\n"));
    EXPECT_TRUE(second.contains("] second copy\r\n"));
    QFile log(uieventlog::logPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray whole = log.readAll();
    // The copy is the log as it was when copied: all of it but the line the
    // copy itself added afterwards.
    EXPECT_TRUE(whole.startsWith(second)) << second.size() << " of " << whole.size();
    EXPECT_TRUE(whole.mid(second.size()).contains("Event log: copy to the SD card completed"));
    EXPECT_EQ(QDir(sdcard::mountPoint() + "/log").entryList(QDir::Files | QDir::Hidden), QStringList{"ORVA.log"});
}

TEST_F(EventLogPage, AFailedCopySaysSoAndKeepsTheOlderCopy)
{
    QDir().mkpath(sdcard::standIn::cardFolder());
    ASSERT_TRUE(sdcard::standIn::insert());
    page->addEventLog("logged");
    // The card's log folder cannot be made: a file holds its name.
    {
        QFile blocker(sdcard::mountPoint() + "/log");
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    page->findChild<QPushButton*>("btnCopy")->click();
    EXPECT_EQ(label(), "copy failed");

    // A copy whose source cannot be read leaves the older copy as it was.
    const QString folder = root.map("/copies");
    QDir().mkpath(folder);
    QFile older(folder + "/ORVA.log");
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("older copy\r\n");
    older.close();
    EXPECT_FALSE(CWPageEventLog::copyLogFile(root.map("/no-such-log"), folder + "/ORVA.log"));
    EXPECT_FALSE(CWPageEventLog::copyLogFile(folder, folder + "/ORVA.log"));  // a folder reads as no file
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), QByteArray("older copy\r\n"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"ORVA.log"});
}

}  // namespace
