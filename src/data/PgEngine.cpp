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

PGconn* attempt(const QByteArray& address, const QByteArray* password) {
    std::vector<const char*> keys{"dbname", "client_encoding", "application_name", "connect_timeout"};
    std::vector<const char*> values{address.constData(), "UTF8", "Brelvane", "10"};
    if (password) {
        keys.push_back("password");
        values.push_back(password->constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    return PQconnectdbParams(keys.data(), values.data(), 1);
}

[[noreturn]] void failToConnect(PGconn* conn, const ConnectionSettings& settings) {
    const QString text = PgAddress::withoutSecrets(pg::serverMessage(PQerrorMessage(conn)), settings.target);
    const bool refusedPassword = text.contains(QLatin1String("password"));
    PQfinish(conn);
    DatabaseError error(
        refusedPassword ? Kind::AccessRefused : Kind::CannotOpen, 0,
        QStringLiteral("Cannot connect to the database server %1: %2").arg(PgAddress::display(settings.target), text));
    error.setCodeText(refusedPassword ? QStringLiteral("28P01") : QStringLiteral("08001"));
    throw error;
}

PGconn* connect(const ConnectionSettings& settings) {
    const QByteArray address = settings.target.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    PGconn* conn = attempt(address, nullptr);
    if (PQstatus(conn) != CONNECTION_OK && PQconnectionNeedsPassword(conn) && !password.isEmpty()) {
        PQfinish(conn);
        conn = attempt(address, &password);
    }
    if (PQstatus(conn) != CONNECTION_OK)
        failToConnect(conn, settings);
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

std::shared_ptr<EngineSession> PgEngine::open(const ConnectionSettings& settings) {
    // Sessions are pooled by address and password; the key holds a digest of the password, never the password.
    std::string key = settings.target.toStdString();
    key.push_back('\0');
    key += QCryptographicHash::hash(settings.password.toUtf8(), QCryptographicHash::Sha256).toHex().toStdString();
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

} // namespace bv
