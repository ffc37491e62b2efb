// Policy file, boot counter and power-sensing services of ORVA.
#include "links/deliveruserdata.h"
#include "engine/policy/policy_info.h"
#include "services/orva.h"
#include "parser/vehicleInfo/vehicleinfo.h"
#include "datahub/powersensingtables.h"
#include "common/monitor_frame.h"
#include "common/status_block.h"
#include "zavControl/zavcontroller.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>

#include <cstring>

#include "platform/device_paths.h"

namespace {

QString appPath(const QString& name)
{
    // Joins the device's app directory with a file name; policy.info, vehicleInfo.xml and
    // powerSensing.xml are all placed there by these tests.
    return QString::fromStdString(zav::platform::DevicePaths::appDir()) + QLatin1Char('/') + name;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Makes any missing parent folders first, so nested names such as "copy/..." can be written;
    // an existing file is truncated, not appended to.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing file and an empty file both read as an empty array here, so a test cannot tell
    // them apart through this helper.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class PolicyServices : public ::testing::Test {
protected:
    // Runs once for the suite, before any test of this fixture or of PowerSensing, which derives
    // from it.
    static void SetUpTestSuite()
    {
        ORVA::setCommandLinkPort(0);  // any free port: test programs run side by side
        // The shared memory is opened before the controller is built. The controller is a
        // function-local static: it is made on the first suite setup, lives until the program
        // exits, and every test shares its status block.
        openSharedMemory();
        static ZAVController controller;
    }
    void SetUp() override
    {
        // Closing the store makes the next settings call reopen the file under this test's fresh
        // m_root instead of a store left open by an earlier test.
        ORVA::closeSettingsStore();
        // ORVA is a singleton; its signals, command link and policy state carry over from test to
        // test.
        m_orva = ORVA::getInstance();
    }
    // Runs before the members are destroyed, so the store is closed while m_root still exists.
    void TearDown() override { ORVA::closeSettingsStore(); }

    zav::test::ScopedDeviceRoot m_root;
    ORVA* m_orva = nullptr;
};

TEST_F(PolicyServices, DefaultPolicyIsWrittenAndLoadedBackFieldByField)
{
    const QString path = appPath(QStringLiteral("policy.info"));
    ASSERT_TRUE(ORVA::savePolicyfile(path, QStringLiteral("V<1>&"), QStringLiteral("C1"), QStringLiteral("7")));
    const QByteArray text = readFile(path);
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Vehicle>\n    <Version>2</Version>"));
    EXPECT_TRUE(text.contains("<Vin>V&lt;1&gt;&amp;</Vin>"));
    EXPECT_TRUE(text.endsWith("</Vehicle>"));

    PolicyInfo policy;
    ASSERT_EQ(policy.load(path.toStdString(), 0), PolicyInfo::kLoaded);
    auto record = policy.getRecord();
    EXPECT_EQ(record->getVersion(), 2);
    EXPECT_EQ(record->getVin(), "V<1>&");
    EXPECT_EQ(record->getCin(), "C1");
    EXPECT_EQ(record->getVehicleKey(), "7");
    EXPECT_EQ(record->getPolicyVersion(), 0);
    EXPECT_EQ(record->getPolicyOwner(), 0);
    EXPECT_EQ(record->getTimeZone(), 9);
    EXPECT_EQ(record->getPowerMessageCollectYn(), 1);
    EXPECT_EQ(record->getGpsMessageCollectYn(), 1);
    EXPECT_EQ(record->getEventName(), "NONE");
    EXPECT_EQ(record->getPolicyReadYn(), 1);
    const auto& channels = record->getCollectionMessageInfo();
    // The default policy has exactly six collection channels, and channel i carries number i, id
    // "i" and collection type 0.
    ASSERT_EQ(channels.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(channels.at(i).getCanChannelNo(), i);
        EXPECT_EQ(channels.at(i).getCanChannelId(), std::to_string(i));
        EXPECT_EQ(channels.at(i).getCollectionType(), 0);
    }

    QProcess xmllint;
    // xmllint reads the file independently of PolicyInfo; "--noout" makes a well-formed file exit
    // with 0. waitForFinished also returns false when the program cannot be started, so the test
    // needs xmllint on the PATH.
    xmllint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    ASSERT_TRUE(xmllint.waitForFinished(zav::test::kEventWaitMs));
    EXPECT_EQ(xmllint.exitCode(), 0) << xmllint.readAllStandardError().toStdString();

    // The old file is replaced whole: no temporary file is left beside it,
    // only the copy of the last policy that loaded.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files).filter(QStringLiteral("policy")),
              (QStringList{QStringLiteral("policy.info"), QStringLiteral("policy.info.lastgood")}));
}

