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

TEST_F(EventLogPage, CopyToTheCard)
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
    QFile copy(sdcard::mountPoint() + "/log/ORVA.log");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copy.readAll().contains("] to the card\r\n"));
    // A second copy never overwrites the first.
    page->findChild<QPushButton*>("btnCopy")->click();
    EXPECT_EQ(label(), "No log file");
}

}  // namespace
