#include "PgEngine.h"

#include "DatabaseError.h"
#include "DeletedRecordsSchema.h"
#include "IdlePool.h"
#include "PgDialect.h"
#include "SqliteEngine.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUrl>

#include <libpq-fe.h>

namespace bv {
namespace {

using Kind = DatabaseError::Kind;

constexpr Oid kTimestampOid = 1114;
constexpr Oid kTimestampTzOid = 1184;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt4Oid = 23;
constexpr Oid kInt2Oid = 21;
constexpr Oid kNumericOid = 1700;

Kind kindOf(const QByteArray& state) {
    if (state == "23505")
        return Kind::UniqueViolation;
    if (state == "55P03" || state == "40P01" || state == "40001" || state == "57014")
        return Kind::Busy;
    if (state == "28P01" || state == "28000")
        return Kind::NotADatabase;
    if (state == "3D000" || state.startsWith("08"))
        return Kind::CannotOpen;
    return Kind::General;
}

// The passwords written into the address itself (postgresql://user:secret@host/db or ?password=secret), as
// typed and decoded; found by hand because libpq echoes an address it cannot parse, and such an address is
// no valid URL either.
QStringList addressSecrets(const QString& target) {
    QStringList typed;
    const qsizetype scheme = target.indexOf(QLatin1String("://"));
    if (scheme >= 0) {
        const qsizetype start = scheme + 3;
        static const QRegularExpression authorityEnd(QStringLiteral("[/?#]"));
        qsizetype end = target.indexOf(authorityEnd, start);
        if (end < 0)
            end = target.size();
        const qsizetype at = target.lastIndexOf(QLatin1Char('@'), end - 1);
        const qsizetype colon = target.indexOf(QLatin1Char(':'), start);
        if (at > start && colon >= 0 && colon < at)
            typed << target.mid(colon + 1, at - colon - 1);
    }
    static const QRegularExpression parameter(QStringLiteral("[?&]password=([^&#]*)"),
                                              QRegularExpression::CaseInsensitiveOption);
    for (auto it = parameter.globalMatch(target); it.hasNext();)
        typed << it.next().captured(1);
    QStringList secrets;
    for (const QString& secret : typed) {
        if (!secret.isEmpty())
            secrets << secret << QUrl::fromPercentEncoding(secret.toUtf8());
    }
    return secrets;
}

QString withoutSecrets(QString text, const QString& target) {
    for (const QString& secret : addressSecrets(target))
        text.replace(secret, QLatin1String("****"));
    return text;
}

// libpq's message as a window shows it: its continuation lines lose their tab indent.
QString serverMessage(const char* raw) {
    static const QRegularExpression lineBreak(QStringLiteral("[ \\t]*\\n[ \\t]*"));
    return QString::fromUtf8(raw).trimmed().replace(lineBreak, QStringLiteral("\n"));
}

[[noreturn]] void failResult(PGconn* conn, const PGresult* result) {
    const QByteArray state = result ? QByteArray(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QByteArray();
    QString text = serverMessage(result ? PQresultErrorMessage(result) : PQerrorMessage(conn));
    if (text.isEmpty())
        text = serverMessage(PQerrorMessage(conn));
    const Kind kind = kindOf(state);
    if (kind == Kind::Busy)
        text = DatabaseError::busyDescription(SqliteEngine::busyTimeout(), text);
    DatabaseError error(kind, 0, text);
    error.setCodeText(state.isEmpty() ? QStringLiteral("08000") : QString::fromLatin1(state));
    throw error;
}

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

// Values as text parameters of unknown type: the server infers each from where it stands.
struct Parameters {
    std::vector<QByteArray> storage;
    std::vector<const char*> values;
    explicit Parameters(const Statement& statement) {
        storage.reserve(statement.values.size());
        for (const auto& value : statement.values) {
            if (const auto* text = std::get_if<QString>(&value)) {
                // The server refuses NUL in text; nothing typed in a box holds one.
                storage.push_back(text->toUtf8().replace('\0', ""));
                values.push_back(storage.back().constData());
            } else if (const auto* number = std::get_if<qint64>(&value)) {
                storage.push_back(QByteArray::number(*number));
                values.push_back(storage.back().constData());
            } else {
                storage.emplace_back();
                values.push_back(nullptr);
            }
        }
    }
};

// --- pool ----------------------------------------------------------------------------------------------------

IdlePool<PGconn*>& pool() {
    static IdlePool<PGconn*> p([](PGconn*& conn) { PQfinish(conn); });
    return p;
}

// --- cursor and session --------------------------------------------------------------------------------------

class PgCursor final : public Cursor {
public:
    PgCursor(PGconn* conn, const Statement& statement, const std::atomic<bool>* cancel)
        : m_conn(conn)
        , m_cancel(cancel) {
        const QByteArray sql = PgDialect::translate(statement.sql).toUtf8();
        const Parameters p(statement);
        if (!PQsendQueryParams(conn, sql.constData(), int(p.values.size()), nullptr, p.values.data(), nullptr, nullptr,
                               0))
            failResult(conn, nullptr);
        m_pending = true;
        // Rows arrive one at a time, so that a long list streams like the file's does.
        PQsetSingleRowMode(conn);
        fetch();
        if (m_result) {
            const int n = PQnfields(m_result.get());
            for (int i = 0; i < n; ++i) {
                const Oid type = PQftype(m_result.get(), i);
                m_kinds.push_back(type == kTimestampOid || type == kTimestampTzOid ? FieldKind::DateTime
                                  : type == kInt8Oid || type == kInt4Oid || type == kInt2Oid || type == kNumericOid
                                      ? FieldKind::Number
                                      : FieldKind::Text);
                m_names.append(QString::fromUtf8(PQfname(m_result.get(), i)));
            }
            m_dates.resize(size_t(n));
        }
        m_first = true;
    }
    ~PgCursor() override { drain(); }

    bool next() override {
        if (m_first) {
            m_first = false;
            return m_result && PQntuples(m_result.get()) > 0;
        }
        if (m_cancel && m_cancel->load()) {
            drain();
            throw DatabaseError(Kind::General, 0, QStringLiteral("The query was cancelled."));
        }
        fetch();
        return m_result && PQntuples(m_result.get()) > 0;
    }
    int fieldCount() const override { return int(m_kinds.size()); }
    QString fieldName(int i) const override { return m_names.at(i); }
    FieldKind fieldKind(int i) const override { return m_kinds.at(size_t(i)); }
    bool isNull(int i) const override { return !m_result || PQgetisnull(m_result.get(), 0, i); }
    std::string_view text(int i) const override {
        if (isNull(i))
            return {};
        const char* v = PQgetvalue(m_result.get(), 0, i);
        const size_t length = size_t(PQgetlength(m_result.get(), 0, i));
        if (m_kinds[size_t(i)] == FieldKind::DateTime && length > 10 && v[10] == ' ') {
            // Stored dates read back in their ISO form, as the file keeps them.
            std::string& d = m_dates[size_t(i)];
            d.assign(v, std::min<size_t>(length, 19));
            d[10] = 'T';
            return d;
        }
        return {v, length};
    }

private:
    void fetch() {
        m_result.reset(PQgetResult(m_conn));
        if (!m_result) {
            m_pending = false;
            return;
        }
        const ExecStatusType status = PQresultStatus(m_result.get());
        if (status == PGRES_SINGLE_TUPLE)
            return;
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
            // The closing result of the query: no further row. Keep its field names if it is the only one.
            if (m_first || m_kinds.empty()) {
                drainRest();
                return;
            }
            m_result.reset();
            drainRest();
            return;
        }
        ResultPtr failed = std::move(m_result);
        drainRest();
        failResult(m_conn, failed.get());
    }
    void drainRest() {
        while (PGresult* r = PQgetResult(m_conn))
            PQclear(r);
        m_pending = false;
    }
    void drain() {
        if (!m_pending)
            return;
        if (PGcancel* c = PQgetCancel(m_conn)) {
            char buffer[256];
            PQcancel(c, buffer, sizeof buffer);
            PQfreeCancel(c);
        }
        drainRest();
    }

    PGconn* m_conn;
    const std::atomic<bool>* m_cancel;
    ResultPtr m_result;
    bool m_pending = false;
    bool m_first = true;
    std::vector<FieldKind> m_kinds;
    QStringList m_names;
    mutable std::vector<std::string> m_dates;
};

ResultPtr run(PGconn* conn, const QString& sql, const Statement* statement = nullptr) {
    const QByteArray text = sql.toUtf8();
    ResultPtr result;
    if (statement) {
        const Parameters p(*statement);
        result.reset(
            PQexecParams(conn, text.constData(), int(p.values.size()), nullptr, p.values.data(), nullptr, nullptr, 0));
    } else {
        result.reset(PQexec(conn, text.constData()));
    }
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY)
        failResult(conn, result.get());
    return result;
}

class PgSession final : public EngineSession {
public:
    PgSession(std::string key, PGconn* conn)
        : m_key(std::move(key))
        , m_conn(conn) {}
    ~PgSession() override {
        if (PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) == PQTRANS_INTRANS)
            PQclear(PQexec(m_conn, "ROLLBACK"));
        if (PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) == PQTRANS_IDLE)
            pool().give(std::move(m_key), m_conn);
        else
            PQfinish(m_conn);
    }
    std::unique_ptr<Cursor> query(const Statement& statement, const std::atomic<bool>* cancel) override {
        return std::make_unique<PgCursor>(m_conn, statement, cancel);
    }
    qint64 execute(const Statement& statement) override {
        ResultPtr r = run(m_conn, PgDialect::translate(statement.sql), &statement);
        return QByteArray(PQcmdTuples(r.get())).toLongLong();
    }
    qint64 lastInsertId() override {
        ResultPtr r = run(m_conn, QStringLiteral("select lastval()"));
        return PQntuples(r.get()) > 0 ? QByteArray(PQgetvalue(r.get(), 0, 0)).toLongLong() : 0;
    }
    void begin() override { run(m_conn, QStringLiteral("BEGIN")); }
    void commit() override { run(m_conn, QStringLiteral("COMMIT")); }
    void rollback() override { run(m_conn, QStringLiteral("ROLLBACK")); }

