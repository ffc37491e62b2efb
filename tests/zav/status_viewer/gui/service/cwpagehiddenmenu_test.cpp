/*
 * Tests the hidden menu page: the filter payload built from typed texts, the menu buttons' page
 * requests, the normal filter button and the policy auto-update toggle. A recording sender
 * captures each frame, so refused input shows up as no frame at all.
 */
#include "gui/service/cwpagehiddenmenu.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "common/monitor_frame.h"
#include "zav/status_viewer/gui/widget_test_util.h"
#include "zavControl/zavcontroller.h"

namespace {

// One frame the page passed to its sender.
struct Sent {
    quint8 type;
    QByteArray payload;
};

TEST(HiddenMenuFilterTest, OnlyCompleteInRangeNumbersBuildAPayload)
{
    // A payload is the on flag, the channel, then the ID as four little-endian bytes, so on,
    // channel 7 and 2047 give 01 07 FF 07 00 00. Standard IDs end at 2047 (0x7FF), extended IDs at
    // 536870911 (0x1FFFFFFF), and channels at 7. ID 0, empty text, a lone minus and exponent text
    // all give an empty payload.
    const struct {
        bool on, extended;
        const char *channel, *id;
        QByteArray expected;
    } kCases[] = {
        {true, false, "7", "2047", QByteArray::fromHex("0107FF070000")},
        {false, true, "0", "536870911", QByteArray::fromHex("0000FFFFFF1F")},
        {true, false, "7", "2048", {}},      // above 0x7FF
        {true, true, "1", "536870912", {}},  // above 0x1FFFFFFF
        {true, false, "8", "100", {}},       // channel above 7
        {true, false, "1", "0", {}},         // identifier 0 is intermediate
        {true, false, "", "100", {}},
        {true, false, "1", "", {}},
        {true, false, "1", "-", {}},
        {true, false, "1", "1e3", {}},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(hiddenMenuFilterPayload(c.on, c.extended, QString::fromLatin1(c.channel), QString::fromLatin1(c.id)),
                  c.expected)
            << c.channel << " " << c.id;
}

TEST(HiddenMenuPageTest, EntriesFiltersAndPolicyAutoUpdate)
{
    widgettest::statusBlock();
    widgettest::Host host;
    CWPageHiddenMenu page(&host);
    std::vector<Sent> sent;
    page.setFrameSender([&](quint8 type, const QByteArray& payload) { sent.push_back({type, payload}); });

    QSignalSpy pages(&page, &CWPageHiddenMenu::reqChangePage);
    QSignalSpy repaint(&page, &CWPageHiddenMenu::reflashPage);
    page.findChild<QPushButton*>(QStringLiteral("btnEventLog"))->click();
    page.findChild<QPushButton*>(QStringLiteral("btnInspection"))->click();
    page.findChild<QPushButton*>(QStringLiteral("btnCANRxTx"))->click();
    page.findChild<QPushButton*>(QStringLiteral("btnBdDiag"))->click();
    // Three of the four buttons ask for a page, and the clicks raise one repaint request.
    ASSERT_EQ(pages.count(), 3);
    EXPECT_EQ(pages[0][0].value<EN_PAGES>(), PAGE_EVENT_LOG);
    EXPECT_EQ(pages[1][0].value<EN_PAGES>(), PAGE_FUNCTION_INSPECTION);
    EXPECT_EQ(pages[2][0].value<EN_PAGES>(), PAGE_CAN_RX_TX);
    EXPECT_EQ(repaint.count(), 1);

    auto* channel = page.findChild<QLineEdit*>(QStringLiteral("lineEdit_NormalCH"));
    auto* id = page.findChild<QLineEdit*>(QStringLiteral("lineEdit_NormalID"));
    auto* on = page.findChild<QPushButton*>(QStringLiteral("btnNormalFilterOn"));
    channel->setText(QStringLiteral("7"));
    on->click();  // identifier empty
    EXPECT_TRUE(sent.empty());
    id->setText(QStringLiteral("2047"));
    on->click();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, MSG_STD_ID_FILTER);
    EXPECT_EQ(sent[0].payload, QByteArray::fromHex("0107FF070000"));

    // Text that got past the validator (set from code, half-typed) is never sent.
    for (const char* text : {"4095", "0", "-1", ""}) {
        id->setText(QString::fromLatin1(text));
        on->click();
    }
    EXPECT_EQ(sent.size(), 1u);

    auto* policy = page.findChild<QPushButton*>(QStringLiteral("btnPolicyUpdate"));
    // The stored flag is cleared first, to show that the start click sets it to 1.
    ZAVController::setPolicyUpdated(0);
    policy->click();
    EXPECT_TRUE(CWPageHiddenMenu::isPolicyUpdateRunning());
    EXPECT_EQ(policy->text(), QStringLiteral("Policy auto\nupdate stop"));
    EXPECT_EQ(widgettest::statusBlock()->policyUpdated, 1);
    // Retranslating keeps the label that matches the running state.
    page.retranslate();
    EXPECT_EQ(policy->text(), QStringLiteral("Policy auto\nupdate stop"));
    EXPECT_TRUE(id->text().isEmpty());
    policy->click();
    EXPECT_FALSE(CWPageHiddenMenu::isPolicyUpdateRunning());
    EXPECT_EQ(policy->text(), QStringLiteral("Policy auto\nupdate start"));
    // The running state is shared by every page, so it is stopped for the tests that follow.
    CWPageHiddenMenu::stopPolicyUpdateForTests();
}

}  // namespace
