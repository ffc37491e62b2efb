/*
 * Exercises PolicyInfo and the record it hands out: the defaults of a new object, the rules its
 * setters and adders keep, and loading XML policy files written into a private temporary folder. A
 * successful load replaces the whole record and keeps a policy.info.lastgood copy beside the file.
 * A broken file then falls back to that copy or, without one, leaves the record in force. Readers
 * take the record through getRecord, and one test checks that a reader on another thread never
 * sees half of a load. Diagnostics are caught from stderr and matched by their text.
 */
#include "engine/policy/policy_info.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <string>
#include <thread>

namespace {

// Writes a policy file into a private folder and loads it with verbose 0 or 1.
class PolicyFile : public ::testing::Test {
protected:
    // The file is truncated on open, so writing the same name twice leaves only the second body.
    // EXPECT_TRUE is used rather than ASSERT_TRUE because gtest's ASSERT macros work only in
    // functions returning void.
    std::string write(const std::string& body, const char* name = "policy.info")
    {
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(body.data(), qint64(body.size()));
        return path.toStdString();
    }
    // Loads a document whose root holds the given children; returns what was printed.
    std::string load(PolicyInfo& policy, const std::string& children, int verbose = 0, int* result = nullptr)
    {
        // The children go inside a Vehicle root after an XML declaration. Stderr is captured
        // around the load so a test can search what the loader printed at the given verbose level.
        const std::string path = write("<?xml version=\"1.0\"?>\n<Vehicle>" + children + "</Vehicle>\n");
        testing::internal::CaptureStderr();
        const int r = policy.load(path, verbose);
        if (result)
            *result = r;
        return testing::internal::GetCapturedStderr();
    }

