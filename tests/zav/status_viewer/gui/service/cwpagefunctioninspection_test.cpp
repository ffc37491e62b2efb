/*
 * Tests the hidden function-inspection page: its text helpers, the 38-line result file that feeds
 * the controller's inspection flags, the checklist saved to the card, and the version tools it
 * runs from the tools folder. The tools are small shell scripts that the fixture writes and a real
 * system runner executes, so the test controls their output, call count and timing. enter() starts
 * the tools on a job's worker and returns at once. Results arrive through
 * VersionToolJob::finished, which the tests wait on before reading labels or the verified state.
 */
#include "gui/service/cwpagefunctioninspection.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>

#include <gtest/gtest.h>

#include "common/monitor_frame.h"
#include "gui/service/versiontooljob.h"
#include "platform/command_runner.h"
#include "platform/device_paths.h"
#include "services/sdcard.h"
#include "support/test_support.h"
#include "zav/status_viewer/gui/widget_test_util.h"
#include "zavControl/zavcontroller.h"

using namespace zav::platform;

namespace {

TEST(InspectionTextTest, LinesVersionsAndToolOutput)
{
    // Items are numbered from 1. The name is padded with spaces to 25 characters, a longer name
    // such as item 23's is kept whole, and the line ends in a newline.
    EXPECT_EQ(inspection::checklistLine(1, true), QStringLiteral("[OK] Server connection        \n"));
    EXPECT_EQ(inspection::checklistLine(23, false), QStringLiteral("[XX] Transfer policy to thermocouple\n"));
    // Accepted texts have an optional lower-case v, two numbers, one letter such as b or d, and a
    // numeric field. Rejected texts lack the letter, use q or two letters, have non-numeric parts
    // or an extra part, or start with a capital V.
    const struct {
        const char* text;
        bool ok;
    } kVersions[] = {
        {"v1.02.b.1444285475-rc6", true},
        {"", false},
        {"v1.02", false},
        {"v1.02.b.1.2", false},
        {"vx.yy.r", false},
        {"v1.02.q", false},
        {"v1.02.rr", false},
        {"V1.02.b", false},
        {"1.02.d.1444285475", true},
    };
    for (const auto& c : kVersions)
        EXPECT_EQ(inspection::versionVerification(QString::fromLatin1(c.text)), c.ok) << c.text;
    // The version is taken after the first 13 characters of its line ("Recovery ver " is 13 long);
    // a line cut off before its end gives an empty string.
    EXPECT_EQ(inspection::versionFromOutput(QStringLiteral("head\nRecovery ver v1.02.r.1444285475-rc6\n"), 13),
              QStringLiteral("v1.02.r.1444285475-rc6"));
    EXPECT_EQ(inspection::versionFromOutput(QStringLiteral("head\nRecovery ver v1.02.r"), 13), QString());
}

class InspectionPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The status block and the home and tools folders under the device root are prepared
        // before any page is built.
        widgettest::statusBlock();
        DevicePaths::prepareRoot();
        QDir().mkpath(QString::fromStdString(DevicePaths::map(kHomeDir)));
        tools = QString::fromStdString(DevicePaths::map(kInstallToolsDir));
        QDir().mkpath(tools);
        // The inspection flags live in the controller across tests, so each test starts and ends
        // with every flag clear.
        for (int item = 0; item < inspection::kItemCount; ++item)
            ZAVController::setInspectionFlag(item, false);
    }
    void TearDown() override
    {
        for (int item = 0; item < inspection::kItemCount; ++item)
            ZAVController::setInspectionFlag(item, false);
    }
    // A stand-in version tool: prints a header, the version from column 13
    // and a trailer, or nothing at all.
    void writeTool(const QString& name, const QString& version)
    {
        QFile file(tools + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray script = "#!/bin/sh\n";
        // "Version    : " is 13 characters, so the version starts at column 13. A tool without a
        // version instead appends a line to calls, which counts how often it ran.
        if (!version.isEmpty())
            script += "echo 'tool header'\necho 'Version    : " + version.toUtf8() + "'\necho done\n";
        else
            script += "echo '" + name.toUtf8() + " ran' >> '" + tools.toUtf8() + "/calls'\n";
        file.write(script);
        file.close();
        // Only the owner may execute the script, which is enough for a runner in this process.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The page's version tools run on its job's worker; this spy sees their
    // results arrive.
    static std::unique_ptr<QSignalSpy> toolsDone(CWPageFunctionInspection& page)
    {
        // wait() on this spy returns at the next finished emission, so one spy serves repeated
        // enter() calls.
        return std::make_unique<QSignalSpy>(page.findChild<VersionToolJob*>(), &VersionToolJob::finished);
    }
    static QString readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    zav::test::ScopedDeviceRoot root;
    // A real system runner is used, so the written tools actually execute.
    ScopedCommandRunner runner{std::make_shared<SystemRunner>()};
    QString tools;
};

TEST_F(InspectionPageTest, ItemsAreWrittenAndReadBack)
{
    {
        QFile result(CWPageFunctionInspection::inspResultPath());
        ASSERT_TRUE(result.open(QIODevice::WriteOnly));
        for (int line = 1; line <= 38; ++line)
            result.write(line == 4 || line == 20 ? "1\n" : "0\n");
    }
    widgettest::Host host;
    CWPageFunctionInspection page(&host);
    page.setFrameSender([](quint8, const QByteArray&) {});
    const auto done = toolsDone(page);
    page.enter(PAGE_HIDDEN_MENU);
    ASSERT_TRUE(done->wait(zav::test::kEventWaitMs));
    EXPECT_TRUE(ZAVController::getInspectionFlag(4));
    EXPECT_TRUE(ZAVController::getInspectionFlag(20));
    EXPECT_FALSE(ZAVController::getInspectionFlag(5));

    page.findChild<QPushButton*>(QStringLiteral("btnBaseVer"))->click();
    page.timer_handler();
    const QStringList lines = page.checklistText().split(QLatin1Char('\n'));
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("[OK] FW version"))) << lines[5].toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[XX] Server connection")));
    const QStringList stored = readAll(CWPageFunctionInspection::inspResultPath()).split(QLatin1Char('\n'));
    ASSERT_EQ(stored.size(), 39);  // 38 lines and the empty text after the last "\n"
    EXPECT_EQ(stored[5], QStringLiteral("1"));
    EXPECT_EQ(stored[3], QStringLiteral("1"));
    EXPECT_EQ(stored[0], QStringLiteral("0"));

    // Reset leaves the file as 38 zeros.
    page.findChild<QPushButton*>(QStringLiteral("btnReset"))->click();
    page.timer_handler();
    EXPECT_EQ(readAll(CWPageFunctionInspection::inspResultPath()), QString(QStringLiteral("0\n")).repeated(38));
    page.leave();
}

