#pragma once

// A private application folder, a zeroed status block, an empty policy and
// the command link's queue for each test of the status pages: the commands
// the pages send wait in the link's pending buffer (no engine connects), so
// a test reads them from there.

#include "links/deliveruserdata.h"
#include "engine/policy/policy_info.h"
#include "services/orva.h"
#include "platform/device_paths.h"
#include "support/test_support.h"
#include "zav/status_viewer/gui/widget_test_util.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstring>
#include <memory>
#include <vector>

namespace statustest {

class StatusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ORVA::setCommandLinkPort(0);  // any free port; only the first call counts
        root = std::make_unique<zav::test::ScopedDeviceRoot>();
        zav::platform::DevicePaths::prepareRoot();
        appDir = QString::fromStdString(zav::platform::DevicePaths::appDir());
        QDir().mkpath(appDir);
        block = widgettest::statusBlock();
        std::memset(block, 0, sizeof(SHARED_STATUS_s));
        ORVA::getPolicyInfo()->setRecord(PolicyInfoRecord());
        mark = pending().size();
    }

    void TearDown() override
    {
        ORVA::getPolicyInfo()->setRecord(PolicyInfoRecord());
        root.reset();
    }

    static const QByteArray& pending() { return ORVA::getInstance()->commandLink()->pendingFrames(); }

    // The frames sent since the last call (or since SetUp).
    QByteArray sentFrames()
    {
        const QByteArray frames = pending().mid(mark);
        mark = pending().size();
        return frames;
    }

    static QByteArray bytes(std::initializer_list<int> values)
    {
        QByteArray out;
        for (int v : values)
            out.append(char(v));
        return out;
    }

    QString appFile(const QString& name) const { return appDir + QLatin1Char('/') + name; }

    void writePolicy(const char* text)
    {
        QFile file(appFile(QStringLiteral("policy.info")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        ASSERT_EQ(ORVA::getPolicyInfo()->load(appFile(QStringLiteral("policy.info")).toStdString(), 0),
                  PolicyInfo::kLoaded);
    }

    void setModule(int slot, const char* sn, std::uint32_t id, std::uint32_t type, std::uint32_t channelCount,
                   std::uint32_t mask, const char* version = "1.0.3", std::uint16_t picVersion = 0)
    {
        EXT_MODULE_INFO_s& module = block->extModules[slot];
        std::memset(&module, 0, sizeof module);
        std::strncpy(module.sn, sn, sizeof module.sn);
        module.id = id;
        module.type = type;
        module.channelCount = channelCount;
        module.channelMask = mask;
        std::strncpy(module.version, version, sizeof module.version - 1);
        module.picVersion = picVersion;
    }

    std::unique_ptr<zav::test::ScopedDeviceRoot> root;
    QString appDir;
    SHARED_STATUS_s* block = nullptr;
    int mark = 0;
    widgettest::Host host;
};

}  // namespace statustest
