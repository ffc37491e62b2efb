// The add-network popup: what it hands over for each security kind, what it
// leaves behind, its list after a language change, its keyboard position, and
// its buttons tapped on the main window with the keyboard up.

#include "gui/network/cwaddwifipopup.h"
#include "gui/network/cwpagenetwork.h"
#include "gui/shell/guiconst.h"
#include "zav/status_viewer/gui/popup_taps_fixture.h"
#include "zav/status_viewer/gui/widget_test_util.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Shows the popup on a 1024×600 host and keeps pointers to its three form widgets, found by object
// name; a null pointer here means a child was renamed.
class AddWifiPopupTest : public ::testing::Test {
protected:
    AddWifiPopupTest()
    {
        host.resize(1024, 600);
        popup = new CWAddWifiPopup(&host);
        host.show();
        popup->show();
        ssid = popup->findChild<QLineEdit*>(QStringLiteral("editSSID"));
        password = popup->findChild<QLineEdit*>(QStringLiteral("editPassword"));
        security = popup->findChild<QComboBox*>(QStringLiteral("cmbSecurity"));
    }
    // Returns the combo box's item texts in order, so the whole security list can be compared at
    // once.
    QStringList entries() const
    {
        QStringList texts;
        for (int i = 0; i < security->count(); ++i)
            texts << security->itemText(i);
        return texts;
    }
    // Uses a real mouse click on the named button, so the press goes through the mouse path rather
    // than through QAbstractButton::click().
    void click(const char* button)
    {
        QTest::mouseClick(popup->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
    }

    QWidget host;
    CWAddWifiPopup* popup = nullptr;
    QLineEdit* ssid = nullptr;
    QLineEdit* password = nullptr;
    QComboBox* security = nullptr;
};

TEST_F(AddWifiPopupTest, FormAndEntries)
{
    // The popup covers the top 560 pixels of the 1024×600 host, and its 430×370 panel sits at
    // (290, 50).
    EXPECT_EQ(popup->geometry(), QRect(0, 0, 1024, 560));
    // This attribute keeps mouse presses on the popup from reaching the host underneath.
    EXPECT_TRUE(popup->testAttribute(Qt::WA_NoMousePropagation));
    EXPECT_EQ(popup->findChild<QWidget*>(QStringLiteral("panAddwifi"))->geometry(), QRect(290, 50, 430, 370));
    EXPECT_EQ(ssid->parentWidget()->objectName(), QStringLiteral("frmSSID"));
    EXPECT_EQ(password->parentWidget()->objectName(), QStringLiteral("frmPassword"));
    // With no translator the list holds three entries, and indexes 0, 1 and 2 are the ones the
    // cases below pair with each security kind.
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("없음"), QStringLiteral("WEP"), QStringLiteral("WPA/WPA2 PSK")}));
}

TEST_F(AddWifiPopupTest, EachKindIsHandedOverWithNameAndPassword)
{
    // Each case gives the combo index, the kind expected in the signal, and the name and password
    // typed.
    struct Case {
        int index;
        EN_WIFI_SECURITY_KIND kind;
        const char* ssid;
        const char* password;
    };
    // The cases include an empty name, a non-ASCII name and a password with spaces, quotes and
    // shell characters, all of which must be handed over exactly as typed.
    const Case cases[] = {
        {0, WIFI_SECURITY_NONE, "", ""},
        {0, WIFI_SECURITY_NONE, "Open cafe", ""},
        {1, WIFI_SECURITY_WEP, "Old router", "12345"},
        {2, WIFI_SECURITY_WPA2_PSK, "숨은 네트워크", "pa ss\"word'; rm -rf /"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ssid);
        popup->show();
        // A fresh spy for each case, so a count of 1 means this OK click emitted addWifi exactly
        // once.
        QSignalSpy added(popup, &CWAddWifiPopup::addWifi);
        ssid->setText(QString::fromUtf8(c.ssid));
        security->setCurrentIndex(c.index);
        password->setText(QString::fromUtf8(c.password));
        click("btnOk");
        ASSERT_EQ(added.count(), 1);
        EXPECT_EQ(added.at(0).at(0).toString(), QString::fromUtf8(c.ssid));
        EXPECT_EQ(added.at(0).at(1).value<EN_WIFI_SECURITY_KIND>(), c.kind);
        EXPECT_EQ(added.at(0).at(2).toString(), QString::fromUtf8(c.password));
        // After OK the popup hides and resets: both fields are empty and the first security entry
        // is chosen, so every case starts from the same form.
        EXPECT_TRUE(popup->isHidden());
        EXPECT_TRUE(ssid->text().isEmpty());
        EXPECT_TRUE(password->text().isEmpty());
        EXPECT_EQ(security->currentIndex(), 0);
    }
}

TEST_F(AddWifiPopupTest, ClosedPopupKeepsNoTraceOfThePassword)
{
    // keyClicks types through key events, so the line edit builds undo history, which the reset
    // has to drop as well.
    password->setFocus();
    QTest::keyClicks(password, QStringLiteral("secret-psk"));
    ASSERT_EQ(password->text(), QStringLiteral("secret-psk"));
    click("btnCancle");
    EXPECT_TRUE(popup->isHidden());
    EXPECT_TRUE(password->text().isEmpty());
    // Both the undo flag and an explicit undo() check that cancel leaves no way to get the typed
    // text back.
    EXPECT_FALSE(password->isUndoAvailable());  // no undo brings it back
    password->undo();
    EXPECT_TRUE(password->text().isEmpty());
}

