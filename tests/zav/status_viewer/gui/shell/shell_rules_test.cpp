// The shell's rules that need no window: the battery and power-input
// machine, the storage warnings, the top bar's icon and label rules and the
// launch page's size and policy-kind rules.
#include "gui/shell/cwindicator.h"
#include "gui/shell/cwpagelaunch.h"
#include "gui/shell/mainwindow.h"

#include <gtest/gtest.h>

#include <QLocale>

using A = ShellWarnings::Action;

namespace {

// One call to battery(state, level, ign1, acc) and the exact ordered list of actions it must
// return; an empty list means the call must change nothing visible.
struct BatteryStep {
    int state;
    int level;
    bool ign1;
    bool acc;
    QList<A> expected;
};

// A named run of steps replayed against one ShellWarnings, so each step sees the flags left by the
// steps before it. For example, the second 15 % step returns nothing because the first already
// showed the popup.
struct BatteryCase {
    const char* name;
    std::vector<BatteryStep> steps;
};

// Read each row as state, level, IGN1, ACC, expected actions. Level warnings come only in state 0.
// State 1 with ACC and IGN1 both off starts the ACC countdown. State 3 ignores level and ACC and
// follows IGN1 alone.
const BatteryCase kBatteryCases[] = {
    {"no reading yet does nothing", {{0, 0, false, false, {}}}},
    {"15 % shows once, again after rising above 15",
     {{0, 15, false, true, {A::BatteryPopup15}},
      {0, 15, false, true, {}},
      {0, 16, false, true, {}},
      {0, 15, false, true, {A::BatteryPopup15}}}},
    {"IGN1 on: no battery popup at any level",
     {{0, 15, true, true, {}}, {0, 5, true, true, {}}, {0, 1, true, false, {}}}},
    {"5 % arms the ACC-off countdown and auto-confirm once",
     {{0, 5, false, true, {A::BatteryPopup5}}, {0, 5, false, true, {}}}},
    {"IGN1 coming back hides the warning and stops the countdown",
     {{0, 5, false, true, {A::BatteryPopup5}}, {0, 5, true, true, {A::BatteryPopupHide, A::AccCountdownStop}}}},
    {"ACC off with IGN1 off starts the countdown once",
     {{1, 80, false, false, {A::AccCountdownStart}},
      {1, 80, false, false, {}},
      {1, 80, true, false, {A::AccCountdownStop}}}},
    {"no ACC countdown while the 15 % warning stands",
     {{0, 10, false, true, {A::BatteryPopup15}}, {0, 10, false, false, {}}}},
    {"state 3: IGN1 alone drives the countdown",
     {{3, 0, false, false, {A::IgnitionCountdownStart}},
      {3, 0, false, false, {}},
      {3, 5, true, false, {A::IgnitionCountdownStop}},
      {3, 5, true, false, {}}}},
    {"other states show no level warning", {{1, 5, false, true, {}}, {2, 10, false, true, {}}}},
    {"5 % clears when the level rises above 5",
     {{0, 5, false, true, {A::BatteryPopup5}}, {0, 40, false, true, {}}, {0, 4, false, true, {A::BatteryPopup5}}}},
};

}  // namespace

// A fresh ShellWarnings per case keeps the flags of one case out of the next. The failure message
// names the case and the zero-based step.
TEST(ShellWarningsTable, BatteryAndPowerInputs)
{
    for (const BatteryCase& c : kBatteryCases) {
        ShellWarnings warnings;
        int step = 0;
        for (const BatteryStep& s : c.steps) {
            EXPECT_EQ(warnings.battery(s.state, s.level, s.ign1, s.acc), s.expected) << c.name << ", step " << step;
            ++step;
        }
    }
}

// The same inputs give AccCountdownStart twice only because clearAccOff drops the armed flag in
// between; without it the second call would return nothing.
TEST(ShellWarningsTable, ShutdownTimeChangeDisarmsTheAccCountdown)
{
    ShellWarnings warnings;
    EXPECT_EQ(warnings.battery(1, 80, false, false), QList<A>{A::AccCountdownStart});
    warnings.clearAccOff();
    // The next ACC-off detection rearms it.
    EXPECT_EQ(warnings.battery(1, 80, false, false), QList<A>{A::AccCountdownStart});
}

// Each row gives the internal and SD percentages and the popups expected. A popup fires once on
// reaching 90 (89.9 does not, 90.0 does) and stays quiet while the reading remains high.
TEST(ShellWarningsTable, StorageWarnsOncePerRise)
{
    struct Step {
        double internal;
        double sd;
        QList<A> expected;
    };
    // The flags survive internal falling to 50 while SD stays at 95, so the next 95/95 row warns
    // of neither. After both drop to 10, readings of 92 and 93 warn again, internal first.
    const Step steps[] = {
        {89.9, 0, {}},
        {90.0, 0, {A::InternalStoragePopup}},
        {95.0, 0, {}},
        {95.0, 91.0, {A::SdStoragePopup}},
        {50.0, 95.0, {}},  // one still full: the other's flag stays
        {95.0, 95.0, {}},
        {10.0, 10.0, {}},
        {92.0, 93.0, {A::InternalStoragePopup, A::SdStoragePopup}},
    };
    ShellWarnings warnings;
    int index = 0;
    for (const Step& s : steps)
        EXPECT_EQ(warnings.storage(s.internal, s.sd), s.expected) << "step " << index++;
}

