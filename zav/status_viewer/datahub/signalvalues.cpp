/*
 * KeyedReadings holds a value and a received flag per key. SignalListGate tracks, per list type,
 * the signal list last sent to the engine, the mark awaited after it and the keys closed until
 * that mark is answered. SignalValues puts one KeyedReadings and one gate under a single mutex, so
 * a gate check and a value update happen as one step. The expected order is beginList before a
 * list goes out, listMarked when the engine answers, and overdueLists or listsForNewLink to get
 * lists to resend. SignalExtremes keeps minimums and maximums under its own mutex.
 */
#include "datahub/signalvalues.h"

#include <algorithm>

// ---------------------------------------------------------------- KeyedReadings

QMap<int, double> KeyedReadings::all() const
{
    QMap<int, double> values;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        values.insert(values.cend(), it.key(), it.value().value);  // ascending: appended at the end
    return values;
}

QMap<int, double> KeyedReadings::readings() const
{
    QMap<int, double> values;
    // Placeholders have received false and are skipped, so a key a reset set to 0 stays out of
    // readings() until a value arrives.
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        if (it.value().received)
            values.insert(values.cend(), it.key(), it.value().value);
    return values;
}

bool KeyedReadings::updateReading(int key, double value)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return false;
    // Overwrites a placeholder or an older reading and sets received, so the key appears in
    // readings() from now on.
    it.value() = Entry{value, true};
    return true;
}

void KeyedReadings::removeIf(const std::function<bool(int key)>& drop)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // erase returns the next iterator; incrementing the erased one would be undefined.
        if (drop(it.key()))
            it = m_entries.erase(it);
        else
            ++it;
    }
}

// ---------------------------------------------------------------- SignalListGate

quint32 SignalListGate::begin(quint8 listType, const QByteArray& payload, const QList<int>& keys, qint64 nowMs,
                              bool queued)
{
    ListState& list = m_lists[listType];
    // An identical payload returns 0 and leaves any awaited mark and the closed keys exactly as
    // they were.
    if (payload == list.sent)
        return 0;
    list.sent = payload;
    // With no mark pending, the closed set starts from the list in force. With one pending, the
    // earlier closed keys are kept, so every key of any unconfirmed list stays closed until an
    // answer.
    if (list.awaited == 0)
        list.closed = QSet<int>(list.inForce.cbegin(), list.inForce.cend());
    list.closed.unite(QSet<int>(keys.cbegin(), keys.cend()));
    list.newest = keys;
    // firstMark is fixed here, while resends move awaited forward, so marked() accepts any mark
    // from firstMark through the latest resend.
    list.awaited = nextMark();
    list.firstMark = list.awaited;
    list.markSentMs = nowMs;
    list.queued = queued;
    // Rebuilds the bitset as the union over all types, so isClosed stays one bit test.
    collectClosed();
    return list.awaited;
}

void SignalListGate::marked(quint8 listType, quint32 mark)
{
    const auto it = m_lists.find(listType);
    if (it == m_lists.end() || it->second.awaited == 0)
        return;
    // The unsigned subtraction survives the wrap. With firstMark 0xFFFFFFFE and awaited 3, mark 1
    // gives 3 ≤ 5 and is accepted, while mark 0xFFFFFFF0 gives 0xFFFFFFF2 and is ignored.
    ListState& list = it->second;
    // The marks sent after the newest list are its first one and those that
    // followed it (counted on, across the wrap).
    if (mark - list.firstMark > list.awaited - list.firstMark)
        return;
    // Only this type's closed keys are cleared; other types' keys stay set in the rebuilt bitset.
    list.inForce = list.newest;
    list.awaited = 0;
    list.closed.clear();
    collectClosed();
}

