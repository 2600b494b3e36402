#include "DatabaseError.h"

namespace bv {

DatabaseError::DatabaseError(Kind kind, int code, const QString& description)
    : std::runtime_error(description.toStdString())
    , m_kind(kind)
    , m_code(code)
    , m_description(description) {}

} // namespace bv
