/*
 * Works with a PostgreSQL server directly through libpq and the psql program, to prepare benchmark
 * databases and to run or time statements and bulk loads. Where the server asks for a password,
 * usePasswordFile has to run before the first connection, because libpq and psql find the file
 * through the environment. database() then yields settings whose target is a complete URI, and
 * connect() turns them into a connection that the caller must close. ServerLimit holds one such
 * connection for its whole life and reads results over it row by row.
 */
#include "ServerLimit.h"
#include "Figures.h"

#include "data/Connection.h"
#include "data/ConnectionSettings.h"
#include "data/PgDialect.h"
#include "data/Statement.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QUrl>

#include <libpq-fe.h>

#include <stdexcept>

namespace bv::bench {
namespace server {
namespace {

QString uri() {
    return qEnvironmentVariable("BRELVANE_BENCH_PG_URI");
}

// The message is taken from the connection, not from a result, so callers may clear their result
// first.
[[noreturn]] void fail(pg_conn* conn, const char* what) {
    throw std::runtime_error(std::string(what) + ": " + PQerrorMessage(conn));
}

// Opens a connection of its own for a single statement, so nothing such as a session setting
// carries over to the next call.
void command(const QString& database, const QString& sql) {
    ConnectionSettings admin;
    admin.target = uri() + QLatin1Char('/') + database;
    PGconn* conn = connect(admin);
    PGresult* r = PQexec(conn, sql.toUtf8().constData());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    PQclear(r);
    if (!ok)
        fail(conn, qPrintable(sql));
    PQfinish(conn);
}

// Returns -1 when the query fails or gives no row. The number is parsed before PQclear, which
// frees the memory that PQgetvalue points into.
qint64 scalar(pg_conn* conn, const char* sql) {
    PGresult* r = PQexec(conn, sql);
    const qint64 value =
        PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 ? QByteArray(PQgetvalue(r, 0, 0)).toLongLong() : -1;
    PQclear(r);
    return value;
}

} // namespace

bool configured() {
    return !uri().isEmpty();
}

// Writes one line in libpq's form host:port:database:user:password, with * for any database and
// 5432 when the URI names no port. The file has to stay in place as long as connections are made.
void usePasswordFile(const QString& folder) {
    const QUrl address(uri());
    QFile file(QDir(folder).filePath(QStringLiteral("pgpass")));
    // On Unix, libpq ignores a password file that group or others can access, so the permissions
    // are narrowed before the password is written.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        throw std::runtime_error("cannot write the benchmark's password file");
    file.write(QStringLiteral("%1:%2:*:%3:%4\n")
                   .arg(address.host())
                   .arg(address.port(5432))
                   .arg(address.userName(), qEnvironmentVariable("BRELVANE_BENCH_PG_PASSWORD"))
                   .toUtf8());
    file.close();
    qputenv("PGPASSFILE", QFile::encodeName(file.fileName()));
}

// With keep set, an existing database is left as it is, and *kept tells the caller so; otherwise
// it is dropped and created anew. The name has to be a plain lower-case identifier, because it
// stands unquoted in the drop and create statements but is compared exactly in the lookup.
ConnectionSettings database(const QString& name, bool keep, bool* kept) {
    ConnectionSettings settings;
    settings.target = uri() + QLatin1Char('/') + name;
    bool exists = false;
    if (keep) {
        ConnectionSettings admin;
        admin.target = uri() + QStringLiteral("/postgres");
        PGconn* conn = connect(admin);
        const QByteArray sql = "select count(*) from pg_database where datname = '" + name.toUtf8() + "'";
        exists = scalar(conn, sql.constData()) == 1;
        PQfinish(conn);
    }
    if (!exists) {
        // Sent over the postgres database, as a session cannot drop the one it is connected to.
        // Drop and create go separately because neither may run inside a transaction block, which
        // several statements in one PQexec would form.
        command(QStringLiteral("postgres"), QStringLiteral("drop database if exists %1 with (force)").arg(name));
        command(QStringLiteral("postgres"), QStringLiteral("create database %1").arg(name));
        Connection c(settings);
        c.open(); // creates the tables
    }
    if (kept)
        *kept = exists;
    return settings;
}

pg_conn* connect(const ConnectionSettings& settings) {
    const QByteArray address = settings.target.toUtf8();
    // The order matters: the final argument 1 lets dbname expand as a URI, whose fields override
    // keys before it and yield to keys after it. So the URI can replace sslmode, but not the
    // encoding or the application name.
    const char* keys[] = {"sslmode", "dbname", "client_encoding", "application_name", nullptr};
    const char* values[] = {"require", address.constData(), "UTF8", "Brelvane bench", nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 1);
    if (PQstatus(conn) != CONNECTION_OK)
        fail(conn, "cannot connect to the benchmark's server");
    return conn;
}

// Puts the bound values into the SQL text for use where parameters cannot be passed, such as a
// psql script. A value that is neither text nor an integer becomes null.
QString withLiterals(pg_conn* conn, const Statement& statement) {
    QString sql = PgDialect::translate(statement.sql);
    // $10 before $1: the higher numbers first, so that no shorter number matches inside a longer one.
    for (qsizetype i = statement.values.size(); i >= 1; --i) {
        const auto& value = statement.values[size_t(i - 1)];
        QString literal = QStringLiteral("null");
        if (const auto* t = std::get_if<QString>(&value)) {
            const QByteArray bytes = t->toUtf8();
            // The result already includes the surrounding quotes. Escaping depends on the
            // connection's encoding, hence the conn parameter, and libpq's memory has to go back
            // through PQfreemem.
            char* quoted = PQescapeLiteral(conn, bytes.constData(), size_t(bytes.size()));
            literal = QString::fromUtf8(quoted);
            PQfreemem(quoted);
        } else if (const auto* n = std::get_if<qint64>(&value)) {
            literal = QString::number(*n);
        }
        sql.replace(QRegularExpression(QStringLiteral("\\$%1(?![0-9])").arg(i)), literal);
    }
    return sql;
}

// Runs the whole list of statements once per round and returns the median of the round totals,
// using the times psql itself reports.
double psqlMilliseconds(const ConnectionSettings& settings, const QStringList& statements, int rounds) {
    QTemporaryFile script;
    if (!script.open())
        throw std::runtime_error("cannot write the psql script");
    // \o discards the query results, while the timing lines still go to standard output, where
    // they are read below.
    QByteArray text = "\\timing on\n\\o /dev/null\n";
    for (int round = 0; round < rounds; ++round)
        for (const QString& s : statements)
            text += s.toUtf8() + ";\n";
    script.write(text);
    // psql opens the file by name, so buffered text must be on disk before it starts. The file is
    // removed when script goes out of scope, after psql has finished.
    script.flush();
    QProcess psql;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGSSLMODE"), QStringLiteral("require"));
    psql.setProcessEnvironment(environment);
    // -X skips the user's psqlrc, which could change the output, and ON_ERROR_STOP turns a failing
    // statement into a nonzero exit code.
    psql.start(QStringLiteral("psql"),
               {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                QStringLiteral("-d"), settings.target, QStringLiteral("-f"), script.fileName()});
    if (!psql.waitForFinished(600000) || psql.exitCode() != 0)
        throw std::runtime_error("psql failed: " + psql.readAllStandardError().toStdString());
    // "Time: 1.234 ms", one line a statement, in their order.
    static const QRegularExpression time(QStringLiteral("^Time: ([0-9.]+) ms"), QRegularExpression::MultilineOption);
    std::vector<double> times;
    for (auto m = time.globalMatch(QString::fromUtf8(psql.readAllStandardOutput())); m.hasNext();)
        times.push_back(m.next().captured(1).toDouble());
    if (times.size() != size_t(rounds) * size_t(statements.size()))
        throw std::runtime_error("psql did not time every statement");
    std::vector<double> sums;
    // Times lie round after round: 3 rounds of 2 statements give 6 times, summed as 0+1, 2+3 and
    // 4+5. The count check above keeps times[i + j] in range.
    for (size_t i = 0; i < times.size(); i += size_t(statements.size())) {
        double sum = 0;
        for (size_t j = 0; j < size_t(statements.size()); ++j)
            sum += times[i + j];
        sums.push_back(sum);
    }
    return median(sums);
}

// The clock starts after connecting and covers escaping, sending and the commit. Values in a row
// must follow the order of columns. The rows stay in the table, so a second call adds to them.
double copyMilliseconds(const ConnectionSettings& settings, const QString& table, const QStringList& columns,
                        const std::vector<std::vector<QByteArray>>& rows) {
    PGconn* conn = connect(settings);
    const auto quoted = [](const QString& name) -> QString {
        return QLatin1Char('"') + PgDialect::canonicalName(name) + QLatin1Char('"');
    };
    QStringList names;
    for (const QString& c : columns)
        names << quoted(c);
    const QByteArray sql =
        QStringLiteral("copy %1 (%2) from stdin").arg(quoted(table), names.join(QLatin1Char(','))).toUtf8();
    QElapsedTimer clock;
    clock.start();
    PQclear(PQexec(conn, "begin"));
    PGresult* started = PQexec(conn, sql.constData());
    if (PQresultStatus(started) != PGRES_COPY_IN)
        fail(conn, "COPY refused");
    PQclear(started);
    QByteArray buffer;
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            if (i)
                buffer += '\t';
            // COPY's text format: backslash, tab and line breaks escaped.
            for (char ch : row[i]) {
                switch (ch) {
                // Doubling the backslash also makes a value of \N arrive as those two characters
                // instead of COPY's null mark.
                case '\\':
                    buffer += "\\\\";
                    break;
                case '\t':
                    buffer += "\\t";
                    break;
                case '\n':
                    buffer += "\\n";
                    break;
                case '\r':
                    buffer += "\\r";
                    break;
                default:
                    buffer += ch;
                }
            }
        }
        buffer += '\n';
        // Sends in pieces of a little over 64 KiB, so that memory does not grow with the number of
        // rows.
        if (buffer.size() > (1 << 16)) {
            PQputCopyData(conn, buffer.constData(), int(buffer.size()));
            buffer.clear();
        }
    }
    PQputCopyData(conn, buffer.constData(), int(buffer.size()));
    PQputCopyEnd(conn, nullptr);
    PGresult* done = PQgetResult(conn);
    if (PQresultStatus(done) != PGRES_COMMAND_OK)
        fail(conn, "COPY failed");
    PQclear(done);
    // libpq accepts the next command only after PQgetResult has returned null, so this must come
    // before the commit.
    while (PGresult* r = PQgetResult(conn))
        PQclear(r);
    PQclear(PQexec(conn, "commit"));
    const double elapsed = ms(clock);
    PQfinish(conn);
    return elapsed;
}

} // namespace server

