#include "zavControl/zavcontroller.h"
#include "common/app_state.h"

#include <gtest/gtest.h>

#include <cstring>

class ZAVControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        block = openSharedMemory();
        ASSERT_NE(block, nullptr);
        controller = std::make_unique<ZAVController>();
        ZAVController::resetBatteryRing();
    }

    SHARED_STATUS_s* block = nullptr;
    std::unique_ptr<ZAVController> controller;
};

TEST_F(ZAVControllerTest, InitialStateAfterStartUp)
{
    EXPECT_EQ(ZAVController::getInstance(), controller.get());
    EXPECT_EQ(ZAVController::getStatusBlock(), block);
    EXPECT_EQ(ZAVController::getPowerInputState(), 0xFFFF);
    EXPECT_TRUE(ZAVController::isAccOn());
    EXPECT_TRUE(ZAVController::isIgn1On());
    EXPECT_TRUE(ZAVController::isIgn2On());
    EXPECT_EQ(ZAVController::getPcReprogramFileId(), -1);
}

TEST_F(ZAVControllerTest, PowerInputBits)
{
    struct Case {
        uint16_t inputs;
        bool acc, ign1, ign2;
    };
    const Case cases[] = {{0, false, false, false}, {1, true, false, false}, {2, false, true, false},
                          {4, false, false, true},  {7, true, true, true},   {0xFFF8, false, false, false}};
    for (const Case& c : cases) {
        block->powerInputs = c.inputs;
        EXPECT_EQ(ZAVController::isAccOn(), c.acc) << c.inputs;
        EXPECT_EQ(ZAVController::isIgn1On(), c.ign1) << c.inputs;
        EXPECT_EQ(ZAVController::isIgn2On(), c.ign2) << c.inputs;
    }
}

TEST_F(ZAVControllerTest, BPlusVoltageRoundsDownToTenths)
{
    struct Case {
        double stored, shown;
    };
    const Case cases[] = {{0.0, 0.0}, {12.38, 12.3}, {12.0, 12.0}, {13.99, 13.9}, {0.05, 0.0}};
    for (const Case& c : cases) {
        block->bPlusVoltage = c.stored;
        EXPECT_DOUBLE_EQ(ZAVController::getBPlusVoltage(), c.shown) << c.stored;
    }
}

