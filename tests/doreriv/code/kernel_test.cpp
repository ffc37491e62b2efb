/*
 * Checks the kernel services that the rest of the framework builds on: error reporting and logging
 * filtered by a level and module mask, error names, and the pseudo-random sequence with its clock
 * seed. It also covers packed and normalised date-times, calendar helpers, a time offset applied
 * when setting and reading the clock, clock and version queries, and booting. Each test starts
 * from a fresh kernel on fake hooks, so the captured log and the last error begin empty.
 */
#include "kelp_fixture.h"

#include "doreriv/code/source/mfcapplication.h"
#include "doreriv/code/source/mfcevent.h"
#include "doreriv/code/source/mfcprocess.h"
#include "doreriv/code/source/mfcstring.h"

namespace {

using KernelTest = KelpTest;

TEST_F(KernelTest, ErrorReportsFollowLevelsAndMask)
{
    struct Case {
        const char* name;
        uint32_t mask;
        uint32_t code;
        const char* expectedLine;  // null: nothing printed
    };
    // From these cases, warnings print only with bit 0x40000000 and errors only with bit
    // 0x80000000; code 0 prints nothing, and codes past the known range print as errors. The last
    // error takes the reported code whether or not a line is printed, overwriting the 99 set
    // first.
    const Case kCases[] = {
        {"code 0 is silent", 0xE0000000, 0, nullptr},
        {"warning", 0xE0000000, 1, "[WAR][]disk low(mfctest:12)"},
        {"error", 0xE0000000, 4, "[ERR][]disk low(mfctest:12)"},
        {"unknown code prints as error", 0xE0000000, 13, "[ERR][]disk low(mfctest:12)"},
        {"errors masked", 0x40000000, 2, nullptr},
        {"warnings still pass", 0x40000000, 1, "[WAR][]disk low(mfctest:12)"},
        {"warnings masked", 0x80000000, 1, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        hooks().logLines.clear();
        mfcKernel_setLogMask(c.mask);
        mfcKernel_setLastError(99);
        mfcKernel_reportError("disk low", c.code, "mfctest", 12);
        EXPECT_EQ(mfcKernel_getLastError(), c.code);
        if (c.expectedLine) {
            ASSERT_EQ(log().size(), 1u);
            EXPECT_EQ(log()[0], c.expectedLine);
        } else {
            EXPECT_TRUE(log().empty());
        }
    }
}

TEST_F(KernelTest, ErrorNames)
{
    // Codes 0 to 12 have names with the number in brackets; 13 is past the table.
    EXPECT_STREQ(mfcKernel_getErrorName(0), "MD_ERR_NONE [0]");
    EXPECT_STREQ(mfcKernel_getErrorName(6), "MD_ERR_INVALID_HANDLE [6]");
    EXPECT_STREQ(mfcKernel_getErrorName(12), "MD_ERR_DEVICE_ERROR [12]");
    EXPECT_STREQ(mfcKernel_getErrorName(13), "UNKNOWN ERROR CODE");
}

TEST_F(KernelTest, LogLinesHonourTheLevelMaskAndModuleBits)
{
    // With this mask, level 0x20000000 prints plain lines and level 0x80000000 is masked. A line
    // carrying only module bit 1 prints because the mask's low part 0x123 includes that bit. Null
    // text returns 0.
    EXPECT_EQ(mfcKernel_setLogMask(0x20000123), 0x123u);
    mfcKernel_log(0x20000000, "plain");
    mfcKernel_log(0x80000000, "masked");
    mfcKernel_log(0x00000001, "module line");
    mfcKernel_printf(0x20000000, "v=%d %s", 42, "ok");
    ASSERT_EQ(log().size(), 3u);
    EXPECT_EQ(log()[0], "[MSG][]plain");
    EXPECT_EQ(log()[1], "[MSG][]module line");
    EXPECT_EQ(log()[2], "[MSG][]v=42 ok");
    EXPECT_EQ(mfcKernel_log(0x80000000, nullptr), 0u);
}

TEST_F(KernelTest, LongLogLineIsCutToTheKernelBuffer)
{
    // 5000 characters overflow the kernel line buffer, so the line keeps kKernelLineBytes - 1
    // characters behind the prefix, with one byte left for the terminator.
    std::string longText(5000, 'x');
    mfcKernel_printf(0x20000000, "%s", longText.c_str());
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0].size(), std::string("[MSG][]").size() + kKernelLineBytes - 1);
}

TEST_F(KernelTest, ErrorLineCarriesTheCurrentProcessName)
{
    // The report is made while the application handles its start event, so the line carries that
    // process's name, which is _LogEngine for app 1.
    hooks().apps[1] = [](int32_t e, intptr_t, intptr_t) {
        if (e == MD_EVENT_START)
            mfcKernel_reportError("boom", MD_ERR_ERROR, "mfctimer", 7);
        return 1;
    };
    ASSERT_NE(mfcApp_create(1, 0, 0, 0), 0u);
    mfcEvent_dispatch(0, 0, 0);
    ASSERT_FALSE(log().empty());
    EXPECT_EQ(lastLog(), "[ERR][_LogEngine]boom(mfctimer:7)");
}

