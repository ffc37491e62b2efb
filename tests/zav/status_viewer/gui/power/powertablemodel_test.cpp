// The power page's data: the walk over the channel-5 power messages, rows,
// shares, type figures and order, the model, the load configuration that
// reaches the engine, and the domain types.

#include "gui/power/powertablemodel.h"

#include "common/monitor_frame.h"
#include "datahub/powersensingtables.h"
#include "zav/status_viewer/gui/widget_test_util.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstring>

namespace {

// The fixture path is fixed at build time from ZAV_SOURCE_DIR, so the tests read the DBC file
// straight from the source tree.
const QString kFixtureDbc = QStringLiteral(ZAV_SOURCE_DIR "/tests/zav/status_viewer/gui/power/data/power_ch5.dbc");

// Opening is checked with EXPECT_TRUE, not ASSERT_TRUE. A missing fixture is recorded as a
// failure, and parsing still runs on whatever was read.
DbcMessages fixtureMessages()
{
    QFile file(kFixtureDbc);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return DBCParser::parseText(file.readAll());
}

// The figures go into the shared status block at [module][load], using the module and load numbers
// the walk assigns.
void setLoad(int module, int load, float current, float average, double charge)
{
    PWR_LOAD_VALUE_s& value = widgettest::statusBlock()->loadValues[module][load];
    value.currentA = current;
    value.averageA = average;
    value.consumedAh = charge;
}

class PowerTable : public ::testing::Test {
protected:
    // The status block is shared by all tests, so the whole SHARED_STATUS_s is zeroed before each
    // one, together with the settings table and the sensing tables.
    void SetUp() override
    {
        std::memset(widgettest::statusBlock(), 0, sizeof(SHARED_STATUS_s));
        table.clear();
        sensing = PowerSensingTables();
    }