// The checklist file on the card holds the checklist's texts as they are
// kept, item 16's "Visualiation" included, byte for byte.
TEST_F(InspectionPageTest, TheChecklistFileOnTheCardHoldsTheItemTextsByteForByte)
{
    ASSERT_TRUE(sdcard::standIn::insert());
    widgettest::Host host;
    CWPageFunctionInspection page(&host);
    page.setFrameSender([](quint8, const QByteArray&) {});
    const auto done = toolsDone(page);
    page.enter(PAGE_HIDDEN_MENU);
    ASSERT_TRUE(done->wait(zav::test::kEventWaitMs));
    // btnBaseVisual marks item 16, at line index 15.
    page.findChild<QPushButton*>(QStringLiteral("btnBaseVisual"))->click();
    page.timer_handler();
    page.findChild<QPushButton*>(QStringLiteral("btnSaveFile"))->click();
    page.leave();

    // Exactly one .txt file at the card's root is the saved checklist.
    const QStringList written = QDir(sdcard::mountPoint()).entryList({QStringLiteral("*.txt")}, QDir::Files);
    ASSERT_EQ(written.size(), 1) << written.join(QLatin1Char(' ')).toStdString();
    QFile file(sdcard::mountPoint() + QLatin1Char('/') + written.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_GE(lines.size(), 38);
    // Each line is a checklist line without its newline: the tag, a space and the 25-character
    // padded name.
    EXPECT_EQ(lines[15], QByteArray("[OK] Visualiation             "));
    EXPECT_EQ(lines[14], QByteArray("[XX] Save to SD Card          "));
    EXPECT_EQ(lines[37], QByteArray("[XX] Transfer CAN/LIN FW      "));
}

TEST_F(InspectionPageTest, VersionsFromStandInToolsAndTheFirmwareButton)
{
    // Two tools report versions; facreset prints nothing and only records its calls.
    writeTool(QStringLiteral("ver_rootfs"), QStringLiteral("v1.02.b.1444285475-rc6"));
    writeTool(QStringLiteral("rmimage"), QStringLiteral("v1.02.r.1444285475-rc6"));
    writeTool(QStringLiteral("facreset"), QString());  // no version output
    widgettest::Host host;
    CWPageFunctionInspection page(&host);
    std::vector<std::pair<quint8, QByteArray>> sent;
    page.setFrameSender([&](quint8 type, const QByteArray& payload) { sent.emplace_back(type, payload); });
    const auto done = toolsDone(page);
    page.enter(PAGE_HIDDEN_MENU);
    ASSERT_TRUE(done->wait(zav::test::kEventWaitMs));
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("labelBSP"))->text(), QStringLiteral("v1.02.b.1444285475-rc6"));
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("labelRecovery"))->text(),
              QStringLiteral("v1.02.r.1444285475-rc6"));
    // The silent tool is asked a bounded number of times, and without its
    // version the firmware button stays off.
    EXPECT_EQ(readAll(tools + QStringLiteral("/calls")).count(QStringLiteral("ran")), inspection::kMaxToolAttempts);
    EXPECT_FALSE(page.versionsVerified());
    EXPECT_FALSE(page.findChild<QPushButton*>(QStringLiteral("btnFWUpdate"))->isEnabled());
    page.leave();

    // With facreset now reporting a version, all three versions can be verified on the next
    // enter().
    writeTool(QStringLiteral("facreset"), QStringLiteral("v1.02.f.1444285475-rc6"));
    page.enter(PAGE_HIDDEN_MENU);
    ASSERT_TRUE(done->wait(zav::test::kEventWaitMs));
    ASSERT_TRUE(page.versionsVerified());
    auto* update = page.findChild<QPushButton*>(QStringLiteral("btnFWUpdate"));
    ASSERT_TRUE(update->isEnabled());
    // The click writes the versions one per line to the firmware-check file, sends power-off sync
    // with payload 1, and pauses collection.
    update->click();
    const QStringList versions = page.versions();
    EXPECT_EQ(readAll(CWPageFunctionInspection::fwCheckPath()), versions.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, MSG_POWER_OFF_SYNC);
    EXPECT_EQ(sent[0].second, QByteArray(1, '\1'));
    EXPECT_TRUE(page.isCollectionPaused());
    // Leaving ends the pause the button started.
    page.leave();
    EXPECT_FALSE(page.isCollectionPaused());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].second, QByteArray(1, '\0'));
    // Same versions after the "update": item 20 stays clear, the file stays.
    page.enter(PAGE_HIDDEN_MENU);
    EXPECT_FALSE(ZAVController::getInspectionFlag(inspection::kFirmwareUpdatedItem));
    EXPECT_TRUE(QFile::exists(CWPageFunctionInspection::fwCheckPath()));
    page.leave();
}