TEST_F(ZAVControllerTest, BatteryLevelThresholds)
{
    struct Case {
        int average, level;
    };
    const Case cases[] = {{5000, 75}, {3473, 75}, {3472, 50}, {3346, 50}, {3345, 25}, {3265, 25},
                          {3264, 15}, {3225, 15}, {3224, 10}, {3127, 10}, {3126, 5},  {1, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(ZAVController::batteryLevelForAverage(c.average), c.level) << c.average;
}

TEST_F(ZAVControllerTest, BatteryRingAveragesTenSamples)
{
    block->backupBatteryReading = 0;
    EXPECT_EQ(ZAVController::getBackupBatteryLevel(), 0);  // no sample, ring untouched

    block->backupBatteryReading = 3400;
    EXPECT_EQ(ZAVController::getBackupBatteryLevel(), 50);  // fills all ten at once

    block->backupBatteryReading = 3000;  // average (9*3400+3000)/10 = 3360
    EXPECT_EQ(ZAVController::getBackupBatteryLevel(), 50);
    EXPECT_EQ(ZAVController::getBackupBatteryLevel(), 25);  // 3320
    for (int i = 0; i < 7; ++i)
        ZAVController::getBackupBatteryLevel();
    EXPECT_EQ(ZAVController::getBackupBatteryLevel(), 5);  // ring holds only 3000 now

    block->backupBatteryReading = 0;
    EXPECT_EQ(ZAVController::getBackupBatteryLevel(), 0);
}

TEST_F(ZAVControllerTest, VersionDateText)
{
    struct Case {
        uint32_t packed;
        const char* text;
    };
    const Case cases[] = {
        {0, "2015.00.00"},
        {(3u << 9) | (12u << 5) | 31u, "2018.12.31"},
        {(1u << 9) | (6u << 5) | 9u, "2016.06.09"},
        {0xFFFFF800u | (2u << 9) | (1u << 5) | 1u, "2017.01.01"},  // upper bits ignored
    };
    for (const Case& c : cases) {
        block->versionDate = c.packed;
        EXPECT_EQ(ZAVController::getVersionDateText().toStdString(), c.text);
    }
}

TEST_F(ZAVControllerTest, StateNames)
{
    EXPECT_EQ(ZAVController::getStateName(9), QStringLiteral("Complete"));
    EXPECT_EQ(ZAVController::getStateName(0), QStringLiteral("None"));
    EXPECT_EQ(ZAVController::getStateName(11), QStringLiteral("Response"));
    EXPECT_TRUE(ZAVController::getStateName(12).isEmpty());
    EXPECT_TRUE(ZAVController::getStateName(-1).isEmpty());
}

TEST_F(ZAVControllerTest, MeasurementApplicationStatesAreSignedBytes)
{
    block->ccpRunning = 1;
    block->ccpState = APP_STATE_ACQUISITION;
    block->j1979State = -1;
    block->diagRunning = -2;
    std::memcpy(block->diagMessage, "0123456789012345678901234567890123456789", 40);
    EXPECT_EQ(ZAVController::isCcpRunning(), 1);
    EXPECT_EQ(ZAVController::getCcpState(), 3);
    EXPECT_EQ(ZAVController::getJ1979State(), -1);
    EXPECT_EQ(ZAVController::isDiagRunning(), -2);
    EXPECT_EQ(std::string(ZAVController::getDiagStateText(), 40), "0123456789012345678901234567890123456789");
}

TEST_F(ZAVControllerTest, InspectionFlagsOnlyForItemsOneToThirtyEight)
{
    EXPECT_TRUE(ZAVController::setInspectionFlag(0, true));
    EXPECT_EQ(block->eventFlags[0], 0);
    ZAVController::setInspectionFlag(39, true);
    ZAVController::setInspectionFlag(-1, true);
    for (uint8_t flag : block->eventFlags)
        EXPECT_EQ(flag, 0);

    EXPECT_TRUE(ZAVController::setInspectionFlag(38, true));
    EXPECT_EQ(block->eventFlags[38], 1);
    EXPECT_TRUE(ZAVController::getInspectionFlag(38));
    EXPECT_FALSE(ZAVController::setInspectionFlag(38, false));
    EXPECT_FALSE(ZAVController::getInspectionFlag(38));
    EXPECT_FALSE(ZAVController::getInspectionFlag(39));

    block->eventFlags[5] = 7;
    EXPECT_TRUE(ZAVController::getInspectionFlag(5));
}

TEST_F(ZAVControllerTest, ExtensionModuleSlots)
{
    block->extModules[1].id = 77;
    block->extModules[1].type = 2;
    EXPECT_EQ(ZAVController::getExtModuleType(0), -1);
    EXPECT_EQ(ZAVController::getExtModuleType(1), 2);
    EXPECT_EQ(ZAVController::getExtModuleType(4), -1);
    EXPECT_EQ(ZAVController::getExtModuleInfo(1), &block->extModules[1]);
    EXPECT_EQ(ZAVController::getExtModuleInfo(4), nullptr);
    EXPECT_EQ(ZAVController::getExtModuleInfo(-1), nullptr);
}

TEST_F(ZAVControllerTest, CcpChannelFlags)
{
    ZAVController::setCcpChannels({0, 5, 3, 9, -1});
    const uint8_t expected[6] = {1, 0, 0, 1, 0, 1};
    EXPECT_EQ(std::memcmp(block->ccpChannelFlags, expected, 6), 0);
    EXPECT_EQ(block->eventFlags[0], 0);  // nothing written past the six flags

    ZAVController::setCcpChannels({});
    const uint8_t cleared[6] = {};
    EXPECT_EQ(std::memcmp(block->ccpChannelFlags, cleared, 6), 0);
}

TEST_F(ZAVControllerTest, RequestsAreClearedByTheViewer)
{
    block->otaUpdateRequest = 2;
    block->pcEcuFileId = 42;
    block->shutdownRequest = 1;
    block->policyUpdated = 1;
    EXPECT_EQ(ZAVController::getOtaUpdateRequest(), 2u);
    ZAVController::clearOtaUpdateRequest();
    EXPECT_EQ(+block->otaUpdateRequest, 0u);
    EXPECT_EQ(ZAVController::getPcReprogramFileId(), 42);
    ZAVController::clearPcReprogramFileId();
    EXPECT_EQ(+block->pcEcuFileId, -1);
    EXPECT_EQ(ZAVController::getShutdownRequest(), 1);
    ZAVController::setShutdownRequest(0);
    EXPECT_EQ(block->shutdownRequest, 0);
    EXPECT_EQ(ZAVController::isPolicyUpdated(), 1);
    ZAVController::setPolicyUpdated(0);
    EXPECT_EQ(block->policyUpdated, 0);
}

TEST_F(ZAVControllerTest, PowerValues)
{
    block->generator.voltage = 14.2f;
    block->battery.voltage = 12.6f;
    block->battery.stateOfCharge = 87.5f;
    block->loadValues[2][99] = {1.25f, 0.75f, 123.456};
    EXPECT_FLOAT_EQ(ZAVController::getPwrGeneratorVoltage(), 14.2f);
    EXPECT_FLOAT_EQ(ZAVController::getPwrBatteryVoltage(), 12.6f);
    EXPECT_FLOAT_EQ(ZAVController::getPwrBatterySoc(), 87.5f);
    EXPECT_FLOAT_EQ(ZAVController::getPwrLoadCurrent(2, 99), 1.25f);
    EXPECT_FLOAT_EQ(ZAVController::getPwrLoadAverage(2, 99), 0.75f);
    EXPECT_FLOAT_EQ(ZAVController::getPwrLoadConsumption(2, 99), 123.456f);
    EXPECT_FLOAT_EQ(ZAVController::getPwrLoadCurrent(3, 0), 0.0f);
    EXPECT_FLOAT_EQ(ZAVController::getPwrLoadCurrent(0, 100), 0.0f);
}

TEST_F(ZAVControllerTest, PowerSettingsWrittenForTheEngine)
{
    ZAVController::setPwrLoadConfig(20, 0xBEEF, 3);
    ZAVController::setPwrLoadConfig(21, 1, 1);  // outside the table: ignored
    ZAVController::setPwrLoadConfigCount(5);
    EXPECT_EQ(+block->loadConfig[20].loadId, 0xBEEF);
    EXPECT_EQ(block->loadConfig[20].cycle, 3);
    EXPECT_EQ(block->pwrModulesActive, 0);
    EXPECT_EQ(+block->loadConfigCount, 5u);
    ZAVController::setPwrLoadConfigCount(1000);
    EXPECT_EQ(+block->loadConfigCount, 21u);

    ZAVController::setPwrSignalDef(3, 2, 0x123, 8, 16, 12, 1, 0.5, -40.0, 1);
    const PWR_SIGNAL_DEF_s& def = block->pwrSignalDefs[3];
    EXPECT_EQ(+def.channel, 2u);
    EXPECT_EQ(+def.msgId, 0x123u);
    EXPECT_EQ(+def.dlc, 8u);
    EXPECT_EQ(+def.startBit, 16u);
    EXPECT_EQ(+def.bitSize, 12u);
    EXPECT_EQ(def.byteOrder, 1);
    EXPECT_DOUBLE_EQ(double(def.factor), 0.5);
    EXPECT_DOUBLE_EQ(double(def.offset), -40.0);
    EXPECT_EQ(def.valid, 1);
    ZAVController::setPwrSignalDef(4, 9, 9, 9, 9, 9, 9, 9, 9, 9);
    EXPECT_EQ(+block->loadConfigCount, 21u);  // nothing after the four definitions changed
}

TEST_F(ZAVControllerTest, PlainReadsMatchTheirFields)
{
    block->gpsSatellites = 9;
    block->gpsTime = 1700000000ull;
    block->gpsConnected = 1;
    block->savedBytes = 1ull << 40;
    block->sentBytes = 77;
    block->savedFiles = 3;
    block->sentFiles = 2;
    block->backupBatteryState = 6;
    block->syncIconFrame = 4;
    block->busLoadChangeCount = 99;
    block->syncStateLetter = 'C';
    block->syncStateFlag = 1;
    block->collectPaused = 1;
    block->pwrModulesActive = 1;
    block->pwrMenuEnabled = 1;
    block->acquiredTick[11] = 1234;
    EXPECT_EQ(ZAVController::getGpsSatelliteCount(), 9);
    EXPECT_EQ(ZAVController::getGpsTime(), 1700000000ull);
    EXPECT_EQ(ZAVController::isGpsConnected(), 1);
    EXPECT_EQ(ZAVController::getSavedDataSize(), 1ull << 40);
    EXPECT_EQ(ZAVController::getSentDataSize(), 77u);
    EXPECT_EQ(ZAVController::getSavedFileCount(), 3u);
    EXPECT_EQ(ZAVController::getSentFileCount(), 2u);
    EXPECT_EQ(ZAVController::getBackupBatteryState(), 6);
    EXPECT_EQ(ZAVController::getPcSyncState(), 4);
    EXPECT_EQ(ZAVController::getLoadUpdateCount(), 99u);
    EXPECT_EQ(ZAVController::getSyncStateLetter(), 'C');
    EXPECT_EQ(ZAVController::getSyncStateFlag(), 1);
    EXPECT_EQ(ZAVController::isCollectPaused(), 1);
    EXPECT_EQ(ZAVController::isPwrModuleActive(), 1);
    EXPECT_EQ(ZAVController::isPwrMenuEnabled(), 1);
    EXPECT_EQ(ZAVController::getAcquiredTicks()[11], 1234u);
    EXPECT_EQ(ZAVController::getEcuReprogramStatus(), &block->ecuReprogram);
}
