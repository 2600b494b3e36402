#include "SqliteEngine.h"

#include "DatabaseError.h"
#include "DeletedRecordsSchema.h"
#include "FileRewrite.h"
#include "FindWords.h"
#include "FormatMigration.h"
#include "IdlePool.h"
#include "PlatformFile.h"
#include "Schema.h"
#include "SqlCipherKey.h"
#include "TextFolding.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <sqlcipher/sqlite3.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

extern "C" int brelvane_sqlite_file_descriptor(sqlite3_file* file);

namespace bv {
namespace {

using Kind = DatabaseError::Kind;

} // namespace

DatabaseError::Kind SqliteEngine::errorKind(int extendedCode) {
    switch (extendedCode) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        return Kind::UniqueViolation;
    default:
        break;
    }
    switch (extendedCode & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Kind::Busy;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return Kind::NotADatabase;
    case SQLITE_CANTOPEN:
        return Kind::CannotOpen;
    default:
        return Kind::General;
    }
}

namespace {

[[noreturn]] void fail(sqlite3* db, int rc, const QString& path = {}) {
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    const QString engineText = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    const Kind kind = SqliteEngine::errorKind(code);
    QString description = engineText;
    if (kind == Kind::Busy) {
        description = DatabaseError::busyDescription(ConnectionSettings::busyTimeout(), engineText);
    } else if (kind == Kind::NotADatabase && !path.isEmpty()) {
        description = QStringLiteral("The database file \"%1\" cannot be opened: the password is wrong, or the "
                                     "file is not a Brelvane database or is damaged (%2).")
                          .arg(QDir::toNativeSeparators(path), engineText);
    } else if (code == SQLITE_CANTOPEN_SYMLINK && !path.isEmpty()) {
        description = SqliteEngine::linkDescription(path);
    } else if (kind == Kind::CannotOpen && !path.isEmpty()) {
        description = QStringLiteral("The database file \"%1\" cannot be opened (%2).")
                          .arg(QDir::toNativeSeparators(path), engineText);
    }
    throw DatabaseError(kind, code, description);
}

void check(sqlite3* db, int rc, const QString& path = {}) {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail(db, rc, path);
}

// --- caseless text for the engine -------------------------------------------------------------------------

int collateCaseless(void*, int lengthA, const void* a, int lengthB, const void* b) {
    return text::compareCaseless(std::string_view(static_cast<const char*>(a), size_t(lengthA)),
                                 std::string_view(static_cast<const char*>(b), size_t(lengthB)));
}

void deletePattern(void* p) {
    delete static_cast<text::LikePattern*>(p);
}

std::string_view textOf(sqlite3_value* v) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return t ? std::string_view(t, size_t(sqlite3_value_bytes(v))) : std::string_view();
}

// like(pattern, subject [, escape]) replaces the engine's own LIKE, which ignores the case of ASCII letters
// only.
void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return; // NULL LIKE x is NULL
    char32_t escape = 0;
    if (argc == 3) {
        std::u32string e;
        text::decodeFolded(textOf(argv[2]), e);
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = e.front();
    }
    if (argc == 2) {
        if (auto* cached = static_cast<text::LikePattern*>(sqlite3_get_auxdata(ctx, 0))) {
            sqlite3_result_int(ctx, cached->matches(textOf(argv[1])) ? 1 : 0);
            return;
        }
    }
    auto pattern = std::make_unique<text::LikePattern>(textOf(argv[0]), escape);
    sqlite3_result_int(ctx, pattern->matches(textOf(argv[1])) ? 1 : 0);
    if (argc == 2)
        sqlite3_set_auxdata(ctx, 0, pattern.release(), deletePattern);
}

// brelvane_fold(text) is the text in the searches' form, as the quick-find index holds it.
void foldFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    thread_local std::u32string folded;
    text::decodeSearchFolded(textOf(argv[0]), folded);
    const QByteArray utf8 = QString::fromUcs4(folded.data(), qsizetype(folded.size())).toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void deleteFindWords(void* p) {
    delete static_cast<FindWords*>(p);
}

