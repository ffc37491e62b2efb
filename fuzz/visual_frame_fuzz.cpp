// Fuzz target: the live-data frame reader over arbitrary engine bytes. The
// input's first byte sets the read size; the rest is handed to a fresh
// reader (and data hub) in reads of that size. Checked beyond the
// sanitizers: the kept tail never exceeds one frame, and the frame
// splitter yields the same frames however the stream is cut.
#include "datahub/datamanager.h"
#include "links/tcpserver.h"
#include "links/tcpserverthread.h"
#include "zavControl/zavcontroller.h"

#include "common/status_block.h"
#include "common/visual_frame.h"

#include <QtGlobal>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace zav::visual;

// The id given to external module slot 0 in g_ready and used as the CAN id of the two type-4
// presets, so those presets name a module the status block knows.
constexpr std::uint32_t kModuleId = 1;

// FirstPID is always 0x10, the same value prepare gives the hub's single DAQ list.
PresetInfo calc(int type, int key, int chNum, int canId, int pid, const char* name, const char* root = "")
{
    PresetInfo info;
    info.type = type;
    info.rootName = QString::fromLatin1(root);
    info.calc.key = key;
    info.calc.chNum = chNum;
    info.calc.canID = canId;
    info.calc.PID = pid;
    info.calc.name = QString::fromLatin1(name);
    info.calc.FirstPID = 0x10;
    return info;
}

// A hub with something to decode for every kind of frame.
void prepare(DataManager& hub)
{
    DaqListInfo list;
    list.firstPid = 0x10;
    hub.replaceDaqList({list});
    CcpEventData data;
    auto record = std::make_unique<DataRecord>();
    record->setEcuType(QStringLiteral("ECU"));
    record->setPhysicalChannel(1);
    auto idRecord = std::make_shared<CanIdRecord>();
    // Three decodable values under PID 0x12 of CAN id 0x100, each starting at the byte equal to
    // its type code and using conversion 0, the identical method installed below.
    for (int type : {E_UBYTE, E_SWORD, E_FLOAT}) {
        auto info = std::make_shared<DataInfo>();
        info->setStartByte(type);
        info->setDataType(type);
        info->setConversion(0);
        idRecord->insertDataInfo(0x12, QString::number(type), info);
    }
    record->insertCanIdRecord(0x100, idRecord);
    data.records.push_back(std::move(record));
    ConversionMethod identical;
    identical.setConversionType(E_IDENTICAL);
    data.methods.insert(0, identical);
    hub.installCcpData(std::move(data));

    // Two type-1 presets on CAN id 0x100, PID 0x12 with root "ECU" (the record's ECU type), two
    // type-3 presets, and two type-4 presets on kModuleId with channels 1 and 3.
    QList<PresetInfo> table;
    table << calc(1, 0, 1, 0x100, 0x12, "0", "ECU") << calc(1, 1, 1, 0x100, 0x12, "6", "ECU")
          << calc(3, 2, 0, 1, 0x0C, "12-Engine RPM") << calc(3, 3, 0, 2, 0x24, "36-O2S1_WR_lambda(1): Voltage")
          << calc(4, 4, 1, kModuleId, 0, "") << calc(4, 5, 3, kModuleId, 0, "");
    // The chart table is replaced only while the calc data lock is held.
    hub.lockCalcData();
    hub.measurements().storer().setChartTable(table);
    hub.unlockCalcData();
    // Keys 0 to 29 cover the six preset keys 0 to 5.
    for (int key = 0; key < 30; ++key)
        hub.setValue(key, 0);
}

// Runs once per process: Qt messages are silenced, shared memory is opened before the controller
// is made, and the static controller outlives every run.
const bool g_ready = [] {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    openSharedMemory();
    static ZAVController controller;
    ZAVController::getStatusBlock()->extModules[0].id = kModuleId;
    ZAVController::getStatusBlock()->extModules[0].channelMask = 0x1;
    return true;
}();

// Each frame is rebuilt as its type byte, its length low byte then high byte, and its payload, so
// comparing two results compares type, length and payload.
std::vector<std::vector<std::uint8_t>> splitFrames(const std::uint8_t* data, std::size_t size, std::size_t piece)
{
    std::vector<std::vector<std::uint8_t>> frames;
    FrameSplitter splitter;
    for (std::size_t at = 0; at < size; at += piece) {
        const std::size_t n = std::min(piece, size - at);
        splitter.feed(data + at, n, [&frames](const Frame& f) {
            std::vector<std::uint8_t> frame = {f.type, static_cast<std::uint8_t>(f.length),
                                               static_cast<std::uint8_t>(f.length >> 8)};
            frame.insert(frame.end(), f.payload, f.payload + f.length);
            frames.push_back(std::move(frame));
        });
        // Checked after every feed, not only at the end.
        if (splitter.pendingBytes() >= kMaxFrameBytes)
            std::abort();
    }
    return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || !g_ready)
        return 0;
    // Read sizes run from 1 (first byte 0) to 1786 (first byte 255).
    const std::size_t piece = std::size_t(data[0]) * 7 + 1;
    const std::uint8_t* stream = data + 1;
    const std::size_t length = size - 1;

    DataManager hub;
    prepare(hub);
    auto relay = std::make_shared<RawCanRelay>(256);
    TcpServerThread reader(0, nullptr, &hub, relay);
    qint64 now = 0;
    // Each call moves the clock forward by 700, so the first reading is 700, the next 1400.
    reader.setClock([&now] { return now += 700; });
    for (std::size_t at = 0; at < length; at += piece) {
        const std::size_t n = std::min(piece, length - at);
        reader.processBytes(reinterpret_cast<const char*>(stream + at), static_cast<qint64>(n));
        if (reader.pendingBytes() >= kMaxFrameBytes)
            std::abort();
    }
    QVector<RawCanRelay::Item> frames;
    relay->take(256, &frames);
    for (const RawCanRelay::Item& item : frames) {
        // A relayed CAN frame's data length must equal the low byte of its info field.
        if (item.frame.data.size() != static_cast<int>(item.frame.info & 0xFF))
            std::abort();
    }

    // The splitter: cut in pieces or whole, the same frames.
    if (splitFrames(stream, length, piece) != splitFrames(stream, length, length + 1))
        std::abort();
    return 0;
}
