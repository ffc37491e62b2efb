// The server address and port popups on the information page, opened and
// tapped as a finger taps them, in both languages: while the on-screen
// keyboard is up, the popup's fields and both buttons stand whole above it,
// and each button acts on the first tap; when the keyboard goes, by the
// popup's buttons or its own close key, the panel is back in its place.
#include "gui/popup/cwipinputpopup.h"
#include "gui/popup/cwportinputpopup.h"

#include "gui/settings/cwpageinformation.h"
#include "gui/shell/guiconst.h"
#include "services/orva.h"
#include "zav/status_viewer/gui/popup_taps_fixture.h"

#include <QSignalSpy>

#include <memory>
#include <vector>

namespace {

// Keys typed into the popup's fields while its keyboard is up: the field
// they go into holds `text` afterwards, and the keyboard types into
// `nextField` (a complete octet moves on to the next field, its text
// selected).
struct Typing {
    const char* keys;
    int field;
    const char* text;
    int nextField;
};

// One popup of the information page that edits a server setting.
struct SettingPopup {
    const char* name;
    int setting;         // the setting of the "SYNC" group it edits
    const char* opener;  // the page's button that opens it
    QWidget* (*find)(CWPageInformation* page);
    QList<QLineEdit*> (*fields)(QWidget* popup);
    int fieldCount;
    // The popup's "accepted" signal (with the value) and, where it has one,
    // its "cancelled" signal.
    std::unique_ptr<QSignalSpy> (*acceptSpy)(QWidget* popup);
    std::unique_ptr<QSignalSpy> (*cancelSpy)(QWidget* popup);
    const char* inForce;  // stored when it opens; its fields show it
    std::vector<Typing> typing;
    const char* entered;  // what the typing makes of it
    bool emptiedOnClose;  // its fields are emptied when it closes
};

const SettingPopup kPopups[] = {
    {"server address popup",
     OrvaKey::Ip,
     "btnServerIp",
     [](CWPageInformation* page) -> QWidget* { return page->findChild<CWIpInputPopup*>(); },
     [](QWidget* popup) { return static_cast<CWIpInputPopup*>(popup)->octetFields(); },
     4,
     [](QWidget* popup) {
         return std::make_unique<QSignalSpy>(static_cast<CWIpInputPopup*>(popup), &CWIpInputPopup::changeIp);
     },
     [](QWidget* popup) {
         return std::make_unique<QSignalSpy>(static_cast<CWIpInputPopup*>(popup), &CWIpInputPopup::cancel);
     },
     "192.168.0.7",
     {{"172", 0, "172", 1}, {"16", 1, "16", 1}},
     "172.16.0.7",
     false},
    {"server port popup",
     OrvaKey::Port,
     "btnServerPort",
     [](CWPageInformation* page) -> QWidget* { return page->findChild<CWPortInputPopup*>(); },
     [](QWidget* popup) { return QList<QLineEdit*>{popup->findChild<QLineEdit*>(QStringLiteral("edtPort"))}; },
     1,
     [](QWidget* popup) {
         return std::make_unique<QSignalSpy>(static_cast<CWPortInputPopup*>(popup), &CWPortInputPopup::changePort);
     },
     nullptr,
     "5553",
     {{"6001", 0, "6001", 0}},
     "6001",
     true},
};

// The value the fields show: their texts joined by dots.
QString shown(const QList<QLineEdit*>& fields)
{
    QStringList texts;
    for (const QLineEdit* field : fields)
        texts << field->text();
    return texts.join(QLatin1Char('.'));
}

class InputPopupTaps : public PopupTapTest {};

TEST_F(InputPopupTaps, EachButtonActsOnTheFirstTap)
{
    auto* page = openPage<CWPageInformation>(PAGE_INFORMATION);
    for (const SettingPopup& p : kPopups) {
        SCOPED_TRACE(p.name);
        const QString inForce = QString::fromLatin1(p.inForce);
        const auto stored = [&p] { return ORVA::getSetting(OrvaKey::kGroupSync, p.setting).toString().toStdString(); };
        auto* opener = child<QPushButton>(page, p.opener);
        QWidget* popup = p.find(page);
        ASSERT_NE(popup, nullptr);
        auto* panel = child(popup, "panIpPopup");
        const QList<QLineEdit*> fields = p.fields(popup);
        ASSERT_EQ(fields.size(), p.fieldCount);
        ASSERT_FALSE(fields.contains(nullptr));
        auto* accept = child<QPushButton>(popup, "btnAccept");
        auto* cancel = child<QPushButton>(popup, "btnCancel");
        QList<QWidget*> reached;
        for (QLineEdit* field : fields)
            reached << field;
        reached << accept << cancel;
        for (const Language& language : kLanguages) {
            useLanguage(language);
            for (const ButtonCase& c : kButtonCases) {
                SCOPED_TRACE(caseName(language, c));
                ORVA::updateSetting(OrvaKey::kGroupSync, p.setting, inForce);
                tap(opener);
                ASSERT_TRUE(popup->isVisible());
                ASSERT_FALSE(keyboard->isVisible());
                ASSERT_EQ(panel->pos(), IP_POPUP_POS);
                ASSERT_EQ(shown(fields).toStdString(), p.inForce);
                QString entered = inForce;
                if (c.keyboard != Keyboard::Down) {
                    tap(fields[0]);
                    ASSERT_EQ(keyboard->targetEdit(), fields[0]);
                    expectAboveTheKeyboard(reached);
                    eraseOnKeyboard();
                    for (const Typing& typing : p.typing) {
                        typeOnKeyboard(QString::fromLatin1(typing.keys));
                        ASSERT_EQ(fields[typing.field]->text().toStdString(), typing.text);
                        ASSERT_EQ(keyboard->targetEdit(), fields[typing.nextField]);
                        expectAboveTheKeyboard(reached);
                    }
                    entered = QString::fromLatin1(p.entered);
                    ASSERT_EQ(shown(fields).toStdString(), entered.toStdString());
                }
                if (c.keyboard == Keyboard::Closed)
                    closeKeyboardWithItsKey(panel, IP_POPUP_POS);
                const std::unique_ptr<QSignalSpy> accepted = p.acceptSpy(popup);
                const std::unique_ptr<QSignalSpy> cancelled = p.cancelSpy ? p.cancelSpy(popup) : nullptr;

                tap(child<QPushButton>(popup, c.button));

                const bool accepting = c.button == QLatin1String("btnAccept");
                if (accepting) {
                    EXPECT_EQ(accepted->count(), 1);
                    if (!accepted->isEmpty()) {
                        EXPECT_EQ(accepted->at(0).at(0).toString().toStdString(), entered.toStdString());
                    }
                    // The page takes the value (one equal to the stored one
                    // leaves everything as it is).
                    EXPECT_EQ(stored(), entered.toStdString());
                    if (entered != inForce) {
                        EXPECT_EQ(opener->text().toStdString(), entered.toStdString());
                    }
                } else {
                    EXPECT_EQ(accepted->count(), 0);
                    EXPECT_EQ(stored(), inForce.toStdString());
                }
                if (cancelled) {
                    EXPECT_EQ(cancelled->count(), accepting ? 0 : 1);
                }
                EXPECT_FALSE(popup->isVisible());
                if (p.emptiedOnClose) {
                    for (const QLineEdit* field : fields)
                        EXPECT_TRUE(field->text().isEmpty());
                }
                EXPECT_FALSE(keyboard->isVisible());
                EXPECT_EQ(panel->pos(), IP_POPUP_POS);
                // Whatever went wrong above, the next case starts afresh.
                popup->hide();
                if (p.emptiedOnClose)
                    for (QLineEdit* field : fields)
                        field->clear();
                keyboard->hide();
            }
        }
    }
}

}  // namespace
