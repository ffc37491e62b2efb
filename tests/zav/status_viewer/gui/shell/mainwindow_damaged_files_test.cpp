// User files found damaged at a start: each kept beside it, and told once
// the window is on screen, in the language of the settings.
#include "mainwindow_fixture.h"
#include "support/event_wait.h"

#include "parser/visualization/dbcparser.h"
#include "datahub/powersensingtables.h"
#include "platform/device_paths.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTest>

TEST_F(MainWindowTest, DroppedSettingsLinesAreToldOnceOnScreen)
{
    writeFile(root.map(QStringLiteral("/home/orva/orva.config")),
              "[ORVA]\nthis line has no equals sign\n\xff\xfe=1\nBacklight=80\n");
    ORVA::closeSettingsStore();
    {
        MainWindow window(nullptr, MainWindowOptions{0});
        EXPECT_EQ(noticeOf(window, QStringLiteral("orva.config.bad")), nullptr) << "told before anyone can see it";
        window.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return noticeOf(window, QStringLiteral("orva.config.bad")); },
                                    zav::test::kEventWaitMs));
        const QString notice = noticeOf(window, QStringLiteral("orva.config.bad"))->text();
        EXPECT_TRUE(notice.contains(QStringLiteral(": 2 unreadable"))) << notice.toStdString();
        EXPECT_EQ(ORVA::getSetting(QStringLiteral("ORVA"), OrvaKey::Backlight).toInt(), 80);
    }
    MainWindow again(nullptr, MainWindowOptions{0});
    again.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(noticeOf(again, QStringLiteral("orva.config")), nullptr) << "the file reads whole now";
}

// An emptied settings file before a start, as the damaged user files are:
// kept beside it under its own name and told once the window is on screen,
// in the language shown (the emptied file lost the language too: Korean when
// its translation is there, else the texts as written).
TEST_F(MainWindowTest, AnEmptiedSettingsFileIsKeptAndToldOnceTheWindowIsShown)
{
    struct Case {
        const char* name;
        bool korean;
        const char* notice;
    };
    const Case kCases[] = {
        {"as written", false,
         "Settings file was empty\nAll settings are back to their defaults:\n"
         "choose the vehicle and the settings again\nIts contents were saved as orva.config.bad"},
        {"Korean", true,
         "설정 파일이 비어 있었습니다\n모든 설정이 기본값으로 돌아갔습니다:\n"
         "차량과 설정을 다시 선택하세요\n파일 내용은 orva.config.bad(으)로 보관했습니다"},
    };
    for (const Case& c : kCases) {
        zav::test::ScopedDeviceRoot caseRoot;
        zav::platform::DevicePaths::prepareRoot();
        const QString app = caseRoot.map(QStringLiteral("/home/orva"));
        if (c.korean) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(":/orva_lang_kr.qm"), app + QStringLiteral("/orva_lang_kr.qm")));
        }
        writeFile(app + QStringLiteral("/orva.config"), QByteArray());
        ORVA::closeSettingsStore();
        {
            MainWindow window(nullptr, MainWindowOptions{0});
            EXPECT_EQ(noticeOf(window, QStringLiteral("orva.config.bad")), nullptr) << c.name << ": told unseen";
            window.show();
            ASSERT_TRUE(QTest::qWaitFor([&] { return noticeOf(window, QStringLiteral("orva.config.bad")); },
                                        zav::test::kEventWaitMs))
                << c.name;
            QLabel* notice = noticeOf(window, QStringLiteral("orva.config.bad"));
            EXPECT_TRUE(notice->isVisible()) << c.name;
            EXPECT_EQ(notice->text(), QString::fromUtf8(c.notice)) << c.name;
            EXPECT_GE(notice->geometry().top(), 40) << c.name;
            EXPECT_LE(notice->geometry().right(), 1023) << c.name;
            EXPECT_GE(notice->geometry().left(), 0) << c.name;
            // The copy is the file as found; the file holds every default.
            EXPECT_EQ(QFileInfo(app + QStringLiteral("/orva.config.bad")).size(), 0) << c.name;
            EXPECT_TRUE(QFileInfo::exists(app + QStringLiteral("/orva.config.bad"))) << c.name;
            EXPECT_EQ(ORVA::getSetting(QStringLiteral("ORVA"), OrvaKey::Storage).toInt(), 0) << c.name;  // no card
            window.close();
        }
        ORVA::closeSettingsStore();
        MainWindow again(nullptr, MainWindowOptions{0});
        again.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(noticeOf(again, QStringLiteral("orva.config")), nullptr) << c.name << ": told once";
        ORVA::closeSettingsStore();
    }
}

