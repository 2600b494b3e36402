#pragma once

#include "data/RecordTable.h"

#include <QAbstractTableModel>

namespace bv {

// The rows of a list window as a table model. Column 0 holds each record's ID, the key that Edit and Delete
// read; there are no columns, and so no headers, until the first row has come.
class RecordListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void clear();
    // Appends the rows of a batch; the first batch also brings the column headers.
    void append(RecordTable& batch);
    // Replaces every row and header by those of the batch, in one step.
    void replace(RecordTable& batch);
    void removeRecord(int row);

    // The text of a cell as the grid shows it (dates in the user's format).
    QString text(int row, int column) const;
    QString key(int row) const { return text(row, 0); }
    QString headerText(int column) const;
    const RecordTable& table() const { return m_table; }

private:
    RecordTable m_table;
    QStringList m_headers;
};

} // namespace bv