    // Created for each test and removed with the fixture, so no file carries over between tests.
    QTemporaryDir m_dir;
};

TEST(PolicyModel, NewPolicyHoldsTheDefaults)
{
    PolicyInfo policy;
    EXPECT_FALSE(policy.isLoaded());
    EXPECT_FALSE(policy.hasPowerSensingInfo());
    auto record = policy.getRecord();
    // A fresh object has no file behind it: version 1, time zone 9, daylight -1 and policy-read
    // flag 0, which a successful load turns to 1.
    EXPECT_EQ(record->getVersion(), 1);
    EXPECT_EQ(record->getTimeZone(), 9);
    EXPECT_EQ(record->getDayLight(), -1);
    EXPECT_EQ(record->getPolicyReadYn(), 0);
    EXPECT_EQ(record->getVin(), "");
    EXPECT_EQ(record->getServerPort(), "");
    const DtcChannelInfo& dtc = record->getDtcChannelInfo();
    for (int channel : {dtc.getCcp1ChannelNo(), dtc.getCcp2ChannelNo(), dtc.getCcp3ChannelNo(), dtc.getCcp4ChannelNo(),
                        dtc.getDtcChannelNo()})
        EXPECT_EQ(channel, 255);
    EXPECT_TRUE(record->getAlarmSignals().empty());
    EXPECT_TRUE(record->getAlarmSettings().getEvents().empty());
    EXPECT_FALSE(record->getAlarmSettings().getEnabled());
    EXPECT_TRUE(record->getCollectionMessageInfo().empty());
    EXPECT_TRUE(record->getCollectionExRegistInfo().empty());
    // A fresh extension message's conversion type is a one-byte string holding 0x02, not an empty
    // one.
    EXPECT_EQ(CollectionExMessage().getConversionType(), std::string(1, '\x02'));
}

TEST(PolicyModel, TimeZoneOutsideTwelveHoursBecomesNine)
{
    struct Case {
        int input;
        int stored;
        bool printed;
    };
    // The bounds are inclusive: -12 and 12 are kept, while -13 and 13 are replaced by 9 and print
    // the error line.
    const Case cases[] = {{-12, -12, false}, {12, 12, false}, {0, 0, false}, {-13, 9, true}, {13, 9, true}};
    for (const Case& c : cases) {
        PolicyInfoRecord record;
        testing::internal::CaptureStderr();
        record.setTimeZone(c.input);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(record.getTimeZone(), c.stored) << c.input;
        const std::string line = "PolicyInfoRecord::setTimeZone input(" + std::to_string(c.input) +
                                 ") error, set default(9)";
        EXPECT_EQ(printed.find(line) != std::string::npos, c.printed) << printed;
    }
}

TEST(PolicyModel, AddersKeepTheFirstEntryOfAKey)
{
    PolicyInfoRecord record;
    CollectionMessageChannel first;
    first.setCanChannelId("first");
    CollectionMessageChannel second;
    second.setCanChannelId("second");
    // The second add under key 2 is ignored, so the first channel's id remains.
    record.addCollectionMessageChannel(2, first);
    record.addCollectionMessageChannel(2, second);
    EXPECT_EQ(record.getCollectionMessageInfo().at(2).getCanChannelId(), "first");

    _STAlarmSetting_P a;
    a.setEdgeMode(1);
    _STAlarmSetting_P b;
    b.setEdgeMode(2);
    record.addAlarmSetting(8, a);
    // Adding a setting, even one dropped as a duplicate, turns the enabled flag back on. Reset
    // then empties the events but leaves the flag true.
    record.getAlarmSettings().setEnabled(false);
    record.addAlarmSetting(8, b);
    EXPECT_TRUE(record.getAlarmSettings().getEnabled());
    EXPECT_EQ(record.getAlarmSettings().getEvents().at(8).getEdgeMode(), 1);

    record.reset();
    EXPECT_TRUE(record.getAlarmSettings().getEvents().empty());
    EXPECT_TRUE(record.getAlarmSettings().getEnabled());
}

TEST(PolicyModel, ParameterIndexesOutsideOneToSixAreRefused)
{
    CollectionExMessage message;
    // Valid indexes here are 0 to 5. For 6 and -1, getParam returns 0 and setParam changes
    // nothing, each printing its out-of-range line. The final loop checks that no stored value
    // moved.
    for (int i = 0; i < 6; ++i)
        message.setParam(i, 10 + i);
    EXPECT_EQ(message.getParam(5), 15);
    for (int bad : {6, -1}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(message.getParam(bad), 0);
        EXPECT_NE(
            testing::internal::GetCapturedStderr().find("CollectionExMessage::getParam(60):index is out of range"),
            std::string::npos);
        testing::internal::CaptureStderr();
        message.setParam(bad, 99);
        EXPECT_NE(
            testing::internal::GetCapturedStderr().find("CollectionExMessage::setParam(71):index is out of range"),
            std::string::npos);
    }
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(message.getParam(i), 10 + i);
}

TEST(PolicyModel, CopiesAreIndependent)
{
    PolicyInfoRecord record;
    record.setVin("ORIGINAL");
    PolicyInfo original;
    original.setRecord(record);
    // The copy gets its own record: replacing it through setRecord leaves the original's Vin as it
    // was.
    PolicyInfo copy(original);
    EXPECT_EQ(copy.getRecord()->getVin(), "ORIGINAL");
    PolicyInfoRecord changed = *copy.getRecord();
    changed.setVin("CHANGED");
    copy.setRecord(changed);
    EXPECT_EQ(original.getRecord()->getVin(), "ORIGINAL");
    EXPECT_EQ(copy.getRecord()->getVin(), "CHANGED");
}

TEST_F(PolicyFile, MissingFileChangesNothing)
{
    PolicyInfo policy;
    // A first load sets Vin to KEEP. Loading an absent path then returns kLoadFailed and leaves
    // both the record and the loaded flag.
    load(policy, "<Vin>KEEP</Vin>");
    EXPECT_EQ(policy.load(m_dir.filePath(QStringLiteral("absent.info")).toStdString(), 0), PolicyInfo::kLoadFailed);
    EXPECT_EQ(policy.getRecord()->getVin(), "KEEP");
    EXPECT_TRUE(policy.isLoaded());
}

TEST_F(PolicyFile, BrokenFilesKeepThePreviousPolicy)
{
    const char* const broken[] = {
        "",                                                           // empty
        "no markup at all",                                           // no element
        "<?xml version=\"1.0\"?>\n<Vehicle>\n<Vin>NEW</Vin>\n<Coll",  // truncated
        "<Vehicle><Vin>NEW</Vin></Vehicel>",                          // mismatched
    };
    PolicyInfo policy;
    // The good load writes policy.info.lastgood. The first pass tries the broken bodies with that
    // copy present, the second pass after deleting it.
    load(policy, "<Vin>GOOD</Vin><PolicyVersion>7</PolicyVersion>");
    for (const bool withCopy : {true, false}) {
        if (!withCopy) {
            // The removal succeeding also shows that no broken load in the first pass deleted the
            // copy.
            ASSERT_TRUE(QFile::remove(m_dir.filePath(QStringLiteral("policy.info.lastgood"))));
        }
        ASSERT_EQ(QFile::exists(m_dir.filePath(QStringLiteral("policy.info.lastgood"))), withCopy);
        for (const char* body : broken) {
            testing::internal::CaptureStderr();
            // With the copy, each broken body returns kLoadedLastGood; without it, kLoadFailed.
            // Either way the record still holds GOOD and version 7.
            EXPECT_EQ(policy.load(write(body), 0), withCopy ? PolicyInfo::kLoadedLastGood : PolicyInfo::kLoadFailed)
                << body;
            testing::internal::GetCapturedStderr();
            auto record = policy.getRecord();
            EXPECT_EQ(record->getVin(), "GOOD") << body;
            EXPECT_EQ(record->getPolicyVersion(), 7) << body;
        }
    }
}

TEST_F(PolicyFile, AStartThatFindsTheFileBrokenTakesTheLastGoodCopy)
{
    const std::string good = "<?xml version=\"1.0\"?>\n<Vehicle><Vin>GOOD</Vin></Vehicle>\n";
    PolicyInfo before;
    EXPECT_EQ(before.load(write(good), 0), PolicyInfo::kLoaded);
    QFile copy(m_dir.filePath(QStringLiteral("policy.info.lastgood")));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The last good copy holds exactly the bytes of the file that loaded.
    EXPECT_EQ(copy.readAll().toStdString(), good);

    // A new process: nothing loaded yet, the file damaged meanwhile.
    const std::string path = write("<Vehicle><Vin>NEW</Vin><Coll");
    PolicyInfo atStart;
    testing::internal::CaptureStderr();
    // An object that has never loaded also falls back to the copy, says so on stderr, and counts
    // as loaded.
    EXPECT_EQ(atStart.load(path, 0), PolicyInfo::kLoadedLastGood);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("the last good policy is in force"), std::string::npos);
    EXPECT_EQ(atStart.getRecord()->getVin(), "GOOD");
    EXPECT_TRUE(atStart.isLoaded());
    // The broken file never replaces the copy.
    copy.seek(0);
    EXPECT_EQ(copy.readAll().toStdString(), good);
}