// A trigger file damaged before a start: the menu page loads it while the
// window is being built, before anyone can see a toast. The damaged bytes
// are kept beside it, and the user is told once the window is on screen.
TEST_F(MainWindowTest, ADamagedTriggerFileIsKeptAndToldOnceTheWindowIsShown)
{
    setActiveVehicle(QStringLiteral("PC!#%&(@$^*)PC!#%&(@$^*)PC"));
    const QString path = root.map(QStringLiteral("/home/orva/triggerInfo.xml"));
    static const char kDamaged[] = "<?xml version=\"1.0\"?><triggerInfo><preset name=\"mine\"><event \xff\x00";
    const QByteArray damaged(kDamaged, sizeof kDamaged - 1);
    writeFile(path, damaged);
    MainWindow window(nullptr, MainWindowOptions{0});
    ASSERT_EQ(window.currentPage(), PAGE_MENU);
    QFile kept(path + QStringLiteral(".bad"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
    EXPECT_EQ(noticeOf(window, QStringLiteral("triggerInfo.xml.bad")), nullptr) << "told before anyone can see it";

    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return noticeOf(window, QStringLiteral("triggerInfo.xml.bad")); },
                                zav::test::kEventWaitMs));
    QLabel* notice = noticeOf(window, QStringLiteral("triggerInfo.xml.bad"));
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), QStringLiteral("Trigger info file has an error\nTrigger info file has been removed\n"
                                             "Its contents were saved as triggerInfo.xml.bad"));
    window.close();
}

// The same in Korean: the notice is made while the window is built, so the
// language must be in place by then.
TEST_F(MainWindowTest, TheDamagedFileNoticeIsInTheLanguageOfTheSettings)
{
    setActiveVehicle(QStringLiteral("PC!#%&(@$^*)PC!#%&(@$^*)PC"));
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(":/orva_lang_kr.qm"), root.map(QStringLiteral("/home/orva/orva_lang_kr.qm"))));
    writeFile(root.map(QStringLiteral("/home/orva/presetLayout.xml")), "<layoutPresetData><unclosed>");
    MainWindow window(nullptr, MainWindowOptions{0});
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return noticeOf(window, QStringLiteral("presetLayout.xml.bad")); },
                                zav::test::kEventWaitMs));
    const QString notice = noticeOf(window, QStringLiteral("presetLayout.xml.bad"))->text();
    EXPECT_TRUE(notice.endsWith(QString::fromUtf8("\n파일 내용은 presetLayout.xml.bad(으)로 보관했습니다")))
        << notice.toStdString();
    EXPECT_FALSE(notice.contains(QStringLiteral("has an error"))) << notice.toStdString();
    window.close();
}

