// Fuzz target: the live-view decoder's signal-list parser and registration
// (and, for inputs whose first byte has bit 7 set, the engine's own DBC
// reader). A fixed DBC table is loaded once; the input is registered as the
// signal list of the command its first byte selects, and a frame made of its
// last bytes is decoded against every registered message. The slot limits
// must hold and the hub's pair list must be freed (the leak checker sees it).
#include "engine/core/engine_log.h"
#include "engine/visual/visual_decoder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

void mhCan_command(int command, int, int, int count, void* data)
{
    if (count < 0 || count > 20 || (count > 0 && !data))
        std::abort();
    if (command == 0 || command == 2 || command == 15)
        std::free(data);
    else if (data)
        std::abort();
}

namespace {

const char kDbc[] =
    "BO_ 100 EngineData: 8 ECU\n"
    " SG_ EngineSpeed : 0|16@1+ (0.25,0) [0|16383.75] \"rpm\" GW\n"
    " SG_ Torque : 24|12@1- (0.5,0) [-1024|1023.5] \"Nm\" GW\n"
    "BO_ 291 Brake: 8 BODY\n"
    " SG_ Pressure : 7|16@0+ (0.1,0) [0|6553.5] \"bar\" GW\n"
    " SG_ Yaw : 27|14@0- (0.01,-2) [-83.92|79.91] \"\" GW\n"
    "BO_ 512 Mux: 8 GW\n"
    " SG_ Sel M : 0|4@1+ (1,0) [0|15] \"\" ECU\n"
    " SG_ A m0 : 8|16@1+ (0.1,0) [0|6553.5] \"\" ECU\n"
    " SG_ B m1 : 15|16@0- (2,0) [0|0] \"\" ECU\n"
    "BO_ 2566844672 CCVS: 8 ECU\n"
    " SG_ Speed : 8|16@1+ (0.00390625,0) [0|250.996] \"km/h\" GW\n"
    " SG_ Big : 4|60@1- (1,0) [0|0] \"\" GW\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool loaded = [] {
        engLog_setPrinting(false);
        for (int channel : {0, 1, 14})
            visual_dbc_parser_text(kDbc, sizeof kDbc - 1, visual_dbcTable(channel));
        return true;
    }();
    (void)loaded;
    if (size == 0)
        return 0;
    if (data[0] & 0x80) {
        VisualDbcTable scratch;
        visual_dbc_parser_text(reinterpret_cast<const char*>(data + 1), size - 1, &scratch);
        return 0;
    }
    static const int kCommands[] = {3, 4, 13};
    const int command = kCommands[data[0] % 3];
    const auto kind = static_cast<VisualSigTableKind>(data[0] % 3);
    if (command == 3)
        visual_clearSig();
    else if (command == 4)
        visual_clearServerSig();
    else
        visual_clearPwrSig();
    visual_rcv_data_divided_sig(data + 1, size - 1, command);
    uint8_t frame[8] = {};
    std::memcpy(frame, data + (size > 8 ? size - 8 : 0), size > 8 ? 8 : size);
    std::vector<VisualDecodedValue> values;
    const VisualSigTable* table = visual_sigTable(kind);
    for (int channel = 0; channel < kVisualChannels; ++channel) {
        const VisualSigChannel& row = table->channels[channel];
        if (row.slotCount < 0 || row.slotCount > kVisualSlotsPerChannel)
            std::abort();
        for (int slot = 0; slot < row.slotCount; ++slot) {
            const uint32_t id = row.messages[slot].messageId;
            for (size_t length = 0; length <= 8; length += 4)
                visual_decodeFrame(kind, (id & 0x80000000u) ? 1 : 0, channel, id & 0x7FFFFFFFu, frame, length, &values);
        }
    }
    return 0;
}