    PowerLoadSettingsTable table;
    PowerSensingTables sensing;
};

TEST_F(PowerTable, TheWalkTakesThePowerRangeInNameOrderAndRestartsLoadNumbersPerModule)
{
    // In the expected list, ids 4096 and 4097 both fall in module 0, and load numbers run on
    // across them: 0, 1, 2. Ids 8192 and 16383 each start their module at 0.
    const QVector<PowerLoad> loads = collectPowerLoads(fixtureMessages());
    struct Expected {
        const char* name;
        quint32 id;
        int module;
        int loadNumber;
    };
    // 4095 and 16384 lie outside; within PWR_A the signals come in name order.
    const Expected expected[] = {
        {"x_fuse", 4096, 0, 0}, {"y_fuse", 4096, 0, 1},  {"z_fuse", 4097, 0, 2},
        {"a_fuse", 8192, 1, 0}, {"q_fuse", 16383, 2, 0},
    };
    ASSERT_EQ(loads.size(), int(std::size(expected)));
    for (int i = 0; i < loads.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(loads[i].name, QLatin1String(expected[i].name));
        EXPECT_EQ(loads[i].messageId, expected[i].id);
        EXPECT_EQ(loads[i].module, expected[i].module);
        EXPECT_EQ(loads[i].loadNumber, expected[i].loadNumber);
    }
}

TEST_F(PowerTable, MoreThanThreeHundredLoadsAreCutToTheTable)
{
    // Four messages with 100 signals each give 400 candidates. The zero padding keeps name order
    // equal to number order.
    DbcMessages messages;
    for (int m = 0; m < 4; ++m) {
        DbcMessage message;
        message.msgId = quint32(4096 + m);
        for (int s = 0; s < 100; ++s)
            message.signalMap.insert(QStringLiteral("s%1").arg(s, 3, 10, QLatin1Char('0')), DbcSignal());
        messages.insert(QStringLiteral("M%1").arg(m), message);
    }
    const QVector<PowerLoad> loads = collectPowerLoads(messages);
    EXPECT_EQ(loads.size(), kMaxPowerLoads);
    fillNewLoadSettings(table, loads);
    table.count = loads.size();
    // The last kept entry is an "s099", so the cut falls at the end of a message's signals. The
    // all-loads slot gets no name from the fill.
    EXPECT_EQ(table.entries[kMaxPowerLoads - 1].name, QStringLiteral("s099"));
    EXPECT_TRUE(table.allLoads().name.isEmpty());
}

TEST_F(PowerTable, NewEntriesGetDefaultsAndMadeEntriesStay)
{
    const QVector<PowerLoad> loads = collectPowerLoads(fixtureMessages());
    // A name on entry 1 marks it as already made, so the fill keeps its cycle "3". The other
    // entries get the defaults: cycle "2", on "1", and an index counted per module.
    table.entries[1].name = QStringLiteral("kept");
    table.entries[1].cycle = QStringLiteral("3");
    fillNewLoadSettings(table, loads);
    EXPECT_EQ(table.entries[0].name, QStringLiteral("x_fuse"));
    EXPECT_EQ(table.entries[0].id, QStringLiteral("4096"));
    EXPECT_EQ(table.entries[0].cycle, QStringLiteral("2"));
    EXPECT_EQ(table.entries[0].on, QStringLiteral("1"));
    EXPECT_EQ(table.entries[0].index, QStringLiteral("0"));
    EXPECT_EQ(table.entries[1].cycle, QStringLiteral("3"));
    EXPECT_EQ(table.entries[2].index, QStringLiteral("1"));  // counted among the entries made here
    EXPECT_EQ(table.entries[3].index, QStringLiteral("0"));  // module 1 starts again
}

TEST_F(PowerTable, RowsSharesTypeSumsAndSourcesFromTheStatusBlock)
{
    const QVector<PowerLoad> loads = collectPowerLoads(fixtureMessages());
    fillNewLoadSettings(table, loads);
    table.count = loads.size();
    // Giving z_fuse type 2 splits the type sums between type 0 and type 2.
    table.entries[2].type = 2;                                                           // z_fuse
    setLoad(0, 0, 1.0f, 1.5f, 2.0);                                                      // x_fuse
    setLoad(0, 1, 2.0f, 10.0f, 0.0);                                                     // y_fuse
    setLoad(0, 2, 1.0f, 2.0f, 2.0);                                                      // z_fuse
    // a_fuse gets no values and keeps the zeros from SetUp.
    setLoad(2, 0, 0.0f, 1.5f, 0.0);                                                      // q_fuse
    sensing.compartmentSource[0] = qMakePair(QStringLiteral("1"), QStringLiteral("1"));  // y_fuse
    sensing.compartmentSource[1] = qMakePair(QStringLiteral("3"), QStringLiteral("7"));  // nothing

    const PowerTableSnapshot snapshot = buildPowerSnapshot(loads, table, sensing, true);
    struct Row {
        const char* number;
        const char* name;
        const char* current;
        const char* currentShare;
        const char* average;
        const char* chargeShare;
    };
    // Currents 1, 2, 1, 0, 0 total 4, which gives shares 25, 50, 25, 0, 0. Charges 2, 0, 2, 0, 0
    // also total 4, which gives 50, 0, 50, 0, 0.
    const Row expected[] = {
        {"1", "x_fuse", "1.000", "25", "1.500", "50"}, {"2", "y_fuse", "2.000", "50", "10.000", "0"},
        {"3", "z_fuse", "1.000", "25", "2.000", "50"}, {"4", "a_fuse", "0.000", "0", "0.000", "0"},
        {"5", "q_fuse", "0.000", "0", "1.500", "0"},
    };
    ASSERT_EQ(snapshot.rows.size(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(snapshot.rows[i].number, QLatin1String(expected[i].number));
        EXPECT_EQ(snapshot.rows[i].name, QLatin1String(expected[i].name));
        EXPECT_EQ(snapshot.rows[i].current, QLatin1String(expected[i].current));
        EXPECT_EQ(snapshot.rows[i].currentShare, QLatin1String(expected[i].currentShare));
        EXPECT_EQ(snapshot.rows[i].average, QLatin1String(expected[i].average));
        EXPECT_EQ(snapshot.rows[i].chargeShare, QLatin1String(expected[i].chargeShare));
    }
    // Only compartmentSource[0] points at a load, so the generator shows y_fuse's current of 2 and
    // charge of 0. The battery figures stay empty.
    EXPECT_EQ(snapshot.generatorCurrent, QStringLiteral("2.000"));
    EXPECT_EQ(snapshot.generatorCharge, QStringLiteral("0.000"));
    EXPECT_TRUE(snapshot.batteryCurrent.isEmpty());
    // The type sums add averages: x_fuse, y_fuse, a_fuse and q_fuse are type 0, z_fuse is type 2,
    // and 13 + 2 gives the total of 15.
    EXPECT_FLOAT_EQ(snapshot.typeSums[0], 1.5f + 10.0f + 0.0f + 1.5f);
    EXPECT_FLOAT_EQ(snapshot.typeSums[2], 2.0f);
    EXPECT_FLOAT_EQ(snapshot.typeTotal, 15.0f);

    // The averages are 1.5, 10, 2, 0 and 1.5, so y_fuse (number "2") comes first and z_fuse
    // second.
    DataModel model;
    model.setRows(snapshot.rows);
    // Highest average first; the number column keeps the walk position.
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("2"));
    EXPECT_EQ(model.index(1, 1).data().toString(), QStringLiteral("z_fuse"));
}

// Before the first START no measurement has given averages or charges:
// those figures read "-" (the status block's zeros are no measurement) and
// add up to nothing, while the real-time currents and their shares show.
TEST_F(PowerTable, BeforeTheFirstStartOnlyTheRealTimeFiguresShow)
{
    const QVector<PowerLoad> loads = collectPowerLoads(fixtureMessages());
    fillNewLoadSettings(table, loads);
    table.count = loads.size();
    setLoad(0, 0, 1.0f, 0.0f, 0.0);                                                      // x_fuse
    setLoad(0, 1, 3.0f, 0.0f, 0.0);                                                      // y_fuse
    sensing.compartmentSource[0] = qMakePair(QStringLiteral("1"), QStringLiteral("1"));  // y_fuse

    // Passing false builds the snapshot as not measured, which snapshot.measured reflects.
    const PowerTableSnapshot snapshot = buildPowerSnapshot(loads, table, sensing, false);
    EXPECT_FALSE(snapshot.measured);
    const QString none = QStringLiteral("-");
    ASSERT_EQ(snapshot.rows.size(), 5);
    const char* const currents[] = {"1.000", "3.000", "0.000", "0.000", "0.000"};
    // Currents 1 and 3 of a total of 4 give shares of 25 and 75.
    const char* const shares[] = {"25", "75", "0", "0", "0"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(snapshot.rows[i].current, QLatin1String(currents[i]));
        EXPECT_EQ(snapshot.rows[i].currentShare, QLatin1String(shares[i]));
        EXPECT_EQ(snapshot.rows[i].average, none);
        EXPECT_EQ(snapshot.rows[i].charge, none);
        EXPECT_EQ(snapshot.rows[i].chargeShare, none);
    }
    EXPECT_EQ(snapshot.generatorCurrent, QStringLiteral("3.000"));
    EXPECT_EQ(snapshot.generatorCharge, none);
    EXPECT_EQ(snapshot.typeTotal, 0.0f);
}

TEST_F(PowerTable, TypeFigureCases)
{
    struct Case {
        float sum;
        float total;
        const char* value;
        const char* share;
    };
    // A zero total gives "00A" with no bracket. A zero sum under a non-zero total gives
    // "00A[00%]". A sum of 1 of 3 gives "1.00A" with share "33.3", and a whole share reads
    // "100.0".
    const Case cases[] = {
        {0.0f, 0.0f, "00A", "00"},
        {0.0f, 4.0f, "00A[00%]", "00"},
        {1.0f, 3.0f, "1.00A", "33.3"},
        {2.5f, 2.5f, "2.50A", "100.0"},
    };
    for (const Case& c : cases) {
        const PowerTypeFigure figure = powerTypeFigure(c.sum, c.total);
        EXPECT_EQ(figure.value, QLatin1String(c.value));
        EXPECT_EQ(figure.share, QLatin1String(c.share));
    }
}

TEST_F(PowerTable, RowOrderReadsNumbers)
{
    // Averages compare as numbers, so "1.500" and "1.5" are equal. A row with a larger average
    // counts as less, so it sorts first.
    PowerTableRow a;
    PowerTableRow b;
    a.average = QStringLiteral("1.500");
    b.average = QStringLiteral("1.5");
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    a.average = QStringLiteral("10.000");
    b.average = QStringLiteral("2.000");
    EXPECT_TRUE(a < b);
    // The unreadable text counts as 0, so 10 still comes before it.
    b.average = QStringLiteral("n/a");  // reads as 0
    EXPECT_TRUE(a < b);
}

TEST_F(PowerTable, ModelShape)
{
    DataModel model;
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 7);
    EXPECT_EQ(model.data(QModelIndex(), Qt::TextAlignmentRole).toInt(), 132);
    // Each argument is one column's list, and the row count follows the list length: one entry
    // each gives one row.
    model.setColumns({"1"}, {"n"}, {"c"}, {"cs"}, {"a"}, {"q"}, {"qs"});
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.data(model.index(0, 6)).toString(), QStringLiteral("qs"));
    // Only display data is served: EditRole and every header role return an invalid QVariant.
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::EditRole).isValid());
    for (Qt::Orientation o : {Qt::Horizontal, Qt::Vertical})
        for (int role : {int(Qt::DisplayRole), int(Qt::TextAlignmentRole)})
            EXPECT_FALSE(model.headerData(0, o, role).isValid());
}

