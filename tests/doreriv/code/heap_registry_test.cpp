#include "kelp_fixture.h"

#include "doreriv/code/device/mpsys.h"
#include "doreriv/code/source/mfchandle.h"
#include "doreriv/code/source/mfcheap.h"
#include "doreriv/code/source/mfcregistry.h"
#include "doreriv/code/source/mfcstring.h"
#include "platform/device_paths.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

using HeapTest = KelpTest;

TEST_F(HeapTest, PassThroughHeapKeepsLengthsAndAlignment)
{
    MD_HEAP heap = mfcHeap_create(nullptr, 4096);
    EXPECT_EQ(heap, MD_HEAP_PASSTHROUGH);
    EXPECT_EQ(mfcHeap_getTotal(heap), 0u);
    EXPECT_EQ(mfcHeap_getPeak(), 0u);
    for (size_t size : {0u, 1u, 10u, 33u, 4096u}) {
        SCOPED_TRACE(size);
        void* block = mfcHeap_alloc(heap, size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
        EXPECT_EQ(mfcHeap_getSize(heap, block), size);
        mfcHeap_free(heap, block);
    }
    auto* zeroed = static_cast<uint8_t*>(mfcHeap_calloc(heap, 64));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(zeroed[i], 0);
    std::memcpy(zeroed, "0123456789", 10);
    auto* grown = static_cast<char*>(mfcHeap_realloc(heap, zeroed, 200));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::memcmp(grown, "0123456789", 10), 0);
    EXPECT_EQ(mfcHeap_getSize(heap, grown), 200u);
    auto* shrunk = static_cast<char*>(mfcHeap_resize(heap, grown, -190));
    ASSERT_NE(shrunk, nullptr);
    EXPECT_EQ(mfcHeap_getSize(heap, shrunk), 10u);
    EXPECT_EQ(mfcHeap_resize(heap, shrunk, -11), nullptr);
    mfcHeap_free(heap, shrunk);
}

TEST_F(HeapTest, DuplicatesAndFill)
{
    MD_WCHAR* w = mfcSysHeap_dupString16(u"kelp");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(mfcWStr_cmp(w, u"kelp"), 0);
    EXPECT_EQ(mfcSysHeap_getSize(w), 10u);
    mfcSysHeap_free(w);
    char* s = mfcHeap_dupString8(MD_HEAP_PASSTHROUGH, "abc");
    EXPECT_STREQ(s, "abc");
    mfcHeap_fill(MD_HEAP_PASSTHROUGH, s, 'z', 3);
    EXPECT_STREQ(s, "zzz");
    mfcHeap_free(MD_HEAP_PASSTHROUGH, s);
    EXPECT_EQ(mfcHeap_fill(MD_HEAP_PASSTHROUGH, nullptr, 0, 4), nullptr);
}

TEST_F(HeapTest, SharedMemoryByName)
{
    MD_HANDLE a = mfcShMem_create(u"status", 64);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(mfcShMem_create(u"status", 64), a);
    EXPECT_EQ(mfcShMem_create(u"status", 16), a);   // a smaller request fits
    EXPECT_EQ(mfcShMem_find(u"status"), a);
    EXPECT_EQ(mfcShMem_getSize(a), 64);
    ASSERT_NE(mfcShMem_getMemory(a), nullptr);

    hooks().logLines.clear();
    EXPECT_EQ(mfcShMem_create(u"status", 65), 0u);  // an existing smaller block is refused
    EXPECT_EQ(mfcKernel_getLastError(), MD_ERR_MISMATCH_INFO);
    EXPECT_EQ(mfcShMem_getSize(a), 64);

    MD_HANDLE b = mfcShMem_create(u"other", 8);  // beyond the one static record
    ASSERT_NE(b, 0u);
    EXPECT_EQ(mfcShMem_destroy(a), 1);
    EXPECT_EQ(mfcShMem_getSize(a), -1);
    EXPECT_EQ(mfcShMem_find(u"status"), 0u);
    EXPECT_EQ(mfcShMem_destroy(a), 0);
    EXPECT_NE(lastLog().find("hShMem is not a valid handle"), std::string::npos);

    int notShMem[8] = {};
    MD_HANDLE foreign = mfcHandle_alloc(notShMem);
    EXPECT_EQ(mfcShMem_destroy(foreign), 0);
    EXPECT_NE(lastLog().find("hShMem is not a shared memory handle"), std::string::npos);
    EXPECT_EQ(mfcShMem_destroy(b), 1);
}

// ---- Registry ---------------------------------------------------------------------------

