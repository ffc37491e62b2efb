// Fuzz target: the j1979.dat reader over arbitrary bytes of any length: only
// the kind byte decides, and an empty file is not an OBD-II file.
#include "engine/measure/measure_files.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const bool obd = size > 0 && data[0] == kJ1979FileKind;
    if ((j1979File_parse(data, size) == MEASURE_FILE_OK) != obd)
        std::abort();
    return 0;
}
