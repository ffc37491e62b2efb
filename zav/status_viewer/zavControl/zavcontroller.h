#pragma once

#include "common/status_block.h"

#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// Reads and writes the status block for the viewer. All accessors are static
// and work on the block that openSharedMemory() allocated; the one instance
// is made by main() after the block exists. Every accessor reads or writes
// under the block's lock (StatusBlockLock) and hands out copies, never
// addresses inside the block, so any thread may call them (the live-data
// reader calls getExtModuleInfo()).
//
// A Snapshot pins one copy of the whole block for the calling thread: while
// it lives, the accessors called on that thread read the copy, so one display
// tick sees one state of the engine (a state with its own message text, a
// byte count with its own file count). Setters write the block and the copy.
class ZAVController {
public:
    class Snapshot {
    public:
        Snapshot();
        ~Snapshot();
        Snapshot(const Snapshot&) = delete;
        Snapshot& operator=(const Snapshot&) = delete;

    private:
        SHARED_STATUS_s m_copy;
        bool m_pinned = false;  // false inside an outer Snapshot of the same thread
    };

    ZAVController();
    ~ZAVController() = default;
    ZAVController(const ZAVController&) = delete;
    ZAVController& operator=(const ZAVController&) = delete;

    static ZAVController* getInstance();
    // The block itself, for set-up and tests; readers use the accessors.
    static SHARED_STATUS_s* getStatusBlock();

    static std::uint8_t isPolicyUpdated();
    static void setPolicyUpdated(std::uint8_t value);

    static int isCcpRunning();
    static int isJ1979Running();
    static int isDiagRunning();
    static int getCcpState();
    static int getJ1979State();
    static int getDiagState();
    // The status messages: at most kAppMessageBytes bytes of UTF-8, up to
    // the first zero byte.
    static QString getCcpStateText();
    static QString getJ1979StateText();
    static QString getDiagStateText();

    static double getBPlusVoltage();
    static std::uint16_t getPowerInputState();
    static bool isAccOn();
    static bool isIgn1On();
    static bool isIgn2On();

    static std::uint8_t getGpsSatelliteCount();
    static std::uint64_t getGpsTime();
    static std::uint8_t isGpsConnected();

    // Bytes logged on a channel (0-18) and its bus load in 0.1 % steps; 0
    // for any other channel.
    static std::uint64_t getChannelBytes(int channel);
    static std::uint16_t getBusLoad(int channel);

    static std::uint64_t getSavedDataSize();
    static std::uint64_t getSentDataSize();
    static std::uint32_t getSavedFileCount();
    static std::uint32_t getSentFileCount();

    static std::uint16_t getBackupBatteryLevel();
    static std::uint8_t getBackupBatteryState();

    static std::uint8_t getShutdownRequest();
    static void setShutdownRequest(std::uint8_t value);

    static QString getVersionDateText();
    // A copy of the twelve acquisition ticks. The block is packed, so its
    // 32-bit fields are not aligned and are never handed out by address.
    static std::array<std::uint32_t, kStatusTickCount> getAcquiredTicks();
    static ECU_REPROG_STATUS_s getEcuReprogramStatus();
    static void setEcuReprogramState(std::uint32_t state);
    static QString getStateName(int code);

    static std::uint8_t getPcSyncState();
    static std::uint32_t getOtaUpdateRequest();
    static void clearOtaUpdateRequest();
    static std::uint32_t getLoadUpdateCount();
    static void setCcpChannels(const QList<int>& channels);
    static std::int16_t getPcReprogramFileId();
    static void clearPcReprogramFileId();
    static std::uint8_t getSyncStateLetter();
    static std::uint8_t getSyncStateFlag();

    static bool getInspectionFlag(int item);
    static bool setInspectionFlag(int item, bool on);
    static std::uint8_t isCollectPaused();

    static int getExtModuleType(int slot);
    // A copy of slot 0-3; none for any other slot.
    static std::optional<EXT_MODULE_INFO_s> getExtModuleInfo(int slot);
    // A copy of the first slot that holds the module of this id (not 0);
    // none when no slot does, or there is no status block.
    static std::optional<EXT_MODULE_INFO_s> findExtModule(std::uint32_t id);

    static float getPwrGeneratorVoltage();
    static float getPwrBatteryVoltage();
    static float getPwrBatterySoc();
    static float getPwrLoadCurrent(int module, int load);
    static float getPwrLoadAverage(int module, int load);
    static float getPwrLoadConsumption(int module, int load);
    static void setPwrLoadConfigCount(int count);
    static void setPwrLoadConfig(int index, std::uint16_t loadId, std::uint8_t cycle);
    static void setPwrSignalDef(int index, std::uint32_t channel, std::uint32_t msgId, std::uint32_t dlc,
                                std::uint32_t startBit, std::uint32_t bitSize, std::uint8_t byteOrder, double factor,
                                double offset, std::uint8_t valid);
    static std::uint8_t isPwrModuleActive();
    static std::uint8_t isPwrMenuEnabled();

    // Backup-battery level from an averaged reading (75, 50, 25, 15, 10 or 5).
    static int batteryLevelForAverage(int averageMillivolts);
    // Forgets the battery samples (tests).
    static void resetBatteryRing();

private:
    // reader(block) on this thread's Snapshot, else under the block's lock.
    template <typename Read>
    static auto read(Read reader);
    // writer(block) under the block's lock, then on this thread's Snapshot.
    template <typename Write>
    static void write(Write writer);

    static ZAVController* s_instance;
    static SHARED_STATUS_s* s_block;
};
