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
// keys stay closed.
//
// The engine answers any mark it reads, so a mark is only worth waiting for
// while its list went out ahead of it on the same connection. Whenever the
// list may not have reached the engine, the list itself goes again, followed
// by a fresh mark:
//   - a mark not answered within a time-out (overdue()): the list and its
//     mark, or the answer, were lost;
//   - a new connection of the command link (linkConnected()): the engine may
//     have dropped the old one before it read what was written to it, or it
//     started anew with empty lists. Every list the viewer gave goes again,
//     the ones in force as well (not the empty list an engine starts with);
//     a list given while no engine was connected waits in the link's queue
//     and goes out on that connection already.
// Each mark follows its list on its connection, so the answer to any mark
// sent after the newest list says the engine has it: the first such answer
// opens the keys, however late it comes (an engine under load may answer
// after the mark was sent again). Sending a list in force again changes no
// key: its keys stay open while the engine takes the same list once more.
//
// A mark is only late once the engine could have answered it: its time-out
// runs from the later of its sending and the connection (linkUpSinceMs, none
// while no engine is connected), and not at all while no engine is
// connected. Times are milliseconds of a clock that never steps back. Not
// thread-safe: its owner's lock guards it.
class SignalListGate {
public:
    // A list to send again, then its fresh mark.
    struct ListResend {
        quint8 listType = 0;
        QByteArray payload;          // the list sent last of its type
        quint32 mark = 0;            // the fresh mark that follows it
        quint32 unansweredMark = 0;  // the mark awaited before it (0: the list was in force)
        qint64 waitedMs = 0;         // overdue(): how long that mark could have been answered
    };
    using LinkUpSince = std::optional<qint64>;

    // A list of the type is about to go to the engine at nowMs: the mark to
    // send after it, or 0 when it is the list sent last (nothing changes).
    // `queued`: no engine is connected, the link keeps the list and its mark
    // for the next connection.
    quint32 begin(quint8 listType, const QByteArray& payload, const QList<int>& keys, qint64 nowMs, bool queued);
    // The engine's answer: the lists of the type sent before the mark are in
    // force. A mark sent after the newest list (with it or with the list sent
    // again) opens its keys; an older list's changes nothing.
    void marked(quint8 listType, quint32 mark);
    bool isClosed(int key) const { return key >= 0 && key < kKeyCount && m_closed.test(std::size_t(key)); }
    // The lists whose awaited mark could reach the engine timeoutMs or more
    // before nowMs (the later of its sending and linkUpSinceMs), by list
    // type, each under a fresh mark that counts as sent at nowMs. While no
    // engine is connected none is: each mark counts as sent at nowMs.
    std::vector<ListResend> overdue(qint64 nowMs, qint64 timeoutMs, LinkUpSince linkUpSinceMs);
    // The command link connected anew at nowMs: every list given to an
    // earlier connection, by list type, each under a fresh mark that counts
    // as sent at nowMs. The lists waiting in the link's queue went out on
    // this connection and stay as they are, and a type that only ever had
    // the empty list has nothing to send.
    std::vector<ListResend> linkConnected(qint64 nowMs);
    // When the first awaited mark falls due (the later of its sending and
    // linkUpSinceMs, + timeoutMs); none while no mark is awaited.
    std::optional<qint64> nextDue(qint64 timeoutMs, LinkUpSince linkUpSinceMs) const;
    // As at start: no list sent, none in force (a new engine; tests).
    void clear();

private:
    static constexpr int kKeyCount = 256;  // a key is one byte on the link
    struct ListState {
        QByteArray sent = QByteArray(1, '\0');  // the engine starts with empty lists
        QList<int> inForce;                     // keys of the list the engine answered for last
        QList<int> newest;                      // keys of the list sent last
        quint32 awaited = 0;                    // its mark sent last; 0: none awaited
        quint32 firstMark = 0;                  // the first mark sent after it
        qint64 markSentMs = 0;                  // when the awaited mark was sent
        bool queued = false;                    // the list sent last waits for the next connection
        QSet<int> closed;
    };
    // The list goes again under a fresh mark, sent at nowMs.
    ListResend resend(quint8 listType, ListState& list, qint64 nowMs);
    quint32 nextMark();
    void collectClosed();