private:
    std::string m_key;
    PGconn* m_conn;
};

// --- opening -------------------------------------------------------------------------------------------------

const char* const kCreate[] = {
    R"(CREATE TABLE IF NOT EXISTS "ContactInfo" (
        "ID" bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
        "FirstName" text COLLATE "und-x-icu", "LastName" text COLLATE "und-x-icu",
        "Phone1" text COLLATE "und-x-icu", "Phone2" text COLLATE "und-x-icu", "Phone3" text COLLATE "und-x-icu",
        "Phone4" text COLLATE "und-x-icu", "Company" text COLLATE "und-x-icu", "SiteF" text COLLATE "und-x-icu",
        "Email1f" text COLLATE "und-x-icu", "Email2f" text COLLATE "und-x-icu",
        "Address1" text COLLATE "und-x-icu", "Address2" text COLLATE "und-x-icu", "City" text COLLATE "und-x-icu",
        "State" text COLLATE "und-x-icu", "ZipCodesF" text COLLATE "und-x-icu", "Country" text COLLATE "und-x-icu",
        "NoteF" text COLLATE "und-x-icu", "Memof" text COLLATE "und-x-icu", "Modified" timestamp(0)))",
    // The server's index entries are limited to a few kilobytes; a digest of each caseless value keeps a
    // customer whose name is a pasted page storable, and still refuses the same four values twice.
    R"(CREATE UNIQUE INDEX IF NOT EXISTS "ContactInfoUnique" ON "ContactInfo"
        (md5(lower("FirstName")), md5(lower("LastName")), md5(lower("Phone1")), md5(lower("Email1f"))))",
    R"(CREATE TABLE IF NOT EXISTS "LeadInfo" (
        "ID" bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
        "LeadName2" text COLLATE "und-x-icu", "LeadDescription" text COLLATE "und-x-icu",
        "LeadNote" text COLLATE "und-x-icu", "LeadSource" text COLLATE "und-x-icu", "Modified" timestamp(0),
        "ContactID" bigint NOT NULL DEFAULT 0))",
    R"(CREATE INDEX IF NOT EXISTS "LeadInfoContact" ON "LeadInfo" ("ContactID"))",
    R"(CREATE TABLE IF NOT EXISTS "QuickLead" (
        "ID" bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
        "Name" text COLLATE "und-x-icu", "Phone" text COLLATE "und-x-icu", "Email" text COLLATE "und-x-icu",
        "Lead" text COLLATE "und-x-icu", "Status" text COLLATE "und-x-icu", "Modified" timestamp(0)))",
};

