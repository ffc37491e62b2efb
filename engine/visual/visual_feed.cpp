// The CAN hub's live-view feeds: a received frame is classified against the
// hub's lists (display, policy, power, CAN test) and the collection filters,
// and posted to the live-view sender as the matching command. They use only
// the hub's public lookups, so they live beside the sender they feed.

#include "engine/can/can_hub.h"
#include "engine/core/engine_log.h"
#include "engine/storage/car_log.h"
#include "engine/visual/visual_decoder.h"
#include "engine/visual/visual_task.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMinMaxBytes = kVisualMinMaxEntries * static_cast<int>(sizeof(float));

bool listed(int result)
{
    return result == kCanListed;
}

// Extended identifiers carry bit 31 in every record the sender gets.
uint32_t recordId(int canInfo, int32_t id)
{
    return canInfo == CAN_INFO_EXTENDED ? (static_cast<uint32_t>(id) | kVisualExtendedFlag) : static_cast<uint32_t>(id);
}

void postFrame(int command, int canInfo, int channel, int32_t id, int length, const void* data)
{
    VISUAL_FRAME_RECORD* record = visual_makeFrameRecord(canInfo, channel, recordId(canInfo, id), length, data);
    if (record)
        visual_post(command, 0, record, static_cast<int>(sizeof(VISUAL_FRAME_RECORD)) + length);
}

float* copyTable(const float* table)
{
    if (!table)
        return nullptr;
    auto* copy = static_cast<float*>(std::malloc(kMinMaxBytes));
    if (copy)
        std::memcpy(copy, table, kMinMaxBytes);
    return copy;
}

void postPowerFrame(int canInfo, int channel, int32_t id, int length, const void* data, const float* minimum,
                    const float* maximum)
{
    VISUAL_FRAME_RECORD* record = visual_makeFrameRecord(canInfo, channel, recordId(canInfo, id), length, data);
    if (!record)
        return;
    record->minimum = copyTable(minimum);
    record->maximum = copyTable(maximum);
    if ((minimum && !record->minimum) || (maximum && !record->maximum)) {
        engLog("%s not enough menory", "mhCan_updateKIVOVisual");
        std::free(record->minimum);
        std::free(record->maximum);
        std::free(record);
        return;
    }
    visual_post(VISUAL_CMD_POWER_FRAME, 0, record, static_cast<int>(sizeof(VISUAL_FRAME_RECORD)) + length);
}

}  // namespace

void mhCan_updateVisual(int canInfo, int channel, int32_t id, int length, const void* data)
{
    if (length < 0 || (length > 0 && !data))
        return;
    if (canInfo == CAN_INFO_POWER_FRAME) {
        if (!data)
            return;
        const auto* bytes = static_cast<const uint8_t*>(data);
        const int payload = length > 64 ? 64 : length;
        float minimum[kVisualMinMaxEntries];
        float maximum[kVisualMinMaxEntries];
        std::memcpy(minimum, bytes + 64, kMinMaxBytes);
        std::memcpy(maximum, bytes + 128, kMinMaxBytes);
        // A power frame carries no frame-format flag; an identifier above the
        // 11-bit range (every load message) can only be an extended one.
        const int frameInfo = static_cast<uint32_t>(id) > kVisualMaxStandardId ? CAN_INFO_EXTENDED : CAN_INFO_STANDARD;
        mhCan_updateKIVOPwrVisual(frameInfo, channel, id, payload, data, minimum, maximum);
        return;
    }
    // Every consumer takes the frame by its own wish, whatever else the
    // frame feeds: the CAN test page the frames of its list, each
    // measurement application with a live view the frames it registered (a
    // frame the OBD-II and the diagnostic application share reaches the
    // OBD-II decoder whichever of them registered it first), and the charts
    // the pairs of their lists. The diagnostic and ECU update traffic has no
    // live view.
    if (listed(mhCan_inRxTxList(canInfo, channel, id)))
        postFrame(VISUAL_CMD_RXTX_FRAME, canInfo, channel, id, length, data);
    const unsigned applications = mhCan_applications(canInfo, channel, id);
    if (applications & (1u << CARLOG_CXCP))
        postFrame(VISUAL_CMD_CCP_FRAME, canInfo, channel, id, length, data);
    if (applications & (1u << CARLOG_J1979))
        postFrame(VISUAL_CMD_J1979_FRAME, canInfo, channel, id, length, data);
    const bool policy = listed(mhCan_inPolicyList(canInfo, channel, id));
    const bool display = listed(mhCan_inDisplayList(canInfo, channel, id));
    if (policy || display)
        postFrame(policy ? (display ? VISUAL_CMD_BOTH_FRAME : VISUAL_CMD_POLICY_FRAME) : VISUAL_CMD_DISPLAY_FRAME,
                  canInfo, channel, id, length, data);
}

void mhCan_updateKIVOVisual(int canInfo, int channel, int32_t id, int length, const void* data, const float* minimum,
                            const float* maximum)
{
    if (listed(mhCan_inPwrList(canInfo, channel, id)))
        postPowerFrame(canInfo, channel, id, length, data, minimum, maximum);
}

void mhCan_updateKIVOPwrVisual(int canInfo, int channel, int32_t id, int length, const void* data, const float* minimum,
                               const float* maximum)
{
    if (listed(mhCan_inPwrList(canInfo, channel, id)))
        postPowerFrame(canInfo, channel, id, length, data, minimum, maximum);
    if (listed(mhCan_inDisplayList(canInfo, channel, id)))
        postFrame(VISUAL_CMD_DISPLAY_FRAME, canInfo, channel, id, length, data);
}