    std::map<quint8, ListState> m_lists;
    quint32 m_lastMark = 0;
    std::bitset<kKeyCount> m_closed;
};

// A value from the engine as a read of the live-data link hands it to the
// hub: a signal's, or a power signal's with the extremes the engine reported
// with it (none where it reported none).
struct EngineValue {
    int key = 0;
    double value = 0;
    std::optional<double> minimum;
    std::optional<double> maximum;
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
    // readings(), with `whileHeld` run before the lock is let go (a copy of
    // the extremes that belongs with them: DataManager::getPowerReadings).
    QMap<int, double> readings(const std::function<void()>& whileHeld) const;
    QList<int> keys() const;
    // A reading (the decoders, the power inputs).
    void set(int key, double value);
    // A value from the engine for a key the store holds already; false (and
    // nothing stored) for an unknown key, or one whose list the engine has
    // not answered for yet (SignalListGate). One lock for the check and the
    // change.
    bool update(int key, double value);
    // update() for each value in order, under one lock; returns how many
    // keys were known and changed. `whileHeld`, when given, gets those of
    // the values taken that carry an extreme, before the lock is let go
    // (their extremes go in with them: DataManager::takeEngineValues); a
    // read of plain values gathers nothing.
    int update(const std::vector<EngineValue>& values,
               const std::function<void(const std::vector<const EngineValue*>& withExtremes)>& whileHeld = {});
    // Under one lock: removes every key that `drop` accepts (none when it is
    // empty), then sets each of `zeroKeys` to 0, without a reading: their
    // readings start afresh.
    void reset(const std::function<bool(int key)>& drop, const QList<int>& zeroKeys);
    // The key stays known, but its value is no longer known (a channel that
    // went out): 0 without a reading, as after a reset.
    void withdraw(int key);
    // withdraw() for every key but those `keep` accepts, under one lock.
    void withdrawAll(const std::function<bool(int key)>& keep);
    // The signal lists the engine decodes with (SignalListGate): begin
    // before a list goes out (the mark to send after it, or 0), listMarked
    // with the engine's answer (reader thread), overdueLists, listsForNewLink
    // and nextMarkDue for the lists to send again.
    quint32 beginList(quint8 listType, const QByteArray& payload, const QList<int>& keys, qint64 nowMs, bool queued);
    void listMarked(quint8 listType, quint32 mark);
    std::vector<SignalListGate::ListResend> overdueLists(qint64 nowMs, qint64 timeoutMs,
                                                         SignalListGate::LinkUpSince linkUpSinceMs);
    std::vector<SignalListGate::ListResend> listsForNewLink(qint64 nowMs);
    std::optional<qint64> nextMarkDue(qint64 timeoutMs, SignalListGate::LinkUpSince linkUpSinceMs) const;
    void clearLists();

private:
    mutable std::mutex m_mutex;
    KeyedReadings m_values;  // guarded by m_mutex
    SignalListGate m_lists;  // guarded by m_mutex
};

// The minimum and maximum value of every power signal, by signal key, as the
// engine reports them. The reader thread writes, the power chart's thread
// copies, the power chart's launch resets them. The reader's writes and the
// chart's copies take this lock while the value store's is held, so that
// values and their extremes go in and out together (DataManager).
class SignalExtremes {
public:
    // Copies that share nothing with the store, the reset's 0 of a key
    // without a reported extreme included.
    QMap<int, double> minimums() const;
    QMap<int, double> maximums() const;
    // The extremes the engine reported since the last reset, by key.
    QMap<int, double> minimumReadings() const;
    QMap<int, double> maximumReadings() const;
    // Both maps' readings, copied under one lock.
    void readings(QMap<int, double>* minimums, QMap<int, double>* maximums) const;
    void setMinimum(int key, double value);
    void setMaximum(int key, double value);
    // The extremes that each value carries, under one lock (not taken for
    // none).
    void set(const std::vector<const EngineValue*>& values);
    // Under one lock: forgets both maps, then sets minimum and maximum of
    // each key to 0, which is no reported extreme.
    void reset(const QList<int>& keys);

private:
    mutable std::mutex m_mutex;
    KeyedReadings m_minimums;  // guarded by m_mutex
    KeyedReadings m_maximums;  // guarded by m_mutex
};