TEST_F(PolicyFile, ElementsWithoutValuesGiveTheDefaults)
{
    PolicyInfo policy;
    int result = -1;
    load(policy, "", 0, &result);
    // An empty root still loads: absent elements keep their defaults, but the policy-read flag
    // becomes 1.
    EXPECT_EQ(result, PolicyInfo::kLoaded);
    auto record = policy.getRecord();
    EXPECT_EQ(record->getVersion(), 1);
    EXPECT_EQ(record->getDayLight(), -1);
    EXPECT_EQ(record->getPolicyReadYn(), 1);
    EXPECT_TRUE(policy.isLoaded());
}

TEST_F(PolicyFile, ScalarsAndIntegersReadLikeAtoi)
{
    PolicyInfo policy;
    const std::string printed = load(
        policy,
        "<Version> 3x</Version><Vin> V&amp;1 </Vin><Cin>C</Cin><VehicleKey>All</VehicleKey>"
        "<PEMOVehicleNumber>P</PEMOVehicleNumber><ServerIp>10.0.0.1</ServerIp>"
        "<ServerPort>5553</ServerPort><PolicyVersion>-4</PolicyVersion>"
        "<PolicyOwner>1</PolicyOwner><TimeZone>13</TimeZone><DayLight>0</DayLight>"
        "<PowerMessageCollectYn>1</PowerMessageCollectYn>"
        "<GpsMessageCollectYn>junk</GpsMessageCollectYn><EventName>CCP,DIAG</EventName>"
        "<Vin>SECOND</Vin>");
    auto record = policy.getRecord();
    // Integers are read as atoi would: " 3x" gives 3, "-4" gives -4 and "junk" gives 0. Strings
    // keep their spaces and have the entity decoded. The second Vin element is ignored, so the
    // first one's value stands.
    EXPECT_EQ(record->getVersion(), 3);
    EXPECT_EQ(record->getVin(), " V&1 ");
    EXPECT_EQ(record->getCin(), "C");
    EXPECT_EQ(record->getVehicleKey(), "All");
    EXPECT_EQ(record->getPEMOVehicleNumber(), "P");
    EXPECT_EQ(record->getServerIp(), "10.0.0.1");
    EXPECT_EQ(record->getServerPort(), "5553");
    EXPECT_EQ(record->getPolicyVersion(), -4);
    EXPECT_EQ(record->getPolicyOwner(), 1);
    // TimeZone 13 follows the same range rule as setTimeZone, so 9 is stored and its error line is
    // printed during the load.
    EXPECT_EQ(record->getTimeZone(), 9);
    EXPECT_NE(printed.find("PolicyInfoRecord::setTimeZone input(13) error, set default(9)"), std::string::npos);
    EXPECT_EQ(record->getDayLight(), 0);
    EXPECT_EQ(record->getPowerMessageCollectYn(), 1);
    EXPECT_EQ(record->getGpsMessageCollectYn(), 0);
    EXPECT_EQ(record->getEventName(), "CCP,DIAG");
}

