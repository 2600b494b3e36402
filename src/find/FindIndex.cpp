/*
 * Hands every index operation to the FindEngine of the given connection and returns its answer
 * unchanged; no state is kept here.
 */
#include "FindIndex.h"

#include "data/FindEngine.h"

namespace bv {

QStringList FindIndex::check(Connection& connection) {
    return FindEngine::of(connection)->check();
}

bool FindIndex::isReady(Connection& connection) {
    return FindEngine::of(connection)->isReady();
}

bool FindIndex::needsBuilding(Connection& connection) {
    return FindEngine::of(connection)->needsBuilding();
}

qint64 FindIndex::pendingCount(Connection& connection) {
    return FindEngine::of(connection)->pendingCount();
}

void FindIndex::catchUp(Connection& connection) {
    FindEngine::of(connection)->catchUp();
}

// Blocks the calling thread until the engine returns, so FindIndexBuild calls it from its worker.
void FindIndex::build(Connection& connection, const std::function<void(int)>& progress,
                      const std::atomic<bool>& cancel) {
    FindEngine::of(connection)->build(progress, cancel);
}

} // namespace bv
