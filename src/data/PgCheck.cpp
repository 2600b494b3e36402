#include "PgCheck.h"

#include "DatabaseError.h"

#include <QStringList>

namespace bv::PgCheck {
namespace {

QStringList column(Connection& connection, const QString& sql) {
    QStringList values;
    for (Result r = connection.query(Statement(sql)); !r.eof(); r.moveNext())
        values << r.value(0);
    return values;
}

bool hasAmcheck(Connection& connection) {
    if (column(connection, QStringLiteral("SELECT count(*) FROM pg_extension WHERE extname = 'amcheck'")).value(0) !=
        QLatin1String("0"))
        return true;
    try {
        connection.execute(Statement("CREATE EXTENSION IF NOT EXISTS amcheck"));
        return true;
    } catch (const DatabaseError&) {
        return false; // the server user may not install extensions
    }
}

} // namespace

std::optional<int> checkIndexes(Connection& connection) {
    if (!hasAmcheck(connection))
        return std::nullopt;
    const QStringList checked =
        column(connection,
               QStringLiteral("SELECT c.relname, bt_index_check(c.oid, true) FROM pg_index i JOIN pg_class c ON c.oid "
                              "= i.indexrelid "
                              "JOIN pg_am a ON a.oid = c.relam WHERE a.amname = 'btree' AND i.indrelid IN "
                              "('\"ContactInfo\"'::regclass, '\"LeadInfo\"'::regclass, '\"QuickLead\"'::regclass, "
                              "'\"DeletedRecords\"'::regclass)"));
    return int(checked.size());
}

qint64 readEveryRow(Connection& connection, const QString& table) {
    return column(connection,
                  QStringLiteral("SELECT count(*) FROM (SELECT length(t::text) FROM \"%1\" t) AS every_row").arg(table))
        .value(0)
        .toLongLong();
}

} // namespace bv::PgCheck
