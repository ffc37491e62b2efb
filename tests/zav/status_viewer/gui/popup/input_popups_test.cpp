// IP address, port and password popups, driven through the on-screen
// keyboard's own input path (input-method commits into the focused field).

#include "gui/popup/cwipinputpopup.h"
#include "gui/network/cwpasspopup.h"
#include "gui/popup/cwportinputpopup.h"
#include "support/test_support.h"
#include "zav/status_viewer/gui/widget_test_util.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QValidator>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// One key of the on-screen keyboard: a commit string at the cursor.
void typeInto(QLineEdit* edit, const QString& text)
{
    // Each character goes in as its own input-method event with an empty preedit and a
    // one-character commit, so the field's validator judges every keystroke as it would from the
    // keyboard. sendEvent delivers at once, so the text has already changed when the call returns.
    for (QChar ch : text) {
        QInputMethodEvent event(QString(), {});
        event.setCommitString(QString(ch));
        QCoreApplication::sendEvent(edit, &event);
    }
}

QPushButton* popupButton(QWidget* popup, const char* name)
{
    // Gives null when the popup has no button of that name.
    return popup->findChild<QPushButton*>(QLatin1String(name));
}

// The host is shown and made the active window so that setFocus really moves the focus, which the
// auto-advance tests observe through QApplication::focusWidget. The popup is parented to the host,
// which owns it. Every test starts with the focus on the first octet field.
class IpPopup : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.show();
        popup = new CWIpInputPopup(&host);
        popup->show();
        QApplication::setActiveWindow(&host);
        fields = popup->octetFields();
        fields[0]->setFocus();
    }
    QWidget* focused() const { return QApplication::focusWidget(); }

    widgettest::Host host;
    CWIpInputPopup* popup = nullptr;
    QList<QLineEdit*> fields;
};

TEST_F(IpPopup, FieldsInOrderWithTheOctetValidator)
{
    ASSERT_EQ(fields.size(), 4);
    const char* names[] = {"edtIP_1", "edtIP_2", "edtIP_3", "edtIP_4"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(fields[i]->objectName(), QLatin1String(names[i]));
        // Each field owns its validator as a child, so the validator is deleted with its field.
        EXPECT_EQ(fields[i]->validator()->parent(), fields[i]);
    }
    // Unlike the password popup (checked at the end of the file), this popup lets mouse events
    // pass on to its parent.
    EXPECT_FALSE(popup->testAttribute(Qt::WA_NoMousePropagation));
}

struct OctetCase {
    const char* typed;
    const char* kept;
};

TEST_F(IpPopup, ValidatorKeepsOnlyOctets)
{
    // A keystroke that would leave no valid octet is refused and the text keeps its earlier value.
    // "300" traces as "3", then "30", then "300" refused because it is above 255. "01" keeps "0"
    // because a leading zero cannot be followed, and letters and a minus sign are dropped.
    const OctetCase cases[] = {
        {"256", "25"}, {"255", "255"}, {"199", "199"}, {"300", "30"}, {"01", "0"},
        {"1a2", "12"}, {"249", "249"}, {"260", "26"},  {"-1", "1"},
    };
    for (const OctetCase& c : cases) {
        // The last field is used because it never moves the focus on, so each case types wholly
        // into the same field.
        fields[3]->clear();
        fields[3]->setFocus();
        typeInto(fields[3], QString::fromLatin1(c.typed));
        EXPECT_EQ(fields[3]->text(), QString::fromLatin1(c.kept)) << c.typed;
    }
}

TEST_F(IpPopup, CompleteOctetsMoveTheFocusOn)
{
    // Three digits complete an octet. A lone "0" is complete because no digit may follow it. "12"
    // could still become 120 to 129, so the focus waits.
    typeInto(fields[0], QStringLiteral("192"));
    EXPECT_EQ(focused(), fields[1]);
    typeInto(fields[1], QStringLiteral("0"));  // a single 0 is complete at once
    EXPECT_EQ(focused(), fields[2]);
    typeInto(fields[2], QStringLiteral("12"));  // needs a touch on the next field
    EXPECT_EQ(focused(), fields[2]);
    fields[3]->setFocus();
    typeInto(fields[3], QStringLiteral("100"));  // the last field never moves on
    EXPECT_EQ(focused(), fields[3]);

    QSignalSpy changed(popup, &CWIpInputPopup::changeIp);
    // Accept emits the four field texts joined by dots and hides the popup.
    popupButton(popup, "btnAccept")->click();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("192.0.12.100"));
    EXPECT_TRUE(popup->isHidden());
}