// brelvane_find(typed, phones, value...) is 1 when every word typed occurs in one of the values, the last
// `phones` of them phone numbers (FindWords::matches): the check of the quick find, for the candidates its index
// gives and for the records it scans.
void findFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc < 2)
        return;
    auto* words = static_cast<FindWords*>(sqlite3_get_auxdata(ctx, 0));
    const bool cached = words != nullptr;
    if (!cached)
        words = new FindWords(QString::fromUtf8(textOf(argv[0])));
    thread_local std::vector<std::string_view> values;
    values.clear();
    for (int i = 2; i < argc; ++i)
        values.push_back(textOf(argv[i]));
    sqlite3_result_int(ctx, words->matches(values, size_t(std::max(0, sqlite3_value_int(argv[1])))) ? 1 : 0);
    if (!cached)
        sqlite3_set_auxdata(ctx, 0, words, deleteFindWords);
}

void registerFunctions(sqlite3* db) {
    check(db, sqlite3_create_collation_v2(db, Schema::collation(), SQLITE_UTF8, nullptr, collateCaseless, nullptr));
    for (int argc : {2, 3})
        check(db, sqlite3_create_function_v2(db, "like", argc, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                             likeFunction, nullptr, nullptr, nullptr));
    check(db, sqlite3_create_function_v2(db, "brelvane_find", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                         findFunction, nullptr, nullptr, nullptr));
    check(db, sqlite3_create_function_v2(db, "brelvane_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                         foldFunction, nullptr, nullptr, nullptr));
    DeletedRecordsSchema::registerFunctions(db);
}

// --- sessions that only read -------------------------------------------------------------------------------

// The pragmas that a session which only reads runs: those that read the schema, the file's figures or its checks
// and change nothing. Every other one is refused, with or without an argument: the cipher's key and rekey, the
// journal mode (which stays on the file), writable_schema and the rest. An argument is taken where it names a
// table or an index, or limits a check.
struct ReadingPragma {
    const char* name;
    bool takesArgument;
};
constexpr ReadingPragma kReadingPragmas[] = {
    {"table_info", true},
    {"table_xinfo", true},
    {"table_list", true},
    {"index_list", true},
    {"index_info", true},
    {"index_xinfo", true},
    {"foreign_key_list", true},
    {"foreign_key_check", true},
    {"integrity_check", true},
    {"quick_check", true},
    {"database_list", false},
    {"collation_list", false},
    {"function_list", false},
    {"module_list", false},
    {"pragma_list", false},
    {"compile_options", false},
    {"page_count", false},
    {"page_size", false},
    {"freelist_count", false},
    {"encoding", false},
    {"user_version", false},
    {"application_id", false},
    {"schema_version", false},
    {"data_version", false},
    {"cipher_version", false},
    {"cipher_provider", false},
    {"cipher_provider_version", false},
    {"cipher_integrity_check", false},
};

bool pragmaOnlyReads(const char* name, const char* argument) {
    for (const ReadingPragma& pragma : kReadingPragmas)
        if (sqlite3_stricmp(name, pragma.name) == 0)
            return argument == nullptr || pragma.takesArgument;
    return false;
}

// What a handle that only reads lets through. The engine asks the rule, as the authorizer, about every action of
// a statement while it is prepared (a pragma reached through a table-valued function while it runs): pragmas only
// where they read, never ATTACH or DETACH (which reach other files) nor the cipher's functions (its export
// copies the database into another file). Statements that would write are refused by the session before they
// run, and by the handle itself, which is opened read-only.
class ReadOnlyRule {
public:
    explicit ReadOnlyRule(sqlite3* db) { sqlite3_set_authorizer(db, &ReadOnlyRule::authorize, this); }
    ReadOnlyRule(const ReadOnlyRule&) = delete;
    ReadOnlyRule& operator=(const ReadOnlyRule&) = delete;

    // Runs a call that prepares or steps a statement; an action the rule refused comes out told by its name
    // (the engine's own words for it differ: "not authorized", "not authorized to use function").
    template <class Call> auto told(Call&& call) -> decltype(call()) {
        m_refused.clear();
        try {
            return call();
        } catch (const DatabaseError&) {
            if (!m_refused.isEmpty())
                throw DatabaseError::refusedStatement(m_refused);
            throw;
        }
    }

    // Refuses a prepared statement that would write (VACUUM INTO among them, which writes a new file).
    static void requireReading(sqlite3_stmt* stmt) {
        if (!sqlite3_stmt_readonly(stmt))
            throw DatabaseError::refusedStatement(QStringLiteral("A statement that writes"));
    }

private:
    static int authorize(void* rule, int action, const char* first, const char* second, const char*, const char*) {
        QString& refused = static_cast<ReadOnlyRule*>(rule)->m_refused;
        switch (action) {
        case SQLITE_PRAGMA:
            if (pragmaOnlyReads(first, second))
                return SQLITE_OK;
            refused = QStringLiteral("PRAGMA ") + QString::fromUtf8(first).toLower();
            return SQLITE_DENY;
        case SQLITE_ATTACH:
            refused = QStringLiteral("ATTACH");
            return SQLITE_DENY;
        case SQLITE_DETACH:
            refused = QStringLiteral("DETACH");
            return SQLITE_DENY;
        case SQLITE_FUNCTION:
            if (second && sqlite3_strnicmp(second, "sqlcipher_", 10) == 0) {
                refused = QStringLiteral("The function ") + QString::fromUtf8(second);
                return SQLITE_DENY;
            }
            return SQLITE_OK;
        default:
            return SQLITE_OK;
        }
    }

    QString m_refused; // what the last action refused asked for
};

// --- the pool of open handles ----------------------------------------------------------------------------

// The engine's own size of a handle's page cache, in the engine's notation (negative: KiB).
constexpr int kDefaultCacheSize = -2000;

struct Handle {
    sqlite3* db = nullptr;
    platform::FileIdentity identity; // the file at the name when it was opened
    bool writable = true;            // whether the file could be written when it was opened
};

void closeHandle(Handle& h) {
    if (h.db)
        sqlite3_close_v2(h.db);
    h.db = nullptr;
}

// Never destroyed: at the process's end the crypto library may already be gone, and closing an encrypted
// handle then would call into it. Pooled handles hold no lock; the program clears the pool before it ends.
IdlePool<Handle>& pool() {
    static auto* p = new IdlePool<Handle>(closeHandle);
    return *p;
}

// --- cursor and session ------------------------------------------------------------------------------------

bool hasBusyStatement(sqlite3* db) {
    for (sqlite3_stmt* stmt = sqlite3_next_stmt(db, nullptr); stmt; stmt = sqlite3_next_stmt(db, stmt))
        if (sqlite3_stmt_busy(stmt))
            return true;
    return false;
}

// Statements a session prepared, kept for the session's next use of the same text: preparing a statement on a
// table with triggers compiles the triggers as well, which costs more than running a simple insert. Kept
// statements are reset, hold no bound values and no lock, and are finalized when the session ends.
class StatementCache {
public:
    StatementCache() = default;
    ~StatementCache() { clear(); }
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    sqlite3_stmt* take(const QByteArray& sql) {
        const auto it = m_idle.find(sql);
        if (it == m_idle.end())
            return nullptr;
        sqlite3_stmt* stmt = it->second;
        m_idle.erase(it);
        return stmt;
    }
    void give(const QByteArray& sql, sqlite3_stmt* stmt) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        if (m_idle.size() >= kCapacity || m_idle.count(sql)) {
            sqlite3_finalize(stmt);
            return;
        }
        m_idle.emplace(sql, stmt);
    }
    void clear() {
        for (auto& [sql, stmt] : m_idle)
            sqlite3_finalize(stmt);
        m_idle.clear();
    }

private:
    static constexpr size_t kCapacity = 16;
    std::map<QByteArray, sqlite3_stmt*> m_idle;
};

class Prepared {
public:
    Prepared(sqlite3* db, const Statement& statement, StatementCache* cache = nullptr)
        : m_db(db)
        , m_cache(cache)
        , m_sql(statement.sql.toUtf8()) {
        m_stmt = m_cache ? m_cache->take(m_sql) : nullptr;
        if (!m_stmt)
            check(db, sqlite3_prepare_v2(db, m_sql.constData(), int(m_sql.size()), &m_stmt, nullptr));
        if (!m_stmt) // an empty statement
            throw DatabaseError(Kind::General, SQLITE_MISUSE, QStringLiteral("The statement is empty."));
        try {
            bindAll(statement);
        } catch (...) {
            release();
            throw;
        }
    }
    ~Prepared() { release(); }
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;

    sqlite3_stmt* get() const { return m_stmt; }

    // Steps once: true for a row, false when done.
    bool step() {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        fail(m_db, rc);
    }

private:
    void bindAll(const Statement& statement) {
        m_texts.reserve(statement.values.size());
        int index = 1;
        for (const auto& value : statement.values) {
            int rc = SQLITE_OK;
            if (const auto* text = std::get_if<QString>(&value)) {
                m_texts.push_back(text->toUtf8());
                const QByteArray& bytes = m_texts.back();
                rc = sqlite3_bind_text(m_stmt, index, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
            } else if (const auto* number = std::get_if<qint64>(&value)) {
                rc = sqlite3_bind_int64(m_stmt, index, *number);
            } else {
                rc = sqlite3_bind_null(m_stmt, index);
            }
            check(m_db, rc);
            ++index;
        }
    }
    void release() {
        if (m_cache)
            m_cache->give(m_sql, m_stmt);
        else
            sqlite3_finalize(m_stmt);
    }

    sqlite3* m_db;
    StatementCache* m_cache;
    QByteArray m_sql;
    sqlite3_stmt* m_stmt = nullptr;
    std::vector<QByteArray> m_texts; // bound texts, alive until the statement is finalized or reset
};

// A cursor of a session that only reads has the session's rule: a statement that would write is refused before
// its first step, and what the rule refused while the statement runs is told by its name.
class SqliteCursor final : public Cursor {
public:
    SqliteCursor(sqlite3* db, const Statement& statement, const std::atomic<bool>* cancel, StatementCache* cache,
                 ReadOnlyRule* readOnly)
        : m_db(db)
        , m_cancel(cancel)
        , m_readOnly(readOnly) {
        if (m_cancel)
            sqlite3_progress_handler(m_db, 1000, &SqliteCursor::progress, const_cast<std::atomic<bool>*>(cancel));
        try {
            if (m_readOnly) {
                m_prepared = m_readOnly->told([&] { return std::make_unique<Prepared>(db, statement, cache); });
                ReadOnlyRule::requireReading(m_prepared->get());
            } else {
                m_prepared = std::make_unique<Prepared>(db, statement, cache);
            }
        } catch (...) {
            if (m_cancel)
                sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
            throw;
        }
        const int n = sqlite3_column_count(m_prepared->get());
        m_kinds.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            const char* declared = sqlite3_column_decltype(m_prepared->get(), i);
            const QByteArray type = QByteArray(declared ? declared : "").toUpper();
            if (type.contains("DATE") || type.contains("TIME"))
                m_kinds.push_back(FieldKind::DateTime);
            else if (type.contains("INT"))
                m_kinds.push_back(FieldKind::Number);
            else
                m_kinds.push_back(FieldKind::Text);
        }
    }
    ~SqliteCursor() override {
        m_prepared.reset();
        if (m_cancel)
            sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
    }

    bool next() override {
        if (m_readOnly)
            return m_readOnly->told([this] { return m_prepared->step(); });
        return m_prepared->step();
    }
    int fieldCount() const override { return int(m_kinds.size()); }
    QString fieldName(int i) const override { return QString::fromUtf8(sqlite3_column_name(m_prepared->get(), i)); }
    FieldKind fieldKind(int i) const override { return m_kinds.at(size_t(i)); }
    bool isNull(int i) const override { return sqlite3_column_type(m_prepared->get(), i) == SQLITE_NULL; }
    std::string_view text(int i) const override {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_prepared->get(), i));
        if (!t)
            return {};
        return {t, size_t(sqlite3_column_bytes(m_prepared->get(), i))};
    }