TEST_F(PolicyServices, CreatingTheBasicPolicyLoadsItAndSendsOneCommandZero)
{
    QSignalSpy updated(m_orva, &ORVA::policyUpdated);
    // Frames left by earlier tests in the shared link are taken as a baseline, so only what
    // createPolicyFile adds is compared.
    const QByteArray pendingBefore = m_orva->commandLink()->pendingFrames();
    ORVA::createPolicyFile(QStringLiteral("All"), QStringLiteral("All"), QStringLiteral("All"));
    EXPECT_EQ(updated.count(), 1);
    EXPECT_TRUE(m_orva->lastPolicyLoadSucceeded());
    auto record = ORVA::getPolicyInfo()->getRecord();
    EXPECT_EQ(record->getVin(), "All");
    EXPECT_EQ(record->getCin(), "All");
    EXPECT_EQ(record->getVehicleKey(), "All");
    // No engine is connected: the command waits in the link's queue.
    const QByteArray added = m_orva->commandLink()->pendingFrames().mid(pendingBefore.size());
    // The frame is three zero bytes, so the array is built with an explicit length; a bare literal
    // would be empty at its first NUL.
    EXPECT_EQ(added, QByteArray("\x00\x00\x00", 3));
}

TEST_F(PolicyServices, ABrokenPolicyFileIsReportedAndThePreviousPolicyStays)
{
    // A policy that loaded well is put in force first, so there is a previous policy that the
    // broken file must not displace.
    ORVA::createPolicyFile(QStringLiteral("GOOD"), QStringLiteral("C"), QStringLiteral("1"));
    ASSERT_EQ(ORVA::getPolicyInfo()->getRecord()->getVin(), "GOOD");
    QSignalSpy updated(m_orva, &ORVA::policyUpdated);

    // Truncated in the middle of an element, as a power cut during a copy would leave it.
    const QByteArray whole = readFile(appPath(QStringLiteral("policy.info")));
    // The torn half has GOOD changed to NEW!, so any part of the broken file that was taken would
    // show up as a different VIN.
    writeFile(appPath(QStringLiteral("policy.info")), whole.left(whole.size() / 2).replace("GOOD", "NEW!"));
    EXPECT_TRUE(m_orva->loadPolicyInfo());  // true: the policy could not be applied
    EXPECT_FALSE(m_orva->lastPolicyLoadSucceeded());
    EXPECT_EQ(ORVA::getPolicyInfo()->getRecord()->getVin(), "GOOD");

    QFile::remove(appPath(QStringLiteral("policy.info")));
    // A policy file that is gone also keeps the previous policy in force.
    EXPECT_TRUE(m_orva->loadPolicyInfo());
    EXPECT_EQ(ORVA::getPolicyInfo()->getRecord()->getVin(), "GOOD");
    // One policyUpdated per loadPolicyInfo call, even though neither call applied a policy.
    EXPECT_EQ(updated.count(), 2);  // the pages are still told, once per call
}

TEST_F(PolicyServices, BootCounterCountsUp)
{
    const QString path = QString::fromStdString(zav::platform::DevicePaths::workDir()) + "/rootCount.txt";
    writeFile(path, "41");
    // 41 in the file becomes 42, both on disk and in the count kept in memory.
    ORVA::increaseBootCount();
    EXPECT_EQ(readFile(path), QByteArray("42"));
    EXPECT_EQ(ORVA::getBootCount(), 42);
    // An empty file holds no number, so the count continues from memory: 42 becomes 43.
    writeFile(path, "");
    ORVA::increaseBootCount();
    EXPECT_EQ(readFile(path), QByteArray("43"));  // unreadable number: the count in memory goes on
    QFile::remove(path);
    // With the file removed, it is written anew with the next count, 44.
    ORVA::increaseBootCount();
    EXPECT_EQ(readFile(path), QByteArray("44"));
}

