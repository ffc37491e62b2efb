/*
 * Exercises the framework's heap, shared memory, registry, port-layer, block-heap and device
 * functions through KelpTest, which starts the kernel on fake hooks before each test and stops it
 * after. The first group runs with the system allocator, where mfcHeap_create hands back the
 * pass-through heap. BlockHeapTest switches the port layer's allocator off before setup, so the
 * same calls cut blocks from heap regions instead. RegistryTest points the registry at a 32-byte
 * image and clears it afterwards, so later tests get the default layout again. Failures are
 * checked through return values, mfcKernel_getLastError and the text of the last captured log
 * line.
 */
#include "kelp_fixture.h"

#include "doreriv/code/device/mpsys.h"
#include "doreriv/code/source/mfcapplication.h"
#include "doreriv/code/source/mfcevent.h"
#include "doreriv/code/source/mfchandle.h"
#include "doreriv/code/source/mfcprocess.h"
#include "doreriv/code/source/mfcheap.h"
#include "doreriv/code/source/mfcregistry.h"
#include "doreriv/code/source/mfcstring.h"
#include "platform/device_paths.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

using HeapTest = KelpTest;

TEST_F(HeapTest, PassThroughHeapKeepsLengthsAndAlignment)
{
    // With the system allocator on, creating a heap gives the pass-through heap, which keeps no
    // totals, so total and peak both stay zero.
    MD_HEAP heap = mfcHeap_create(nullptr, 4096);
    EXPECT_EQ(heap, MD_HEAP_PASSTHROUGH);
    EXPECT_EQ(mfcHeap_getTotal(heap), 0u);
    EXPECT_EQ(mfcHeap_getPeak(), 0u);
    // Even size 0 must yield a non-null block, and each block must have the maximum fundamental
    // alignment and report exactly the size asked for.
    for (size_t size : {0u, 1u, 10u, 33u, 4096u}) {
        SCOPED_TRACE(size);
        void* block = mfcHeap_alloc(heap, size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
        EXPECT_EQ(mfcHeap_getSize(heap, block), size);
        mfcHeap_free(heap, block);
    }
    // calloc must zero all 64 bytes; the ten digits written next let the test check that realloc
    // carries the contents over.
    auto* zeroed = static_cast<uint8_t*>(mfcHeap_calloc(heap, 64));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(zeroed[i], 0);
    std::memcpy(zeroed, "0123456789", 10);
    auto* grown = static_cast<char*>(mfcHeap_realloc(heap, zeroed, 200));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::memcmp(grown, "0123456789", 10), 0);
    EXPECT_EQ(mfcHeap_getSize(heap, grown), 200u);
    // resize takes a signed change: 200 - 190 leaves 10 bytes, while a further -11 would go below
    // zero, so that call returns null.
    auto* shrunk = static_cast<char*>(mfcHeap_resize(heap, grown, -190));
    ASSERT_NE(shrunk, nullptr);
    EXPECT_EQ(mfcHeap_getSize(heap, shrunk), 10u);
    EXPECT_EQ(mfcHeap_resize(heap, shrunk, -11), nullptr);
    mfcHeap_free(heap, shrunk);
}

TEST_F(HeapTest, DuplicatesAndFill)
{
    // u"kelp" is four 16-bit characters plus the terminator, so the copy's size is 4*2 + 2 = 10
    // bytes.
    MD_WCHAR* w = mfcSysHeap_dupString16(u"kelp");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(mfcWStr_cmp(w, u"kelp"), 0);
    EXPECT_EQ(mfcSysHeap_getSize(w), 10u);
    mfcSysHeap_free(w);
    char* s = mfcHeap_dupString8(MD_HEAP_PASSTHROUGH, "abc");
    EXPECT_STREQ(s, "abc");
    // Only 3 bytes are filled, so the terminator of "abc" stays in place and the result reads as
    // "zzz".
    mfcHeap_fill(MD_HEAP_PASSTHROUGH, s, 'z', 3);
    EXPECT_STREQ(s, "zzz");
    mfcHeap_free(MD_HEAP_PASSTHROUGH, s);
    // A null destination comes back as null instead of being filled.
    EXPECT_EQ(mfcHeap_fill(MD_HEAP_PASSTHROUGH, nullptr, 0, 4), nullptr);
}