private:
    static int progress(void* flag) { return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0; }

    sqlite3* m_db;
    const std::atomic<bool>* m_cancel;
    ReadOnlyRule* m_readOnly;
    std::unique_ptr<Prepared> m_prepared;
    std::vector<FieldKind> m_kinds;
};

class SqliteSession final : public EngineSession {
public:
    // A session without a key borrows the handle: it neither pools nor closes it at its end.
    SqliteSession(std::string key, Handle handle, bool owner = true)
        : m_key(std::move(key))
        , m_handle(handle)
        , m_owner(owner) {}
    // A session that only reads has a read-only handle of its own, under the rule, and closes it at its end.
    explicit SqliteSession(Handle readOnlyHandle)
        : m_handle(readOnlyHandle)
        , m_owner(true)
        , m_readOnly(std::make_unique<ReadOnlyRule>(readOnlyHandle.db)) {}
    ~SqliteSession() override {
        m_cache.clear();
        if (m_readOnly) {
            closeHandle(m_handle);
            return;
        }
        if (!m_owner)
            return;
        if (!sqlite3_get_autocommit(m_handle.db))
            sqlite3_exec(m_handle.db, "ROLLBACK", nullptr, nullptr, nullptr);
        // A handle still busy with an unfinished statement is not reused. The statements that the engine's
        // full-text tables keep prepared on the handle, reset between their uses, are no reason to drop it:
        // dropping it would drop its decrypted pages and its parsed schema too.
        if (hasBusyStatement(m_handle.db))
            closeHandle(m_handle);
        else
            pool().give(std::move(m_key), m_handle);
    }

