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

// One query procedure of a list window: the key of its remembered sort column, and the header of the column
// its fill widens (empty for none). Each list declares its procedures once; tests and benchmarks use them.
struct ListQuery {
    const char* sortKey;
    const char* wideColumn;

    QString key() const { return QLatin1String(sortKey); }
    QString wide() const { return QLatin1String(wideColumn); }
};

} // namespace bv
