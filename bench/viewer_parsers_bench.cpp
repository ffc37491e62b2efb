// Benchmarks of the viewer's visualization data: DBC parsing, measurement
// decoding per conversion type and trigger evaluation.
#include "alarmTriggerLib/alarmtriggerfsm.h"
#include "parser/visualization/datainfo.h"
#include "parser/visualization/dbcparser.h"

#include <benchmark/benchmark.h>

#include <QFile>

namespace {

// A real J1939 description (357 messages) shipped by python3-canmatrix.
const char* const kJ1939Dbc = "/usr/lib/python3/dist-packages/canmatrix/j1939.dbc";

// Reads the whole file once, outside the timed loop, so only DBCParser::parseText on the in-memory
// text is measured. A missing file skips the benchmark with an error.
void BM_DbcParseJ1939(benchmark::State& state)
{
    QFile file(QString::fromLatin1(kJ1939Dbc));
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("j1939.dbc not found (python3-canmatrix)");
        return;
    }
    const QByteArray text = file.readAll();
    for (auto _ : state) {
        DbcMessages messages = DBCParser::parseText(text);
        benchmark::DoNotOptimize(messages);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}
BENCHMARK(BM_DbcParseJ1939)->Unit(benchmark::kMicrosecond);

// A minimal decode store: methods are looked up by index in methods, and setValue keeps only the
// last decoded value.
class BenchStore : public MeasureDecodeStore {
public:
    const ConversionMethod& getConversionMethod(int index) override { return methods[index]; }
    double getMethodINTPValue(int, double raw) override
    {
        // Interpolated lookups always read method 1's table. QMap::value gives 0 for a raw value
        // that is not a key (the keys are 0 to 255).
        return methods[1].conversionTable().numericTable.value(raw, 0);
    }
    void setValue(int, double value) override { last = value; }
    QMap<int, ConversionMethod> methods;
    double last = 0;
};

void BM_ExtractMeasureData(benchmark::State& state)
{
    const int type = static_cast<int>(state.range(0));
    BenchStore store;
    ConversionMethod method;
    method.setConversionType(type);
    method.setFormula(QStringLiteral("X1*0.1-40"));
    // The rational-function type gets six coefficients and every other type gets two.
    method.setCoeffs(type == E_RAT_FUNC ? QList<double>{0, 1, 0, 0, 0, 2} : QList<double>{0.5, -40});
    ConversionTable table;
    // Both tables cover raw values 0 to 255: the numeric value is i*0.5 and the verbal text is the
    // number itself, so 16 maps to 8.0 and "16".
    for (int i = 0; i < 256; ++i) {
        table.numericTable.insert(i, i * 0.5);
        table.verbalTable.insert(i, QString::number(i));
    }
    method.setConversionTable(table);
    store.methods[1] = method;

    DataInfo info;
    info.setDataType(E_UWORD);
    info.setByteOrder(1);
    info.setStartByte(2);
    info.setConversion(1);
    uchar packet[7] = {0, 0, 0x00, 0x10, 0, 0, 0};
    for (auto _ : state) {
        // Byte 3 changes every round and wraps from 255 to 0 as a uchar, so each call decodes a
        // different raw word.
        packet[3] = static_cast<uchar>(packet[3] + 1);
        benchmark::DoNotOptimize(info.ExtractMeasureData(packet, sizeof packet, 5, &store));
    }
    benchmark::DoNotOptimize(store.last);
    static const char* const kNames[] = {"IDENTICAL", "FORM",       "LINEAR",  "RAT_FUNC",
                                         "TAB_INTP",  "TAB_NOINTP", "TAB_VERB"};
    state.SetLabel(kNames[type]);
}
BENCHMARK(BM_ExtractMeasureData)->DenseRange(E_IDENTICAL, E_TAB_VERB)->Unit(benchmark::kNanosecond);

// 16 trigger events of 20 items each: signal > threshold, joined by AND/OR
// with one bracketed group, against 100 signal values.
void BM_IsTriggered16Events(benchmark::State& state)
{
    QVector<QStack<_ExprItem>> events;
    // Every event has the same shape and differs only in its signal keys: key e, then keys e+20 to
    // e+23. Event 3, for example, uses keys 3 and 23 to 26.
    for (int e = 0; e < kTriggerSlotCount; ++e) {
        QStack<_ExprItem> expr;
        auto push = [&](int type, const QVariant& data) {
            _ExprItem item;
            item.type = type;
            item.data = data;
            expr.push(item);
        };
        // 5 comparisons (15 items), 3 logic words, one bracket pair = 20 items.
        push(2, QString::number(e));
        push(5, QStringLiteral(">"));
        push(3, QStringLiteral("10.5"));
        push(7, QStringLiteral("AND"));
        push(0, QStringLiteral("{"));
        for (int c = 0; c < 4; ++c) {
            // Joining words go only before the second and fourth comparisons (c = 1 and 3), which
            // with the leading AND gives three logic words.
            if (c > 0 && c != 2)
                push(7, c % 2 ? QStringLiteral("OR") : QStringLiteral("AND"));
            push(2, QString::number(e + c + 20));
            push(5, c % 2 ? QStringLiteral("<=") : QStringLiteral("!="));
            push(3, QStringLiteral("-3"));
        }
        push(1, QStringLiteral("}"));
        events.append(expr);
    }
    QMap<int, double> values;
    // Key k holds k*1.5. Key 0, for example, holds 0, which event 0's first comparison tests
    // against 10.5.
    for (int k = 0; k < 100; ++k)
        values.insert(k, k * 1.5);
    for (auto _ : state) {
        int fired = 0;
        for (int slot = 0; slot < events.size(); ++slot)
            fired += AlarmTriggerFSM::isTriggered(&events[slot], &values, TRIGGER_EVALUATOR_CHART, slot) ? 1 : 0;
        benchmark::DoNotOptimize(fired);
    }
    // The label reports the item count of the first event, which is 20 as built above.
    state.SetLabel(QStringLiteral("%1 items per event").arg(events.first().size()).toStdString());
}
BENCHMARK(BM_IsTriggered16Events)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
