// The menu row: its look by menu kind, the state reports of a run and the
// two taps it passes on.
#include "gui/ecu/cwecureprogcontentslistitem.h"

#include "ecuReprogram/reprograminfo.h"
#include "support/test_support.h"
#include "common/app_state.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTranslator>

namespace {

// Row builds a fresh item and finds its children by object name; text() reads the property without
// a null check, so every name passed to it must be a QLabel on the form.
struct Row {
    CWEcuReprogContentsListItem widget;
    QProgressBar* bar() { return widget.findChild<QProgressBar*>("progressBar"); }
    // The slide texts keep their text in a property of their own.
    QString text(const char* name)
    {
        return widget.findChild<QLabel*>(QLatin1String(name))->property("text").toString();
    }
    QPushButton* button(const char* name) { return widget.findChild<QPushButton*>(QLatin1String(name)); }
};

TEST(EcuMenuRowTest, LookByMenuKind)
{
    // Each case gives a menu kind, the colour expected in the bar's background rule, the bar
    // value, whether the reprogram button is enabled and whether the unknown-type message is
    // logged; 7 is outside the three named kinds, so it expects red and a log line.
    const struct {
        int type;
        const char* colour;
        int value;
        bool enabled;
        bool logs;
    } kCases[] = {
        {REPROG_MENU_AREA, "QLinearGradient( x1: 0, y1: 0, x2: 1, y2: 0, stop: 0 #78d, stop: 1 #46a )", 0, true, false},
        {REPROG_MENU_FUNCTION, "QLinearGradient( x1: 0, y1: 0, x2: 1, y2: 0, stop: 0 green, stop: 1 white )", 100, true,
         false},
        {REPROG_MENU_NONE, "black", 100, false, false},
        {7, "red", 100, false, true},
    };
    // A new Row and a new capture for each case keep one kind's look and log lines from reaching
    // the next.
    for (const auto& c : kCases) {
        Row row;
        zav::test::MessageCapture log;
        QString name = QStringLiteral("Menu %1").arg(c.type);
        // The id is derived from the kind so getMenuId can be told apart per case: kind 7 gives id
        // 47.
        row.widget.setContents(40 + c.type, c.type, name);
        EXPECT_EQ(log.contains(QStringLiteral("CWEcuReprogContentsListItem::setContents : unknown type")), c.logs);
        // On failure the whole style sheet is printed, since only one background rule inside it is
        // compared.
        EXPECT_TRUE(row.bar()->styleSheet().contains(QStringLiteral("background: %1;").arg(QLatin1String(c.colour))))
            << row.bar()->styleSheet().toStdString();
        EXPECT_TRUE(row.bar()->styleSheet().startsWith("QProgressBar {"));
        // Only the area kind starts with an empty bar; function, none and the unknown kind all
        // show it full at 100.
        EXPECT_EQ(row.bar()->value(), c.value) << c.type;
        EXPECT_EQ(row.button("btnReprogram")->isEnabled(), c.enabled) << c.type;
        EXPECT_EQ(row.widget.getMenuId(), 40 + c.type);
        EXPECT_EQ(row.widget.getType(), c.type);
        EXPECT_EQ(row.widget.getItemName(), name);
        // The empty state: state 0's name, no message, no time, no percent.
        EXPECT_EQ(row.text("labMsg1"), "None");
        EXPECT_EQ(row.text("labMsg2"), "");
        EXPECT_EQ(row.text("labElapsedTime"), "00:00");
        EXPECT_EQ(row.text("labPercent"), "");
    }
}

TEST(EcuMenuRowTest, StateReportsOfAnAreaAndAFunctionMenu)
{
    Row area;
    QString name = QStringLiteral("Flash area");
    area.widget.setContents(1, REPROG_MENU_AREA, name);
    // Arguments are elapsed seconds, total, done, state and message: 450*100/1000 gives 45 for
    // both the bar and the label, and 12 seconds shows as 00:12.
    area.widget.setReprogrammingState(12, 1000, 450, APP_STATE_DOWNLOADING, QStringLiteral("block 3"));
    EXPECT_EQ(area.text("labPercent"), "45%(450KB/1000KB)");
    EXPECT_EQ(area.bar()->value(), 45);
    EXPECT_EQ(area.text("labMsg1"), "Downloading");
    EXPECT_EQ(area.text("labMsg2"), "block 3");
    EXPECT_EQ(area.text("labElapsedTime"), "00:12");
    area.widget.setReprogrammingState(13, 0, 999, APP_STATE_ERASING, QString());  // no total: bar and percent stay
    EXPECT_EQ(area.text("labPercent"), "45%(450KB/1000KB)");
    EXPECT_EQ(area.bar()->value(), 45);
    area.widget.setReprogrammingState(14, 3, 2, APP_STATE_ERASING, QString());  // 66.6 % truncated
    EXPECT_EQ(area.text("labPercent"), "66%(2KB/3KB)");

    Row function;
    name = QStringLiteral("Read DID");
    function.widget.setContents(2, REPROG_MENU_FUNCTION, name);
    // A function menu ignores the counts: the percent label stays empty and the bar full, and 3725
    // seconds is 62 minutes and 5 seconds.
    function.widget.setReprogrammingState(3725, 1000, 450, APP_STATE_COMPLETE, QStringLiteral("done"));
    EXPECT_EQ(function.text("labPercent"), "");
    EXPECT_EQ(function.bar()->value(), 100);
    EXPECT_EQ(function.text("labMsg1"), "Complete");
    EXPECT_EQ(function.text("labElapsedTime"), "62:05");  // minutes are not wrapped into hours
    EXPECT_EQ(function.widget.getElapsedTime(), "62:05");
    function.widget.setReprogrammingState(0, 0, 0, kAppStateCount, QString());
    EXPECT_EQ(function.text("labMsg1"), "");  // no name from 12 on

    // setContents starts the row again.
    area.widget.setContents(1, REPROG_MENU_AREA, name);
    // Refilling the area row clears the 45 left from the run above.
    EXPECT_EQ(area.bar()->value(), 0);
    EXPECT_EQ(area.text("labPercent"), "");
}

TEST(EcuMenuRowTest, PercentAndMessageTables)
{
    const struct {
        int total, done, percent;
    } kPercents[] = {{1000, 450, 45}, {3, 2, 66}, {1000, 1000, 100}, {100, 250, 250}, {1, 2147483647, 2147483647}};
    for (const auto& c : kPercents)
        EXPECT_EQ(CWEcuReprogContentsListItem::percentOf(c.total, c.done), c.percent) << c.done << "/" << c.total;

    // Thirty characters pass unchanged; a 31st makes the text the first 30 plus "..".
    const QString thirty(30, QLatin1Char('m'));
    EXPECT_EQ(CWEcuReprogContentsListItem::shortMessage(thirty), thirty);
    EXPECT_EQ(CWEcuReprogContentsListItem::shortMessage(thirty + "x"), thirty + "..");
    // Seconds become mm:ss with minutes left unwrapped, so 6000 seconds is 100:00.
    EXPECT_EQ(CWEcuReprogContentsListItem::elapsedText(59), "00:59");
    EXPECT_EQ(CWEcuReprogContentsListItem::elapsedText(6000), "100:00");
}

TEST(EcuMenuRowTest, BothTapsReachThePageAndTheLogTapWorksOnEveryKind)
{
    // 9 is a kind outside the named ones, so the taps are also checked on a row that logged an
    // unknown type.
    for (int type : {int(REPROG_MENU_NONE), int(REPROG_MENU_AREA), int(REPROG_MENU_FUNCTION), 9}) {
        Row row;
        QString name = QStringLiteral("m");
        row.widget.setContents(5, type, name);
        // The spies are attached after setContents, so only the two clicks below are counted.
        QSignalSpy run(&row.widget, &CWEcuReprogContentsListItem::reprogramItemSelected);
        QSignalSpy log(&row.widget, &CWEcuReprogContentsListItem::showMenuLog);
        row.button("btnReprogram")->click();
        row.button("btnShowLog")->click();
        // A disabled button's click emits nothing, so the run signal is expected once exactly when
        // the button is enabled, without listing which kinds enable it.
        EXPECT_EQ(run.count(), row.button("btnReprogram")->isEnabled() ? 1 : 0) << type;
        // The log tap is expected once for every kind, enabled or not.
        EXPECT_EQ(log.count(), 1) << type;
    }
}

TEST(EcuMenuRowTest, FormAndItsTexts)
{
    Row row;
    // Before setContents the row shows the form's own placeholder texts and bar value.
    EXPECT_EQ(row.widget.size(), QSize(985, 60));
    EXPECT_EQ(row.widget.objectName(), "CWEcuReprogContentsListItem");
    EXPECT_EQ(row.text("labMsg1"), "app message1");
    EXPECT_EQ(row.text("labItemName"), "ItemName");
    EXPECT_EQ(row.bar()->value(), 24);
    // The two transparent buttons lie over the bar and the message box.
    const QObjectList& order = row.widget.findChild<QWidget*>("panEcuReprogContentsListItem")->children();
    EXPECT_EQ(order.first()->objectName(), "progressBar");
    EXPECT_EQ(order.last()->objectName(), "btnShowLog");
    // Equal geometries mean a tap anywhere on the bar lands on the reprogram button.
    EXPECT_EQ(row.button("btnReprogram")->geometry(), row.bar()->geometry());
    EXPECT_EQ(row.button("btnShowLog")->geometry(), row.widget.findChild<QWidget*>("labMsg2")->geometry());

    QTranslator korean;
    // ASSERT stops here, because without the Korean catalogue the retranslate checks below would
    // say nothing.
    ASSERT_TRUE(korean.load(QStringLiteral(":/orva_lang_kr.qm")));
    QCoreApplication::installTranslator(&korean);
    row.widget.retranslate();
    EXPECT_EQ(row.text("labPercent"), "Percent");
    QString name = QStringLiteral("Erase");
    row.widget.setContents(1, REPROG_MENU_AREA, name);
    row.widget.retranslate();  // the menu's texts stay
    EXPECT_EQ(row.text("labMsg1"), "None");
    EXPECT_EQ(row.widget.getItemName(), "Erase");
    // The translator is a local, so it is removed before it is destroyed at the end of the test.
    QCoreApplication::removeTranslator(&korean);
}

}  // namespace
