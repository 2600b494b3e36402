#pragma once

#include "EngineLimit.h"

#include <QStringList>

#include <vector>

struct pg_conn;

namespace bv::bench {

// The benchmark's PostgreSQL server: the address of the private server that make bench starts
// (BRELVANE_BENCH_PG_URI, its password in BRELVANE_BENCH_PG_PASSWORD), one database of it per sample.
namespace server {
bool configured();
// Puts the server's password into a password file of the run's own (owner only) in the folder and points libpq
// at it, as an office's ~/.pgpass would hold it: the program's windows and the limits connect alike.
void usePasswordFile(const QString& folder);
// The settings of the database `name` on the server; it is dropped and made anew unless `keep` is set and it
// exists, in which case *kept tells so.
ConnectionSettings database(const QString& name, bool keep, bool* kept = nullptr);
// A connection outside the program's data layer, with the program's connection options.
pg_conn* connect(const ConnectionSettings& settings);
// The statement as the program sends it, with its values written in as literals: what one types into psql.
QString withLiterals(pg_conn* conn, const Statement& statement);
// Runs the statements, each once per round, in one psql session with \timing; the median over the rounds of
// the sum of the times psql reports, in milliseconds.
double psqlMilliseconds(const ConnectionSettings& settings, const QStringList& statements, int rounds);
// COPY of the rows (tab-separated texts, in the columns' order) into the table's columns, in one transaction on
// a connection of its own; milliseconds from the COPY's start to its commit.
double copyMilliseconds(const ConnectionSettings& settings, const QString& table, const QStringList& columns,
                        const std::vector<std::vector<QByteArray>>& rows);
} // namespace server

class ServerLimit final : public EngineLimit {
public:
    explicit ServerLimit(const ConnectionSettings& settings);
    ~ServerLimit() override;
    ServerLimit(const ServerLimit&) = delete;
    ServerLimit& operator=(const ServerLimit&) = delete;

    qint64 run(const Statement& statement) override;

private:
    pg_conn* m_conn = nullptr;
};

} // namespace bv::bench
