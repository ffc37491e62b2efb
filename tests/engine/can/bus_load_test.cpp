// Bus load: what the receive path counts per channel becomes the status
// block's per-channel load (0.1 % steps) and a rising change counter, which
// the collection status page needs before it shows any load.

#include "engine_test_support.h"
#include "engine/can/bus_load.h"

using namespace zav::test;

class BusLoad : public EngineTest {};

TEST_F(BusLoad, FrameBitsFollowTheFrameFormat)
{
    // 11-bit data frame: 1 SOF + 11 id + 1 RTR + 2 IDE/r0 + 4 DLC + 15 CRC
    // + 1 + 2 ACK + 7 EOF + 3 IFS = 47 plus the data; 29-bit: 20 more.
    EXPECT_EQ(BusLoad_frameBits(false, 0), 47);
    EXPECT_EQ(BusLoad_frameBits(false, 8), 111);
    EXPECT_EQ(BusLoad_frameBits(true, 8), 131);
}

TEST_F(BusLoad, ReceivedFramesBecomeLoadsAndEveryPublicationRaisesTheCounter)
{
    struct Case {
        const char* what;
        int channel;
        bool extended;
        int frames;
        int kbit;
        uint16_t tenths;
    };
    const Case cases[] = {
        {"1000 x 8 bytes in 1 s at 500 kbit/s: 111,000 bits", 0, false, 1000, 500, 222},
        {"the same at 250 kbit/s", 1, false, 1000, 250, 444},
        {"extended frames, rate from the default", 2, true, 500, 0, 131},
        {"more than the bus can carry is shown as full", 3, false, 10000, 125, 1000},
    };
    int rates[kStatusChannelCount] = {};
    for (const Case& c : cases) {
        rates[c.channel] = c.kbit;
        const uint8_t data[8] = {};
        for (int i = 0; i < c.frames; ++i)
            mhCan_receiveFrame(c.extended ? CAN_INFO_EXTENDED : CAN_INFO_STANDARD, c.channel, 0x100, 8, data, 0, i);
    }
    BusLoad_publish(rates, 1000);
    for (const Case& c : cases)
        EXPECT_EQ(FIELD(m_status->busLoad[c.channel]), c.tenths) << c.what;
    EXPECT_EQ(FIELD(m_status->busLoad[4]), 0);
    EXPECT_EQ(FIELD(m_status->busLoadChangeCount), 1u);

    // A quiet interval reads 0 and still counts as a fresh publication.
    BusLoad_publish(rates, 1000);
    EXPECT_EQ(FIELD(m_status->busLoad[0]), 0);
    EXPECT_EQ(FIELD(m_status->busLoadChangeCount), 2u);
}

TEST_F(BusLoad, TheTickPublishesOncePerSecondWithThePolicysBitRates)
{
    EnginePolicy policy;
    PolicyChannelSettings channel;
    channel.channel = 0;
    channel.baudrate = 250;
    policy.channels.push_back(channel);
    enginePolicy_set(policy);
    BusLoad_tick(10'000);  // the first tick only starts the interval
    for (int i = 0; i < 500; ++i)
        BusLoad_countFrame(0, false, 8);
    BusLoad_tick(10'600);
    EXPECT_EQ(FIELD(m_status->busLoadChangeCount), 0u);
    BusLoad_tick(12'000);  // 2 s: 55,500 bits of 500,000
    EXPECT_EQ(FIELD(m_status->busLoad[0]), 111);
    EXPECT_EQ(FIELD(m_status->busLoadChangeCount), 1u);
}
