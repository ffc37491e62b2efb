/*
 * Checks the table of API function pointers that programs receive. The tests cover each group's
 * slot count and whether chosen group and slot positions hold the expected function or null. They
 * also check that a program's init callback, given to mfcProcess_create, has received the table
 * itself once a posted start event is dispatched, and that functions can be called through it
 * purely by position. A last test checks that DLL calls refuse an unknown handle or file and log
 * why.
 */
#include "kelp_fixture.h"

#include "doreriv/code/source/mfcapitable.h"
#include "doreriv/code/source/mfcapplication.h"
#include "doreriv/code/source/mfcdb.h"
#include "doreriv/code/source/mfcdll.h"
#include "doreriv/code/source/mfcevent.h"
#include "doreriv/code/source/mfcfilesys.h"
#include "doreriv/code/source/mfcnetwork.h"
#include "doreriv/code/source/mfcprocess.h"
#include "doreriv/code/source/mfcstring.h"
#include "doreriv/code/source/mfctimer.h"

namespace {

// Casts any function pointer to MD_API_FN so it compares by address with a table cell.
template <typename F>
MD_API_FN api(F* f)
{
    return reinterpret_cast<MD_API_FN>(f);
}

using ApiTableTest = KelpTest;

// Group and slot numbers as programs count them (groups from 1, slots from 0).
TEST_F(ApiTableTest, SlotsSitWhereProgramsLookForThem)
{
    // Slot counts per group, index 0 being group 1; group 26 has 43 slots, so its slot 42 is the
    // last one.
    const int32_t kSizes[] = {4, 30, 4,  5, 30, 16, 4, 12, 37, 35, 4,  14, 20, 4, 11, 8, 11,
                              7, 11, 11, 6, 10, 11, 5, 10, 43, 20, 24, 5,  18, 4, 10, 6};
    for (int g = 0; g < kApiGroupCount; ++g) {
        EXPECT_EQ(mfcApiGroupSizes[g], kSizes[g]) << "group " << g + 1;
        ASSERT_NE(mfcApiTable[g], nullptr);
    }
    struct Case {
        int group;
        int slot;
        MD_API_FN fn;
    };
    // Cases use the programs' numbering; nullptr marks a slot inside a group that holds no
    // function, such as group 30 slot 16 of 18 or group 26 slot 42.
    const Case kCases[] = {
        {25, 5, api(mfcTimer_setMode)},
        {26, 0, api(mfcFile_create)},
        {26, 41, api(mfcFile_controlDrive)},
        {26, 42, nullptr},
        {12, 0, api(mfcDb_create)},
        {13, 16, api(mfcFieldData_create)},
        {17, 9, api(mfcNet_inetAddr)},
        {19, 9, api(mfcSocket_accept)},
        {22, 0, api(mfcApp_create)},
        {9, 0, api(mfcStr_getCodePage)},
        {9, 2, api(mfcWStr_charSize)},
        {9, 36, api(mfcStr_toUnicode)},
        {10, 20, api(mfcWStr_strCharCount)},
        {10, 34, api(mfcWStr_atox)},
        {30, 16, nullptr},
        {33, 3, api(mfcDll_getSymbol)},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(mfcApiTable[c.group - 1][c.slot], c.fn) << "group " << c.group << " slot " << c.slot;
}

const void* g_tableSeen;
// The event handler the init returns; it answers every event with 1.
int32_t recordStart(int32_t, intptr_t, intptr_t)
{
    return 1;
}
// Passed as the program's init: it stores the table it is given and returns recordStart as the
// event handler.
MD_EVENT_HANDLER initRecordingTable(const void* table)
{
    g_tableSeen = table;
    return recordStart;
}

TEST_F(ApiTableTest, AProgramsInitReceivesTheTableAndCallsThroughIt)
{
    g_tableSeen = nullptr;
    MD_HANDLE proc = mfcProcess_create(0, 0, u"prog", nullptr, nullptr, initRecordingTable, nullptr, 0);
    ASSERT_NE(proc, 0u);
    mfcEvent_post(proc, MD_EVENT_START, 0, 0, 0);
    // The assertion below expects the init to have run by the time this dispatch returns.
    mfcEvent_dispatch(0, 0, 0);
    ASSERT_EQ(g_tableSeen, static_cast<const void*>(mfcApiTable));

    // Group 17 slot 9 called the way a program would: by position.
    const auto* const* table = static_cast<const MD_API_FN* const*>(g_tableSeen);
    // Group 17 is row 16 counted from 0; the address comes back with the first octet in the lowest
    // byte, giving 0x04030201.
    auto inetAddr = reinterpret_cast<int32_t (*)(const MD_WCHAR*)>(table[16][9]);
    EXPECT_EQ(inetAddr(u"1.2.3.4"), 0x04030201);
    // Registers a handler under application 1 in the fixture's hooks before creating that
    // application through group 22 slot 0.
    hooks().apps[1] = [](int32_t, intptr_t, intptr_t) { return 1; };
    auto appCreate = reinterpret_cast<MD_HANDLE (*)(int32_t, int32_t, intptr_t, int32_t)>(table[21][0]);
    EXPECT_NE(appCreate(1, 0, 0, 0), 0u);
}

TEST_F(ApiTableTest, ModuleCallsCheckTheirHandles)
{
    EXPECT_EQ(mfcDll_getSymbol(12345, "entry"), nullptr);
    EXPECT_NE(lastLog().find("hDll is not valid handle"), std::string::npos);
    // Handle 0 is refused as well, returning 0.
    EXPECT_EQ(mfcDll_enter(0), 0);
    EXPECT_EQ(mfcDll_load(u"C:/none.dll"), 0u);
    EXPECT_NE(lastLog().find("Could not load the DLL"), std::string::npos);
}

}  // namespace
