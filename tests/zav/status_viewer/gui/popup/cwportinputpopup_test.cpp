// The server port popup on the information page, opened and tapped as a
// finger taps them, in both languages: while the on-screen keyboard is up,
// the port field and both buttons stand whole above it, and each button acts
// on the first tap; when the keyboard goes, by the popup's buttons or its own
// close key, the panel is back in its place.
#include "gui/popup/cwportinputpopup.h"

#include "gui/settings/cwpageinformation.h"
#include "gui/shell/guiconst.h"
#include "services/orva.h"
#include "zav/status_viewer/gui/popup_taps_fixture.h"

#include <QSignalSpy>

namespace {

class PortInputPopupTaps : public PopupTapTest {};

TEST_F(PortInputPopupTaps, EachButtonActsOnTheFirstTap)
{
    const QString inForce = QStringLiteral("5553");
    const auto stored = [] { return ORVA::getSetting(OrvaKey::kGroupSync, OrvaKey::Port).toString().toStdString(); };
    auto* page = openPage<CWPageInformation>(PAGE_INFORMATION);
    auto* opener = child<QPushButton>(page, "btnServerPort");
    auto* popup = page->findChild<CWPortInputPopup*>();
    ASSERT_NE(popup, nullptr);
    auto* panel = child(popup, "panIpPopup");
    auto* field = child<QLineEdit>(popup, "edtPort");
    auto* accept = child<QPushButton>(popup, "btnAccept");
    auto* cancel = child<QPushButton>(popup, "btnCancel");
    for (const Language& language : kLanguages) {
        useLanguage(language);
        for (const ButtonCase& c : kButtonCases) {
            SCOPED_TRACE(caseName(language, c));
            ORVA::updateSetting(OrvaKey::kGroupSync, OrvaKey::Port, inForce);
            tap(opener);
            ASSERT_TRUE(popup->isVisible());
            ASSERT_FALSE(keyboard->isVisible());
            ASSERT_EQ(panel->pos(), IP_POPUP_POS);
            ASSERT_EQ(field->text().toStdString(), inForce.toStdString());
            QString entered = inForce;
            if (c.keyboard != Keyboard::Down) {
                tap(field);
                ASSERT_EQ(keyboard->targetEdit(), field);
                expectAboveTheKeyboard({field, accept, cancel});
                eraseOnKeyboard();
                typeOnKeyboard(QStringLiteral("6001"));
                ASSERT_EQ(field->text().toStdString(), "6001");
                entered = field->text();
            }
            if (c.keyboard == Keyboard::Closed)
                closeKeyboardWithItsKey(panel, IP_POPUP_POS);
            QSignalSpy changed(popup, &CWPortInputPopup::changePort);

            tap(child<QPushButton>(popup, c.button));

            if (c.button == QLatin1String("btnAccept")) {
                EXPECT_EQ(changed.count(), 1);
                if (!changed.isEmpty())
                    EXPECT_EQ(changed.at(0).at(0).toString().toStdString(), entered.toStdString());
                // The page takes the port (one equal to the stored one
                // leaves everything as it is).
                EXPECT_EQ(stored(), entered.toStdString());
                if (entered != inForce)
                    EXPECT_EQ(opener->text().toStdString(), entered.toStdString());
            } else {
                EXPECT_EQ(changed.count(), 0);
                EXPECT_EQ(stored(), inForce.toStdString());
            }
            EXPECT_FALSE(popup->isVisible());
            EXPECT_TRUE(field->text().isEmpty());
            EXPECT_FALSE(keyboard->isVisible());
            EXPECT_EQ(panel->pos(), IP_POPUP_POS);
            // Whatever went wrong above, the next case starts afresh.
            popup->clearAndHide();
            keyboard->hide();
        }
    }
}

}  // namespace
