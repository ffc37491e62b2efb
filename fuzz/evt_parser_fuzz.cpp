// libFuzzer target: the CCP/XCP event-description reader over arbitrary
// bytes, both passes, and the decoder over every placed measurement.
#include "parser/visualization/evtparser.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace {

class NullStore : public MeasureDecodeStore {
public:
    const ConversionMethod& getConversionMethod(int index) override { return methods[index]; }
    double getMethodINTPValue(int, double raw) override { return raw; }
    void setValue(int, double) override {}
    QMap<int, ConversionMethod> methods;
};

}  // namespace

// The parsers report problems as debug lines; the fuzzer needs none of them.
[[maybe_unused]] static const bool g_silenced = [] {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return true;
}();

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<int>(size));
    CcpEventData result;
    EvtParser::parseEventText(text, &result);
    QList<DaqListInfo> lists;
    EvtParser::parseDaqListText(text, &lists);

    NullStore store;
    store.methods = result.methods;
    const uchar packet[7] = {1, 2, 3, 4, 5, 6, 7};
    for (const auto& record : result.records) {
        for (int canId : record->getCanIdList()) {
            const CanIdRecord* canIdRecord = record->getCanIdRecord(canId);
            for (int pid : canIdRecord->getPidList()) {
                for (const auto& info : canIdRecord->findPidRecord(pid)->dataInfos)
                    info->ExtractMeasureData(packet, sizeof packet, 0, &store);
            }
        }
    }
    return 0;
}
