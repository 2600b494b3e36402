/*
 * Forwards both requests to SqliteEngine, which does the actual work.
 */
#include "DatabaseFiles.h"

#include "SqliteEngine.h"

namespace bv {

void releaseDatabaseFiles() {
    SqliteEngine::clearPool();
}

void forgetDatabaseKeys() {
    SqliteEngine::forgetKeys();
}

} // namespace bv
