/*
 * Builds the failures of the database layer and rewords them for the user. placedAt() returns a
 * new error and leaves the one it is called on unchanged: kind, code and code text carry over, and
 * the earlier description ends up in brackets at the end of the new message. Read-only and
 * full-disk failures are recognised by the file engine's number or the server's SQLSTATE text.
 */
#include "DatabaseError.h"

namespace bv {

DatabaseError::DatabaseError(Kind kind, int code, const QString& description)
    : std::runtime_error(description.toStdString())
    , m_kind(kind)
    , m_code(code)
    , m_description(description) {}

QString DatabaseError::busyDescription(int timeoutMs, const QString& engineText) {
    // Three significant digits without trailing zeros: 10000 ms reads as 10 seconds, 2500 ms as
    // 2.5.
    return QStringLiteral("The database is in use by another user and did not become free within %1 seconds (%2).")
        .arg(QString::number(timeoutMs / 1000.0, 'g', 3), engineText);
}

DatabaseError DatabaseError::refusedStatement(const QString& what, const QString& engineText) {
    QString description = what + QStringLiteral(" was refused: this connection runs only statements that read");
    description += engineText.isEmpty() ? QStringLiteral(".") : QStringLiteral(" (%1).").arg(engineText);
    return DatabaseError(Kind::Refused, 23 /* SQLite's SQLITE_AUTH */, description);
}

namespace {

// The engines' codes for a database that may not be written (SQLite's primary result codes, the server's
// SQLSTATE), for a full disk, and for a file that could not be read or written.
bool isReadOnly(const DatabaseError& e) {
    // The low byte of an extended result code is its primary code: 1032 & 0xFF is 8, so the
    // variants of the read-only failure match too.
    return (e.code() & 0xFF) == 8 || e.codeText() == QLatin1String("25006");
}
bool isDiskFull(const DatabaseError& e) {
    return (e.code() & 0xFF) == 13 || e.codeText() == QLatin1String("53100");
}
bool isInputOutput(const DatabaseError& e) {
    return (e.code() & 0xFF) == 10 || (e.code() & 0xFF) == 14;
}

QString capitalized(QString text) {
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

} // namespace

DatabaseError DatabaseError::placedAt(const QString& place) const {
    if (m_kind == Kind::UniqueViolation || m_kind == Kind::Busy || m_kind == Kind::NoPassword ||
        m_kind == Kind::Refused)
        return *this;
    QString told;
    // The codes are tested before the kinds, so a CannotOpen failure with a read-only code is told
    // as read-only, not as unreachable.
    if (isReadOnly(*this))
        told = QStringLiteral("%1 cannot be changed: it is read-only. Ask whoever looks after it for the right "
                              "to change it, then try again (%2).");
    else if (isDiskFull(*this))
        told = QStringLiteral("%1 cannot be changed: the disk that holds it is full. Make room on it, then try "
                              "again (%2).");
    else if (isInputOutput(*this) || m_kind == Kind::CannotOpen)
        told = QStringLiteral("%1 cannot be reached or read: check the network connection to it and that it "
                              "may be written to, then try again (%2).");
    else if (m_kind == Kind::AccessRefused)
        told = QStringLiteral("%1 refused the user name or the password. Check the address in \"Network\" and the "
                              "database password with whoever looks after the server (%2).");
    else if (m_kind == Kind::NotADatabase)
        told = QStringLiteral("%1 cannot be read: it is damaged, or it is no Brelvane database. Ask whoever looks "
                              "after it to put back its last good copy (%2).");
    else
        told = QStringLiteral("%1 refused the command. Try again; if the failure comes back, pass this message on "
                              "to whoever looks after the database (%2).");
    // Both arguments go in with one call, so a %1 inside a path or the engine's text is not taken
    // for a placeholder.
    DatabaseError placed(m_kind, m_code, told.arg(capitalized(place), m_description));
    // The constructor takes no code text; without this a server failure would show 0 instead of
    // its SQLSTATE.
    placed.m_codeText = m_codeText;
    return placed;
}

} // namespace bv
