// The Wi-Fi list row: gauge icon by signal and flags, stripe backgrounds,
// selection look, saved and connected marks, the delete request.

#include "gui/network/cwwifilist.h"

#include "gui/controls/cwlistlabel.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// One row of the gauge table: the signal text as the scan gives it, whether the row's flags name a
// security, and the icon index expected for that pair.
struct GaugeCase {
    const char* signal;
    bool secured;
    int icon;
};

// The cases fix the bands: 75 and up gives 3, 50 to 74 gives 2, 25 to 49 gives 1, and 1 to 24
// gives 0. A secured network adds 4, so "80" gives 7 and "24" gives 4. Zero, negative, non-numeric
// or empty text gives -1 whatever the flags, so no lock icon appears without a signal.
const GaugeCase kGaugeCases[] = {
    {"80", false, 3}, {"80", true, 7},  {"75", false, 3},   {"74", false, 2},   {"50", false, 2},
    {"49", false, 1}, {"25", false, 1}, {"24", false, 0},   {"24", true, 4},    {"1", false, 0},
    {"0", false, -1}, {"0", true, -1},  {"-60", false, -1}, {"abc", false, -1}, {"", true, -1},
};

TEST(WifiRow, GaugeIconFollowsSignalAndFlags)
{
    // Each case is checked twice: once through the static gaugeIcon, and once through a real row
    // built with setFlags before setSignal, the order the gauge needs. getSignal must return the
    // text unchanged, even "abc" or "".
    for (const GaugeCase& c : kGaugeCases) {
        SCOPED_TRACE(std::string(c.signal) + (c.secured ? " secured" : " open"));
        EXPECT_EQ(CWWifiItem::gaugeIcon(QString::fromLatin1(c.signal), c.secured), c.icon);
        CWWifiItem row;
        // Empty flags count as open, and this flags string counts as secured (see the next test),
        // so the row gets the same secured bit as the static call.
        row.setFlags(c.secured ? QStringLiteral("[WPA2-PSK-CCMP][ESS]") : QString());
        row.setSignal(QString::fromLatin1(c.signal));
        EXPECT_EQ(row.gaugeIndex(), c.icon);
        EXPECT_EQ(row.getSignal(), QString::fromLatin1(c.signal));
    }
}

TEST(WifiRow, LockOnlyForFlagsThatNameASecurity)
{
    struct Case {
        const char* flags;
        bool secured;
    };
    // Both bracketed scan flags and bare key-management words are covered. Brackets that name no
    // security, such as WPS or ESS, leave the network open.
    const Case cases[] = {
        {"", false},
        {"[ESS]", false},
        {"[WPS][ESS]", false},
        {"[WPA2-PSK-CCMP][ESS]", true},
        {"[WPA-PSK-TKIP][WPA2-PSK-CCMP][ESS]", true},
        {"[WEP][ESS]", true},
        {"[RSN-SAE-CCMP][ESS]", true},
        {"[WPA2-EAP-CCMP][ESS]", true},
        {"NONE", false},  // a network added by hand
        {"WEP", true},
        {"WPA2-PSK", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(CWWifiItem::isSecured(QLatin1String(c.flags)), c.secured);
        CWWifiItem row;
        row.setFlags(QLatin1String(c.flags));
        row.setSignal(QStringLiteral("80"));
        // At signal 80 the open icon is 3 and the secured one 7, so the row's icon shows whether
        // setFlags counted the flags.
        EXPECT_EQ(row.gaugeIndex(), c.secured ? 7 : 3);
    }
}

TEST(WifiRow, GaugeReadsTheFlagsSetBeforeTheSignal)
{
    // The gauge is worked out when the signal is set, from the flags held at that moment; setFlags
    // alone leaves the icon as it was.
    CWWifiItem row;
    row.setSignal(QStringLiteral("80"));
    row.setFlags(QStringLiteral("[WPA2-PSK-CCMP]"));
    EXPECT_EQ(row.gaugeIndex(), 3);  // open look until the signal is set again
    row.setSignal(QStringLiteral("80"));
    EXPECT_EQ(row.gaugeIndex(), 7);
}

TEST(WifiRow, GaugePixmapsAreTheListIcons)
{
    CWWifiItem row;
    // The gauge is a CWListLabel placed inside the widget named labWifiGauge. It has no current
    // item, index -1, until a signal arrives; any signal in a band, here 60, gives it one.
    auto* gauge = row.findChild<CWListLabel*>();
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->geometry(), QRect(0, 0, 44, 35));
    EXPECT_EQ(gauge->parentWidget()->objectName(), QStringLiteral("labWifiGauge"));
    EXPECT_EQ(gauge->index(), -1);
    EXPECT_FALSE(gauge->hasCurrentItem());
    row.setSignal(QStringLiteral("60"));
    EXPECT_TRUE(gauge->hasCurrentItem());
}