TEST_F(PolicyFile, ALoadReplacesThePreviousPolicyCompletely)
{
    PolicyInfo policy;
    load(policy,
         "<Vin>A</Vin><ServerIp>1.2.3.4</ServerIp><AlarmInfo><AlarmMessage><AlarmIdx>8</AlarmIdx>"
         "</AlarmMessage></AlarmInfo>");
    // An AlarmMessage turns the alarm settings on. The second load, which has no AlarmInfo, clears
    // the ServerIp and the events that the first load set.
    EXPECT_TRUE(policy.getRecord()->getAlarmSettings().getEnabled());
    load(policy, "<Vin>B</Vin>");
    auto record = policy.getRecord();
    EXPECT_EQ(record->getVin(), "B");
    EXPECT_EQ(record->getServerIp(), "");
    EXPECT_TRUE(record->getAlarmSettings().getEvents().empty());
    EXPECT_TRUE(record->getAlarmSettings().getEnabled());  // never goes back
}

TEST_F(PolicyFile, DtcChannelsDefaultTo255Each)
{
    PolicyInfo policy;
    // Only Ccp1ChannelNo is given, so each absent channel keeps 255.
    load(policy, "<DtcChannelInfo><Ccp1ChannelNo>2</Ccp1ChannelNo></DtcChannelInfo>");
    const DtcChannelInfo dtc = policy.getRecord()->getDtcChannelInfo();
    EXPECT_EQ(dtc.getCcp1ChannelNo(), 2);
    EXPECT_EQ(dtc.getCcp2ChannelNo(), 255);
    EXPECT_EQ(dtc.getCcp3ChannelNo(), 255);
    EXPECT_EQ(dtc.getCcp4ChannelNo(), 255);
    EXPECT_EQ(dtc.getDtcChannelNo(), 255);
}

