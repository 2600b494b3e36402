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
        AccessRefused,   // the database server refused the user name or the password
        Busy,            // another user held the file longer than the wait allows
        NoPassword,      // the installation has no database password
        Refused,         // a statement that a connection which only reads does not run
    };

    DatabaseError()
        : DatabaseError(Kind::General, 0, {}) {}
    DatabaseError(Kind kind, int code, const QString& description);

    // The description of a file or a row that another user held longer than the wait allows.
    static QString busyDescription(int timeoutMs, const QString& engineText);
    // A statement that a connection which only reads does not run: `what` names it ("PRAGMA rekey"); the
    // engine's own words follow where it gives them.
    static DatabaseError refusedStatement(const QString& what, const QString& engineText = {});

    // The same failure told for the user: the database's place ("the database file "…"", "the database
    // server …"), what the user can do, then the engine's own text. A duplicate, a busy database, a missing
    // password and a refused statement are told well enough already and stay as they are.
    DatabaseError placedAt(const QString& place) const;

    Kind kind() const { return m_kind; }
    // The engine's own error code: SQLite's extended result code; 0 for a server's SQLSTATE.
    int code() const { return m_code; }
    // The code as the user sees it: SQLite's number, or the server's five-character SQLSTATE.
    QString codeText() const { return m_codeText.isEmpty() ? QString::number(m_code) : m_codeText; }
    void setCodeText(const QString& codeText) { m_codeText = codeText; }
    const QString& description() const { return m_description; }

private:
    Kind m_kind;
    int m_code;
    QString m_description;
    QString m_codeText;
};

} // namespace bv
