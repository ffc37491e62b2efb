// Fuzz target: the command-link byte stream. The stream is fed to the frame
// decoder in pieces whose sizes come from the input itself; every decoded
// frame must encode back to exactly the bytes it came from, and a signal
// list that decodes must encode back to its payload.
#include "common/monitor_frame.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t piece = std::size_t(data[0] % 17) + 1;
    MonitorFrameDecoder decoder;
    std::vector<std::uint8_t> reencoded;
    MonitorFrame frame;
    for (std::size_t at = 1; at < size; at += piece) {
        const std::size_t n = at + piece <= size ? piece : size - at;
        decoder.feed(data + at, n);
        while (decoder.next(frame)) {
            monitorFrame_append(reencoded, frame.type, frame.payload.data(), frame.payload.size());
            std::vector<MonitorSignalEntry> entries;
            if (monitorSignalList_decode(frame.payload.data(), frame.payload.size(), entries) &&
                monitorSignalList_encode(entries) != frame.payload)
                std::abort();
        }
    }
    const std::size_t consumed = size - 1 - decoder.pending();
    if (reencoded.size() != consumed || !std::equal(reencoded.begin(), reencoded.end(), data + 1))
        std::abort();
    return 0;
}
