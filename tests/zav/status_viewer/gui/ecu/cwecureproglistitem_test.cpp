// The package row: what it shows of a package record, its selected look,
// its history button and the form's titles in both languages.
#include "gui/ecu/cwecureproglistitem.h"

#include "gui/controls/cwslidetext.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTranslator>

namespace {

// The name must match a QLabel child of the row, since the lookup result is used without a check.
QString boxText(const CWEcuReprogListItem& row, const char* name)
{
    // The slide texts keep their text in a property of their own.
    return row.findChild<QLabel*>(QLatin1String(name))->property("text").toString();
}

// Builds a record with fixed texts and the given number, source and history flag, plus two menus
// keyed 3 and 1.
ReprogInfo package(int no, int source, bool hasHistory)
{
    ReprogInfo info;
    info.no = no;
    info.name = QStringLiteral("BCM flash");
    info.version = QStringLiteral("V1.2.3");
    info.date = QStringLiteral("2026-12-01");
    info.protocol = QStringLiteral("UDS");
    info.canChannel = QStringLiteral("2");
    info.source = source;
    info.hasHistory = hasHistory;
    // Key 3 is inserted before key 1, so the check further down that the keys come back as 1 then
    // 3 covers their order.
    info.menus[3] = ReprogMenuItem{QStringLiteral("Erase"), REPROG_MENU_AREA, 0};
    info.menus[1] = ReprogMenuItem{QStringLiteral("Read DID"), REPROG_MENU_FUNCTION, 2};
    return info;
}

TEST(EcuPackageRowTest, ShowsTheRecordInItsSevenBoxes)
{
    // Each case gives the number, source and history flag, the text expected in the No box and the
    // source name expected in the From box.
    const struct {
        int no, source;
        bool history;
        const char* no_text;
        const char* from;
    } kCases[] = {
        {12, REPROG_SOURCE_SERVER, false, "12", "server"},
        {0, REPROG_SOURCE_SD, true, "0", "sd"},
        {4, REPROG_SOURCE_PC, true, "4", "pc"},
    };
    for (const auto& c : kCases) {
        CWEcuReprogListItem row;
        ReprogInfo info = package(c.no, c.source, c.history);
        // The key has the form "server/12"; setReprogInfo takes it as the row's path and getPath
        // returns it unchanged.
        QString key = QStringLiteral("%1/%2").arg(reprogSourceName(c.source)).arg(c.no);
        row.setReprogInfo(info, info.menus, key);
        EXPECT_EQ(boxText(row, "labNo"), QLatin1String(c.no_text));
        EXPECT_EQ(boxText(row, "labFrom"), QLatin1String(c.from));
        EXPECT_EQ(boxText(row, "labName"), "BCM flash");
        EXPECT_EQ(boxText(row, "labVersion"), "V1.2.3");
        EXPECT_EQ(boxText(row, "labDate"), "2026-12-01");
        EXPECT_EQ(boxText(row, "labProtocol"), "UDS");
        EXPECT_EQ(boxText(row, "labCH"), "2");
        EXPECT_EQ(row.getName(), "BCM flash");
        EXPECT_EQ(row.getVersion(), "V1.2.3");
        // The history button's enabled state follows the record's hasHistory flag.
        EXPECT_EQ(row.findChild<QPushButton*>("btnHistory")->isEnabled(), c.history) << c.from;
        EXPECT_EQ(row.getPath(), key);
        EXPECT_EQ(row.getMenus().keys(), (QList<int>{1, 3}));
        EXPECT_EQ(row.getMenus().value(3).name, "Erase");
    }
}

TEST(EcuPackageRowTest, FormGeometryAndTheTwoSlideTexts)
{
    CWEcuReprogListItem row;
    // The package row is as wide as the menu row (985) and 40 high.
    EXPECT_EQ(row.size(), QSize(985, 40));
    EXPECT_EQ(row.objectName(), "CWEcuReprogListItem");
    EXPECT_EQ(row.findChild<QWidget*>("labName")->geometry(), QRect(70, 0, 200, 40));
    EXPECT_EQ(row.findChild<QWidget*>("btnHistory")->geometry(), QRect(891, 1, 94, 39));
    EXPECT_NE(row.findChild<CWSlideText*>("labName"), nullptr);
    EXPECT_NE(row.findChild<CWSlideText*>("labVersion"), nullptr);
    // Bottom to top: the history button lies over every box.
    const QObjectList& order = row.findChild<QWidget*>("panEcuReprogListItem")->children();
    EXPECT_EQ(order.first()->objectName(), "labCH");
    EXPECT_EQ(order.last()->objectName(), "btnHistory");
}

TEST(EcuPackageRowTest, SelectedLookHistoryButtonAndItsSignal)
{
    CWEcuReprogListItem row;
    ReprogInfo info = package(1, REPROG_SOURCE_SD, false);
    QString key = QStringLiteral("sd/1");
    row.setReprogInfo(info, info.menus, key);
    row.setSelected(true);
    // setSelected replaces the whole style sheet, so true and false each leave exactly one
    // background colour.
    EXPECT_EQ(row.styleSheet(), "background-color:rgb(120,120,198);");
    row.setSelected(false);
    EXPECT_EQ(row.styleSheet(), "background-color:rgb(160,160,178);");

    QSignalSpy history(&row, &CWEcuReprogListItem::showHistory);
    auto* button = row.findChild<QPushButton*>("btnHistory");
    // The record has no history, so the button starts disabled and its click emits nothing.
    button->click();  // disabled: nothing
    EXPECT_EQ(history.count(), 0);
    // setHistoryEnabled turns the button on after filling, whatever the record said.
    row.setHistoryEnabled(true);
    EXPECT_TRUE(row.isHistoryEnabled());
    button->click();
    EXPECT_EQ(history.count(), 1);
}

TEST(EcuPackageRowTest, TitlesFollowTheLanguageUntilTheRowIsFilled)
{
    CWEcuReprogListItem row;
    EXPECT_EQ(boxText(row, "labFrom"), "From");
    QTranslator korean;
    ASSERT_TRUE(korean.load(QStringLiteral(":/orva_lang_kr.qm")));
    QCoreApplication::installTranslator(&korean);
    // Before the row is filled, retranslate swaps the box titles for the installed language.
    row.retranslate();
    EXPECT_EQ(boxText(row, "labFrom"), QStringLiteral("출처"));
    EXPECT_EQ(boxText(row, "labVersion"), QStringLiteral("버전"));
    ReprogInfo info = package(7, REPROG_SOURCE_SD, true);
    QString key = QStringLiteral("sd/7");
    row.setReprogInfo(info, info.menus, key);
    row.retranslate();  // a filled row keeps the package's texts, its source in the language
    // Once filled, the From box shows the source name in the installed language, "SD" here, while
    // the number stays "7".
    EXPECT_EQ(boxText(row, "labFrom"), "SD");
    EXPECT_EQ(boxText(row, "labNo"), "7");
    // The translator is removed before the local is destroyed, and the retranslate that follows
    // shows the untranslated source name.
    QCoreApplication::removeTranslator(&korean);
    row.retranslate();
    EXPECT_EQ(boxText(row, "labFrom"), "sd");  // the folder's name without a translation
}

}  // namespace
