/*
 * Measures how fast the database engine itself can answer a select, with as little code around it
 * as possible. EngineLimit::open picks the server or the file variant from the settings; the file
 * variant keeps one keyed SQLite handle for its lifetime and prepares, binds, steps and finalizes
 * anew on each run. The opening time is measured apart, on a handle of its own that goes through
 * the same keying.
 */
#include "EngineLimit.h"
#include "ServerLimit.h"

#include "data/ConnectionSettings.h"
#include "data/SqliteEngine.h"
#include "data/Statement.h"

#include <QElapsedTimer>
#include <QFile>

#include <sqlcipher/sqlite3.h>

#include <stdexcept>
#include <vector>

namespace bv::bench {
namespace {

// The key is applied before any statement, since SQLCipher needs it before the first page is read.
// The handle is opened without SQLite's mutex, so it must not be used from two threads at once.
// The caller closes it.
sqlite3* openKeyed(const ConnectionSettings& settings) {
    sqlite3* db = nullptr;
    const QByteArray path = QFile::encodeName(settings.databasePath());
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the database");
    SqliteEngine::keyBareHandle(db, settings.databasePath(), settings.password);
    sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
    return db;
}

class FileLimit final : public EngineLimit {
public:
    explicit FileLimit(const ConnectionSettings& settings)
        : m_db(openKeyed(settings)) {
        SqliteEngine::registerCaselessText(m_db);
        run(Statement("select count(*) from sqlite_master")); // reads the schema once, as a pooled handle has
    }
    ~FileLimit() override { sqlite3_close_v2(m_db); }
    FileLimit(const FileLimit&) = delete;
    FileLimit& operator=(const FileLimit&) = delete;

    qint64 run(const Statement& statement) override {
        const QByteArray text = statement.sql.toUtf8();
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        // SQLITE_STATIC tells SQLite not to copy the bound text, so these buffers must stay alive
        // until the statement is finalized.
        std::vector<QByteArray> texts;
        texts.reserve(statement.values.size());
        int index = 1;
        for (const auto& value : statement.values) {
            if (const auto* t = std::get_if<QString>(&value)) {
                texts.push_back(t->toUtf8());
                sqlite3_bind_text(stmt, index, texts.back().constData(), int(texts.back().size()), SQLITE_STATIC);
            } else if (const auto* n = std::get_if<qint64>(&value)) {
                sqlite3_bind_int64(stmt, index, *n);
            }
            // Parameters count from 1, and the index advances even for a value that is neither
            // text nor integer. That parameter stays unbound, which SQLite reads as NULL, and
            // later values keep their places.
            ++index;
        }
        const int columns = sqlite3_column_count(stmt);
        qint64 rows = 0;
        // Volatile, so the compiler cannot drop the column reads whose results are otherwise
        // unused.
        volatile size_t sink = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int i = 0; i < columns; ++i) {
                // The text is asked for before its length: this converts a number to text first,
                // so the byte count is that of the converted value. A NULL column gives a null
                // pointer and 0 bytes.
                const unsigned char* t = sqlite3_column_text(stmt, i);
                sink = sink + size_t(sqlite3_column_bytes(stmt, i)) + (t ? 1 : 0);
            }
            ++rows;
        }
        sqlite3_finalize(stmt);
        return rows;
    }

private:
    sqlite3* m_db = nullptr;
};

} // namespace

std::unique_ptr<EngineLimit> EngineLimit::open(const ConnectionSettings& settings) {
    if (settings.isServer())
        return std::make_unique<ServerLimit>(settings);
    return std::make_unique<FileLimit>(settings);
}

double EngineLimit::openMilliseconds(const ConnectionSettings& settings) {
    QElapsedTimer t;
    t.start();
    sqlite3* db = openKeyed(settings);
    // SQLite reads the file only when a statement needs it, so without this select the time would
    // leave out reading the schema.
    sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace bv::bench
