// Random inputs through the string and formatting code: every step stays
// inside the text (the ASan build catches any over-read) and cut output is
// always the start of the whole output.

#include "kelp_fixture.h"

#include "doreriv/code/source/mfcstring.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace {

using RobustnessTest = KelpTest;

// Builds a string of 0 to maxLength bytes, each drawn from 1..255, so it never holds an embedded
// zero and strlen of its c_str() always equals its size; the 'a' fill is only there to size the
// string before each byte is overwritten.
std::string randomText(std::mt19937& rng, size_t maxLength)
{
    std::uniform_int_distribution<int> length(0, static_cast<int>(maxLength));
    std::uniform_int_distribution<int> byte(1, 255);
    std::string text(static_cast<size_t>(length(rng)), 'a');
    for (char& c : text)
        c = static_cast<char>(byte(rng));
    return text;
}

// For each listed code page, 300 random strings of up to 24 bytes are walked forward and backward
// one character at a time, then passed through conversion, case mapping, search and number
// parsing. Only the step sizes and the length after case mapping are asserted; the other calls
// pass if they finish without reading outside the buffer.
TEST_F(RobustnessTest, SteppingAndConvertingStayInsideTheText)
{
    // A fixed seed makes the same strings come up on every run, so a failing round can be
    // reproduced.
    std::mt19937 rng(20240517);
    for (int page : {1, 2, 7, 8, 15, 101, 102, 103, 104, 201}) {
        SCOPED_TRACE(page);
        // ASSERT ends the test at once if a page is refused, rather than stepping through text
        // with a page that was never set.
        ASSERT_NE(mfcStr_setCodePage(page), nullptr);
        for (int round = 0; round < 300; ++round) {
            std::string text = randomText(rng, 24);
            // An exactly sized heap copy, so ASan sees any read past the end.
            std::unique_ptr<char[]> s(new char[text.size() + 1]);
            std::memcpy(s.get(), text.c_str(), text.size() + 1);
            const char* end = s.get() + text.size();
            int steps = 0;
            // The forward walk stops at the terminator. Each step must be at least one byte, so
            // the loop always ends, and must not pass end. For example, a size of 2 reported at
            // the last byte would put p + 2 one past end and fail.
            for (const char* p = s.get(); *p; ++steps) {
                int32_t size = mfcStr_charSize(p);
                ASSERT_GE(size, 1);
                ASSERT_LE(p + size, end);
                p += size;
            }
            // The backward walk starts at the terminator and ends at the first byte, with each
            // step at least one byte and never landing before s.get().
            for (const char* p = end; p > s.get();) {
                int32_t size = mfcStr_prevCharSize(s.get(), p);
                ASSERT_GE(size, 1);
                ASSERT_GE(p - size, s.get());
                p -= size;
            }
            // The wide buffer gets one unit per input byte plus a terminator, and the narrow
            // buffer two bytes per byte plus a terminator; the round-trip result is not compared
            // with the input.
            std::vector<MD_WCHAR> wide(text.size() + 1);
            mfcWStr_fromStr(wide.data(), s.get());
            std::vector<char> back(2 * text.size() + 1);
            mfcWStr_toStr(back.data(), wide.data());
            mfcStr_upr(s.get());
            mfcStr_lwr(s.get());
            ASSERT_EQ(std::strlen(s.get()), text.size());  // case mapping never adds a terminator
            // The return values of these search, parse and count calls are ignored; the test only
            // needs them to stay inside s.
            mfcStr_str(s.get(), "ab");
            mfcStr_rstr(s.get(), "\xB0\xA1");
            mfcStr_istr(s.get(), "Z");
            mfcStr_atoi(s.get());
            mfcStr_atox(s.get());
            mfcWStr_strCharCount(s.get());
        }
    }
}