TEST_F(HeapTest, SharedMemoryByName)
{
    // A name maps to one block: asking again with the same or a smaller size returns the first
    // handle, and the block keeps its original 64 bytes.
    MD_HANDLE a = mfcShMem_create(u"status", 64);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(mfcShMem_create(u"status", 64), a);
    EXPECT_EQ(mfcShMem_create(u"status", 16), a);  // a smaller request fits
    EXPECT_EQ(mfcShMem_find(u"status"), a);
    EXPECT_EQ(mfcShMem_getSize(a), 64);
    ASSERT_NE(mfcShMem_getMemory(a), nullptr);

    // The captured log is cleared here so that later lastLog checks only see lines written after
    // this point.
    hooks().logLines.clear();
    EXPECT_EQ(mfcShMem_create(u"status", 65), 0u);  // an existing smaller block is refused
    EXPECT_EQ(mfcKernel_getLastError(), MD_ERR_MISMATCH_INFO);
    EXPECT_EQ(mfcShMem_getSize(a), 64);

    MD_HANDLE b = mfcShMem_create(u"other", 8);  // beyond the one static record
    ASSERT_NE(b, 0u);
    // Destroying the block also drops its name, so getSize reports -1 and find returns 0. A second
    // destroy of the same handle fails and logs that the handle is invalid.
    EXPECT_EQ(mfcShMem_destroy(a), 1);
    EXPECT_EQ(mfcShMem_getSize(a), -1);
    EXPECT_EQ(mfcShMem_find(u"status"), 0u);
    EXPECT_EQ(mfcShMem_destroy(a), 0);
    EXPECT_NE(lastLog().find("hShMem is not a valid handle"), std::string::npos);

    // A handle wrapped around ordinary memory is a valid handle of another kind, so destroy
    // refuses it with a different message.
    int notShMem[8] = {};
    MD_HANDLE foreign = mfcHandle_alloc(notShMem);
    EXPECT_EQ(mfcShMem_destroy(foreign), 0);
    EXPECT_NE(lastLog().find("hShMem is not a shared memory handle"), std::string::npos);
    EXPECT_EQ(mfcShMem_destroy(b), 1);
}

// ---- Registry ---------------------------------------------------------------------------

class RegistryTest : public KelpTest {
protected:
    // Registry image that tests pass to mpSys_setRegistryImage; gtest builds a new fixture for
    // each test, so every test starts with 32 zero bytes.
    uint8_t image[32]{};
    void TearDown() override
    {
        // Clearing the image and block sizes after each test puts the registry back on its
        // built-in layout, which the tests that set neither of them expect.
        mpSys_setRegistryImage(nullptr, 0);
        mpSys_setRegistryBlockSizes(nullptr, 0);
        KelpTest::TearDown();
    }
    uint32_t headerAt(uint32_t offset) const
    {
        // Reads a little-endian 32-bit block header. The top byte is widened to uint32_t before
        // the 24-bit shift because a uint8_t is promoted to int, and a byte of 0x80 or more
        // shifted by 24 would not fit in an int.
        return image[offset] | image[offset + 1] << 8 | image[offset + 2] << 16 |
               static_cast<uint32_t>(image[offset + 3]) << 24;
    }
};

