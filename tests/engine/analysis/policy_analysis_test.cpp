// Policy analysis: auto-start commands, server, filters and bit rates.

#include "engine_test_support.h"

using namespace zav::test;

class PolicyAnalysis : public EngineTest {
protected:
    // Runs the analysis without a file: the loader installed here copies policy into the output
    // and reports success, after checking that the analysis asks for kPolicyFile.
    void analyse(const EnginePolicy& policy)
    {
        enginePolicy_setLoader([policy](const std::string& path, EnginePolicy* out) {
            EXPECT_EQ(path, kPolicyFile);
            *out = policy;
            return true;
        });
        FS_policyAnalysingData();
    }
    // Drains the task queue until KelpTask_pop returns 0, so each call returns only the commands
    // posted since the previous call, in posting order. Each data pointer is read as an integer,
    // and every record must come from module 3.
    static std::vector<std::pair<int, intptr_t>> posted()
    {
        std::vector<std::pair<int, intptr_t>> commands;
        KELP_COMMAND_s record{};
        while (KelpTask_pop(&record) > 0) {
            EXPECT_EQ(record.module, 3);
            commands.emplace_back(record.id, reinterpret_cast<intptr_t>(record.data));
        }
        return commands;
    }
    static std::vector<int32_t> autoStart()
    {
        // The auto-start value is a pointer to int32_t entries. Only the first three are copied,
        // so it must point at three or more.
        const auto* list = reinterpret_cast<const int32_t*>(mhSys_getValue(SYSVAL_AUTO_START, 0));
        return {list[0], list[1], list[2]};
    }
};

