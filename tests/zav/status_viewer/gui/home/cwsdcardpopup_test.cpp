// The SD-card action chooser: its codes, its memory, and its press guard.
#include "gui/home/cwsdcardpopup.h"
#include "gui/images/widgets/widgetresources.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

namespace {

// Top-level page that counts the mouse presses it receives, so the test can tell whether a press
// on the popup reached the widget beneath it.
class PressCounter : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST(SdCardPopup, ReportsTheChosenActionAndRemembersIt)
{
    PressCounter page;
    page.resize(1024, 560);
    auto* popup = new CWSDCardPopup(&page);
    page.show();
    popup->show();
    // The spy is created after the popup is shown, so it counts only reports from OK clicks; the
    // first argument of each report is the action code.
    QSignalSpy spy(popup, &CWSDCardPopup::reportResult);
    auto ok = [popup] { popup->findChild<QPushButton*>("btnOk")->click(); };
    ok();  // first use: unmount is preselected
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.last().at(0).toInt(), 2);
    EXPECT_FALSE(popup->isVisible());
    // Each radio button with the code the test expects on OK: 4 for delete, 3 for format and 2 for
    // unmount.
    const struct {
        const char* radio;
        int code;
    } cases[] = {{"rdoDelete", 4}, {"rdoFormat", 3}, {"rdoUnmount", 2}};
    for (const auto& c : cases) {
        // OK hides the popup, so each case shows it again before choosing.
        popup->show();
        popup->findChild<QRadioButton*>(c.radio)->setChecked(true);
        ok();
        EXPECT_EQ(spy.last().at(0).toInt(), c.code) << c.radio;
    }
    // Delete is chosen and confirmed so that the reopened popup shows whether the last confirmed
    // choice is kept.
    popup->findChild<QRadioButton*>("rdoDelete")->setChecked(true);
    ok();
    popup->show();
    EXPECT_TRUE(popup->findChild<QRadioButton*>("rdoDelete")->isChecked());  // kept
    const int reports = spy.size();
    popup->findChild<QPushButton*>("btnNo")->click();
    EXPECT_EQ(spy.size(), reports);  // cancel reports nothing
    EXPECT_FALSE(popup->isVisible());

    // A press outside the panel stops at the popup.
    popup->show();
    QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(page.presses, 0);
    // The press also leaves the popup open, unlike OK and cancel.
    EXPECT_TRUE(popup->isVisible());
}

TEST(SdCardPopup, FollowsALanguageChangeAndKeepsItsChoice)
{
    QWidget page;
    auto* popup = new CWSDCardPopup(&page);
    // The choice is made before the translator is installed, so the last check shows that the
    // language change keeps it.
    popup->findChild<QRadioButton*>("rdoFormat")->setChecked(true);
    zav::gui::initWidgetResources();
    QTranslator english;
    // ASSERT, because none of the English checks below mean anything if the translation did not
    // load.
    ASSERT_TRUE(english.load(QStringLiteral(":/orva_lang_en.qm")));
    QCoreApplication::installTranslator(&english);
    QCoreApplication::processEvents();  // the language change is posted
    EXPECT_EQ(popup->findChild<QLabel*>("labFormat")->text(), "Format SD card (FAT)");
    EXPECT_EQ(popup->findChild<QPushButton*>("btnNo")->text(), "      Cancel");
    // Once the translator is removed, the built-in texts come back, as the format label shows
    // below.
    QCoreApplication::removeTranslator(&english);
    QCoreApplication::processEvents();
    EXPECT_EQ(popup->findChild<QLabel*>("labFormat")->text(), "SD 카드 포멧 (FAT)");
    EXPECT_TRUE(popup->findChild<QRadioButton*>("rdoFormat")->isChecked());
}

}  // namespace
