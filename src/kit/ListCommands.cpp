#include "ListCommands.h"

#include "FormWindow.h"
#include "Prompt.h"
#include "RecordDelete.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "kit/RecordGrid.h"

namespace bv::ListCommands {

int chosenRow(QWidget* window, const RecordGrid* grid, const QString& messageWhenNone) {
    const int row = grid->firstSelectedRow();
    if (row < 0)
        Prompt::message(window, messageWhenNone);
    return row;
}

bool deleteChosen(FormWindow* window, QWidget* command, RecordGrid* grid, const ConnectionSettings& settings,
                  Statement (*deleteRecord)(qint64 id)) {
    const int row = grid->firstSelectedRow();
    const QString key = row >= 0 ? grid->key(row) : QString();
    const Statement statement = deleteRecord(keyToId(key));
    if (!RecordDelete::run(window, settings,
                           {row >= 0,
                            Messages::selectToDelete(),
                            Messages::confirmDelete(),
                            {command},
                            [statement](Connection& connection) { return connection.execute(statement); }}))
        return false;
    // Only the chosen row leaves, even where a customer stands on several rows (one per note). The grid may
    // have changed while the question was open (a fill going on): then the row is found by its key.
    if (row < grid->rowCount() && grid->key(row) == key) {
        grid->removeItem(row);
        return true;
    }
    for (int r = 0; r < grid->rowCount(); ++r) {
        if (grid->key(r) == key) {
            grid->removeItem(r);
            break;
        }
    }
    return true;
}

void reportFillFailures(QWidget* window, RecordGrid* grid) {
    QObject::connect(grid, &RecordGrid::fillFailed, window,
                     [window](const DatabaseError& error) { Prompt::failure(window, error.description()); });
}

qint64 keyToId(const QString& key) {
    bool ok = false;
    const qint64 id = key.trimmed().toLongLong(&ok);
    return ok ? id : 0;
}

} // namespace bv::ListCommands