TEST_F(PolicyFile, AlarmSignalsAndMessages)
{
    PolicyInfo policy;
    const std::string printed = load(
        policy,
        "<AlarmInfo>"
        "<AlarmSignal><Type>0</Type><Key>300</Key><Channel>1</Channel><Name1>EMS</Name1><Name2>RPM</Name2></"
        "AlarmSignal>"
        "<AlarmSignal><Type>1</Type><Key>7</Key><Channel>2</Channel><Name1>ROOT</Name1><Name2>SIG</Name2></AlarmSignal>"
        "<AlarmSignal><Type>0</Type><Key>1</Key><Name1>x</Name1><Name2>y</Name2></AlarmSignal>"
        "<AlarmMessage><AlarmIdx>9</AlarmIdx><BeepYn>1</BeepYn>"
        "<Duration><Unit>1</Unit><Value>5</Value></Duration><Duration><Unit>2</Unit><Value>6</Value></Duration>"
        "<Expr><Event>1</Event><Data>RPM</Data></Expr>"
        "<Expr><Event>5</Event><Data>2</Data></Expr>"
        "<Expr><Event>5</Event><Data>6</Data></Expr>"
        "<Expr><Event>5</Event><Data>&gt;=</Data></Expr>"
        "<Expr><Event>2</Event><Data> </Data></Expr>"
        "<Expr><Event>2</Event><Data>  </Data></Expr>"
        "<Expr><Data>x</Data></Expr>"
        "<Expr><Event>3</Event></Expr>"
        "</AlarmMessage>"
        "<AlarmMessage><EnabledYn>0</EnabledYn></AlarmMessage>"
        "<AlarmMessage><AlarmIdx>9</AlarmIdx><EdgeMode>1</EdgeMode></AlarmMessage>"
        "</AlarmInfo><Vin>LATE</Vin>");
    auto record = policy.getRecord();
    // Of three AlarmSignal elements, two are kept: the first and second in document order. The
    // third, the one without a Channel, is not among them.
    ASSERT_EQ(record->getAlarmSignals().size(), 2u);
    const AlarmSignal& can = record->getAlarmSignals().front();
    EXPECT_EQ(can.getType(), 0);
    // Key 300 reads back as 44, that is 300 - 256, as a value kept in one byte would.
    EXPECT_EQ(can.getCan().getKey(), 44);
    EXPECT_EQ(can.getCan().getChannel(), 1);
    EXPECT_EQ(can.getCan().getName1(), "EMS");
    EXPECT_EQ(can.getCan().getName2(), "RPM");
    // The signal carries the document's Vin even though the Vin element comes after AlarmInfo.
    EXPECT_EQ(can.getVin(), "LATE");
    const AlarmSignal& ref = record->getAlarmSignals().back();
    EXPECT_EQ(ref.getRef().getKey(), 7);
    EXPECT_EQ(ref.getRef().getChannel(), 2);
    // For the type 1 signal, Name1 is read from the signal itself, while key, channel and Name2
    // come from its Ref part.
    EXPECT_EQ(ref.getName1(), "ROOT");
    EXPECT_EQ(ref.getRef().getName2(), "SIG");

    const auto& events = record->getAlarmSettings().getEvents();
    // Only index 9 is kept. The message without an AlarmIdx adds nothing, and the second message
    // for 9 is ignored, so its EdgeMode 1 does not replace the 3 the first message got without
    // naming any.
    ASSERT_EQ(events.size(), 1u);
    const _STAlarmSetting_P& setting = events.at(9);
    EXPECT_TRUE(setting.getEnabledYn());
    EXPECT_TRUE(setting.getBeepYn());
    EXPECT_EQ(setting.getEdgeMode(), 3);
    // Of the two Duration elements, the later one sets both unit and value.
    EXPECT_EQ(setting.getDurationUnit(), 2);
    EXPECT_EQ(setting.getDurationValue(), 6);
    const auto& expr = setting.getExpr();
    // Eight Expr elements yield four. Among the rest, the value 6 under Event 5 prints the Invalid
    // value line, and those lacking an Event or a Data print the null lines.
    ASSERT_EQ(expr.size(), 4u);
    EXPECT_EQ(expr[0].getData(), "RPM");
    EXPECT_EQ(expr[1].getData(), ">=");
    EXPECT_EQ(expr[2].getData(), "=");
    EXPECT_EQ(expr[3].getData(), "  ");
    EXPECT_NE(printed.find("PolicyInfo::load(285) Invalid value : 6"), std::string::npos);
    EXPECT_NE(printed.find("** Event is null"), std::string::npos);
    EXPECT_NE(printed.find("** Data is null"), std::string::npos);
}

