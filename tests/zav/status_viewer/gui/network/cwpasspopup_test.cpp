// The Wi-Fi password popup on the main window, tapped as a finger taps it:
// each of its buttons acts on the first tap, with the on-screen keyboard up
// (the panel raised above it) or down, in both languages; whatever closes the
// popup takes the keyboard with it and puts the panel back.
#include "gui/network/cwpasspopup.h"

#include "gui/network/cwpagenetwork.h"
#include "gui/shell/guiconst.h"
#include "zav/status_viewer/gui/popup_taps_fixture.h"

#include <QSignalSpy>

namespace {

class PassPopupTaps : public PopupTapTest {};

TEST_F(PassPopupTaps, EveryButtonActsOnTheFirstTap)
{
    enum class Outcome { Joins, Cancels, ShowsThePassword };
    struct Case {
        const char* button;
        bool keyboardUp;
        Outcome outcome;
    };
    const Case kCases[] = {
        {"btnConnect", true, Outcome::Joins},
        {"btnCancel", true, Outcome::Cancels},
        {"btnShowPassword", true, Outcome::ShowsThePassword},
        {"btnConnect", false, Outcome::Joins},
        {"btnCancel", false, Outcome::Cancels},
        {"btnShowPassword", false, Outcome::ShowsThePassword},
    };
    CWPassPopup* popup = openPage<CWPageNetwork>(PAGE_NETWORK)->passPopup();
    auto* panel = child(popup, "panPassNet");
    auto* edit = child<QLineEdit>(popup, "editPassword");
    for (const Language& language : kLanguages) {
        useLanguage(language);
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(language.name) + ", " + c.button +
                         (c.keyboardUp ? ", keyboard up" : ", keyboard down"));
            popup->setName(QStringLiteral("DemoAP"));
            popup->show();
            popup->raise();
            QString typed;
            if (c.keyboardUp) {
                tap(edit);
                ASSERT_TRUE(keyboard->isVisible());
                ASSERT_EQ(keyboard->targetEdit(), edit);
                ASSERT_EQ(panel->pos(), PASS_POPUP_POS_KEYBOARD);
                typed = QStringLiteral("p4");
                typeOnKeyboard(typed);
                ASSERT_EQ(edit->text(), typed);
            } else {
                ASSERT_FALSE(keyboard->isVisible());
                ASSERT_EQ(panel->pos(), PASS_POPUP_POS);
            }
            QSignalSpy accepted(popup, &CWPassPopup::accepted);
            QSignalSpy rejected(popup, &CWPassPopup::rejected);
            auto* button = child<QPushButton>(popup, c.button);

            tap(button);

            switch (c.outcome) {
            case Outcome::Joins:
                EXPECT_EQ(accepted.count(), 1);
                if (!accepted.isEmpty()) {
                    EXPECT_EQ(accepted.at(0).at(0).toString(), typed);
                }
                EXPECT_EQ(rejected.count(), 0);
                break;
            case Outcome::Cancels:
                EXPECT_EQ(rejected.count(), 1);
                EXPECT_EQ(accepted.count(), 0);
                break;
            case Outcome::ShowsThePassword:
                EXPECT_TRUE(button->isChecked());
                EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
                EXPECT_EQ(accepted.count() + rejected.count(), 0);
                // The popup stays, and so do the keyboard and its target.
                EXPECT_TRUE(popup->isVisible());
                EXPECT_EQ(keyboard->isVisible(), c.keyboardUp);
                EXPECT_EQ(panel->pos(), c.keyboardUp ? PASS_POPUP_POS_KEYBOARD : PASS_POPUP_POS);
                if (c.keyboardUp) {
                    EXPECT_EQ(QApplication::focusWidget(), edit);
                }
                tap(child<QPushButton>(popup, "btnCancel"));
                break;
            }
            EXPECT_FALSE(popup->isVisible());
            EXPECT_FALSE(keyboard->isVisible());
            EXPECT_EQ(panel->pos(), PASS_POPUP_POS);
            EXPECT_TRUE(edit->text().isEmpty());
            // Whatever went wrong above, the next case starts afresh.
            popup->clearAndHide();
            keyboard->hide();
        }
    }
}

}  // namespace
