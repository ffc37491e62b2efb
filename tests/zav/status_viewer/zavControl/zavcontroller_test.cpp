/*
 * Tests the viewer-side ZAVController against the shared status block. Each test gets the block
 * from openSharedMemory, writes fields into it directly, and checks what the controller's static
 * accessors report, including rounding, thresholds, index ranges and clearing rules. SetUp makes a
 * new controller and resets the battery ring before every test, so battery results do not depend
 * on earlier samples. The last two tests cover ZAVController::Snapshot: a Snapshot pins one state
 * of the block for the thread that took it, and a running engine thread must never leave a reader
 * with a half-written value.
 */
#include "zavControl/zavcontroller.h"
#include "common/app_state.h"
#include "engine/core/sys_values.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

class ZAVControllerTest : public ::testing::Test {
protected:
    // openSharedMemory must succeed before the controller is made. resetBatteryRing clears samples
    // left by earlier tests; without it, the averaged battery levels would depend on test order.
    void SetUp() override
    {
        block = openSharedMemory();
        ASSERT_NE(block, nullptr);
        controller = std::make_unique<ZAVController>();
        ZAVController::resetBatteryRing();
    }

    // This is the memory the controller reads. Writes made through this pointer are seen by its
    // static getters, and InitialStateAfterStartUp checks that getStatusBlock returns the same
    // address.
    SHARED_STATUS_s* block = nullptr;
    std::unique_ptr<ZAVController> controller;
};

