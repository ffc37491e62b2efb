/*
 * Simulates ECUs on the virtual CAN bus: a CCP or XCP slave that uploads memory and sends DAQ
 * lists, a diagnostic and OBD-II ECU that answers UDS and OBD-II requests with ISO 15765-2
 * segmentation, and a reprogramming ECU that answers one session request. Each ECU is owned by a
 * slot in a registry keyed by an int and guarded by g_ecusMutex. It is a bus listener with itself
 * as context, and its timed work goes through VirtualBus_schedule with that same context, so
 * removing a slot cancels both. Values come from an EngineModel that each ECU brings up to bus
 * time before it reads. Four atomic counters tally requests, answers, DAQ frames and flow controls
 * over all ECUs until ScriptedEcu_removeAll resets them.
 */
#include "engine/measure/scripted_ecus.h"

#include "common/byte_order.h"
#include "engine/apps/engine_apps.h"
#include "engine/can/virtual_bus.h"
#include "engine/core/engine_log.h"
#include "engine/measure/engine_model.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Configured times are in milliseconds, while the bus counts microseconds.
constexpr int64_t kUsPerMs = 1000;
// Fixed DAQ capacity: 4 lists of 8 ODTs, each ODT with up to 7 entries. This matches the 7 data
// bytes that follow the PID byte of a DTO.
constexpr int kDaqLists = 4;
constexpr int kOdtsPerList = 8;
constexpr int kEntriesPerOdt = 7;

// These are tallies read only by ScriptedEcu_counts and order nothing else, so their increments
// are relaxed.
std::atomic<uint64_t> g_requests{0};
std::atomic<uint64_t> g_answers{0};
std::atomic<uint64_t> g_daqFrames{0};
std::atomic<uint64_t> g_flowControls{0};

// kEcuAnyChannel in a configuration accepts frames from every channel.
bool channelMatches(int configured, int channel)
{
    return configured == kEcuAnyChannel || configured == channel;
}

// An answer: its tester waits for it, so it goes on the bus at its time
// rather than with the next batch of the stream.
void send(int channel, uint16_t id, const uint8_t* data, int length, int64_t delayUs)
{
    // Counted only when the bus takes the frame.
    if (VirtualBus_transmit(channel, id, false, data, length, delayUs, BusDelivery::Prompt))
        g_answers.fetch_add(1, std::memory_order_relaxed);
}

// ---- CCP / XCP slave ------------------------------------------------------------------

struct OdtEntry {
    uint32_t address = 0;
    int size = 0;
};
// Filled by SET_DAQ_PTR and WRITE_DAQ. entryCount[odt] is one past the highest entry written,
// selected marks a list prepared for a synchronized start, and each DAQ tick sends every running
// list.
struct DaqList {
    OdtEntry entries[kOdtsPerList][kEntriesPerOdt];
    int entryCount[kOdtsPerList] = {};
    int lastOdt = -1;  // ODTs 0..lastOdt are sent
    bool selected = false;
    bool running = false;
};

class CcpSlave {
public:
    // The configuration is copied because failTimes counts down in it.
    explicit CcpSlave(const CcpSlaveConfig& config) : m_config(config) {}

    void onFrame(const CanBusFrame& frame)
    {
        // Only standard frames on commandId are commands. The channel is kept so that answers and
        // DAQ frames go back where the last command came from, which matters when the
        // configuration accepts any channel.
        if (frame.extended || frame.id != m_config.commandId || !channelMatches(m_config.channel, frame.channel))
            return;
        g_requests.fetch_add(1, std::memory_order_relaxed);
        m_channel = frame.channel;
        // A zeroed copy makes the bytes past a short frame read as zero.
        uint8_t d[8] = {};
        std::memcpy(d, frame.data, static_cast<size_t>(frame.length));
        // A silent slave counts the command but answers nothing.
        if (m_config.silent)
            return;
        // Failure injection for failCommand. A negative failTimes fails it every time, a positive
        // one that many times (2 fails the first two and serves the third), and 0 never. The
        // answer is XCP's [FE code] or CCP's [FF code counter].
        if (m_config.failCommand && d[0] == m_config.failCommand && m_config.failTimes != 0) {
            if (m_config.failTimes > 0)
                --m_config.failTimes;
            if (m_config.xcp)
                answer({0xFE, m_config.failCode});
            else
                answer({0xFF, m_config.failCode, d[1]});
            return;
        }
        if (m_config.xcp)
            onXcpCommand(d);
        else
            onCcpCommand(d);
    }

    // Trampoline for VirtualBus_schedule, whose callback gets this slave as its context.
    static void onDaqTick(void* context) { static_cast<CcpSlave*>(context)->daqTick(); }

private:
    // Pads the answer to 8 bytes and sends it after answerDelayUs, on the channel of the last
    // command.
    void answer(std::initializer_list<uint8_t> bytes)
    {
        uint8_t frame[8] = {};
        std::copy(bytes.begin(), bytes.end(), frame);
        send(m_channel, m_config.answerId, frame, 8, m_config.answerDelayUs);
    }

    // Each list owns 8 consecutive PIDs, one per ODT: with firstPid 0x40, list 2 starts at 0x40 +
    // 16 = 0x50.
    uint8_t firstPid(int list) const { return static_cast<uint8_t>(m_config.firstPid + kOdtsPerList * list); }

    DaqList* list(int n) { return n >= 0 && n < kDaqLists ? &m_lists[n] : nullptr; }

