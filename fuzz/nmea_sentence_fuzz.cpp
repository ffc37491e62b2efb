// libFuzzer target: the GPS sentence readers. The input becomes the body of
// one sentence with a correct "*HH" checksum added, so every input gets past
// the checksum into the field readers; each sentence kind reads it.
#include "doreriv/code/device/mfcgps.h"
#include "doreriv/code/device/mpgps.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4 * kGpsSentenceBytes)
        return 0;
    std::string sentence = "$";
    unsigned sum = 0;
    for (size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\0' || c == '*' || c == '$' || c == '\r' || c == '\n')
            continue;  // a sentence holds none of these inside its body
        sentence += c;
        sum ^= static_cast<uint8_t>(c);
    }
    char checksum[4];
    std::snprintf(checksum, sizeof checksum, "*%02X", sum & 0xFF);
    sentence += checksum;
    if (!mhGps_checksumOk(sentence.c_str(), sentence.size()))
        __builtin_trap();  // the sentence was built with its checksum

    for (int32_t code = GPS_CODE_VTG; code <= GPS_CODE_RMC; ++code) {
        MD_GPS_DATA record{};
        mfcGps_parseSentence(sentence.c_str(), code, &record);
    }
    GpsFix fix;
    mhGps_parseRmc(sentence.c_str(), &fix);
    int satellites = 0;
    int altitude = 0;
    mhGps_parseGga(sentence.c_str(), &satellites, &altitude);
    return 0;
}