TEST_F(PolicyServices, AnUnwritablePolicyFileIsReportedAndTheOldOneStays)
{
    zav::test::MessageCapture capture;
    // Directories cannot be created under /proc, so opening the policy file there fails and
    // savePolicyfile returns false after logging.
    EXPECT_FALSE(ORVA::savePolicyfile(QStringLiteral("/proc/zav-no-such-dir/policy.info"), "V", "C", "K"));
    EXPECT_TRUE(capture.contains(QStringLiteral("ORVA::savePolicyfile : open failed")));

    const QString path = appPath(QStringLiteral("copy/powerSensing.xml"));
    writeFile(appPath(QStringLiteral("source.xml")), "<powerSensing/>");
    // The test makes no "copy" folder, so copyFileAtomically must create the destination's folder
    // itself for this to succeed.
    ASSERT_TRUE(ORVA::copyFileAtomically(appPath(QStringLiteral("source.xml")), path));
    EXPECT_EQ(readFile(path), QByteArray("<powerSensing/>"));
    // A missing source makes the copy fail and leaves the earlier destination content as it was.
    EXPECT_FALSE(ORVA::copyFileAtomically(appPath(QStringLiteral("missing.xml")), path));
    EXPECT_EQ(readFile(path), QByteArray("<powerSensing/>"));
}

// A log line names its source file relative to the checkout, so the program
// carries no path of the machine that built it.
TEST_F(PolicyServices, ALogLineNamesItsSourceFileRelativeToTheCheckout)
{
    zav::test::MessageCapture capture;
    // The same failing save as above, used only to capture the log line it writes.
    EXPECT_FALSE(ORVA::savePolicyfile(QStringLiteral("/proc/zav-no-such-dir/policy.info"), "V", "C", "K"));
    QString line;
    for (const QString& captured : capture.lines())
        if (captured.contains(QStringLiteral("open failed")))
            line = captured;
    // The line must begin with the source path relative to the checkout, followed by "(" and the
    // line number.
    EXPECT_TRUE(line.startsWith(QStringLiteral("zav/status_viewer/services/orva_policy.cpp("))) << line.toStdString();
}

TEST_F(PolicyServices, VehicleListLoaderReportsItsResult)
{
    // The spy is made before the load starts, so the signal is counted whether it is emitted
    // during the call or later; the condition accepts either case.
    QSignalSpy finished(ORVA::getVehicleInfo(), &VehicleInfo::loadFinished);
    ORVA::loadVehicleInfo();
    ASSERT_TRUE(finished.wait(zav::test::kEventWaitMs) || finished.count() == 1);
    // The fresh root has no vehicleInfo.xml, so the load reports false.
    EXPECT_EQ(finished.first().first().toBool(), false);
    EXPECT_TRUE(ORVA::getVehicleInfo()->path().endsWith(QStringLiteral("/home/orva/vehicleInfo.xml")));
}

TEST_F(PolicyServices, PolicyKindAndVehicleState)
{
    EXPECT_EQ(ORVA::getSerialNumber(), QString());
    ORVA::setPolicyKind(1);
    EXPECT_EQ(ORVA::getPolicyKind(), 1);
    ORVA::setVehicleEmpty(true);
    EXPECT_TRUE(ORVA::isVehicleEmpty());
    // Reset so this singleton flag does not leak into later tests; the policy kind set above is
    // left at 1.
    ORVA::setVehicleEmpty(false);
}

// Settings texts are written here with "|" for the settings' separator.
QString withSeparator(const char* text)
{
    // kVehicleKeySeparator stands in for every '|', so the expected texts below can be written on
    // one line.
    return QString::fromUtf8(text).replace(QLatin1Char('|'), kVehicleKeySeparator);
}

