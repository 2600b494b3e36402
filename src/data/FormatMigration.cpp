#include "FormatMigration.h"

#include "DatabaseError.h"
#include "FileRewrite.h"

#include <QDir>

#include <sqlcipher/sqlite3.h>

namespace bv {

FormatMigration::Outcome FormatMigration::upgrade(const QString& path, const QString& password) {
    const auto keyEarlierFormat = [&password](sqlite3* db) {
        QByteArray secret = password.toUtf8();
        sqlite3_key(db, secret.constData(), int(secret.size()));
        secret.fill('\0');
        sqlite3_exec(db, "PRAGMA cipher_compatibility = 3", nullptr, nullptr, nullptr);
    };
    try {
        const auto outcome = FileRewrite::rewrite(path, keyEarlierFormat, password,
                                                  FileRewrite::freeNameBeside(path, backupSuffix()), true);
        return outcome == FileRewrite::Outcome::Rewritten ? Outcome::Upgraded : Outcome::NotEarlierFormat;
    } catch (const DatabaseError& e) {
        if (e.kind() == DatabaseError::Kind::Busy)
            throw;
        throw DatabaseError(e.kind(), e.code(),
                            QStringLiteral("The database file \"%1\" was written by an earlier version of Brelvane "
                                           "and could not be upgraded; it was left as it was (%2).")
                                .arg(QDir::toNativeSeparators(path), e.description()));
    }
}

} // namespace bv
