// The hub under its real thread mix: a reader thread decodes engine traffic
// while the GUI thread replaces tables, records and DAQ lists and a chart
// thread copies values, keys and trigger settings. Run under
// ThreadSanitizer (ZAV_TSAN) it checks every shared member is guarded; in
// any build it checks nothing is lost or freed under a running decode.

#include "datahub_fixtures.h"
#include "links/tcpserverthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace datahub_test;
using namespace zav::visual;

TEST(HubConcurrency, ReaderDecodesWhileGuiChangesTablesAndChartReads)
{
    DataManager hub;
    prepareHub(hub);
    auto relay = std::make_shared<RawCanRelay>(1024);
    TcpServerThread reader(0, nullptr, &hub, relay);
    reader.setClock(steppingClock());
    const Bytes stream = scenarioStream();
    constexpr int kRounds = 1000;

    std::atomic<bool> readerDone{false};
    std::thread readerThread([&] {
        for (int round = 0; round < kRounds; ++round) {
            // Cut each round differently so partial frames cross rounds.
            const std::size_t cut = static_cast<std::size_t>(round) % stream.size();
            reader.processBytes(reinterpret_cast<const char*>(stream.data()), static_cast<qint64>(cut));
            reader.processBytes(reinterpret_cast<const char*>(stream.data() + cut),
                                static_cast<qint64>(stream.size() - cut));
            QVector<RawCanRelay::Item> drained;
            relay->take(1024, &drained);
        }
        readerDone = true;
    });

    std::atomic<int> chartCopies{0};
    std::thread chartThread([&] {
        while (!readerDone) {
            const QMap<int, double> values = hub.getValues();
            const QList<int> keys = hub.getChartSignalKeys();
            const QList<int> powerKeys = hub.chart(ChartKind::Power).getSignalKeys();
            const QMap<int, double> minimum = hub.getMinValues();
            const QMap<int, double> maximum = hub.getMaxValues();
            const _STAlarmPreset triggers = hub.getAlarmSetting();
            const ExtModuleData group = hub.getExtModuleData(static_cast<int>(kModuleId));
            (void)group;
            // The charts read what they copied (the power chart its keys and
            // extremes) while the reader and the GUI go on writing the hub's own.
            double sum = 0;
            for (double value : values)
                sum += value;
            for (const QMap<int, double>* extremes : {&minimum, &maximum})
                for (double value : *extremes)
                    sum += value;
            for (const QList<int>* list : {&keys, &powerKeys})
                for (int key : *list)
                    sum += key;
            // ... and evaluates the trigger events it copied while the alarm page saves them.
            for (const _STAlarmSetting& event : triggers.events)
                sum += event.expr.size() + event.durationVal;
            if (!values.isEmpty() && sum == sum)
                ++chartCopies;
        }
    });

    // The GUI thread: presets start and stop, event files reload, policies apply.
    int guiRounds = 0;
    const QList<PresetInfo> chart = hub.measurements().storer().getChartTable();
    // At least one round, even when a loaded machine lets the reader finish first.
    do {
        hub.setChartSignalTable(true);
        hub.lockCalcData();
        hub.measurements().storer().setChartTable(chart);
        hub.unlockCalcData();
        hub.addChartSignalKey(guiRounds);
        hub.chart(ChartKind::Power).addSignalKey(DataManager::kFirstPwrKey + guiRounds % 8);
        if (guiRounds % 8 == 0) {
            hub.clearChartSignalKeys();
            hub.chart(ChartKind::Power).clearSignalKeys();
        }
        // The power chart's launch resets the extremes the reader writes.
        if (guiRounds % 16 == 0)
            hub.resetMinMaxValues();

        // Event-file reload: the old records go while a decode may run.
        hub.clearCalcData(E_PROTOCOL_CCP);
        CcpEventData data;
        data.records.push_back(ccpSpeedRecord());
        hub.installCcpData(std::move(data));
        DaqListInfo list;
        list.firstPid = 0x10;
        hub.replaceDaqList({list});

        PolicyAlarmSignal policy;
        policy.type = 1;
        policy.key = 60;
        policy.channel = 1;
        policy.firstName = QStringLiteral("ECU1");
        policy.secondName = QStringLiteral("Speed");
        hub.lockCalcData();  // as the main window does around a policy reload
        hub.sendPolicySignalList({policy});
        hub.unlockCalcData();

        _STAlarmPreset triggers;
        triggers.enabled = (guiRounds % 2) == 0;
        hub.loadPolicyAlarmInfo(triggers);
        // The alarm page saves one event of the running preset.
        _STAlarmSetting event;
        event.enabled = true;
        event.durationVal = guiRounds;
        event.expr.push(_ExprItem{2, 0, 0});
        hub.setAlarmEventSetting(guiRounds % 8, &event, false);
        hub.resetChartValues();
        hub.lockCalcData();
        const CanIdRecord* service1 = hub.measurements().storer().getCanIdRecord(E_PROTOCOL_J1979, 0, 0, 1);
        const bool rpmSupported = service1 && service1->findPidRecord(0x0C)->enabled;
        hub.unlockCalcData();
        (void)rpmSupported;
        ++guiRounds;
    } while (!readerDone);
    readerThread.join();
    chartThread.join();

    EXPECT_GT(guiRounds, 0);
    EXPECT_EQ(reader.badRecords(), 0u);
    EXPECT_EQ(reader.pendingBytes(), 0u);
    // The hub is consistent afterwards: one more round decodes as usual.
    reader.processBytes(reinterpret_cast<const char*>(stream.data()), static_cast<qint64>(stream.size()));
    EXPECT_EQ(hub.getValues().value(kRpmKey), 1726);
    EXPECT_EQ(hub.getValues().value(kCcpKey), 0x0102);
}
