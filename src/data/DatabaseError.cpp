#include "DatabaseError.h"

namespace bv {

DatabaseError::DatabaseError(Kind kind, int code, const QString& description)
    : std::runtime_error(description.toStdString())
    , m_kind(kind)
    , m_code(code)
    , m_description(description) {}

QString DatabaseError::busyDescription(int timeoutMs, const QString& engineText) {
    return QStringLiteral("The database is in use by another user and did not become free within %1 seconds (%2).")
        .arg(QString::number(timeoutMs / 1000.0, 'g', 3), engineText);
}

} // namespace bv
