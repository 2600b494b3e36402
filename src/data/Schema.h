#pragma once

#include "RecordKind.h"

#include <QStringList>

namespace bv {

class EngineSession;

// The three tables of a Brelvane database, with their columns in the order that the windows read them by
// position.
class Schema {
public:
    // Creates whatever of the tables and indexes is missing, inside the caller's transaction.
    static void create(EngineSession& session);
    // The statements that create the tables and their indexes, as every version of the program has them;
    // create() adds the quick-find index.
    static QStringList statements();

    // The quick-find index of the file engine: one trigram table per kind of record, the table of records
    // changed since it last caught up, kept by triggers, and the marker table that says the index holds every
    // record. New databases get it with the tables; an
    // older database gets the statements without the marker, is filled, and then gets the marker.
    static QStringList findIndexStatements();
    // The marker, holding the version of the searches' form (text::kSearchFoldingVersion) that the entries
    // were made in; an index of another version is made again.
    static QStringList findIndexReadyStatements();
    // The version of the searches' form of the file's index, from its marker (which must exist).
    static const char* findIndexFoldingQuery();
    // Fills the index of a kind for the records whose ID lies in [first, last].
    static QString findIndexFillStatement(RecordKind kind);
    // Brings the index of one kind up to date with the records its triggers noted as changed (table
    // FindPending) up to the ID bound to each statement: their new text in, the entries of deleted ones out,
    // the notes cleared. Run together in one transaction.
    static QStringList findIndexCatchUpStatements(RecordKind kind);
    // The text that the index holds for a record, as SQL over the record's table (alias r) and, for a note,
    // its customer (alias c): every searchable value, one per line, phone numbers also with digits only.
    // The search checks the same values, so whatever the index holds a search can find.
    static QStringList findValues(RecordKind kind);
    // The same values as the search checks them (brelvane_find), as SQL over the record (alias r) and, for a
    // note, its customer joined as c: the phone numbers last and as they are, the check taking their digits
    // itself, and the customer's name by the join, so that a checked note costs one look-up of its customer.
    struct FindCheck {
        QStringList values;
        int phones = 0;
    };
    static FindCheck findCheckValues(RecordKind kind);
    // The collation of every text column. The program's connections replace the engine's NOCASE, which
    // ignores the case of ASCII letters only, with one that ignores it for every letter, so that sorting and
    // the unique index treat "Müller" and "müller" alike. Keeping the engine's own name keeps the file readable
    // by SQLite tools; brelvane-admin reads it with the program's collation.
    static const char* collation() { return "NOCASE"; }
};

} // namespace bv
