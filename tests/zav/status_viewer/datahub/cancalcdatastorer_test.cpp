// The CCP/J1979 value store: tables and keys, records by protocol, record
// clearing and the conversion tables.

#include "datahub/cancalcdatastorer.h"

#include "support/test_support.h"

#include "datahub_fixtures.h"

#include <gtest/gtest.h>

namespace {

// Forwards to datahub_test::calcEntry, always passing 0 in the argument before the conversion id.
PresetInfo entry(int type, int key, int chNum = 0, int canId = 0, int pid = 0, const QString& name = QString(),
                 const QString& rootName = QString(), int conversion = 0)
{
    return datahub_test::calcEntry(type, key, chNum, canId, pid, name, rootName, 0, conversion);
}

// One record for an ECU name, holding one CAN id with one PID and signal description; tests that
// need to know which description wins pass their own.
std::shared_ptr<DataRecord> ccpRecord(const QString& name, int canId, int pid, const QString& signal,
                                      std::shared_ptr<DataInfo> info = std::make_shared<DataInfo>())
{
    auto record = std::make_shared<DataRecord>();
    record->setEcuType(name);
    auto idRecord = std::make_shared<CanIdRecord>();
    idRecord->insertDataInfo(pid, signal, std::move(info));
    record->insertCanIdRecord(canId, idRecord);
    return record;
}

}  // namespace

TEST(CanCalcDataStorer, KeysListEveryTableInOrder)
{
    CanCalcDataStorer store;
    // The types decide the lists: 1 and 2 go to CCP, 3 to J1979, 4 to ext, and 8 to none. The
    // lists follow table order (chart, policy, power chart), so key 0 appears twice.
    store.setChartTable({entry(1, 0, 1, 0x100, 5, "a"), entry(3, 1), entry(8, 2), entry(4, 3)});
    store.setPolicyTable({entry(2, 40, 2, 0x200, 6, "b")});
    store.setPwrChartTable({entry(1, 0, 9, 0x300, 7, "c"), entry(4, 21)});
    EXPECT_EQ(store.getCcpKeys(), (QList<int>{0, 40, 0}));
    EXPECT_EQ(store.getJ1979Keys(), (QList<int>{1}));
    EXPECT_EQ(store.getExtKeys(), (QList<int>{3, 21}));
    // A key in two tables: the normal chart's entry wins.
    EXPECT_EQ(store.getCcpSignal(0).chNum, 1);
    EXPECT_EQ(store.getCcpSignal(40).name, QStringLiteral("b"));
    EXPECT_EQ(store.getCcpSignal(77).name, QString());
    EXPECT_EQ(store.getCcpSignal(77).key, 0);
    // The decoders' walk: one step per listed key, each the key's first entry.
    const QVector<const PresetInfo*>& walk = store.ccpWalk();
    ASSERT_EQ(walk.size(), 3);
    EXPECT_EQ(walk[0]->calc.chNum, 1);
    EXPECT_EQ(walk[1]->calc.name, QStringLiteral("b"));
    EXPECT_EQ(walk[2]->calc.chNum, 1);  // key 0 again: the normal chart's entry
    EXPECT_EQ(store.extWalk().size(), 2);
    EXPECT_EQ(store.j1979Walk().size(), 1);

    // Only the two chart tables are cleared; the policy's key 40 remains.
    store.clearChartTables();
    EXPECT_EQ(store.getCcpKeys(), (QList<int>{40}));
    ASSERT_EQ(store.ccpWalk().size(), 1);
    EXPECT_EQ(store.ccpWalk()[0]->calc.key, 40);
}