std::vector<SignalListGate::ListResend> SignalListGate::overdue(qint64 nowMs, qint64 timeoutMs,
                                                                LinkUpSince linkUpSinceMs)
{
    std::vector<ListResend> lists;
    for (auto& [type, list] : m_lists) {
        if (list.awaited == 0)
            continue;
        // The time-out does not run without a link: markSentMs follows now on every pass, so no
        // list is resent for that time.
        if (!linkUpSinceMs) {
            list.markSentMs = nowMs;
            continue;
        }
        // Example: markSentMs 1000, link up since 4000, now 9000 and timeout 5000 give waited
        // 5000, so the list is resent; at now 8999 it is not.
        const qint64 waited = nowMs - std::max(list.markSentMs, *linkUpSinceMs);
        if (waited < timeoutMs)
            continue;
        lists.push_back(resend(type, list, nowMs));
        // resend() has already moved markSentMs to now, so the wait is reported from the value
        // computed before it.
        lists.back().waitedMs = waited;
    }
    return lists;
}

std::vector<SignalListGate::ListResend> SignalListGate::linkConnected(qint64 nowMs)
{
    std::vector<ListResend> lists;
    for (auto& [type, list] : m_lists) {
        if (list.firstMark == 0)
            continue;  // only ever the empty list the engine starts with
        if (list.queued) {
            list.queued = false;  // it went out on this connection
            continue;
        }
        // Lists in force and lists still awaited are both resent under a fresh mark; an awaited
        // one reports its old mark as unansweredMark.
        lists.push_back(resend(type, list, nowMs));
    }
    return lists;
}

SignalListGate::ListResend SignalListGate::resend(quint8 listType, ListState& list, qint64 nowMs)
{
    ListResend again;
    again.listType = listType;
    // With no mark awaited, the list sent last is the one in force, and unansweredMark comes out
    // 0.
    again.payload = list.sent;
    again.unansweredMark = list.awaited;
    // Closed keys are untouched, so the keys of a list in force stay open while the fresh mark is
    // awaited.
    list.awaited = nextMark();
    list.markSentMs = nowMs;
    list.queued = false;
    again.mark = list.awaited;
    return again;
}

// A single counter serves all list types, so marks of different types do not repeat until the
// 32-bit counter wraps.
quint32 SignalListGate::nextMark()
{
    if (++m_lastMark == 0)  // 0 means none
        ++m_lastMark;
    return m_lastMark;
}

std::optional<qint64> SignalListGate::nextDue(qint64 timeoutMs, LinkUpSince linkUpSinceMs) const
{
    std::optional<qint64> due;
    for (const auto& [type, list] : m_lists) {
        Q_UNUSED(type)
        if (list.awaited == 0)
            continue;
        // Without a link, value_or makes the due time markSentMs + timeoutMs; at that time
        // overdue() only moves markSentMs forward.
        const qint64 listDue = std::max(list.markSentMs, linkUpSinceMs.value_or(list.markSentMs)) + timeoutMs;
        if (!due || listDue < *due)
            due = listDue;
    }
    return due;
}

void SignalListGate::clear()
{
    m_lists.clear();
    // m_lastMark is kept, so marks issued after a clear do not reuse recent ones.
    m_closed.reset();
}

void SignalListGate::collectClosed()
{
    m_closed.reset();
    for (const auto& [type, list] : m_lists) {
        Q_UNUSED(type)
        for (int key : list.closed)
            if (key >= 0 && key < kKeyCount)
                m_closed.set(std::size_t(key));
    }
}

// ---------------------------------------------------------------- SignalValues

QMap<int, double> SignalValues::copy() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_values.all();  // built anew: shares nothing with the store
}

QMap<int, double> SignalValues::readings() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_values.readings();
}

QMap<int, double> SignalValues::readings(const std::function<void()>& whileHeld) const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    QMap<int, double> readings = m_values.readings();
    // whileHeld runs with the store's lock held; calling back into this store would deadlock,
    // because std::mutex is not recursive.
    whileHeld();
    return readings;
}

QList<int> SignalValues::keys() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_values.keys();  // a list of its own
}

void SignalValues::set(int key, double value)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_values.setReading(key, value);
}

bool SignalValues::update(int key, double value)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    // The gate check and the store share one lock, so a beginList that closes the key cannot fall
    // between them.
    return !m_lists.isClosed(key) && m_values.updateReading(key, value);
}