// Each of 2000 rounds builds a format shaped v%[flags][width][.precision]conversion| and formats
// one random value twice: into a 256-byte buffer and into a buffer of 1 to 40 bytes. The cut text
// must be exactly the first min(length, size - 1) characters of the whole text.
TEST_F(RobustnessTest, CutOutputIsThePrefixOfTheWholeOutput)
{
    std::mt19937 rng(7);
    const char kFlags[] = "-+ 0#";
    const char kConversions[] = "diuoxXf";
    // pick spans 0..2^20 and is reduced with % to choose flags, conversions, sizes and values.
    // width gives 0..25, and the precision uses width % 12, which gives 0..11.
    std::uniform_int_distribution<int> flagCount(0, 3), pick(0, 1 << 20), width(0, 25);
    for (int round = 0; round < 2000; ++round) {
        std::string format = "v%";
        for (int i = flagCount(rng); i > 0; --i)
            format += kFlags[pick(rng) % 5];
        if (pick(rng) % 2)
            format += std::to_string(width(rng));
        if (pick(rng) % 2)
            format += "." + std::to_string(width(rng) % 12);
        char conversion = kConversions[pick(rng) % 7];
        format += conversion;
        format += "|";
        char whole[256];
        char cut[256];
        int wholeLength;
        size_t size = static_cast<size_t>(1 + pick(rng) % 40);
        if (conversion == 'f') {
            // Values range from (0 - 524288) / 37.0 ≈ -14169.9 up to (1048576 - 524288) / 37.0 ≈
            // 14169.9, so they carry fractional digits.
            double value = (pick(rng) - (1 << 19)) / 37.0;
            wholeLength = mfcStr_sprintf(whole, sizeof whole, format.c_str(), value);
            mfcStr_sprintf(cut, size, format.c_str(), value);
        } else {
            // The multiply by 4099 wraps modulo 2^32 in unsigned arithmetic, and subtracting 2^30
            // shifts the result, so both signs occur. For example, pick 0 gives 0 - 2^30, which
            // wraps to 3221225472 and becomes -1073741824 as an int.
            int value = static_cast<int>(static_cast<uint32_t>(pick(rng)) * 4099u - (1u << 30));
            wholeLength = mfcStr_sprintf(whole, sizeof whole, format.c_str(), value);
            mfcStr_sprintf(cut, size, format.c_str(), value);
        }
        // The whole-buffer return value must equal the characters actually written.
        ASSERT_EQ(wholeLength, static_cast<int>(std::strlen(whole))) << format;
        // For example, a whole output "v  42|" (6 characters) with size 4 gives 3, so cut must
        // read "v  "; with size 1, cut must be empty.
        size_t expected = std::min(static_cast<size_t>(wholeLength), size - 1);
        ASSERT_EQ(std::strlen(cut), expected) << format;
        ASSERT_EQ(std::string(cut), std::string(whole, expected)) << format;
    }
}

}  // namespace

#include "doreriv/code/device/mpsys.h"
#include "doreriv/code/source/mfcheap.h"

#include <map>

namespace {

// Random allocations, frees and reallocations on a block heap: every block
// keeps its contents and alignment, and freeing everything gives the whole
// heap back as free space.
TEST(BlockHeapRobustnessTest, RandomWorkload)
{
    // The fake platform is reset and the system allocator is switched off before the kernel
    // starts; the test ends by terminating the kernel and then switching the allocator back on, in
    // reverse order.
    kelp::fake::reset();
    mpSys_setUseSystemAllocator(0);
    mfcKernel_init();
    MD_HEAP heap = mfcHeap_create(nullptr, 8192);
    ASSERT_NE(heap, nullptr);
    std::mt19937 rng(99);
    // Keys are addresses, so picking by index below visits blocks in address order.
    std::map<void*, std::pair<size_t, uint8_t>> live;  // block -> (size, fill byte)
    // check is only called with keys already in live, so live[p] never inserts a new entry.
    auto check = [&](void* p) {
        const auto& [size, fill] = live[p];
        ASSERT_EQ(mfcHeap_getSize(heap, p), size);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
        const auto* bytes = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < size; ++i)
            ASSERT_EQ(bytes[i], fill);
    };
    for (int step = 0; step < 4000; ++step) {
        int action = static_cast<int>(rng() % 3);
        // With roughly one chance in three for each action, an empty map forces an allocation, so
        // free and realloc always have a block to pick.
        if (action == 0 || live.empty()) {
            // A size of 0 can occur; memset then writes nothing, and check expects getSize 0 and
            // reads no bytes.
            size_t size = rng() % 700;
            void* p = mfcHeap_alloc(heap, size);
            ASSERT_NE(p, nullptr);
            auto fill = static_cast<uint8_t>(rng());
            std::memset(p, fill, size);
            live[p] = {size, fill};
        } else {
            auto it = live.begin();
            // rng() % size is a random index into the live blocks; advancing a map iterator walks
            // that many nodes.
            std::advance(it, static_cast<long>(rng() % live.size()));
            void* p = it->first;
            check(p);
            if (action == 1) {
                mfcHeap_free(heap, p);
                live.erase(it);
            } else {
                size_t size = rng() % 900;
                // Size and fill are copied out before erase invalidates the iterator.
                auto [oldSize, fill] = it->second;
                live.erase(it);
                // Only the first min(old, new) bytes must survive. For example, 500 bytes shrunk
                // to 120 keep 120 bytes, and 120 bytes grown to 500 also keep 120. The whole new
                // size is then refilled so later checks see one value throughout, and the entry is
                // stored under q because the block may move.
                void* q = mfcHeap_realloc(heap, p, size);
                ASSERT_NE(q, nullptr);
                const auto* bytes = static_cast<const uint8_t*>(q);
                for (size_t i = 0; i < std::min(oldSize, size); ++i)
                    ASSERT_EQ(bytes[i], fill);
                std::memset(q, fill, size);
                live[q] = {size, fill};
            }
        }
    }
    for (auto& [p, info] : live) {
        check(p);
        mfcHeap_free(heap, p);
    }
    // With every block freed, used must drop to 0. After the empty regions are released, free
    // space must equal the heap total.
    EXPECT_EQ(mfcHeap_getUsed(heap), 0u);
    mfcHeap_releaseEmptyRegions(heap);
    EXPECT_EQ(mfcHeap_getFree(heap), mfcHeap_getTotal(heap));
    mfcHeap_destroy(heap);
    mfcKernel_term();
    mpSys_setUseSystemAllocator(1);
}

}  // namespace
