#pragma once

#include <QString>
#include <QStringList>

struct sqlite3;

namespace bv {

// One engine handle on a database file or a backup, outside the program's pool: the backups, the restore and
// the check hold their own handle for the length of one piece of work and close it at its end. Keyed with the
// key of `keyOf` (the database whose password it is); a backup that has the database's salt costs no second
// key derivation.
class BareFile {
public:
    enum class Mode { ReadOnly, ReadWrite, Create };
    BareFile(const QString& path, const QString& keyOf, const QString& password, Mode mode);
    ~BareFile();
    BareFile(const BareFile&) = delete;
    BareFile& operator=(const BareFile&) = delete;

    sqlite3* get() const { return m_db; }
    // Runs statements that return nothing of interest; throws DatabaseError on failure.
    void exec(const char* sql);
    // The first column of every row of a statement.
    QStringList column(const char* sql);
    // Throws DatabaseError for the handle's last failure.
    [[noreturn]] void fail(int rc) const;

    // Whether two files have the same salt, the first bytes of an encrypted file.
    static bool sameSalt(const QString& a, const QString& b);

private:
    sqlite3* m_db = nullptr;
    QString m_path;
};

} // namespace bv
