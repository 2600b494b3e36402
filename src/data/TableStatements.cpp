/*
 * Turns the column table into a list of CREATE statements without running them, taking names,
 * types and unique keys in the spelling that the caller's TableDialect functions give.
 */
#include "TableStatements.h"

namespace bv {
namespace {

QString createTable(const TableDialect& dialect, const columns::Table& table) {
    QStringList definitions;
    for (const columns::Column& column : table.columns)
        definitions << dialect.name(column.name) + QLatin1Char(' ') + dialect.type(column.type);
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
        .arg(dialect.name(table.name), definitions.join(QStringLiteral(", ")));
}

QString createIndex(const TableDialect& dialect, const columns::Table& table, const columns::Index& index) {
    // For columns a and b a unique index gets uniqueKey(name(a)), uniqueKey(name(b)); any other
    // index gets the plain names, and %1 becomes empty, which leaves CREATE INDEX.
    QStringList keys;
    for (std::string_view column : index.columns)
        keys << (index.unique ? dialect.uniqueKey(dialect.name(column)) : dialect.name(column));
    return QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3 (%4)")
        .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(), dialect.name(index.name), dialect.name(table.name),
             keys.join(QStringLiteral(", ")));
}

} // namespace

QStringList tableStatements(const TableDialect& dialect) {
    QStringList list;
    for (const columns::Table* table : columns::kTables) {
        // The table comes before its indexes, since an index can only be created on a table that
        // exists.
        list << createTable(dialect, *table);
        for (const columns::Index& index : table->indexes)
            list << createIndex(dialect, *table, index);
    }
    return list;
}

} // namespace bv