// The four user files damaged before a start, together: each is kept beside
// it, and each notice reaches the screen once the window is shown, in the
// language of the settings, every box readable. The power page reads its
// file while the window builds its pages.
TEST_F(MainWindowTest, FourDamagedFilesAreEachToldOnScreenInTheLanguageOfTheSettings)
{
    struct Notice {
        const char* file;
        const char* english;
        const char* korean;
    };
    const Notice kNotices[] = {
        {"triggerInfo.xml", "Trigger info file has an error\nTrigger info file has been removed\n",
         "트리거 정보 파일에 오류가 있습니다\n트리거 정보 파일을 삭제했습니다\n"},
        {"presetLayout.xml", "PresetLayout file has an error\nPresetLayout file has been removed\n",
         "프리셋 레이아웃 파일에 오류가 있습니다\n프리셋 레이아웃 파일을 삭제했습니다\n"},
        {"pwrPresetLayout.xml", "PwrPresetLayout file has an error\nPwrPresetLayout file has been removed\n",
         "전력 프리셋 레이아웃 파일에 오류가 있습니다\n전력 프리셋 레이아웃 파일을 삭제했습니다\n"},
        {"kivoLoadInfo.xml", "Power load settings file has an error\nThe load settings are back to their defaults\n",
         "전력 부하 설정 파일에 오류가 있습니다\n부하 설정이 기본값으로 돌아갔습니다\n"},
    };
    struct Language {
        const char* name;
        int setting;
        const char* translation;
    };
    for (const Language& language :
         {Language{"English", 1, "orva_lang_en.qm"}, Language{"Korean", 0, "orva_lang_kr.qm"}}) {
        zav::test::ScopedDeviceRoot caseRoot;
        zav::platform::DevicePaths::prepareRoot();
        ORVA::closeSettingsStore();
        setActiveVehicle(QStringLiteral("PC!#%&(@$^*)PC!#%&(@$^*)PC"));
        ORVA::updateSetting(QStringLiteral("ORVA"), OrvaKey::Language, language.setting);
        const QString app = caseRoot.map(QStringLiteral("/home/orva"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(":/") + QLatin1String(language.translation),
                                app + QLatin1Char('/') + QLatin1String(language.translation)));
        // The power loads come from the channel-5 description.
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZAV_SOURCE_DIR "/tests/zav/status_viewer/gui/power/data/power_ch5.dbc"),
                                app + QStringLiteral("/can_5.dat")));
        const QByteArray damaged("<damaged><unclosed>");
        for (const Notice& notice : kNotices)
            writeFile(app + QLatin1Char('/') + QLatin1String(notice.file), damaged);

        {
            MainWindow window(nullptr, MainWindowOptions{0});
            ASSERT_EQ(window.currentPage(), PAGE_MENU) << language.name;
            window.show();
            const auto allShown = [&] {
                for (const Notice& notice : kNotices)
                    if (!noticeOf(window, QLatin1String(notice.file) + QStringLiteral(".bad")))
                        return false;
                return true;
            };
            ASSERT_TRUE(QTest::qWaitFor(allShown, zav::test::kEventWaitMs)) << language.name;
            QList<QRect> boxes;
            for (const Notice& notice : kNotices) {
                const QString copy = QLatin1String(notice.file) + QStringLiteral(".bad");
                QFile kept(app + QLatin1Char('/') + copy);
                ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << copy.toStdString();
                EXPECT_EQ(kept.readAll(), damaged) << copy.toStdString();
                QLabel* shown = noticeOf(window, copy);
                EXPECT_TRUE(shown->isVisible()) << copy.toStdString();
                const QString expected = language.setting == 0
                                             ? QString::fromUtf8(notice.korean) +
                                                   QString::fromUtf8("파일 내용은 %1(으)로 보관했습니다").arg(copy)
                                             : QString::fromUtf8(notice.english) +
                                                   QStringLiteral("Its contents were saved as %1").arg(copy);
                EXPECT_EQ(shown->text(), expected) << language.name;
                boxes << shown->geometry();
            }
            for (int i = 0; i < boxes.size(); ++i) {
                EXPECT_GE(boxes[i].top(), 40) << language.name;
                EXPECT_LE(boxes[i].bottom(), 599) << language.name;
                for (int j = i + 1; j < boxes.size(); ++j)
                    EXPECT_FALSE(boxes[i].intersects(boxes[j])) << language.name << ": " << i << " over " << j;
            }
            window.close();
        }
        DBCParser::getInstance()->clearAll();
        powerLoadSettings().clear();
        ORVA::closeSettingsStore();
    }
}