TEST_F(RegistryTest, WithoutImageReadsTheDefault)
{
    // With no image, block 0 reads its built-in default bytes 01 00 01 00 and a write is accepted,
    // but save returns 0.
    uint8_t data[4] = {9, 9, 9, 9};
    EXPECT_EQ(mfcReg_read(0, data, 4), 1);
    EXPECT_EQ(std::memcmp(data, "\x01\x00\x01\x00", 4), 0);
    EXPECT_EQ(mfcReg_write(0, data, 4), 1);
    EXPECT_EQ(mfcReg_save(), 0);

    // A length that differs from the block size fails and logs, and the buffer is left untouched,
    // as the unchanged 7 shows. Block id 1 does not exist in the default layout.
    uint8_t big[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(mfcReg_read(0, big, 8), 0);
    EXPECT_NE(lastLog().find("nDataSize is not correct"), std::string::npos);
    EXPECT_EQ(big[0], 7);
    EXPECT_EQ(mfcReg_read(1, data, 4), 0);
    EXPECT_NE(lastLog().find("nRegID is out of range"), std::string::npos);
}

TEST_F(RegistryTest, ChecksumValidBitAndRepair)
{
    // As these checks show, bit 0 of the header is the valid bit and the upper 16 bits hold the
    // byte sum of the data. FF FF 00 00 sums to 0x01FE, which gives a header of 0x01FE0001.
    mpSys_setRegistryImage(image, 8);
    const uint8_t value[4] = {0xFF, 0xFF, 0x00, 0x00};
    ASSERT_EQ(mfcReg_write(0, value, 4), 1);
    EXPECT_EQ(headerAt(0), 0x01FE0001u);
    uint8_t out[4] = {};
    ASSERT_EQ(mfcReg_read(0, out, 4), 1);
    EXPECT_EQ(std::memcmp(out, value, 4), 0);

    // Byte 5 is the second data byte of block 0, so the stored sum no longer matches. The read
    // then returns the default and rewrites the block with it; the default's sum is 1+0+1+0 = 2.
    image[5] ^= 0x01;  // one flipped data byte
    ASSERT_EQ(mfcReg_read(0, out, 4), 1);
    EXPECT_EQ(std::memcmp(out, "\x01\x00\x01\x00", 4), 0);
    EXPECT_EQ(headerAt(0), 0x00020001u);  // repaired with the default
    EXPECT_EQ(std::memcmp(image + 4, "\x01\x00\x01\x00", 4), 0);

    // Rewriting the value restores a matching sum. Clearing bit 0 on its own must still make the
    // read fall back to the default.
    mfcReg_write(0, value, 4);
    image[0] &= ~1u;  // checksum right, valid bit clear
    ASSERT_EQ(mfcReg_read(0, out, 4), 1);
    EXPECT_EQ(std::memcmp(out, "\x01\x00\x01\x00", 4), 0);
}

TEST_F(RegistryTest, BlockLayoutAndMissingDefault)
{
    // Each block sits behind a 4-byte header. Block 1 therefore starts at 4+4 = 8 and its data
    // ends at 18, yet block 2 is expected at 20, and 20+4+2 = 26 is the image size given. term and
    // init run again so the offsets are worked out from the new sizes.
    static const int32_t kSizes[] = {4, 6, 2};
    mpSys_setRegistryBlockSizes(kSizes, 3);
    mfcReg_term();
    mfcReg_init();
    EXPECT_EQ(mfcReg_getOffset(0), 0);
    EXPECT_EQ(mfcReg_getOffset(1), 8);
    EXPECT_EQ(mfcReg_getOffset(2), 20);
    mpSys_setRegistryImage(image, 26);
    uint8_t six[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(mfcReg_write(1, six, 6), 1);
    // The data bytes 1 to 6 sum to 21, so the header holds 21 in its upper half with the valid bit
    // set.
    EXPECT_EQ(headerAt(8), (21u << 16) | 1u);
    uint8_t back[6] = {};
    EXPECT_EQ(mfcReg_read(1, back, 6), 1);
    EXPECT_EQ(std::memcmp(back, six, 6), 0);
    uint8_t two[2] = {};
    EXPECT_EQ(mfcReg_read(2, two, 2), 0);  // never written and no default
    EXPECT_NE(lastLog().find("Could not read the default registry data"), std::string::npos);
    // readDefault fails in the same way for a block that has no default.
    EXPECT_EQ(mfcReg_readDefault(2, two, 2), 0);
}

TEST_F(RegistryTest, SaveWritesTheImageFile)
{
    // Save writes the image's 8 bytes unchanged to System/DB/Registry.bin under the work
    // directory.
    mpSys_setRegistryImage(image, 8);
    const uint8_t value[4] = {1, 2, 3, 4};
    mfcReg_write(0, value, 4);
    ASSERT_EQ(mfcReg_save(), 1);
    std::ifstream file(zav::platform::DevicePaths::workDir() + "/System/DB/Registry.bin", std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    EXPECT_EQ(bytes.str(), std::string(reinterpret_cast<const char*>(image), 8));
}

// ---- Port layer ----------------------------------------------------------------------------

using PortTest = KelpTest;

TEST_F(PortTest, StaticApplicationTable)
{
    struct Case {
        intptr_t id;
        const char16_t* name;
    };
    // Ids -1 through 6 each resolve to a static application name and an init function; id -1 is
    // the boot module.
    const Case kCases[] = {{-1, u"BootModule"}, {1, u"_LogEngine"}, {2, u"_EcuUpdateEngine"}, {3, u"_PolicyEngine"},
                           {4, u"VUT_CCP"},     {5, u"VUT_DIAG"},   {6, u"VUT_J1979"}};
    for (const Case& c : kCases) {
        MD_APP_INIT init = nullptr;
        const MD_WCHAR* name = mpSys_checkStaticApp(c.id, &init);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(mfcWStr_cmp(name, c.name), 0);
        EXPECT_NE(init, nullptr);
    }
    // Lookups outside the table return null and print the function's name on stderr, which is
    // captured so both lines can be checked.
    testing::internal::CaptureStderr();
    EXPECT_EQ(mpSys_checkStaticApp(7, nullptr), nullptr);
    EXPECT_EQ(mpSys_getVersion(2), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("mpSys_checkStaticApp\n"), std::string::npos);
    EXPECT_NE(err.find("mpSys_getVersion\n"), std::string::npos);
}

// Reads the whole timezone file, or returns empty text if the file is missing.
std::string readTimeZoneFile()
{
    std::ifstream file(zav::platform::DevicePaths::workDir() + "/timezone");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST_F(PortTest, TimeZoneFile)
{
    struct Case {
        int hours;
        int result;
        const char* text;
    };
    // The hour offset is written as a POSIX TZ line with the opposite sign, because TZ counts
    // hours west of UTC: +9 becomes UTC-09. Offsets from -12 to 14 are accepted, while 15, -13 and
    // 1000000 return -1.
    const Case kCases[] = {
        {9, 0, "export TZ=UTC-09:00:00\n"},
        {-5, 0, "export TZ=UTC+05:00:00\n"},
        {0, 0, "export TZ=UTC-00:00:00\n"},
        {14, 0, "export TZ=UTC-14:00:00\n"},
        {-12, 0, "export TZ=UTC+12:00:00\n"},
        {15, -1, nullptr},
        {-13, -1, nullptr},
        {1000000, -1, nullptr},
    };
    // The root is prepared and any old file is removed, so the first accepted case starts from a
    // known state.
    ASSERT_TRUE(zav::platform::DevicePaths::prepareRoot());
    std::remove((zav::platform::DevicePaths::workDir() + "/timezone").c_str());
    // Holds the last accepted text, which a refused offset must leave in the file.
    std::string previous;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.hours);
        testing::internal::CaptureStderr();
        EXPECT_EQ(mpSys_setTimeZone(c.hours), c.result);
        testing::internal::GetCapturedStderr();
        // A refused offset leaves the file as it was.
        EXPECT_EQ(readTimeZoneFile(), c.text ? c.text : previous);
        if (c.text)
            previous = c.text;
    }
}

}  // namespace

// ---- Block heaps (a platform whose port layer turns the system allocator off) ----

namespace {

class BlockHeapTest : public KelpTest {
protected:
    void SetUp() override
    {
        // The allocator switch must come before KelpTest::SetUp, so that kernel init builds its
        // own block heaps.
        mpSys_setUseSystemAllocator(0);
        KelpTest::SetUp();
    }
    void TearDown() override
    {
        // The system allocator is restored only after the kernel has stopped, so those heaps are
        // torn down under the same setting they were built with.
        KelpTest::TearDown();
        mpSys_setUseSystemAllocator(1);
    }
};

TEST_F(BlockHeapTest, CutsBlocksWithSlackAndAlignment)
{
    // Heap overhead takes part of the 4096 bytes, so the total is somewhat less, and all of it
    // starts free.
    MD_HEAP heap = mfcHeap_create(nullptr, 4096);
    ASSERT_NE(heap, nullptr);
    ASSERT_NE(heap, MD_HEAP_PASSTHROUGH);
    size_t total = mfcHeap_getTotal(heap);
    EXPECT_GT(total, 3900u);
    EXPECT_EQ(mfcHeap_getFree(heap), total);

    void* a = mfcHeap_alloc(heap, 10);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % alignof(std::max_align_t), 0u);
    EXPECT_EQ(mfcHeap_getSize(heap, a), 10u);
    EXPECT_EQ(mfcHeap_getUsed(heap), 32u);  // 10 bytes + header and footer, rounded to 16
    EXPECT_EQ(mfcHeap_getLargestFree(heap), total - 32);
    // getSize reports (size_t)-1 for a pointer 16 bytes into the block and for stack memory,
    // because neither is the start of a block in this heap.
    EXPECT_EQ(mfcHeap_getSize(heap, reinterpret_cast<char*>(a) + 16), static_cast<size_t>(-1));
    int local = 0;
    EXPECT_EQ(mfcHeap_getSize(heap, &local), static_cast<size_t>(-1));
    mfcHeap_free(heap, &local);  // not of this heap: ignored
    EXPECT_EQ(mfcHeap_getUsed(heap), 32u);
    // Freeing the real block returns every byte to the free pool.
    mfcHeap_free(heap, a);
    EXPECT_EQ(mfcHeap_getFree(heap), total);
    mfcHeap_destroy(heap);
}

TEST_F(BlockHeapTest, SmallRemainderIsNotCut)
{
    // The heap is built on caller memory; 16-byte alignment and static storage keep it valid for
    // the whole test.
    alignas(16) static uint8_t memory[512];
    MD_HEAP heap = mfcHeap_create(memory, sizeof memory);
    size_t total = mfcHeap_getTotal(heap);
    // Leave a free block of 48 bytes at the end, then ask for 16.
    void* big = mfcHeap_alloc(heap, total - 48 - 16);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(mfcHeap_getFree(heap), 48u);
    void* small = mfcHeap_alloc(heap, 16);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(mfcHeap_getFree(heap), 0u);  // 48 - 32 = 16 is too small to cut
    EXPECT_EQ(mfcHeap_getSize(heap, small), 16u);
    // Size and room both report the 16 bytes asked for, even though the whole 48-byte free block
    // was taken.
    EXPECT_EQ(mfcHeap_getRoom(heap, small), 16u);
    // Caller memory never grows.
    EXPECT_EQ(mfcHeap_alloc(heap, 8), nullptr);
}

TEST_F(BlockHeapTest, FreeingNeighboursInAnyOrderMerges)
{
    // All six orders of freeing three neighbouring blocks are tried. Each must merge back into one
    // free block that spans the heap, so free and largest-free both equal the total.
    const int kOrders[][3] = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {0, 2, 1}, {1, 2, 0}, {2, 0, 1}};
    for (const auto& order : kOrders) {
        MD_HEAP heap = mfcHeap_create(nullptr, 4096);
        size_t total = mfcHeap_getTotal(heap);
        void* blocks[3] = {mfcHeap_alloc(heap, 40), mfcHeap_alloc(heap, 100), mfcHeap_alloc(heap, 7)};
        for (int i : order)
            mfcHeap_free(heap, blocks[i]);
        EXPECT_EQ(mfcHeap_getFree(heap), total);
        EXPECT_EQ(mfcHeap_getLargestFree(heap), total);
        mfcHeap_destroy(heap);
    }
}