TEST_F(AddWifiPopupTest, CancelHandsNothingOver)
{
    QSignalSpy added(popup, &CWAddWifiPopup::addWifi);
    ssid->setText(QStringLiteral("net"));
    // Index 2 is chosen so that the reset back to 0 can be seen.
    security->setCurrentIndex(2);
    password->setText(QStringLiteral("pw"));
    click("btnCancle");
    EXPECT_EQ(added.count(), 0);
    EXPECT_TRUE(ssid->text().isEmpty());
    EXPECT_EQ(security->currentIndex(), 0);
}

TEST_F(AddWifiPopupTest, RetranslateRebuildsTheListWithTheFirstEntryChosen)
{
    security->setCurrentIndex(2);
    // retranslate refills the combo box, which puts the choice back at index 0 while keeping three
    // entries.
    popup->retranslate();
    EXPECT_EQ(security->count(), 3);
    EXPECT_EQ(security->currentIndex(), 0);
    EXPECT_EQ(security->itemText(1), QStringLiteral("WEP"));
}

TEST_F(AddWifiPopupTest, PanelMovesAboveTheKeyboard)
{
    auto* panel = popup->findChild<QWidget*>(QStringLiteral("panAddwifi"));
    popup->moveForKeyboard(true);
    // With the keyboard up, the panel moves up 136 pixels, from y 50 to -86, and keeps x at 290;
    // false puts it back.
    EXPECT_EQ(panel->pos(), QPoint(290, -86));
    popup->moveForKeyboard(false);
    EXPECT_EQ(panel->pos(), QPoint(290, 50));
}

}  // namespace

// The shared helper is given the popup and the name of the button that closes it.
TEST_F(AddWifiPopupTest, PasswordIsMaskedWhileTypedAndShownOnRequest)
{
    widgettest::expectMaskedPasswordWithShowToggle(popup, "btnCancle");
}

namespace {

// Inherits openPage, child, tap, typeOnKeyboard, useLanguage, keyboard and kLanguages from the
// shared taps fixture, all of which are used below.
class AddWifiPopupTaps : public PopupTapTest {};

// Whichever field raised the keyboard, each button of the panel acts on the
// first tap, in both languages.
TEST_F(AddWifiPopupTaps, EveryButtonActsOnTheFirstTapWithTheKeyboardUp)
{
    // What the tapped button should do: add the network, cancel, or switch the password to
    // visible.
    enum class Outcome { Adds, Cancels, ShowsThePassword };
    struct Case {
        const char* field;
        const char* button;
        Outcome outcome;
    };
    const Case kCases[] = {
        {"editSSID", "btnOk", Outcome::Adds},
        {"editPassword", "btnOk", Outcome::Adds},
        {"editSSID", "btnCancle", Outcome::Cancels},
        {"editPassword", "btnCancle", Outcome::Cancels},
        {"editPassword", "btnShowPassword", Outcome::ShowsThePassword},
    };
    // The popup is reached through the network page opened on the main window, so taps go through
    // the real window and not a bare popup.
    CWAddWifiPopup* popup = openPage<CWPageNetwork>(PAGE_NETWORK)->addWifiPopup();
    auto* panel = child(popup, "panAddwifi");
    for (const Language& language : kLanguages) {
        useLanguage(language);
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(language.name) + ", " + c.field + ", " + c.button);
            popup->show();
            popup->raise();
            // Tapping a field raises the keyboard, and the panel has to be at its keyboard
            // position before any button is tapped.
            tap(child(popup, c.field));
            ASSERT_TRUE(keyboard->isVisible());
            ASSERT_EQ(panel->pos(), WIFI_ADD_POPUP_POS_KEYBOARD);
            const QString typed = QStringLiteral("a1");
            // The text goes only into the tapped field, so the other text argument of the signal
            // is expected to be empty.
            typeOnKeyboard(typed);
            // The spy is created after typing, so it counts only what the button tap emits.
            QSignalSpy added(popup, &CWAddWifiPopup::addWifi);
            auto* button = child<QPushButton>(popup, c.button);

            tap(button);

            switch (c.outcome) {
            case Outcome::Adds: {
                EXPECT_EQ(added.count(), 1);
                // Picks the argument that should carry "a1": the name (argument 0) when the SSID
                // field was tapped, otherwise the password (argument 2).
                const bool intoName = QLatin1String(c.field) == QLatin1String("editSSID");
                // The guard lets a missing emission fail on the count above instead of on an
                // out-of-range access.
                if (!added.isEmpty()) {
                    EXPECT_EQ(added.at(0).at(0).toString(), intoName ? typed : QString());
                    EXPECT_EQ(added.at(0).at(2).toString(), intoName ? QString() : typed);
                }
                break;
            }
            case Outcome::Cancels:
                EXPECT_EQ(added.count(), 0);
                break;
            case Outcome::ShowsThePassword:
                EXPECT_TRUE(button->isChecked());
                // The popup stays, and so do the keyboard and the raised panel.
                EXPECT_TRUE(popup->isVisible());
                EXPECT_TRUE(keyboard->isVisible());
                EXPECT_EQ(panel->pos(), WIFI_ADD_POPUP_POS_KEYBOARD);
                // The show-password case ends with a cancel tap, so the shared checks below hold
                // for every case.
                tap(child<QPushButton>(popup, "btnCancle"));
                EXPECT_EQ(added.count(), 0);
                break;
            }
            // Every outcome ends with the popup and the keyboard hidden and the panel back at
            // WIFI_ADD_POPUP_POS.
            EXPECT_FALSE(popup->isVisible());
            EXPECT_FALSE(keyboard->isVisible());
            EXPECT_EQ(panel->pos(), WIFI_ADD_POPUP_POS);
            // Whatever went wrong above, the next case starts afresh.
            popup->clearAndHide();
            keyboard->hide();
        }
    }
}

}  // namespace
