// Fuzz target: the collection server's reply stream. The stream is fed to
// the sync frame reader in pieces whose sizes come from the input itself;
// every frame handed out must be exactly the bytes it came from, a refused
// length must be negative or above the cap, and the reply parsers must keep
// every field inside the body. Every ECU_REPROGRAM_ACK also goes to one
// package assembly, as the client feeds it: the bytes counted never exceed
// the total the package's first chunk announced, nor the cap.
#include "zav/status_viewer/sync/syncmessage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void checkPackage(const EcuReprogramAck& ack, SyncEcuPackageProgress* package)
{
    const bool started = package->started();
    const std::uint32_t total = package->total();
    const std::uint32_t received = package->received();
    if (!package->accept(ack)) {
        if (package->started() != started || package->total() != total || package->received() != received)
            std::abort();
        package->reset();  // the client drops the connection
        return;
    }
    if (package->received() > package->total() || package->total() > kSyncMaxEcuPackageBytes ||
        (started && package->total() != total) || package->received() != received + ack.chunkSize)
        std::abort();
    if (package->complete())
        package->reset();
}

void checkBody(const SyncFrame& frame, SyncEcuPackageProgress* package)
{
    const std::uint8_t* begin = frame.body.data();
    const std::uint8_t* end = begin + frame.body.size();
    DataInfoAck info;
    if (parseDataInfoAck(frame.body, &info) && info.chunk &&
        (info.chunk < begin || info.chunk + info.chunkBytes != end))
        std::abort();
    EcuReprogramAck ecu;
    if (!parseEcuReprogramAck(frame.body, &ecu))
        return;
    if (ecu.chunk && (ecu.chunk < begin || ecu.chunk + ecu.chunkBytes != end))
        std::abort();
    if (ecu.result >= kSyncResultData && ecu.result <= kSyncResultMaxData)
        checkPackage(ecu, package);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t piece = std::size_t(data[0] % 23) + 1;
    SyncFrameReader reader;
    SyncEcuPackageProgress package;
    std::size_t consumed = 1;  // stream bytes handed out as frames
    for (std::size_t at = 1; at < size; at += piece) {
        const std::size_t n = at + piece <= size ? piece : size - at;
        reader.append(data + at, n);
        SyncFrame frame;
        for (;;) {
            const SyncFrameReader::Status status = reader.next(&frame);
            if (status == SyncFrameReader::Status::kNeedMore)
                break;
            if (status == SyncFrameReader::Status::kBadLength) {
                const std::int32_t length = reader.pendingBodyLength();
                if (length >= 0 && length <= kSyncMaxBodyBytes)
                    std::abort();
                return 0;
            }
            if (frame.header.bodyLength < 0 || std::size_t(frame.header.bodyLength) != frame.body.size())
                std::abort();
            const std::size_t total = kSyncHeaderBytes + frame.body.size();
            if ((!frame.body.empty() &&
                 std::memcmp(data + consumed + kSyncHeaderBytes, frame.body.data(), frame.body.size()) != 0) ||
                data[consumed + 1] != frame.header.msgId)
                std::abort();
            consumed += total;
            checkBody(frame, &package);
        }
    }
    if (consumed + reader.buffered() != size)
        std::abort();
    return 0;
}
