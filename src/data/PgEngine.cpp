#include "PgEngine.h"

#include "DatabaseError.h"
#include "DeletedRecordsSchema.h"
#include "IdlePool.h"
#include "PgAddress.h"
#include "PgSchema.h"
#include "PgSession.h"

#include <QCryptographicHash>

#include <libpq-fe.h>

namespace bv {
namespace {

using Kind = DatabaseError::Kind;

IdlePool<PGconn*>& pool() {
    static IdlePool<PGconn*> p([](PGconn*& conn) { PQfinish(conn); });
    return p;
}

// Values before "dbname" are defaults that the address's own parameters replace: the connection is encrypted
// unless the address says otherwise. libpq's own default (prefer) goes on unencrypted with a server that
// refuses TLS, and then sends the password in the clear where that server asks for it so.
PGconn* attempt(const QByteArray& address, const QByteArray* password) {
    std::vector<const char*> keys{"sslmode", "dbname", "client_encoding", "application_name", "connect_timeout"};
    std::vector<const char*> values{"require", address.constData(), "UTF8", "Brelvane", "10"};
    if (password) {
        keys.push_back("password");
        values.push_back(password->constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    return PQconnectdbParams(keys.data(), values.data(), 1);
}

QString connectFailure(const QString& where, const QString& libpqText, bool passwordMissing) {
    if (libpqText.contains(QLatin1String("server does not support SSL")))
        return QStringLiteral("Cannot connect to the database server %1: the server does not offer an encrypted "
                              "connection (TLS), so nothing was sent to it, no password either. Ask its "
                              "administrator to turn TLS on (ssl = on in postgresql.conf).")
            .arg(where);
    if (passwordMissing)
        return QStringLiteral("Cannot connect to the database server %1: the server asks for a password, and none "
                              "is set for it on this desktop. Put the server's password in ~/.pgpass, or type the "
                              "address with the password in \"Network\" once, so that the desktop's keychain "
                              "keeps it.")
            .arg(where);
    return QStringLiteral("Cannot connect to the database server %1: %2").arg(where, libpqText);
}

[[noreturn]] void failToConnect(PGconn* conn, const ConnectionSettings& settings) {
    const QString text = PgAddress::withoutSecrets(pg::serverMessage(PQerrorMessage(conn)), settings.target);
    const bool passwordMissing = PQconnectionNeedsPassword(conn);
    const bool refusedPassword = passwordMissing || text.contains(QLatin1String("password"));
    PQfinish(conn);
    DatabaseError error(refusedPassword ? Kind::AccessRefused : Kind::CannotOpen, 0,
                        connectFailure(PgAddress::display(settings.target), text, passwordMissing));
    error.setCodeText(refusedPassword ? QStringLiteral("28P01") : QStringLiteral("08001"));
    throw error;
}

PGconn* connect(const ConnectionSettings& settings) {
    PGconn* conn = pg::connectToServer(settings);
    try {
        pg::run(conn, QStringLiteral("SET lock_timeout = %1").arg(ConnectionSettings::busyTimeout()));
        PgSchema::createInEmptyDatabase(conn, PgAddress::display(settings.target));
        PgSchema::prepareSearchForm(conn);
        DeletedRecordsSchema::prepareServer(conn);
    } catch (...) {
        PQfinish(conn);
        throw;
    }
    return conn;
}

// A pooled connection whose server went away is dropped; an empty query proves the line.
bool stillServes(PGconn* conn) {
    PGresult* r = PQexec(conn, "");
    const bool alive = r && PQresultStatus(r) == PGRES_EMPTY_QUERY;
    PQclear(r);
    return alive;
}

} // namespace

// The password comes from the address or ~/.pgpass (libpq reads both); only where they give none and the server
// asks for one is the server's own password from the keychain sent. The database file's key never is.
PGconn* pg::connectToServer(const ConnectionSettings& settings) {
    const QByteArray address = settings.target.toUtf8();
    const QByteArray password = settings.serverPassword.toUtf8();
    PGconn* conn = attempt(address, nullptr);
    if (PQstatus(conn) != CONNECTION_OK && PQconnectionNeedsPassword(conn) && !password.isEmpty()) {
        PQfinish(conn);
        conn = attempt(address, &password);
    }
    if (PQstatus(conn) != CONNECTION_OK)
        failToConnect(conn, settings);
    return conn;
}

std::shared_ptr<EngineSession> PgEngine::open(const ConnectionSettings& settings) {
    if (settings.readOnly) {
        // A session that only reads has a connection of its own, never pooled, inside one read-only transaction
        // from its start to its end: nothing its statements set reaches another session.
        PGconn* conn = connect(settings);
        try {
            pg::run(conn, QStringLiteral("BEGIN READ ONLY"));
        } catch (...) {
            PQfinish(conn);
            throw;
        }
        return std::make_shared<pg::PgSession>(std::string(), conn, pool(), pg::PgSession::Reading::Only);
    }
    // Sessions are pooled by address and password; the key holds a digest of the password, never the password.
    std::string key = settings.target.toStdString();
    key.push_back('\0');
    key += QCryptographicHash::hash(settings.serverPassword.toUtf8(), QCryptographicHash::Sha256).toHex().toStdString();
    while (const std::optional<PGconn*> taken = pool().take(key)) {
        if (stillServes(*taken))
            return std::make_shared<pg::PgSession>(std::move(key), *taken, pool());
        PQfinish(*taken);
    }
    return std::make_shared<pg::PgSession>(std::move(key), connect(settings), pool());
}

void PgEngine::clearPool() {
    pool().clear();
}

int PgEngine::cancelRequestsSent() {
    return pg::cancelRequestsSent();
}

} // namespace bv
