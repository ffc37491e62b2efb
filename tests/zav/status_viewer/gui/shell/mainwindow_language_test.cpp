// The main window's language: the setting page's choice, and the texts the
// pages format while they are built.
#include "mainwindow_fixture.h"

#include "gui/settings/cwpagesetting.h"
#include "gui/status/cwpagestatus.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QStringList>

TEST_F(MainWindowTest, LanguageFollowsTheSettingPage)
{
    MainWindow window(nullptr, MainWindowOptions{0});
    auto* setting = pageOf<CWPageSetting>(window, PAGE_SETTING);
    {
        zav::test::MessageCapture capture;
        emit setting->languageSettingChanged(1);  // no translation file in the root
        EXPECT_TRUE(capture.contains(QStringLiteral("translator load failed")));
    }
    // The English translation in the application folder under its device name.
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(":/orva_lang_en.qm"), root.map(QStringLiteral("/home/orva/orva_lang_en.qm"))));
    zav::test::MessageCapture capture;
    emit setting->languageSettingChanged(1);
    QCoreApplication::processEvents();  // the language change reaches the window
    EXPECT_FALSE(capture.contains(QStringLiteral("translator load failed")));
}

// The pages are built before the window loads its language, and the status
// page formats its volume lines while it is built: an English start, and a
// change back to Korean, leave none of them in the other language, even on
// a page that was never entered.
TEST_F(MainWindowTest, StatusVolumeLinesFollowTheLanguageBeforeThePageIsEntered)
{
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(":/orva_lang_en.qm"), root.map(QStringLiteral("/home/orva/orva_lang_en.qm"))));
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(":/orva_lang_kr.qm"), root.map(QStringLiteral("/home/orva/orva_lang_kr.qm"))));
    ORVA::updateSetting(QStringLiteral("ORVA"), OrvaKey::Language, 1);
    MainWindow window(nullptr, MainWindowOptions{0});
    QCoreApplication::processEvents();  // the language change reaches the window
    auto* status = pageOf<CWPageStatus>(window, PAGE_STATUS);
    const auto lines = [status] {
        QStringList texts;
        for (const char* name : {"labDataGather_1", "labDataGather_2", "labDataGather_3"})
            texts << status->findChild<QLabel*>(QLatin1String(name))->text();
        return texts;
    };
    for (const QString& line : lines())
        EXPECT_TRUE(line.endsWith(QStringLiteral(" files)"))) << line.toStdString();

    emit pageOf<CWPageSetting>(window, PAGE_SETTING)->languageSettingChanged(0);
    QCoreApplication::processEvents();
    for (const QString& line : lines())
        EXPECT_TRUE(line.endsWith(QStringLiteral("개)"))) << line.toStdString();
    ORVA::updateSetting(QStringLiteral("ORVA"), OrvaKey::Language, 0);
}
