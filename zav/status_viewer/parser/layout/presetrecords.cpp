/*
 * Implements how PresetInfo picks between its DBC and calculated sub-records, and orders a
 * preset's signals by lower-cased name.
 */
#include "parser/layout/presetrecords.h"

#include <algorithm>
#include <utility>
#include <vector>

QString PresetInfo::signalName() const
{
    return isDbcSignal() ? QString::fromLatin1(dbc.signalName) : calc.name;
}

int PresetInfo::signalKey() const
{
    return isDbcSignal() ? dbc.key : calc.key;
}

void PresetInfo::setSignalKey(int key)
{
    if (isDbcSignal())
        dbc.key = static_cast<quint8>(key);
    else
        calc.key = key;
}

bool PresetInfo::operator<(const PresetInfo& other) const
{
    return signalName().toLower() < other.signalName().toLower();
}

bool GraphInfo::operator<(const GraphInfo& other) const
{
    return signalName.toLower() < other.signalName.toLower();
}

void sortPresetSignals(QList<PresetInfo>* records, QMap<int, GraphInfo>* graphs, int firstKey)
{
    if (records == nullptr || graphs == nullptr)
        return;
    struct Entry {
        QString sortName;
        PresetInfo record;
        bool hasGraph;
        GraphInfo graph;
    };
    // Each record is paired with the graph at firstKey + j before sorting, so settings move with
    // their record. With firstKey 20, records [speed, Amps] and graphs {20: gs, 21: ga} end as
    // [Amps key 20, speed key 21] with {20: ga, 21: gs}.
    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(records->size()));
    for (int j = 0; j < records->size(); ++j) {
        const PresetInfo& record = records->at(j);
        auto graph = graphs->constFind(firstKey + j);
        entries.push_back({record.signalName().toLower(), record, graph != graphs->constEnd(),
                           graph != graphs->constEnd() ? graph.value() : GraphInfo()});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.sortName < b.sortName; });

    records->clear();
    // Graph entries whose keys lie outside firstKey to firstKey + size - 1 were never paired and
    // are lost here.
    graphs->clear();
    for (size_t k = 0; k < entries.size(); ++k) {
        const int key = firstKey + static_cast<int>(k);
        entries[k].record.setSignalKey(key);
        records->append(entries[k].record);
        if (entries[k].hasGraph)
            graphs->insert(key, entries[k].graph);
    }
}
