#include "PgSession.h"

#include "ConnectionSettings.h"
#include "DatabaseError.h"
#include "PgDialect.h"

#include <QHash>
#include <QRegularExpression>

#include <atomic>

namespace bv::pg {
namespace {

using Kind = DatabaseError::Kind;

std::atomic<int> cancelRequests{0};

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
        return Kind::AccessRefused;
    if (state == "3D000" || state.startsWith("08"))
        return Kind::CannotOpen;
    return Kind::General;
}

[[noreturn]] void fail(PGconn* conn, const PGresult* result) {
    const QByteArray state = result ? QByteArray(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QByteArray();
    QString text = serverMessage(result ? PQresultErrorMessage(result) : PQerrorMessage(conn));
    if (text.isEmpty())
        text = serverMessage(PQerrorMessage(conn));
    const Kind kind = kindOf(state);
    if (kind == Kind::Busy)
        text = DatabaseError::busyDescription(ConnectionSettings::busyTimeout(), text);
    DatabaseError error(kind, 0, text);
    error.setCodeText(state.isEmpty() ? QStringLiteral("08000") : QString::fromLatin1(state));
    throw error;
}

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

FieldKind fieldKindOf(Oid type) {
    if (type == kTimestampOid || type == kTimestampTzOid)
        return FieldKind::DateTime;
    if (type == kInt8Oid || type == kInt4Oid || type == kInt2Oid || type == kNumericOid)
        return FieldKind::Number;
    return FieldKind::Text;
}

// A stored date as the file keeps it (ISO, with its 'T'), from the server's text of a timestamp.
std::string_view isoDate(const char* value, size_t length, std::string& buffer) {
    if (length <= 10 || value[10] != ' ')
        return {value, length};
    buffer.assign(value, std::min<size_t>(length, 19));
    buffer[10] = 'T';
    return buffer;
}

// The rows of a result that came whole (a statement of a pipeline).
class WholeResultCursor final : public Cursor {
public:
    explicit WholeResultCursor(ResultPtr result)
        : m_result(std::move(result))
        , m_dates(size_t(PQnfields(m_result.get()))) {}
    bool next() override { return ++m_row < PQntuples(m_result.get()); }
    int fieldCount() const override { return PQnfields(m_result.get()); }
    QString fieldName(int i) const override { return QString::fromUtf8(PQfname(m_result.get(), i)); }
    FieldKind fieldKind(int i) const override { return fieldKindOf(PQftype(m_result.get(), i)); }
    bool isNull(int i) const override { return PQgetisnull(m_result.get(), m_row, i); }
    std::string_view text(int i) const override {
        if (isNull(i))
            return {};
        const char* v = PQgetvalue(m_result.get(), m_row, i);
        const auto length = size_t(PQgetlength(m_result.get(), m_row, i));
        return fieldKind(i) == FieldKind::DateTime ? isoDate(v, length, m_dates[size_t(i)])
                                                   : std::string_view(v, length);
    }

private:
    ResultPtr m_result;
    int m_row = -1;
    mutable std::vector<std::string> m_dates;
};

class PgCursor final : public Cursor {
public:
    PgCursor(PGconn* conn, const Statement& statement, const std::atomic<bool>* cancel)
        : m_conn(conn)
        , m_cancel(cancel) {
        const QByteArray sql = PgDialect::translate(statement.sql).toUtf8();
        const Parameters p(statement);
        if (!PQsendQueryParams(conn, sql.constData(), int(p.values.size()), nullptr, p.values.data(), nullptr, nullptr,
                               0))
            fail(conn, nullptr);
        m_pending = true;
        // Rows arrive one at a time, so that a long list streams like the file's does.
        PQsetSingleRowMode(conn);
        fetch();
        if (m_result) {
            const int n = PQnfields(m_result.get());
            for (int i = 0; i < n; ++i) {
                m_kinds.push_back(fieldKindOf(PQftype(m_result.get(), i)));
                m_names.append(QString::fromUtf8(PQfname(m_result.get(), i)));
            }
            m_dates.resize(size_t(n));
        }
        m_first = true;
    }
    ~PgCursor() override { finish(); }

    bool next() override {
        if (m_first) {
            m_first = false;
            return m_result && PQntuples(m_result.get()) > 0;
        }
        if (m_cancel && m_cancel->load()) {
            finish();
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
        const auto length = size_t(PQgetlength(m_result.get(), 0, i));
        return m_kinds[size_t(i)] == FieldKind::DateTime ? isoDate(v, length, m_dates[size_t(i)])
                                                         : std::string_view(v, length);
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
        fail(m_conn, failed.get());
    }
    void drainRest() {
        while (PGresult* r = PQgetResult(m_conn))
            PQclear(r);
        m_pending = false;
    }
    // Ends the statement on the connection before it serves the next one. A read that its reader abandoned (its
    // cancel flag set) is cancelled on the server; any other result is read to its end: it is short (an
    // insert's new ID, a lookup), and a cancel request costs a connection of its own to the server.
    void finish() {
        if (!m_pending)
            return;
        if (m_cancel && m_cancel->load())
            requestCancel();
        drainRest();
    }
    void requestCancel() {
        if (PGcancel* c = PQgetCancel(m_conn)) {
            char buffer[256];
            PQcancel(c, buffer, sizeof buffer);
            PQfreeCancel(c);
            ++cancelRequests;
        }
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

} // namespace

QString serverMessage(const char* raw) {
    static const QRegularExpression lineBreak(QStringLiteral("[ \\t]*\\n[ \\t]*"));
    return QString::fromUtf8(raw).trimmed().replace(lineBreak, QStringLiteral("\n"));
}

ResultPtr run(PGconn* conn, const QString& sql, const Statement* statement) {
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
        fail(conn, result.get());
    return result;
}

int cancelRequestsSent() {
    return cancelRequests;
}

bool firstIsTrue(const ResultPtr& result) {
    return PQntuples(result.get()) > 0 && PQgetvalue(result.get(), 0, 0)[0] == 't';
}

PgSession::PgSession(std::string key, PGconn* conn, IdlePool<PGconn*>& pool, Reading reading)
    : m_key(std::move(key))
    , m_conn(conn)
    , m_pool(pool)
    , m_reading(reading) {}

PgSession::~PgSession() {
    if (m_reading == Reading::Only) {
        PQfinish(m_conn);
        return;
    }
    if (PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) == PQTRANS_INTRANS)
        PQclear(PQexec(m_conn, "ROLLBACK"));
    if (PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) == PQTRANS_IDLE)
        m_pool.give(std::move(m_key), m_conn);
    else
        PQfinish(m_conn);
}

template <class Call> auto PgSession::guarded(Call&& call) -> decltype(call()) {
    if (m_reading == Reading::AndWriting)
        return call();
    if (PQtransactionStatus(m_conn) == PQTRANS_IDLE)
        throw DatabaseError::refusedStatement(QStringLiteral("A statement after the end of the read-only transaction"));
    try {
        return call();
    } catch (const DatabaseError& e) {
        if (e.codeText() != QLatin1String("25006")) // read_only_sql_transaction
            throw;
        DatabaseError refused =
            DatabaseError::refusedStatement(QStringLiteral("A statement that writes"), e.description());
        refused.setCodeText(e.codeText());
        throw refused;
    }
}

std::unique_ptr<Cursor> PgSession::query(const Statement& statement, const std::atomic<bool>* cancel) {
    return guarded([&]() -> std::unique_ptr<Cursor> { return std::make_unique<PgCursor>(m_conn, statement, cancel); });
}

// The statements go out in one pipeline, ended by a sync; then each one's result is read in turn, each followed by
// the end of its results. After a failure the server skips the rest up to the sync (their results say so).
// A text that comes more than once (an import's lookup and insert, once for each row of a batch) is prepared once
// in the pipeline and run by its name, so that the server parses and plans it once; the pipeline lets it go again
// at its end. Its name is new in the process, so that one left behind by a failed pipeline never clashes.
std::vector<std::unique_ptr<Cursor>> PgSession::queryAll(const std::vector<Statement>& statements) {
    if (statements.empty())
        return {};
    return guarded([&] {
        enum class Step { Prepare, Run, Release };
        static std::atomic<quint64> serial{0};
        QHash<QString, QByteArray> translated;
        std::vector<QByteArray> texts;
        QHash<QByteArray, int> uses;
        for (const Statement& statement : statements) {
            auto it = translated.constFind(statement.sql);
            if (it == translated.constEnd())
                it = translated.insert(statement.sql, PgDialect::translate(statement.sql).toUtf8());
            texts.push_back(*it);
            ++uses[*it];
        }
        if (!PQenterPipelineMode(m_conn))
            fail(m_conn, nullptr);
        std::vector<Step> steps;
        QHash<QByteArray, QByteArray> names;
        bool sent = true;
        for (size_t i = 0; i < statements.size() && sent; ++i) {
            const Parameters p(statements[i]);
            const QByteArray& sql = texts[i];
            const int count = int(p.values.size());
            if (uses.value(sql) > 1) {
                auto name = names.constFind(sql);
                if (name == names.constEnd()) {
                    name = names.insert(sql, "brelvane_batch_" + QByteArray::number(++serial));
                    sent = PQsendPrepare(m_conn, name->constData(), sql.constData(), count, nullptr);
                    steps.push_back(Step::Prepare);
                }
                sent =
                    sent && PQsendQueryPrepared(m_conn, name->constData(), count, p.values.data(), nullptr, nullptr, 0);
            } else {
                sent = PQsendQueryParams(m_conn, sql.constData(), count, nullptr, p.values.data(), nullptr, nullptr, 0);
            }
            steps.push_back(Step::Run);
        }
        for (const QByteArray& name : std::as_const(names)) {
            const QByteArray release = "deallocate " + name;
            sent = sent && PQsendQueryParams(m_conn, release.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
            steps.push_back(Step::Release);
        }
        sent = sent && PQpipelineSync(m_conn);
        std::vector<std::unique_ptr<Cursor>> cursors;
        ResultPtr failed;
        bool broken = !sent;
        for (size_t i = 0; i < steps.size() && !broken; ++i) {
            bool any = false;
            while (PGresult* raw = PQgetResult(m_conn)) {
                any = true;
                ResultPtr r(raw);
                const ExecStatusType status = PQresultStatus(r.get());
                const bool ok = status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
                if (ok && steps[i] == Step::Run)
                    cursors.push_back(std::make_unique<WholeResultCursor>(std::move(r)));
                else if (!ok && status != PGRES_PIPELINE_ABORTED && !failed)
                    failed = std::move(r);
            }
            broken = !any; // a connection that broke gives no more results
        }
        if (!broken) {
            const ResultPtr sync(PQgetResult(m_conn));
            broken = !sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC;
        }
        if (!broken)
            PQexitPipelineMode(m_conn);
        if (failed)
            fail(m_conn, failed.get());
        // A connection left inside its pipeline is not idle: the session closes it instead of pooling it.
        if (broken || cursors.size() != statements.size())
            fail(m_conn, nullptr);
        return cursors;
    });
}

qint64 PgSession::execute(const Statement& statement) {
    return guarded([&] {
        ResultPtr r = run(m_conn, PgDialect::translate(statement.sql), &statement);
        return QByteArray(PQcmdTuples(r.get())).toLongLong();
    });
}

qint64 PgSession::lastInsertId() {
    ResultPtr r = run(m_conn, QStringLiteral("select lastval()"));
    return PQntuples(r.get()) > 0 ? QByteArray(PQgetvalue(r.get(), 0, 0)).toLongLong() : 0;
}

void PgSession::begin() {
    run(m_conn, QStringLiteral("BEGIN"));
}

void PgSession::commit() {
    run(m_conn, QStringLiteral("COMMIT"));
}

void PgSession::rollback() {
    run(m_conn, QStringLiteral("ROLLBACK"));
}

} // namespace bv::pg