VehicleInfoRecord vehicle(const char* field1, const char* field2, const char* field3, const char* field4,
                          const char* field5)
{
    // The cases below show the roles of the fields: field1 is matched against the VIN, field3
    // against the CIN and field5 against the vehicle key, while field2 and field4 show up in the
    // active text.
    VehicleInfoRecord record;
    record.setField1(QLatin1String(field1));
    record.setField2(QLatin1String(field2));
    record.setField3(QLatin1String(field3));
    record.setField4(QLatin1String(field4));
    record.setField5(QLatin1String(field5));
    return record;
}

// A policy's vehicle gets the settings applying it writes: those of the
// list's vehicle with its VIN, CIN and vehicle key (the first in key order),
// else the fields the policy gives; the basic policy's are the hidden
// menu's.
TEST_F(PolicyServices, TheVehicleSettingsOfAPolicyAreWhatApplyingItWrites)
{
    // Sedan and Bus both match V1, C1 and 1001. Bus is the expected pick although Sedan comes
    // first in the list. Coupe differs in its key, and the V2 record differs in its VIN.
    const QList<VehicleInfoRecord> list = {
        vehicle("V1", "Coupe", "C1", "2025", "1002"),
        vehicle("V1", "Sedan", "C1", "2026", "1001"),
        vehicle("V1", "Bus", "C1", "2027", "1001"),
        vehicle("V2", "Aaa", "C1", "2024", "1001"),
    };
    struct Case {
        const char* name;
        const char* vin;
        const char* cin;
        const char* vehicleKey;
        bool withList;
        const char* active;
        const char* data;
    };
    // The active text is field2|CIN|field4 and the data text is VIN|CIN|key|field4. With no
    // matching record, field2 and field4 are empty, as in "|C1|". The basic policy gives an empty
    // active text and All in each of the four data fields.
    const Case kCases[] = {
        {"in the list twice", "V1", "C1", "1001", true, "Bus|C1|2027", "V1|C1|1001|2027"},
        {"not in the list", "V1", "C1", "1003", true, "|C1|", "V1|C1|1003|"},
        {"no list", "V1", "C1", "1001", false, "|C1|", "V1|C1|1001|"},
        {"basic policy", "All", "All", "All", true, "", "All|All|All|All"},
    };
    for (const Case& c : kCases) {
        const ORVA::VehicleSettings settings = ORVA::vehicleSettingsOf(QLatin1String(c.vin), QLatin1String(c.cin),
                                                                       QLatin1String(c.vehicleKey),
                                                                       c.withList ? list : QList<VehicleInfoRecord>());
        EXPECT_EQ(settings.activeVehicleInfo.toStdString(), withSeparator(c.active).toStdString()) << c.name;
        EXPECT_EQ(settings.vehicleInfoData.toStdString(), withSeparator(c.data).toStdString()) << c.name;
    }
}

