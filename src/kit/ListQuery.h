#pragma once

#include <QString>

namespace bv {

// One query procedure of a list window: the key of its remembered sort column, and the header of the column
// its fill widens (empty for none). Each list declares its procedures once; tests and benchmarks use them.
struct ListQuery {
    const char* sortKey;
    const char* wideColumn;

    QString key() const { return QLatin1String(sortKey); }
    QString wide() const { return QLatin1String(wideColumn); }
};

} // namespace bv
