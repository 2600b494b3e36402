#pragma once

#include "data/ConnectionSettings.h"

#include <QStringList>

namespace bv {
class Connection;
}

namespace bv::exchange {

struct UndoOutcome {
    enum class State { Undone, NothingToUndo, AlreadyUndone };
    State state = State::NothingToUndo;
    QString fileName;        // the file of the import undone
    qint64 removed = 0;      // customers removed
    qint64 removedNotes = 0; // notes removed (an import from the earlier program's file adds them)
    qint64 removedLeads = 0; // quick leads removed (the same)
    qint64 restored = 0;     // fields given back their value from before the import
    QStringList left;        // what was left, because it was changed since the import, one line each
};

// The last import as its record tells it, for the question before an undo.
struct ImportRecord {
    bool exists = false;
    QString fileName;
    QString started; // stored date and time
    qint64 added = 0;
    qint64 updated = 0;
    bool undone = false;
};
ImportRecord lastImport(const ConnectionSettings& settings);

// Undoes the last import, in one transaction: removes the notes and quick leads it added, then the customers it
// added and gives the fields it changed
// their values from before, except what somebody changed since. A note or lead it added is left when it was
// changed since; a customer it added is left when its fields
// are no longer as the import left them or when notes were attached to it since; a field it changed is left
// when its value is no longer the import's. Throws DatabaseError.
UndoOutcome undoLastImport(const ConnectionSettings& settings);

// Undoes the import with this ID as undoLastImport does, inside the caller's transaction.
UndoOutcome undoImport(Connection& connection, qint64 importId);

} // namespace bv::exchange
