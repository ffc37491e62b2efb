#include "gui/visualization/rawcantablemodel.h"

#include "gui/visualization/cwvisualizationcanview.h"

#include <QDateTime>
#include <QTimerEvent>

#include <algorithm>

RawCanTableModel::RawCanTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void RawCanTableModel::addFrame(const RawCanData& frame, qint64 writtenMs)
{
    const qint64 second = writtenMs / 1000;
    if (m_keyedById) {
        const auto found = m_insertOfId.constFind(frame.id);
        if (found != m_insertOfId.constEnd()) {
            Row& row = slotOf(found.value());
            row.info = frame.info;
            row.writtenSecond = second;
            row.data = frame.data;
            if (m_updatedOldest > m_updatedNewest)
                m_updatedOldest = m_updatedNewest = found.value();
            m_updatedOldest = std::min(m_updatedOldest, found.value());
            m_updatedNewest = std::max(m_updatedNewest, found.value());
            schedulePublication();
            return;
        }
    }
    insertRow(frame, second);
    schedulePublication();
}

void RawCanTableModel::insertRow(const RawCanData& frame, qint64 second)
{
    const qint64 oldestBefore = m_insertCount - m_rows;
    Row& row = slotOf(m_insertCount);
    row.id = frame.id;
    row.info = frame.info;
    row.writtenSecond = second;
    row.data = frame.data;
    if (m_keyedById)
        m_insertOfId.insert(frame.id, m_insertCount);
    ++m_insertCount;
    m_rows = m_rows + 1 > kMaxRows ? kRowsAfterTrim : m_rows + 1;
    if (!m_keyedById)
        return;
    // Identifiers whose rows were cut come back as new rows.
    for (qint64 gone = oldestBefore; gone < m_insertCount - m_rows; ++gone) {
        const auto it = m_insertOfId.find(slotOf(gone).id);
        if (it != m_insertOfId.end() && it.value() == gone)
            m_insertOfId.erase(it);
    }
}

void RawCanTableModel::schedulePublication()
{
    // A zero-interval timer: it fires when the event loop next turns, and
    // starting it wakes no thread (a posted event would write the event
    // loop's wake-up descriptor once per publication).
    if (!m_publication.isActive())
        m_publication.start(0, Qt::CoarseTimer, this);
}

void RawCanTableModel::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_publication.timerId())
        publish();
    else
        QAbstractTableModel::timerEvent(event);
}

void RawCanTableModel::publish()
{
    m_publication.stop();
    const int before = m_publishedRows;
    const bool shifted = m_insertCount != m_publishedInsertCount;
    // The rows move down by the frames inserted since; told as what a view
    // needs to redraw, that is the count's change at the bottom and the
    // rows above it changed in place, so a frame costs the views neither a
    // row insertion at the top nor a removal at the bottom.
    // The rows keep what they showed while the count changes (a view may read
    // them meanwhile); the shift is told afterwards, as the data change.
    if (m_rows < before) {
        beginRemoveRows(QModelIndex(), m_rows, before - 1);
        m_publishedRows = m_rows;
        endRemoveRows();
    } else if (m_rows > before) {
        beginInsertRows(QModelIndex(), before, m_rows - 1);
        m_publishedRows = m_rows;
        endInsertRows();
    }
    m_publishedInsertCount = m_insertCount;
    int first = 0;
    int last = -1;
    if (shifted) {
        last = m_publishedRows - 1;
    } else if (m_updatedOldest <= m_updatedNewest) {
        // Rows changed in place, where they stand now.
        first = int(std::max<qint64>(m_insertCount - 1 - m_updatedNewest, 0));
        last = int(std::min<qint64>(m_insertCount - 1 - m_updatedOldest, m_publishedRows - 1));
    }
    if (first <= last)
        emit dataChanged(index(first, 0), index(last, kColumnCount - 1));
    m_updatedOldest = 0;
    m_updatedNewest = -1;
}

void RawCanTableModel::clear(bool keyedById)
{
    beginResetModel();
    m_keyedById = keyedById;
    m_insertCount = 0;
    m_rows = 0;
    m_updatedOldest = 0;
    m_updatedNewest = -1;
    m_insertOfId.clear();
    m_publishedInsertCount = 0;
    m_publishedRows = 0;
    for (Row& row : m_ring)
        row.data.clear();
    endResetModel();
}

int RawCanTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_publishedRows;
}

int RawCanTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

const QString& RawCanTableModel::timeTextOf(qint64 second) const
{
    if (second != m_timeTextSecond) {
        m_timeTextSecond = second;
        m_timeText = CWVisualizationCanView::timeText(QDateTime::fromMSecsSinceEpoch(second * 1000));
    }
    return m_timeText;
}

QVariant RawCanTableModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_publishedRows)
        return {};
    // Rows added at the bottom by a publication in progress have no frame
    // until it tells the shift.
    const qint64 number = m_publishedInsertCount - 1 - index.row();
    if (number < 0 || number < m_insertCount - qint64(kRingSlots))
        return {};
    const Row& row = slotOf(number);
    switch (index.column()) {
    case TimeColumn:
        return timeTextOf(row.writtenSecond);
    case IdColumn:
        return CWVisualizationCanView::idText(row.id);
    case LengthColumn:
        return QString::number(row.info);
    case DataColumn:
        return CWVisualizationCanView::dataText(row.data);
    default:
        return {};
    }
}
