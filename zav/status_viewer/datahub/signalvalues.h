#pragma once

#include <QList>
#include <QMap>

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

// The current value of every displayed signal, by signal key. The live-data
// reader thread and the decoders write it, the chart threads and pages copy
// it; every call takes the store's lock for its one copy or change.
class SignalValues {
public:
    // A copy that shares nothing with the store.
    QMap<int, double> copy() const;
    QList<int> keys() const;
    void set(int key, double value);
    // Replaces the value of a key the store holds already; false (and
    // nothing stored) for an unknown key. One lock for the check and the change.
    bool update(int key, double value);
    // update() for each pair in order, under one lock; returns how many keys
    // were known and changed.
    int update(const std::vector<std::pair<int, double>>& values);
    // Under one lock: removes every key that `drop` accepts (none when it is
    // empty), then sets each of `zeroKeys` to 0.
    void reset(const std::function<bool(int key)>& drop, const QList<int>& zeroKeys);

private:
    mutable std::mutex m_mutex;
    QMap<int, double> m_values;  // guarded by m_mutex
};

// The minimum and maximum value of every power signal, by signal key, as the
// engine reports them. The reader thread writes, the power chart's thread
// copies, the power chart's launch resets them.
class SignalExtremes {
public:
    // Copies that share nothing with the store.
    QMap<int, double> minimums() const;
    QMap<int, double> maximums() const;
    void setMinimum(int key, double value);
    void setMaximum(int key, double value);
    // Under one lock: forgets both maps, then sets minimum and maximum of
    // each key to 0.
    void reset(const QList<int>& keys);

private:
    mutable std::mutex m_mutex;
    QMap<int, double> m_minimums;  // guarded by m_mutex
    QMap<int, double> m_maximums;  // guarded by m_mutex
};
