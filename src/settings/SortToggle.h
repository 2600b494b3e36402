#pragma once

#include <QString>

namespace bv {

// The remembered sort column of one list query: asking for the same column twice in a row sorts it
// descending, a third time ascending again; another column always sorts ascending.
class SortToggle {
public:
    // The clause to append to the query for the 1-based column sortInt.
    QString orderBy(int sortInt);
    int lastSortColumn() const { return m_last; }

private:
    int m_last = 0;
};

} // namespace bv