TEST_F(BlockHeapTest, ReallocInPlaceOrMoved)
{
    MD_HEAP heap = mfcHeap_create(nullptr, 4096);
    auto* a = static_cast<char*>(mfcHeap_alloc(heap, 20));
    std::memcpy(a, "twenty bytes of data", 20);
    // The block after it is free: grows in place.
    auto* grown = static_cast<char*>(mfcHeap_realloc(heap, a, 200));
    EXPECT_EQ(grown, a);
    EXPECT_EQ(mfcHeap_getSize(heap, grown), 200u);
    void* blocker = mfcHeap_alloc(heap, 16);
    ASSERT_NE(blocker, nullptr);
    // Now the next block is taken: the block moves and keeps its contents.
    auto* moved = static_cast<char*>(mfcHeap_realloc(heap, grown, 400));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, grown);
    EXPECT_EQ(std::memcmp(moved, "twenty bytes of data", 20), 0);
    // Shrinking the 400 bytes by 390 leaves 10, and the block stays where it is.
    auto* shrunk = static_cast<char*>(mfcHeap_resize(heap, moved, -390));
    EXPECT_EQ(shrunk, moved);
    EXPECT_EQ(mfcHeap_getSize(heap, shrunk), 10u);
    mfcHeap_destroy(heap);
}