    // Writes the entry at the DAQ pointer and then moves the pointer on, so successive WRITE_DAQ
    // commands fill an ODT in order. The write also raises the ODT's entryCount and the list's
    // lastOdt. A pointer outside the lists or a size outside 1..4 writes nothing.
    void writeDaq(int size, uint32_t address)
    {
        DaqList* l = list(m_pointerList);
        if (!l || m_pointerOdt < 0 || m_pointerOdt >= kOdtsPerList || m_pointerEntry < 0 ||
            m_pointerEntry >= kEntriesPerOdt || size < 1 || size > 4)
            return;
        l->entries[m_pointerOdt][m_pointerEntry] = {address, size};
        l->entryCount[m_pointerOdt] = std::max(l->entryCount[m_pointerOdt], m_pointerEntry + 1);
        l->lastOdt = std::max(l->lastOdt, m_pointerOdt);
        ++m_pointerEntry;
    }

    // CCP: CRO = [command, counter, parameters]; CRM = [FF, return code, counter, ...].
    void onCcpCommand(const uint8_t* d)
    {
        const uint8_t ctr = d[1];
        switch (d[0]) {
        case 0x01:  // CONNECT
        case 0x07:  // DISCONNECT
        case 0x0C:  // SET_S_STATUS
        case 0x05:  // TEST
            answer({0xFF, 0x00, ctr});
            return;
        case 0x1B:  // GET_CCP_VERSION
            answer({0xFF, 0x00, ctr, 2, 1});
            return;
        case 0x17:  // EXCHANGE_ID
            answer({0xFF, 0x00, ctr, 4, 0, 0x03, 0x03});
            return;
        case 0x0D:  // GET_S_STATUS
            answer({0xFF, 0x00, ctr, 0x02});
            return;
        case 0x02:  // SET_MTA
            // CCP carries the MTA address big-endian in bytes 4..7.
            m_mta = byteOrder_be32(d + 4);
            answer({0xFF, 0x00, ctr});
            return;
        case 0x04: {  // UPLOAD
            // At most 5 bytes fit after [FF 00 counter]. The MTA advances with each byte, so
            // consecutive UPLOADs read on from where the last one ended.
            const int n = std::min<int>(d[2], 5);
            uint8_t out[8] = {0xFF, 0x00, ctr};
            for (int i = 0; i < n; ++i)
                out[3 + i] = m_engine.read(m_mta++);
            send(m_channel, m_config.answerId, out, 8, m_config.answerDelayUs);
            return;
        }
        case 0x14: {  // GET_DAQ_SIZE: list d[2] -> [FF 00 ctr size firstPid]
            // GET_DAQ_SIZE also resets the list, dropping its entries and stopping it, before it
            // answers with the ODT count and the list's first PID. An unknown list gets return
            // code 0x32.
            DaqList* l = list(d[2]);
            if (!l) {
                answer({0xFF, 0x32, ctr});
                return;
            }
            *l = DaqList{};
            answer({0xFF, 0x00, ctr, static_cast<uint8_t>(m_config.daqOdts), firstPid(d[2])});
            return;
        }
        case 0x15:  // SET_DAQ_PTR list, ODT, element
            // The pointer is stored unchecked; writeDaq checks it when it is used.
            m_pointerList = d[2];
            m_pointerOdt = d[3];
            m_pointerEntry = d[4];
            answer({0xFF, 0x00, ctr});
            return;
        case 0x16:  // WRITE_DAQ size, extension, address (BE)
            writeDaq(d[2], byteOrder_be32(d + 4));
            answer({0xFF, 0x00, ctr});
            return;
        case 0x06: {  // START_STOP mode, list, last ODT
            // Mode 0 stops the list, 1 starts it, and 2 only selects it for START_STOP_ALL. The
            // last ODT from the command, clamped to 7, replaces the one WRITE_DAQ set.
            if (DaqList* l = list(d[3])) {
                l->selected = d[2] != 0;
                l->running = d[2] == 1;
                l->lastOdt = std::min<int>(d[4], kOdtsPerList - 1);
            }
            answer({0xFF, 0x00, ctr});
            // Starts the tick chain if a list now runs and no tick is pending.
            scheduleDaq();
            return;
        }
        // Only lists that were selected before can start, so a START_STOP with mode 1 or 2 must
        // come first.
        case 0x08:  // START_STOP_ALL: 1 starts the prepared lists, 0 stops all
            for (DaqList& l : m_lists)
                l.running = d[2] == 1 && l.selected;
            answer({0xFF, 0x00, ctr});
            scheduleDaq();
            return;
        default:
            answer({0xFF, 0x30, ctr});  // unknown command
            return;
        }
    }

