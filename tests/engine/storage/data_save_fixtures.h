#pragma once

// The fixtures of the data-saving task's tests (data_save_*_test.cpp): the
// storage on a monotonic clock the test steps, and the card pulled and put
// back as the viewer sees it.

#include "engine_test_support.h"
#include "car_log_fixtures.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace zav::test {

// The storage's monotonic clock in the tests of the Storage fixture.
inline std::atomic<int64_t> g_fakeNow{0};
inline int64_t fakeClock()
{
    return g_fakeNow.load();
}

}  // namespace zav::test

class Storage : public zav::test::EngineTest {
protected:
    void SetUp() override
    {
        zav::test::EngineTest::SetUp();
        enginePolicy_set(basicPolicy());
        zav::test::g_fakeNow = 1000;
        FS_setMonotonicClock(zav::test::fakeClock);
    }

    // Records per file in ./data, read back by the encoder's own layout.
    std::vector<std::string> internalFiles() { return filesIn(host("./data"), ".bin"); }
    static uint32_t countOf(const std::string& bytes)
    {
        return byteOrder_be32(reinterpret_cast<const uint8_t*>(bytes.data()) + 6);
    }
    uint32_t recordsIn(const std::vector<std::string>& files)
    {
        uint32_t total = 0;
        for (const std::string& file : files)
            total += countOf(readFile(file));
        return total;
    }
};

// The card pulled and put back as the viewer sees it: it switches the card
// off when the card goes (saying that it saw it pulled) and on again when it
// is back.
class CardSwap : public Storage {
protected:
    std::string mount() { return host("/media/mmc-mmcblk1p1"); }
    std::string away() { return host("/dev/mmcblk1p1"); }
    void pull()
    {
        std::filesystem::create_directories(host("/dev"));
        std::filesystem::rename(mount(), away());
        mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 0 | kStorageModeCardAway << 8);
    }
    // The user switches the card off (or on) on the settings page.
    static void switchCard(int mode) { mhSys_setValue(SYSVAL_SDCARD_STATE, 0, mode); }
    // The card is in again; the viewer switches it on at its next look.
    void putBackSwitchedOff() { std::filesystem::rename(away(), mount()); }
    void putBack()
    {
        putBackSwitchedOff();
        mhSys_setValue(SYSVAL_SDCARD_STATE, 0, 1);
    }
};
