#include "BareFile.h"

#include "data/DatabaseError.h"
#include "data/FileRewrite.h"
#include "data/SqlCipherKey.h"
#include "data/SqliteEngine.h"

#include <QDir>
#include <QFile>

#include <sqlcipher/sqlite3.h>

namespace bv {

BareFile::BareFile(const QString& path, const QString& keyOf, const QString& password, Mode mode)
    : m_path(path) {
    const int flags = mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY
                      : mode == Mode::Create ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                                             : SQLITE_OPEN_READWRITE;
    // A restore cut off by a crash is finished first, as every open of the program's own does.
    FileRewrite::finishInterruptedOverwrite(path);
    const QByteArray name = QFile::encodeName(path);
    const int rc = sqlite3_open_v2(name.constData(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    try {
        if (rc != SQLITE_OK)
            fail(rc);
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, ConnectionSettings::busyTimeout());
        SqliteEngine::registerCaselessText(m_db);
        SqliteEngine::keyBareHandle(m_db, sameSalt(path, keyOf) || mode == Mode::Create ? keyOf : path, password);
    } catch (...) {
        sqlite3_close_v2(m_db);
        throw;
    }
}

BareFile::~BareFile() {
    sqlite3_close_v2(m_db);
}

void BareFile::exec(const char* sql) {
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
}

QStringList BareFile::column(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
    QStringList values;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        fail(rc);
    return values;
}

void BareFile::fail(int rc) const {
    const int code = m_db ? sqlite3_extended_errcode(m_db) : rc;
    const QString engineText = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
    const DatabaseError::Kind kind = SqliteEngine::errorKind(code);
    QString description = QStringLiteral("\"%1\": %2").arg(QDir::toNativeSeparators(m_path), engineText);
    if (kind == DatabaseError::Kind::Busy)
        description = DatabaseError::busyDescription(ConnectionSettings::busyTimeout(), engineText);
    throw DatabaseError(kind, code, description);
}

bool BareFile::sameSalt(const QString& a, const QString& b) {
    auto saltOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.read(sqlcipher::kSaltBytes) : QByteArray();
    };
    const QByteArray first = saltOf(a);
    return first.size() == sqlcipher::kSaltBytes && first == saltOf(b);
}

} // namespace bv