    // XCP on CAN: CMD = [code, parameters]; RES = [FF, ...], ERR = [FE, code].
    void onXcpCommand(const uint8_t* d)
    {
        switch (d[0]) {
        case 0xFF:  // CONNECT: resources, byte order Intel, max CTO 8, max DTO 8
            answer({0xFF, 0x05, 0x00, 0x08, 0x08, 0x00, 0x01, 0x01});
            return;
        case 0xFE:  // DISCONNECT
        // The slave's lists are fixed, so the allocation commands are only acknowledged.
        case 0xD6:  // FREE_DAQ
        case 0xD5:  // ALLOC_DAQ
        case 0xD4:  // ALLOC_ODT
        case 0xD3:  // ALLOC_ODT_ENTRY
        case 0xE0:  // SET_DAQ_LIST_MODE
            answer({0xFF});
            return;
        case 0xFD:  // GET_STATUS
            answer({0xFF, 0x00, 0x00, 0x00, 0x00, 0x00});
            return;
        case 0xF6:  // SET_MTA (address LE at 4)
            // XCP's MTA is little-endian, unlike CCP's.
            m_mta = byteOrder_le32(d + 4);
            answer({0xFF});
            return;
        case 0xF5: {  // UPLOAD n
            // Up to 7 bytes fit after the FF byte.
            const int n = std::min<int>(d[1], 7);
            uint8_t out[8] = {0xFF};
            for (int i = 0; i < n; ++i)
                out[1 + i] = m_engine.read(m_mta++);
            send(m_channel, m_config.answerId, out, 8, m_config.answerDelayUs);
            return;
        }
        case 0xE2:  // SET_DAQ_PTR list (LE 2..3), ODT 4, entry 5
            // The list number is 16-bit little-endian in bytes 2..3.
            m_pointerList = d[2] | (d[3] << 8);
            m_pointerOdt = d[4];
            m_pointerEntry = d[5];
            answer({0xFF});
            return;
        case 0xE1:  // WRITE_DAQ bit offset, size, extension, address (LE 4..7)
            // The size from byte 2 and the little-endian address from bytes 4..7 go to writeDaq.
            writeDaq(d[2], byteOrder_le32(d + 4));
            answer({0xFF});
            return;
        case 0xDE: {  // START_STOP_DAQ_LIST mode, list -> [FF first PID]
            // The mode is in byte 1 and the list in bytes 2..3. Mode 2 selects the list without
            // running it, and the answer gives the list's first PID.
            const int n = d[2] | (d[3] << 8);
            DaqList* l = list(n);
            if (!l) {
                answer({0xFE, 0x22});  // out of range
                return;
            }
            l->selected = d[1] != 0;
            l->running = d[1] == 1;
            answer({0xFF, firstPid(n)});
            scheduleDaq();
            return;
        }
        // Mode 1 runs exactly the selected lists; any other mode stops every list.
        case 0xDD:  // START_STOP_SYNCH: 0 stop all, 1 start selected, 2 stop selected
            for (DaqList& l : m_lists)
                l.running = d[1] == 1 ? l.selected : false;
            answer({0xFF});
            scheduleDaq();
            return;
        default:
            answer({0xFE, 0x20});  // ERR_CMD_UNKNOWN
            return;
        }
    }

    bool anyRunning() const
    {
        return std::any_of(std::begin(m_lists), std::end(m_lists), [](const DaqList& l) { return l.running; });
    }

    // At most one tick is pending at a time. The flag is set only when the schedule call returns
    // 1, so after a failed schedule the next command tries again.
    void scheduleDaq()
    {
        if (m_daqScheduled || !anyRunning())
            return;
        m_daqScheduled = VirtualBus_schedule(m_config.daqPeriodMs * kUsPerMs, onDaqTick, this) == 1;
    }

    void daqTick()
    {
        // Cleared first so that the scheduleDaq at the end can rearm. Once no list runs, the chain
        // stops, and the next start command begins a new one.
        m_daqScheduled = false;
        if (!anyRunning())
            return;
        // One update per tick, so all ODTs sent in it show the same engine state.
        m_engine.update(VirtualBus_nowUs());
        for (int n = 0; n < kDaqLists; ++n) {
            const DaqList& l = m_lists[n];
            if (!l.running)
                continue;
            for (int odt = 0; odt <= l.lastOdt && odt < kOdtsPerList; ++odt) {
                // One frame per ODT up to lastOdt: the PID firstPid + odt, then the entries' bytes
                // in order, cut at 7 data bytes. For example, entries of 4 and 4 bytes send 4 + 3
                // bytes.
                uint8_t out[8] = {static_cast<uint8_t>(firstPid(n) + odt)};
                int at = 1;
                for (int e = 0; e < l.entryCount[odt]; ++e)
                    for (int b = 0; b < l.entries[odt][e].size && at < 8; ++b)
                        out[at++] = m_engine.read(l.entries[odt][e].address + static_cast<uint32_t>(b));
                // DAQ frames are sent without a delay argument and count as DAQ frames, not as
                // answers.
                if (VirtualBus_transmit(m_channel, m_config.answerId, false, out, 8))
                    g_daqFrames.fetch_add(1, std::memory_order_relaxed);
            }
        }
        scheduleDaq();
    }

    CcpSlaveConfig m_config;
    // Channel of the last command; answers and DAQ frames use it.
    int m_channel = 0;
    // Memory transfer address, advanced by each uploaded byte.
    uint32_t m_mta = 0;
    int m_pointerList = 0;
    int m_pointerOdt = 0;
    int m_pointerEntry = 0;
    DaqList m_lists[kDaqLists];
    // True while a DAQ tick is scheduled.
    bool m_daqScheduled = false;
    EngineModel m_engine;
};

// ---- diagnostic / OBD-II ECU with an ISO 15765-2 transport ------------------------------

class DiagEcu {
public:
    explicit DiagEcu(const DiagEcuConfig& config) : m_config(config) {}

    void onFrame(const CanBusFrame& frame)
    {
        // A length of at least 1 makes the PCI byte readable.
        if (frame.extended || !channelMatches(m_config.channel, frame.channel) || frame.length < 1)
            return;
        if (frame.id != m_config.physicalId && frame.id != m_config.functionalId)
            return;
        m_channel = frame.channel;
        const uint8_t pci = frame.data[0];
        // Flow control is taken only on the physical identifier, and onFlowControl uses it only
        // while an answer waits for it.
        if ((pci >> 4) == 0x3 && frame.id == m_config.physicalId) {
            onFlowControl(frame);
            return;
        }
        // Only single frames whose PCI length is 1 to 7 and fits in the received frame are served:
        // [02 01 0C ...] becomes the request {01 0C}.
        if ((pci >> 4) != 0x0 || pci == 0 || pci > 7 || pci + 1 > frame.length)
            return;  // only single-frame requests are served
        g_requests.fetch_add(1, std::memory_order_relaxed);
        if (m_config.silent)
            return;
        std::vector<uint8_t> request(frame.data + 1, frame.data + 1 + pci);
        serve(request);
    }