TEST(CanCalcDataStorer, RecordsByProtocol)
{
    zav::test::MessageCapture capture;
    CanCalcDataStorer store;
    EXPECT_TRUE(store.getCalcDataKeys(E_PROTOCOL_J1979).isEmpty());
    store.addCcpRecord(2, ccpRecord("E1", 0x100, 1, "s"));
    store.addCcpRecord(2, ccpRecord("E2", 0x100, 1, "s"));
    store.addCcpRecord(5, ccpRecord("E3", 0x100, 1, "s"));
    // Records added as CCP are also listed under XCP.
    EXPECT_EQ(store.getCalcDataKeys(E_PROTOCOL_XCP), (QList<int>{2, 5}));
    EXPECT_EQ(store.getCalcDataCount(E_PROTOCOL_CCP, 2), 2);
    EXPECT_EQ(store.getCalcDataCount(E_PROTOCOL_J1979, 2), 0);
    // Index 1 is the second record added under key 2; index 2 and -1 are out of range.
    EXPECT_EQ(store.getCCPJ1979Data(E_PROTOCOL_CCP, 2, 1)->getName(), QStringLiteral("E2"));
    EXPECT_EQ(store.getCCPJ1979Data(E_PROTOCOL_CCP, 2, 2), nullptr);
    EXPECT_EQ(store.getCCPJ1979Data(E_PROTOCOL_CCP, 2, -1), nullptr);

    DataRecord other;
    // XCP is refused here with a log line and leaves the CCP records unchanged; protocol 7 returns
    // nothing.
    store.setCCPJ1979Data(E_PROTOCOL_XCP, 1, &other);
    EXPECT_TRUE(capture.contains(QStringLiteral(" not supported Protocol type ")));
    EXPECT_EQ(store.getCalcDataKeys(E_PROTOCOL_CCP), (QList<int>{2, 5}));
    EXPECT_EQ(store.getCCPJ1979Data(7, 0, 0), nullptr);

    // Type 3 copies the record's content.
    DataRecord obd;
    obd.setEcuType(QStringLiteral("OBD"));
    store.setCCPJ1979Data(E_PROTOCOL_J1979, 0, &obd);
    DataRecord* stored = store.getCCPJ1979Data(E_PROTOCOL_J1979, 0, 0);
    ASSERT_NE(stored, nullptr);
    // The store holds its own copy, not the caller's record.
    EXPECT_NE(stored, &obd);
    EXPECT_EQ(stored->getName(), QStringLiteral("OBD"));
    // Clearing J1979 resets the held record in place: the pointer stays usable, with an empty
    // name, channel -1 and display type 2.
    store.clearCalcData(E_PROTOCOL_J1979);
    EXPECT_EQ(stored->getName(), QString());
    EXPECT_EQ(stored->getPhysicalChannel(), -1);
    EXPECT_EQ(stored->getDisplayType(), 2);
}

TEST(CanCalcDataStorer, FindDataInfoTakesTheLastRecordThatHoldsTheSignal)
{
    CanCalcDataStorer store;
    auto first = std::make_shared<DataInfo>();
    auto second = std::make_shared<DataInfo>();
    store.addCcpRecord(1, ccpRecord("ECU", 0x100, 4, "rpm", first));
    store.addCcpRecord(1, ccpRecord("OTHER", 0x100, 4, "rpm"));
    store.addCcpRecord(1, ccpRecord("ECU", 0x100, 4, "rpm", second));
    // A later description of that name without the signal takes nothing away.
    store.addCcpRecord(1, ccpRecord("ECU", 0x200, 4, "load"));
    // Records named "ECU" without CAN id 0x100 and PID 4 are passed over, so the third record's
    // description is the one found.
    store.addCcpRecord(1, ccpRecord("ECU", 0x100, 5, "load"));
    const PresetCalcSignal signal = entry(1, 0, 1, 0x100, 4, "rpm").calc;
    EXPECT_EQ(store.findDataInfo(E_PROTOCOL_CCP, signal, "ECU"), second.get());
    EXPECT_EQ(store.findDataInfo(E_PROTOCOL_CCP, signal, "NONE"), nullptr);
    EXPECT_EQ(store.findDataInfo(E_PROTOCOL_XCP, signal, "ECU"), nullptr);

    PresetCalcSignal found;
    // Fills found from the records under key 1; key 3 has none, so the name stays empty.
    store.findPolicyCcpSignal(&found, E_PROTOCOL_CCP, 1, "ECU", "rpm");
    EXPECT_EQ(found.canID, 0x100);
    EXPECT_EQ(found.PID, 4);
    EXPECT_EQ(found.chNum, 1);
    store.findPolicyCcpSignal(&found, E_PROTOCOL_CCP, 3, "ECU", "rpm");
    EXPECT_EQ(found.name, QString());
}

