// The server address popup on the information page, opened and tapped as a
// finger taps them, in both languages: while the on-screen keyboard is up,
// the octet fields and both buttons stand whole above it, and each button acts
// on the first tap; when the keyboard goes, by the popup's buttons or its own
// close key, the panel is back in its place.
#include "gui/popup/cwipinputpopup.h"

#include "gui/settings/cwpageinformation.h"
#include "gui/shell/guiconst.h"
#include "services/orva.h"
#include "zav/status_viewer/gui/popup_taps_fixture.h"

#include <QSignalSpy>

namespace {

class IpInputPopupTaps : public PopupTapTest {};

TEST_F(IpInputPopupTaps, EachButtonActsOnTheFirstTap)
{
    const QString inForce = QStringLiteral("192.168.0.7");
    const auto stored = [] { return ORVA::getSetting(OrvaKey::kGroupSync, OrvaKey::Ip).toString().toStdString(); };
    auto* page = openPage<CWPageInformation>(PAGE_INFORMATION);
    auto* opener = child<QPushButton>(page, "btnServerIp");
    auto* popup = page->findChild<CWIpInputPopup*>();
    ASSERT_NE(popup, nullptr);
    auto* panel = child(popup, "panIpPopup");
    const QList<QLineEdit*> fields = popup->octetFields();
    ASSERT_EQ(fields.size(), 4);
    auto* accept = child<QPushButton>(popup, "btnAccept");
    auto* cancel = child<QPushButton>(popup, "btnCancel");
    const QList<QWidget*> reached = {fields[0], fields[1], fields[2], fields[3], accept, cancel};
    for (const Language& language : kLanguages) {
        useLanguage(language);
        for (const ButtonCase& c : kButtonCases) {
            SCOPED_TRACE(caseName(language, c));
            ORVA::updateSetting(OrvaKey::kGroupSync, OrvaKey::Ip, inForce);
            tap(opener);
            ASSERT_TRUE(popup->isVisible());
            ASSERT_FALSE(keyboard->isVisible());
            ASSERT_EQ(panel->pos(), IP_POPUP_POS);
            QString entered = inForce;
            if (c.keyboard != Keyboard::Down) {
                tap(fields[0]);
                ASSERT_EQ(keyboard->targetEdit(), fields[0]);
                expectAboveTheKeyboard(reached);
                eraseOnKeyboard();
                // A complete octet moves on to the next field, its text
                // selected; the panel stays above the keyboard.
                typeOnKeyboard(QStringLiteral("172"));
                ASSERT_EQ(keyboard->targetEdit(), fields[1]);
                expectAboveTheKeyboard(reached);
                typeOnKeyboard(QStringLiteral("16"));
                entered = QStringLiteral("172.16.0.7");
            }
            if (c.keyboard == Keyboard::Closed)
                closeKeyboardWithItsKey(panel, IP_POPUP_POS);
            QSignalSpy changed(popup, &CWIpInputPopup::changeIp);
            QSignalSpy cancelled(popup, &CWIpInputPopup::cancel);

            tap(child<QPushButton>(popup, c.button));

            if (c.button == QLatin1String("btnAccept")) {
                EXPECT_EQ(changed.count(), 1);
                if (!changed.isEmpty())
                    EXPECT_EQ(changed.at(0).at(0).toString().toStdString(), entered.toStdString());
                EXPECT_EQ(cancelled.count(), 0);
                // The page takes the address (one equal to the stored one
                // leaves everything as it is).
                EXPECT_EQ(stored(), entered.toStdString());
                if (entered != inForce)
                    EXPECT_EQ(opener->text().toStdString(), entered.toStdString());
            } else {
                EXPECT_EQ(cancelled.count(), 1);
                EXPECT_EQ(changed.count(), 0);
                EXPECT_EQ(stored(), inForce.toStdString());
            }
            EXPECT_FALSE(popup->isVisible());
            EXPECT_FALSE(keyboard->isVisible());
            EXPECT_EQ(panel->pos(), IP_POPUP_POS);
            // Whatever went wrong above, the next case starts afresh.
            popup->hide();
            keyboard->hide();
        }
    }
}

}  // namespace