    static void onTimer(void* context) { static_cast<DiagEcu*>(context)->timer(); }

private:
    // answerOnWrongId moves the answer one identifier up, so a configured 0x7E8 answers on 0x7E9.
    uint16_t answerId() const { return static_cast<uint16_t>(m_config.answerId + (m_config.answerOnWrongId ? 1 : 0)); }

    // Queues an answer (a whole message) to go out after delayUs.
    void answerLater(std::vector<uint8_t> message, int64_t delayUs)
    {
        // m_later stays sorted by due time. upper_bound places a new answer after those due at the
        // same time, so they go in the order they were queued. Each answer schedules its own timer
        // wake.
        const int64_t due = VirtualBus_nowUs() + delayUs;
        auto at = std::upper_bound(m_later.begin(), m_later.end(), due,
                                   [](int64_t value, const Later& item) { return value < item.dueUs; });
        m_later.insert(at, Later{due, std::move(message)});
        VirtualBus_schedule(delayUs, onTimer, this, BusDelivery::Prompt);
    }

    // A segmented answer is under way: the ECU waits for its flow control,
    // or its consecutive frames are not all on the bus yet. ISO 15765-2
    // sends one message at a time on a connection, so the answers due
    // meanwhile wait until it is over.
    bool transferring(int64_t now) const { return m_waitingFlowControl || !m_sending.empty() || now < m_transferEndUs; }

    void timer()
    {
        const int64_t now = VirtualBus_nowUs();
        // A wake left over from an earlier wait finds a later deadline and leaves the transfer
        // alone. Once the deadline (N_Bs) has passed, the segmented answer is dropped so that the
        // held answers can go.
        if (m_waitingFlowControl && now >= m_flowControlDeadline) {
            m_waitingFlowControl = false;  // N_Bs expired: the answer is abandoned
            m_sending.clear();
        }
        // Sends due answers in order until one starts a segmented transfer. The rest wait for
        // sendHeldAnswers or a later wake.
        while (!transferring(now) && !m_later.empty() && m_later.front().dueUs <= now) {
            std::vector<uint8_t> message = std::move(m_later.front().message);
            m_later.pop_front();
            transmitMessage(message);
        }
    }

    // Every answer frame is padded to 8 bytes.
    void frame(const uint8_t* bytes, int64_t delayUs) { send(m_channel, answerId(), bytes, 8, delayUs); }

    // Single frame, or first frame and then consecutive frames on flow control.
    void transmitMessage(const std::vector<uint8_t>& message)
    {
        // Up to 7 bytes go as one single frame [length, bytes...].
        if (message.size() <= 7) {
            uint8_t out[8] = {static_cast<uint8_t>(message.size())};
            std::copy(message.begin(), message.end(), out + 1);
            frame(out, 0);
            return;
        }
        if (m_waitingFlowControl || !m_sending.empty())
            return;  // one multi-frame answer at a time; the tester asks again
        // The first frame's 12-bit length holds at most 0xFFF, so longer messages are cut to 4,095
        // bytes. A 20-byte message gives the first frame [10 14 b0..b5], then its other 14 bytes
        // in consecutive frames 21 and 22.
        const size_t length = std::min<size_t>(message.size(), 0xFFF);
        m_sending.assign(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(length));
        uint8_t out[8] = {static_cast<uint8_t>(0x10 | (length >> 8)), static_cast<uint8_t>(length & 0xFF)};
        std::copy(m_sending.begin(), m_sending.begin() + 6, out + 2);
        m_offset = 6;
        m_sequence = 1;
        frame(out, 0);
        waitForFlowControl();
    }

    // Every wait moves the deadline and schedules a wake for it: after the first frame, after a
    // wait status and at the end of a block.
    void waitForFlowControl()
    {
        m_waitingFlowControl = true;
        m_flowControlDeadline = VirtualBus_nowUs() + m_config.flowControlTimeoutMs * kUsPerMs;
        VirtualBus_schedule(m_config.flowControlTimeoutMs * kUsPerMs, onTimer, this);
    }

    // STmin 0x00-0x7F is in milliseconds and 0xF1-0xF9 in hundreds of microseconds: 0x14 gives 20
    // ms and 0xF3 gives 300 us.
    static int64_t separationUs(uint8_t stMin)
    {
        if (stMin <= 0x7F)
            return stMin * kUsPerMs;
        if (stMin >= 0xF1 && stMin <= 0xF9)
            return (stMin - 0xF0) * 100;
        return 127 * kUsPerMs;  // reserved values: the longest separation
    }