ServerLimit::ServerLimit(const ConnectionSettings& settings)
    : m_conn(server::connect(settings)) {}

ServerLimit::~ServerLimit() {
    PQfinish(m_conn);
}

// Returns the number of rows. The statement must be one that returns rows: a plain insert ends in
// PGRES_COMMAND_OK, which counts as a failure here.
qint64 ServerLimit::run(const Statement& statement) {
    const QByteArray sql = PgDialect::translate(statement.sql).toUtf8();
    std::vector<QByteArray> storage;
    std::vector<const char*> values;
    // values holds pointers into these byte arrays, so storage has to live until the statement is
    // sent.
    storage.reserve(statement.values.size());
    for (const auto& value : statement.values) {
        if (const auto* t = std::get_if<QString>(&value)) {
            storage.push_back(t->toUtf8());
            values.push_back(storage.back().constData());
        } else if (const auto* n = std::get_if<qint64>(&value)) {
            storage.push_back(QByteArray::number(*n));
            values.push_back(storage.back().constData());
        } else {
            storage.emplace_back();
            // A null pointer is how libpq marks an SQL null, as distinct from an empty string.
            values.push_back(nullptr);
        }
    }
    if (!PQsendQueryParams(m_conn, sql.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0))
        server::fail(m_conn, "cannot send the statement");
    // Takes effect only between sending and the first PQgetResult. Rows then arrive singly as
    // PGRES_SINGLE_TUPLE, followed by an empty PGRES_TUPLES_OK.
    PQsetSingleRowMode(m_conn);
    qint64 rows = 0;
    volatile size_t sink = 0;
    while (PGresult* r = PQgetResult(m_conn)) {
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_SINGLE_TUPLE) {
            const int columns = PQnfields(r);
            // Touches the length and first byte of each value; the volatile sink keeps the
            // compiler from removing these reads. For a null, PQgetvalue gives an empty string, so
            // index 0 is valid.
            for (int i = 0; i < columns; ++i)
                sink = sink + size_t(PQgetlength(r, 0, i)) + (PQgetvalue(r, 0, i)[0] ? 1 : 0);
            ++rows;
        } else if (status != PGRES_TUPLES_OK) {
            PQclear(r);
            server::fail(m_conn, "the statement failed");
        }
        PQclear(r);
    }
    return rows;
}

} // namespace bv::bench