TEST_F(KernelTest, RandomSequence)
{
    // random(0) returns 0 without advancing the state. After seed 0, the next state is 0*125+5 =
    // 5, which random(1000) returns whole because it is below the limit.
    EXPECT_EQ(mfcKernel_random(0), 0u);
    mfcKernel_setRandomSeed(0);
    EXPECT_EQ(mfcKernel_random(0), 0u);  // leaves the state unchanged
    EXPECT_EQ(mfcKernel_random(1000), 5u);
    // state 5 -> 630 -> 78755
    EXPECT_EQ(mfcKernel_random(1000), 630u);
    EXPECT_EQ(mfcKernel_random(100000), 78755u);
}

TEST_F(KernelTest, RandomSeedComesFromTheClockAtStartUp)
{
    // The kernel is restarted after the fake clock is set, because init takes the seed from the
    // clock.
    mfcKernel_term();
    kelp::fake::reset();
    hooks().localTime = {2024, 1, 1, 1, 2, 3};
    mfcKernel_init();
    // seed = 1*1440 + 2*60 + 3 = 1563; next = (1563*125+5) mod 2796023 = 195380
    EXPECT_EQ(mfcKernel_random(0xFFFFFFFF), 195380u);
}

TEST_F(KernelTest, PackTime)
{
    MD_DATETIME t{2016, 2, 29, 13, 45, 59};
    // Fields are packed from bit 26 down as year minus 2000, month, day, hour, minute and second,
    // so 2016-02-29 13:45:59 gives the sum shown.
    uint32_t packed = mfcKernel_packTime(&t);
    EXPECT_EQ(packed, (16u << 26) + (2u << 22) + (29u << 17) + (13u << 12) + (45u << 6) + 59u);
    MD_DATETIME back{};
    ASSERT_EQ(mfcKernel_unpackTime(packed, &back), 1);
    EXPECT_EQ(back.nYear, 2016);
    EXPECT_EQ(back.nMonth, 2);
    EXPECT_EQ(back.nDay, 29);
    EXPECT_EQ(back.nHour, 13);
    EXPECT_EQ(back.nMinute, 45);
    EXPECT_EQ(back.nSecond, 59);

    // 2032 comes back as 2000, so the year field wraps after 32 years.
    MD_DATETIME y2032{2032, 1, 1, 0, 0, 0};
    mfcKernel_unpackTime(mfcKernel_packTime(&y2032), &back);
    EXPECT_EQ(back.nYear, 2000);

    // A null argument packs the current local time taken from the clock hook.
    hooks().localTime = {2020, 7, 4, 1, 2, 3};
    MD_DATETIME now = hooks().localTime;
    EXPECT_EQ(mfcKernel_packTime(nullptr), mfcKernel_packTime(&now));
}

struct NormalizeCase {
    const char* name;
    MD_DATETIME in;
    MD_DATETIME out;
};