// Settings that lost the vehicle, in part or whole, take the one of
// policy.info, both keys, when the file itself was read and names one the
// engine stores under: also over a surviving key that names another vehicle,
// since the policy is what the engine collects for. Settings that name a
// vehicle in both keys are left alone.
TEST_F(PolicyServices, SettingsThatLostTheVehicleTakeTheVehicleOfPolicyInfo)
{
    struct Case {
        const char* name;
        const char* active;  // the settings before
        const char* data;
        const char* vehicleKey;  // of policy.info
        bool fileRead;           // false: only its last good copy was read
        bool withList;
        const char* activeAfter;
        const char* dataAfter;
    };
    const Case kCases[] = {
        {"no vehicle in the settings", "", "", "1001", true, false, "|C1|", "V1|C1|1001|"},
        {"the list holds it", "", "", "1001", true, true, "Sedan|C1|2026", "V1|C1|1001|2026"},
        {"basic policy", "", "", "All", true, false, "", "All|All|All|All"},
        {"VehcleInfoData lost", "Sedan|C1|2026", "", "1001", true, true, "Sedan|C1|2026", "V1|C1|1001|2026"},
        {"VehcleInfoData cut short", "Sedan|C1|2026", "V1|C1", "1001", true, true, "Sedan|C1|2026", "V1|C1|1001|2026"},
        {"ActiveVehicleInfo lost", "", "V1|C1|1001|2026", "1001", true, true, "Sedan|C1|2026", "V1|C1|1001|2026"},
        {"the key left names another vehicle", "Bus|C9|2020", "", "1001", true, false, "|C1|", "V1|C1|1001|"},
        {"the other key left names another vehicle", "", "V9|C9|9|2020", "1001", true, false, "|C1|", "V1|C1|1001|"},
        {"the basic policy's settings", "", "All|All|All|All", "All", true, false, "", "All|All|All|All"},
        {"both keys name a vehicle", "Bus|C9|2020", "V9|C9|9|2020", "1001", true, false, "Bus|C9|2020", "V9|C9|9|2020"},
        {"no vehicle key", "", "", "", true, false, "", ""},
        {"a vehicle key that is no number", "", "", "KEY9", true, false, "", ""},
        {"only the last good copy read", "", "", "1001", false, false, "", ""},
        {"only the last good copy read, a key lost", "Sedan|C1|2026", "", "1001", false, false, "Sedan|C1|2026", ""},
    };
    const QString policyPath = appPath(QStringLiteral("policy.info"));
    const QString listPath = appPath(QStringLiteral("vehicleInfo.xml"));
    for (const Case& c : kCases) {
        ORVA::closeSettingsStore();
        // Removing the file means each case starts from the defaults, with only the two vehicle
        // keys written below.
        QFile::remove(ORVA::settingsPath());
        ORVA::updateSetting(OrvaKey::kGroupOrva, OrvaKey::ActiveVehicleInfo, withSeparator(c.active));
        ORVA::updateSetting(OrvaKey::kGroupOrva, OrvaKey::VehcleInfoData, withSeparator(c.data));
        ASSERT_TRUE(
            ORVA::savePolicyfile(policyPath, QStringLiteral("V1"), QStringLiteral("C1"), QLatin1String(c.vehicleKey)));
        // The first load reads policy.info itself; this is what gives the "last good" copy for the
        // next step.
        m_orva->loadPolicyInfo();
        if (!c.fileRead) {
            // With policy.info gone, the reload falls back to the last good copy. The cases expect
            // no restore then, even when both keys are empty.
            QFile::remove(policyPath);
            m_orva->loadPolicyInfo();  // the last good copy is in force
        }
        // The list is rewritten or removed for every case. It holds one record, Sedan, for V1, C1
        // and 1001.
        QFile::remove(listPath);
        if (c.withList)
            writeFile(listPath,
                      "<?xml version=\"1.0\"?>\n<List><Record><RecordNo>1</RecordNo><Field1>V1</Field1>"
                      "<Field2>Sedan</Field2><Field3>C1</Field3><Field4>2026</Field4><Field5>1001</Field5>"
                      "</Record></List>\n");
        // A restore is expected exactly when the expected value of either key differs from its
        // value before.
        const bool restored = QLatin1String(c.active) != QLatin1String(c.activeAfter) ||
                              QLatin1String(c.data) != QLatin1String(c.dataAfter);
        // The capture starts only here, so log lines from the settings and policy loads above are
        // not searched.
        zav::test::MessageCapture log;
        EXPECT_EQ(m_orva->restoreVehicleFromPolicy(), restored) << c.name;
        // One line, naming what was left and what was taken.
        EXPECT_EQ(log.contains(QStringLiteral("the settings lost the vehicle (ActiveVehicleInfo \"%1\", VehcleInfoData "
                                              "\"%2\"); the vehicle of policy.info is taken: \"V1\" \"C1\" \"%3\"")
                                   .arg(withSeparator(c.active), withSeparator(c.data), QLatin1String(c.vehicleKey))),
                  restored)
            << c.name << "\n"
            << log.lines().join('\n').toStdString();
        EXPECT_EQ(ORVA::getSetting(OrvaKey::kGroupOrva, OrvaKey::ActiveVehicleInfo).toString().toStdString(),
                  withSeparator(c.activeAfter).toStdString())
            << c.name;
        EXPECT_EQ(ORVA::getSetting(OrvaKey::kGroupOrva, OrvaKey::VehcleInfoData).toString().toStdString(),
                  withSeparator(c.dataAfter).toStdString())
            << c.name;
        // Once written, the settings name the vehicle: nothing is taken again.
        EXPECT_FALSE(m_orva->restoreVehicleFromPolicy()) << c.name;
    }
}

