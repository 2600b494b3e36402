/*
 * Lists deleted records in a table and puts a chosen one back. Each refresh reads the records
 * anew, and the table's row numbers double as indexes into m_records, so the two must always
 * change together. A restore runs through WindowWork, then announces the affected kinds of record
 * and reads the list again.
 */
#include "RecentlyDeletedWindow.h"

#include "data/DatabaseError.h"
#include "data/DateText.h"
#include "kit/Prompt.h"
#include "kit/RecordChanges.h"
#include "kit/WindowWork.h"
#include "settings/Session.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace bv {
namespace {

// Any table name other than the two tested falls through to Lead, without an error.
RecordKind kindOf(const QString& table) {
    if (table == QLatin1String("ContactInfo"))
        return RecordKind::Customer;
    if (table == QLatin1String("LeadInfo"))
        return RecordKind::Note;
    return RecordKind::Lead;
}

} // namespace

RecentlyDeletedWindow::RecentlyDeletedWindow(QWidget* parent)
    : FormWindow(parent)
    , m_list(new QTableWidget(0, 4, this))
    , m_restore(new QPushButton(QStringLiteral("Restore"), this))
    , m_refresh(new QPushButton(QStringLiteral("Refresh"), this)) {
    setObjectName(QStringLiteral("RecentlyDeletedWindow"));
    setWindowTitle(QStringLiteral("Recently Deleted"));
    m_list->setObjectName(QStringLiteral("DeletedList"));
    m_restore->setObjectName(QStringLiteral("RestoreButton"));
    m_refresh->setObjectName(QStringLiteral("RefreshButton"));
    m_list->setHorizontalHeaderLabels(
        {QStringLiteral("Kind"), QStringLiteral("Record"), QStringLiteral("Deleted"), QStringLiteral("By")});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    // The record's summary takes the spare width; refresh() fits the kind and the date to their
    // contents.
    m_list->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_refresh);
    buttons->addWidget(m_restore);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    resize(720, 360);

    connect(m_restore, &QPushButton::clicked, this, &RecentlyDeletedWindow::restoreChosen);
    connect(m_refresh, &QPushButton::clicked, this, &RecentlyDeletedWindow::refresh);
    connect(m_list, &QTableWidget::cellDoubleClicked, this, &RecentlyDeletedWindow::restoreChosen);
}

void RecentlyDeletedWindow::load() {
    show();
    refresh();
}

// The rows go first and a failed read also clears m_records, so after an error the window is empty
// instead of offering records from an earlier read. The connection lives just for the try block
// and is gone before the table is filled.
void RecentlyDeletedWindow::refresh() {
    m_list->setRowCount(0);
    try {
        Connection connection(Session::instance().connectionSettings());
        m_records = DeletedRecords::list(connection);
    } catch (const DatabaseError& e) {
        m_records.clear();
        Prompt::failure(this, e.description());
        return;
    }
    m_list->setRowCount(int(m_records.size()));
    for (int row = 0; row < m_records.size(); ++row) {
        const DeletedRecord& d = m_records.at(row);
        const QStringList cells{DeletedRecords::kindName(d.table), DeletedRecords::summary(d),
                                DateText::general(d.deletedAt.toLocalTime()), d.deletedBy};
        for (int column = 0; column < cells.size(); ++column)
            m_list->setItem(row, column, new QTableWidgetItem(cells.at(column)));
    }
    m_list->resizeColumnToContents(0);
    m_list->resizeColumnToContents(2);
}

// Serves both the button and a double click, and works on the current row in either case.
void RecentlyDeletedWindow::restoreChosen() {
    const int row = m_list->currentRow();
    // A table can have a current cell with nothing selected, so the row number alone does not
    // prove that the user chose a record.
    if (row < 0 || row >= m_records.size() || m_list->selectedItems().isEmpty()) {
        Prompt::message(this, QStringLiteral("Choose the deleted record to restore."));
        return;
    }
    // The entry's number is copied out, so the work below does not depend on m_records or on the
    // row.
    const qint64 entry = m_records.at(row).entry;
    DeletedRecords::Outcome outcome;
    try {
        // The work hands its result back through outcome, captured by reference, besides the 1 or
        // 0 it returns. When save() gives false, the method ends without a message and leaves the
        // list as it is; a DatabaseError is reported below.
        if (!WindowWork::save(this, {m_restore, m_refresh}, Session::instance().connectionSettings(),
                              [&](Connection& connection) {
                                  outcome = DeletedRecords::restore(connection, entry);
                                  return qint64(outcome.restored ? 1 : 0);
                              }))
            return;
    } catch (const DatabaseError& e) {
        Prompt::failure(this, e.description());
        return;
    }
    // The work ran but the record was not restored: the reason is shown, and the list is read
    // again because it may no longer match the database.
    if (!outcome.restored) {
        Prompt::failure(this, outcome.message);
        refresh();
        return;
    }
    // One restore can name several tables, and each gets its own announcement. These come before
    // the closing message, as does the refresh, so the list has been read again by the time the
    // user sees it.
    for (const QString& table : std::as_const(outcome.tables))
        RecordChanges::instance().announce(kindOf(table));
    refresh();
    Prompt::message(this, outcome.message);
}

} // namespace bv