TEST_F(KernelTest, NormalizeTime)
{
    // Worked case: -1500 minutes is 25 hours before 2024-01-01 00:00, which lands on 2023-12-30
    // 23:00. The two minus-one-second cases show that February's length follows the year.
    const NormalizeCase kCases[] = {
        {"second past new year", {2023, 12, 31, 23, 59, 60}, {2024, 1, 1, 0, 0, 0}},
        {"minus one second into leap day", {2024, 3, 1, 0, 0, -1}, {2024, 2, 29, 23, 59, 59}},
        {"minus one second, common year", {2023, 3, 1, 0, 0, -1}, {2023, 2, 28, 23, 59, 59}},
        {"hours carry days", {2024, 1, 31, 49, 0, 0}, {2024, 2, 2, 1, 0, 0}},
        {"big negative minutes", {2024, 1, 1, 0, -1500, 0}, {2023, 12, 30, 23, 0, 0}},
        {"already normal", {2024, 6, 15, 12, 30, 30}, {2024, 6, 15, 12, 30, 30}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MD_DATETIME t = c.in;
        EXPECT_EQ(mfcKernel_normalizeTime(&t), 1);
        EXPECT_EQ(t.nYear, c.out.nYear);
        EXPECT_EQ(t.nMonth, c.out.nMonth);
        EXPECT_EQ(t.nDay, c.out.nDay);
        EXPECT_EQ(t.nHour, c.out.nHour);
        EXPECT_EQ(t.nMinute, c.out.nMinute);
        EXPECT_EQ(t.nSecond, c.out.nSecond);
    }
}

TEST_F(KernelTest, CalendarEdgeCases)
{
    EXPECT_EQ(mfcKernel_getDayNumber(1, 3, 1), 1);
    EXPECT_EQ(mfcKernel_getDayOfWeek(2000, 3, 1), 3);
    // 1900 is a century year not divisible by 400, so its February has 28 days; 2000 is divisible
    // by 400, so it has 29.
    EXPECT_EQ(mfcKernel_getDaysInMonth(1900, 2), 28);
    EXPECT_EQ(mfcKernel_getDaysInMonth(2000, 2), 29);
    EXPECT_EQ(mfcKernel_getDaysInMonth(2023, 4), 30);
    int32_t month = 0, day = 0;
    // A null year pointer fails with MD_ERR_INVALID_PARAM and a log line naming the three outputs.
    EXPECT_EQ(mfcKernel_dayNumberToDate(1, nullptr, &month, &day), 0);
    EXPECT_EQ(mfcKernel_getLastError(), MD_ERR_INVALID_PARAM);
    EXPECT_NE(lastLog().find("rnYear or rnMonth or rnDay is NULL"), std::string::npos);
}

TEST_F(KernelTest, TimeOffsetAppliesWhenSettingAndReading)
{
    // With this offset, setting 2024-12-31 14:00 passes 2025-01-01 00:30 to the hook, ten and a
    // half hours later, and getTime takes it off again to read 14:00 on the 31st. A null offset is
    // refused, and a failing clock hook makes getTime return 0.
    MD_TIMEOFFSET offset{9, 30, 1};
    ASSERT_EQ(mfcKernel_setTimeOffset(&offset), 1);
    EXPECT_EQ(mfcKernel_setTimeOffset(nullptr), 0);
    MD_DATETIME t{2024, 12, 31, 14, 0, 0};
    mfcKernel_setTime(&t);
    ASSERT_EQ(hooks().setLocalTimeCalls.size(), 1u);
    const MD_DATETIME& set = hooks().setLocalTimeCalls[0];
    EXPECT_EQ(set.nYear, 2025);
    EXPECT_EQ(set.nMonth, 1);
    EXPECT_EQ(set.nDay, 1);
    EXPECT_EQ(set.nHour, 0);
    EXPECT_EQ(set.nMinute, 30);
    MD_DATETIME read{};
    ASSERT_EQ(mfcKernel_getTime(&read), 1);
    EXPECT_EQ(read.nYear, 2024);
    EXPECT_EQ(read.nDay, 31);
    EXPECT_EQ(read.nHour, 14);
    EXPECT_EQ(read.nMinute, 0);
    hooks().localTimeFails = true;
    EXPECT_EQ(mfcKernel_getTime(&read), 0);
}

TEST_F(KernelTest, ClockModeAndForwarding)
{
    // Kernel init has already set clock mode 1. setClock returns the previous mode, first 1 and
    // then 5.
    ASSERT_FALSE(hooks().setClockCalls.empty());
    EXPECT_EQ(hooks().setClockCalls.front(), 1);
    EXPECT_EQ(mfcKernel_setClock(5), 1);
    EXPECT_EQ(mfcKernel_setClock(2), 5);
    // The sys value set for 1029 reads back. reboot and kickDog only reach the fake, where they
    // are recorded as stub calls in call order.
    mfcKernel_setSysValue(1029, 0, 1);
    EXPECT_EQ(mfcKernel_getSysValue(1029, 0), 1);
    mfcKernel_reboot();
    mfcKernel_kickDog();
    EXPECT_EQ(hooks().stubCalls, (std::vector<std::string>{"reboot", "kickDog"}));
    EXPECT_EQ(mfcKernel_getVersion(), 2000);
    EXPECT_EQ(mfcWStr_cmp(mfcKernel_getVersionString(0), u"KELP_V1.10"), 0);
    EXPECT_EQ(mfcWStr_cmp(mfcKernel_getVersionString(1), u"0.80"), 0);
    EXPECT_EQ(mfcWStr_cmp(mfcKernel_getPlatformName(), u"CAN"), 0);
    EXPECT_EQ(mfcKernel_getPlatformVersion(), 0x10000u);
}

TEST_F(KernelTest, BootStartsTheBootModuleAtOnce)
{
    std::vector<int32_t> events;
    // Boot starts the boot module (id -1) at once: its handler sees MD_EVENT_START before boot
    // returns, with no dispatch, and the process found first is named BootModule.
    hooks().apps[-1] = [&](int32_t e, intptr_t, intptr_t) {
        events.push_back(e);
        return 1;
    };
    EXPECT_EQ(mfcKernel_boot(), 1);
    EXPECT_EQ(events, std::vector<int32_t>{MD_EVENT_START});
    EXPECT_EQ(
        mfcWStr_cmp(reinterpret_cast<const MD_WCHAR*>(mfcProcess_getInfo(mfcProcess_find(0, 0), 8)), u"BootModule"), 0);
}

}  // namespace
