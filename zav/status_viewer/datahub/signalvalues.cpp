#include "datahub/signalvalues.h"

#include "datahub/unsharedcopy.h"

QMap<int, double> SignalValues::copy() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return unsharedCopy(m_values);
}

QList<int> SignalValues::keys() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_values.keys();  // a list of its own
}

void SignalValues::set(int key, double value)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_values.insert(key, value);
}

bool SignalValues::update(int key, double value)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    auto it = m_values.find(key);
    if (it == m_values.end())
        return false;
    it.value() = value;
    return true;
}

int SignalValues::update(const std::vector<std::pair<int, double>>& values)
{
    int updated = 0;
    std::lock_guard<std::mutex> locker(m_mutex);
    for (const auto& [key, value] : values) {
        auto it = m_values.find(key);
        if (it == m_values.end())
            continue;
        it.value() = value;
        ++updated;
    }
    return updated;
}

void SignalValues::reset(const std::function<bool(int key)>& drop, const QList<int>& zeroKeys)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    if (drop) {
        for (auto it = m_values.begin(); it != m_values.end();) {
            if (drop(it.key()))
                it = m_values.erase(it);
            else
                ++it;
        }
    }
    for (int key : zeroKeys)
        m_values.insert(key, 0);
}

QMap<int, double> SignalExtremes::minimums() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return unsharedCopy(m_minimums);
}

QMap<int, double> SignalExtremes::maximums() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return unsharedCopy(m_maximums);
}

void SignalExtremes::setMinimum(int key, double value)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_minimums.insert(key, value);
}

void SignalExtremes::setMaximum(int key, double value)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_maximums.insert(key, value);
}

void SignalExtremes::reset(const QList<int>& keys)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_minimums.clear();
    m_maximums.clear();
    for (int key : keys) {
        m_minimums.insert(key, 0);
        m_maximums.insert(key, 0);
    }
}
