// System values: the status-block mapping, bounds checks and the files behind
// some ids.

#include "engine_test_support.h"
#include "common/storage_mode.h"
#include "engine/can/can_hub.h"

#include <cstring>

using namespace zav::test;

// Tests read the mapped status block through m_status and its fields through FIELD, both from the
// shared fixture.
class SysValues : public EngineTest {};

namespace {

// Offset of the first byte that differs between two status blocks, or -1.
int firstChange(const uint8_t* before, const uint8_t* after, int from = 0)
{
    // The scan starts at from and stops at kStatusBlockBytes. Calling it with from set to the
    // field's end checks that no byte after the field changed.
    for (int i = from; i < static_cast<int>(kStatusBlockBytes); ++i)
        if (before[i] != after[i])
            return i;
    return -1;
}

}  // namespace

// Each case writes one value and snapshots the block first. The first changed byte must lie in
// [offset, offset + width), and nothing after the field may change. Any change before the offset
// would be found first and fail the EXPECT_GE.
TEST_F(SysValues, PlainWritesLandAtTheirStatusBlockOffsets)
{
    struct Case {
        int id;
        int index;
        SysValue value;
        // Indexed fields are counted from a base. For example, SYSVAL_CHANNEL_BYTES index 18 with
        // 8-byte entries is at 8 * 18 = 144, and SYSVAL_BUS_LOAD index 18 with 2-byte entries is
        // at 152 + 36 = 188.
        int offset;  // byte expected to change first
        int width;   // bytes of the field
    };
    // More traced offsets: SYSVAL_EVENT_FLAG index 38 is at 1420 + 38, one byte per flag, and
    // SYSVAL_BASE_ACQUIRED_TICK index 11 is at 194 + 11 * 4. SYSVAL_DATA_COUNT index 1 is at 276
    // and index 2 at 292, 16 bytes apart. The value 0x107 goes to a one-byte field, so only one
    // byte may change.
    const Case cases[] = {
        {SYSVAL_EVENT_FLAG, 38, 5, 1420 + 38, 1},  {SYSVAL_VERSION_DATE, 0, 0x01020304, 501, 4},
        {SYSVAL_IGNITION_STATE, 0, 0x1F, 250, 2},  {SYSVAL_GPS_SATELLITES, 0, 0x107, 255, 1},
        {SYSVAL_SHUTDOWN_REQUEST, 0, 1, 309, 1},   {SYSVAL_APP_RUN, 3, 1, 353, 1},
        {SYSVAL_CHANNEL_BYTES, 18, 77, 8 * 18, 8}, {SYSVAL_BUS_LOAD, 18, 500, 152 + 36, 2},
        {SYSVAL_CHANGE_COUNTER, 3, 9, 190, 4},     {SYSVAL_POLICY_SERVER, 1, 5553, 499, 2},
        {SYSVAL_DATA_COUNT, 1, 3, 276, 4},         {SYSVAL_DATA_COUNT, 2, 3, 292, 4},
        {SYSVAL_GPS_CONNECTED, 0, 1, 259, 1},      {SYSVAL_SAVE_COUNT, 1, 2, 288, 4},
        {SYSVAL_AUX_FLAG1, 0, 1, 257, 1},          {SYSVAL_AUX_FLAG2, 0, 1, 258, 1},
        {SYSVAL_ENGINE_PID, 0, 4242, 296, 4},      {SYSVAL_BASE_ACQUIRED_TICK, 11, 99, 194 + 44, 4},
        {SYSVAL_INDICATOR_STATE, 0, 3, 300, 1},    {SYSVAL_OTA_UPDATE_REQUEST, 0, 2, 301, 4},
        {SYSVAL_PC_ECU_FILE_ID, 0, 7, 305, 2},     {SYSVAL_SYNC_STATE, 0, 1, 308, 1},
        {SYSVAL_SYNC_STATE, 1, 'S', 307, 1},       {SYSVAL_GENERATOR_VALUES, 3, 77, 1471, 4},
        {SYSVAL_BATTERY_VALUES, 4, 77, 1491, 4},   {SYSVAL_KIVO_FLAG1, 0, 1, 6538, 1},
        {SYSVAL_KIVO_FLAG2, 0, 1, 6539, 1},        {SYSVAL_POLICY_UPDATE, 0, 0, 310, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The block is opened again for each case, and the snapshot is taken right after it, so
        // each comparison covers only this case's write.
        openSharedMemory();
        uint8_t before[kStatusBlockBytes];
        std::memcpy(before, m_status, sizeof before);
        EXPECT_EQ(mhSys_setValue(c.id, c.index, c.value), 1);
        const auto* after = reinterpret_cast<const uint8_t*>(m_status);
        const int changed = firstChange(before, after);
        EXPECT_GE(changed, c.offset);
        EXPECT_LT(changed, c.offset + c.width);
        EXPECT_EQ(firstChange(before, after, c.offset + c.width), -1);
    }
}

// For these ids the value is a pointer, and the setter copies the data it points to. Writing
// SYSVAL_VOLTAGE with 0 (a null pointer) leaves the old 12.5 in place. SYSVAL_POWER_VALUES_C
// returns 0 for a null pointer and 1 for a real one.
TEST_F(SysValues, PointedValuesAreCopied)
{
    const double volts = 12.5;
    mhSys_setValue(SYSVAL_VOLTAGE, 0, reinterpret_cast<SysValue>(&volts));
    EXPECT_DOUBLE_EQ(FIELD(m_status->bPlusVoltage), 12.5);
    mhSys_setValue(SYSVAL_VOLTAGE, 0, 0);
    EXPECT_DOUBLE_EQ(FIELD(m_status->bPlusVoltage), 12.5);
    const uint64_t gps = 0x1122334455667788ull;
    mhSys_setValue(SYSVAL_GPS_TIME, 0, reinterpret_cast<SysValue>(&gps));
    EXPECT_EQ(FIELD(m_status->gpsTime), gps);
    const float f = 3.5f;
    // Indexes 0 to 2 all get 3.5, so generator.accumulated reads 3.5 whichever of them it is.
    for (int i = 0; i < 3; ++i)
        mhSys_setValue(SYSVAL_GENERATOR_VALUES, i, reinterpret_cast<SysValue>(&f));
    EXPECT_FLOAT_EQ(FIELD(m_status->generator.accumulated), 3.5f);
    mhSys_setValue(SYSVAL_BATTERY_VALUES, 2, reinterpret_cast<SysValue>(&f));
    EXPECT_FLOAT_EQ(FIELD(m_status->battery.stateOfCharge), 3.5f);
    EXPECT_EQ(mhSys_setValue(SYSVAL_POWER_VALUES_C, 5, 0), 0);
    EXPECT_EQ(mhSys_setValue(SYSVAL_POWER_VALUES_C, 5, reinterpret_cast<SysValue>(&f)), 1);
    EXPECT_FLOAT_EQ(FIELD(m_status->powerValues[5]), 3.5f);
    // Bits 16 and up become backupBatteryState (5). From the low part, 0x1ABC is stored as 0xABC,
    // so the 0x1000 bit is not kept.
    mhSys_setValue(SYSVAL_BATTERY_LEVEL, 0, (5 << 16) | 0x1ABC);
    EXPECT_EQ(FIELD(m_status->backupBatteryState), 5);
    EXPECT_EQ(FIELD(m_status->backupBatteryReading), 0xABC);
}

// The index packs the module in its upper 16 bits and the load in its lower 16 bits, so (2 << 16)
// | 99 reaches loadValues[2][99].
TEST_F(SysValues, PowerLoadIndexesAreBoundsChecked)
{
    const float current = 1.25f;
    const double consumed = 9.5;
    mhSys_setValue(SYSVAL_POWER_LOAD_VALUE, (2 << 16) | 99, reinterpret_cast<SysValue>(&current));
    EXPECT_FLOAT_EQ(FIELD(m_status->loadValues[2][99].currentA), 1.25f);
    mhSys_setValue(SYSVAL_POWER_LOAD_VALUE3, (1 << 16) | 3, reinterpret_cast<SysValue>(&consumed));
    EXPECT_DOUBLE_EQ(FIELD(m_status->loadValues[1][3].consumedAh), 9.5);
    // The read returns a pointer into the block. For module 1, load 3, it is 1519 + 1 * 1600 + 3 *
    // 16 + 4. That matches 100 loads of 16 bytes per module, with the average 4 bytes into an
    // entry.
    const auto* average = reinterpret_cast<const uint8_t*>(mhSys_getValue(SYSVAL_POWER_LOAD_VALUE2, (1 << 16) | 3));
    EXPECT_EQ(average, reinterpret_cast<const uint8_t*>(m_status) + 1519 + 1600 + 48 + 4);

    uint8_t before[kStatusBlockBytes];
    std::memcpy(before, m_status, sizeof before);
    // Module 3, load 100, both halves at their largest, and -1 all fall outside. The writes must
    // change no byte, and the read must return 0.
    for (int index : {(3 << 16) | 0, (0 << 16) | 100, (0x7FFF << 16) | 0xFFFF, -1}) {
        mhSys_setValue(SYSVAL_POWER_LOAD_VALUE, index, reinterpret_cast<SysValue>(&current));
        mhSys_setValue(SYSVAL_POWER_LOAD_VALUE3, index, reinterpret_cast<SysValue>(&consumed));
        EXPECT_EQ(mhSys_getValue(SYSVAL_POWER_LOAD_VALUE2, index), 0);
    }
    EXPECT_EQ(std::memcmp(before, m_status, sizeof before), 0);
    // SYSVAL_POWER_LOAD_CONFIG index 20 gives a non-zero result and index 21 gives 0.
    // SYSVAL_PWR_SIGNAL_DEF gives 0 for index 4 and for -1.
    EXPECT_EQ(mhSys_getValue(SYSVAL_POWER_LOAD_CONFIG, 21), 0);
    EXPECT_NE(mhSys_getValue(SYSVAL_POWER_LOAD_CONFIG, 20), 0);
    EXPECT_EQ(mhSys_getValue(SYSVAL_PWR_SIGNAL_DEF, 4), 0);
    EXPECT_EQ(mhSys_getValue(SYSVAL_PWR_SIGNAL_DEF, -1), 0);
}

// The demo power module reports what its frames carry: the present current
// of each load, the mean of all frames since the measurement began and the
// charge drawn.
TEST_F(SysValues, DemoPowerModuleReportsItsLoads)
{
    // The measurement is started before the first of ten frames. Each frame carries 4 bytes of
    // milliamps per load, and current must match the latest frame. The average is the sum over 10,
    // and the charge is the sum times 0.1 s over 3600. For example, a steady 2 A over ten frames
    // gives 2 * 10 * 0.1 / 3600 ≈ 0.00056 Ah.
    DemoPowerLoads loads;
    CanSim_measurePowerLoads(loads, true);
    double sum[kDemoPowerLoads] = {};
    uint8_t frame[kPowerFrameBytes];
    for (int64_t n = 0; n < 10; ++n) {
        CanSim_publishPowerLoads(n, loads);
        CanSim_powerFrame(n, frame);
        for (int i = 0; i < kDemoPowerLoads; ++i) {
            uint32_t milliamps = 0;
            std::memcpy(&milliamps, frame + 4 * i, 4);  // little-endian host
            sum[i] += milliamps / 1000.0;
            EXPECT_NEAR(FIELD(m_status->loadValues[kDemoPowerModule][i].currentA), milliamps / 1000.0, 0.001) << i;
        }
    }
    for (int i = 0; i < kDemoPowerLoads; ++i) {
        EXPECT_NEAR(FIELD(m_status->loadValues[kDemoPowerModule][i].averageA), sum[i] / 10, 0.001) << i;
        EXPECT_NEAR(FIELD(m_status->loadValues[kDemoPowerModule][i].consumedAh), sum[i] * 0.1 / 3600, 1e-6) << i;
    }
    EXPECT_EQ(kDemoPowerModule, 0);  // message 0x1001 belongs to the first module
    // The supply voltage stays strictly between 13 and 14.5 V at each frame number sampled here.
    for (int64_t n : {0, 63, 100, 500}) {
        EXPECT_GT(CanSim_supplyVoltage(n), 13.0) << n;
        EXPECT_LT(CanSim_supplyVoltage(n), 14.5) << n;
    }
    // The slot after the last demo load is never written and stays zero.
    EXPECT_EQ(FIELD(m_status->loadValues[kDemoPowerModule][kDemoPowerLoads].currentA), 0.0f);
    // Beside its loads the module measures the battery and the generator,
    // both at the supply voltage of its last frame, so the power page has a
    // voltage to turn amperes into watts.
    const float volts = static_cast<float>(CanSim_supplyVoltage(9));
    EXPECT_FLOAT_EQ(FIELD(m_status->battery.voltage), volts);
    EXPECT_FLOAT_EQ(FIELD(m_status->battery.stateOfCharge), kDemoBatterySoc);
    EXPECT_FLOAT_EQ(FIELD(m_status->generator.voltage), volts);
}

// The mean and the charge belong to the measurement the power page runs:
// nothing before its START, from zero at every START, held after its STOP,
// while the present current always follows the frames.
TEST_F(SysValues, DemoPowerModuleMeasuresFromStartToStop)
{
    // A reference into the status block for the module's second load, whose milliamps sit 4 bytes
    // into each frame.
    const auto& load = m_status->loadValues[kDemoPowerModule][1];
    const auto amps = [](int64_t frame) {
        uint8_t bytes[kPowerFrameBytes];
        CanSim_powerFrame(frame, bytes);
        uint32_t milliamps = 0;
        std::memcpy(&milliamps, bytes + 4, 4);
        return milliamps / 1000.0;
    };
    DemoPowerLoads loads;
    int64_t frame = 0;
    // Before START, current follows every frame but the average and the charge stay zero.
    for (; frame < 20; ++frame)  // the page not started yet
        CanSim_publishPowerLoads(frame, loads);
    EXPECT_NEAR(FIELD(load.currentA), amps(19), 0.001);
    EXPECT_EQ(FIELD(load.averageA), 0.0f);
    EXPECT_EQ(FIELD(load.consumedAh), 0.0);

    // After START, only frames 20 to 29 count, so the average is their sum over 10, and frames 0
    // to 19 are left out.
    CanSim_measurePowerLoads(loads, true);
    double sum = 0;
    for (; frame < 30; ++frame) {
        CanSim_publishPowerLoads(frame, loads);
        sum += amps(frame);
    }
    EXPECT_NEAR(FIELD(load.averageA), sum / 10, 0.001);
    EXPECT_NEAR(FIELD(load.consumedAh), sum * 0.1 / 3600, 1e-6);

    // After STOP, frames 30 to 44 still update current, but the average and the charge keep the
    // values held at STOP.
    CanSim_measurePowerLoads(loads, false);
    const float heldAverage = FIELD(load.averageA);
    const double heldCharge = FIELD(load.consumedAh);
    for (; frame < 45; ++frame)
        CanSim_publishPowerLoads(frame, loads);
    EXPECT_NEAR(FIELD(load.currentA), amps(44), 0.001);
    EXPECT_EQ(FIELD(load.averageA), heldAverage);
    EXPECT_EQ(FIELD(load.consumedAh), heldCharge);

    // One frame after a new START makes the average equal that frame's amperes and the charge amps
    // * 0.1 / 3600. Nothing from the earlier run remains.
    CanSim_measurePowerLoads(loads, true);  // the next START begins again
    CanSim_publishPowerLoads(frame, loads);
    EXPECT_NEAR(FIELD(load.averageA), amps(frame), 0.001);
    EXPECT_NEAR(FIELD(load.consumedAh), amps(frame) * 0.1 / 3600, 1e-7);
}

// Each write is one past its last valid index, or -1. SYSVAL_CHANNEL_BYTES index 18 and
// SYSVAL_EVENT_FLAG index 38 are written in the first test, but 19 and 39 here change nothing.
// Only the SYSVAL_BASE_ACQUIRED_TICK refusal is checked in the log.
TEST_F(SysValues, OutOfRangeIndexesChangeNothing)
{
    uint8_t before[kStatusBlockBytes];
    std::memcpy(before, m_status, sizeof before);
    mhSys_setValue(SYSVAL_CHANNEL_BYTES, 19, 5);
    mhSys_setValue(SYSVAL_CHANNEL_BYTES, -1, 5);
    mhSys_setValue(SYSVAL_BUS_LOAD, 19, 5);
    mhSys_setValue(SYSVAL_EVENT_FLAG, 39, 1);
    mhSys_setValue(SYSVAL_EVENT_FLAG, -1, 1);
    mhSys_setValue(SYSVAL_BASE_ACQUIRED_TICK, 12, 1);
    // A real pointer is passed so that only the index check can stop the copy.
    mhSys_setValue(SYSVAL_POWER_VALUES_C, 6, reinterpret_cast<SysValue>(&before));
    EXPECT_EQ(std::memcmp(before, m_status, sizeof before), 0);
    EXPECT_TRUE(logged("SYSVAL_BASE_ACQUIRED_TICK : wrong index - 12"));
}

// Each of these ids returns 1 even though it logs one "invalid enSysVal" line, so a caller cannot
// tell them from a success. The second set is taken without a log line. SYSVAL_POLICY logs
// "invalid nIndex" for index 4 and for index 13.
TEST_F(SysValues, InvalidIdsAreLoggedAndRefusedQuietlyForTheAcceptedOnes)
{
    for (int id : {1000, 1027, 1034, 1044, 1053, 1054, 1055, 99, 1058})
        EXPECT_EQ(mhSys_setValue(id, 0, 1), 1);
    EXPECT_EQ(logCount("invalid enSysVal"), 9);
    clearLog();
    for (int id : {1001, 1015, 1017, 1019})
        mhSys_setValue(id, 0, 1);
    EXPECT_EQ(logCount("invalid enSysVal"), 0);
    mhSys_setValue(SYSVAL_POLICY, 4, 1);
    mhSys_setValue(SYSVAL_POLICY, 13, 1);
    EXPECT_EQ(logCount("invalid nIndex"), 2);
}

// For SYSVAL_CCP_STATE the index is the state and the value is the text pointer, and a null text
// clears the message. A 45-character diag text keeps 40 characters and writes nothing past the
// field. A 600-character ECU log text keeps 511 characters and ends with a terminator.
TEST_F(SysValues, TextsAreCutToTheirFields)
{
    mhSys_setValue(SYSVAL_CCP_STATE, 4, 0);
    EXPECT_EQ(FIELD(m_status->ccpState), 4);
    EXPECT_EQ(FIELD(m_status->ccpMessage[0]), 0);
    const std::string forty(45, 'x');
    mhSys_setValue(SYSVAL_DIAG_STATE, 3, reinterpret_cast<SysValue>(forty.c_str()));
    EXPECT_EQ(std::string(m_status->diagMessage, 40), std::string(40, 'x'));
    EXPECT_EQ(FIELD(m_status->reserved1[0]), 0);  // nothing past the field
    mhSys_setValue(SYSVAL_POLICY_SERVER, 0, reinterpret_cast<SysValue>("10.0.0.1"));
    EXPECT_STREQ(m_status->policyServerAddress, "10.0.0.1");
    mhSys_setValue(SYSVAL_POLICY_SERVER, 0, 0);
    EXPECT_EQ(FIELD(m_status->policyServerAddress[0]), 0);
    const std::string long600(600, 'm');
    mhSys_setValue(SYSVAL_ECU_LOG, 3, reinterpret_cast<SysValue>(long600.c_str()));
    EXPECT_EQ(std::strlen(m_status->ecuReprogram.message), 511u);
}

// Only the low four bits of 0x1F are stored (0xF). A read with index n gives bit n: for 0x2, index
// 1 reads 1, and indexes 0 and 3 read 0.
TEST_F(SysValues, IgnitionBitsAndCollectPause)
{
    mhSys_setValue(SYSVAL_IGNITION_STATE, 0, 0x1F);
    EXPECT_EQ(FIELD(m_status->powerInputs), 0xF);
    mhSys_setValue(SYSVAL_IGNITION_STATE, 0, 0x2);
    EXPECT_EQ(mhSys_getValue(SYSVAL_IGNITION_STATE, 1), 1);
    EXPECT_EQ(mhSys_getValue(SYSVAL_IGNITION_STATE, 0), 0);
    EXPECT_EQ(mhSys_getValue(SYSVAL_IGNITION_STATE, 3), 0);
    mhSys_setValue(SYSVAL_COLLECT_PAUSE, 0, 1);
    EXPECT_TRUE(sysValues_collectPaused());
    EXPECT_EQ(FIELD(m_status->collectPaused), 1);
    EXPECT_TRUE(logged("SYSVAL_COLLECT_PAUSE : True"));
}

// Init reads 41 from rootCount.txt. Each of the two new-session writes adds one, so the file ends
// at 43 and no .tmp file is left beside it. After the sessions, file counters 0 and 7 both read 0.
TEST_F(SysValues, BootCounterIsReadIncrementedAndReplacedAtomically)
{
    writeFile(host("./rootCount.txt"), "41");
    mhSys_initValues();
    EXPECT_EQ(mhSys_getValue(SYSVAL_BOOT_COUNT, 0), 41);
    // No serial number file is in the test root, so init logs the failure and still fills in the
    // default server address and port 5553.
    EXPECT_TRUE(logged("Fail read serialNum"));
    EXPECT_STREQ(m_status->defaultServerAddress, kDefaultServerAddress);
    EXPECT_EQ(FIELD(m_status->defaultServerPort), 5553);
    mhSys_setValue(SYSVAL_FILE_COUNTER, 0, 3);
    mhSys_setValue(SYSVAL_FILE_COUNTER, 1, 4);
    mhSys_setValue(SYSVAL_NEW_SESSION, 0, 1);
    mhSys_setValue(SYSVAL_NEW_SESSION, 0, 1);
    EXPECT_EQ(readFile(host("./rootCount.txt")), "43");
    EXPECT_FALSE(std::filesystem::exists(host("./rootCount.txt.tmp")));
    EXPECT_EQ(mhSys_getValue(SYSVAL_FILE_COUNTER, 0), 0);
    EXPECT_EQ(mhSys_getValue(SYSVAL_FILE_COUNTER, 7), 0);
    EXPECT_EQ(Comp_queueLength(), 3u);
}

// The storage mode and the pulls the viewer told of change in one step and
// are read in one: the mode alone reads as before.
TEST_F(SysValues, StorageModeCountsThePullsTheViewerTellsOf)
{
    // The word keeps the mode in its low byte and the pull count from bit 8 up. Trace: mode 1
    // gives 0x001, a pull gives 0x100, putting the card back gives 0x101, and a second pull gives
    // 0x200. A plain choice of 0 adds no pull, and writing the read-only index is logged and
    // changes nothing.
    const auto word = [] { return mhSys_getValue(SYSVAL_SDCARD_STATE, SDCARD_STATE_WITH_PULLS); };
    mhSys_setValue(SYSVAL_SDCARD_STATE, SDCARD_STATE_MODE, 1);
    EXPECT_EQ(word(), 1);
    mhSys_setValue(SYSVAL_SDCARD_STATE, SDCARD_STATE_MODE, 0 | kStorageModeCardAway << 8);  // a pull
    EXPECT_EQ(mhSys_getValue(SYSVAL_SDCARD_STATE, SDCARD_STATE_MODE), 0);
    EXPECT_EQ(word(), 0x100);
    mhSys_setValue(SYSVAL_SDCARD_STATE, SDCARD_STATE_MODE, 1);                              // put back, on
    mhSys_setValue(SYSVAL_SDCARD_STATE, SDCARD_STATE_MODE, 0 | kStorageModeCardAway << 8);  // a second pull
    mhSys_setValue(SYSVAL_SDCARD_STATE, SDCARD_STATE_MODE, 0);                              // the user's choice
    EXPECT_EQ(word(), 0x200);
    mhSys_setValue(SYSVAL_SDCARD_STATE, SDCARD_STATE_WITH_PULLS, 1);  // read only
    EXPECT_EQ(word(), 0x200);
    EXPECT_TRUE(logged("Error: mhSys_setValue invalid nIndex 1"));
}

// The mode's word is the mode and why: one that is not (an unknown why, bits
// above the two bytes) is refused with one line, and the mode in force and
// the pulls counted stay; the store keeps the mode byte of a sound word.
TEST_F(SysValues, AStorageModeWordThatIsNotAModeAndWhyIsRefused)
{
    const auto word = [] { return mhSys_getValue(SYSVAL_SDCARD_STATE, SDCARD_STATE_WITH_PULLS); };
    struct Case {
        const char* name;
        SysValue value;
        const char* line;  // null: taken
    };
    // Each refused word logs one line and leaves the word as it was. Of the mode bytes tried, only
    // 0 and 1 are taken.
    const Case cases[] = {
        {"an unknown why", 1 | 2 << 8,
         "Error: mhSys_setValue invalid storage mode word 0x201: the mode in force stays"},
        {"a bit above the why", 1 | 1 << 16,
         "Error: mhSys_setValue invalid storage mode word 0x10001: the mode in force stays"},
        {"all bits", -1, "Error: mhSys_setValue invalid storage mode word 0xffffffffffffffff: the mode in force stays"},
        {"a mode past the card", 5, "Error: mhSys_setValue invalid storage mode word 0x5: the mode in force stays"},
        {"the next mode", 2, "Error: mhSys_setValue invalid storage mode word 0x2: the mode in force stays"},
        {"the highest mode byte", 0xFF,
         "Error: mhSys_setValue invalid storage mode word 0xff: the mode in force stays"},
        {"an unknown mode with a known why", 5 | kStorageModeCardAway << 8,
         "Error: mhSys_setValue invalid storage mode word 0x105: the mode in force stays"},
        {"also the card", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from mode 0 with one more pull recorded. The accepted mode 1 then adds
        // exactly 1 to the word, for example 0x100 becomes 0x101, and the pull count does not
        // change.
        mhSys_setValue(SYSVAL_SDCARD_STATE, SDCARD_STATE_MODE, 0 | kStorageModeCardAway << 8);
        const SysValue before = word();
        clearLog();
        mhSys_setValue(SYSVAL_SDCARD_STATE, SDCARD_STATE_MODE, c.value);
        EXPECT_EQ(word(), c.line ? before : before + 1);
        EXPECT_EQ(log(), c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
    }
}

// With no FirstPid.dat in the root, the read returns 0 and logs an error. Writing a 128-byte table
// stores it byte for byte in that file. After sysValues_reset the read loads it from the file, and
// a file shorter than 128 bytes is refused the same way as a missing one.
TEST_F(SysValues, FirstPidTableFile)
{
    EXPECT_EQ(mhSys_getValue(SYSVAL_FIRST_PID, 0), 0);
    EXPECT_TRUE(logged("FirstPid read error"));
    uint8_t table[128];
    for (int i = 0; i < 128; ++i)
        table[i] = static_cast<uint8_t>(i + 1);
    mhSys_setValue(SYSVAL_FIRST_PID, 0, reinterpret_cast<SysValue>(table));
    EXPECT_EQ(readFile(host("./FirstPid.dat")), std::string(reinterpret_cast<char*>(table), 128));
    // A fresh process loads it from the file.
    sysValues_reset();
    const auto* loaded = reinterpret_cast<const uint8_t*>(mhSys_getValue(SYSVAL_FIRST_PID, 0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(std::memcmp(loaded, table, 128), 0);
    // A short file is refused.
    sysValues_reset();
    writeFile(host("./FirstPid.dat"), "short");
    clearLog();
    EXPECT_EQ(mhSys_getValue(SYSVAL_FIRST_PID, 0), 0);
    EXPECT_TRUE(logged("FirstPid read error"));
}

// Index 7 sets the folder and index 8 the menu id, so lines go to folder/12.log. Indexes 5, 2 and
// 6 write the table lines: a rule of 105 dashes, then Complete and Cancel rows. Index 2 also sets
// the state to 9, and index 4 sets it back to 0.
TEST_F(SysValues, EcuLogLines)
{
    const std::string folder = "./ecu";
    std::filesystem::create_directories(host(folder));
    mhSys_setValue(SYSVAL_ECU_LOG, 7, reinterpret_cast<SysValue>(folder.c_str()));
    mhSys_setValue(SYSVAL_ECU_LOG, 8, 12);
    EXPECT_STREQ(reinterpret_cast<const char*>(mhSys_getValue(SYSVAL_ECU_LOG, 7)), "./ecu");
    EXPECT_EQ(mhSys_getValue(SYSVAL_ECU_LOG, 8), 12);
    mhSys_setValue(SYSVAL_ECU_LOG, 5, 0);
    mhSys_setValue(SYSVAL_ECU_LOG, 2, 9);
    mhSys_setValue(SYSVAL_ECU_LOG, 6, 0);
    EXPECT_EQ(FIELD(m_status->ecuReprogram.state), 9u);
    const std::string text = readFile(host("./ecu/12.log"));
    EXPECT_EQ(text.substr(0, 106), std::string(105, '-') + "\n");
    EXPECT_NE(text.find("\t| Complete\t|\t\t|\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\t| Cancel\t|\n"), std::string::npos);
    mhSys_setValue(SYSVAL_ECU_LOG, 4, 0);
    EXPECT_EQ(FIELD(m_status->ecuReprogram.state), 0u);
    // A folder that does not exist is logged, the status is still updated.
    mhSys_setValue(SYSVAL_ECU_LOG, 7, reinterpret_cast<SysValue>("./missing"));
    mhSys_setValue(SYSVAL_ECU_LOG, 0, 100);
    mhSys_setValue(SYSVAL_ECU_LOG, 2, 1);
    EXPECT_EQ(FIELD(m_status->ecuReprogram.totalKB), 100u);
    EXPECT_TRUE(logged("ECU_LOG : can not open file - ./missing/12.log"));
}

namespace {

// Builds one table entry with an 11-character serial, a version filled with 'v', and versionLen
// 60. That is more than the 40 bytes the status table keeps.
EXT_MODULE_INFO_s module(uint32_t id, uint32_t type)
{
    EXT_MODULE_INFO_s m{};
    m.id = id;
    m.type = type;
    m.channelCount = 4;
    std::memcpy(m.sn, "SERIAL00001", 11);
    std::memset(m.version, 'v', sizeof m.version);
    m.versionLen = 60;
    return m;
}

}  // namespace

// The four ids fill slots 0 to 3 in order. Each version is cut to 40 bytes with a zero after it,
// and event flags 22, 28 and 34 are set. Reading the index for id 13 gives 10, while id 0 and an
// id not in the table give 0.
TEST_F(SysValues, ExtensionModuleTable)
{
    for (uint32_t id : {11u, 12u, 13u, 14u}) {
        EXT_MODULE_INFO_s m = module(id, id - 11);
        mhSys_setValue(SYSVAL_EXT_MODULE, 0, reinterpret_cast<SysValue>(&m));
    }
    EXPECT_EQ(FIELD(m_status->extModules[3].id), 14u);
    EXPECT_EQ(FIELD(m_status->extModules[0].versionLen), 40u);
    EXPECT_EQ(FIELD(m_status->extModules[0].version[40]), 0);
    EXPECT_EQ(FIELD(m_status->eventFlags[22]), 1);
    EXPECT_EQ(FIELD(m_status->eventFlags[28]), 1);
    EXPECT_EQ(FIELD(m_status->eventFlags[34]), 1);
    EXPECT_EQ(mhSys_getValue(SYSVAL_EXT_MODULE_INDEX, 13), 10);
    EXPECT_EQ(mhSys_getValue(SYSVAL_EXT_MODULE_INDEX, 0), 0);
    // Full table: another id changes nothing.
    EXT_MODULE_INFO_s other = module(99, 0);
    mhSys_setValue(SYSVAL_EXT_MODULE, 0, reinterpret_cast<SysValue>(&other));
    EXPECT_EQ(mhSys_getValue(SYSVAL_EXT_MODULE_INDEX, 99), 0);
    // DELETE of slot 1 moves slots 2 and 3 up.
    mhSys_setValue(SYSVAL_EXT_MODULE, 1, 12);
    EXPECT_EQ(FIELD(m_status->extModules[1].id), 13u);
    EXPECT_EQ(FIELD(m_status->extModules[2].id), 14u);
    EXPECT_EQ(FIELD(m_status->extModules[3].id), 0u);
}
