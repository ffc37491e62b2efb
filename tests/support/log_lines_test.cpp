// The check that keeps docs/log-lines.md true: how a row documents a line,
// on a small page of its own, then the page itself for lines the product
// prints.
#include "support/log_lines.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Each table row exercises one pattern rule; the prose line and the why column's backticked text
// are there so that the cases can check that neither becomes a pattern.
const char kPage[] = R"(# What it prints

Prose is no row: `Nothing here`.

| line | why |
|---|---|
| `Save - ./data/….bin` (one per data type) | a car log; the why column's `Told only here` is no row |
| `<n> Connecting...`, `mark N of T ms` | the link |
| `could not connect to display …` | nothing after the last blank |
| `… DeliverUserData::start(): Server Started! <port>` | a viewer line named with its function |
| `settings file is empty; …` | a viewer line named without its prefix |
| `POLICY_…` | a kelplib line named without its prefix |
| `[MSG][VUT_DIAG]==== mxfEventEntry_VUT_DIAG() start ====` | a kelplib line named whole |
| `ping -I eth0 8.8.8.8 -c 2` | letters that stand for nothing |
| `N records of type T wait` | a count's word in the singular for one |
)";

TEST(LogLineRows, ARowDocumentsTheLinesItsPatternsMatchWhole)
{
    const zav::test::LogLineRows rows = zav::test::LogLineRows::fromMarkdown(QString::fromUtf8(kPage));
    // size() counts patterns rather than rows: the nine table rows give ten because the link row
    // holds two backticked texts, while the prose line, the header row and the why column add
    // none.
    EXPECT_EQ(rows.size(), 10);
    struct Case {
        const char* line;
        bool documented;
    };
    // Near misses pin each rule: "mark 3 of  ms" fails because T needs a number and the doubled
    // blank counts as one; "could not connect to display " passes because its end blank is dropped
    // and " …" may stand for nothing; "1 recordss" fails because a plural word stands only for
    // itself and its singular.
    const Case kCases[] = {
        {"Save - ./data/00001_20261214_194115_0001_00000000_CAN.bin", true},
        {"  Save -   ./data/x.bin  ", true},  // blanks count once, ends not at all
        {"Save - ./data/x.bin.part", false},  // the whole line must match
        {"Saved - ./data/x.bin", false},
        {"19 Connecting...", true},
        {"mark 3 of 2000 ms", true},
        {"mark three of 2000 ms", false},  // N stands for a number
        {"mark 3 of  ms", false},
        {"could not connect to display :5", true},
        {"could not connect to display ", true},
        {"could not connect to displays", false},
        {"DeliverUserData::start(): Server Started! 2021", true},  // "… " stands for the prefix or nothing
        {"zav/status_viewer/links/deliveruserdata.cpp(30) bool DeliverUserData::start(): Server Started! 2021", true},
        {"zav/status_viewer/services/orva.cpp(168) void {anonymous}::salvageSettingsFile(const QString &): settings "
         "file is empty; every setting takes its default; a copy is in /r/home/orva/orva.config.bad",
         true},
        {"zav/status_viewer/gui/x.cpp(9) auto X::f()::(anonymous class)::operator()() const: settings file is empty; x",
         true},
        {"settings file is empty; every setting takes its default", true},
        {"zav/status_viewer/services/orva.cpp(168) void f(): settings file has 2 damaged lines", false},
        {"[MSG][VUT_CCP]POLICY_CCP1CHANNEL:1", true},
        {"POLICY_J1979Channel:2", true},
        {"[MSG][VUT_DIAG]==== mxfEventEntry_VUT_DIAG() start ====", true},
        {"[MSG][VUT_CCP]==== mxfEventEntry_VUT_CCP() start ====", false},
        {"ping -I eth0 8.8.8.8 -c 2", true},
        {"ping -1 eth0 8.8.8.8 -c 2", false},
        {"ping -I eth0 8.8.8.8 -3 2", false},  // a letter after "-" is an option
        {"9 records of type 1 wait", true},
        {"1 record of type 1 wait", true},
        {"1 recordss of type 1 wait", false},
        {"1 recor of type 1 wait", false},
        {"Told only here", false},
        {"Nothing here", false},
        {"", true},  // the version banner's empty lines
        {"   ", true},
    };
    // Streaming the line into each expectation names the failing case, since one test checks them
    // all and a bare failure would not say which.
    for (const Case& c : kCases)
        EXPECT_EQ(rows.documents(QString::fromUtf8(c.line)), c.documented) << c.line;
}