// ---------------------------------------------------------------------------
// powerSensing.xml

class PowerSensing : public PolicyServices {
protected:
    void SetUp() override
    {
        PolicyServices::SetUp();
        // The definitions live in the status block shared by every test, so they are zeroed and
        // the tables reset before each test; otherwise one test's signals would pass for the next
        // test's.
        std::memset(ZAVController::getStatusBlock()->pwrSignalDefs, 0,
                    sizeof ZAVController::getStatusBlock()->pwrSignalDefs);
        powerSensingTables() = PowerSensingTables();
    }
    bool load(const QByteArray& text)
    {
        // Every load writes the same powerSensing.xml in the app directory and passes its path to
        // loadPowerSensing.
        const QString path = appPath(QStringLiteral("powerSensing.xml"));
        writeFile(path, text);
        return m_orva->loadPowerSensing(path);
    }
};

TEST_F(PowerSensing, MissingFileIsFalse)
{
    EXPECT_FALSE(m_orva->loadPowerSensing(appPath(QStringLiteral("none.xml"))));
}

TEST_F(PowerSensing, SignalDefinitionsAndCompartmentSources)
{
    // The text covers several cases: the comment line names CompartmentID outside any section; a
    // signal with sensingmoduleId becomes a compartment source; the SignalName signal becomes the
    // first definition; and the upper-case SIGNAL and MSGID in compartment 0 are still read.
    ASSERT_TRUE(
        load("<!-- comment CompartmentID outside -->\n"
             "<powerSensing CompartmentID=\"1\">\n"
             "  <signal sensingmoduleId=\"M1\" index=\"3\"/>\n"
             "  <signal SignalName=\"ch Order MsgId\" MsgId=\"100\" dlc=\"8\" StartBit=\"0\" BitSize=\"16\" "
             "Order=\"1\" Factor=\"0.01\" Offset=\"0\" ch=\"2\"/>\n"
             "  <signal sensingmoduleId=\"M9\" index=\"4\"/>\n"
             "</powerSensing>\n"
             "<powerSensing CompartmentID=\"0\">\n"
             "  <SIGNAL MSGID=\"7\" ch=\"258\" Factor=\"x\" Offset=\"-1.5\"/>\n"
             "</powerSensing>\n"));
    const SHARED_STATUS_s* block = ZAVController::getStatusBlock();
    const PWR_SIGNAL_DEF_s first = block->pwrSignalDefs[0];
    EXPECT_EQ(first.channel, 2u);
    EXPECT_EQ(first.msgId, 100u);
    EXPECT_EQ(first.dlc, 8u);
    EXPECT_EQ(first.startBit, 0u);
    EXPECT_EQ(first.bitSize, 16u);
    EXPECT_EQ(first.byteOrder, 1);
    EXPECT_DOUBLE_EQ(first.factor, 0.01);
    EXPECT_DOUBLE_EQ(first.offset, 0.0);
    EXPECT_EQ(first.valid, 1);
    const PWR_SIGNAL_DEF_s second = block->pwrSignalDefs[1];
    EXPECT_EQ(second.msgId, 7u);
    EXPECT_EQ(second.channel, 2u);  // low byte of 258
    // The Factor text "x" is not a number and gives 0.0.
    EXPECT_DOUBLE_EQ(second.factor, 0.0);
    EXPECT_DOUBLE_EQ(second.offset, -1.5);
    // Only two signals carry message fields, so the third definition stays invalid.
    EXPECT_EQ(block->pwrSignalDefs[2].valid, 0);
    // Compartment 1 lists M1 and then M9, and the kept source is the later one, M9 with index 4.
    EXPECT_EQ(powerSensingTables().compartmentSource[1], qMakePair(QStringLiteral("M9"), QStringLiteral("4")));
}