int SignalValues::update(const std::vector<EngineValue>& values,
                         const std::function<void(const std::vector<const EngineValue*>& withExtremes)>& whileHeld)
{
    int taken = 0;
    std::vector<const EngineValue*> withExtremes;  // stays unallocated for plain values
    std::lock_guard<std::mutex> locker(m_mutex);
    for (const EngineValue& value : values) {
        // A closed or unknown key is skipped without ending the batch; only taken values are
        // counted or offered for extremes.
        if (m_lists.isClosed(value.key) || !m_values.updateReading(value.key, value.value))
            continue;
        ++taken;
        if (value.minimum || value.maximum)
            withExtremes.push_back(&value);
    }
    // withExtremes points into values and whileHeld runs under this lock, so the extremes are
    // stored before any reader can copy the new values.
    if (whileHeld && !withExtremes.empty())
        whileHeld(withExtremes);
    return taken;
}

void SignalValues::reset(const std::function<bool(int key)>& drop, const QList<int>& zeroKeys)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    // Dropping comes first, so a key that is both dropped and in zeroKeys ends up as a
    // placeholder.
    if (drop)
        m_values.removeIf(drop);
    for (int key : zeroKeys)
        m_values.setPlaceholder(key);
}

void SignalValues::withdraw(int key)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_values.setPlaceholder(key);
}

void SignalValues::withdrawAll(const std::function<bool(int key)>& keep)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    // An empty keep withdraws every key; the keys are held in a list of their own, so overwriting
    // entries does not disturb the loop.
    for (int key : m_values.keys())
        if (!keep || !keep(key))
            m_values.setPlaceholder(key);
}

quint32 SignalValues::beginList(quint8 listType, const QByteArray& payload, const QList<int>& keys, qint64 nowMs,
                                bool queued)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    // The gate shares the store's lock, so a key closing and the reader's update() are always
    // ordered.
    return m_lists.begin(listType, payload, keys, nowMs, queued);
}

void SignalValues::listMarked(quint8 listType, quint32 mark)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_lists.marked(listType, mark);
}

std::vector<SignalListGate::ListResend> SignalValues::overdueLists(qint64 nowMs, qint64 timeoutMs,
                                                                   SignalListGate::LinkUpSince linkUpSinceMs)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_lists.overdue(nowMs, timeoutMs, linkUpSinceMs);
}

std::vector<SignalListGate::ListResend> SignalValues::listsForNewLink(qint64 nowMs)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_lists.linkConnected(nowMs);
}

std::optional<qint64> SignalValues::nextMarkDue(qint64 timeoutMs, SignalListGate::LinkUpSince linkUpSinceMs) const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_lists.nextDue(timeoutMs, linkUpSinceMs);
}

void SignalValues::clearLists()
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_lists.clear();
}

// ---------------------------------------------------------------- SignalExtremes

QMap<int, double> SignalExtremes::minimums() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_minimums.all();
}

QMap<int, double> SignalExtremes::maximums() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_maximums.all();
}

QMap<int, double> SignalExtremes::minimumReadings() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_minimums.readings();
}

QMap<int, double> SignalExtremes::maximumReadings() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_maximums.readings();
}

void SignalExtremes::readings(QMap<int, double>* minimums, QMap<int, double>* maximums) const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    *minimums = m_minimums.readings();
    *maximums = m_maximums.readings();
}

void SignalExtremes::setMinimum(int key, double value)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_minimums.setReading(key, value);
}

void SignalExtremes::setMaximum(int key, double value)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_maximums.setReading(key, value);
}

void SignalExtremes::set(const std::vector<const EngineValue*>& values)
{
    // Returns before locking when there is nothing to write.
    if (values.empty())
        return;
    std::lock_guard<std::mutex> locker(m_mutex);
    for (const EngineValue* value : values) {
        // A value carrying only one extreme updates only that map.
        if (value->minimum)
            m_minimums.setReading(value->key, *value->minimum);
        if (value->maximum)
            m_maximums.setReading(value->key, *value->maximum);
    }
}

void SignalExtremes::reset(const QList<int>& keys)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    // Keys not in keys disappear from both maps, and listed keys read 0 without a reading, so
    // minimumReadings omits them until the engine reports one.
    m_minimums.clear();
    m_maximums.clear();
    for (int key : keys) {
        m_minimums.setPlaceholder(key);
        m_maximums.setPlaceholder(key);
    }
}