TEST_F(PolicyFile, BaseChannelsAndTheirMessages)
{
    PolicyInfo policy;
    const std::string body =
        "<CollectionMessageInfo>"
        "<CollectionMessageChannel><CanChannelNo>0</CanChannelNo><ChannelBaudrate>500</ChannelBaudrate>"
        "<CanChannelId>C0</CanChannelId><CollectionType>1</CollectionType><CollectionSpeed>100</CollectionSpeed>"
        "<CollectionMessage><MessageId>0x1A</MessageId><MessageName>HEX</MessageName></CollectionMessage>"
        "<CollectionMessage><MessageId>4294967297</MessageId><MessageName>WRAP</MessageName></CollectionMessage>"
        "<CollectionMessage><MessageId>1</MessageId><MessageName>DUP</MessageName></CollectionMessage>"
        "<CollectionMessage><MessageName>NOID</MessageName></CollectionMessage>"
        "</CollectionMessageChannel>"
        "<CollectionMessageChannel><CanChannelNo>6</CanChannelNo><CollectionType>0</CollectionType>"
        "</CollectionMessageChannel>"
        "<CollectionMessageChannel><CanChannelNo>-1</CanChannelNo><CollectionType>0</CollectionType>"
        "<CollectionMessage><MessageId>5</MessageId></CollectionMessage></CollectionMessageChannel>"
        "<CollectionMessageChannel><CanChannelNo>3</CanChannelNo></CollectionMessageChannel>"
        "<CollectionMessageChannel><CanChannelNo>0</CanChannelNo><CollectionType>0</CollectionType>"
        "</CollectionMessageChannel>"
        "</CollectionMessageInfo>";
    // At verbose 0 the message table is not printed; at verbose 1 it is. The second load of the
    // same body replaces the first.
    const std::string quiet = load(policy, body, 0);
    EXPECT_EQ(quiet.find("HEX"), std::string::npos);
    const std::string verbose = load(policy, body, 1);
    EXPECT_NE(verbose.find("7227        HEX"), std::string::npos) << verbose;
    // MessageId 4294967297 is 2^32 + 1, so taken modulo 2^32 it becomes 1, the id under which WRAP
    // is stored.
    EXPECT_NE(verbose.find("1       WRAP"), std::string::npos) << verbose;

    auto record = policy.getRecord();
    const auto& channels = record->getCollectionMessageInfo();
    // Only channels 0 and -1 remain. Channel 6 is dropped, channel 3 (which has no CollectionType)
    // is dropped, and the second channel 0 is ignored in favour of the first.
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(channels.count(6), 0u);
    EXPECT_EQ(channels.count(3), 0u);
    const CollectionMessageChannel& c0 = channels.at(0);
    EXPECT_EQ(c0.getCanChannelId(), "C0");
    EXPECT_EQ(c0.getChannelBaudrate(), 500);
    EXPECT_EQ(c0.getCollectionSpeed(), 100);
    // Channel 0 holds two messages: DUP with id 1 loses to WRAP, and the message without a
    // MessageId is left out. Each message takes its channel's CollectionSpeed of 100.
    ASSERT_EQ(c0.getCollectionMessageCount(), 2);
    EXPECT_EQ(c0.getCollectionMessages().at(7227).getMessageName(), "HEX");
    EXPECT_EQ(c0.getCollectionMessages().at(1).getMessageName(), "WRAP");
    EXPECT_EQ(c0.getCollectionMessages().at(1).getCollectionSpeed(), 100);
    EXPECT_EQ(channels.at(-1).getCollectionMessageCount(), 0);
}

