#include "gui/visualization/fixedrowheader.h"

FixedRowHeader::FixedRowHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent)
{
    setSectionResizeMode(QHeaderView::Fixed);
}

void FixedRowHeader::setModel(QAbstractItemModel* model)
{
    if (model == this->model())
        return;
    disconnect(m_rowsRemoved);
    // Connected before QHeaderView connects its own handler, so this one runs
    // first; that handler then finds the removed sections already gone and
    // leaves the header as it is.
    if (model)
        m_rowsRemoved = connect(model, &QAbstractItemModel::rowsRemoved, this, &FixedRowHeader::dropSectionsBelowModel);
    QHeaderView::setModel(model);
}

void FixedRowHeader::dropSectionsBelowModel(const QModelIndex& parent, int first, int last)
{
    // Rows cut at the bottom with some left: the sections from the first row
    // cut on go, as QHeaderView drops them when it fits itself to a model that
    // shrank, minus its pass over the rows left for hidden ones (a hidden row
    // above the cut stays hidden either way). Anything else takes Qt's own
    // way: a hidden row among those cut (fitting would keep counting it), a
    // header whose sections were moved or whose last section stretches.
    const int rowsLeft = first;
    if (parent != rootIndex() || first > last || last != count() - 1 || rowsLeft == 0 || sectionsMoved() ||
        stretchLastSection())
        return;
    if (hiddenSectionCount() > 0) {
        for (int row = first; row <= last; ++row) {
            if (isSectionHidden(row))
                return;
        }
    }
    initializeSections(rowsLeft - 1, rowsLeft - 1);
}