    std::unique_ptr<Cursor> query(const Statement& statement, const std::atomic<bool>* cancel) override {
        return std::make_unique<SqliteCursor>(m_handle.db, statement, cancel, &m_cache, m_readOnly.get());
    }

    qint64 execute(const Statement& statement) override {
        if (m_readOnly)
            return m_readOnly->told([&] { return run(statement); });
        return run(statement);
    }

    qint64 lastInsertId() override { return sqlite3_last_insert_rowid(m_handle.db); }

    // Writers take the write lock at the start, so that two desktops never meet in a read lock that both
    // want to turn into a write lock, which the engine resolves by failing one of them at once.
    void begin() override { execute(Statement("BEGIN IMMEDIATE")); }
    void commit() override { execute(Statement("COMMIT")); }
    void rollback() override { execute(Statement("ROLLBACK")); }

private:
    qint64 run(const Statement& statement) {
        Prepared prepared(m_handle.db, statement, &m_cache);
        if (m_readOnly)
            ReadOnlyRule::requireReading(prepared.get());
        while (prepared.step()) {
        }
        return sqlite3_changes(m_handle.db);
    }

    std::string m_key;
    Handle m_handle;
    bool m_owner;
    std::unique_ptr<ReadOnlyRule> m_readOnly;
    StatementCache m_cache;
};

