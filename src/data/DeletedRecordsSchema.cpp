#include "DeletedRecordsSchema.h"

#include "Columns.h"
#include "DatabaseError.h"
#include "DateText.h"
#include "Engine.h"
#include "PlatformFile.h"

#include <QDateTime>
#include <QMutex>
#include <QRandomGenerator>

#include <libpq-fe.h>
#include <sqlcipher/sqlite3.h>

namespace bv {
namespace {

QMutex& userLock() {
    static QMutex lock;
    return lock;
}

QString& userName() {
    static QString name = [] {
        if (const QString login = platform::currentUserName(); !login.isEmpty())
            return login;
        const QString user = qEnvironmentVariable("USER");
        return user.isEmpty() ? qEnvironmentVariable("LOGNAME") : user;
    }();
    return name;
}

QString nameText(std::string_view name) {
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// --- file engine ---------------------------------------------------------------------------------------------

void userFunction(sqlite3_context* ctx, int, sqlite3_value**) {
    const QByteArray name = DeletedRecordsSchema::desktopUser().toUtf8();
    sqlite3_result_text(ctx, name.constData(), int(name.size()), SQLITE_TRANSIENT);
}

// One handle's transactions: a random name of the handle and the number of transactions it has ended.
struct Batches {
    QByteArray handle = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    quint64 ended = 0;
};

void batchFunction(sqlite3_context* ctx, int, sqlite3_value**) {
    const auto* batches = static_cast<Batches*>(sqlite3_user_data(ctx));
    const QByteArray text = batches->handle + '-' + QByteArray::number(batches->ended);
    sqlite3_result_text(ctx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

int transactionCommitted(void* batches) {
    ++static_cast<Batches*>(batches)->ended;
    return 0; // the commit goes ahead
}

void transactionRolledBack(void* batches) {
    ++static_cast<Batches*>(batches)->ended;
}

void deleteBatches(void* batches) {
    delete static_cast<Batches*>(batches);
}

// The trigger that keeps a table's deletes, made by each handle of the program on itself when it opens the file:
// it lives with the handle and calls the functions the handle has. A delete made through any other handle (a
// desktop of an earlier version, a tool of the engine) meets no trigger of its own and goes through, unkept. The
// columns kept are those of the program's column table, never names read from the file.
QString keepingTrigger(const columns::Table& kept) {
    QStringList pairs;
    for (const columns::Column& column : kept.columns)
        pairs << QStringLiteral("'%1', old.\"%1\"").arg(nameText(column.name));
    return QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS HandleKeepsDeleted%1 AFTER DELETE ON main.%1 BEGIN "
                          "INSERT INTO DeletedRecords (TableName, RecordKey, Record, DeletedAt, DeletedBy, Batch) "
                          "VALUES ('%1', old.ID, json_object(%2), strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), "
                          "brelvane_user(), brelvane_batch()); END")
        .arg(nameText(kept.name), pairs.join(QStringLiteral(", ")));
}

bool fileHasTable(EngineSession& session) {
    auto cursor = session.query(
        Statement("SELECT count(*) FROM main.sqlite_master WHERE type = 'table' AND name = 'DeletedRecords'"), nullptr);
    return cursor->next() && cursor->text(0) == "1";
}

// The names of the file's tables.
QStringList fileTables(EngineSession& session) {
    QStringList names;
    auto cursor = session.query(Statement("SELECT name FROM main.sqlite_master WHERE type = 'table'"), nullptr);
    while (cursor->next())
        names << QString::fromUtf8(cursor->text(0).data(), qsizetype(cursor->text(0).size()));
    return names;
}

// Without the table (a read-only file, which could not be given it) the handle keeps nothing: its triggers would
// make every delete fail, as the file refuses them anyway. A table of the program that the file lacks (a damaged
// file, or one being mended) has no deletes to keep.
void keepDeletesOnThisHandle(EngineSession& session) {
    if (!fileHasTable(session))
        return;
    const QStringList present = fileTables(session);
    for (const columns::Table* table : columns::kTables)
        if (present.contains(nameText(table->name), Qt::CaseInsensitive))
            session.execute(Statement(keepingTrigger(*table)));
}

// The failure that keeps a handle that could write from being used: its deletes would not be kept. A busy
// file is told as such already.
[[noreturn]] void cannotKeepDeletes(const DatabaseError& error) {
    if (error.kind() == DatabaseError::Kind::Busy)
        throw error;
    throw DatabaseError(error.kind(), error.code(),
                        QStringLiteral("The deleted records cannot be kept in this database, so nothing is written "
                                       "to it until they can (%1).")
                            .arg(error.description()));
}

bool hasRecordsPastTheirTime(EngineSession& session) {
    auto cursor = session.query(
        Statement("SELECT 1 FROM DeletedRecords WHERE DeletedAt < ? LIMIT 1").bind(DeletedRecordsSchema::oldestKept()),
        nullptr);
    return cursor->next();
}

// --- server engine -------------------------------------------------------------------------------------------

// Runs one statement with text parameters; false when the server refused it.
bool runOnServer(PGconn* conn, const char* sql, const QList<QByteArray>& parameters = {}) {
    std::vector<const char*> values;
    for (const QByteArray& p : parameters)
        values.push_back(p.constData());
    PGresult* r = PQexecParams(conn, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    PQclear(r);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

bool serverAnswersYes(PGconn* conn, const char* sql, const QList<QByteArray>& parameters = {}) {
    std::vector<const char*> values;
    for (const QByteArray& p : parameters)
        values.push_back(p.constData());
    PGresult* r = PQexecParams(conn, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    const bool yes = r && PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 && PQgetvalue(r, 0, 0)[0] == 't';
    PQclear(r);
    return yes;
}

constexpr const char* kServerTable[] = {
    R"(CREATE TABLE IF NOT EXISTS "DeletedRecords" (
        "ID" bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "TableName" text NOT NULL,
        "RecordKey" bigint NOT NULL, "Record" text NOT NULL, "DeletedAt" text NOT NULL, "DeletedBy" text,
        "Batch" text))",
    R"(CREATE INDEX IF NOT EXISTS "DeletedRecordsAt" ON "DeletedRecords" ("DeletedAt"))",
    R"(CREATE INDEX IF NOT EXISTS "DeletedRecordsBatch" ON "DeletedRecords" ("Batch"))",
    // The session's desktop user is set by the program when it connects; another client is named by its
    // server user.
    R"(CREATE OR REPLACE FUNCTION brelvane_keep_deleted() RETURNS trigger LANGUAGE plpgsql AS $$
        BEGIN
            INSERT INTO "DeletedRecords" ("TableName", "RecordKey", "Record", "DeletedAt", "DeletedBy", "Batch")
            VALUES (TG_TABLE_NAME, OLD."ID", to_jsonb(OLD)::text,
                    to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS"Z"'),
                    coalesce(nullif(current_setting('brelvane.user', true), ''), session_user),
                    txid_current()::text);
            RETURN OLD;
        END $$)",
};

bool createOnServer(PGconn* conn) {
    if (!runOnServer(conn, "BEGIN"))
        return false;
    // Two desktops meeting an older database at once create the table once.
    bool ok = runOnServer(conn, "SELECT pg_advisory_xact_lock(4711201)");
    for (const char* sql : kServerTable)
        ok = ok && runOnServer(conn, sql);
    for (const QString& table : DeletedRecordsSchema::keptTables()) {
        const QByteArray drop =
            QStringLiteral("DROP TRIGGER IF EXISTS \"KeepDeleted%1\" ON \"%1\"").arg(table).toUtf8();
        const QByteArray create = QStringLiteral("CREATE TRIGGER \"KeepDeleted%1\" AFTER DELETE ON \"%1\" FOR EACH ROW "
                                                 "EXECUTE FUNCTION brelvane_keep_deleted()")
                                      .arg(table)
                                      .toUtf8();
        ok = ok && runOnServer(conn, drop.constData()) && runOnServer(conn, create.constData());
    }
    ok = ok && runOnServer(conn, "COMMIT");
    if (!ok)
        runOnServer(conn, "ROLLBACK");
    return ok;
}

} // namespace

QStringList DeletedRecordsSchema::keptTables() {
    QStringList names;
    for (const columns::Table* table : columns::kTables)
        names << nameText(table->name);
    return names;
}

void DeletedRecordsSchema::registerFunctions(sqlite3* db) {
    sqlite3_create_function_v2(db, "brelvane_user", 0, SQLITE_UTF8, nullptr, userFunction, nullptr, nullptr, nullptr);
    auto* batches = new Batches;
    sqlite3_commit_hook(db, transactionCommitted, batches);
    sqlite3_rollback_hook(db, transactionRolledBack, batches);
    // The function owns the handle's batch count; it goes with the handle.
    sqlite3_create_function_v2(db, "brelvane_batch", 0, SQLITE_UTF8, batches, batchFunction, nullptr, nullptr,
                               deleteBatches);
}

void DeletedRecordsSchema::create(EngineSession& session) {
    session.execute(Statement("CREATE TABLE IF NOT EXISTS DeletedRecords (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                              "TableName TEXT NOT NULL, RecordKey INTEGER NOT NULL, Record TEXT NOT NULL, "
                              "DeletedAt TEXT NOT NULL, DeletedBy TEXT, Batch TEXT)"));
    session.execute(Statement("CREATE INDEX IF NOT EXISTS DeletedRecordsAt ON DeletedRecords (DeletedAt)"));
    session.execute(Statement("CREATE INDEX IF NOT EXISTS DeletedRecordsBatch ON DeletedRecords (Batch)"));
}

void DeletedRecordsSchema::prepareFile(EngineSession& session, bool writable) {
    try {
        if (!fileHasTable(session)) {
            session.begin();
            try {
                create(session);
                session.commit();
            } catch (...) {
                session.rollback();
                throw;
            }
        }
        if (hasRecordsPastTheirTime(session))
            session.execute(Statement("DELETE FROM DeletedRecords WHERE DeletedAt < ?").bind(oldestKept()));
    } catch (const DatabaseError& error) {
        // A file that has the table is tidied by a later open, and a read-only one is given it by a later one.
        if (writable && !fileHasTable(session))
            cannotKeepDeletes(error);
    }
    try {
        keepDeletesOnThisHandle(session);
    } catch (const DatabaseError& error) {
        cannotKeepDeletes(error);
    }
}

void DeletedRecordsSchema::prepareServer(pg_conn* conn) {
    runOnServer(conn, "SELECT set_config('brelvane.user', $1, false)", {desktopUser().toUtf8()});
    const bool prepared = serverAnswersYes(
        conn, "SELECT to_regclass('\"DeletedRecords\"') IS NOT NULL AND (SELECT count(*) FROM pg_trigger WHERE "
              "tgname IN ('KeepDeletedContactInfo', 'KeepDeletedLeadInfo', 'KeepDeletedQuickLead')) = 3");
    if (!prepared && !createOnServer(conn))
        return;
    const QByteArray oldest = oldestKept().toUtf8();
    if (serverAnswersYes(conn, R"(SELECT EXISTS (SELECT 1 FROM "DeletedRecords" WHERE "DeletedAt" < $1))", {oldest}))
        runOnServer(conn, R"(DELETE FROM "DeletedRecords" WHERE "DeletedAt" < $1)", {oldest});
}

QString DeletedRecordsSchema::desktopUser() {
    QMutexLocker locker(&userLock());
    return userName();
}

void DeletedRecordsSchema::setDesktopUser(const QString& name) {
    QMutexLocker locker(&userLock());
    userName() = name;
}

QString DeletedRecordsSchema::storedTime(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

QString DeletedRecordsSchema::oldestKept() {
    return storedTime(DateText::now().addDays(-keptDays));
}

} // namespace bv
