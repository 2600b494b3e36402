#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

struct sqlite3;
struct pg_conn;

namespace bv {

class EngineSession;

// The table of deleted records. Every customer, note and lead that is deleted is kept there for a while with
// its table, its key, every column as a JSON object, the time (UTC) and the desktop user who deleted it, so that
// it can be restored with its original ID. Triggers keep them, so that the delete and the keeping are one
// transaction. On the server they are in the database and keep every delete, whoever makes it. On a file each
// handle of the program makes them on itself when it opens the file (temporary triggers, gone with the handle):
// a file is shared with desktops of earlier versions and with the engine's tools, which have none of the
// program's functions, and their deletes must go through. Those deletes are not kept.
//
// `Batch` names the transaction that deleted the record, so that a customer deleted together with its notes is
// restored together with them.
class DeletedRecordsSchema {
public:
    // Deleted records older than this are removed when a database is opened.
    static constexpr int keptDays = 30;
    // The tables whose deletes are kept, in the order of their kinds (customers, notes, leads).
    static QStringList keptTables();

    // File engine: the SQL functions the triggers call, brelvane_user() (the desktop user) and
    // brelvane_batch() (the same text for every call inside one transaction of the handle, another one after
    // each commit or rollback). The triggers that a handle makes on itself call them.
    static void registerFunctions(sqlite3* db);
    // File engine: creates the table where missing, inside the caller's transaction.
    static void create(EngineSession& session);
    // File engine, at each open of a handle: an older database gets the table, deleted records past their time
    // are removed, and the handle makes its own triggers that keep its deletes.
    // A handle that can write and cannot keep its deletes (the table cannot be made now, the triggers cannot be
    // made) is not used: the failure is thrown. A handle on a read-only file, which cannot delete, may go without.
    static void prepareFile(EngineSession& session, bool writable);

    // Server engine, at each new server session: names the desktop user for the session, gives an older
    // database the table and its triggers, removes deleted records past their time. Failures are passed over
    // as on the file.
    static void prepareServer(pg_conn* conn);

    // The desktop user recorded with each delete: the user logged in, unless a test sets another.
    static QString desktopUser();
    static void setDesktopUser(const QString& name);

    // The time of a delete as the table stores it, and the first time that is still kept now.
    static QString storedTime(const QDateTime& time);
    static QString oldestKept();
};

} // namespace bv