// --- opening -------------------------------------------------------------------------------------------------

bool hasTables(sqlite3* db, const QString& path) {
    // The first read also proves the key: a wrong password fails here.
    try {
        Prepared p(db, Statement(QStringLiteral(
                           "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'ContactInfo'")));
        p.step();
        return sqlite3_column_int(p.get(), 0) > 0;
    } catch (const DatabaseError& e) {
        if (e.kind() == Kind::NotADatabase)
            fail(db, sqlite3_extended_errcode(db), path);
        throw;
    }
}

DatabaseError noTables(const QString& path) {
    return DatabaseError(
        Kind::NotADatabase, SQLITE_NOTADB,
        QStringLiteral("The database file \"%1\" holds no Brelvane tables.").arg(QDir::toNativeSeparators(path)));
}

// The folder of a database that may be created (the user's own data folder) is made when missing, readable by
// its owner only, like the file itself. Its parents are made with the usual rights.
void makeOwnerOnlyFolder(const QString& folder) {
    QDir().mkpath(QFileInfo(folder).absolutePath());
    platform::makeOwnerOnlyFolder(folder);
}

// Waits for a file that another desktop holds, trying again every few milliseconds until the program's wait is
// up. The engine's own wait backs off to one try every 100 ms: a desktop waiting behind another's background
// work, which leaves the file free for a moment between its short transactions (WriteTurns), would mostly miss
// those moments. The wait is measured on the clock, as sleeps run long on a busy machine.
int waitForTheFile(void*, int tries) {
    using Clock = std::chrono::steady_clock;
    thread_local Clock::time_point started;
    const Clock::time_point now = Clock::now();
    if (tries == 0)
        started = now;
    if (now - started >= std::chrono::milliseconds(ConnectionSettings::busyTimeout()))
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return 1;
}

// Opens the file with the engine's open flags and gives the handle the program's key, wait and functions.
sqlite3* openKeyed(const QString& path, const QString& password, int flags) {
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags | SqliteEngine::openFlags(), nullptr);
    try {
        if (rc != SQLITE_OK)
            fail(db, rc, path);
        sqlite3_extended_result_codes(db, 1);
        sqlcipher::keyHandle(db, path, password);
        SqliteEngine::waitForBusyFiles(db);
        registerFunctions(db);
        // Sorting a large list must not spill unencrypted pages into temporary files.
        check(db, sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr));
        return db;
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
}

bool journalModeIs(sqlite3* db, const char* statement, const char* mode) {
    Prepared pragma(db, Statement(QString::fromLatin1(statement)));
    return pragma.step() &&
           sqlite3_stricmp(reinterpret_cast<const char*>(sqlite3_column_text(pragma.get(), 0)), mode) == 0;
}

