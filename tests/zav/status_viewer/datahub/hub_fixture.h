#pragma once

// The data hub on a root of its own, its frames to the engine and its toasts
// recorded: what the hub's tests share.

#include "datahub/datamanager.h"

#include "support/test_support.h"

#include "datahub_fixtures.h"

#include "common/byte_order.h"
#include "common/monitor_frame.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace datahub_test {

// One frame the hub sent to the engine.
struct SentFrame {
    quint8 type;
    QByteArray payload;
};

class HubTest : public ::testing::Test {
protected:
    HubTest()
    {
        DataManagerServices services;
        services.appDir = [this] { return root.path(); };
        services.sendToEngine = [this](quint8 type, const QByteArray& payload) { sent.append({type, payload}); };
        services.showToast = [this](const QString& text, int) { toasts.append(text); };
        services.commandLinkUpSinceMs = datahub_test::engineConnectedAllAlong;
        hub.setServices(services);
    }

    void setChartTable(const QList<PresetInfo>& table)
    {
        hub.lockCalcData();
        hub.measurements().storer().setChartTable(table);
        hub.unlockCalcData();
    }

    // The hub's files go to another root from now on; its toasts are
    // recorded afresh.
    void serveFrom(const zav::test::ScopedDeviceRoot& caseRoot)
    {
        toasts.clear();
        DataManagerServices services;
        services.appDir = [&caseRoot] { return caseRoot.path(); };
        services.showToast = [this](const QString& text, int) { toasts.append(text); };
        hub.setServices(services);
    }

    zav::test::ScopedDeviceRoot root;
    DataManager hub;
    QList<SentFrame> sent;
    QStringList toasts;
};


// The marks among the frames sent, in order, as "list type:mark".
inline QStringList sentMarks(const QList<SentFrame>& frames)
{
    QStringList marks;
    for (const SentFrame& frame : frames) {
        if (frame.type != MSG_SIGNAL_LIST_MARK || frame.payload.size() != 5)
            continue;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame.payload.constData());
        marks << QStringLiteral("%1:%2").arg(bytes[0], 2, 16, QLatin1Char('0')).arg(byteOrder_be32(bytes + 1));
    }
    return marks;
}

// The signal lists and marks among the frames sent, in order: a list as its
// type ("20"), a mark as "list type:mark".
inline QStringList sentListsAndMarks(const QList<SentFrame>& frames)
{
    QStringList traffic;
    for (const SentFrame& frame : frames) {
        if (frame.type == MSG_DBC_SIGNAL_LIST || frame.type == MSG_POLICY_SIGNAL_LIST ||
            frame.type == MSG_PWR_SIGNAL_LIST)
            traffic << QStringLiteral("%1").arg(frame.type, 2, 16, QLatin1Char('0'));
        else
            traffic += sentMarks({frame});
    }
    return traffic;
}

}  // namespace datahub_test
