#include "Connection.h"

#include "DatabaseError.h"
#include "PgAddress.h"
#include "PgEngine.h"
#include "SqliteEngine.h"

#include <QDir>

namespace bv {

std::shared_ptr<EngineSession> openSession(const ConnectionSettings& settings) {
    if (settings.isServer())
        return PgEngine::open(settings);
    return SqliteEngine::open(settings);
}

void Connection::setUp(ConnectionSettings settings) {
    close();
    m_settings = std::move(settings);
}

QString Connection::place() const {
    if (m_settings.isServer())
        return QStringLiteral("the database server ") + PgAddress::display(m_settings.target);
    return QStringLiteral("the database file \"%1\"").arg(QDir::toNativeSeparators(m_settings.databasePath()));
}

template <class Call> auto Connection::placed(Call&& call) -> decltype(call()) {
    try {
        return call();
    } catch (const DatabaseError& error) {
        // The failures of opening already name the file, its folder or the server.
        const QString named =
            m_settings.isServer() ? PgAddress::display(m_settings.target) : QDir::toNativeSeparators(m_settings.target);
        if (!named.isEmpty() && error.description().contains(named))
            throw;
        throw error.placedAt(place());
    }
}

void Connection::open() {
    if (!m_session)
        m_session = placed([this] { return openSession(m_settings); });
}

void Connection::close() {
    m_session.reset();
}

EngineSession& Connection::session() {
    if (!m_session)
        throw DatabaseError(DatabaseError::Kind::General, 0, QStringLiteral("The connection is not open."));
    return *m_session;
}

Result Connection::query(const Statement& statement, const std::atomic<bool>* cancel) {
    auto cursor = placed([&] { return session().query(statement, cancel); });
    return Result(m_session, std::move(cursor));
}

qint64 Connection::execute(const Statement& statement) {
    return placed([&] { return session().execute(statement); });
}

qint64 Connection::lastInsertId() {
    return placed([this] { return session().lastInsertId(); });
}

Connection::Transaction::Transaction(Connection& connection)
    : m_connection(connection) {
    m_connection.placed([this] { m_connection.session().begin(); });
}

Connection::Transaction::~Transaction() {
    if (!m_done && m_connection.m_session) {
        try {
            m_connection.m_session->rollback();
        } catch (const DatabaseError&) {
            // The engine undoes an unfinished transaction itself when the session ends.
        }
    }
}

void Connection::Transaction::commit() {
    m_connection.placed([this] { m_connection.session().commit(); });
    m_done = true;
}

} // namespace bv