    // FC = [3s, block size, STmin]: s 0 continue, 1 wait, 2 overflow. The
    // first consecutive frame follows the flow control once it is over, the
    // next ones STmin after the one before.
    void onFlowControl(const CanBusFrame& flowControl)
    {
        const uint8_t* d = flowControl.data;
        // A flow control that arrives with no segmented answer waiting is neither counted nor
        // used.
        if (!m_waitingFlowControl)
            return;
        g_flowControls.fetch_add(1, std::memory_order_relaxed);
        const int status = d[0] & 0x0F;
        // Status 1 (wait) restarts the N_Bs wait.
        if (status == 1) {
            waitForFlowControl();
            return;
        }
        m_waitingFlowControl = false;
        // Overflow, or any status other than 0 and 1, abandons the answer and releases the held
        // answers at once.
        if (status != 0) {
            m_sending.clear();
            sendHeldAnswers(0);
            return;
        }
        const int blockSize = d[1];
        const int64_t separation = separationUs(d[2]);
        // The first consecutive frame waits until the flow control frame itself is over on the
        // bus.
        int64_t delay = VirtualBus_frameTimeUs(flowControl.channel, flowControl.extended, flowControl.length);
        for (int sent = 0; m_offset < m_sending.size(); ++sent) {
            // Block size 0 sends the rest of the message. Otherwise, after that many frames the
            // ECU waits for the next flow control, and m_offset and m_sequence keep its place.
            if (blockSize && sent == blockSize) {
                waitForFlowControl();
                return;
            }
            // Sequence numbers are the PCI's low nibble and run 1, 2, ... 15, 0, 1.
            uint8_t out[8] = {static_cast<uint8_t>(0x20 | (m_sequence & 0x0F))};
            const size_t n = std::min<size_t>(7, m_sending.size() - m_offset);
            std::copy(m_sending.begin() + static_cast<std::ptrdiff_t>(m_offset),
                      m_sending.begin() + static_cast<std::ptrdiff_t>(m_offset + n), out + 1);
            m_offset += n;
            m_sequence = static_cast<uint8_t>((m_sequence + 1) & 0x0F);
            // Delays add up: with STmin 10 ms, three frames go at d, d + 10 ms and d + 20 ms,
            // where d is the flow control's own time on the bus.
            delay += sent == 0 ? 0 : separation;
            frame(out, delay);
        }
        m_sending.clear();
        // The held answers are scheduled with the last frame's delay, so they follow it on the
        // bus.
        m_transferEndUs = VirtualBus_nowUs() + delay;
        sendHeldAnswers(delay);
    }

    // The answers held back by a segmented answer go once it is over: due
    // with its last consecutive frame, they follow it on the bus.
    void sendHeldAnswers(int64_t delayUs)
    {
        if (!m_later.empty())
            VirtualBus_schedule(delayUs, onTimer, this, BusDelivery::Prompt);
    }

    void serve(const std::vector<uint8_t>& request)
    {
        const uint8_t sid = request[0];
        // Service ids 01-0A are OBD-II modes and all others are UDS. A request of a kind the
        // configuration turns off gets no answer.
        if (sid >= 0x01 && sid <= 0x0A) {
            if (m_config.obd)
                serveObd(request);
            return;
        }
        if (m_config.uds)
            serveUds(request);
    }

    void reply(std::vector<uint8_t> message) { answerLater(std::move(message), m_config.answerDelayUs); }

    void replyPending(uint8_t sid, std::vector<uint8_t> message)
    {
        // The response-pending answer (0x78) goes after answerDelayUs, and the real answer goes
        // after pendingMs, also counted from now.
        reply({0x7F, sid, 0x78});
        answerLater(std::move(message), m_config.pendingMs * kUsPerMs);
    }

    // ---- UDS -------------------------------------------------------------------------
    void serveUds(const std::vector<uint8_t>& r)
    {
        const uint8_t sid = r[0];
        // Bit 7 of the sub-function suppresses the positive answer.
        const bool suppress = r.size() > 1 && (r[1] & 0x80);
        switch (sid) {
        case 0x10:
            // A request that is too short gets 0x13. The positive answer echoes the sub-function
            // and adds fixed timing bytes.
            if (r.size() < 2)
                reply({0x7F, sid, 0x13});
            else if (!suppress)
                reply({0x50, r[1], 0x00, 0x32, 0x01, 0xF4});
            return;
        case 0x3E:
            if (!suppress)
                reply({0x7E, 0x00});
            return;
        case 0x22: {
            if (r.size() < 3) {
                reply({0x7F, sid, 0x13});
                return;
            }
            // The DID is big-endian in bytes 1..2; an unknown DID gets 0x31.
            const uint16_t did = static_cast<uint16_t>((r[1] << 8) | r[2]);
            std::vector<uint8_t> data;
            if (!readDid(did, &data)) {
                reply({0x7F, sid, 0x31});
                return;
            }
            std::vector<uint8_t> message{0x62, r[1], r[2]};
            message.insert(message.end(), data.begin(), data.end());
            // DIDs listed in pendingDids get a response-pending answer first.
            if (std::find(m_config.pendingDids.begin(), m_config.pendingDids.end(), did) != m_config.pendingDids.end())
                replyPending(sid, std::move(message));
            else
                reply(std::move(message));
            return;
        }
        case 0x19: {  // ReadDTCInformation, report by status mask
            // Any sub-function is answered the same way. The answer echoes the sub-function (0x02
            // when absent), adds 0xFF, then 4 bytes per code: DTC 0x0133 gives 01 33 00 09.
            std::vector<uint8_t> message{0x59, r.size() > 1 ? r[1] : uint8_t{0x02}, 0xFF};
            for (uint16_t dtc : m_config.dtcs)
                message.insert(message.end(), {static_cast<uint8_t>(dtc >> 8), static_cast<uint8_t>(dtc), 0x00, 0x09});
            reply(std::move(message));
            return;
        }
        default:
            // Any other service gets 0x11.
            reply({0x7F, sid, 0x11});
            return;
        }
    }