TEST_F(PowerSensing, DomainLoadsAndCounts)
{
    // The DomainID sections come in the order 0, 2, 1; the counts are kept as strings, one per
    // domain index.
    ASSERT_TRUE(
        load("<powerSensing DomainID=\"0\">\n"
             "<signal sensingmoduleId=\"A\" index=\"0\"/>\n<signal sensingmoduleId=\"B\" index=\"1\"/>\n"
             "<signal sensingmoduleId=\"C\" index=\"2\"/>\n</powerSensing>\n"
             "<powerSensing DomainID=\"2\">\n"
             "<signal sensingmoduleId=\"D\" index=\"0\"/>\n<signal sensingmoduleId=\"E\" index=\"1\"/>\n"
             "</powerSensing>\n"
             "<powerSensing DomainID=\"1\">\n</powerSensing>\n"));
    const PowerSensingTables& tables = powerSensingTables();
    EXPECT_EQ(tables.domainLoadCounts, (QStringList{"3", "2", "2"}));
    // The table is indexed by domain and then by signal position; each entry pairs the module id
    // with its index text.
    EXPECT_EQ(tables.domainLoad[0][2], qMakePair(QStringLiteral("C"), QStringLiteral("2")));
    EXPECT_EQ(tables.domainLoad[2][1], qMakePair(QStringLiteral("E"), QStringLiteral("1")));
}

TEST_F(PowerSensing, IndexesAndCountsFromTheFileStayInsideTheTables)
{
    // Compartment 7 and compartment -1 lie outside the source table, domain 5 lies outside the
    // domains, and domain 1 carries 150 loads; each must be dropped or capped rather than written
    // out of bounds.
    QByteArray text = "<powerSensing CompartmentID=\"7\">\n<signal sensingmoduleId=\"X\" index=\"1\"/>\n";
    for (int i = 0; i < 6; ++i)
        text += "<signal MsgId=\"" + QByteArray::number(i + 1) + "\"/>\n";
    text +=
        "</powerSensing>\n<powerSensing CompartmentID=\"-1\">\n<signal sensingmoduleId=\"Y\" index=\"1\"/>\n"
        "</powerSensing>\n";
    text += "<powerSensing DomainID=\"5\">\n<signal sensingmoduleId=\"Z\" index=\"1\"/>\n</powerSensing>\n";
    text += "<powerSensing DomainID=\"1\">\n";
    for (int i = 0; i < 150; ++i)
        text += "<signal sensingmoduleId=\"L\" index=\"" + QByteArray::number(i) + "\"/>\n";
    text += "</powerSensing>\n";
    text += "<powerSensing DomainID\n<signal index\n";  // a keyword without value; a file ending inside a section
    // The last line has a keyword without a value and ends inside a section, and the load must
    // still succeed.
    ASSERT_TRUE(load(text));
    const SHARED_STATUS_s* block = ZAVController::getStatusBlock();
    for (int i = 0; i < kPwrSignalDefCount; ++i)
        EXPECT_EQ(std::uint32_t{block->pwrSignalDefs[i].msgId}, std::uint32_t(i + 1));  // packed: by value
    // The six MsgId signals fill every definition slot, and the extra one must not spill into the
    // count stored after the definitions.
    EXPECT_EQ(std::uint32_t{block->loadConfigCount}, 0u);  // nothing written past the definitions
    const PowerSensingTables& tables = powerSensingTables();
    // The sources in compartments 7 and -1 are dropped, not clamped into slot 0 or slot 1.
    EXPECT_TRUE(tables.compartmentSource[0].first.isEmpty());
    EXPECT_TRUE(tables.compartmentSource[1].first.isEmpty());
    // Of the 150 loads in domain 1, 101 are kept; the last one kept, at position 100, has index
    // "100".
    EXPECT_EQ(tables.domainLoad[1][100].second, QStringLiteral("100"));
    // Domain 5 adds no count, and domain 1's count stops at 101.
    EXPECT_EQ(tables.domainLoadCounts, (QStringList{"0", "101"}));
}

}  // namespace
