#pragma once

#include <QString>

namespace bv {

// What a window's connection is set up with when the window loads; later changes of the shared database
// folder or of the password reach a window only when it is opened again.
struct ConnectionSettings {
    // Where the database is: the folder that holds the database file, or a PostgreSQL server's address
    // (postgresql://…) for offices that keep their records on a server.
    QString target;
    // The key of the database file (DBPassword). It is never sent to a server.
    QString password;
    // The server's own password, from the keychain's entry for that server (see PgAddress::passwordEntry); sent
    // only where the address and ~/.pgpass give none and the server asks for one.
    QString serverPassword;
    // The database may be created when it is missing: only the user's data folder, used while no folder is
    // configured, gets a new empty database (and is itself made when missing); a configured folder never does.
    bool createIfMissing = false;
    // The connection only reads: its statements are refused where they would write to the database, change its
    // settings or its file, or reach other files (brelvane-admin's queries). A session on the file opens the
    // file as any other first, so that it is in the state the program keeps it in, then a read-only handle of
    // its own; a session on the server runs in a read-only transaction.
    bool readOnly = false;
    // The database file's name in the target folder where it is not the program's own (brelvane-admin over a
    // copy of the database); empty for fileName().
    QString otherFileName;
    // The pages of the file a connection keeps decrypted between its statements and, as long as the file does not
    // change, between the connections that take the same handle in turn; 0 for the engine's own 2 MiB. A search
    // that runs again as the user types (the quick find) reads the same records each time, and reading a page
    // anew means decrypting and authenticating it. The server ignores it.
    int pageCacheMiB = 0;

    bool isServer() const;
    // The database file in the target folder.
    QString databasePath() const;
    static QString fileName() { return QStringLiteral("Brelvanedb.mdb"); }

    // How long a statement waits for a record or a file that another desktop holds before it gives up; the
    // same for every connection of the program, on either engine.
    static int busyTimeout();
    static void setBusyTimeout(int milliseconds);
};

} // namespace bv
