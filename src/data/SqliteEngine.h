#pragma once

#include "ConnectionSettings.h"
#include "Engine.h"

#include <memory>

struct sqlite3;

namespace bv {

// The embedded engine: SQLCipher, an encrypted SQLite, over one file per database.
//
// Opening a file costs a key derivation that is deliberately slow, so closed sessions hand their file handle
// back to a small pool and the next open of the same file with the same password takes it again. A pooled
// handle holds no lock (the rollback journal takes locks only inside a transaction), and one whose file was
// removed or replaced in the meantime is thrown away instead of reused.
class SqliteEngine {
public:
    static std::shared_ptr<EngineSession> open(const ConnectionSettings& settings);

    // How long a statement waits for a file that another user has locked before it fails.
    static void setBusyTimeout(int milliseconds);
    static int busyTimeout();

    // Closes every pooled handle (tests that replace files underneath use it, and the program at its end).
    static void clearPool();

    // Gives a bare engine handle the caseless collation and LIKE of the program's own connections (the
    // benchmarks compare the program with the engine's own limit on equal terms).
    static void registerCaselessText(sqlite3* db);
};

} // namespace bv
