/*
 * Runs the program's database calls on the engine that the settings choose and tells where a
 * failure happened. open() gets a session from openSession(); queries, writes and the start and
 * commit of a transaction then reach it through session(), which throws while nothing is open.
 * Those calls run inside placed(), which adds the database's place to a DatabaseError that lacks
 * it. Results and the connection share ownership of the session.
 */
#include "Connection.h"

#include "DatabaseError.h"
#include "PgAddress.h"
#include "PgEngine.h"
#include "SqliteEngine.h"

#include <QDir>
#include <QStringList>

#include <optional>
#include <string>

namespace bv {
namespace {

// The rows of a cursor, read to their end when it is made.
class ReadCursor final : public Cursor {
public:
    // Names and kinds are copied as well as rows, since the source cursor is destroyed once
    // construction is over and nothing may refer to it afterwards.
    explicit ReadCursor(std::unique_ptr<Cursor> source) {
        const int n = source->fieldCount();
        for (int i = 0; i < n; ++i) {
            m_names.append(source->fieldName(i));
            m_kinds.push_back(source->fieldKind(i));
        }
        while (source->next()) {
            std::vector<std::optional<std::string>>& row = m_rows.emplace_back();
            // An absent value stands for a database null, which keeps it distinct from empty text.
            for (int i = 0; i < n; ++i)
                row.push_back(source->isNull(i) ? std::nullopt : std::optional<std::string>(source->text(i)));
        }
    }
    // The row starts at -1, so the first call moves to row 0; with no rows, 0 < 0 is false at
    // once.
    bool next() override { return ++m_row < qsizetype(m_rows.size()); }
    int fieldCount() const override { return int(m_kinds.size()); }
    QString fieldName(int i) const override { return m_names.at(i); }
    FieldKind fieldKind(int i) const override { return m_kinds.at(size_t(i)); }
    bool isNull(int i) const override { return !m_rows.at(size_t(m_row)).at(size_t(i)).has_value(); }
    std::string_view text(int i) const override {
        const auto& value = m_rows.at(size_t(m_row)).at(size_t(i));
        return value ? std::string_view(*value) : std::string_view();
    }

private:
    QStringList m_names;
    std::vector<FieldKind> m_kinds;
    std::vector<std::vector<std::optional<std::string>>> m_rows;
    qsizetype m_row = -1;
};

} // namespace

std::shared_ptr<EngineSession> openSession(const ConnectionSettings& settings) {
    if (settings.isServer())
        return PgEngine::open(settings);
    return SqliteEngine::open(settings);
}

void Connection::setUp(ConnectionSettings settings) {
    // A session opened with the earlier settings must not serve the new ones; the next open() uses
    // these.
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
        // contains() finds an empty string in every text, so without the first test an empty
        // target would let each failure through without its place.
        if (!named.isEmpty() && error.description().contains(named))
            throw;
        throw error.placedAt(place());
    }
}

void Connection::open() {
    // An open connection keeps its session; when opening throws, nothing is assigned and the
    // connection stays closed.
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

std::vector<Result> Connection::queryAll(const std::vector<Statement>& statements) {
    auto cursors = placed([&] { return session().queryAll(statements); });
    std::vector<Result> results;
    results.reserve(cursors.size());
    for (auto& cursor : cursors)
        results.emplace_back(m_session, std::move(cursor));
    return results;
}

std::vector<std::unique_ptr<Cursor>> EngineSession::queryAll(const std::vector<Statement>& statements) {
    // One after the other: each cursor reads its whole result before the next statement runs.
    std::vector<std::unique_ptr<Cursor>> cursors;
    cursors.reserve(statements.size());
    // A statement that throws ends the loop and discards the cursors already filled, so the caller
    // gets every result or none.
    for (const Statement& statement : statements)
        cursors.push_back(std::make_unique<ReadCursor>(query(statement, nullptr)));
    return cursors;
}

qint64 Connection::execute(const Statement& statement) {
    return placed([&] { return session().execute(statement); });
}

qint64 Connection::lastInsertId() {
    return placed([this] { return session().lastInsertId(); });
}

Connection::Transaction::Transaction(Connection& connection)
    : m_connection(connection) {
    // When begin() throws, the object was never constructed, so its destructor does not run and no
    // rollback follows.
    m_connection.placed([this] { m_connection.session().begin(); });
}

Connection::Transaction::~Transaction() {
    // The connection may have been closed first; session() would throw then, and an exception must
    // not leave a destructor.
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
    // Reached only when commit() returned; after a failed commit the flag stays false and the
    // destructor rolls back.
    m_done = true;
}

} // namespace bv
