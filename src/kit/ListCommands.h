#pragma once

#include "data/Statement.h"
#include "kit/RecordChanges.h"

#include <QString>

class QWidget;

namespace bv {

class FormWindow;
class RecordGrid;
struct ConnectionSettings;

// Commands that every list window shares.
namespace ListCommands {

// The row of the first selected item, or -1 after showing the message (Edit's "You should select the recored
// you want to modify before clicking edit", and so on).
int chosenRow(QWidget* window, const RecordGrid* grid, const QString& messageWhenNone);

// Delete of the first selected item: asks "Are you sure you want to Delete this Lead?", runs the statement
// made for the row's key, and removes the row from the grid only when the delete
// succeeded; a failure shows its description and leaves the row. The statement runs as a save does
// (RecordDelete), with the command disabled meanwhile. True when a record was deleted.
bool deleteChosen(FormWindow* window, QWidget* command, RecordGrid* grid, const ConnectionSettings& settings,
                  Statement (*deleteRecord)(qint64 id));

// Shows every failed fill of the grid to the user.
void reportFillFailures(QWidget* window, RecordGrid* grid);

// The record key of a grid row as a 64-bit ID; 0 when the text is no number.
qint64 keyToId(const QString& key);

// Gives the grid the context menu whose "Export..." writes the rows it shows (GridExport).
void attachExport(RecordGrid* grid, RecordKind kind);

} // namespace ListCommands

// Texts shared by several windows.
namespace Messages {
inline QString selectToDelete() {
    return QStringLiteral("Please select the lead you would like to delete?");
}
inline QString confirmDelete() {
    return QStringLiteral("Are you sure you want to Delete this Lead?");
}
inline QString selectToEdit() {
    return QStringLiteral("You should select the recored you want to modify before clicking edit");
}
inline QString selectToModify() {
    return QStringLiteral("A record must be selected to modified");
}
inline QString complete() {
    return QStringLiteral("Complete");
}
// An update that found its row no more: the record was deleted meanwhile, perhaps on another desktop. The
// message names the editor's own caption of the option that adds a record ("New", or "Add " in the note
// editor).
inline QString recordNoLongerExists(const QString& addModeCaption) {
    return QStringLiteral("This record no longer exists; it may have been deleted on another desktop. "
                          "Nothing was saved and your changes are still in the boxes: choose \"") +
           addModeCaption.trimmed() + QStringLiteral("\" to add them as a new record.");
}
} // namespace Messages

} // namespace bv
