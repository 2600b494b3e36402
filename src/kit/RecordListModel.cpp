/*
 * Holds the fetched rows and serves them to Qt views as cell and header text. Batches enter
 * through append or replace, and each change to the rows sits between the matching begin and end
 * calls, so attached views stay in step. The header list doubles as the state: while it is empty
 * the model reports no columns, and append hands its batch to replace. Cell reads, key included,
 * go through text.
 */
#include "RecordListModel.h"

#include "data/DateText.h"

namespace bv {

int RecordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_table.rowCount();
}

int RecordListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_headers.size());
}

QString RecordListModel::text(int row, int column) const {
    // A position outside the table gives an empty string, so key(-1) is empty and not a bad read.
    if (row < 0 || row >= m_table.rowCount() || column < 0 || column >= m_table.columnCount())
        return {};
    const QString value = m_table.text(row, column);
    if (m_table.columnKind(column) == FieldKind::DateTime)
        return DateText::display(value);
    return value;
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    QString value = text(index.row(), index.column());
    // Cut before the line breaks are replaced, so that work is bounded too. The tooltip keeps the
    // full text with its line breaks.
    if (role == Qt::DisplayRole && value.size() > 1000) {
        // A cell shows one line; the rest of a long memo is for the editor.
        value.truncate(1000);
    }
    if (role == Qt::DisplayRole)
        value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return value;
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
            return m_headers.at(section);
        return {};
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

QString RecordListModel::headerText(int column) const {
    return m_headers.value(column);
}

void RecordListModel::clear() {
    beginResetModel();
    m_table.clear();
    m_headers.clear();
    endResetModel();
}

void RecordListModel::append(RecordTable& batch) {
    // An empty batch would give beginInsertRows a last row before its first.
    if (batch.rowCount() == 0)
        return;
    if (m_headers.isEmpty()) {
        replace(batch);
        return;
    }
    // The last row is inclusive: 50 rows present and a batch of 20 announce rows 50 to 69.
    const int first = m_table.rowCount();
    beginInsertRows({}, first, first + batch.rowCount() - 1);
    m_table.takeRows(batch);
    endInsertRows();
}

void RecordListModel::replace(RecordTable& batch) {
    // Columns and rows change together here, which a row insertion could not tell the views.
    beginResetModel();
    m_table.clear();
    m_headers.clear();
    // Headers are the field names with their apostrophes removed: an alias 'First Name' shows as First Name.
    for (int c = 0; c < batch.columnCount(); ++c)
        m_headers.append(QString(batch.columnNames().at(c)).remove(QLatin1Char('\'')));
    m_table.takeRows(batch);
    endResetModel();
}

void RecordListModel::removeRecord(int row) {
    if (row < 0 || row >= m_table.rowCount())
        return;
    beginRemoveRows({}, row, row);
    m_table.removeRow(row);
    endRemoveRows();
}

} // namespace bv