TEST(PolicySplit, Pieces)
{
    // An empty string gives no pieces, but a separator always splits: "a," gives "a" and an empty
    // piece, and "," gives two empty pieces.
    EXPECT_EQ(FS_splitString("", ','), std::vector<std::string>{});
    EXPECT_EQ(FS_splitString("CCP,J1979", ','), (std::vector<std::string>{"CCP", "J1979"}));
    EXPECT_EQ(FS_splitString("a,", ','), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(FS_splitString(",", ','), (std::vector<std::string>{"", ""}));
}

TEST_F(PolicyAnalysis, AutoStartList)
{
    struct Case {
        const char* names;
        std::vector<std::pair<int, intptr_t>> commands;
        std::vector<int32_t> list;
    };
    // Each case pairs an EventName list with the commands expected in posting order and the three
    // auto-start slots. An empty list posts nothing and leaves the slots zero, while "None" still
    // posts commands.
    const Case cases[] = {
        {"CCP,J1979", {{513, 0}, {513, 1}, {516, 0}, {516, 1}}, {2, 3, 0}},
        {"None", {{513, 0}, {516, 0}, {517, 0}}, {0, 0, 0}},
        {"", {}, {0, 0, 0}},
        {"diag,x,c,j", {{517, 0}, {517, 1}, {513, 0}, {513, 1}, {516, 0}, {516, 1}}, {4, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        // A fresh basicPolicy per case, so only eventName differs between runs.
        EnginePolicy policy = basicPolicy();
        policy.eventName = c.names;
        analyse(policy);
        EXPECT_EQ(posted(), c.commands);
        EXPECT_EQ(autoStart(), c.list);
    }
}

// The second analysis with empty strings must clear the address and port, not keep the values from
// the first.
TEST_F(PolicyAnalysis, ServerAndPort)
{
    EnginePolicy policy = basicPolicy();
    policy.serverIp = "192.168.0.9";
    policy.serverPort = "5553";
    analyse(policy);
    EXPECT_STREQ(m_status->policyServerAddress, "192.168.0.9");
    EXPECT_EQ(FIELD(m_status->policyServerPort), 5553);
    policy.serverIp.clear();
    policy.serverPort.clear();
    analyse(policy);
    EXPECT_EQ(FIELD(m_status->policyServerAddress[0]), 0);
    EXPECT_EQ(FIELD(m_status->policyServerPort), 0);
}

// Going by the lookups below, collection type 1 takes only messageIds, 0 takes every identifier
// and 2 takes none. An extension module's channel 12 reads as type 11, and module channel 5 is
// logged as wrong.
TEST_F(PolicyAnalysis, ChannelFiltersFollowTheCollectionType)
{
    // A default policy rather than basicPolicy, so only the channels set here exist.
    EnginePolicy policy;
    policy.vehicleKey = "1";
    PolicyChannelSettings listed;
    listed.channel = 2;
    listed.baudrate = 125;
    listed.collectionType = 1;
    // Listed out of order: 0x100 and 0x300 are both found and 0x200 is not.
    listed.messageIds = {0x300, 0x100};
    PolicyChannelSettings everything;
    everything.channel = 1;
    everything.collectionType = 0;
    PolicyChannelSettings nothing;
    nothing.channel = 4;
    nothing.collectionType = 2;
    policy.channels = {listed, everything, nothing};
    PolicyExtModule can;
    can.moduleType = "CAN";
    PolicyChannelSettings ext;
    ext.channel = 12;
    ext.collectionType = 0;
    PolicyChannelSettings wrong;
    wrong.channel = 5;
    can.channels = {ext, wrong};
    PolicyExtModule lin;
    lin.moduleType = "LIN";
    lin.channels = {ext};
    policy.extModules = {can, lin};
    analyse(policy);
    EXPECT_EQ(mhCan_getType_br(0, 2, 0x100), 1);
    EXPECT_EQ(mhCan_getType_br(0, 2, 0x300), 1);
    EXPECT_EQ(mhCan_getType_br(0, 2, 0x200), -1);
    EXPECT_EQ(mhCan_getType_br(0, 1, 0x200), 1);
    EXPECT_EQ(mhCan_getType_br(0, 4, 0x200), -1);
    EXPECT_EQ(mhCan_getType_br(0, 12, 0x200), 11);
    EXPECT_EQ(mhCan_getType_br(0, 0, 0x200), -1);  // not in the policy: listed-only after the clear
    EXPECT_TRUE(logged("CAN/LIN wrong channel(5)"));
}

// Reads a real policy file through the default loader. VehicleKey, PolicyVersion and
// PowerMessageCollectYn land in system values, and EventName J1979 alone puts 3 in the first
// auto-start slot. Collection types 0 and 2 make channels 0 and 2 accept and refuse 0x123.
TEST_F(PolicyAnalysis, ReadsThePolicyFileThroughThePolicyModel)
{
    writeFile(host("./policy.info"), R"(<?xml version="1.0" encoding="UTF-8"?>
<Vehicle>
  <Version>2</Version>
  <VehicleKey>1234</VehicleKey>
  <PolicyVersion>3</PolicyVersion>
  <PolicyOwner>0</PolicyOwner>
  <TimeZone>9</TimeZone>
  <PowerMessageCollectYn>1</PowerMessageCollectYn>
  <GpsMessageCollectYn>1</GpsMessageCollectYn>
  <EventName>J1979</EventName>
  <CollectionMessageInfo>
    <CollectionMessageChannel>
      <CanChannelNo>0</CanChannelNo>
      <CanChannelId>0</CanChannelId>
      <CollectionType>0</CollectionType>
    </CollectionMessageChannel>
    <CollectionMessageChannel>
      <CanChannelNo>2</CanChannelNo>
      <CanChannelId>2</CanChannelId>
      <CollectionType>2</CollectionType>
    </CollectionMessageChannel>
  </CollectionMessageInfo>
</Vehicle>
)");
    // A null loader restores reading from the file, so the XML written above is what gets
    // analysed.
    enginePolicy_setLoader(nullptr);
    FS_policyAnalysingData();
    EXPECT_EQ(mhSys_getValue(SYSVAL_POLICY, POLICY_VEHICLE_KEY), 1234);
    EXPECT_EQ(mhSys_getValue(SYSVAL_POLICY, POLICY_VERSION), 3);
    EXPECT_EQ(mhSys_getValue(SYSVAL_POLICY, POLICY_POWER_COLLECT), 1);
    EXPECT_EQ(autoStart(), (std::vector<int32_t>{3, 0, 0}));
    EXPECT_EQ(mhCan_getType_br(0, 0, 0x123), 1);
    EXPECT_EQ(mhCan_getType_br(0, 2, 0x123), -1);
}
