#pragma once

#include "ImportSource.h"

#include "data/ConnectionSettings.h"

#include <QList>

#include <atomic>
#include <functional>

namespace bv::exchange {

// What an import does with a row that is the same customer as a stored one: leave the stored customer as it is,
// fill only its empty fields, or write the file's value into every field the file has a column for and a value
// in (an empty cell leaves the stored value).
//
// A row is the same customer as a stored one when first name, last name, phone 1 and e-mail 1 are equal as the
// unique index compares them and the row has a phone 1 or an e-mail 1. A row without either (a number in Mobile
// only, a company card, a name alone) tells no customer apart from another: it is the same only as a stored
// customer whose eighteen fields all hold exactly the row's values, and else is stored beside the others.
enum class DuplicateChoice { Skip, FillEmpty, Overwrite };

struct ImportRequest {
    QString path;
    SourceOptions source;
    QList<int> mapping; // a customer field or -1 per column of the file
    DuplicateChoice duplicates = DuplicateChoice::Skip;
};

struct ImportOutcome {
    bool cancelled = false;
    qint64 importId = 0;
    qint64 added = 0;
    qint64 updated = 0;   // stored customers with at least one field changed
    qint64 unchanged = 0; // rows that matched a stored customer and changed nothing
    qint64 problems = 0;  // rows not stored, as the plan lists them
    // Each row that matched a stored customer and changed nothing, named: its line and the stored customer.
    QStringList alreadyStored;
    // Each row whose values did not all find a field: its line and those values (mapRow, SourceRow::unplaced).
    QStringList unplaced;
    // The lists hold this many entries at most; the counts above, and unplacedRows, count them all.
    static constexpr qsizetype kListedRows = 100'000;
    qint64 unplacedRows = 0;
};

// Imports a file into the customers in short transactions (WriteTurns), so that other desktops' saves get in
// between; a failure or a cancel takes back what was stored, leaving the database as it was.
// Rows with a problem (problemOf) are passed over. What the import added and changed is recorded (ImportLog)
// for Undo Last Import. progress gets the bytes read and the file's size now and then; cancel is polled
// between rows. A database failure is thrown as DatabaseError; a file that cannot be read, as ImportError.
class Importer {
public:
    // The page cache of the import's connection on the file (ConnectionSettings::pageCacheMiB): the lookups and
    // inserts of a large file touch the unique index all over, and a cache smaller than the pages a turn
    // changes writes them out and reads them back, encrypting and decrypting each, before the turn commits.
    static constexpr int kPageCacheMiB = 32;

    static ImportOutcome run(const ConnectionSettings& settings, const ImportRequest& request,
                             const std::function<void(qint64, qint64)>& progress = {},
                             const std::atomic<bool>* cancel = nullptr);
};

class ImportError : public std::runtime_error {
public:
    explicit ImportError(const QString& reason)
        : std::runtime_error(reason.toStdString())
        , m_reason(reason) {}
    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};

} // namespace bv::exchange