    bool readDid(uint16_t did, std::vector<uint8_t>* out)
    {
        m_engine.update(VirtualBus_nowUs());
        switch (did) {
        case 0xF190:
            out->assign(m_config.vin.begin(), m_config.vin.end());
            return true;
        case 0xF18C: {
            const std::string serial = "DEMO-ECU-0001";
            out->assign(serial.begin(), serial.end());
            return true;
        }
        // RPM is sent multiplied by 4, big-endian: 2,000 rpm gives 8,000 = 0x1F40.
        case 0xF40C:
            *out = {static_cast<uint8_t>((m_engine.rpm * 4) >> 8), static_cast<uint8_t>(m_engine.rpm * 4)};
            return true;
        case 0xF40D:
            *out = {m_engine.speed};
            return true;
        // Temperatures carry an offset of 40: 90 is sent as 130.
        case 0xF405:
            *out = {static_cast<uint8_t>(m_engine.coolant + 40)};
            return true;
        default:
            return false;
        }
    }

    // ---- OBD-II --------------------------------------------------------------------------
    // Supported mode 01 PIDs (01-20: BE 1F A8 13; 21-40: 80 01 80 01; 41-60: 44 00 00 00),
    // less the ones the configuration takes away.
    bool mode01Supported(uint8_t pid) const
    {
        static const uint8_t kSupported[] = {0x01, 0x03, 0x04, 0x05, 0x06, 0x07, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11,
                                             0x13, 0x15, 0x1C, 0x1F, 0x20, 0x21, 0x30, 0x31, 0x40, 0x42, 0x46};
        const std::vector<uint8_t>& dropped = m_config.unsupportedPids;
        return std::find(std::begin(kSupported), std::end(kSupported), pid) != std::end(kSupported) &&
               std::find(dropped.begin(), dropped.end(), pid) == dropped.end();
    }

    // PID base + 1 is the top bit of the first byte and base + 32 the bottom bit of the last. For
    // base 0x20, PIDs 0x21, 0x30, 0x31 and 0x40 give 80 01 80 01.
    std::vector<uint8_t> bitmap(uint8_t base) const
    {
        uint32_t bits = 0;
        for (int k = 0; k < 32; ++k)
            if (mode01Supported(static_cast<uint8_t>(base + k + 1)))
                bits |= 0x80000000u >> k;
        return {static_cast<uint8_t>(bits >> 24), static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 8),
                static_cast<uint8_t>(bits)};
    }

    bool pidValue(uint8_t pid, std::vector<uint8_t>* out)
    {
        m_engine.update(VirtualBus_nowUs());
        // Multiples of 0x20 are answered with a bitmap before the supported check, so 0x60 or 0x80
        // also get a bitmap, all zero.
        if (pid % 0x20 == 0) {
            *out = bitmap(pid);
            return true;
        }
        if (!mode01Supported(pid))
            return false;
        switch (pid) {
        // The code count in the low 7 bits leaves bit 7 (MIL) clear.
        case 0x01:
            *out = {static_cast<uint8_t>(m_config.dtcs.size() & 0x7F), 0x07, 0x65, 0x00};
            return true;
        // Percent is scaled to 0-255: 50 gives 127.
        case 0x04:
            *out = {static_cast<uint8_t>(m_engine.load * 255 / 100)};
            return true;
        case 0x05:
            *out = {static_cast<uint8_t>(m_engine.coolant + 40)};
            return true;
        case 0x0C:
            *out = {static_cast<uint8_t>((m_engine.rpm * 4) >> 8), static_cast<uint8_t>(m_engine.rpm * 4)};
            return true;
        case 0x0D:
            *out = {m_engine.speed};
            return true;
        case 0x11:
            *out = {static_cast<uint8_t>(m_engine.throttle * 255 / 100)};
            return true;
        case 0x03:  // fuel system 1 in closed loop, no fuel system 2
            *out = {0x02, 0x00};
            return true;
        case 0x06:  // short term fuel trim, bank 1: 128 is 0 %
            *out = {static_cast<uint8_t>(128 + m_engine.fuelTrim)};
            return true;
        case 0x07:  // long term fuel trim, bank 1: a steady +1.6 %
            *out = {130};
            return true;
        case 0x0E:  // timing advance: (A - 128) / 2 degrees
            *out = {static_cast<uint8_t>(128 + 2 * m_engine.timingAdvance)};
            return true;
        case 0x0F:
            *out = {static_cast<uint8_t>(m_engine.intakeAir + 40)};
            return true;
        case 0x10:
            *out = {static_cast<uint8_t>(m_engine.airFlow >> 8), static_cast<uint8_t>(m_engine.airFlow)};
            return true;
        case 0x13:  // oxygen sensors present: bank 1, sensors 1 and 2
            *out = {0x03};
            return true;
        case 0x15:  // bank 1 sensor 2: its voltage, and the short term trim it gives
            *out = {m_engine.oxygenSensor, static_cast<uint8_t>(128 + m_engine.fuelTrim)};
            return true;
        case 0x1C:  // OBD standard: OBD-II as CARB defines it
            *out = {0x01};
            return true;
        case 0x21:  // distance with the MIL on: the MIL is off (PID 01)
            *out = {0x00, 0x00};
            return true;
        case 0x30:  // warm-ups since the codes were cleared
            *out = {12};
            return true;
        case 0x42:  // control module voltage, mV: 14.2 V
            *out = {static_cast<uint8_t>(14200 >> 8), static_cast<uint8_t>(14200 & 0xFF)};
            return true;
        case 0x46:
            *out = {static_cast<uint8_t>(m_engine.ambientAir + 40)};
            return true;
        case 0x1F:  // run time since engine start, s
            *out = {static_cast<uint8_t>(m_engine.runSeconds >> 8), static_cast<uint8_t>(m_engine.runSeconds)};
            return true;
        case 0x31: {  // distance since the codes were cleared, km
            // Clamped so that the 16-bit field can hold the distance.
            const auto km = static_cast<uint16_t>(std::min(m_engine.distanceKm, 65535.0));
            *out = {static_cast<uint8_t>(km >> 8), static_cast<uint8_t>(km)};
            return true;
        }
        default:
            return false;
        }
    }

    void serveObd(const std::vector<uint8_t>& r)
    {
        const uint8_t mode = r[0];
        const uint8_t pid = r.size() > 1 ? r[1] : 0;
        std::vector<uint8_t> value;
        switch (mode) {
        case 0x01: {
            // Mode 01 with no PID or an unsupported PID gets no answer at all.
            if (r.size() < 2 || !pidValue(pid, &value))
                return;  // unsupported: OBD-II ECUs stay silent
            std::vector<uint8_t> message{0x41, pid};
            message.insert(message.end(), value.begin(), value.end());
            if (std::find(m_config.pendingPids.begin(), m_config.pendingPids.end(), pid) != m_config.pendingPids.end())
                replyPending(mode, std::move(message));
            else
                reply(std::move(message));
            return;
        }
        case 0x02: {  // freeze frame: [42 pid frame value]
            if (r.size() < 2)
                return;
            const uint8_t frameNo = r.size() > 2 ? r[2] : 0;
            // Freeze-frame PID 02 gives the first configured code, or 0 when there is none. Other
            // PIDs give current values, with the frame number echoed.
            if (pid == 0x02) {
                const uint16_t dtc = m_config.dtcs.empty() ? 0 : m_config.dtcs.front();
                reply({0x42, pid, frameNo, static_cast<uint8_t>(dtc >> 8), static_cast<uint8_t>(dtc)});
                return;
            }
            if (!pidValue(pid, &value))
                return;
            std::vector<uint8_t> message{0x42, pid, frameNo};
            message.insert(message.end(), value.begin(), value.end());
            reply(std::move(message));
            return;
        }
        case 0x03:
        case 0x07: {  // stored / pending trouble codes: [43|47 count codes...]
            std::vector<uint8_t> message{static_cast<uint8_t>(mode + 0x40)};
            // Mode 07 reports no pending codes: [47 00].
            const std::vector<uint16_t> codes = mode == 0x03 ? m_config.dtcs : std::vector<uint16_t>{};
            message.push_back(static_cast<uint8_t>(codes.size()));
            for (uint16_t dtc : codes)
                message.insert(message.end(), {static_cast<uint8_t>(dtc >> 8), static_cast<uint8_t>(dtc)});
            reply(std::move(message));
            return;
        }
        // Mode 09 answers only PIDs 00 and 02. [49 02 01] plus a VIN longer than 4 bytes exceeds 7
        // bytes and goes as a segmented answer.
        case 0x09:
            if (pid == 0x00) {
                reply({0x49, 0x00, 0x40, 0x00, 0x00, 0x00});  // PID 02 (VIN) supported
            } else if (pid == 0x02) {
                std::vector<uint8_t> message{0x49, 0x02, 0x01};
                message.insert(message.end(), m_config.vin.begin(), m_config.vin.end());
                reply(std::move(message));
            }
            return;
        default:
            return;
        }
    }

    struct Later {
        int64_t dueUs;
        std::vector<uint8_t> message;
    };

    DiagEcuConfig m_config;
    int m_channel = 0;
    std::deque<Later> m_later;  // answers due later, in due order
    // The segmented message under way, empty between transfers; m_offset is the next byte of it to
    // send.
    std::vector<uint8_t> m_sending;
    size_t m_offset = 0;
    uint8_t m_sequence = 1;
    bool m_waitingFlowControl = false;
    int64_t m_flowControlDeadline = 0;
    int64_t m_transferEndUs = 0;  // bus time of the last consecutive frame sent
    EngineModel m_engine;
};

