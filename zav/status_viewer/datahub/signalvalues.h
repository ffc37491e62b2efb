#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>

#include <bitset>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// Values by signal key, each either a reading (a value received from the
// vehicle) or the 0 that a reset puts in for a key to be read (no reading:
// it only makes the key known). Not thread-safe: its owner's lock guards it.
class KeyedReadings {
public:
    // Every key with its value, placeholders included.
    QMap<int, double> all() const;
    // The keys that hold a reading, with it.
    QMap<int, double> readings() const;
    QList<int> keys() const { return m_entries.keys(); }
    void setReading(int key, double value) { m_entries.insert(key, Entry{value, true}); }
    // A reading for a key held already; false (and nothing stored) for an
    // unknown key.
    bool updateReading(int key, double value);
    // The key is held with 0 and no reading.
    void setPlaceholder(int key) { m_entries.insert(key, Entry{}); }
    // Drops every key that `drop` accepts.
    void removeIf(const std::function<bool(int key)>& drop);
    void clear() { m_entries.clear(); }

private:
    struct Entry {
        double value = 0;
        bool received = false;
    };
    QMap<int, Entry> m_entries;
};

// The keys whose values from the engine cannot be trusted yet. The engine
// decodes the values it sends with the signal lists the viewer gave it (one
// per list type: the normal chart's, the policy's, the power chart's), and a
// key names another signal once a list changes. Until the engine answers the
// mark sent after a changed list, a value for a key of that list, or of the
// list in force before it, may have been decoded with the old list: the
// keys stay closed. An answer can be lost, so the mark awaited for each
// list type keeps the times it was sent: one not answered within a time-out
// is due to be sent again (overdue()), until it is answered or a newer list
// of its type takes its place.
//
// A mark is only late once the engine could have answered it. The command
// link holds what it is given while no engine is connected and sends it when
// one connects (at the start the chart's list goes out before the engine
// runs): its time-out runs from the later of its sending and that
// connection (linkUpSinceMs, none while no engine is connected), and not at
// all while no engine is connected. Times are milliseconds of a clock that
// never steps back. Not thread-safe: its owner's lock guards it.
class SignalListGate {
public:
    // A mark the engine has not answered within the time-out.
    struct UnansweredMark {
        quint8 listType = 0;
        quint32 mark = 0;
        qint64 waitedMs = 0;  // since it first could reach the engine
    };
    using LinkUpSince = std::optional<qint64>;

    // A list of the type is about to go to the engine at nowMs: the mark to
    // send after it, or 0 when it is the list sent last (nothing changes).
    quint32 begin(quint8 listType, const QByteArray& payload, const QList<int>& keys, qint64 nowMs);
    // The engine's answer: the lists of the type sent before the mark are in
    // force. The newest list's mark opens its keys; an older one changes
    // nothing.
    void marked(quint8 listType, quint32 mark);
    bool isClosed(int key) const { return key >= 0 && key < kKeyCount && m_closed.test(std::size_t(key)); }
    // The awaited marks that could reach the engine timeoutMs or more before
    // nowMs (the later of their last sending and linkUpSinceMs), by list
    // type; each counts as sent again at nowMs. While no engine is connected
    // none is: each mark waits in the link's queue and counts as sent at
    // nowMs.
    std::vector<UnansweredMark> overdue(qint64 nowMs, qint64 timeoutMs, LinkUpSince linkUpSinceMs);
    // When the first awaited mark falls due (the later of its last sending
    // and linkUpSinceMs, + timeoutMs); none while no mark is awaited.
    std::optional<qint64> nextDue(qint64 timeoutMs, LinkUpSince linkUpSinceMs) const;
    // As at start: no list sent, none in force (a new engine; tests).
    void clear();

private:
    static constexpr int kKeyCount = 256;  // a key is one byte on the link
    struct ListState {
        QByteArray sent = QByteArray(1, '\0');  // the engine starts with empty lists
        QList<int> inForce;                     // keys of the list the engine answered for last
        QList<int> newest;                      // keys of the list sent last
        quint32 awaited = 0;                    // its mark; 0: none awaited
        qint64 markFirstSentMs = 0;             // when the awaited mark was sent first
        qint64 markLastSentMs = 0;              // and last
        QSet<int> closed;
    };
    void collectClosed();

