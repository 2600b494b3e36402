#pragma once

#include "ConnectionSettings.h"
#include "Engine.h"

#include <memory>

namespace bv {

// The server engine: a PostgreSQL database named by a connection URI
// (postgresql://[user@]host[:port]/dbname) in place of the database folder, for offices that outgrow a file
// on a shared folder. The password comes from the URI or libpq's own password file; only where they give
// none, and the server asks for one, is the installation's database password sent. It is never written into
// the URI, the settings or a message.
//
// Sessions are pooled like the embedded engine's handles; the tables are created on an empty database.
class PgEngine {
public:
    static bool handles(const QString& target);
    static std::shared_ptr<EngineSession> open(const ConnectionSettings& settings);
    // The URI as it may be shown: without any password it holds.
    static QString displayTarget(const QString& target);
    static void clearPool();
};

} // namespace bv
