/*
 * Wraps one SQLite handle from open to close and turns engine errors into DatabaseError through
 * fail(). Opening prepares the handle but does not key it, so an encrypted file must be keyed
 * before anything reads it. Queries go through column() and plain statements through exec(), on
 * which the checks, the locks and the file copy are built.
 */
#include "BareHandle.h"

#include "ConnectionSettings.h"
#include "DatabaseError.h"
#include "PlatformFile.h"
#include "SqliteEngine.h"

#include <QDir>
#include <QFile>

#include <sqlcipher/sqlite3.h>

namespace bv {

BareHandle::BareHandle(const QString& path, int flags)
    : m_path(path) {
    const QByteArray name = QFile::encodeName(SqliteEngine::openablePath(path));
    const int rc = sqlite3_open_v2(name.constData(), &m_db, flags | SqliteEngine::openFlags(), nullptr);
    // The destructor does not run when a constructor throws, so the handle is closed here. SQLite
    // usually returns a handle even when the open fails, and closing a null one does nothing.
    try {
        if (rc != SQLITE_OK)
            fail(rc);
        sqlite3_extended_result_codes(m_db, 1);
        SqliteEngine::waitForBusyFiles(m_db);
        SqliteEngine::registerCaselessText(m_db);
    } catch (...) {
        sqlite3_close_v2(m_db);
        throw;
    }
}

BareHandle::~BareHandle() {
    sqlite3_close_v2(m_db);
}

void BareHandle::exec(const char* sql) {
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
}

QStringList BareHandle::column(const char* sql, const QList<QByteArray>& texts) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
    // SQL parameters count from 1, so texts[0] binds to the first. SQLITE_STATIC makes no copy:
    // the caller's texts must stay unchanged until the statement is finalized.
    for (int i = 0; i < texts.size(); ++i)
        sqlite3_bind_text(stmt, i + 1, texts[i].constData(), int(texts[i].size()), SQLITE_STATIC);
    QStringList values;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    // Finalized before the check so that a failed step does not leak the statement. The step's
    // error stays on the handle for fail() to read.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        fail(rc);
    return values;
}

void BareHandle::readSchema() {
    column("SELECT count(*) FROM sqlite_master");
}

QStringList BareHandle::integrityFaults() {
    QStringList faults;
    try {
        // A sound file yields the single row "ok", hence an empty list. column() reads all rows
        // before the loop starts, so a failure midway leaves only its own description.
        for (const QString& line : column("PRAGMA integrity_check"))
            if (line != QLatin1String("ok"))
                faults << line;
    } catch (const DatabaseError& e) {
        faults << e.description();
    }
    return faults;
}

QStringList BareHandle::cipherFaults() {
    try {
        // This check returns no row for a sound file, so nothing needs filtering out.
        return column("PRAGMA cipher_integrity_check");
    } catch (const DatabaseError& e) {
        return {e.description()};
    }
}

void BareHandle::copyUnderSharedLock(const platform::FileHandle& target) {
    exec("BEGIN");
    try {
        // A plain BEGIN takes no lock yet. This read acquires the shared lock, so it must come
        // before the copy.
        readSchema();
        platform::copyContent(fileDescriptor(), target);
    } catch (...) {
        exec("ROLLBACK");
        throw;
    }
    exec("COMMIT");
}

void BareHandle::lockExclusively() {
    exec("BEGIN EXCLUSIVE");
}

void BareHandle::unlock() {
    // Needs the transaction that lockExclusively began; without one, ROLLBACK fails and this
    // throws.
    exec("ROLLBACK");
}

void BareHandle::fail(int rc) const {
    // Reads the handle's latest error, so call it before any other engine call on the handle.
    // Without a handle, only rc is left to describe the failure.
    const int code = m_db ? sqlite3_extended_errcode(m_db) : rc;
    const QString engineText = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
    const DatabaseError::Kind kind = SqliteEngine::errorKind(code);
    QString description = QStringLiteral("\"%1\": %2").arg(QDir::toNativeSeparators(m_path), engineText);
    if (kind == DatabaseError::Kind::Busy)
        description = DatabaseError::busyDescription(ConnectionSettings::busyTimeout(), engineText);
    else if (code == SQLITE_CANTOPEN_SYMLINK)
        description = SqliteEngine::linkDescription(m_path);
    throw DatabaseError(kind, code, description);
}

int BareHandle::fileDescriptor() const {
    const int fd = SqliteEngine::fileDescriptor(m_db);
    if (fd < 0)
        throw DatabaseError(
            DatabaseError::Kind::General, SQLITE_MISUSE,
            QStringLiteral("\"%1\": the engine has no descriptor of the file").arg(QDir::toNativeSeparators(m_path)));
    return fd;
}

} // namespace bv
