/*
 * Tests EvtParser, which reads an XML measurement description for CCP and XCP and hands the result
 * to a CcpDataTarget. FakeHub plays that target: it keeps every installed DataRecord by physical
 * channel, merges conversion methods by index, stores the DAQ lists handed to replaceDaqList,
 * counts both kinds of call and answers the parser's lookups from what it holds. The tests run the
 * ccpEvent.evt fixture, packOdts alone, short written files for edge cases and read errors, the
 * demo files, DAQ list selection, a parse nested in another through the event loop, and
 * printCcpData's text.
 */
#include "parser/visualization/evtparser.h"

#include "store_test_util.h"
#include "support/demo_measure_files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <functional>

namespace {

using zav::test::writeAll;

// The data hub as the parser sees it: keeps every installation whole.
class FakeHub : public CcpDataTarget {
public:
    // Moves each record into the list of its physical channel, so records from repeated installs
    // pile up instead of replacing each other. A method whose index is already held overwrites the
    // old one. onInstall runs last, once the install is stored.
    void installCcpData(CcpEventData data) override
    {
        for (auto& record : data.records) {
            const int channel = record->getPhysicalChannel();
            records[channel].push_back(std::move(record));
        }
        for (auto it = data.methods.cbegin(); it != data.methods.cend(); ++it)
            methods.insert(it.key(), it.value());
        ++installs;
        if (onInstall)
            onInstall();
    }
    // Replaces the whole list on each call and counts the calls.
    void replaceDaqList(const QList<DaqListInfo>& lists) override
    {
        daqLists = lists;
        ++daqReplacements;
    }
    // Lists the channels that hold records, ascending since records is a std::map, and only for
    // CCP or XCP; any other type gets none.
    QList<int> getCalcDataKeys(int type) override
    {
        QList<int> keys;
        if (type == E_PROTOCOL_CCP || type == E_PROTOCOL_XCP)
            for (const auto& entry : records)
                keys.append(entry.first);
        return keys;
    }
    // Gives the record at index in the channel's install order; XCP, unknown channels and indexes
    // past the end give nullptr.
    DataRecord* getCCPJ1979Data(E_PROTOCOL_TYPE type, int key, int index) override
    {
        if (type != E_PROTOCOL_CCP || records.count(key) == 0 || index >= static_cast<int>(records[key].size()))
            return nullptr;
        return records[key][static_cast<size_t>(index)].get();
    }

    std::map<int, std::vector<std::unique_ptr<DataRecord>>> records;
    // Conversion methods by index, as merged across all installs.
    QMap<int, ConversionMethod> methods;
    QList<DaqListInfo> daqLists;
    int installs = 0;
    int daqReplacements = 0;
    std::function<void()> onInstall;
};

// ZAV_TEST_DATA_DIR comes from the build as a string literal and is joined to the file name at
// compile time.
QString fixture()
{
    return QStringLiteral(ZAV_TEST_DATA_DIR "/ccpEvent.evt");
}

struct Placement {
    const char* signal;
    int pid;
    int startByte;
};

// Counts every description under every PID first, so an extra signal fails even when all the named
// ones are found. It then checks each named signal's PID and start byte.
void expectPlacements(const CanIdRecord* record, const std::vector<Placement>& placements)
{
    ASSERT_NE(record, nullptr);
    int count = 0;
    for (int pid : record->getPidList())
        count += record->findPidRecord(pid)->dataInfos.size();
    EXPECT_EQ(count, static_cast<int>(placements.size()));
    for (const Placement& p : placements) {
        SCOPED_TRACE(p.signal);
        const DataInfo* info = record->getDataInfo(p.pid, QString::fromLatin1(p.signal));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->getStartByte(), p.startByte);
    }
}

