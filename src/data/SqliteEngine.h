#pragma once

#include "ConnectionSettings.h"
#include "DatabaseError.h"
#include "Engine.h"

#include <memory>

struct sqlite3;

namespace bv {

// The embedded engine: SQLCipher, an encrypted SQLite, over one file per database.
//
// A file's key is derived from the password once per run (a deliberately slow derivation); every handle after
// that opens with the derived key. Opening still costs reading the schema, so closed sessions hand their file
// handle back to a small pool and the next open of the same file with the same password takes it again. A pooled
// handle holds no lock (the rollback journal takes locks only inside a transaction), and one whose file was
// removed or replaced in the meantime is thrown away instead of reused.
class SqliteEngine {
public:
    static std::shared_ptr<EngineSession> open(const ConnectionSettings& settings);

    // Closes every pooled handle (tests that replace files underneath use it, and the program at its end).
    static void clearPool();

    // What an engine result code means to the program.
    static DatabaseError::Kind errorKind(int extendedCode);

    // Wipes the keys derived from passwords in this run; the next open of each file derives its key again.
    static void forgetKeys();

    // Keys a bare engine handle on the file at `path` as the program's own connections are keyed: the file's
    // raw key (derived once per run) and the program's pinned file format.
    static void keyBareHandle(sqlite3* db, const QString& path, const QString& password);

    // Gives a bare engine handle the caseless collation and LIKE of the program's own connections (the
    // benchmarks compare the program with the engine's own limit on equal terms).
    static void registerCaselessText(sqlite3* db);

    // The open flags every handle of the program adds: no link is followed anywhere in a file's path, so a link
    // planted at the database's name (or at a side file's) cannot make the engine read or write another file.
    static int openFlags();
    // Gives a handle the program's wait for a file that another desktop holds (ConnectionSettings::busyTimeout).
    static void waitForBusyFiles(sqlite3* db);
    // The path to give the engine for a file: its folder with the links that the user's own path goes through
    // resolved (a configured folder may lie behind a link), and the file's own name as it stands.
    static QString openablePath(const QString& path);
    // What the user reads when a link stands at a database file's name.
    static QString linkDescription(const QString& path);
    // The engine's descriptor of the main file of an open handle; -1 when it has none.
    static int fileDescriptor(sqlite3* db);
};

} // namespace bv
