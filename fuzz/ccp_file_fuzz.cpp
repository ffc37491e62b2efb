// Fuzz target: the ccp.dat reader over arbitrary bytes of any length. Every
// count it accepts must fit its table, and a refused file must say why.
#include "engine/measure/measure_files.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CcpFile* file = new CcpFile;
    const char* what = nullptr;
    switch (ccpFile_parse(data, size, file, &what)) {
    case MEASURE_FILE_OK:
        for (const CcpChannelHeader& header : file->channels)
            if (header.txCount < 0 || header.txCount > kCcpMaxTxIds || header.rxCount < 0 ||
                header.rxCount > kCcpMaxRxIds)
                std::abort();
        for (const CcpSetting& setting : file->settings)
            if (setting.count < 0 || setting.count > kCcpMaxItems)
                std::abort();
        if (std::strlen(file->objectName) > static_cast<size_t>(kCcpNameBytes))
            std::abort();
        break;
    case MEASURE_FILE_OVERFLOW:
        if (!what)
            std::abort();
        break;
    case MEASURE_FILE_WRONG_KIND:
        if (size == 0 || (data[0] != kJ1979FileKind && data[0] != kDiagFileKind))
            std::abort();
        break;
    }
    return 0;
}
