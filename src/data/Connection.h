#pragma once

#include "ConnectionSettings.h"
#include "Result.h"
#include "Statement.h"

#include <atomic>
#include <memory>

namespace bv {

// A window's connection to the database. It is set up once, when the window loads, and open only around each
// operation; between operations it holds no lock on the file. Every failure raises DatabaseError with the
// engine's description, completed with the database's place where the engine's words do not name it.
class Connection {
public:
    Connection() = default;
    explicit Connection(ConnectionSettings settings)
        : m_settings(std::move(settings)) {}

    void setUp(ConnectionSettings settings);
    const ConnectionSettings& settings() const { return m_settings; }

    void open();
    void close();
    // 0 while closed, 1 while open.
    int state() const { return m_session ? 1 : 0; }
    bool isOpen() const { return m_session != nullptr; }

    // Runs a select; the result is positioned on its first row. The result keeps the session alive, so it may
    // be read after close().
    Result query(const Statement& statement, const std::atomic<bool>* cancel = nullptr);
    // Runs the statements in their order, as one exchange with a server (EngineSession::queryAll); the results
    // in the same order.
    std::vector<Result> queryAll(const std::vector<Statement>& statements);
    // Runs an insert, update or delete; returns the number of rows it changed.
    qint64 execute(const Statement& statement);
    qint64 lastInsertId();

    // Statements that must succeed or fail together: commit() makes them stay, destruction without it undoes
    // them.
    class Transaction {
    public:
        explicit Transaction(Connection& connection);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit();

    private:
        Connection& m_connection;
        bool m_done = false;
    };

    // Opens the connection for the lifetime of the scope and closes it at the end, also on failure.
    class Scope {
    public:
        explicit Scope(Connection& connection)
            : m_connection(connection) {
            m_connection.close();
            m_connection.open();
        }
        ~Scope() { m_connection.close(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Connection& m_connection;
    };

    // Where the database is, as a failure names it: "the database file "…"" or "the database server …".
    QString place() const;

private:
    EngineSession& session();
    // Runs one call on the engine; a failure comes out told with the database's place.
    template <class Call> auto placed(Call&& call) -> decltype(call());

    ConnectionSettings m_settings;
    std::shared_ptr<EngineSession> m_session;
};

// Opens a session on the engine that the settings name.
std::shared_ptr<EngineSession> openSession(const ConnectionSettings& settings);

} // namespace bv
