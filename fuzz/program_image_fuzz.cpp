// Fuzz target: the program loader. The input is a whole program file; it is
// loaded and relocated for fixed 32-bit addresses (nothing is ever run), and
// a program that loads must have blocks of the sizes it reports.
#include "doreriv/code/source/mfcdll.h"
#include "doreriv/code/source/mfckernel.h"
#include "fake_hooks.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool started = [] {
        kelp::fake::reset();
        mfcKernel_init();
        return true;
    }();
    (void)started;
    kelp::fake::hooks().logLines.clear();
    kelp::fake::hooks().logLevels.clear();
    MD_PROGRAM program{};
    if (mfcProgram_loadImage(data, static_cast<uint32_t>(size), 0x1000, 0x20000000, &program)) {
        if (!program.pCode || !program.pData || program.pfnInit)
            std::abort();
        // Touch every byte of both blocks: a size that lies shows under ASan.
        volatile std::uint8_t sum = 0;
        for (uint32_t i = 0; i < program.nCodeSize; ++i)
            sum = static_cast<std::uint8_t>(sum + static_cast<const std::uint8_t*>(program.pCode)[i]);
        for (uint32_t i = 0; i < program.nDataSize; ++i)
            sum = static_cast<std::uint8_t>(sum + static_cast<const std::uint8_t*>(program.pData)[i]);
        mfcProgram_unload(&program);
    }
    return 0;
}
