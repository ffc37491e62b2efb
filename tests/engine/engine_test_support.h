#pragma once

// A fixture that gives each engine test a private device root, a fresh status
// block, empty engine state and the engine's log lines. The log limiters read
// a fake clock that starts a day after the last test's, so every limited line
// begins with its full burst in every test.

#include "common/byte_order.h"
#include "engine/analysis/policy_analysis.h"
#include "engine/can/can_hub.h"
#include "engine/core/engine_log.h"
#include "engine/core/kelp_task.h"
#include "engine/core/sys_values.h"
#include "engine/storage/data_save.h"
#include "engine/storage/file_services.h"
#include "platform/device_paths.h"
#include "engine/visual/visual_task.h"
#include "support/fake_log_clock.h"
#include "support/test_support.h"
#include "common/status_block.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

// A copy of a status-block field: the block is packed, so tests compare
// copies instead of binding references to unaligned members.
#define FIELD(x) (static_cast<std::remove_cv_t<std::remove_reference_t<decltype(x)>>>(x))

namespace zav::test {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::DevicePaths::prepareRoot();
        std::filesystem::create_directories(platform::DevicePaths::workDir() + "/data");
        m_status = openSharedMemory();
        sysValues_reset();
        FS_resetStorage();
        FS_setConfig(DataSaveConfig{});
        FS_setMonotonicClock(nullptr);
        mhCan_reset();
        KelpTask_clear();
        Comp_clearQueue();
        msFile_setWriteGate(nullptr);
        enginePolicy_clear();
        enginePolicy_setLoader(nullptr);
        engLog_setPrinting(false);
        engLog_setObserver([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(m_logMutex);
            m_log.push_back(line);
        });
    }

    void TearDown() override
    {
        engLog_setObserver(nullptr);
        engLog_setPrinting(true);
        msFile_setWriteGate(nullptr);
        FS_setMonotonicClock(nullptr);
        FS_resetStorage();
        mhCan_reset();
        KelpTask_clear();
        Comp_clearQueue();
        visual_clearQueue();  // live-view records a test's frames left unsent
    }

    FakeLogClock m_logClock;

    std::vector<std::string> log()
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        return m_log;
    }
    int logCount(const std::string& text)
    {
        int n = 0;
        for (const std::string& line : log())
            n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    bool logged(const std::string& text) { return logCount(text) > 0; }
    // The lines logged so far as the engine prints them, one a line: what
    // everyLineHasItsRow() checks against the lines' page.
    QByteArray printedLog()
    {
        QByteArray printed;
        for (const std::string& line : log())
            printed += QByteArray::fromStdString(line + "\n");
        return printed;
    }
    void clearLog()
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        m_log.clear();
    }

    static std::string host(const std::string& devicePath) { return platform::DevicePaths::map(devicePath); }
    static std::string readFile(const std::string& hostPath)
    {
        std::ifstream in(hostPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void writeFile(const std::string& hostPath, const std::string& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
        std::ofstream(hostPath, std::ios::binary) << bytes;
    }
    static bool endsWith(const std::string& text, const std::string& suffix)
    {
        return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
    }
    static std::vector<std::string> filesIn(const std::string& hostFolder, const std::string& suffix = "")
    {
        std::vector<std::string> files;
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(hostFolder, error))
            if (entry.is_regular_file() && endsWith(entry.path().string(), suffix))
                files.push_back(entry.path().string());
        std::sort(files.begin(), files.end());
        return files;
    }

    // A policy that stores everything internally (vehicle key 1234).
    static EnginePolicy basicPolicy()
    {
        EnginePolicy policy;
        policy.vehicleKey = "1234";
        policy.policyVersion = 7;
        policy.loadedFlag = 1;
        for (int channel = 0; channel < 6; ++channel) {
            PolicyChannelSettings settings;
            settings.channel = channel;
            policy.channels.push_back(settings);
        }
        return policy;
    }

    // Mounts a stand-in SD card: the mount point with something in it.
    static void insertSdCard()
    {
        const std::string mount = platform::DevicePaths::map("/media/mmc-mmcblk1p1");
        std::filesystem::create_directories(mount);
        std::ofstream(mount + "/.card") << "card";
    }

    ScopedDeviceRoot m_root;
    SHARED_STATUS_s* m_status = nullptr;
    std::mutex m_logMutex;
    std::vector<std::string> m_log;  // guarded by m_logMutex
};