TEST_F(ZAVControllerTest, InitialStateAfterStartUp)
{
    // A new controller is the singleton. Power input starts at 0xFFFF, so all three power bits
    // read on, and no PC reprogram file id is pending (-1).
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
    // Only the low three bits count: bit 0 is ACC, bit 1 is IGN1 and bit 2 is IGN2. 0xFFF8 sets
    // every other bit, and all three still read off.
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
    // The voltage is cut to one decimal, not rounded: 12.38 shows 12.3, 13.99 shows 13.9 and 0.05
    // shows 0.0.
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
    // Each pair brackets one threshold from both sides. An average of 3473 or more gives 75, 3346
    // to 3472 gives 50, 3265 to 3345 gives 25, 3225 to 3264 gives 15, 3127 to 3224 gives 10, and
    // anything lower, down to 1, gives 5.
    const Case cases[] = {{5000, 75}, {3473, 75}, {3472, 50}, {3346, 50}, {3345, 25}, {3265, 25},
                          {3264, 15}, {3225, 15}, {3224, 10}, {3127, 10}, {3126, 5},  {1, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(ZAVController::batteryLevelForAverage(c.average), c.level) << c.average;
}

TEST_F(ZAVControllerTest, BatteryRingAveragesTenSamples)
{
    // A zero reading is not taken as a sample: the level is 0 and the ring keeps what it held.
    block->backupBatteryReading = 0;
    EXPECT_EQ(ZAVController::getBackupBatteryLevel(), 0);  // no sample, ring untouched

    // The first nonzero reading after a reset fills all ten slots, so the average is 3400 straight
    // away.
    block->backupBatteryReading = 3400;
    EXPECT_EQ(ZAVController::getBackupBatteryLevel(), 50);  // fills all ten at once

    block->backupBatteryReading = 3000;  // average (9*3400+3000)/10 = 3360
    EXPECT_EQ(ZAVController::getBackupBatteryLevel(), 50);
    EXPECT_EQ(ZAVController::getBackupBatteryLevel(), 25);  // 3320
    // Each getBackupBatteryLevel call pushes one sample. Two calls replaced two slots; these seven
    // and the next checked call replace the other eight, so every slot holds 3000, which is below
    // 3127 and gives level 5.
    for (int i = 0; i < 7; ++i)
        ZAVController::getBackupBatteryLevel();
    EXPECT_EQ(ZAVController::getBackupBatteryLevel(), 5);  // ring holds only 3000 now

    // A zero reading gives 0 again, whatever the ring holds.
    block->backupBatteryReading = 0;
    EXPECT_EQ(ZAVController::getBackupBatteryLevel(), 0);
}

TEST_F(ZAVControllerTest, VersionDateText)
{
    struct Case {
        uint32_t packed;
        const char* text;
    };
    // Bits 0 to 4 hold the day, bits 5 to 8 the month, and bits 9 to 10 a year offset added to the
    // year shown for zero. Bits from 11 up are masked off, as the last case shows.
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
    // Names are looked up for indexes 0 to 11. An index past either end gives an empty string.
    EXPECT_EQ(ZAVController::getStateName(9), QStringLiteral("Complete"));
    EXPECT_EQ(ZAVController::getStateName(0), QStringLiteral("None"));
    EXPECT_EQ(ZAVController::getStateName(11), QStringLiteral("Response"));
    EXPECT_TRUE(ZAVController::getStateName(12).isEmpty());
    EXPECT_TRUE(ZAVController::getStateName(-1).isEmpty());
}

TEST_F(ZAVControllerTest, MeasurementApplicationStatesAreSignedBytes)
{
    // The application state fields are signed bytes, so -1 and -2 read back as negative numbers.
    block->ccpRunning = 1;
    block->ccpState = APP_STATE_ACQUISITION;
    block->j1979State = -1;
    block->diagRunning = -2;
    std::memcpy(block->diagMessage, "0123456789012345678901234567890123456789", 40);
    EXPECT_EQ(ZAVController::isCcpRunning(), 1);
    EXPECT_EQ(ZAVController::getCcpState(), 3);
    EXPECT_EQ(ZAVController::getJ1979State(), -1);
    EXPECT_EQ(ZAVController::isDiagRunning(), -2);
    // Forty characters fill the field without a terminator: the text ends at the field.
    EXPECT_EQ(ZAVController::getDiagStateText(), QStringLiteral("0123456789012345678901234567890123456789"));
    EXPECT_TRUE(ZAVController::getCcpStateText().isEmpty());
}

TEST_F(ZAVControllerTest, InspectionFlagsOnlyForItemsOneToThirtyEight)
{
    // The return value follows the requested value whether or not a flag was written. Index 0, 39
    // and -1 fall outside 1 to 38, so every flag stays 0.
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

    // Any nonzero byte reads as set, not only 1.
    block->eventFlags[5] = 7;
    EXPECT_TRUE(ZAVController::getInspectionFlag(5));
}

TEST_F(ZAVControllerTest, ExtensionModuleSlots)
{
    block->extModules[1].id = 77;
    block->extModules[1].type = 2;
    // Slot 0, never written here, reads -1, and so does slot 4, which is past the table.
    // getExtModuleInfo returns a byte-for-byte copy of a slot, or nothing for an index out of
    // range.
    EXPECT_EQ(ZAVController::getExtModuleType(0), -1);
    EXPECT_EQ(ZAVController::getExtModuleType(1), 2);
    EXPECT_EQ(ZAVController::getExtModuleType(4), -1);
    const std::optional<EXT_MODULE_INFO_s> slot = ZAVController::getExtModuleInfo(1);
    ASSERT_TRUE(slot);
    EXPECT_EQ(std::memcmp(&*slot, &block->extModules[1], sizeof *slot), 0);
    EXPECT_FALSE(ZAVController::getExtModuleInfo(4));
    EXPECT_FALSE(ZAVController::getExtModuleInfo(-1));
}

TEST_F(ZAVControllerTest, CcpChannelFlags)
{
    // Each listed channel from 0 to 5 sets its flag, so 0, 3 and 5 are set. 9 and -1 are dropped,
    // and nothing is written past the six flags. An empty list clears all six.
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
    // Each request is raised in the block and then cleared through the viewer: the OTA request
    // goes to 0, the PC file id to -1, and the shutdown and policy flags take the value passed.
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
    // The load table is indexed by group and then by entry; each entry holds current, average and
    // consumption. Indexes out of range, such as (3, 0) and (0, 100), read 0.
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
    // Index 20 is the last load config slot and 21 is ignored. The count is clamped to 21, so 1000
    // stores 21. Writing a config does not switch the power modules on.
    ZAVController::setPwrLoadConfig(20, 0xBEEF, 3);
    ZAVController::setPwrLoadConfig(21, 1, 1);  // outside the table: ignored
    ZAVController::setPwrLoadConfigCount(5);
    EXPECT_EQ(+block->loadConfig[20].loadId, 0xBEEF);
    EXPECT_EQ(block->loadConfig[20].cycle, 3);
    EXPECT_EQ(block->pwrModulesActive, 0);
    EXPECT_EQ(+block->loadConfigCount, 5u);
    ZAVController::setPwrLoadConfigCount(1000);
    EXPECT_EQ(+block->loadConfigCount, 21u);

    // Arguments run index, channel, message id, length, start bit, bit size, byte order, factor,
    // offset, valid. Index 4 is past the four definitions, so the call changes nothing.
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
    // Each getter returns its field unchanged; getPcSyncState reports the sync icon frame. The ECU
    // reprogram status comes back as a byte-for-byte copy.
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
    const ECU_REPROG_STATUS_s ecu = ZAVController::getEcuReprogramStatus();
    EXPECT_EQ(std::memcmp(&ecu, &block->ecuReprogram, sizeof ecu), 0);
}

TEST_F(ZAVControllerTest, ChannelFiguresAndEcuProgressAreCopies)
{
    block->channelBytes[18] = 5ull << 33;
    block->busLoad[3] = 456;
    // Channel 18 and bus load 3 are in range; channel 19 and bus load -1 read zero.
    EXPECT_EQ(ZAVController::getChannelBytes(18), 5ull << 33);
    EXPECT_EQ(ZAVController::getBusLoad(3), 456);
    EXPECT_EQ(ZAVController::getChannelBytes(19), 0u);
    EXPECT_EQ(ZAVController::getBusLoad(-1), 0);

    block->ecuReprogram.state = APP_STATE_COMPLETE;
    std::strcpy(block->ecuReprogram.message, "done");
    // The returned status is a copy, so it keeps COMPLETE after the setter runs.
    // setEcuReprogramState changes only the block's state and leaves its message.
    const ECU_REPROG_STATUS_s before = ZAVController::getEcuReprogramStatus();
    ZAVController::setEcuReprogramState(APP_STATE_NONE);
    EXPECT_EQ(before.state, uint32_t{APP_STATE_COMPLETE});
    EXPECT_EQ(uint32_t{block->ecuReprogram.state}, uint32_t{APP_STATE_NONE});
    EXPECT_STREQ(block->ecuReprogram.message, "done");
}

// A snapshot holds one state of the block for the thread that took it; the
// setters write the block and the snapshot; an inner snapshot is the outer one.
TEST_F(ZAVControllerTest, SnapshotPinsOneStateForItsThread)
{
    block->gpsSatellites = 4;
    {
        const ZAVController::Snapshot tick;
        block->gpsSatellites = 9;  // a change after the snapshot was taken
        EXPECT_EQ(ZAVController::getGpsSatelliteCount(), 4);
        {
            const ZAVController::Snapshot inner;
            EXPECT_EQ(ZAVController::getGpsSatelliteCount(), 4);
        }
        EXPECT_EQ(ZAVController::getGpsSatelliteCount(), 4);  // the inner one did not unpin it

        std::uint8_t seenElsewhere = 0;
        // The new thread holds no snapshot, so it reads the live value 9.
        std::thread([&] { seenElsewhere = ZAVController::getGpsSatelliteCount(); }).join();
        EXPECT_EQ(seenElsewhere, 9);  // other threads read the block

        // A block change made after the snapshot is not seen, so the read gives 0. The setter's
        // write still reaches the block, and a value set during the tick reads back from the
        // snapshot too.
        block->shutdownRequest = 1;
        EXPECT_EQ(ZAVController::getShutdownRequest(), 0);
        ZAVController::setShutdownRequest(0);
        ZAVController::setPolicyUpdated(1);
        EXPECT_EQ(ZAVController::isPolicyUpdated(), 1);  // its own write, read back in the same tick
        EXPECT_EQ(block->policyUpdated, 1);
    }
    // Once the outer snapshot is destroyed, reads go to the live block again.
    EXPECT_EQ(ZAVController::getGpsSatelliteCount(), 9);
    EXPECT_EQ(block->shutdownRequest, 0);
}

// The engine's tasks write the block through the system values while the
// display tick reads it: every state a tick sees is one the engine wrote
// whole (a state with its own message text, an 8-byte time with all its
// bytes from one write).
TEST_F(ZAVControllerTest, DisplayTicksSeeWholeEngineWrites)
{
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    // The engine thread writes the CCP state together with its text, and then a GPS time, through
    // mhSys_setValue. written counts finished rounds, so the reader starts only after at least one
    // round.
    std::thread engine([&] {
        char text[kAppMessageBytes + 1];
        for (int n = 0; !stop.load(); ++n) {
            // States cycle through 0 to 11, the range that has names.
            const int state = n % 12;
            std::snprintf(text, sizeof text, "state %d, write %d", state, n);
            mhSys_setValue(SYSVAL_CCP_STATE, state, reinterpret_cast<SysValue>(text));
            // All eight bytes the same: a value put together from two writes shows.
            const std::uint64_t time = 0x0101010101010101ull * std::uint64_t(n % 255 + 1);
            mhSys_setValue(SYSVAL_GPS_TIME, 0, reinterpret_cast<SysValue>(&time));
            written.store(n + 1);
        }
    });
    while (written.load() == 0)
        std::this_thread::yield();

    int mismatches = 0;
    int ticks = 0;
    // Every tick takes a snapshot and checks three things: the text starts with its own state
    // number, the time is a multiple of 0x0101010101010101 (all bytes equal), and a second read of
    // the state agrees with the first.
    for (; ticks < 20000; ++ticks) {
        const ZAVController::Snapshot tick;
        const int state = ZAVController::getCcpState();
        const QString text = ZAVController::getCcpStateText();
        if (!text.startsWith(QStringLiteral("state %1,").arg(state)))
            ++mismatches;
        const std::uint64_t time = ZAVController::getGpsTime();
        if (time % 0x0101010101010101ull != 0)
            ++mismatches;
        if (ZAVController::getCcpState() != state)  // the tick reads one state
            ++mismatches;
    }
    stop.store(true);
    engine.join();
    EXPECT_EQ(mismatches, 0) << "in " << ticks << " ticks against " << written.load() << " engine writes";
}