TEST_F(PolicyFile, ExtensionModules)
{
    PolicyInfo policy;
    const std::string printed = load(
        policy,
        "<CollectionExRegistInfo/>"
        "<CollectionExRegistInfo><CollectionExModuleInfo><ModuleSerialNumber>SN1</ModuleSerialNumber>"
        "<ModuleName>Mod</ModuleName><ModuleType>CAN</ModuleType><ModuleSpeed>250</ModuleSpeed>"
        "<ModuleMaxChannel>4</ModuleMaxChannel></CollectionExModuleInfo>"
        "<CollectionExMessageChannel><CanChannelNo>255</CanChannelNo><CollectionType>1</CollectionType>"
        "</CollectionExMessageChannel>"
        "<CollectionExMessageChannel><CanChannelNo>1</CanChannelNo><CanChannelId>E1</CanChannelId>"
        "<CollectionType>1</CollectionType>"
        "<CollectionMessage><MessageId>17</MessageId><MessageName>TEMP</MessageName>"
        "<conversionType>LIN</conversionType><Parameter><P1>1</P1><P6>6</P6><Unit>degC</Unit></Parameter>"
        "<Unit>outside</Unit></CollectionMessage>"
        "</CollectionExMessageChannel></CollectionExRegistInfo>");
    // Channel 255 is refused with this line, and the message row is printed even though this load
    // runs at verbose 0.
    EXPECT_NE(printed.find("PolicyInfo::load(444): CanChannelNo >= 255"), std::string::npos);
    EXPECT_NE(printed.find("  17       TEMP"), std::string::npos) << printed;
    auto record = policy.getRecord();
    const auto& modules = record->getCollectionExRegistInfo();
    // The empty CollectionExRegistInfo still becomes module 0 with an empty serial number, since
    // modules are keyed by their order in the file.
    ASSERT_EQ(modules.size(), 2u);
    EXPECT_EQ(modules.at(0).getModuleSerialNumber(), "");
    const CollectionExMessageInfo& module = modules.at(1);
    EXPECT_EQ(module.getModuleSerialNumber(), "SN1");
    EXPECT_EQ(module.getModuleType(), "CAN");
    EXPECT_EQ(module.getModuleMaxChannel(), 4);
    ASSERT_EQ(module.getCollectionExMessageChannelCount(), 1);
    const CollectionExMessage& message = module.getCollectionExMessageChannels().at(1).getCollectionExMessages().at(17);
    EXPECT_EQ(message.getConversionType(), "LIN");
    // P1 lands at index 0 and P6 at index 5, and the absent P2 leaves index 1 at 0. The Unit
    // inside Parameter is the one stored, not the one outside.
    EXPECT_EQ(message.getParam(0), 1);
    EXPECT_EQ(message.getParam(1), 0);
    EXPECT_EQ(message.getParam(5), 6);
    EXPECT_EQ(message.getUnit(), "degC");
}

TEST_F(PolicyFile, ReadersOnOtherThreadsAlwaysSeeAWholePolicy)
{
    // Two policies that differ in every field the reader checks; a torn
    // record would mix them.
    const std::string a = write("<Vehicle><Vin>AAAA</Vin><Cin>AAAA</Cin><PolicyVersion>1</PolicyVersion></Vehicle>",
                                "a.info");
    const std::string b = write("<Vehicle><Vin>BBBB</Vin><Cin>BBBB</Cin><PolicyVersion>2</PolicyVersion></Vehicle>",
                                "b.info");
    PolicyInfo policy;
    ASSERT_EQ(policy.load(a, 0), PolicyInfo::kLoaded);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    // Each pass checks one record from getRecord and one copy of the whole PolicyInfo. A field
    // from file a next to one from file b counts as torn.
    std::thread reader([&] {
        while (!stop) {
            auto record = policy.getRecord();
            const std::string vin = record->getVin();
            const bool isA = vin == "AAAA";
            if (record->getCin() != vin || record->getPolicyVersion() != (isA ? 1 : 2))
                ++torn;
            PolicyInfo copy(policy);
            if (copy.getRecord()->getCin() != copy.getRecord()->getVin())
                ++torn;
            ++reads;
        }
    });
    // Keep swapping until the reader has overlapped a good number of loads,
    // however late the scheduler starts it.
    for (int i = 0; i < 300 || reads.load() < 100; ++i)
        ASSERT_EQ(policy.load(i % 2 ? a : b, 0), PolicyInfo::kLoaded);
    // The loop above runs at least 300 loads and continues until the reader has made 100 reads.
    // The stop flag then ends the reader before its counts are checked.
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(reads.load(), 0);
}

TEST(PolicyGlobal, OneObjectForTheProcess)
{
    // getInstance returns the same non-null object on every call.
    EXPECT_EQ(PolicyInfo::getInstance(), PolicyInfo::getInstance());
    EXPECT_NE(PolicyInfo::getInstance(), nullptr);
}

}  // namespace