TEST(LogLineRows, TheCheckNamesEachUndocumentedLineOnce)
{
    QTemporaryDir folder;
    // everyLineHasItsRow reads its page from a path, so kPage is written into a temporary folder
    // that is removed when the test ends.
    const QString page = folder.filePath(QStringLiteral("log-lines.md"));
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kPage);
    file.close();

    // The empty line between the two passes as a version banner line.
    EXPECT_TRUE(zav::test::everyLineHasItsRow("19 Connecting...\n\nSave - ./data/a.bin\n", page));
    const ::testing::AssertionResult result = zav::test::everyLineHasItsRow(
        "19 Connecting...\nnew line\nSave - ./data/a.bin\nnew line\nother line\n", page);
    ASSERT_FALSE(result);
    const std::string told = result.message();
    // "new line" comes twice yet counts as one kind, so the message reports two kinds, "new line"
    // and "other line", each listed once in the order they first came.
    EXPECT_NE(told.find("2 kind(s) of line"), std::string::npos) << told;
    EXPECT_NE(told.find("\nnew line\nother line"), std::string::npos) << told;
    // A page that cannot be read fails the check, even for a line kPage documents.
    EXPECT_FALSE(zav::test::everyLineHasItsRow("19 Connecting...\n", folder.filePath(QStringLiteral("missing.md"))));
}

// Lines of a chart launch, an ECU reprogramming run and a start on an
// emptied settings file, as the product prints them, and lines it no longer
// prints, against docs/log-lines.md.
TEST(LogLineRows, ThePageDocumentsTheProductsLines)
{
    // Reads the checkout's own page, so this test needs ZAV_SOURCE_DIR and fails when a listed
    // line loses its row or a dropped line keeps one.
    const zav::test::LogLineRows rows = zav::test::LogLineRows::fromFile(
        QStringLiteral(ZAV_SOURCE_DIR "/docs/log-lines.md"));
    struct Case {
        const char* line;
        bool documented;
    };
    // The false cases are lines the product no longer prints or near misses of printed ones:
    // "MONITOR: recv error" lacks the number its row needs, "dbcCnt = two" puts a word where a
    // number goes, and the resendOverdueListMarks line must find no row while the
    // resendOverdueLists line must find one.
    const Case kCases[] = {
        {"MainWindow::sendDbcListToZav dbcCnt =  2", true},
        {"MainWindow::sendPwdDbcListToZav pwrDbcCnt =  1", true},
        {"sendData_SelectSignal()", true},
        {"[Send ECU menu id] 3", true},
        {"[Recv ECU menu id] 3", true},
        {"[MSG][_EcuUpdateEngine]==== _EcuUpdateEngine_start() ====", true},
        {"[MSG][_EcuUpdateEngine]==== _EcuUpdateEngine_ecu_update() ====", true},
        {"[MSG][_EcuUpdateEngine]==== _EcuUpdateEngine_terminate() ====", true},
        {"save ecu repropgram result : /r/home/orva/reprogram/result/20261214_195028_ECU.res", true},
        {"zav/status_viewer/services/orva.cpp(168) void {anonymous}::salvageSettingsFile(const QString &): settings "
         "file is empty; every setting takes its default; a copy is in /r/home/orva/orva.config.bad",
         true},
        {"[MSG][VUT_DIAG]CANtimeoutTimerFlag: 11", true},
        {"[MSG][VUT_CCP][ERR_CODE:C0017]No response from the ECU. Check the connection", true},
        {"zav/status_viewer/datahub/datamanager.cpp(418) void DataManager::resendOverdueLists(): mark 4 of the "
         "power chart's signal list (0x43) not answered in 2001 ms: the list sent again under mark 7",
         true},
        {"zav/status_viewer/datahub/datamanager.cpp(436) void DataManager::commandLinkConnected(): the engine "
         "connected to the command link anew: the policy's signal list (0x21) sent again under mark 12",
         true},
        {"zav/status_viewer/datahub/datamanager.cpp(414) void DataManager::resendOverdueListMarks(): mark 4 of the "
         "power chart's signal list (0x43) not answered in 2001 ms: sent again",
         false},
        {"MONITOR: Server closed", true},
        {"MONITOR: recv error 104", true},
        {"MONITOR: recv error 103", true},
        {"MONITOR: retry socket connect", true},
        {"MONITOR: retry socket connect (12 more since the last line)", true},
        {"MONITOR: retryCnt 111", true},
        {"MONITOR: reboot start.", true},
        {"MONITOR: recv error", false},
        {"savePresetAll()", false},
        {"MainWindow::sendDbcListToZav dbcCnt = two", false},
        {"[Send ECU menu id]", false},
    };
    // Each failure names its line, as in the first test.
    for (const Case& c : kCases)
        EXPECT_EQ(rows.documents(QString::fromUtf8(c.line)), c.documented) << c.line;
}

}  // namespace