bool holdsTheProgramsTables(PGconn* conn) {
    ResultPtr r = run(conn, QStringLiteral("select to_regclass('\"QuickLead\"') is not null and "
                                           "to_regclass('\"ContactInfo\"') is not null and "
                                           "to_regclass('\"LeadInfo\"') is not null"));
    return PQntuples(r.get()) > 0 && PQgetvalue(r.get(), 0, 0)[0] == 't';
}

bool holdsNoTables(PGconn* conn) {
    ResultPtr r = run(conn, QStringLiteral("select not exists (select 1 from pg_catalog.pg_tables where schemaname "
                                           "not in ('pg_catalog', 'information_schema'))"));
    return PQntuples(r.get()) > 0 && PQgetvalue(r.get(), 0, 0)[0] == 't';
}

// The program's tables are created only in a database that holds no tables at all: an address that names
// another application's database by mistake must not get three tables of ours written into it.
void createTablesInAnEmptyDatabase(PGconn* conn, const ConnectionSettings& settings) {
    if (holdsTheProgramsTables(conn))
        return;
    run(conn, QStringLiteral("BEGIN"));
    try {
        // Two desktops starting on a new server database at once create the tables once.
        run(conn, QStringLiteral("select pg_advisory_xact_lock(4711200)"));
        if (!holdsTheProgramsTables(conn)) {
            if (!holdsNoTables(conn))
                throw DatabaseError(Kind::NotADatabase, 0,
                                    QStringLiteral("The database %1 on the server holds tables, but not Brelvane's. "
                                                   "Nothing was written there: set \"Network\" to Brelvane's own "
                                                   "database, or to a new, empty one.")
                                        .arg(PgEngine::displayTarget(settings.folder)));
            for (const char* sql : kCreate)
                run(conn, QString::fromUtf8(sql));
        }
        run(conn, QStringLiteral("COMMIT"));
    } catch (...) {
        PQclear(PQexec(conn, "ROLLBACK"));
        throw;
    }
}

