// GUI constant tables, the icon-index safety, the power-off guard and the
// resources (images and translations) compiled into the widget library.

#include "gui/shell/guiconst.h"
#include "gui/shell/poweroffguard.h"
#include "gui/images/widgets/widgetresources.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTranslator>

namespace {

// The expected strings are built from UTF-16 escapes, so they stay the same whatever encoding the
// test source itself is read with.
TEST(GuiConst, KoreanTextsAreUnicode)
{
    // Built before main() from UTF-8 source: independent of the locale codec.
    EXPECT_EQ(STR_COLLECTING, QString::fromUtf16(u"\uC218\uC9D1\uC911"));  // 수집중
    EXPECT_EQ(STR_COMMA_DIAG, QString::fromUtf16(u", \uC9C4\uB2E8"));
    EXPECT_EQ(SETTING_SKIP_POLICY_ON_KR,
              QString::fromUtf16(u"\uCC28\uB7C9 \uC124\uC815 \uD654\uBA74\n\uAC74\uB108\uB6F0\uAE30\n"));
    // MSG_BATTERY_5 is a rich-text document, so only the closing sentence is looked for inside it,
    // not compared whole.
    EXPECT_TRUE(
        MSG_BATTERY_5.contains(QString::fromUtf16(u"\uC2DC\uC2A4\uD15C\uC744 \uC885\uB8CC\uD569\uB2C8\uB2E4.")));
}

// The three lines must each appear as their own centred white paragraph, and in this order.
TEST(GuiConst, MessagesAreCentredWhiteParagraphsInOrder)
{
    const QString lines[] = {QStringLiteral("배터리가 5% 남았습니다."),
                             QStringLiteral("보조 배터리의 방전 위험이 있어"), QStringLiteral("시스템을 종료합니다.")};
    // Each search starts just past the previous match, so order is enforced. If the second line
    // came before the first, indexOf from the cursor returns -1 and the assert stops the test.
    int from = 0;
    for (const QString& line : lines) {
        const QString paragraph =
            QStringLiteral("<p align=\"center\"><span style=\" color:#ffffff;\">%1</span></p>").arg(line);
        const int at = MSG_BATTERY_5.indexOf(paragraph, from);
        ASSERT_GE(at, 0) << line.toStdString();
        from = at + paragraph.size();
    }
    // The message must be a complete HTML document from its DOCTYPE to the closing tags, not a
    // fragment.
    EXPECT_TRUE(MSG_BATTERY_5.startsWith(QLatin1String("<!DOCTYPE HTML")));
    EXPECT_TRUE(MSG_BATTERY_5.endsWith(QLatin1String("</body></html>")));
    // The first lines of the memory messages end in one blank.
    EXPECT_TRUE(MSG_INTERNAL_MEMORY_90.contains(QStringLiteral(">내장 메모리를 </span>")));
    EXPECT_TRUE(MSG_SD_MEMORY_90.contains(QStringLiteral(">SDCard 메모리를 </span>")));
    // %1 is left in place for the caller to fill with a duration through arg().
    EXPECT_TRUE(MSG_SHUTDOWN_AFTER.contains(QStringLiteral("%1후 종료합니다.")));
}

// Indices outside the ten-entry tables still give a colour. -1 gives entry 9, so negative indices
// wrap round to the end rather than clamp to 0.
TEST(GuiConst, ChartColoursWrapAtTen)
{
    EXPECT_EQ(chartColor1(13), QColor(7, 149, 165));
    EXPECT_EQ(chartColor2(13), QColor(0, 255, 255));
    EXPECT_EQ(chartColor1(0), CHART_COLORS_1[0]);
    EXPECT_EQ(chartColor2(-1), CHART_COLORS_2[9]);
    EXPECT_EQ(ALARM_EXPR_COLORS[7], QColor(173, 48, 48, 255));
    // This alarm colour is fully transparent, so an expression using it draws nothing visible.
    EXPECT_EQ(ALARM_EXPR_COLORS[2].alpha(), 0);
}

// Literal values are pinned exactly, including leading slashes and the two-blank separator, so any
// change to spacing or case fails here.
TEST(GuiConst, FixedTextsAndPositions)
{
    EXPECT_EQ(FILE_CCP_EVENT, QStringLiteral("/ccpEvent.evt"));
    EXPECT_EQ(FILE_J1979, QStringLiteral("/j1979.dat"));
    EXPECT_EQ(FILE_DIAG, QStringLiteral("/diag.dat"));
    EXPECT_EQ(FILE_EVENT_LOG, QStringLiteral("/ORVA.log"));
    EXPECT_EQ(FORMULA_OPERATORS, QStringLiteral("(+-*/) "));
    EXPECT_EQ(STR_SEPARATOR, QStringLiteral("  "));
    EXPECT_EQ(PASS_POPUP_POS_KEYBOARD, QPoint(297, 10));
    EXPECT_EQ(PASS_POPUP_POS, QPoint(297, 149));
    EXPECT_EQ(WIFI_ADD_POPUP_POS, QPoint(290, 50));
    EXPECT_TRUE(STATUS_POPUP_SCROLLBAR_STYLE.startsWith(QLatin1String("QScrollBar:vertical {")));
    EXPECT_EQ(SETTING_TIME_APPLY_EN, QStringLiteral("Time Apply"));
    EXPECT_EQ(SETTING_MOUNT_SD_EN, QStringLiteral("Mount\nSD Card"));
}

// Valid indices map to resource paths. Anything out of range yields an empty string instead of
// reading past the icon table.
TEST(GuiConst, WifiIconIndexOutOfRangeGivesNoIcon)
{
    EXPECT_EQ(wifiListIcon(0), QStringLiteral(":images/network/Wifi/non.png"));
    EXPECT_EQ(wifiListIcon(7), QStringLiteral(":images/network/Wifi/signal3_lock.png"));
    EXPECT_EQ(wifiListIcon(2, true), QStringLiteral(":images/network/Wifi/signal2_lock.png"));
    // INT_MIN is included as the most negative index, alongside the values just outside each end
    // of the table.
    for (int bad : {-1, 8, 100, INT_MIN})
        EXPECT_TRUE(wifiListIcon(bad).isEmpty()) << bad;
    // With the lock flag false, index 4 gives no icon.
    EXPECT_TRUE(wifiListIcon(4, false).isEmpty());
    EXPECT_TRUE(wifiListIcon(-1, true).isEmpty());
    // An empty path gives a null pixmap, so a caller that draws the result shows nothing instead
    // of failing.
    EXPECT_TRUE(QPixmap(wifiListIcon(99)).isNull());
}

TEST(Resources, EveryNamedImageLoads)
{
    // Resources are registered in each test that loads them, so any of these tests can run alone
    // or in any order.
    zav::gui::initWidgetResources();
    QStringList paths = {ICON_WIFI_NON,
                         ICON_WIFI_ON_1,
                         ICON_WIFI_ON_2,
                         ICON_WIFI_ON_FULL,
                         ICON_LTE_NON,
                         ICON_LTE_ON_1,
                         ICON_LTE_ON_2,
                         ICON_LTE_ON_3,
                         ICON_LTE_ON_4,
                         ICON_LTE_ON_FULL,
                         ICON_CONNECT,
                         ICON_DISCONNECT,
                         ICON_UPDATE,
                         ICON_SYNC,
                         QStringLiteral(":/images/popup/msbox_bg.png"),
                         QStringLiteral(":/images/popup/message_bg.png"),
                         QStringLiteral(":/images/popup/pw_bg.png"),
                         QStringLiteral(":/images/popup/yes_normal.png"),
                         QStringLiteral(":/images/popup/yes_press.png"),
                         QStringLiteral(":/images/popup/no_normal.png"),
                         QStringLiteral(":/images/popup/no_press.png"),
                         QStringLiteral(":/images/popup/yes2_normal.png"),
                         QStringLiteral(":/images/popup/yes2_press.png"),
                         QStringLiteral(":/images/common/power_off.bmp"),
                         QStringLiteral(":/images/keyboard/keyboard_bg.png")};
    // Battery levels run 0 to 4 inclusive, each filling the template's %1, with a plain and a
    // charging image per level.
    for (int level = 0; level <= 4; ++level)
        paths << ICON_BATTERY_TEMPLATE.arg(level) << ICON_BATTERY_CHARGE_TEMPLATE.arg(level);
    for (const QString& icon : WIFI_LIST_ICONS)
        paths << icon;
    // Four keyboard folders times two states times five sample keys: 40 keyboard images checked.
    for (const char* folder : {"eng", "eng_s", "kor", "kor_s"})
        for (const char* state : {"normal", "action"})
            for (int key : {1, 13, 37, 52, 56})
                paths << QStringLiteral(":/images/keyboard/%1/%2/%3.png")
                             .arg(QLatin1String(folder), QLatin1String(state))
                             .arg(key);
    // QImage is null when the file is missing or cannot be decoded. The path is printed so a
    // failure names the image.
    for (const QString& path : paths)
        EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
    // Sizes pin the layout: the power-off picture covers the whole 1024x600 screen.
    EXPECT_EQ(QImage(QStringLiteral(":/images/popup/msbox_bg.png")).size(), QSize(430, 261));
    EXPECT_EQ(QImage(QStringLiteral(":/images/common/power_off.bmp")).size(), QSize(1024, 600));
    EXPECT_EQ(QImage(QStringLiteral(":/images/keyboard/eng/normal/56.png")).size(), QSize(197, 56));
}

TEST(Resources, AnimationsAreMultiFrameGifs)
{
    zav::gui::initWidgetResources();
    for (const char* path : {":/images/popup/loader.gif", ":/images/common/power_off_ani.gif"}) {
        QImageReader reader(QString::fromLatin1(path));
        // canRead is asserted first. Without it the frame loop would count zero and the report
        // would hide the real cause.
        ASSERT_TRUE(reader.canRead()) << path;
        EXPECT_EQ(reader.format(), QByteArray("gif"));
        EXPECT_EQ(reader.size(), QSize(90, 90));
        int frames = 0;
        // Frames are read until the reader stops or returns a null image. At least 8 frames show
        // the file is animated, not a still.
        while (reader.canRead() && !reader.read().isNull())
            ++frames;
        EXPECT_GE(frames, 8) << path;
    }
}

TEST(Resources, TranslationsLoadFromTheResource)
{
    zav::gui::initWidgetResources();
    QTranslator english;
    // The name has no ".qm". QTranslator::load also tries the name with that suffix appended.
    ASSERT_TRUE(english.load(QStringLiteral(":/orva_lang_en")));
    EXPECT_EQ(english.translate("CWExitPopup", "시스템을 종료 하시겠습니까?"),
              QStringLiteral("Do you want to shut down the system?"));
    QTranslator korean;
    ASSERT_TRUE(korean.load(QStringLiteral(":/orva_lang_kr")));
    // The Korean file translates English source texts, while the English file translates Korean
    // ones, so both directions are covered.
    EXPECT_EQ(korean.translate("CWShutdownAfterIgnitionOff", "Shut down the device after %1"),
              QStringLiteral("%1후 종료합니다."));
}

TEST(Resources, TranslationsExportToAFolder)
{
    // Language index 0 is Korean and 1 is English. Any other index gives an empty path.
    EXPECT_EQ(zav::gui::translationResource(0), QStringLiteral(":/orva_lang_kr"));
    EXPECT_EQ(zav::gui::translationResource(1), QStringLiteral(":/orva_lang_en"));
    EXPECT_TRUE(zav::gui::translationResource(2).isEmpty());

    QTemporaryDir dir;
    ASSERT_TRUE(zav::gui::exportTranslations(dir.path()));
    QTranslator english;
    // The export writes files that QTranslator finds by base name, so they carry the ".qm" suffix.
    ASSERT_TRUE(english.load(dir.filePath(QStringLiteral("orva_lang_en"))));
    EXPECT_EQ(english.translate("CWShutdownAfterIgnitionOff", "%1min "), QStringLiteral("%1 min "));
    EXPECT_EQ(english.translate("CWMsgPopup", "     확인"), QStringLiteral("     OK"));
    // A stale file is replaced; an unwritable folder is reported.
    QFile stale(dir.filePath(QStringLiteral("orva_lang_kr.qm")));
    // Three bytes of "old" are not a valid translation file, so the later load only succeeds if
    // the export overwrote it.
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("old");
    stale.close();
    ASSERT_TRUE(zav::gui::exportTranslations(dir.path()));
    QTranslator korean;
    EXPECT_TRUE(korean.load(dir.filePath(QStringLiteral("orva_lang_kr"))));
    // A missing nested folder is not created, and the export reports false.
    EXPECT_FALSE(zav::gui::exportTranslations(dir.filePath(QStringLiteral("no/such/folder"))));
}

TEST(PowerOffGuard, RunsTheFlowOnceForAnyNumberOfRequests)
{
    // Repeated requests must start the power-off flow once: one signal, and tryStart refuses after
    // the start.
    PowerOffGuard guard;
    QSignalSpy started(&guard, &PowerOffGuard::powerOffStarted);
    EXPECT_FALSE(guard.hasStarted());
    guard.request();
    guard.request();
    guard.request();
    EXPECT_EQ(started.count(), 1);
    EXPECT_TRUE(guard.hasStarted());
    EXPECT_FALSE(guard.tryStart());
}

TEST(PowerOffGuard, ARequestFromTheStartedFlowItselfIsIgnored)
{
    PowerOffGuard guard;
    int runs = 0;
    // The connection is direct, so the nested request runs inside the emission. The guard must
    // already count as started when the signal goes out; otherwise runs would reach 2 or recurse.
    QObject::connect(&guard, &PowerOffGuard::powerOffStarted, [&] {
        ++runs;
        guard.request();  // the flow's own popups asking again while it runs
    });
    guard.request();
    EXPECT_EQ(runs, 1);
}

}  // namespace