TEST_F(BlockHeapTest, GrowsAndReleasesEmptyRegions)
{
    MD_HEAP heap = mfcHeap_create(nullptr, 4096);
    size_t first = mfcHeap_getTotal(heap);
    // 10000 bytes do not fit in the first 4096-byte region, so the heap adds a region; the total
    // and the global peak rise by more than the request. After the free, releaseEmptyRegions drops
    // the empty region, and the total returns to its first value.
    void* big = mfcHeap_alloc(heap, 10000);
    ASSERT_NE(big, nullptr);
    EXPECT_GT(mfcHeap_getTotal(heap), first + 10000);
    EXPECT_GT(mfcHeap_getPeak(), 10000u);
    mfcHeap_free(heap, big);
    mfcHeap_releaseEmptyRegions(heap);
    EXPECT_EQ(mfcHeap_getTotal(heap), first);
    EXPECT_EQ(mfcHeap_getFree(heap), first);
    mfcHeap_destroy(heap);
}

TEST_F(BlockHeapTest, MarksFindLateAllocations)
{
    MD_HEAP heap = mfcHeap_create(nullptr, 4096);
    void* early = mfcHeap_alloc(heap, 30);
    // checkMarks counts live blocks allocated after the mark: 0 at first, 1 once late exists, and
    // 0 again after late is freed. The early block is unaffected.
    mfcHeap_mark(heap);
    EXPECT_EQ(mfcHeap_checkMarks(heap), 0);
    void* late = mfcHeap_alloc(heap, 30);
    EXPECT_EQ(mfcHeap_checkMarks(heap), 1);
    mfcHeap_free(heap, late);
    EXPECT_EQ(mfcHeap_checkMarks(heap), 0);
    EXPECT_EQ(mfcHeap_getSize(heap, early), 30u);
    mfcHeap_destroy(heap);
}