    std::map<quint8, ListState> m_lists;
    quint32 m_lastMark = 0;
    std::bitset<kKeyCount> m_closed;
};

// The current value of every displayed signal, by signal key. The live-data
// reader thread and the decoders write it, the chart threads and pages copy
// it; every call takes the store's lock for its one copy or change.
//
// A key is known once a chart's launch (or the policy's signal list) puts it
// in with 0; only a value received for it afterwards is a reading. What a
// chart samples and shows comes from readings(): a reset's 0 is not a value
// the vehicle sent.
class SignalValues {
public:
    // Every known key with its value, the reset's 0 of a key not read yet
    // included. A copy that shares nothing with the store.
    QMap<int, double> copy() const;
    // The readings: the keys that received a value since they were last
    // reset, with it. A copy that shares nothing with the store.
    QMap<int, double> readings() const;
    QList<int> keys() const;
    // A reading (the decoders, the power inputs).
    void set(int key, double value);
    // A value from the engine for a key the store holds already; false (and
    // nothing stored) for an unknown key, or one whose list the engine has
    // not answered for yet (SignalListGate). One lock for the check and the
    // change.
    bool update(int key, double value);
    // update() for each pair in order, under one lock; returns how many keys
    // were known and changed.
    int update(const std::vector<std::pair<int, double>>& values);
    // Under one lock: removes every key that `drop` accepts (none when it is
    // empty), then sets each of `zeroKeys` to 0, without a reading: their
    // readings start afresh.
    void reset(const std::function<bool(int key)>& drop, const QList<int>& zeroKeys);
    // The key stays known, but its value is no longer known (a channel that
    // went out): 0 without a reading, as after a reset.
    void withdraw(int key);
    // The signal lists the engine decodes with (SignalListGate): begin
    // before a list goes out (the mark to send after it, or 0), listMarked
    // with the engine's answer (reader thread), overdueMarks and nextMarkDue
    // for the marks to send again.
    quint32 beginList(quint8 listType, const QByteArray& payload, const QList<int>& keys, qint64 nowMs);
    void listMarked(quint8 listType, quint32 mark);
    std::vector<SignalListGate::UnansweredMark> overdueMarks(qint64 nowMs, qint64 timeoutMs,
                                                             SignalListGate::LinkUpSince linkUpSinceMs);
    std::optional<qint64> nextMarkDue(qint64 timeoutMs, SignalListGate::LinkUpSince linkUpSinceMs) const;
    void clearLists();

private:
    mutable std::mutex m_mutex;
    KeyedReadings m_values;  // guarded by m_mutex
    SignalListGate m_lists;  // guarded by m_mutex
};

// The minimum and maximum value of every power signal, by signal key, as the
// engine reports them. The reader thread writes, the power chart's thread
// copies, the power chart's launch resets them.
class SignalExtremes {
public:
    // Copies that share nothing with the store, the reset's 0 of a key
    // without a reported extreme included.
    QMap<int, double> minimums() const;
    QMap<int, double> maximums() const;
    // The extremes the engine reported since the last reset, by key.
    QMap<int, double> minimumReadings() const;
    QMap<int, double> maximumReadings() const;
    void setMinimum(int key, double value);
    void setMaximum(int key, double value);
    // Under one lock: forgets both maps, then sets minimum and maximum of
    // each key to 0, which is no reported extreme.
    void reset(const QList<int>& keys);

private:
    mutable std::mutex m_mutex;
    KeyedReadings m_minimums;  // guarded by m_mutex
    KeyedReadings m_maximums;  // guarded by m_mutex
};
