#pragma once

#include <QString>
#include <QStringList>

#include <vector>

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

// A batch of rows goes to the server as one statement: each column's values as one bound array, which
// serverRowsOfArrays reads back as rows, each with its position in the batch (from 1) in the column `ord`.
// The array's text for a bound value: a null element where the pointer is null.
QString serverTextArray(const std::vector<const QString*>& values);
// "unnest(CAST(? AS text array), ...) WITH ORDINALITY AS alias(names..., ord)", one placeholder per name.
QString serverRowsOfArrays(const QStringList& names, const QString& alias);
// The key column `column` equals the text of the expression `other` without regard to case, as the server's
// unique index compares them (see keyColumnEquals).
QString serverKeyColumnEqualsExpression(const QString& column, const QString& other);

// The statements that create the tables of the import log where they are missing.
QStringList importLogTables(bool server);

} // namespace bv::EngineSql
