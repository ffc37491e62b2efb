// The LTE modem manager against a fake modem on a pseudo-terminal: the
// device's modem port (through DevicePaths) is a link to the terminal's
// slave side, and the test answers the AT commands on the master side.

#include "lte/ltemanager.h"

#include "support/pseudo_terminal.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string_view>
#include <unistd.h>

namespace {

using zav::test::PseudoTerminal;
using namespace std::string_view_literals;

// Runs the event loop in 10 ms slices, with a 1 ms sleep between them, until the condition holds
// or kEventWaitMs passes. It returns the condition checked once more, so a condition met right at
// the deadline still counts.
template <typename Condition>
bool waitFor(Condition condition)
{
    QDeadlineTimer deadline(zav::test::kEventWaitMs);
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return condition();
}

// A modem on the master side of a pseudo-terminal: collects the commands
// (ended by "\r") and answers each with the reply of the current script.
// A reply given as several pieces goes out in several writes, 30 ms apart,
// so that the manager reads them apart.
class FakeModem : public QObject {
public:
    using Script = std::function<std::vector<std::string>(const std::string& command)>;

    // m_terminal has already been made by its member initializer, so attach can watch its master
    // side.
    explicit FakeModem(Script script) : m_script(std::move(script)) { attach(); }

    // The modem re-enumerates: a new terminal behind the same device name.
    void replug()
    {
        // The old terminal is destroyed and the slave path changes, so the test must call plug
        // again for the manager to find the modem.
        m_terminal = std::make_unique<PseudoTerminal>();
        attach();
    }
    void unplug()
    {
        // The notifier goes before the master is closed, so it never watches a closed descriptor;
        // readCommands checks it for null for the same reason.
        m_notifier.reset();
        m_terminal->closeMaster();
    }
    const std::string& slavePath() const { return m_terminal->slavePath(); }
    std::vector<std::string> commands() const { return m_commands; }
    void setScript(Script script) { m_script = std::move(script); }

private:
    // Each readable event on the master side hands the bytes over to readCommands.
    void attach()
    {
        m_notifier = std::make_unique<QSocketNotifier>(m_terminal->master(), QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readCommands(); });
    }
    void readCommands()
    {
        char buffer[256];
        const ssize_t n = ::read(m_terminal->master(), buffer, sizeof buffer);
        // With no process holding the slave side, the master reads nothing and stays readable.
        // Turning the notifier off for 20 ms stops it from firing over and over.
        if (n <= 0) {
            m_notifier->setEnabled(false);  // no reader on the slave side yet
            QTimer::singleShot(20, this, [this] {
                if (m_notifier)
                    m_notifier->setEnabled(true);
            });
            return;
        }
        m_pending.append(buffer, size_t(n));
        // Each command keeps its "\r", so a script compares against "AT@NSI\r". Bytes after the
        // last "\r" wait in m_pending for the next read.
        for (size_t end = m_pending.find('\r'); end != std::string::npos; end = m_pending.find('\r')) {
            const std::string command = m_pending.substr(0, end + 1);
            m_pending.erase(0, end + 1);
            m_commands.push_back(command);
            int delay = 0;
            // Pieces go out at 0, 30, 60 … ms after the command. A piece that falls due after
            // unplug is dropped instead of written to a closed terminal.
            for (const std::string& piece : m_script(command)) {
                QTimer::singleShot(delay, this, [this, piece] {
                    if (m_terminal->isOpen())
                        m_terminal->write(piece);
                });
                delay += 30;
            }
        }
    }

    Script m_script;
    std::unique_ptr<PseudoTerminal> m_terminal = std::make_unique<PseudoTerminal>();
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::string m_pending;
    std::vector<std::string> m_commands;
};

// Only AT@NSI gets the given pieces; any other command is answered with ERROR.
FakeModem::Script answerNsi(std::vector<std::string> pieces)
{
    return [pieces](const std::string& command) {
        return command == "AT@NSI\r" ? pieces : std::vector<std::string>{"\r\nERROR\r\n"};
    };
}

class LteManagerTest : public ::testing::Test {
protected:
    // Points the device's modem port at a terminal's slave side.
    bool plug(const std::string& slavePath)
    {
        // root.map gives the path of the modem port inside the test's device root. An old link is
        // removed first, so plug can point the same port at a new terminal after replug.
        const QString port = root.map(QStringLiteral("/dev/ttyACM0"));
        QDir().mkpath(root.map(QStringLiteral("/dev")));
        QFile::remove(port);
        return QFile::link(QString::fromStdString(slavePath), port);
    }

