/*
 * Shows the backups of the current database in a table and restores or deletes the one chosen.
 * refresh() reads them on a worker thread through SafetyWork into m_backups and fills the table in
 * the same order, so a table row is also an index into m_backups; chosen() relies on that. The
 * names of the files last shown are kept in m_shownNames, and changeEvent() compares them with the
 * folder to decide whether to read again. The static restoreWithConfirmation() uses no member, so
 * other code can restore without this window being open.
 */
#include "RestoreBackupWindow.h"

#include "app/SafetyWork.h"
#include "data/DatabaseError.h"
#include "data/DateText.h"
#include "kit/Prompt.h"
#include "kit/RecordChanges.h"
#include "settings/Session.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace bv {

RestoreBackupWindow::RestoreBackupWindow(QWidget* parent)
    : FormWindow(parent)
    , m_list(new QTableWidget(0, 6, this))
    , m_restore(new QPushButton(QStringLiteral("Restore"), this))
    , m_delete(new QPushButton(QStringLiteral("Delete"), this)) {
    setObjectName(QStringLiteral("RestoreBackupWindow"));
    setWindowTitle(QStringLiteral("Restore from Backup"));
    m_list->setObjectName(QStringLiteral("BackupList"));
    m_restore->setObjectName(QStringLiteral("RestoreBackupButton"));
    m_delete->setObjectName(QStringLiteral("DeleteBackupButton"));
    m_list->setHorizontalHeaderLabels({QStringLiteral("Taken"), QStringLiteral("Customers"), QStringLiteral("Notes"),
                                       QStringLiteral("Leads"), QStringLiteral("State"), QStringLiteral("Kind")});
    // Selecting single, whole rows lets chosen() treat the current row as the user's choice.
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setStretchLastSection(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_delete);
    buttons->addStretch();
    buttons->addWidget(m_restore);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    resize(640, 320);
    connect(m_restore, &QPushButton::clicked, this, &RestoreBackupWindow::restoreChosen);
    connect(m_delete, &QPushButton::clicked, this, &RestoreBackupWindow::deleteChosen);
}

// Lists names only and opens no backup, which keeps the check on activation cheap. The fixed order
// by name makes two readings of an unchanged folder compare equal; a file replaced under the same
// name does not count as a change.
QStringList RestoreBackupWindow::namesInFolder() const {
    const ConnectionSettings settings = Session::instance().connectionSettings();
    return QDir(Backups::folderOf(settings))
        .entryList({QStringLiteral("*.mdb"), QStringLiteral("*.dump")}, QDir::Files, QDir::Name);
}

void RestoreBackupWindow::changeEvent(QEvent* event) {
    FormWindow::changeEvent(event);
    // ActivationChange also arrives when the window loses activation, hence the test for
    // isActiveWindow(). The comparison comes last, so the folder is read only when the window has
    // really come to the front.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && namesInFolder() != m_shownNames)
        refresh();
}

// The window is shown before the reading starts, so it is already visible while refresh() waits
// for the worker thread, and a failure message has a visible window behind it.
void RestoreBackupWindow::load() {
    show();
    refresh();
}

void RestoreBackupWindow::refresh() {
    const ConnectionSettings settings = Session::instance().connectionSettings();
    QList<BackupInfo> backups;
    try {
        SafetyWork::run(this, [&] { backups = Backups::list(settings); });
    } catch (const DatabaseError& e) {
        Prompt::failure(this, e.description());
    }
    // Assigned only after the work has ended: the worker fills the local list, and the member that
    // chosen() points into changes on the window's thread alone. After a failed reading the local
    // list is empty, and so is the table.
    m_backups = backups;
    // Recorded after a failed reading too, so a later activation with the same files in the folder
    // does not start another one.
    m_shownNames = namesInFolder();
    m_list->setRowCount(int(m_backups.size()));
    for (int row = 0; row < m_backups.size(); ++row) {
        const BackupInfo& b = m_backups.at(row);
        // The cells follow the order of the header labels. A damaged backup gets empty counts
        // instead of numbers that might be taken for real ones, and its problem stands in the
        // State column.
        const QStringList cells{DateText::general(b.taken),
                                b.good ? QString::number(b.customers) : QString(),
                                b.good ? QString::number(b.notes) : QString(),
                                b.good ? QString::number(b.leads) : QString(),
                                b.good ? QStringLiteral("good") : QStringLiteral("damaged: ") + b.problem,
                                Backups::kindText(b)};
        for (int column = 0; column < cells.size(); ++column)
            m_list->setItem(row, column, new QTableWidgetItem(cells.at(column)));
    }
    m_list->resizeColumnsToContents();
}

