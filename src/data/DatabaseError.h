#pragma once

#include <QString>

#include <stdexcept>

namespace bv {

// Every failure of the database layer. The description is the engine's own text, completed where the engine's
// words alone would not tell an office user what went wrong (which file, which folder).
class DatabaseError : public std::runtime_error {
public:
    enum class Kind {
        General,
        UniqueViolation, // the unique index over first name, last name, phone 1 and e-mail 1
        CannotOpen,      // folder or file missing, no access
        NotADatabase,    // wrong password, or not a database file
        Busy,            // another user held the file longer than the wait allows
        NoPassword,      // the installation has no database password
    };

    DatabaseError()
        : DatabaseError(Kind::General, 0, {}) {}
    DatabaseError(Kind kind, int code, const QString& description);

    Kind kind() const { return m_kind; }
    // The engine's own error code (SQLite's extended result code, or a PostgreSQL SQLSTATE as a number).
    int code() const { return m_code; }
    const QString& description() const { return m_description; }

private:
    Kind m_kind;
    int m_code;
    QString m_description;
};

} // namespace bv
