/*
 * Deletes and recreates a folder, opens and closes one connection there so that the tables exist,
 * and returns the settings with which a benchmark can open that database again.
 */
#include "FreshDatabase.h"

#include "data/Connection.h"
#include "data/SqliteEngine.h"

#include <QDir>

namespace bv::bench {

ConnectionSettings freshDatabase(const QString& folder, const QString& password) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    ConnectionSettings settings;
    settings.target = folder;
    settings.password = password;
    settings.createIfMissing = true;
    Connection connection(settings);
    connection.open(); // creates the tables
    connection.close();
    SqliteEngine::clearPool();
    return settings;
}

} // namespace bv::bench