    zav::test::ScopedDeviceRoot root;
};

// ---- Replies, fed directly ---------------------------------------------------

struct ReplyCase {
    const char* name;
    // Held as a string_view so that a zero byte inside the reply, and the bytes after it, are
    // kept.
    std::string_view bytes;  // may hold a zero byte
    const char* level;
    const char* state;
    const char* phone;
};

// Level is the text between "@NSI:" and the first comma, its blank included, and state is the
// fifth field; only a line of exactly five fields counts, otherwise the defaults "0" and "" stay.
// A line of only "@NSI:" is ignored, while a longer line ending in the tag clears the values. A
// +CNUM line counts only with exactly three fields, and its second field is the number with its
// quotes kept.
const ReplyCase kReplyCases[] = {
    {"nothing yet", ""sv, "0", "", ""},
    {"level with its blank", "\r\n@NSI: 3,0,0,0,LTE\r\n\r\nOK\r\n"sv, " 3", "LTE", ""},
    {"four fields", "@NSI: 3,0,0,LTE\r\n"sv, "0", "", ""},
    {"six fields", "@NSI: 3,0,0,0,LTE,x\r\n"sv, "0", "", ""},
    {"later line wins", "@NSI: 1,0,0,0,WCDMA\r\n@NSI: 2,0,0,0,LTE\r\n"sv, " 2", "LTE", ""},
    {"five characters are ignored", "@NSI: 2,0,0,0,LTE\r\n@NSI:\r\n"sv, " 2", "LTE", ""},
    {"a bare tag longer than five empties it", "@NSI: 2,0,0,0,LTE\r\nxx@NSI:\r\n"sv, "0", "", ""},
    {"NSI before CNUM on one line", "@NSI: 1,0,0,0,LTE +CNUM: a,b,c\r\n"sv, "0", "", ""},
    {"only NSI from a line with both", "@NSI: 1,0,0,0,LTE +CNUM: a\r\n"sv, " 1", "LTE +CNUM: a", ""},
    {"own number of three fields", "+CNUM: \"\",\"01012345678\",129\r\n"sv, "0", "", "\"01012345678\""},
    {"own number of two fields", "+CNUM: \"\",\"01012345678\"\r\n"sv, "0", "", ""},
    {"own number of four fields", "+CNUM: a,b,c,d\r\n"sv, "0", "", ""},
    {"status kept apart", "@STAT: 1,2\r\n"sv, "0", "", ""},
    {"bytes after a zero byte are dropped", "@NSI: 4,0,0,0,LTE\r\n\0@NSI: 1,0,0,0,X\r\n"sv, " 4", "LTE", ""},
    {"a line without its end waits", "@NSI: 4,0,0,0,LTE"sv, "0", "", ""},
};

// A fresh manager for each case, so that no text or value carries over from one case to the next.
TEST_F(LteManagerTest, RepliesGiveLevelStateAndNumber)
{
    for (const ReplyCase& c : kReplyCases) {
        SCOPED_TRACE(c.name);
        LTEManager manager;
        manager.newDataReceived(QByteArray(c.bytes.data(), int(c.bytes.size())));
        EXPECT_EQ(manager.getSignalLevel(), QString::fromUtf8(c.level));
        EXPECT_EQ(manager.getNetworkState(), QString::fromUtf8(c.state));
        EXPECT_EQ(manager.getPhoneNumber(), QString::fromUtf8(c.phone));
    }
}

// The text after "@STAT:" is kept as it is, but it never changes the level.
TEST_F(LteManagerTest, StatusTextIsKeptButNotRead)
{
    LTEManager manager;
    manager.newDataReceived("\r\n@STAT: 1,LTE\r\n");
    EXPECT_EQ(manager.replies().stat, QStringLiteral(" 1,LTE"));
    EXPECT_EQ(manager.getSignalLevel(), QStringLiteral("0"));
}