TEST_F(IpPopup, NextFieldTextIsSelectedSoTypingReplacesIt)
{
    fields[1]->setText(QStringLiteral("77"));
    fields[0]->setFocus();
    typeInto(fields[0], QStringLiteral("0"));
    EXPECT_EQ(focused(), fields[1]);
    EXPECT_EQ(fields[1]->selectedText(), QStringLiteral("77"));
    typeInto(fields[1], QStringLiteral("5"));
    EXPECT_EQ(fields[1]->text(), QStringLiteral("5"));
}

TEST_F(IpPopup, EditingTheMiddleDoesNotMoveButDeletingDownToZeroDoes)
{
    fields[0]->setText(QStringLiteral("15"));
    fields[0]->setFocus();
    fields[0]->setCursorPosition(1);
    // With the cursor in the middle the octet is complete at three digits, yet the focus stays
    // because the typing did not end at the field's end.
    typeInto(fields[0], QStringLiteral("0"));  // "105", cursor after the second character
    EXPECT_EQ(fields[0]->text(), QStringLiteral("105"));
    EXPECT_EQ(focused(), fields[0]);

    fields[0]->setText(QStringLiteral("10"));
    fields[0]->setFocus();
    fields[0]->setCursorPosition(1);
    // Backspace from "10" leaves "0", which can take no more digits, so the focus moves on as it
    // would for a typed "0".
    fields[0]->backspace();  // "0"
    EXPECT_EQ(fields[0]->text(), QStringLiteral("0"));
    EXPECT_EQ(focused(), fields[1]);
}

TEST_F(IpPopup, AcceptWithAnEmptyFieldAndCancelKeepsTheFields)
{
    fields[0]->setText(QStringLiteral("10"));
    fields[2]->setText(QStringLiteral("1"));
    fields[3]->setText(QStringLiteral("2"));
    QSignalSpy changed(popup, &CWIpInputPopup::changeIp);
    QSignalSpy cancelled(popup, &CWIpInputPopup::cancel);
    popupButton(popup, "btnAccept")->click();
    // An empty field gives an empty part, so "10..1.2" is emitted as it stands. Cancel then hides
    // the popup without clearing the fields.
    EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("10..1.2"));
    popup->show();
    popupButton(popup, "btnCancel")->click();
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_TRUE(popup->isHidden());
    EXPECT_EQ(fields[0]->text(), QStringLiteral("10"));
}

// The owner opens the popup on the address in force: the fields take its
// octets without moving the focus on; what is no octet leaves its field empty.
TEST_F(IpPopup, AnAddressFillsTheFieldsWithoutMovingTheFocus)
{
    struct Case {
        const char* address;
        QStringList octets;
    };
    // Each part must itself be a valid octet: "256" and "01" leave only their own field empty. An
    // address without four parts, or an empty one, leaves all four fields empty.
    const Case cases[] = {
        {"192.168.100.7", {"192", "168", "100", "7"}},
        {"10.0.0.255", {"10", "0", "0", "255"}},
        {"1.2.3.256", {"1", "2", "3", ""}},
        {"01.2.3.4", {"", "2", "3", "4"}},
        {"10.0.0", {"", "", "", ""}},
        {"", {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        popup->setAddress(QString::fromLatin1(c.address));
        QStringList shown;
        for (const QLineEdit* field : fields)
            shown << field->text();
        EXPECT_EQ(shown, c.octets) << c.address;
        // Filling the fields from an address never triggers the auto-advance, even when an octet
        // is complete.
        EXPECT_EQ(focused(), fields[0]) << c.address;
    }
}

TEST(PortPopup, APortFillsTheField)
{
    widgettest::Host host;
    CWPortInputPopup popup(&host);
    auto* edit = popup.findChild<QLineEdit*>(QStringLiteral("edtPort"));
    // setPort takes 0 to 65535 without a leading zero; anything else leaves the field empty.
    const OctetCase cases[] = {{"5553", "5553"}, {"65535", "65535"}, {"70000", ""}, {"05", ""}, {"port", ""}, {"", ""}};
    for (const OctetCase& c : cases) {
        popup.setPort(QString::fromLatin1(c.typed));
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.kept)) << c.typed;
    }
}