// ---- reprogramming ECU -------------------------------------------------------------------

class ReprogramEcu {
public:
    explicit ReprogramEcu(const ReprogramEcuConfig& config) : m_config(config) {}

    void onFrame(const CanBusFrame& frame)
    {
        if (frame.extended || !channelMatches(m_config.channel, frame.channel) || frame.id != m_config.requestId)
            return;
        // Only a single frame [2, service, sub-function] for the session service counts as a
        // request.
        if (frame.length < 3 || frame.data[0] != 2 || frame.data[1] != kEcuUpdateSessionService)
            return;
        g_requests.fetch_add(1, std::memory_order_relaxed);
        if (m_config.silent)
            return;
        uint8_t answer[8] = {};
        // A nonzero negativeCode gives [3, negative answer, service, code]. Otherwise the answer
        // is [2, service + positive offset, sub-function echoed].
        if (m_config.negativeCode) {
            const uint8_t negative[4] = {3, kEcuUpdateNegativeAnswer, kEcuUpdateSessionService, m_config.negativeCode};
            std::memcpy(answer, negative, sizeof negative);
        } else {
            const uint8_t positive[3] = {2, uint8_t(kEcuUpdateSessionService + kEcuUpdatePositiveOffset),
                                         frame.data[2]};
            std::memcpy(answer, positive, sizeof positive);
        }
        send(frame.channel, m_config.answerId, answer, 8, m_config.answerDelayUs);
    }

private:
    ReprogramEcuConfig m_config;
};

// ---- registry -----------------------------------------------------------------------------