TEST_F(BlockHeapTest, TheFrameworkRunsOnItsOwnHeaps)
{
    // With the allocator off, kernel init places the system heap on block heaps holding more than
    // 60000 bytes.
    ASSERT_NE(mfcSysHeap_get(), MD_HEAP_PASSTHROUGH);
    EXPECT_GT(mfcSysHeap_getTotal(), 60000u);
    std::vector<int32_t> events;
    // The fake app 1 records each event it receives; one dispatch must deliver 101 events, one
    // more than the 100 posted.
    hooks().apps[1] = [&](int32_t e, intptr_t, intptr_t) {
        events.push_back(e);
        return 1;
    };
    char payload[64] = "payload";
    MD_HANDLE app = mfcApp_create(1, 0, 0, 0);
    for (int i = 0; i < 100; ++i)
        mfcEvent_post(mfcApp_getProcess(app, 0), 200, reinterpret_cast<intptr_t>(payload), 64, kEventFlagCopy);
    mfcEvent_dispatch(0, 0, 0);
    EXPECT_EQ(events.size(), 101u);
    MD_HANDLE shm = mfcShMem_create(u"block", 100);
    ASSERT_NE(shm, 0u);
    // The shared block's memory is a system-heap block of exactly the 100 bytes asked for.
    EXPECT_EQ(mfcSysHeap_getSize(mfcShMem_getMemory(shm)), 100u);
    // Process-heap calls act on the current process, so it is set before allocating.
    mfcProcess_setCurrent(mfcApp_getProcess(app, 0));
    void* mine = mfcProcHeap_alloc(24);
    EXPECT_EQ(mfcProcHeap_getSize(mine), 24u);
    // After terminate and one more dispatch, system-heap use must not exceed this figure.
    size_t used = mfcSysHeap_getUsed();
    mfcApp_terminate(app, 0, 0);
    mfcEvent_dispatch(0, 0, 0);
    EXPECT_LE(mfcSysHeap_getUsed(), used);
}

}  // namespace