TEST(PortPopup, ValidatorKeepsPortsWithoutLeadingZeros)
{
    widgettest::Host host;
    host.show();
    CWPortInputPopup popup(&host);
    popup.show();
    auto* edit = popup.findChild<QLineEdit*>(QStringLiteral("edtPort"));
    ASSERT_TRUE(edit);
    // Typing keeps the longest valid prefix: "65536" stays at "6553", "123456" at "12345" and "05"
    // at "0". A lone "0" is allowed.
    const OctetCase cases[] = {
        {"65535", "65535"}, {"65536", "6553"}, {"20000", "20000"},  {"5553", "5553"},  {"0", "0"},
        {"05", "0"},        {"70000", "7000"}, {"123456", "12345"}, {"65540", "6554"},
    };
    for (const OctetCase& c : cases) {
        edit->clear();
        typeInto(edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.kept)) << c.typed;
    }
}

TEST(PortPopup, ButtonsEmitAndEmptyTheField)
{
    widgettest::Host host;
    host.show();
    CWPortInputPopup popup(&host);
    auto* edit = popup.findChild<QLineEdit*>(QStringLiteral("edtPort"));
    QSignalSpy changed(&popup, &CWPortInputPopup::changePort);
    popup.show();
    // Accept with an empty field still emits, with an empty string. Each button empties the field,
    // and only accept emits, so the count stays at 2 after cancel.
    popupButton(&popup, "btnAccept")->click();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(changed.at(0).at(0).toString().isEmpty());
    popup.show();
    edit->setText(QStringLiteral("5553"));
    popupButton(&popup, "btnAccept")->click();
    EXPECT_EQ(changed.at(1).at(0).toString(), QStringLiteral("5553"));
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_TRUE(popup.isHidden());
    popup.show();
    edit->setText(QStringLiteral("1"));
    popupButton(&popup, "btnCancel")->click();
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(changed.count(), 2);
}

TEST(PassPopup, ConnectHandsOverThePasswordOnceAndClears)
{
    // Collects the log lines written during the test, so the end of the test can check that the
    // password never appears in them.
    zav::test::MessageCapture log;
    widgettest::Host host;
    host.show();
    CWPassPopup popup(&host);
    auto* edit = popup.findChild<QLineEdit*>(QStringLiteral("editPassword"));
    auto* name = popup.findChild<QLabel*>(QStringLiteral("labName"));
    QSignalSpy accepted(&popup, &CWPassPopup::accepted);
    QSignalSpy rejected(&popup, &CWPassPopup::rejected);
    // Starts from an empty, hidden popup before the network name is set.
    popup.clearAndHide();
    popup.setName(QStringLiteral("Garage AP"));
    popup.show();
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);  // masked while typed
    const QString secret = QStringLiteral("s3cret-Passw0rd");
    typeInto(edit, secret);
    EXPECT_EQ(edit->text(), secret);
    // Connect emits accepted once with the typed password, then clears the password and the name
    // label and hides the popup.
    popupButton(&popup, "btnConnect")->click();
    ASSERT_EQ(accepted.count(), 1);
    EXPECT_EQ(accepted.at(0).at(0).toString(), secret);
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_TRUE(name->text().isEmpty());
    EXPECT_TRUE(popup.isHidden());

    popup.show();
    // Cancel emits only rejected; the accepted count stays at 1.
    popupButton(&popup, "btnCancel")->click();
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_EQ(accepted.count(), 1);
    // The password never reaches the log.
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();
}

TEST(PassPopup, PasswordIsMaskedWhileTypedAndShownOnRequest)
{
    widgettest::Host host;
    host.show();
    CWPassPopup popup(&host);
    popup.show();
    widgettest::expectMaskedPasswordWithShowToggle(&popup, "btnCancel");
}

TEST(PassPopup, PanelMovesUpForTheKeyboard)
{
    widgettest::Host host;
    CWPassPopup popup(&host);
    QWidget* panel = popup.findChild<QWidget*>(QStringLiteral("panPassNet"));
    // The panel normally sits at (297, 149). moveForKeyboard(true) lifts it to y 10 with x
    // unchanged, and false puts it back. This popup, unlike the IP popup, stops mouse events from
    // reaching its parent.
    EXPECT_EQ(panel->pos(), QPoint(297, 149));
    popup.moveForKeyboard(true);
    EXPECT_EQ(panel->pos(), QPoint(297, 10));
    popup.moveForKeyboard(false);
    EXPECT_EQ(panel->pos(), QPoint(297, 149));
    EXPECT_TRUE(popup.testAttribute(Qt::WA_NoMousePropagation));
}

}  // namespace