// The program keeps the file in the rollback journal: a write-ahead log cannot be shared over a network folder,
// and a backup copies the file alone. A file that another tool switched to the log is switched back, which first
// writes the log's records into the file; where that cannot be done now, the file is not used.
void requireRollbackJournal(sqlite3* db, const QString& path) {
    if (!journalModeIs(db, "PRAGMA main.journal_mode", "wal"))
        return;
    if (!journalModeIs(db, "PRAGMA main.journal_mode = DELETE", "delete"))
        throw DatabaseError(Kind::General, SQLITE_BUSY,
                            QStringLiteral("The database file \"%1\" is in write-ahead-log mode, which the program "
                                           "does not use, and cannot be set back while another program has it "
                                           "open: close that program, then try again.")
                                .arg(QDir::toNativeSeparators(path)));
}

// The database's folder must be there; the user's own data folder, where the database may be created, is made.
void requireFolder(const ConnectionSettings& settings, const QString& path) {
    QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.exists() && settings.createIfMissing) {
        makeOwnerOnlyFolder(folder.absoluteFilePath());
        folder.refresh();
    }
    if (!folder.isDir())
        throw DatabaseError(Kind::CannotOpen, SQLITE_CANTOPEN,
                            QStringLiteral("The database folder \"%1\" does not exist or cannot be reached.")
                                .arg(QDir::toNativeSeparators(settings.target.isEmpty() ? folder.absoluteFilePath()
                                                                                        : settings.target)));
}

// A missing database file is an error, unless the database may be created: then an empty file is made, readable
// by its owner only (the engine gives its journal the same rights). Returns whether this open made the file.
bool createFileIfMissing(const ConnectionSettings& settings, const QString& path) {
    if (QFileInfo::exists(path))
        return false;
    if (!settings.createIfMissing)
        throw DatabaseError(
            Kind::CannotOpen, SQLITE_CANTOPEN,
            QStringLiteral("The database file \"%1\" does not exist.").arg(QDir::toNativeSeparators(path)));
    try {
        platform::createNew(path);
        return true;
    } catch (const DatabaseError&) {
        return false; // made by another desktop meanwhile, or refused: the engine's open tells which
    }
}

// A keyed handle on a file of the current format for reading and writing, and whether the file holds the
// program's tables (the first read, which also proves the key). A file of the earlier format is upgraded once, by
// the first desktop that meets it, and then opened as any other. Where the upgrade finds the file already in the
// current format (another desktop, or another window of this one, upgraded it first), the file is read once more.
Handle openCurrentFormat(const ConnectionSettings& settings, const QString& path, bool created, bool& tables) {
    for (bool mayUpgrade = !created;; mayUpgrade = false) {
        Handle h;
        h.db = openKeyed(path, settings.password, SQLITE_OPEN_READWRITE);
        try {
            tables = hasTables(h.db, path);
            return h;
        } catch (const DatabaseError& e) {
            closeHandle(h);
            if (e.kind() != Kind::NotADatabase || !mayUpgrade)
                throw;
        } catch (...) {
            closeHandle(h);
            throw;
        }
        FormatMigration::upgrade(path, settings.password);
    }
}

// Gives a file without the program's tables its tables, where it was just made or the database may be created.
void createTables(Handle& h, const ConnectionSettings& settings, const QString& path, bool created) {
    if (!(settings.createIfMissing || created))
        throw noTables(path);
    SqliteSession creating(std::string(), h, false);
    creating.begin();
    try {
        Schema::create(creating);
        creating.commit();
    } catch (...) {
        creating.rollback();
        throw;
    }
}

// What the pool compares before it hands the handle out again: which file has the name, and whether it can be
// written.
void noteFileState(Handle& h, const QString& path) {
    if (const std::optional<platform::FileFacts> named = platform::factsOf(path))
        h.identity = named->identity;
    h.writable = platform::mayWrite(path);
}

