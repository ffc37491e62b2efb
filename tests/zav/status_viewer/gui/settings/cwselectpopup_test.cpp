// The two-way selection popup.
#include "gui/settings/cwselectpopup.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

namespace {

TEST(SelectPopup, ReportsTheCheckedRow)
{
    QWidget page;
    // Parented to page, so Qt deletes the popup along with page at the end of the test; no delete
    // is needed.
    auto* popup = new CWSelectPopup(&page);
    QSignalSpy spy(popup, &CWSelectPopup::itemSelected);
    // Clicks the popup's OK button, found by object name; renaming btnOk breaks every check that
    // uses ok().
    auto ok = [popup] { popup->findChild<QPushButton*>("btnOk")->click(); };
    popup->show();
    ok();  // nothing set: 0
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.last().at(0).toInt(), 0);
    popup->setSelected(5);  // anything but 0 checks the second row
    EXPECT_TRUE(popup->findChild<QRadioButton*>("rdo2")->isChecked());
    EXPECT_FALSE(popup->findChild<QRadioButton*>("rdo1")->isChecked());
    popup->show();
    ok();
    EXPECT_EQ(spy.last().at(0).toInt(), 1);
    popup->setSelected(0);
    popup->show();
    ok();
    EXPECT_EQ(spy.last().at(0).toInt(), 0);
    popup->show();
    // btnNo hides the popup without a report, so the spy still holds only the three OK clicks
    // above.
    popup->findChild<QPushButton*>("btnNo")->click();
    EXPECT_EQ(spy.size(), 3);
    EXPECT_FALSE(popup->isVisible());

    // The second text lands in labMsg2, as the check below reads it.
    popup->setMessages("Korean", "English");
    EXPECT_EQ(popup->findChild<QLabel*>("labMsg2")->text(), "English");
    popup->retranslate();  // the placeholders come back
    EXPECT_EQ(popup->findChild<QLabel*>("labMsg1")->text(), "Message 1");
}

}  // namespace
