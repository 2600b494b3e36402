#pragma once

#include "data/BackgroundRead.h"
#include "data/ConnectionSettings.h"
#include "data/DatabaseError.h"
#include "data/Statement.h"

#include <QHash>
#include <QTableView>

#include <utility>

namespace bv {

class RecordListModel;
class RecordTable;

// The grid of a list window: one row per record, one column per field of the select, the record's ID in a
// column present but not visible. A fill reads the query on a worker thread with its own connection and
// hands the rows over in batches, so the window answers clicks however long the list is; the first screen
// of rows shows as soon as the engine has them.
//
// A fill started while another runs cancels the other: its remaining rows never arrive and the grid shows
// the new query alone. Until the first rows of a fill arrive the grid keeps showing the rows it had (a new
// sort order never blanks the list); a fill that finds nothing, or fails, leaves it empty. Edit and Delete
// during a fill act on the rows already shown.
//
// The choice of row goes when a fill starts; a row the user chooses while rows still arrive stays chosen.
// Column widths the user sets stay for the grid's life, through every fill whose column has the same header
// at the same place.
class RecordGrid : public QTableView {
    Q_OBJECT
public:
    explicit RecordGrid(QWidget* parent = nullptr);
    ~RecordGrid() override;

    // Clears items and headers, then fills from the statement. The column headed wideColumn (if any) gets
    // 2100 twips.
    void fill(const ConnectionSettings& settings, const Statement& statement, const QString& wideColumn = {});
    bool isFilling() const;
    void cancelFill();

    RecordListModel* records() const { return m_model; }
    int rowCount() const;
    int columnCount() const;
    // Row of the first selected item, or -1.
    int firstSelectedRow() const;
    void selectRow(int row);
    // Text of a cell: column 0 is the key, column k the k-th sub-item.
    QString text(int row, int column) const;
    // The record key of a row: the text of its hidden first column.
    QString key(int row) const { return text(row, 0); }
    QString headerText(int column) const;
    void removeItem(int row);

    // The list font's point size; rows follow its height. Sizes below 1 leave the font as it is.
    void setFontSize(int pointSize);

signals:
    // A click on a column header, with the header's 1-based position.
    void headerClicked(int position);
    void fillFinished(int rows);
    void fillFailed(const bv::DatabaseError& error);

private:
    void onBatch(RecordTable& batch);
    void onFillEnded();
    void onFillFailed(const DatabaseError& error);
    void dropRowsOfEarlierFill();
    void setColumnWidths();
    void rememberUserWidth(int column, int width);

    RecordListModel* m_model;
    BackgroundRead m_read;
    QString m_wideColumn;
    // Rows of the previous fill are still shown: the next batch replaces them.
    bool m_replacePending = false;
    // True while the grid sets its own widths or its model changes, so that only the user's drags are kept.
    bool m_settingWidths = false;
    // Widths the user set, by column position, with the header they were set for.
    QHash<int, std::pair<QString, int>> m_userWidths;
};

} // namespace bv