TEST(CanCalcDataStorer, ClearingKeepsDescriptionsAliveForTheirUsers)
{
    CanCalcDataStorer store;
    auto info = std::make_shared<DataInfo>();
    info->setUnit(QStringLiteral("km/h"));
    // Watches the description's lifetime without keeping it alive.
    std::weak_ptr<DataInfo> watch = info;
    store.addCcpRecord(1, ccpRecord("ECU", 0x100, 4, "speed", info));
    // Drops the test's own reference, so the store holds the only one.
    info.reset();
    // A decoder holding on to the description (as the hub's lock guarantees
    // for a running decode) keeps it valid.
    std::shared_ptr<DataInfo> inUse = watch.lock();
    // Clearing drops the store's references; the description lives on while inUse holds it and
    // expires once that is reset.
    store.clearCalcData(E_PROTOCOL_CCP);
    EXPECT_TRUE(store.getCalcDataKeys(E_PROTOCOL_CCP).isEmpty());
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(inUse->getUnit(), QStringLiteral("km/h"));
    inUse.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(CanCalcDataStorer, ConversionTables)
{
    zav::test::MessageCapture capture;
    CanCalcDataStorer store;
    // Keys 0, 1 and 2 use conversion ids 1, 2 and 3; the getMethod*Value calls take the chart key,
    // not the id.
    store.setChartTable(
        {entry(1, 0, 1, 0, 0, "v", "E", 1), entry(1, 1, 1, 0, 0, "n", "E", 2), entry(1, 2, 1, 0, 0, "x", "E", 3)});
    ConversionMethod verbal;
    verbal.setConversionType(E_TAB_VERB);
    ConversionTable words;
    words.verbalTable.insert(1.0, QStringLiteral("ON"));
    verbal.setConversionTable(words);
    store.addConversionMethod(1, verbal);
    ConversionMethod numeric;
    numeric.setConversionType(E_TAB_NOINTP);
    ConversionTable numbers;
    numbers.numericTable.insert(2.0, 20.0);
    numbers.numericTable.insert(4.0, 40.0);
    numeric.setConversionTable(numbers);
    store.addConversionMethod(2, numeric);

    EXPECT_EQ(store.getMethodVERBValue(0, 1.0), QStringLiteral("ON"));
    EXPECT_EQ(store.getMethodVERBValue(0, 2.0), QString());
    EXPECT_EQ(store.getMethodINTPValue(1, 4.0), 40.0);
    EXPECT_EQ(store.getMethodINTPValue(1, 3.0), 0.0);  // exact keys, no interpolation
    EXPECT_EQ(store.getMethodTabValue(0, 1.0), QVariant(QStringLiteral("ON")));
    EXPECT_EQ(store.getMethodTabValue(1, 2.0), QVariant(20.0));

    // Asking a key for the wrong kind of table returns a default and logs which lookup failed.
    EXPECT_EQ(store.getMethodINTPValue(0, 1.0), 0.0);
    EXPECT_TRUE(capture.contains(QStringLiteral("No Search E_TAB_INTP and E_TAB_NOINTP.")));
    EXPECT_EQ(store.getMethodVERBValue(1, 1.0), QString());
    EXPECT_TRUE(capture.contains(QStringLiteral("No Search E_TAB_VERB.")));
    // Key 2's method 3 was never added, so the value is an invalid QVariant.
    EXPECT_FALSE(store.getMethodTabValue(2, 1.0).isValid());
    EXPECT_TRUE(capture.contains(QStringLiteral("getMethodTabValue error.")));
    // An unknown id gives a method with no conversion.
    EXPECT_EQ(store.getConversionMethod(99).getConversionType(), E_NO_CONVERSION);
}
