// libFuzzer target: the viewer's DBC reader over arbitrary bytes.
#include "parser/visualization/dbcparser.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>

// The parsers report problems as debug lines; the fuzzer needs none of them.
[[maybe_unused]] static const bool g_silenced = [] {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return true;
}();

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const DbcMessages messages = DBCParser::parseText(text);
    for (const DbcMessage& message : messages) {
        for (const DbcSignal& signal : message.signalMap)
            (void)signal.unit.size();
    }
    return 0;
}