PGconn* connect(const ConnectionSettings& settings) {
    const QByteArray uri = settings.folder.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    auto attempt = [&](bool withPassword) {
        std::vector<const char*> keys{"dbname", "client_encoding", "application_name", "connect_timeout"};
        std::vector<const char*> values{uri.constData(), "UTF8", "Brelvane", "10"};
        if (withPassword) {
            keys.push_back("password");
            values.push_back(password.constData());
        }
        keys.push_back(nullptr);
        values.push_back(nullptr);
        return PQconnectdbParams(keys.data(), values.data(), 1);
    };
    PGconn* conn = attempt(false);
    if (PQstatus(conn) != CONNECTION_OK && PQconnectionNeedsPassword(conn) && !password.isEmpty()) {
        PQfinish(conn);
        conn = attempt(true);
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString text = withoutSecrets(serverMessage(PQerrorMessage(conn)), settings.folder);
        const bool refusedPassword = text.contains(QLatin1String("password"));
        PQfinish(conn);
        DatabaseError error(refusedPassword ? Kind::NotADatabase : Kind::CannotOpen, 0,
                            QStringLiteral("Cannot connect to the database server %1: %2")
                                .arg(PgEngine::displayTarget(settings.folder), text));
        error.setCodeText(refusedPassword ? QStringLiteral("28P01") : QStringLiteral("08001"));
        throw error;
    }
    try {
        run(conn, QStringLiteral("SET lock_timeout = %1").arg(SqliteEngine::busyTimeout()));
        createTablesInAnEmptyDatabase(conn, settings);
        DeletedRecordsSchema::prepareServer(conn);
    } catch (...) {
        PQfinish(conn);
        throw;
    }
    return conn;
}

} // namespace

bool PgEngine::handles(const QString& target) {
    return target.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           target.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString PgEngine::displayTarget(const QString& target) {
    const QUrl url(target, QUrl::StrictMode);
    return withoutSecrets(url.isValid() ? url.toDisplayString(QUrl::RemovePassword) : target, target);
}

std::shared_ptr<EngineSession> PgEngine::open(const ConnectionSettings& settings) {
    // Sessions are pooled by address and password; the key holds a digest of the password, never the password.
    std::string key = settings.folder.toStdString();
    key.push_back('\0');
    key += QCryptographicHash::hash(settings.password.toUtf8(), QCryptographicHash::Sha256).toHex().toStdString();
    while (const std::optional<PGconn*> taken = pool().take(key)) {
        PGconn* pooled = *taken;
        // A pooled session whose server went away is dropped; an empty query proves the line.
        PGresult* r = PQexec(pooled, "");
        const bool alive = r && PQresultStatus(r) == PGRES_EMPTY_QUERY;
        PQclear(r);
        if (alive)
            return std::make_shared<PgSession>(std::move(key), pooled);
        PQfinish(pooled);
    }
    return std::make_shared<PgSession>(std::move(key), connect(settings));
}

void PgEngine::clearPool() {
    pool().clear();
}

} // namespace bv