// The car-log files as the independent reader reads them
// (tests/engine/data/carlog_reader.py, written from the file format alone):
// its answer {"files": [...], "errors": [...]}; options go before the files.
inline QJsonObject readCarLogs(const std::vector<std::string>& files, const QStringList& options)
{
    QFile script(QStringLiteral(ZAV_SOURCE_DIR "/tests/engine/data/carlog_reader.py"));
    EXPECT_TRUE(script.open(QIODevice::ReadOnly));
    QStringList args = options;
    for (const std::string& file : files)
        args << QString::fromStdString(file);
    bool ok = false;
    const QString output = runPython(QString::fromUtf8(script.readAll()), args, &ok);
    EXPECT_TRUE(ok) << output.toStdString();
    return QJsonDocument::fromJson(output.toUtf8()).object();
}

// The reader's errors, one a line (empty when it found none).
inline std::string carLogErrors(const QJsonObject& result)
{
    std::string text;
    for (const QJsonValue& error : result["errors"].toArray())
        text += error.toString().toStdString() + "\n";
    return text;
}

// The records of one data type on one channel in the reader's answer.
inline int64_t carLogRecords(const QJsonObject& result, int type, int channel)
{
    int64_t total = 0;
    for (const QJsonValue& file : result["files"].toArray())
        if (file.toObject()["type"].toInt() == type)
            total += file.toObject()["channels"].toObject()[QString::number(channel)].toInt();
    return total;
}

// One record of a car-log buffer, decoded (the record layout of
// engine/storage/car_log.h).
struct BufferedRecord {
    uint32_t time = 0;  // 50 us units since the session base
    int channel = 0;
    uint32_t id = 0;
    std::vector<uint8_t> data;
};

// The records of a data type as storage keeps them: everything queued is
// buffered first, then the type's car-log buffer is read in its order.
inline std::vector<BufferedRecord> bufferedRecords(int type)
{
    FS_processSaveQueues(0);
    std::vector<BufferedRecord> records;
    const CAR_LOG_INFO_s* info = FS_getCarLogInfoFromLogIdx(FS_getCarLogInfoIndex(type));
    if (!info || info->writeCount == 0)
        return records;
    for (int at = FS_headerBytes(type); at + kCarLogRecordHeadBytes <= info->writeLen;) {
        const uint8_t* record = info->buffer + at;
        BufferedRecord decoded;
        decoded.time = byteOrder_be32(record + 1);
        decoded.channel = record[6];
        decoded.id = byteOrder_be32(record + 7);
        const int length = FS_dlcToLength(record[0]);
        decoded.data.assign(record + kCarLogRecordHeadBytes, record + kCarLogRecordHeadBytes + length);
        records.push_back(decoded);
        at += kCarLogRecordHeadBytes + length;
    }
    return records;
}

// A storage record built in one call.
inline S_CANDATA_BASE* makeRecord(int type, uint32_t baseTime, int64_t tick, int channel, uint32_t id,
                                  std::vector<uint8_t> payload, int canInfo = 0)
{
    S_CANDATA_BASE* record = FS_allocRecord(static_cast<int>(payload.size()));
    record->dataType = static_cast<uint8_t>(type);
    record->baseTime = baseTime;
    record->tick = tick;
    record->canInfo = static_cast<uint8_t>(canInfo);
    record->channel = static_cast<uint8_t>(channel);
    record->id = id;
    record->length = static_cast<uint8_t>(payload.size());
    if (!payload.empty())
        std::memcpy(record->payload(), payload.data(), payload.size());
    return record;
}

}  // namespace zav::test
