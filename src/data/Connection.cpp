#include "Connection.h"

#include "DatabaseError.h"
#include "PgEngine.h"
#include "SqliteEngine.h"

namespace bv {

std::shared_ptr<EngineSession> openSession(const ConnectionSettings& settings) {
    if (PgEngine::handles(settings.folder))
        return PgEngine::open(settings);
    return SqliteEngine::open(settings);
}

void Connection::setUp(ConnectionSettings settings) {
    close();
    m_settings = std::move(settings);
}

void Connection::open() {
    if (!m_session)
        m_session = openSession(m_settings);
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
    auto cursor = session().query(statement, cancel);
    return Result(m_session, std::move(cursor));
}

qint64 Connection::execute(const Statement& statement) {
    return session().execute(statement);
}

qint64 Connection::lastInsertId() {
    return session().lastInsertId();
}

Connection::Transaction::Transaction(Connection& connection)
    : m_connection(connection) {
    m_connection.session().begin();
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
    m_connection.session().commit();
    m_done = true;
}

} // namespace bv
