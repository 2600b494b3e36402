#pragma once

#include "ConnectionSettings.h"
#include "Engine.h"

#include <memory>

namespace bv {

// The server engine: a PostgreSQL database named by a connection address (see PgAddress) in place of the
// database folder, for offices that outgrow a file on a shared folder. Connections are encrypted (sslmode
// require) unless the address names another sslmode. The password comes from the address or libpq's own
// password file; only where they give none, and the server asks for one, is the server's own password from the
// keychain sent (ConnectionSettings::serverPassword). The database file's key is never sent; no password is
// written into the address, the settings or a message.
//
// Sessions are pooled like the embedded engine's handles; the tables are created on an empty database.
class PgEngine {
public:
    static std::shared_ptr<EngineSession> open(const ConnectionSettings& settings);
    // Closes every pooled connection (the program at its end, and tests that restart the server).
    static void clearPool();
    // How many cancel requests the program has sent to servers in this run (tests count them).
    static int cancelRequestsSent();
};

} // namespace bv
