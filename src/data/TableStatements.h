#pragma once

#include "Columns.h"

#include <QStringList>

namespace bv {

// How an engine spells the program's tables: the statements that create them and their indexes are made from
// the column table once, in each engine's words.
struct TableDialect {
    QString (*name)(std::string_view name);      // a table, column or index name as the engine writes it
    QLatin1String (*type)(columns::Type type);   // a column's type
    QString (*uniqueKey)(const QString& column); // a key of a unique index, over the column as spelled
};

// CREATE TABLE and CREATE INDEX statements, IF NOT EXISTS, for every table in order, each followed by its
// indexes.
QStringList tableStatements(const TableDialect& dialect);

} // namespace bv