TEST(EvtParser, FixtureRecordsAndOdtPacking)
{
    FakeHub hub;
    zav::test::MessageCapture capture;
    EvtParser(&hub).initCCPParser(fixture());
    ASSERT_EQ(hub.installs, 1);
    ASSERT_EQ(hub.records.size(), 2u);

    // CCP, channel 1: the packing example (7 data bytes per ODT).
    ASSERT_EQ(hub.records[1].size(), 1u);
    const DataRecord& ccp = *hub.records[1][0];
    EXPECT_EQ(ccp.getProtocolType(), QStringLiteral("CCP"));
    EXPECT_EQ(ccp.getBaudrate(), 500000);
    EXPECT_EQ(ccp.getDisplayType(), 0);
    EXPECT_EQ(ccp.getByteOrder(), 0);
    EXPECT_EQ(ccp.getEcuType(), QStringLiteral("EMS"));
    EXPECT_EQ(ccp.getProtocolId(), 16);
    EXPECT_EQ(ccp.getCanIdList(), QList<int>({0x7E1, 0x7E2}));
    // With seven bytes per ODT the layout matches placing the 4-byte m1 and m6 first, m6 opening
    // PID 0x11 since 0x10 has three bytes left. The 2-byte m2 and m4 then take byte 4 of each, and
    // the 1-byte m3 and m5 take byte 6.
    expectPlacements(
        ccp.getCanIdRecord(0x7E1),
        {{"m1", 0x10, 0}, {"m2", 0x10, 4}, {"m3", 0x10, 6}, {"m6", 0x11, 0}, {"m4", 0x11, 4}, {"m5", 0x11, 6}});
    expectPlacements(ccp.getCanIdRecord(0x7E2), {{"s1", 0x20, 0}});
    // One PID per ODT gives two.
    EXPECT_EQ(ccp.getCanIdRecord(0x7E1)->getPidCount(), 2);

    // -1 in conversion, byte order or bit mask stands for a value the file leaves out, as with m5
    // and m6.
    struct Field {
        const char* signal;
        int pid;
        int dataType;
        int conversion;
        int byteOrder;
        int bitMask;
        const char* unit;
    };
    const Field fields[] = {
        {"m1", 0x10, E_ULONG, 1, 0, -1, "km/h"}, {"m2", 0x10, E_UWORD, 2, 0, -1, "rpm"},
        {"m3", 0x10, E_UBYTE, 3, -1, 15, ""},    {"m4", 0x11, E_SWORD, 1, 1, -1, "km/h"},
        {"m5", 0x11, E_SBYTE, -1, -1, -1, ""},   {"m6", 0x11, E_SLONG, -1, -1, -1, ""},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.signal);
        const DataInfo* info = ccp.getCanIdRecord(0x7E1)->getDataInfo(f.pid, QString::fromLatin1(f.signal));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->getDataType(), f.dataType);
        EXPECT_EQ(info->getConversion(), f.conversion);
        EXPECT_EQ(info->getByteOrder(), f.byteOrder);
        EXPECT_EQ(info->getBitMask(), f.bitMask);
        EXPECT_EQ(info->getUnit(), QString::fromLatin1(f.unit));
    }
    const DataInfo* m1 = ccp.getCanIdRecord(0x7E1)->getDataInfo(0x10, QStringLiteral("m1"));
    EXPECT_EQ(m1->getUpperLimit(), 1e4);
    EXPECT_EQ(m1->getLowerLimit(), -5.5);
    EXPECT_EQ(ccp.getCanIdRecord(0x7E2)->getDataInfo(0x20, QStringLiteral("s1"))->getDataType(), E_FLOAT);

    // XCP, channel 2: lists in event-channel order, PIDs from each list's first PID.
    ASSERT_EQ(hub.records[2].size(), 1u);
    const DataRecord& xcp = *hub.records[2][0];
    EXPECT_EQ(xcp.getDisplayType(), 1);
    EXPECT_EQ(xcp.getByteOrder(), 1);
    // A CAN id of 0 is kept as an id of its own and sorts before 0x18FF0010.
    EXPECT_EQ(xcp.getCanIdList(), QList<int>({0, 0x18FF0010}));
    expectPlacements(xcp.getCanIdRecord(0), {{"Oil", 9, 0}});
    // A ULONG in an ODT of 2 bytes gets an ODT of its own.
    expectPlacements(xcp.getCanIdRecord(0x18FF0010), {{"Gear", 4, 0}, {"Clutch", 5, 0}});
    EXPECT_EQ(xcp.getCanIdRecord(0x18FF0010)->getDataInfo(4, QStringLiteral("Gear"))->getByteOrder(), 1);

    // Conversion methods by index; methods named before any measurement get
    // an index of their own.
    EXPECT_EQ(hub.methods.keys(), QList<int>({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(hub.methods[1].getConversionType(), E_LINEAR);
    EXPECT_EQ(hub.methods[1].getCoeffs(), QList<double>({0.5, -40}));
    EXPECT_EQ(hub.methods[1].getFormat(), QStringLiteral("%6.2"));
    EXPECT_EQ(hub.methods[2].getFormula(), QStringLiteral("X1*0.25"));
    EXPECT_EQ(hub.methods[3].getConversionType(), E_TAB_VERB);
    const ConversionTable verbal = hub.methods[3].getConversionTable();
    // pairCount is the declared count; the verbal map holds three entries, so it is not cut to
    // that count. The range table files the range starting at 10 under that key, mapping "20" to
    // its text.
    EXPECT_EQ(verbal.pairCount, 2);
    EXPECT_EQ(verbal.verbalTable, (QMap<double, QString>{{0, "OFF"}, {1, "ON"}, {2, "MID"}}));
    EXPECT_EQ(verbal.rangeTable.value(10), (QMap<QString, QString>{{"20", "RANGE"}}));
    EXPECT_EQ(hub.methods[4].getConversionType(), E_TAB_NOINTP);
    EXPECT_EQ(hub.methods[4].getConversionTable().numericTable, (QMap<double, double>{{0, 0.5}, {1, 1.5}}));
    // Here the declared count, 3, exceeds the two pairs read.
    EXPECT_EQ(hub.methods[4].getConversionTable().pairCount, 3);
    EXPECT_EQ(hub.methods[5].getConversionType(), E_IDENTICAL);
    EXPECT_EQ(hub.methods[6].getConversionType(), E_RAT_FUNC);
    // A rational function carries six coefficients.
    EXPECT_EQ(hub.methods[6].getCoeffs(), QList<double>({0, 1, 0, 0, 0, 2}));

    // Mismatched table names and bad counts in the fixture are each logged with these exact texts,
    // while the verbal and numeric tables referenced by their own names log nothing.
    EXPECT_TRUE(capture.contains(QStringLiteral("[xml] not same name Compu_vtab_rage")));
    EXPECT_TRUE(capture.contains(QStringLiteral("[xml] Compu_vtab_rage number error")));
    EXPECT_TRUE(capture.contains(QStringLiteral("[xml] Compu_vtab_rage triple number error")));
    EXPECT_FALSE(capture.contains(QStringLiteral("[xml] not same name Compu_vtab ")));
    EXPECT_FALSE(capture.contains(QStringLiteral("[xml] not same name Compu_tab")));
}

// Each case sorts descriptions into groups by byte size as the parser does, packs them with the
// case's bytes per ODT, then checks each start byte and that the expected ODT holds that very
// shared pointer.
TEST(EvtParser, PackOdts)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int>> measurements;  // name, data type
        int bytesPerOdt;
        std::vector<std::pair<int, int>> expected;  // ODT, start byte per measurement
    };
    // In "too large" a ULONG that cannot fit two bytes still gets an ODT of its own at byte 0. In
    // "unset type" FLOAT b takes bytes 0 to 3 and a, packed as one byte, takes byte 4. In "bytes
    // fill exactly" a 4-byte ODT takes two UWORDs, so c opens ODT 1.
    const Case cases[] = {
        {"example",
         {{"m1", E_ULONG}, {"m2", E_UWORD}, {"m3", E_UBYTE}, {"m4", E_UWORD}, {"m5", E_UBYTE}, {"m6", E_SLONG}},
         7,
         {{0, 0}, {0, 4}, {0, 6}, {1, 4}, {1, 6}, {1, 0}}},
        {"too large for the ODT", {{"a", E_ULONG}, {"b", E_ULONG}}, 2, {{0, 0}, {1, 0}}},
        {"unset type packs as one byte", {{"a", E_NO_DATA}, {"b", E_FLOAT}}, 7, {{0, 4}, {0, 0}}},
        {"bytes fill exactly",
         {{"a", E_UWORD}, {"b", E_UWORD}, {"c", E_UWORD}, {"d", E_UWORD}},
         4,
         {{0, 0}, {0, 2}, {1, 0}, {1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMap<int, QList<OdtMeasurement>> groups;
        std::vector<std::shared_ptr<DataInfo>> infos;
        for (const auto& m : c.measurements) {
            OdtMeasurement entry;
            entry.signalName = QString::fromLatin1(m.first);
            entry.info = std::make_shared<DataInfo>();
            entry.info->setDataType(m.second);
            infos.push_back(entry.info);
            const int size = DataInfo::dataTypeSize(m.second);
            // dataTypeSize gives 0 for an unset type; such entries join the 1-byte group.
            groups[size == 0 ? 1 : size].append(entry);
        }
        QList<Odt> odts;
        // packOdts writes each description's start byte and appends its entry to odts by ODT
        // index.
        packOdts(groups, odts, c.bytesPerOdt);
        for (size_t i = 0; i < infos.size(); ++i) {
            SCOPED_TRACE(c.measurements[i].first);
            EXPECT_EQ(infos[i]->getStartByte(), c.expected[i].second);
            bool found = false;
            // value() returns an empty Odt for a missing index, so a missing ODT fails the check
            // instead of reading out of range.
            for (const auto& entry : odts.value(c.expected[i].first).entries)
                found = found || entry.second == infos[i];
            EXPECT_TRUE(found);
        }
    }
}

// Each test writes its XML to ccpEvent.evt in its own temporary folder.
class EvtParserCases : public ::testing::Test {
protected:
    QString write(const QByteArray& text)
    {
        const QString path = dir.filePath(QStringLiteral("ccpEvent.evt"));
        writeAll(path, text);
        return path;
    }
    QTemporaryDir dir;
};

// Wraps the given Protocols attributes and body in a channel on physical channel 3 with baudrate
// 0x10, which records report as 16.
QByteArray protocol(const QByteArray& attributes, const QByteArray& body)
{
    return "<r><Channel baudrate=\"0x10\" physicalChannel=\"3\"><Protocols " + attributes + ">" + body +
           "</Protocols></Channel></r>";
}

// Source A on CAN id 0x100 with first PID 1, shared by several tests.
const QByteArray kSourceA =
    "<Source><identName>A</identName><CAN_ID_FIXED>0x100</CAN_ID_FIXED><FIRST_PID>1</FIRST_PID></Source>";

// Without a Channel element nothing is recorded and nothing is logged.
TEST_F(EvtParserCases, NoChannelNoRecordsNoMessage)
{
    FakeHub hub;
    zav::test::MessageCapture capture;
    EvtParser(&hub).initCCPParser(write("<?xml version=\"1.0\"?><r><Protocols type=\"CCP\"/></r>"));
    EXPECT_TRUE(hub.records.empty());
    EXPECT_TRUE(capture.lines().isEmpty()) << capture.lines().join(QLatin1Char('\n')).toStdString();
}

// A lower-case type still yields a record that reports "CCP", but no source is applied, so the
// record has no CAN ids.
TEST_F(EvtParserCases, LowerCaseTypeGivesNoCanIds)
{
    FakeHub hub;
    EvtParser(&hub).initCCPParser(write(protocol(
        "type=\"ccp\" displayType=\"identName\"",
        kSourceA + "<Measurement><identName>x</identName><Source_IdentName>A</Source_IdentName></Measurement>")));
    ASSERT_EQ(hub.records[3].size(), 1u);
    EXPECT_EQ(hub.records[3][0]->getProtocolType(), QStringLiteral("CCP"));
    EXPECT_EQ(hub.records[3][0]->getBaudrate(), 16);
    EXPECT_TRUE(hub.records[3][0]->getCanIdList().isEmpty());
}

// Without displayType the display type stays 2 and measurements get empty names. Without FIRST_PID
// the source's PID is 0.
TEST_F(EvtParserCases, DisplayTypeAbsentLeavesNamesEmpty)
{
    FakeHub hub;
    EvtParser(&hub).initCCPParser(
        write(protocol("type=\"CCP\"",
                       "<Source><identName>A</identName><CAN_ID_FIXED>5</CAN_ID_FIXED></Source>"
                       "<Measurement><identName>x</identName><Datatype>UBYTE</Datatype></Measurement>"
                       "<Measurement><identName>y</identName><Datatype>UWORD</Datatype></Measurement>")));
    const DataRecord& record = *hub.records[3][0];
    EXPECT_EQ(record.getDisplayType(), 2);
    const CanIdRecord* canId = record.getCanIdRecord(5);
    ASSERT_NE(canId, nullptr);
    EXPECT_EQ(canId->getPidList(), QList<int>({0}));
    // Both share the empty name; the one packed last (the 1-byte x) wins.
    EXPECT_EQ(canId->getDataInfo(0, QString())->getDataType(), E_UBYTE);
}

// Two sources on CAN id 0x100 give two CanIdRecords, listed with A (first PID 1) before B (first
// PID 20) although B comes first in the file.
TEST_F(EvtParserCases, TwoSourcesOnOneCanIdAndDroppedMeasurements)
{
    FakeHub hub;
    EvtParser(&hub).initCCPParser(write(protocol(
        "type=\"CCP\" displayType=\"identName\"",
        "<MOD_COMM><BYTE_ORDER>MSB_LAST</BYTE_ORDER></MOD_COMM>"
        "<Source><identName>B</identName><CAN_ID_FIXED>0x100</CAN_ID_FIXED><FIRST_PID>20</FIRST_PID></Source>" +
            kSourceA +
            "<Measurement><identName>b1</identName><Source_IdentName>B</Source_IdentName></Measurement>"
            "<Measurement><identName>a1</identName><Source_IdentName>A</Source_IdentName></Measurement>"
            "<Measurement><identName>z</identName><Source_IdentName>C</Source_IdentName></Measurement>")));
    const DataRecord& record = *hub.records[3][0];
    EXPECT_EQ(record.getCanIdList(), QList<int>({0x100, 0x100}));
    const QList<CanIdRecord*> both = record.getCanIdRecordList(0x100);
    ASSERT_EQ(both.size(), 2);
    EXPECT_NE(both[0]->getDataInfo(1, QStringLiteral("a1")), nullptr);  // A before B
    EXPECT_NE(both[1]->getDataInfo(20, QStringLiteral("b1")), nullptr);
    // Without its own BYTE_ORDER a measurement keeps -1 even under MSB_LAST.
    EXPECT_EQ(both[0]->getDataInfo(1, QStringLiteral("a1"))->getByteOrder(), -1);
    // z names source C, which the file lacks, so z is in neither record.
    EXPECT_EQ(both[0]->findPid(QStringLiteral("z")), -1);
    EXPECT_EQ(both[1]->findPid(QStringLiteral("z")), -1);
}

TEST_F(EvtParserCases, MethodsBeforeMeasurementsKeepTheirOwnIndex)
{
    FakeHub hub;
    EvtParser(&hub).initCCPParser(
        write(protocol("type=\"CCP\" displayType=\"identName\"",
                       "<Compu_Method><identName>early1</identName><ConversionType>LINEAR</ConversionType>"
                       "<Unit>\"V\"</Unit><OptionalParam>COEFFS_LINEAR</OptionalParam><OptionalValue>2 "
                       "1</OptionalValue></Compu_Method>"
                       "<Compu_Method><identName>early2</identName><ConversionType>IDENTICAL</ConversionType><Unit>A</"
                       "Unit></Compu_Method>" +
                           kSourceA +
                           "<Measurement><identName>v</identName><Conversion>early1</Conversion><Source_IdentName>A</"
                           "Source_IdentName></Measurement>"
                           "<Measurement><identName>i</identName><Conversion>early2</Conversion><Source_IdentName>A</"
                           "Source_IdentName></Measurement>"
                           "<Measurement><identName>late</identName><Conversion>late</Conversion><Source_IdentName>A</"
                           "Source_IdentName></Measurement>")));
    EXPECT_EQ(hub.methods.keys(), QList<int>({1, 2}));
    EXPECT_EQ(hub.methods[1].getConversionType(), E_LINEAR);
    EXPECT_EQ(hub.methods[2].getConversionType(), E_IDENTICAL);
    const CanIdRecord* record = hub.records[3][0]->getCanIdRecord(0x100);
    EXPECT_EQ(record->getDataInfo(1, QStringLiteral("v"))->getConversion(), 1);
    // The quotes around the method's unit are removed.
    EXPECT_EQ(record->getDataInfo(1, QStringLiteral("v"))->getUnit(), QStringLiteral("V"));
    EXPECT_EQ(record->getDataInfo(1, QStringLiteral("i"))->getConversion(), 2);
    EXPECT_EQ(record->getDataInfo(1, QStringLiteral("i"))->getUnit(), QStringLiteral("A"));
    // "late" names no method, yet it gets index 3 while no method 3 is installed.
    EXPECT_EQ(record->getDataInfo(1, QStringLiteral("late"))->getConversion(), 3);
}

// The method refers to table "ref" but the only table is named "other". That mismatch is logged,
// the table is still used, and it is cut to its declared two pairs, so the pair from 1.5 to 7 is
// dropped.
TEST_F(EvtParserCases, TablesParseRules)
{
    FakeHub hub;
    zav::test::MessageCapture capture;
    EvtParser(&hub).initCCPParser(
        write(protocol("type=\"CCP\"",
                       "<Compu_Method><identName>t</identName><ConversionType>TAB_INTP</ConversionType>"
                       "<OptionalParam>COMPU_TAB_REF</OptionalParam><OptionalValue>ref</OptionalValue></Compu_Method>"
                       "<Compu_tab><identName>other</identName><NumberValuePairs>2</NumberValuePairs>"
                       "<ValuePairs>0 0.5 1 1.5 1.5 7</ValuePairs></Compu_tab>")));
    EXPECT_TRUE(capture.contains(QStringLiteral("[xml] not same name Compu_tab")));
    EXPECT_EQ(hub.methods[1].getConversionTable().numericTable, (QMap<double, double>{{0, 0.5}, {1, 1.5}}));
    EXPECT_EQ(hub.methods[1].getConversionType(), E_TAB_INTP);
}

// Each input breaks off inside a different element. The log names where reading stopped, the hub
// still gets exactly one install, and that install holds the records finished before the break: 1
// when the complete block comes first, else 0.
TEST_F(EvtParserCases, ReadErrorsStopAndKeepCompleteRecords)
{
    const QByteArray complete =
        "<Protocols type=\"CCP\" displayType=\"identName\">" + kSourceA +
        "<Measurement><identName>x</identName><Source_IdentName>A</Source_IdentName></Measurement>"
        "</Protocols>";
    struct Case {
        const char* name;
        QByteArray text;
        const char* message;
        size_t records;
    };
    const Case cases[] = {
        {"inside a measurement",
         "<r><Channel physicalChannel=\"1\">" + complete + "<Protocols type=\"CCP\"><Measurement><identName>y",
         "ccp xml Error Measurement", 1},
        {"inside a source", "<r><Channel physicalChannel=\"1\"><Protocols type=\"CCP\"><Source><identName>A</Bad>",
         "ccp xml Error Source", 0},
        {"inside protocols", "<r><Channel physicalChannel=\"1\">" + complete + "<Protocols type=\"XCP\"><x>",
         "ccp xml Error Protocols", 1},
        {"inside a channel", "<r><Channel physicalChannel=\"1\">" + complete, "ccp xml Error Channel", 1},
        {"between channels", "<r><Channel physicalChannel=\"1\">" + complete + "</Channel><<", "xml hasError : ", 1},
        {"inside a compu method", "<r><Channel physicalChannel=\"1\"><Protocols><Compu_Method><Unit>",
         "ccp xml Error Compu_Method", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHub hub;
        zav::test::MessageCapture capture;
        EvtParser(&hub).initCCPParser(write(c.text));
        EXPECT_TRUE(capture.contains(QString::fromLatin1(c.message))) << capture.lines().join('|').toStdString();
        EXPECT_EQ(hub.installs, 1);
        EXPECT_EQ(hub.records[1].size(), c.records);
    }
}

// A missing file logs "file not exist" and a folder fails to load; neither path installs records
// or replaces DAQ lists.
TEST_F(EvtParserCases, MissingFileTouchesNothing)
{
    FakeHub hub;
    zav::test::MessageCapture capture;
    EvtParser parser(&hub);
    parser.initCCPParser(dir.filePath(QStringLiteral("none.evt")));
    parser.UseDaqList(dir.filePath(QStringLiteral("none.evt")));
    EXPECT_TRUE(capture.contains(QStringLiteral("file not exist")));
    parser.initCCPParser(dir.path());
    EXPECT_TRUE(capture.contains(QStringLiteral("Error load Evt file")));
    EXPECT_EQ(hub.installs, 0);
    EXPECT_EQ(hub.daqReplacements, 0);
}

// The demo root's description, written by the generator beside the ccp.dat
// that sets up the scripted ECUs' DAQ lists: the CCP slave's list (first
// PID 0x10 on 0x701) and the XCP slave's (0x40 on 0x711) on channel 1, each
// signal at the byte of the DAQ message where its ECU puts it, least
// significant byte first, with its unit and an identical conversion.
TEST(EvtParser, TheDemoDescriptionPlacesTheDemoEcusSignals)
{
    QTemporaryDir dir;
    // writeDemoMeasureFiles returns an empty string on success and an error text otherwise.
    ASSERT_EQ(zav::test::writeDemoMeasureFiles(dir.path()), QString());
    const QString path = dir.filePath(QStringLiteral("ccpEvent.evt"));
    FakeHub hub;
    zav::test::MessageCapture capture;
    EvtParser parser(&hub);
    parser.initCCPParser(path);
    parser.UseDaqList(path);
    // The demo files parse without writing any log line.
    EXPECT_TRUE(capture.lines().isEmpty()) << capture.lines().join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(hub.records.size(), 1u);
    ASSERT_EQ(hub.records[1].size(), 2u);

    // The CCP description first, then the XCP one, as the file gives them.
    for (bool xcp : {false, true}) {
        SCOPED_TRACE(xcp ? "XCP" : "CCP");
        const DataRecord& record = *hub.records[1][xcp ? 1 : 0];
        EXPECT_EQ(record.getProtocolType(), QLatin1String(xcp ? "XCP" : "CCP"));
        EXPECT_EQ(record.getBaudrate(), 500000);
        std::vector<Placement> placements;
        // kDemoDaqSignals gives each demo signal's protocol, ECU, CAN id, PID, start byte, size,
        // unit and limits; only the signals of the protocol under test are checked.
        for (const zav::test::DemoDaqSignal& signal : zav::test::kDemoDaqSignals) {
            if (signal.xcp != xcp)
                continue;
            SCOPED_TRACE(signal.name);
            EXPECT_EQ(record.getEcuType(), QLatin1String(signal.ecu));
            EXPECT_EQ(record.getCanIdList(), QList<int>({signal.canId}));
            placements.push_back({signal.name, signal.pid, signal.startByte});
            const CanIdRecord* canIdRecord = record.getCanIdRecord(signal.canId);
            ASSERT_NE(canIdRecord, nullptr);
            const DataInfo* info = canIdRecord->getDataInfo(signal.pid, QString::fromLatin1(signal.name));
            ASSERT_NE(info, nullptr);
            // Two-byte signals are UWORD, the rest UBYTE.
            EXPECT_EQ(info->getDataType(), signal.bytes == 2 ? E_UWORD : E_UBYTE);
            EXPECT_EQ(info->getByteOrder(), 0);
            EXPECT_EQ(info->getBitMask(), -1);
            EXPECT_EQ(info->getUnit(), QString::fromUtf8(signal.unit));
            EXPECT_EQ(info->getLowerLimit(), signal.lower);
            EXPECT_EQ(info->getUpperLimit(), signal.upper);
            ASSERT_TRUE(hub.methods.contains(info->getConversion()));
            EXPECT_EQ(hub.methods[info->getConversion()].getConversionType(), E_IDENTICAL);
        }
        // All of a protocol's signals share one CAN id, so the full set is checked against that
        // one record.
        expectPlacements(record.getCanIdRecord(record.getCanIdList().value(0)), placements);
    }
    // The lists the hub translates PIDs by: the CCP source, then the XCP list.
    QStringList lists;
    for (const DaqListInfo& info : hub.daqLists)
        lists << QStringLiteral("%1/%2").arg(info.name).arg(info.firstPid, 0, 16);
    EXPECT_EQ(lists, QStringList({"10ms/10", "0/40"}));
}

// One UseDaqList call replaces the seeded default entry with the fixture's lists: FAST and SLOW at
// first PIDs 16 and 32, then 1 and 2 at 4 and 9, none with a reported first PID.
TEST(EvtParser, UseDaqListKeepsListsInUse)
{
    FakeHub hub;
    hub.daqLists.append(DaqListInfo());
    EvtParser(&hub).UseDaqList(fixture());
    ASSERT_EQ(hub.daqReplacements, 1);
    QStringList got;
    for (const DaqListInfo& info : hub.daqLists)
        got << QStringLiteral("%1/%2/%3").arg(info.name).arg(info.firstPid).arg(info.reportedFirstPid);
    EXPECT_EQ(got, QStringList({"FAST/16/0", "SLOW/32/0", "1/4/0", "2/9/0"}));
}

// A parse that yields to the event loop may start another parse from an
// event; each installs a complete set of its own, and the outer one's
// half-built tables are untouched by the inner run.
TEST(EvtParser, ReentrantParseFromTheEventLoop)
{
    FakeHub hub;
    std::vector<size_t> channelCounts;
    // Notes how many channels the hub holds at each install.
    hub.onInstall = [&] { channelCounts.push_back(hub.records.size()); };
    bool nestedRan = false;
    QObject context;
    // The queued call runs only when the outer parse lets the event loop run, so the inner parse
    // happens inside the outer one.
    QMetaObject::invokeMethod(
        &context,
        [&] {
            nestedRan = true;
            EvtParser(&hub).initCCPParser(fixture());
        },
        Qt::QueuedConnection);
    EvtParser(&hub).initCCPParser(fixture());
    ASSERT_TRUE(nestedRan);
    ASSERT_EQ(hub.installs, 2);
    // Each parse adds one record to channel 1 and one to channel 2.
    ASSERT_EQ(hub.records[1].size(), 2u);
    ASSERT_EQ(hub.records[2].size(), 1u + 1u);
    // Both channel 1 records carry the full packing, so the inner run left the outer one's tables
    // intact.
    for (const auto& record : hub.records[1])
        expectPlacements(
            record->getCanIdRecord(0x7E1),
            {{"m1", 0x10, 0}, {"m2", 0x10, 4}, {"m3", 0x10, 6}, {"m6", 0x11, 0}, {"m4", 0x11, 4}, {"m5", 0x11, 6}});
}

// printCcpData writes to stdout. The capture is searched for the channel header, a CAN id in
// decimal, one signal's block and the 40-dash separator.
TEST(EvtParser, PrintCcpData)
{
    FakeHub hub;
    EvtParser parser(&hub);
    parser.initCCPParser(fixture());
    testing::internal::CaptureStdout();
    parser.printCcpData();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("channel number = 1\n"), std::string::npos);
    // 2017 is 0x7E1 in decimal.
    EXPECT_NE(out.find("canId = 2017\n"), std::string::npos);
    EXPECT_NE(out.find("signalName :m3\nBitMansk   :15\nConversion :3\nstartByte  :6\n"), std::string::npos) << out;
    EXPECT_NE(out.find(std::string(40, '-') + "\n"), std::string::npos);
}

}  // namespace
