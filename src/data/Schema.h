#pragma once

#include <QStringList>

namespace bv {

class EngineSession;

// The three tables of a Brelvane database, with their columns in the order that the windows read them by
// position.
class Schema {
public:
    // Creates whatever of the tables and indexes is missing, inside the caller's transaction.
    static void create(EngineSession& session);
    // The statements that create() runs, in order.
    static QStringList statements();
    // The collation of every text column. The program's connections replace the engine's NOCASE, which
    // ignores the case of ASCII letters only, with one that ignores it for every letter, so that sorting and
    // the unique index treat "Müller" and "müller" alike. Keeping the engine's own name keeps the file readable
    // by SQLite tools; brelvane-admin reads it with the program's collation.
    static const char* collation() { return "NOCASE"; }
};

} // namespace bv
