#pragma once

#include "Engine.h"
#include "IdlePool.h"

#include <QString>

#include <memory>
#include <string>

#include <libpq-fe.h>

namespace bv {
struct ConnectionSettings;
}

namespace bv::pg {

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

// Runs a statement already in the server's dialect, with the statement's values bound when given; a failure
// throws the server's error as a DatabaseError.
ResultPtr run(PGconn* conn, const QString& sql, const Statement* statement = nullptr);
// libpq's message as a window shows it: its continuation lines lose their tab indent.
QString serverMessage(const char* raw);
// Whether the first field of the first row is true.
bool firstIsTrue(const ResultPtr& result);
// How many cancel requests this process has sent to servers; each opens a connection of its own to the server.
// Tests count them.
int cancelRequestsSent();

// A connection to the server of the settings, as the engine makes them (encrypted unless the address says
// otherwise, the keychain's password only where the address and ~/.pgpass give none), without the program's
// tables being looked at; the caller finishes it. Throws the engine's message when the server cannot be reached
// or refuses the user.
PGconn* connectToServer(const ConnectionSettings& settings);

// A session over one server connection. The program's statements are translated into the server's dialect;
// rows stream one at a time. An idle connection goes back to the pool when the session ends.
//
// A session that only reads is given its connection inside a read-only transaction: the server refuses every
// write there, the session refuses every statement once that transaction has ended, and the connection is
// closed with the session instead of pooled.
class PgSession final : public EngineSession {
public:
    enum class Reading { AndWriting, Only };
    PgSession(std::string key, PGconn* conn, IdlePool<PGconn*>& pool, Reading reading = Reading::AndWriting);
    ~PgSession() override;
    std::unique_ptr<Cursor> query(const Statement& statement, const std::atomic<bool>* cancel) override;
    // In one pipeline. libpq sends while the server may already answer: a pipeline of a few dozen statements
    // of an import's size stays well within what the connection's buffers hold both ways.
    std::vector<std::unique_ptr<Cursor>> queryAll(const std::vector<Statement>& statements) override;
    qint64 execute(const Statement& statement) override;
    qint64 lastInsertId() override;
    void begin() override;
    void commit() override;
    void rollback() override;

private:
    // Runs a call that sends a statement; in a session that only reads, after checking that its read-only
    // transaction still holds, and with the server's refusal of a write told as such.
    template <class Call> auto guarded(Call&& call) -> decltype(call());

    std::string m_key;
    PGconn* m_conn;
    IdlePool<PGconn*>& m_pool;
    Reading m_reading;
};

} // namespace bv::pg