// A new handle on the database file, in the state the program keeps the file in: an overwrite cut off finished,
// the current format, the rollback journal, the program's tables, the deleted records kept.
Handle openHandle(const ConnectionSettings& settings, const QString& path) {
    FileRewrite::finishInterruptedOverwrite(path, settings.password);
    requireFolder(settings, path);
    const bool created = createFileIfMissing(settings, path);
    bool tables = false;
    Handle h = openCurrentFormat(settings, path, created, tables);
    try {
        requireRollbackJournal(h.db, path);
        if (!tables)
            createTables(h, settings, path, created);
        DeletedRecordsSchema::prepareFile(*std::make_unique<SqliteSession>(std::string(), h, false),
                                          !sqlite3_db_readonly(h.db, "main"));
        noteFileState(h, path);
        return h;
    } catch (...) {
        closeHandle(h);
        throw;
    }
}

// A session that only reads opens the file as any session does first, so that the file is in the state the
// program keeps it in (its format, its journal, an overwrite cut off finished), then a read-only handle of its
// own under the rule of reading.
std::shared_ptr<EngineSession> openReadOnly(const ConnectionSettings& settings, const QString& path) {
    ConnectionSettings usual = settings;
    usual.readOnly = false;
    SqliteEngine::open(usual);
    Handle h;
    h.db = openKeyed(path, settings.password, SQLITE_OPEN_READONLY);
    try {
        if (!hasTables(h.db, path))
            throw noTables(path);
        return std::make_shared<SqliteSession>(h);
    } catch (...) {
        closeHandle(h);
        throw;
    }
}

} // namespace

std::shared_ptr<EngineSession> SqliteEngine::open(const ConnectionSettings& settings) {
    if (settings.password.isEmpty())
        throw DatabaseError(Kind::NoPassword, 0,
                            QStringLiteral("No database password is set up for this installation (the "
                                           "DBPassword setting is missing)."));
    const QString path = openablePath(settings.databasePath());
    if (settings.readOnly)
        return openReadOnly(settings, path);
    // Handles are pooled by file and password; the key holds a digest of the password, never the password.
    std::string key = path.toStdString();
    key.push_back('\0');
    key += QCryptographicHash::hash(settings.password.toUtf8(), QCryptographicHash::Sha256).toHex().toStdString();

    // A file removed, replaced, or made read-only (or writable) since its handle was pooled is opened anew,
    // so that every operation meets the file as it is now, as a fresh open would.
    std::optional<Handle> h;
    while ((h = pool().take(key))) {
        const std::optional<platform::FileFacts> named = platform::factsOf(path);
        if (named && named->identity == h->identity && platform::mayWrite(path) == h->writable)
            break;
        closeHandle(*h);
    }
    if (!h)
        h = openHandle(settings, path);
    // A handle keeps its size of cache from one session to the next; each session sets the one it asks for.
    // The setting only sizes memory: where it fails, the handle reads as well with the size it has.
    const qint64 cacheSize = settings.pageCacheMiB > 0 ? -qint64(settings.pageCacheMiB) * 1024 : kDefaultCacheSize;
    sqlite3_exec(h->db, QByteArray("PRAGMA cache_size = " + QByteArray::number(cacheSize)).constData(), nullptr,
                 nullptr, nullptr);
    return std::make_shared<SqliteSession>(std::move(key), *h);
}

void SqliteEngine::clearPool() {
    pool().clear();
}

void SqliteEngine::forgetKeys() {
    sqlcipher::forgetKeys();
}

void SqliteEngine::registerCaselessText(sqlite3* db) {
    registerFunctions(db);
}

void SqliteEngine::waitForBusyFiles(sqlite3* db) {
    sqlite3_busy_handler(db, waitForTheFile, nullptr);
}

int SqliteEngine::openFlags() {
    return SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
}

QString SqliteEngine::openablePath(const QString& path) {
    const QFileInfo file(path);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? file.absoluteFilePath() : folder + QLatin1Char('/') + file.fileName();
}

QString SqliteEngine::linkDescription(const QString& path) {
    return QStringLiteral("The database file \"%1\" is a link to another file, not a database file. The program "
                          "opens no file through a link in the database folder, so that nobody can make it read or "
                          "write another file there. Put the database file itself in its place.")
        .arg(QDir::toNativeSeparators(path));
}

int SqliteEngine::fileDescriptor(sqlite3* db) {
    sqlite3_file* file = nullptr;
    if (!db || sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK)
        return -1;
    return brelvane_sqlite_file_descriptor(file);
}

void SqliteEngine::keyBareHandle(sqlite3* db, const QString& path, const QString& password) {
    sqlcipher::keyHandle(db, QFileInfo(path).absoluteFilePath(), password);
}

} // namespace bv