TEST_F(InspectionPageTest, EnterReturnsWhileAToolRunsAndLeavingIsSafe)
{
    // A BSP tool that holds its answer until the test lets it go (within the
    // tool timeout), then marks that it ended.
    const QString go = tools + QStringLiteral("/go");
    const QString ended = tools + QStringLiteral("/ended");
    {
        QFile file(tools + QStringLiteral("/ver_rootfs"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The script waits for the go file for at most 40 × 0.1 s = 4 s, then prints its version
        // and touches ended.
        file.write("#!/bin/sh\ni=0\nwhile [ ! -e '" + go.toUtf8() +
                   "' ] && [ $i -lt 40 ]; do sleep 0.1; i=$((i+1)); done\n" +
                   "echo 'tool header'\necho 'Version    : v1.02.b.1444285475-rc6'\necho done\ntouch '" +
                   ended.toUtf8() + "'\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    writeTool(QStringLiteral("rmimage"), QStringLiteral("v1.02.r.1444285475-rc6"));
    writeTool(QStringLiteral("facreset"), QStringLiteral("v1.02.f.1444285475-rc6"));
    widgettest::Host host;
    auto* bsp = static_cast<QLabel*>(nullptr);
    {
        CWPageFunctionInspection page(&host);
        page.setFrameSender([](quint8, const QByteArray&) {});
        bsp = page.findChild<QLabel*>(QStringLiteral("labelBSP"));
        const auto done = toolsDone(page);
        page.enter(PAGE_HIDDEN_MENU);
        // enter() has returned while the tool still waits, so no result exists yet.
        EXPECT_FALSE(QFile::exists(ended));  // the tool still waits
        EXPECT_EQ(done->count(), 0);
        EXPECT_TRUE(bsp->text().isEmpty());
        EXPECT_FALSE(page.versionsVerified());
        // The versions arrive after the page was left, and are shown.
        page.leave();
        // Creating go releases the tool.
        ASSERT_TRUE(QFile(go).open(QIODevice::WriteOnly));
        ASSERT_TRUE(done->wait(zav::test::kEventWaitMs));
        EXPECT_TRUE(QFile::exists(ended));
        EXPECT_EQ(bsp->text(), QStringLiteral("v1.02.b.1444285475-rc6"));
        EXPECT_TRUE(page.versionsVerified());
    }
    // A page deleted while its tool runs waits for it and is never called
    // back afterwards.
    ASSERT_TRUE(QFile::remove(go));
    ASSERT_TRUE(QFile::remove(ended));
    auto page = std::make_unique<CWPageFunctionInspection>(&host);
    page->setFrameSender([](quint8, const QByteArray&) {});
    page->enter(PAGE_HIDDEN_MENU);
    page->leave();
    EXPECT_FALSE(QFile::exists(ended));
    ASSERT_TRUE(QFile(go).open(QIODevice::WriteOnly));
    // Destroying the page blocks until the tool finishes, so ended exists right after reset().
    page.reset();
    EXPECT_TRUE(QFile::exists(ended));
    // Posted events run now, after the page is gone, so none of them may reach it.
    QCoreApplication::processEvents();
}

}  // namespace
