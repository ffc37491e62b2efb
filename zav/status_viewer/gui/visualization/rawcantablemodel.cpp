#include "gui/visualization/rawcantablemodel.h"

#include "gui/visualization/cwvisualizationcanview.h"

#include <QDateTime>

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
    if (m_publicationQueued)
        return;
    m_publicationQueued = true;
    QMetaObject::invokeMethod(this, &RawCanTableModel::publish, Qt::QueuedConnection);
}

void RawCanTableModel::publish()
{
    m_publicationQueued = false;
    const qint64 inserted = m_insertCount - m_publishedInsertCount;
    // Published row r moves to r + inserted; what lands past the new end is cut.
    const int kept = int(std::clamp<qint64>(m_rows - inserted, 0, m_publishedRows));
    if (kept < m_publishedRows) {
        beginRemoveRows(QModelIndex(), kept, m_publishedRows - 1);
        m_publishedRows = kept;
        endRemoveRows();
    }
    if (m_rows > kept) {
        beginInsertRows(QModelIndex(), 0, m_rows - kept - 1);
        m_publishedRows = m_rows;
        m_publishedInsertCount = m_insertCount;
        endInsertRows();
    }
    m_publishedInsertCount = m_insertCount;
    // Rows changed in place, where they stand now.
    if (m_updatedOldest <= m_updatedNewest) {
        const int first = int(std::max<qint64>(m_insertCount - 1 - m_updatedNewest, 0));
        const int last = int(std::min<qint64>(m_insertCount - 1 - m_updatedOldest, m_publishedRows - 1));
        if (first <= last)
            emit dataChanged(index(first, 0), index(last, kColumnCount - 1));
    }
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
    const Row& row = slotOf(m_publishedInsertCount - 1 - index.row());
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
