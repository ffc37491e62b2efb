// The power-manager page's process-wide tables: the load settings table with
// its all-loads entry, the bounded source tables and the name lists.

#include "datahub/powersensingtables.h"

#include <gtest/gtest.h>

namespace {

// The tables are process-wide, so each test clears first, lest it see other tests' writes. The 301
// entries hold kMaxPowerLoads loads plus the all-loads entry. With count 0 that entry is entry 0,
// and clear() empties every text field and zeroes every type.
TEST(PowerTables, TheLoadTableHasRoomForThreeHundredLoadsAndTheAllLoadsEntry)
{
    PowerLoadSettingsTable& table = powerLoadSettings();
    table.clear();
    EXPECT_EQ(int(std::size(table.entries)), 301);
    EXPECT_EQ(&table.allLoads(), &table.entries[0]);
    for (const PowerLoadSetting& entry : table.entries) {
        EXPECT_TRUE(entry.name.isEmpty() && entry.index.isEmpty() && entry.id.isEmpty() && entry.cycle.isEmpty() &&
                    entry.on.isEmpty());
        EXPECT_EQ(entry.type, 0);
    }
}

// allLoads() is entries[count], the slot just past the last load, so the all-loads entry is not a
// fixed slot. With 3 loads it is entry 3, with 5 loads entry 5, and with kMaxPowerLoads loads it
// is the last entry, 300.
TEST(PowerTables, TheAllLoadsEntryMovesWithTheLoadCount)
{
    PowerLoadSettingsTable& table = powerLoadSettings();
    table.clear();
    table.count = 3;
    table.allLoads().on = QStringLiteral("1");
    table.allLoads().cycle = QStringLiteral("3");
    EXPECT_EQ(table.entries[3].on, QStringLiteral("1"));
    table.count = 5;  // two loads more: the all-loads settings are read from entry 5
    EXPECT_TRUE(table.allLoads().on.isEmpty());
    table.count = kMaxPowerLoads;
    EXPECT_EQ(&table.allLoads(), &table.entries[300]);
    table.clear();
    EXPECT_EQ(table.count, 0);
    EXPECT_TRUE(table.entries[3].on.isEmpty());
}

TEST(PowerTables, NameListsGiveTheCycleAndTypeByPosition)
{
    EXPECT_EQ(powerCycleNames(), (QStringList{QStringLiteral("1ms"), QStringLiteral("10ms"), QStringLiteral("100ms"),
                                              QStringLiteral("1000ms")}));
    EXPECT_EQ(powerCycleNames().size(), kPowerCycleCount);
    // kDefaultLoadCycle holds the index as text, and toInt() of it must select "100ms" in the name
    // list.
    EXPECT_EQ(powerCycleNames().at(QString::fromLatin1(kDefaultLoadCycle).toInt()), QStringLiteral("100ms"));
    EXPECT_EQ(powerTypeNames(),
              (QStringList{QStringLiteral("TYPE 1"), QStringLiteral("TYPE 2"), QStringLiteral("TYPE 3")}));
    EXPECT_EQ(powerTypeNames().size(), kPowerTypeCount);
}

// Domains 0 to 2 and slots 0 to 100 are written, and only those cases are read back. The other
// cases are out of range, and the setter must accept them without storing.
TEST(PowerTables, SettersStayInsideTheSourceTables)
{
    struct Case {
        int domain;
        int slot;
        bool stored;
    };
    const Case cases[] = {{0, 0, true}, {2, 100, true}, {3, 0, false}, {-1, 0, false}, {1, 101, false}, {1, -1, false}};
    for (const Case& c : cases) {
        setPowerDomainLoad(c.domain, c.slot, QStringLiteral("M%1").arg(c.slot), QStringLiteral("7"));
        if (c.stored) {
            EXPECT_EQ(powerSensingTables().domainLoad[c.domain][c.slot].first, QStringLiteral("M%1").arg(c.slot));
        }
    }
    setPowerCompartmentSource(1, QStringLiteral("C1"), QStringLiteral("2"));
    // Only compartments 0 and 1 exist, so index 2 is not stored.
    setPowerCompartmentSource(2, QStringLiteral("C2"), QStringLiteral("3"));  // no third compartment
    EXPECT_EQ(powerSensingTables().compartmentSource[1], qMakePair(QStringLiteral("C1"), QStringLiteral("2")));
    // Clearing and then appending one count gives a one-entry list, whatever earlier tests
    // appended.
    clearPowerDomainLoadCounts();
    appendPowerDomainLoadCount(QStringLiteral("4"));
    EXPECT_EQ(powerSensingTables().domainLoadCounts, QStringList{QStringLiteral("4")});
}

}  // namespace
