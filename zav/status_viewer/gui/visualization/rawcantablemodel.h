#pragma once

#include "datahub/rawcandata.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QString>

#include <array>

// The rows of the raw CAN view: time, identifier, length and data of the
// frames shown, newest first, at most kMaxRows. When an insertion brings the
// table above kMaxRows, every row from index kRowsAfterTrim on goes, so
// kRowsAfterTrim rows remain.
//
// The frames are kept in a ring by insert number (row r is the frame inserted
// r insertions before the newest), so a frame costs a slot write whatever the
// table holds, and the texts are made only for the rows a view asks for. The
// views hear of new rows once per batch: the first insertion after a
// publication queues the next one, which runs when the GUI thread's event
// loop turns (after the frames that the live-data link queued meanwhile) and
// announces the net change as one removal at the bottom, one insertion at the
// top and one data change. Until then the model shows its views the rows
// they were last told of.
//
// By identifier (setKeyedById), a frame of an identifier already listed
// updates that row in place; its row is found through a hash of identifier
// to insert number.
//
// GUI thread only.
class RawCanTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 1000;
    static constexpr int kRowsAfterTrim = 999;
    static constexpr int kColumnCount = 4;
    enum Column { TimeColumn = 0, IdColumn = 1, LengthColumn = 2, DataColumn = 3 };

    explicit RawCanTableModel(QObject* parent = nullptr);

    // Adds one frame written at the given time (ms since 1970).
    void addFrame(const RawCanData& frame, qint64 writtenMs);
    // Empties the table at once; by identifier or one row per frame from now.
    void clear(bool keyedById);
    // Tells the views of every frame added since the last publication (the
    // queued publication does the same; tests and benchmarks call it).
    void publish();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    // The ring holds the published rows and up to as many frames again
    // before a publication, so a row the views know keeps its frame.
    static constexpr qint64 kRingSlots = 2048;
    static_assert(kRingSlots >= 2 * kMaxRows);

    struct Row {
        quint32 id = 0;
        quint32 info = 0;
        qint64 writtenSecond = 0;
        QByteArray data;
    };

    Row& slotOf(qint64 insertNumber) { return m_ring[size_t(insertNumber % kRingSlots)]; }
    const Row& slotOf(qint64 insertNumber) const { return m_ring[size_t(insertNumber % kRingSlots)]; }
    void insertRow(const RawCanData& frame, qint64 second);
    void schedulePublication();
    const QString& timeTextOf(qint64 second) const;

    std::array<Row, kRingSlots> m_ring;
    bool m_keyedById = true;
    qint64 m_insertCount = 0;  // frames inserted since the table was last emptied
    int m_rows = 0;            // rows in the table, published or not
    // Insert numbers of the rows changed in place since the last publication
    // (none while m_updatedOldest > m_updatedNewest).
    qint64 m_updatedOldest = 0;
    qint64 m_updatedNewest = -1;
    bool m_publicationQueued = false;
    QHash<quint32, qint64> m_insertOfId;  // by identifier: identifier -> its row's insert number

    // What the views were last told.
    qint64 m_publishedInsertCount = 0;
    int m_publishedRows = 0;

    mutable qint64 m_timeTextSecond = -1;  // the second m_timeText was made for
    mutable QString m_timeText;
};
