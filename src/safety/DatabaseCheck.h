#pragma once

#include "data/Connection.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace bv {

// "Check Database": the engine's own checks of the whole database, told in plain words.
struct CheckReport {
    bool sound = false;
    bool readable = true; // false: the database could not be opened or read at all
    bool openable = true; // false: the file could not even be opened (missing, no access, a link in its place);
                          // a backup would not help there
    QString text;         // what the user reads
    QStringList faults;   // what the checks found, in the engine's words
    // What the check of the quick-find index found. The records are not touched by it: quick find may miss
    // records or find them slowly until the index is built again.
    QStringList findIndexFaults;
};

class DatabaseCheck {
public:
    // The file engine: the integrity check (with the program's collation, which the unique index is sorted
    // by) and the cipher's integrity check of every page.
    static CheckReport checkFile(const QString& databasePath, const QString& password);
    // The server engine: amcheck's check of every index of the program's tables against their rows where the
    // extension is there, and a read of every row of the tables.
    static CheckReport checkServer(Connection& connection);
    // The check of the quick-find index on an open connection: the faults it found (FindIndex::check).
    using FindIndexCheck = std::function<QStringList(Connection&)>;
    // Adds the check of the quick-find index to a report whose records were found sound.
    static void addFindIndexCheck(CheckReport& report, Connection& connection, const FindIndexCheck& check);
};

} // namespace bv
