// Fuzz target: the diag.dat reader over arbitrary bytes of any length. An
// accepted file has at most 200 requests and a terminated ECU name; a
// refused one leaves an empty table.
#include "engine/measure/measure_files.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DiagFile* file = new DiagFile;
    switch (diagFile_parse(data, size, file)) {
    case MEASURE_FILE_OK:
        if (file->count < 0 || file->count > kDiagMaxRequests || size == 0 || data[0] != kDiagFileKind)
            std::abort();
        if (std::strlen(file->ecuName) > static_cast<size_t>(kDiagNameBytes))
            std::abort();
        break;
    case MEASURE_FILE_OVERFLOW:
    case MEASURE_FILE_WRONG_KIND:
        if (file->count != 0)
            std::abort();
        break;
    }
    return 0;
}