struct EcuSlot {
    int listenerKey = 0;
    void* context = nullptr;  // the ECU below, for cancelling its callbacks
    std::unique_ptr<CcpSlave> ccp;
    std::unique_ptr<DiagEcu> diag;
    std::unique_ptr<ReprogramEcu> reprogram;
};
std::mutex g_ecusMutex;
std::map<int, EcuSlot> g_ecus;  // guarded by g_ecusMutex; the ECUs themselves live on the bus thread
int g_nextKey = 1;              // guarded by g_ecusMutex

void ccpListener(const CanBusFrame& frame, void* context)
{
    static_cast<CcpSlave*>(context)->onFrame(frame);
}

void diagListener(const CanBusFrame& frame, void* context)
{
    static_cast<DiagEcu*>(context)->onFrame(frame);
}

void reprogramListener(const CanBusFrame& frame, void* context)
{
    static_cast<ReprogramEcu*>(context)->onFrame(frame);
}

// The listener is added before the lock is taken. When adding fails, 0 is returned and the slot,
// with its ECU, is destroyed here. Keys start at 1, so 0 never names a slot. The context stays
// valid after the move, because moving a unique_ptr moves ownership, not the ECU.
int addSlot(EcuSlot slot, CanBusListener listener, void* context)
{
    slot.context = context;
    slot.listenerKey = VirtualBus_addListener(listener, context);
    if (!slot.listenerKey)
        return 0;
    std::lock_guard<std::mutex> lock(g_ecusMutex);
    const int key = g_nextKey++;
    g_ecus.emplace(key, std::move(slot));
    return key;
}

// Runs while the slot still owns the ECU. The ECU is destroyed only when the caller's slot goes
// out of scope, after its listener is removed and its scheduled callbacks are cancelled.
void releaseSlot(EcuSlot& slot)
{
    VirtualBus_removeListener(slot.listenerKey);
    VirtualBus_cancel(slot.context);
}

}  // namespace

int ScriptedEcu_addCcpSlave(const CcpSlaveConfig& config)
{
    EcuSlot slot;
    slot.ccp = std::make_unique<CcpSlave>(config);
    CcpSlave* ecu = slot.ccp.get();
    return addSlot(std::move(slot), ccpListener, ecu);
}

int ScriptedEcu_addDiagEcu(const DiagEcuConfig& config)
{
    EcuSlot slot;
    slot.diag = std::make_unique<DiagEcu>(config);
    DiagEcu* ecu = slot.diag.get();
    return addSlot(std::move(slot), diagListener, ecu);
}

int ScriptedEcu_addReprogramEcu(const ReprogramEcuConfig& config)
{
    EcuSlot slot;
    slot.reprogram = std::make_unique<ReprogramEcu>(config);
    ReprogramEcu* ecu = slot.reprogram.get();
    return addSlot(std::move(slot), reprogramListener, ecu);
}

void ScriptedEcu_remove(int key)
{
    // The slot is moved out under the lock and released after it, so the bus calls run without
    // g_ecusMutex held. An unknown key does nothing.
    EcuSlot slot;
    {
        std::lock_guard<std::mutex> lock(g_ecusMutex);
        auto it = g_ecus.find(key);
        if (it == g_ecus.end())
            return;
        slot = std::move(it->second);
        g_ecus.erase(it);
    }
    releaseSlot(slot);
}

void ScriptedEcu_removeAll()
{
    std::map<int, EcuSlot> all;
    {
        std::lock_guard<std::mutex> lock(g_ecusMutex);
        // The swap empties the registry in one step, and the ECUs are released outside the lock.
        all.swap(g_ecus);
    }
    for (auto& entry : all)
        releaseSlot(entry.second);
    // This is the only place the counters restart.
    g_requests.store(0);
    g_answers.store(0);
    g_daqFrames.store(0);
    g_flowControls.store(0);
}

void ScriptedEcu_addDemoSet()
{
    // The CCP and diagnostic ECUs keep their configuration defaults, while the XCP slave shares
    // the CCP channel with its own identifiers and first PID. The returned keys are not kept, so
    // only ScriptedEcu_removeAll removes these ECUs.
    CcpSlaveConfig ccp;
    ccp.channel = kDemoCcpChannel;
    ScriptedEcu_addCcpSlave(ccp);
    CcpSlaveConfig xcp;
    xcp.channel = kDemoCcpChannel;
    xcp.xcp = true;
    xcp.commandId = 0x710;
    xcp.answerId = 0x711;
    xcp.firstPid = 0x40;
    ScriptedEcu_addCcpSlave(xcp);
    DiagEcuConfig diag;
    diag.channel = kDemoDiagChannel;
    ScriptedEcu_addDiagEcu(diag);
    ReprogramEcuConfig reprogram;
    reprogram.channel = kEcuUpdateChannel;
    reprogram.requestId = kEcuUpdateRequestId;
    reprogram.answerId = kEcuUpdateAnswerId;
    ScriptedEcu_addReprogramEcu(reprogram);
    engLog(
        "scripted ECUs on the CAN bus: CCP 700/701 and XCP 710/711 on channel %d, diagnostics and OBD-II "
        "7E0/7E8 on channel %d, reprogramming %03X/%03X on channel %d",
        kDemoCcpChannel, kDemoDiagChannel, kEcuUpdateRequestId, kEcuUpdateAnswerId, kEcuUpdateChannel);
}

ScriptedEcuCounts ScriptedEcu_counts()
{
    // Each counter is loaded on its own, so the four values need not come from the same instant.
    ScriptedEcuCounts counts;
    counts.requests = g_requests.load();
    counts.answers = g_answers.load();
    counts.daqFrames = g_daqFrames.load();
    counts.flowControls = g_flowControls.load();
    return counts;
}
