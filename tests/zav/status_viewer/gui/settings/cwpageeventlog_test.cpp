// The event-log page: what it shows of the log, and the copy to the SD card.
#include "gui/settings/cwpageeventlog.h"

#include "zav/status_viewer/gui/pages_fixture.h"
#include "services/sdcard.h"
#include "services/uieventlog.h"

#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <sys/resource.h>

#include <csignal>

namespace {

// While it lives, no file of this process grows past the given size: a write
// beyond it fails (EFBIG) as on a card that has filled.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    bool set() const { return m_set; }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
    bool m_set = false;
};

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

    // The card fills while the new copy is being written: the older copy
    // stays whole and nothing of the new one is left beside it.
    constexpr int kLogBytes = 256 * 1024;
    constexpr rlim_t kRoomBytes = 64 * 1024;
    QDir().mkpath(root.map("/home/orva/log"));
    {
        QFile log(root.map("/home/orva/log/20260301.log"));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write(QByteArray(kLogBytes, 'x'));
    }
    const QString cardLogs = sdcard::mountPoint() + "/log";
    QDir().mkpath(cardLogs);
    const QByteArray olderCopy = QByteArray("older copy\r\n").repeated(1000);
    {
        QFile older(cardLogs + "/20260301.log");
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write(olderCopy);
    }
    {
        zav::test::MessageCapture log;
        FileSizeLimit cardFills(kRoomBytes);
        ASSERT_TRUE(cardFills.set());
        page->findChild<QPushButton*>("btnCopy")->click();
        EXPECT_TRUE(log.contains("File too large")) << "the copy did not fail while writing";
    }
    EXPECT_EQ(label(), "copy failed");
    QFile kept(cardLogs + "/20260301.log");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll() == olderCopy) << "the older copy is no longer whole: " << kept.size() << " bytes";
    EXPECT_EQ(QDir(cardLogs).entryList(QDir::Files | QDir::Hidden), QStringList{"20260301.log"});
    // With room again the same copy goes through.
    page->findChild<QPushButton*>("btnCopy")->click();
    EXPECT_EQ(label(), "copy completed");
    kept.close();
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.size(), kLogBytes);
    QDir(root.map("/home/orva/log")).removeRecursively();
    QDir(cardLogs).removeRecursively();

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
