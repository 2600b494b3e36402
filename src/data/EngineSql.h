#pragma once

#include <QString>
#include <QStringList>

namespace bv::EngineSql {

// The parts of statements that each engine needs in its own words, where the translation of the file's dialect
// (PgDialect) cannot make one from the other: the conditions that let a lookup by the customers' unique key use
// the key's index as each engine builds it, and the tables of the import log. `server`: the database is on a
// server (ConnectionSettings::isServer).

// The key column `column` equals a bound text without regard to case. The file's index holds the column with the
// program's caseless collation; the server's holds a digest of the lowered text, which the lookup compares.
QString keyColumnEquals(const QString& column, bool server);
// The key column `column` is empty or null, as the index can narrow it.
QString keyColumnEmpty(const QString& column, bool server);
// Another text column equals a bound text (without regard to case, as the engines compare the program's texts).
QString textColumnEquals(const QString& column, bool server);

// The statements that create the tables of the import log where they are missing.
QStringList importLogTables(bool server);

} // namespace bv::EngineSql
