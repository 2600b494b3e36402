/*
 * Each call both builds the clause and advances the toggle.
 */
#include "SortToggle.h"

namespace bv {

QString SortToggle::orderBy(int sortInt) {
    QString clause = QStringLiteral(" order by ") + QString::number(sortInt);
    if (sortInt == m_last) {
        clause += QStringLiteral(" Desc ");
        // Zero matches no 1-based column, so the next request ascends.
        m_last = 0;
    } else {
        m_last = sortInt;
    }
    return clause;
}

} // namespace bv