// Each row gives the inputs and the icon index expected. Without internet the index is 0 whatever
// is connected. Otherwise wired beats Wi-Fi, which beats LTE. The LTE level is parsed from text,
// and an unparsable one counts as 0.
TEST(IndicatorRules, NetworkIcon)
{
    struct Case {
        bool internet, wired, wifi;
        int wifiLevel;
        bool lte;
        const char* lteLevel;
        int expected;
    };
    const Case cases[] = {
        {false, true, true, 3, true, "4", 0},   // no internet: no icon, whatever is connected
        {true, true, true, 3, true, "4", 1},    // wired wins
        {true, false, true, 0, true, "4", 2},   // Wi-Fi level 0: wifi_non
        {true, false, true, 3, true, "4", 5},   // Wi-Fi wins over LTE
        {true, false, false, 0, true, "3", 9},  // LTE level 3: lte_on_4
        {true, false, false, 0, true, "x", 6},  // not a number counts as 0
        {true, false, false, 0, false, "3", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CWIndicator::networkIconIndex(c.internet, c.wired, c.wifi, c.wifiLevel, c.lte,
                                                QString::fromLatin1(c.lteLevel)),
                  c.expected);
}

// The second argument at 1 puts an 'L' in front. The byte 'S' gives "s", and any other byte,
// including values negative as a signed char, gives a space.
TEST(IndicatorRules, SyncStateText)
{
    EXPECT_EQ(CWIndicator::syncStateText('S', 1), QStringLiteral("Ls"));
    EXPECT_EQ(CWIndicator::syncStateText('S', 0), QStringLiteral("s"));
    EXPECT_EQ(CWIndicator::syncStateText('5', 0), QStringLiteral(" "));
    EXPECT_EQ(CWIndicator::syncStateText(0, 1), QStringLiteral("L "));
    EXPECT_EQ(CWIndicator::syncStateText(0xC8, 0), QStringLiteral(" "));  // negative as a signed byte
}

// The label is the second and fourth separator-joined fields around " : ". Fields after the fourth
// are ignored, and fewer than four fields leave both sides blank.
TEST(IndicatorRules, VehicleLabel)
{
    const QString sep = CWIndicator::kVehicleInfoSeparator;
    EXPECT_EQ(CWIndicator::vehicleLabel(QStringList{"a", "b", "c", "d"}.join(sep)), QStringLiteral("b : d"));
    EXPECT_EQ(CWIndicator::vehicleLabel(QStringList{"a", "b", "c", "d", "e"}.join(sep)), QStringLiteral("b : d"));
    EXPECT_EQ(CWIndicator::vehicleLabel(QStringList{"a", "b", "c"}.join(sep)), QStringLiteral(" : "));
    EXPECT_EQ(CWIndicator::vehicleLabel(QString()), QStringLiteral(" : "));
    EXPECT_EQ(CWIndicator::vehicleLabel(QStringList{"", "", "", ""}.join(sep)), QStringLiteral(" : "));
}

// Setting the default locale to US English fixes the comma as thousands separator; the setting
// stays for later tests in the same process.
TEST(LaunchRules, SizeText)
{
    // Sizes up to exactly 1,048,576 bytes show in whole KB, never below 1 KB, so 0 reads 1 KB. One
    // byte more switches to whole MB, and 5 MiB plus 7 bytes reads 5 MB.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, "1 KB"},
        {1023, "1 KB"},
        {1024, "1 KB"},
        {4096, "4 KB"},
        {1048576, "1,024 KB"},
        {1048577, "1 MB"},
        {5 * 1048576LL + 7, "5 MB"},
        {3000LL * 1048576LL, "3,000 MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CWPageLaunch::sizeText(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}

// Four fields all exactly "All" give 1, and any other four fields give 0, since the match is
// case-sensitive. Fewer than four fields, or an empty string, give 2.
TEST(LaunchRules, PolicyKind)
{
    const QString sep = CWIndicator::kVehicleInfoSeparator;
    EXPECT_EQ(CWPageLaunch::policyKindFor(QStringList{"All", "All", "All", "All"}.join(sep)), 1);
    EXPECT_EQ(CWPageLaunch::policyKindFor(QStringList{"KMH123", "CIN", "x", "KEY"}.join(sep)), 0);
    EXPECT_EQ(CWPageLaunch::policyKindFor(QStringList{"all", "", "", ""}.join(sep)), 0);  // case-sensitive
    EXPECT_EQ(CWPageLaunch::policyKindFor(QStringList{"All", "All", "All"}.join(sep)), 2);
    EXPECT_EQ(CWPageLaunch::policyKindFor(QString()), 2);
}