TEST_F(PowerTable, ElapsedTimeCountsTwoSecondsATick)
{
    // At two seconds a tick, 30 ticks make 60 s, which is one minute. 1800 ticks make 3600 s, one
    // hour, with the minutes back at 0.
    PowerElapsedTime time;
    for (int i = 0; i < 30; ++i)
        time.addTick();
    EXPECT_EQ(time.minutes, 1);
    for (int i = 30; i < 1800; ++i)
        time.addTick();
    EXPECT_EQ(time.hours, 1);
    EXPECT_EQ(time.minutes, 0);
}

// Index and type keep their defaults; the configuration built from this helper uses only id, cycle
// and on.
PowerLoadSetting load(const char* id, const char* cycle, const char* on)
{
    PowerLoadSetting entry;
    entry.name = QStringLiteral("l");
    entry.id = QLatin1String(id);
    entry.cycle = QLatin1String(cycle);
    entry.on = QLatin1String(on);
    return entry;
}

TEST_F(PowerTable, LoadConfigurationRunsAndCodes)
{
    // Entries are grouped by id into one configuration per distinct id, so these seven give four.
    // Each code comes from the cycles of the loads under that id that are on.
    const PowerLoadSetting loads[] = {
        load("4096", "2", "0"),  load("4096", "3", "0"),  // all off: code 0
        load("4097", "2", "1"),  load("4097", "1", "1"),  // 100ms and 10ms: code 2
        load("8192", "3", "1"),  load("8192", "0", "0"),  // the unmeasured 1ms does not count: code 4
        load("70000", "0", "1"),                          // id read as 16 bits: 70000 & 0xFFFF
    };
    for (int i = 0; i < int(std::size(loads)); ++i)
        table.entries[i] = loads[i];
    table.count = int(std::size(loads));
    const QVector<PowerLoadConfig> config = buildLoadConfig(table);
    ASSERT_EQ(config.size(), 4);
    EXPECT_EQ(int(config[0].loadId), 4096);
    EXPECT_EQ(int(config[0].cycle), 0);
    EXPECT_EQ(int(config[1].loadId), 4097);
    EXPECT_EQ(int(config[1].cycle), 2);
    EXPECT_EQ(int(config[2].cycle), 4);
    EXPECT_EQ(int(config[3].loadId), 70000 & 0xFFFF);
    EXPECT_EQ(int(config[3].cycle), 1);
}

