#pragma once

#include <QString>

#include <functional>

namespace bv {
struct ConnectionSettings;
}

namespace bv::bench {

// One figure: what, N, the program's value, the value it is measured against (0 for none), unit, note.
using Report = std::function<void(const QString& what, int n, double program, double against, const QString& unit,
                                  const QString& note)>;

// The quick find on the sample database: time to the first results of two-word searches with the index against
// the same search as a LIKE scan, in the data layer and from a keystroke in the Find window; the cost of a
// customer's add, update and delete with the index's triggers against without them; the index's size against
// the text it covers, and the time of its build. The database's index is dropped and built again on the way.
void benchFind(const ConnectionSettings& settings, int n, const Report& report);

// The quick find on the server's sample database: the time of each two-word search on an open connection, its
// trigram indexes built and the tables analysed, against the same three selects typed into psql.
void benchServerFind(const ConnectionSettings& settings, int n, const Report& report);

} // namespace bv::bench