// Each reply is cut into three reads at every first cut and at every seventh byte after it, so
// lines and tags split across reads must be joined back into the whole.
TEST_F(LteManagerTest, ReplyCutAtEveryPointGivesTheSameAnswer)
{
    const QByteArray reply("\r\n@NSI: 3,0,0,0,LTE\r\n\r\nOK\r\n+CNUM: ,\"0101\",129\r\n");
    for (int cut = 0; cut <= reply.size(); ++cut) {
        for (int second = cut; second <= reply.size(); second += 7) {
            SCOPED_TRACE(cut);
            LTEManager manager;
            manager.newDataReceived(reply.left(cut));
            manager.newDataReceived(reply.mid(cut, second - cut));
            manager.newDataReceived(reply.mid(second));
            EXPECT_EQ(manager.getSignalLevel(), QStringLiteral(" 3"));
            EXPECT_EQ(manager.getNetworkState(), QStringLiteral("LTE"));
            EXPECT_EQ(manager.getPhoneNumber(), QStringLiteral("\"0101\""));
        }
    }
}

// After a line longer than kMaxLineBytes is dropped, the next "\r\n" starts a new line, so the NSI
// reply that follows is read as usual.
TEST_F(LteManagerTest, EndlessLineIsDroppedAndTheNextLineCounts)
{
    zav::test::MessageCapture log;
    LTEManager manager;
    manager.newDataReceived(QByteArray(LTEManager::kMaxLineBytes + 10, 'x'));
    EXPECT_TRUE(log.contains(QStringLiteral("LTE modem line too long")));
    manager.newDataReceived("\r\n@NSI: 2,0,0,0,LTE\r\n");
    EXPECT_EQ(manager.getSignalLevel(), QStringLiteral(" 2"));
}

// ---- The modem on a pseudo-terminal -------------------------------------------

TEST_F(LteManagerTest, PolledModemGivesLevelAndState)
{
    FakeModem modem(answerNsi({"\r\n@NSI: 3,0,0,0,LTE\r\n\r\nOK\r\n"}));
    ASSERT_TRUE(plug(modem.slavePath()));
    LTEManager manager;
    EXPECT_EQ(manager.portName(), root.map(QStringLiteral("/dev/ttyACM0")));
    // The default poll is 10,000 ms, so the interval is shortened before open for the test not to
    // wait that long.
    EXPECT_EQ(manager.pollTimer().interval(), 10000);
    manager.setPollInterval(50);
    manager.open();
    ASSERT_TRUE(manager.isOpen());
    EXPECT_TRUE(manager.pollTimer().isActive());
    // Opening only arms the poll; the first AT@NSI goes out at the first timeout.
    EXPECT_EQ(manager.getSignalLevel(), QStringLiteral("0"));  // nothing is sent at once

    ASSERT_TRUE(waitFor([&] { return manager.getNetworkState() == QStringLiteral("LTE"); }));
    EXPECT_EQ(manager.getSignalLevel(), QStringLiteral(" 3"));
    EXPECT_EQ(manager.getSignalLevel().toInt(), 3);  // the top bar's conversion
    ASSERT_FALSE(modem.commands().empty());
    EXPECT_EQ(modem.commands().front(), "AT@NSI\r");

    manager.close();
    EXPECT_FALSE(manager.isOpen());
    EXPECT_FALSE(manager.pollTimer().isActive());
    EXPECT_EQ(manager.getSignalLevel(), QStringLiteral(" 3"));  // kept after a close
}

TEST_F(LteManagerTest, ReplySplitAcrossReadsIsJoined)
{
    // The three pieces arrive at 0, 30 and 60 ms, each in a read of its own.
    FakeModem modem(answerNsi({"\r\n@NSI: 2,0,", "0,0,LT", "E\r\n\r\nOK\r\n"}));
    ASSERT_TRUE(plug(modem.slavePath()));
    LTEManager manager;
    manager.setPollInterval(400);  // longer than the three pieces take
    manager.open();
    ASSERT_TRUE(waitFor([&] { return !manager.getNetworkState().isEmpty(); }));
    EXPECT_EQ(manager.getNetworkState(), QStringLiteral("LTE"));
    EXPECT_EQ(manager.getSignalLevel(), QStringLiteral(" 2"));
}