TEST(WifiRow, FreshRowShowsNoMarks)
{
    CWWifiItem row;
    row.show();
    // The row has a fixed size of 653 by 60, whatever its contents.
    EXPECT_EQ(row.size(), QSize(653, 60));
    EXPECT_FALSE(row.findChild<QPushButton*>(QStringLiteral("btnDelete"))->isVisible());
    EXPECT_FALSE(row.findChild<QWidget*>(QStringLiteral("panChkImg"))->isVisible());
    EXPECT_FALSE(row.isSaved());
    EXPECT_FALSE(row.isConnected());
    EXPECT_FALSE(row.isSelected());
}

TEST(WifiRow, StripesAndSelectionLook)
{
    CWWifiItem row;
    auto* ssid = row.findChild<QLabel*>(QStringLiteral("labSSID"));
    struct Case {
        int type;
        const char* rowStyle;
        const char* ssidStyle;
    };
    // Types 0 and 1 are the two alternating stripes with a black SSID; type 2 is the selected look
    // with a green SSID.
    const Case cases[] = {
        {0, "background-image:url(:/images/network/Wifi/list_bg1.png)", "background:transparent;color:black"},
        {1, "background-image:url(:/images/network/Wifi/list_bg2.png)", "background:transparent;color:black"},
        {2, "background-image:url(:/images/network/Wifi/list_bg_select.png)",
         "background:transparent;color:rgb(00, 255, 00)"},
    };
    for (const Case& c : cases) {
        row.setBackgroundType(c.type);
        EXPECT_EQ(row.styleSheet(), QLatin1String(c.rowStyle));
        EXPECT_EQ(ssid->styleSheet(), QLatin1String(c.ssidStyle));
    }
    // backgroundType keeps only the last stripe (0 or 1), which is what deselecting falls back to;
    // the selected look is not stored.
    EXPECT_EQ(row.backgroundType(), 1);  // 2 is not remembered
    row.setBackgroundType(7);            // unknown: nothing changes
    EXPECT_EQ(row.styleSheet(), QLatin1String(cases[2].rowStyle));

    row.setBackgroundType(0);
    // Selecting overrides the stripe with the select background and shows the check panel.
    // Deselecting restores the remembered stripe 0 and hides the panel again.
    row.setSelected(true);
    EXPECT_TRUE(row.isSelected());
    EXPECT_EQ(row.styleSheet(), QLatin1String(cases[2].rowStyle));
    EXPECT_FALSE(row.findChild<QWidget*>(QStringLiteral("panChkImg"))->isHidden());
    row.setSelected(false);
    EXPECT_EQ(row.styleSheet(), QLatin1String(cases[0].rowStyle));
    EXPECT_TRUE(row.findChild<QWidget*>(QStringLiteral("panChkImg"))->isHidden());
}

TEST(WifiRow, KeepsWhatItWasGiven)
{
    CWWifiItem row;
    row.setNetworkId(QStringLiteral("3"));
    row.setSsid(QStringLiteral("Depot 5G"));
    row.setBssid(QStringLiteral("02:00:00:00:01:00"));
    row.setFrequency(QStringLiteral("5180"));
    row.setFlags(QStringLiteral("[WPA2-PSK-CCMP]"));
    row.setSignal(QStringLiteral("66"));
    EXPECT_EQ(row.getNetworkId(), QStringLiteral("3"));
    EXPECT_EQ(row.getSsid(), QStringLiteral("Depot 5G"));
    EXPECT_EQ(row.findChild<QLabel*>(QStringLiteral("labSSID"))->text(), QStringLiteral("Depot 5G"));
    EXPECT_EQ(row.getBssid(), QStringLiteral("02:00:00:00:01:00"));
    EXPECT_EQ(row.getFrequency(), QStringLiteral("5180"));
    EXPECT_EQ(row.getFlags(), QStringLiteral("[WPA2-PSK-CCMP]"));
    // Being connected shows the same check panel as being selected.
    row.setConnected(true);
    EXPECT_TRUE(row.isConnected());
    EXPECT_FALSE(row.findChild<QWidget*>(QStringLiteral("panChkImg"))->isHidden());
    row.setConnected(false);
    EXPECT_TRUE(row.findChild<QWidget*>(QStringLiteral("panChkImg"))->isHidden());
}

TEST(WifiRow, OnlyASavedRowAsksToBeDeleted)
{
    CWWifiItem row;
    row.show();
    auto* button = row.findChild<QPushButton*>(QStringLiteral("btnDelete"));
    QSignalSpy deleted(&row, &CWWifiItem::deleteItem);
    EXPECT_FALSE(button->isVisible());  // nothing to press

    // The delete button is visible only while the row is saved. A click emits deleteItem with the
    // row itself, so the list can tell which row to remove.
    row.setSaved(true);
    EXPECT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(deleted.count(), 1);
    EXPECT_EQ(deleted.at(0).at(0).value<CWWifiItem*>(), &row);

    row.setSaved(false);
    EXPECT_FALSE(button->isVisible());
}

}  // namespace