class RegistryTest : public KelpTest {
protected:
    uint8_t image[32]{};
    void TearDown() override
    {
        mpSys_setRegistryImage(nullptr, 0);
        mpSys_setRegistryBlockSizes(nullptr, 0);
        KelpTest::TearDown();
    }
    uint32_t headerAt(uint32_t offset) const
    {
        return image[offset] | image[offset + 1] << 8 | image[offset + 2] << 16 |
               static_cast<uint32_t>(image[offset + 3]) << 24;
    }
};

TEST_F(RegistryTest, WithoutImageReadsTheDefault)
{
    uint8_t data[4] = {9, 9, 9, 9};
    EXPECT_EQ(mfcReg_read(0, data, 4), 1);
    EXPECT_EQ(std::memcmp(data, "\x01\x00\x01\x00", 4), 0);
    EXPECT_EQ(mfcReg_write(0, data, 4), 1);
    EXPECT_EQ(mfcReg_save(), 0);

    uint8_t big[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(mfcReg_read(0, big, 8), 0);
    EXPECT_NE(lastLog().find("nDataSize is not correct"), std::string::npos);
    EXPECT_EQ(big[0], 7);
    EXPECT_EQ(mfcReg_read(1, data, 4), 0);
    EXPECT_NE(lastLog().find("nRegID is out of range"), std::string::npos);
}

TEST_F(RegistryTest, ChecksumValidBitAndRepair)
{
    mpSys_setRegistryImage(image, 8);
    const uint8_t value[4] = {0xFF, 0xFF, 0x00, 0x00};
    ASSERT_EQ(mfcReg_write(0, value, 4), 1);
    EXPECT_EQ(headerAt(0), 0x01FE0001u);
    uint8_t out[4] = {};
    ASSERT_EQ(mfcReg_read(0, out, 4), 1);
    EXPECT_EQ(std::memcmp(out, value, 4), 0);

    image[5] ^= 0x01;  // one flipped data byte
    ASSERT_EQ(mfcReg_read(0, out, 4), 1);
    EXPECT_EQ(std::memcmp(out, "\x01\x00\x01\x00", 4), 0);
    EXPECT_EQ(headerAt(0), 0x00020001u);  // repaired with the default
    EXPECT_EQ(std::memcmp(image + 4, "\x01\x00\x01\x00", 4), 0);

    mfcReg_write(0, value, 4);
    image[0] &= ~1u;  // checksum right, valid bit clear
    ASSERT_EQ(mfcReg_read(0, out, 4), 1);
    EXPECT_EQ(std::memcmp(out, "\x01\x00\x01\x00", 4), 0);
}

TEST_F(RegistryTest, BlockLayoutAndMissingDefault)
{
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
    EXPECT_EQ(headerAt(8), (21u << 16) | 1u);
    uint8_t back[6] = {};
    EXPECT_EQ(mfcReg_read(1, back, 6), 1);
    EXPECT_EQ(std::memcmp(back, six, 6), 0);
    uint8_t two[2] = {};
    EXPECT_EQ(mfcReg_read(2, two, 2), 0);  // never written and no default
    EXPECT_NE(lastLog().find("Could not read the default registry data"), std::string::npos);
    EXPECT_EQ(mfcReg_readDefault(2, two, 2), 0);
}

TEST_F(RegistryTest, SaveWritesTheImageFile)
{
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
    const Case kCases[] = {{-1, u"BootModule"},   {1, u"_LogEngine"}, {2, u"_EcuUpdateEngine"},
                           {3, u"_PolicyEngine"}, {4, u"VUT_CCP"},    {5, u"VUT_DIAG"},
                           {6, u"VUT_J1979"}};
    for (const Case& c : kCases) {
        MD_APP_INIT init = nullptr;
        const MD_WCHAR* name = mpSys_checkStaticApp(c.id, &init);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(mfcWStr_cmp(name, c.name), 0);
        EXPECT_NE(init, nullptr);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(mpSys_checkStaticApp(7, nullptr), nullptr);
    EXPECT_EQ(mpSys_getVersion(2), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("mpSys_checkStaticApp\n"), std::string::npos);
    EXPECT_NE(err.find("mpSys_getVersion\n"), std::string::npos);
}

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
    const Case kCases[] = {
        {9, 0, "export TZ=UTC-09:00:00\n"},  {-5, 0, "export TZ=UTC+05:00:00\n"},
        {0, 0, "export TZ=UTC-00:00:00\n"},  {14, 0, "export TZ=UTC-14:00:00\n"},
        {-12, 0, "export TZ=UTC+12:00:00\n"}, {15, -1, nullptr},
        {-13, -1, nullptr},                  {1000000, -1, nullptr},
    };
    ASSERT_TRUE(zav::platform::DevicePaths::prepareRoot());
    std::remove((zav::platform::DevicePaths::workDir() + "/timezone").c_str());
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