TEST_F(LteManagerTest, VanishedPortIsReportedAndOpenedAgain)
{
    zav::test::MessageCapture log;
    FakeModem modem(answerNsi({"\r\n@NSI: 3,0,0,0,LTE\r\n\r\nOK\r\n"}));
    ASSERT_TRUE(plug(modem.slavePath()));
    LTEManager manager;
    manager.setPollInterval(50);
    manager.open();
    ASSERT_TRUE(waitFor([&] { return manager.getSignalLevel() == QStringLiteral(" 3"); }));

    // The manager closes itself and logs the loss, but its poll keeps running so that a later poll
    // can reopen the port.
    modem.unplug();
    ASSERT_TRUE(waitFor([&] { return !manager.isOpen(); }));
    EXPECT_TRUE(log.contains(QStringLiteral("LTE modem port lost")));
    EXPECT_TRUE(manager.pollTimer().isActive());

    modem.replug();
    // The new script lets the test tell a reopened port's answer from the one before.
    modem.setScript(answerNsi({"\r\n@NSI: 1,0,0,0,WCDMA\r\n\r\nOK\r\n"}));
    ASSERT_TRUE(plug(modem.slavePath()));
    ASSERT_TRUE(waitFor([&] { return manager.getNetworkState() == QStringLiteral("WCDMA"); }));
    EXPECT_TRUE(manager.isOpen());
    EXPECT_EQ(manager.getSignalLevel(), QStringLiteral(" 1"));
    EXPECT_TRUE(log.contains(QStringLiteral("LTE modem port opened")));
}

TEST_F(LteManagerTest, PortThatCannotOpenIsReportedOnceAndRetried)
{
    zav::test::MessageCapture log;
    LTEManager manager;
    manager.setPollInterval(20);
    // The manager's own slot for its poll was connected first: each count
    // here follows a retry.
    int polls = 0;
    // Slots of one signal run in the order they were connected, so each count here comes after the
    // manager's own retry has run.
    QObject::connect(&manager.pollTimer(), &QTimer::timeout, [&polls] { ++polls; });
    manager.open();  // no modem port in the root yet
    EXPECT_FALSE(manager.isOpen());
    EXPECT_TRUE(manager.pollTimer().isActive());
    // Several retries without the port, however long a busy machine takes
    // for them.
    constexpr int kRetries = 5;
    ASSERT_TRUE(waitFor([&polls] { return polls >= kRetries; }));
    int failures = 0;
    for (const QString& line : log.lines())
        failures += line.contains(QStringLiteral("LTE modem port open failed")) ? 1 : 0;
    // Five or more failed retries give one log line, not one line per retry.
    EXPECT_EQ(failures, 1);

    FakeModem modem(answerNsi({"\r\n@NSI: 3,0,0,0,LTE\r\n\r\nOK\r\n"}));
    ASSERT_TRUE(plug(modem.slavePath()));
    ASSERT_TRUE(waitFor([&] { return manager.getNetworkState() == QStringLiteral("LTE"); }));
    EXPECT_TRUE(manager.isOpen());
}

TEST_F(LteManagerTest, SecondOpenKeepsThePollAndReopenRestartsIt)
{
    FakeModem modem(answerNsi({"\r\n@NSI: 3,0,0,0,LTE\r\n"}));
    ASSERT_TRUE(plug(modem.slavePath()));
    LTEManager manager;
    manager.open();
    ASSERT_TRUE(manager.pollTimer().isActive());
    const int left = manager.pollTimer().remainingTime();
    // 30 ms pass, so a poll that a second open had restarted would show more time left than
    // before.
    QThread::msleep(30);
    manager.open();
    EXPECT_LT(manager.pollTimer().remainingTime(), left);  // not restarted
    // Closed, the poll stops; opened again, it is armed anew: due one
    // interval after the re-arm, less the time that has passed since, however
    // long that is. A coarse timer falls due within 5 % of its interval, and
    // both clocks count whole milliseconds.
    manager.close();
    EXPECT_FALSE(manager.pollTimer().isActive());
    QElapsedTimer sinceReopen;
    sinceReopen.start();
    manager.open();
    const int remaining = manager.pollTimer().remainingTime();
    // The added millisecond covers both clocks rounding down to whole milliseconds.
    const qint64 passed = sinceReopen.elapsed() + 1;
    EXPECT_TRUE(manager.isOpen());
    ASSERT_TRUE(manager.pollTimer().isActive());
    const int interval = manager.pollTimer().interval();
    // With the 10,000 ms interval this tolerance is 10,000 / 20 + 1 = 501 ms.
    const int coarse = interval / 20 + 1;
    EXPECT_EQ(interval, LTEManager::kPollIntervalMs);
    EXPECT_GE(remaining, interval - coarse - passed);
    EXPECT_LE(remaining, interval + coarse);
    manager.close();
}

}  // namespace