TEST_F(PowerTable, TwentyTwoMessagesGiveTwentyOneEntries)
{
    // Twenty-two distinct ids would give 22 configurations, but the list stops at
    // kPwrLoadConfigCount.
    for (int i = 0; i < 22; ++i)
        table.entries[i] = load(QByteArray::number(4096 + i).constData(), "2", "1");
    table.count = 22;
    const QVector<PowerLoadConfig> config = buildLoadConfig(table);
    EXPECT_EQ(config.size(), kPwrLoadConfigCount);
    writeLoadConfig(config);
    EXPECT_EQ(std::uint32_t(widgettest::statusBlock()->loadConfigCount), 21u);
    EXPECT_EQ(int(widgettest::statusBlock()->loadConfig[20].loadId), 4096 + 20);
    // A single load that is on with cycle "2" gives code 3.
    EXPECT_EQ(int(widgettest::statusBlock()->loadConfig[20].cycle), 3);
}

TEST_F(PowerTable, NoLoadsWriteACountOfZero)
{
    // The count is preset to 5 to show that writing an empty list resets it to 0. loadConfig[0]
    // stays at the zero left by SetUp.
    widgettest::statusBlock()->loadConfigCount = 5;
    writeLoadConfig(buildLoadConfig(table));
    EXPECT_EQ(std::uint32_t(widgettest::statusBlock()->loadConfigCount), 0u);
    EXPECT_EQ(int(widgettest::statusBlock()->loadConfig[0].loadId), 0);
}

TEST_F(PowerTable, DomainTypesAndOversizedCounts)
{
    const QVector<PowerLoad> loads = collectPowerLoads(fixtureMessages());
    fillNewLoadSettings(table, loads);
    table.count = loads.size();
    // With no domain description the call returns an empty list and leaves every type as it was.
    EXPECT_TRUE(applyDomainTypes(table, sensing).isEmpty());  // no description: nothing changes

    sensing.domainLoad[0][0] = qMakePair(QStringLiteral("1"), QStringLiteral("0"));
    sensing.domainLoad[2][0] = qMakePair(QStringLiteral("3"), QStringLiteral("0"));   // q_fuse
    sensing.domainLoad[2][1] = qMakePair(QStringLiteral("2"), QStringLiteral("00"));  // a_fuse, read as 0
    // The third count, "5000", is far above the loads present; the call must still finish and type
    // q_fuse.
    sensing.domainLoadCounts = QStringList{QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("5000")};
    applyDomainTypes(table, sensing);
    EXPECT_EQ(table.entries[0].type, 0);
    EXPECT_EQ(table.entries[3].type, 2);
    EXPECT_EQ(table.entries[4].type, 2);
    EXPECT_EQ(table.entries[1].type, 0);
}

}  // namespace
