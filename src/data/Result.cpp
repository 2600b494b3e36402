/*
 * Reads a query's rows once from front to back through a cursor, holding the session that the
 * cursor depends on. The constructor already steps to the first row, so callers test eof() before
 * reading and call moveNext() after each row.
 */
#include "Result.h"

#include "DateText.h"

namespace bv {

Result::Result(std::shared_ptr<EngineSession> session, std::unique_ptr<Cursor> cursor)
    : m_session(std::move(session))
    , m_cursor(std::move(cursor)) {
    m_eof = !m_cursor || !m_cursor->next();
}

Result::~Result() {
    // The cursor goes before the session it reads from.
    m_cursor.reset();
}

void Result::moveNext() {
    if (!m_eof)
        m_eof = !m_cursor->next();
}

int Result::fieldCount() const {
    return m_cursor ? m_cursor->fieldCount() : 0;
}

QString Result::fieldName(int i) const {
    return m_cursor->fieldName(i);
}

FieldKind Result::fieldKind(int i) const {
    return m_cursor->fieldKind(i);
}

int Result::fieldIndex(QStringView name) const {
    const int n = fieldCount();
    for (int i = 0; i < n; ++i)
        if (name.compare(m_cursor->fieldName(i), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool Result::isNull(int i) const {
    return m_eof || m_cursor->isNull(i);
}

QString Result::value(int i) const {
    // An unknown name arrives here as -1 from fieldIndex() and reads as empty text.
    if (m_eof || i < 0 || i >= fieldCount() || m_cursor->isNull(i))
        return {};
    const std::string_view text = m_cursor->text(i);
    const QString value = QString::fromUtf8(text.data(), qsizetype(text.size()));
    if (m_cursor->fieldKind(i) == FieldKind::DateTime)
        return DateText::display(value);
    return value;
}

QString Result::value(QStringView name) const {
    return value(fieldIndex(name));
}

// Unlike value(), does not check the index: while on a row, i must be from 0 to fieldCount() - 1.
std::string_view Result::raw(int i) const {
    if (m_eof || m_cursor->isNull(i))
        return {};
    return m_cursor->text(i);
}

} // namespace bv
