#include "KeySequence.h"

#include "Connection.h"
#include "PgAddress.h"

namespace bv::KeySequence {
namespace {

QString nameOf(std::string_view table) {
    return QString::fromLatin1(table.data(), qsizetype(table.size()));
}

// The file's AUTOINCREMENT keeps the highest ID given in sqlite_sequence, one row per table.
void reserveOnFile(Connection& connection, const QString& table, qint64 highest) {
    connection.execute(Statement("UPDATE sqlite_sequence SET seq = ? WHERE name = ? AND seq < ?")
                           .bind(highest)
                           .bind(table)
                           .bind(highest));
    connection.execute(Statement("INSERT INTO sqlite_sequence (name, seq) SELECT ?, ? WHERE NOT EXISTS "
                                 "(SELECT 1 FROM sqlite_sequence WHERE name = ?)")
                           .bind(table)
                           .bind(highest)
                           .bind(table));
}

// The server's identity column has a sequence of its own; its last value stays where it is when it is higher
// already, and so does an ID stored above it.
void reserveOnServer(Connection& connection, const QString& table, qint64 highest) {
    connection.query(Statement(QStringLiteral("select setval(q.s, greatest(?, (select coalesce(max(ID), 0) from %1), "
                                              "coalesce(pg_sequence_last_value(q.s), 0))) from "
                                              "(select cast(pg_get_serial_sequence(?, 'ID') as regclass) as s) q")
                                   .arg(table))
                         .bind(highest)
                         .bind(QLatin1Char('"') + table + QLatin1Char('"')));
}

} // namespace

void reserveThrough(Connection& connection, std::string_view table, qint64 highest) {
    if (highest < 1)
        return;
    const QString name = nameOf(table);
    if (PgAddress::isServer(connection.settings().target))
        reserveOnServer(connection, name, highest);
    else
        reserveOnFile(connection, name, highest);
}

} // namespace bv::KeySequence
