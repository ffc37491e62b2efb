#pragma once

#include <QHeaderView>
#include <QMetaObject>

// The row header of a table whose rows all have one height
// (QHeaderView::Fixed). Rows removed at the bottom of the model cost it the
// sections removed, not a pass over every row left: QHeaderView's own
// handling of a removal asks each remaining section whether it is hidden,
// which a table of about 1,000 rows that loses its last row whenever a frame
// arrives pays on every frame. Removals elsewhere go Qt's usual way.
//
// GUI thread only.
class FixedRowHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit FixedRowHeader(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

private:
    void dropSectionsBelowModel(const QModelIndex& parent, int first, int last);

    QMetaObject::Connection m_rowsRemoved;
};