// The pointer leads into m_backups and holds only until the next refresh() replaces that list. The
// selection is tested as well because a table can keep a current row while nothing is selected.
const BackupInfo* RestoreBackupWindow::chosen() {
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_backups.size() || m_list->selectedItems().isEmpty())
        return nullptr;
    return &m_backups.at(row);
}

void RestoreBackupWindow::deleteChosen() {
    const BackupInfo* b = chosen();
    if (!b) {
        Prompt::message(this, QStringLiteral("Choose the backup to delete."));
        return;
    }
    if (!Prompt::question(this, QStringLiteral("Delete the %1 of %2? It cannot be brought back.")
                                    .arg(Backups::kindText(*b), DateText::general(b->taken))))
        return;
    try {
        Backups::remove(Session::instance().connectionSettings(), *b);
    } catch (const DatabaseError& e) {
        Prompt::failure(this, e.description());
    }
    // Runs after a failed removal too, so the table shows what the folder holds now.
    refresh();
}

void RestoreBackupWindow::restoreChosen() {
    const BackupInfo* chosenBackup = chosen();
    if (!chosenBackup) {
        Prompt::message(this, QStringLiteral("Choose the backup to restore."));
        return;
    }
    // A copy, because the question and the restore let events through, and an activation in
    // between can call refresh() and replace the list that chosenBackup points into.
    const BackupInfo b = *chosenBackup;
    if (!QFileInfo::exists(b.path)) {
        Prompt::failure(this, QStringLiteral("That backup is no longer there: another desktop removed it meanwhile. "
                                             "The list is read again."));
        refresh();
        return;
    }
    // A completed restore has added the database's former state to the backups, so the list is
    // read again. After a refusal or a failure the table stays as it is.
    if (restoreWithConfirmation(this, b,
                                QStringLiteral("Restore the backup of %1? The records now in the database are "
                                               "replaced by the backup's, for every desktop; the database as it is "
                                               "now is kept among the backups first.")
                                    .arg(Backups::describe(b))))
        refresh();
}

bool RestoreBackupWindow::restoreWithConfirmation(QWidget* owner, const BackupInfo& backup, const QString& question,
                                                  const QString& details) {
    if (!Prompt::question(owner, question, details))
        return false;
    const ConnectionSettings settings = Session::instance().connectionSettings();
    Backups::RestoreOutcome outcome;
    try {
        // False means that the work did not run to its end for this owner; SafetyWork has already
        // told a refusal, so no second message follows.
        if (!SafetyWork::run(owner, [&] { outcome = Backups::restore(settings, backup.path); }))
            return false;
    } catch (const DatabaseError& e) {
        Prompt::failure(owner, e.description());
        return false;
    }
    // A restore can also end without an exception and still not have replaced the records; the
    // outcome then carries the explanation.
    if (!outcome.restored) {
        Prompt::failure(owner, outcome.message);
        return false;
    }
    // Announced only after a successful restore, for the three record kinds, since the restore
    // replaces the records of them all. It comes before the message so that listeners hear of the
    // change without waiting for the user to close it.
    for (RecordKind kind : {RecordKind::Customer, RecordKind::Note, RecordKind::Lead})
        RecordChanges::instance().announce(kind);
    Prompt::message(owner, outcome.message);
    return true;
}

} // namespace bv