// ---- Device interfaces and the drive table ----------------------------------------------

#include "doreriv/code/source/mfcdevices.h"
#include "doreriv/code/source/mfcrofs.h"

namespace {

using DeviceTest = KelpTest;

TEST_F(DeviceTest, CanRefusalsAreReportedOnce)
{
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Channel 7 with id -1 is passed to the fake as given, and nothing is logged.
    EXPECT_EQ(mfcCan_send(7, -1, data, 8), 1);
    ASSERT_EQ(hooks().canSends.size(), 1u);
    EXPECT_EQ(hooks().canSends[0].id, -1);
    EXPECT_TRUE(log().empty());
    // When the fake reports failure, send returns 0, writes one error line and sets
    // MD_ERR_DEVICE_ERROR.
    hooks().canResult = 0;
    EXPECT_EQ(mfcCan_send(1, 0x7DF, data, 8), 0);
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0].rfind("[ERR][]Could not send Diagnostic Trable Code(mfccan:", 0), 0u);
    EXPECT_EQ(mfcKernel_getLastError(), MD_ERR_DEVICE_ERROR);

    // setFilter on 4 with channel 3 is refused with a single log line, and the same filter with
    // channel 2 is accepted. clearFilter succeeds on 4 and fails on 6.
    MD_CAN_FILTER filter{3, 19, 0, nullptr, 0, 0x700, 0x7FF};
    hooks().logLines.clear();
    EXPECT_EQ(mfcCan_setFilter(4, &filter), 0);
    EXPECT_EQ(log().size(), 1u);
    filter.nChannel = 2;
    EXPECT_EQ(mfcCan_setFilter(4, &filter), 1);
    EXPECT_EQ(mfcCan_clearFilter(4, 3), 1);
    EXPECT_EQ(mfcCan_clearFilter(6, 3), 0);
    EXPECT_EQ(mfcCan_control(2001, 0, 0), 1);
}

TEST_F(DeviceTest, GpsReceiverNumbers)
{
    // Only one receiver exists, so ids 1 and -1 are out of range.
    EXPECT_EQ(mfcGps_getCount(), 1);
    // Before receiver 0 is powered: its reader thread logs lines of its own.
    EXPECT_EQ(mfcGps_power(1, 1), 0);
    EXPECT_NE(lastLog().find("nGpsID is out of range"), std::string::npos);
    EXPECT_EQ(mfcGps_power(0, 1), 1);
    EXPECT_EQ(mfcGps_getPower(0), 1);
    EXPECT_EQ(mfcGps_power(-1, 0), 0);
    // Off again: its reader thread must not outlive the test.
    EXPECT_EQ(mfcGps_power(0, 0), 1);
    EXPECT_EQ(mfcGps_getPower(0), 0);
}

TEST_F(DeviceTest, DriveTableFromThePortLayer)
{
    // The port layer provides a single drive. next(nullptr) starts the walk, and next on the last
    // entry ends it with null.
    ASSERT_EQ(mfcDrive_count(), 1);
    const MD_DRIVE* drive = mfcDrive_next(nullptr);
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->szName[0], u'C');
    EXPECT_EQ(drive->nCapacityKiB, 0x400000u);
    EXPECT_EQ(mfcDrive_next(drive), nullptr);
}

}  // namespace
