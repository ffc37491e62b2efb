// The demo vehicle's extension modules: they enter the status block's module
// table, report moving channel values over the live view in the frames the
// viewer reads, and leave the table when the traffic stops.

#include "engine_test_support.h"
#include "engine/can/demo_ext_modules.h"
#include "engine/core/platform_layer.h"

#include <cstdlib>
#include <set>

using namespace zav::test;

class DemoExtModules : public EngineTest {};

TEST_F(DemoExtModules, AttachFillsTheModuleTableAndDetachEmptiesIt)
{
    DemoExtModules_attach();
    struct Case {
        int slot;
        uint32_t id;
        uint32_t type;
        const char* serial;
    };
    const Case cases[] = {{0, kDemoThermoModuleId, EXT_MODULE_THERMOCOUPLE, kDemoThermoSerial},
                          {1, kDemoAnalogModuleId, EXT_MODULE_ANALOG, kDemoAnalogSerial}};
    for (const Case& c : cases) {
        const EXT_MODULE_INFO_s slot = m_status->extModules[c.slot];
        EXPECT_EQ(slot.id, c.id);
        EXPECT_EQ(slot.type, c.type);
        EXPECT_EQ(std::string(slot.sn, sizeof slot.sn), c.serial);
        EXPECT_EQ(slot.channelCount, uint32_t(kDemoExtChannels));
        EXPECT_STREQ(slot.version, "1.2.0");
    }
    EXPECT_EQ(FIELD(m_status->extModules[2].id), 0u);
    DemoExtModules_attach();  // twice: the same two slots
    EXPECT_EQ(FIELD(m_status->extModules[2].id), 0u);
    DemoExtModules_detach();
    EXPECT_EQ(FIELD(m_status->extModules[0].id), 0u);
    EXPECT_EQ(FIELD(m_status->extModules[1].id), 0u);
}

TEST_F(DemoExtModules, ReportsCarryUnitsAndMovingValuesInTheLiveViewFrame)
{
    struct Case {
        uint32_t id;
        const char* unit;
        float low;
        float high;
    };
    const Case cases[] = {{kDemoThermoModuleId, "degC", 20.0f, 100.0f}, {kDemoAnalogModuleId, "V", 0.0f, 5.0f}};
    for (const Case& c : cases) {
        std::set<float> seen;
        for (int64_t step = 0; step < 60; step += kDemoExtReportSteps) {
            const auto entries = DemoExtModules_report(c.id, step);
            ASSERT_EQ(entries.size(), size_t(kDemoExtChannels));
            for (int i = 0; i < kDemoExtChannels; ++i) {
                EXPECT_EQ(entries[i].channel, i + 1);
                char unit[5] = {};
                for (int b = 0; b < 4; ++b)
                    unit[b] = char(entries[i].firstWord >> (8 * b));
                EXPECT_STREQ(unit, c.unit);
                EXPECT_GT(entries[i].value, c.low);
                EXPECT_LT(entries[i].value, c.high);
            }
            seen.insert(entries[0].value);
        }
        EXPECT_GT(seen.size(), 5u) << "values move";
    }
    EXPECT_TRUE(DemoExtModules_report(0x9999, 0).empty());

    // A step posts one type-8 payload per module, as the viewer decodes it.
    visual_clearQueue();
    DemoExtModules_step(1);  // not a report step
    EXPECT_EQ(visual_queueLength(), 0u);
    DemoExtModules_step(kDemoExtReportSteps);
    ASSERT_EQ(visual_queueLength(), 2u);
    for (uint32_t id : {kDemoThermoModuleId, kDemoAnalogModuleId}) {
        VISUAL_COMMAND_s command{};
        ASSERT_EQ(visual_popQueue(&command), 1);
        EXPECT_EQ(command.command, VISUAL_CMD_EXT_MODULE);
        zav::visual::ExtModuleRecord record;
        EXPECT_EQ(zav::visual::decodeExtModuleRecord(static_cast<const uint8_t*>(command.data), size_t(command.length),
                                                     &record),
                  zav::visual::RecordError::None);
        EXPECT_EQ(record.moduleId, id);
        EXPECT_EQ(record.count, uint32_t(kDemoExtChannels));
        EXPECT_FLOAT_EQ(record.entry(2).value, DemoExtModules_report(id, kDemoExtReportSteps)[2].value);
        std::free(command.data);
    }
}

// A report is an acquisition of the module's slot: the slot's tick moves
// (the home page lights the slot's lamp), the empty slots' ticks do not.
TEST_F(DemoExtModules, ReportsMoveTheTicksOfTheirSlots)
{
    static uint32_t now = 0;
    mhSys_setTickSource([] { return now; });
    DemoExtModules_attach();
    for (int tick : {8, 9, 10, 11})
        m_status->acquiredTick[tick] = 0;
    now = 1000;
    DemoExtModules_step(kDemoExtReportSteps);
    now = 1500;
    DemoExtModules_step(kDemoExtReportSteps + 1);  // not a report step
    EXPECT_EQ(FIELD(m_status->acquiredTick[8]), 1000u);
    EXPECT_EQ(FIELD(m_status->acquiredTick[9]), 1000u);
    EXPECT_EQ(FIELD(m_status->acquiredTick[10]), 0u);
    EXPECT_EQ(FIELD(m_status->acquiredTick[11]), 0u);
    DemoExtModules_step(2 * kDemoExtReportSteps);
    EXPECT_EQ(FIELD(m_status->acquiredTick[8]), 1500u);
    DemoExtModules_detach();
    mhSys_setTickSource(nullptr);
    visual_clearQueue();
}
