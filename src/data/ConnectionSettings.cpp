/*
 * Works out which engine and file the settings mean, and holds the wait shared by all connections.
 */
#include "ConnectionSettings.h"

#include "PgAddress.h"

#include <QDir>

#include <atomic>

namespace bv {
namespace {
// In milliseconds, so 10 seconds by default; atomic because threads may read it while another sets
// it.
std::atomic<int> busyTimeoutMs{10000};
}

bool ConnectionSettings::isServer() const {
    return PgAddress::isServer(target);
}

QString ConnectionSettings::databasePath() const {
    const QString name = otherFileName.isEmpty() ? fileName() : otherFileName;
    if (target.isEmpty())
        return name;
    return QDir(target).filePath(name);
}

int ConnectionSettings::busyTimeout() {
    return busyTimeoutMs;
}

void ConnectionSettings::setBusyTimeout(int milliseconds) {
    busyTimeoutMs = milliseconds;
}

} // namespace bv
