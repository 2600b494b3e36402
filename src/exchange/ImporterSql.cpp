#include "ImporterSql.h"

#include "data/EngineSql.h"

#include <QStringList>

#include <algorithm>

namespace bv::exchange::ImporterSql {
namespace {

QString fieldList(const QString& prefix = {}) {
    QStringList names;
    for (int f = 0; f < kCustomerFieldCount; ++f)
        names << prefix + columnName(f);
    return names.join(QStringLiteral(", "));
}

} // namespace

Statement insertUnlessPresent(const CustomerValues& values, const QString& modified, bool emptyKeyAsNull) {
    static const QString sql = [] {
        QStringList marks;
        for (int f = 0; f <= kCustomerFieldCount; ++f)
            marks << QStringLiteral("?");
        return QStringLiteral("INSERT INTO ContactInfo (%1, Modified) VALUES (%2) ON CONFLICT DO NOTHING RETURNING ID")
            .arg(fieldList(), marks.join(QStringLiteral(", ")));
    }();
    Statement s(sql);
    for (int f = 0; f < kCustomerFieldCount; ++f) {
        const QString& v = values[size_t(f)];
        const bool key = std::find(kKeyFields.begin(), kKeyFields.end(), f) != kKeyFields.end();
        if (emptyKeyAsNull && key && v.isEmpty())
            s.values.emplace_back(std::monostate());
        else
            s.bind(v);
    }
    return s.bind(modified);
}

Statement identicalCandidates(const CustomerValues& values, bool server) {
    QStringList conditions;
    Statement s;
    for (int f = 0; f < kCustomerFieldCount; ++f) {
        const QString name = columnName(f);
        const bool key = std::find(kKeyFields.begin(), kKeyFields.end(), f) != kKeyFields.end();
        if (values[size_t(f)].isEmpty()) {
            // The key's own columns as the index can narrow them: the file engine's index holds the column, the
            // server's a digest of it.
            conditions << (key ? EngineSql::keyColumnEmpty(name, server)
                               : QStringLiteral("coalesce(%1, '') = ''").arg(name));
            continue;
        }
        conditions << (key ? EngineSql::keyColumnEquals(name, server) : EngineSql::textColumnEquals(name, server));
        s.bind(values[size_t(f)]);
    }
    s.sql = QStringLiteral("SELECT ID, %1 FROM ContactInfo WHERE %2")
                .arg(fieldList(), conditions.join(QStringLiteral(" AND ")));
    return s;
}

Statement sameCustomer(const CustomerValues& values, bool server) {
    QStringList conditions;
    for (int f : kKeyFields)
        conditions << EngineSql::keyColumnEquals(columnName(f), server);
    Statement s(QStringLiteral("SELECT ID, %1 FROM ContactInfo WHERE %2")
                    .arg(fieldList(), conditions.join(QStringLiteral(" AND "))));
    for (int f : kKeyFields)
        s.bind(values[size_t(f)]);
    return s;
}

Statement customersBetween(qint64 first, qint64 last) {
    return Statement(
               QStringLiteral("SELECT ID, %1 FROM ContactInfo WHERE ID BETWEEN ? AND ? ORDER BY ID").arg(fieldList()))
        .bind(first)
        .bind(last);
}

Statement update(qint64 id, const QList<int>& fields, const CustomerValues& values) {
    QStringList assignments;
    for (int f : fields)
        assignments << columnName(f) + QStringLiteral(" = ?");
    Statement s(QStringLiteral("UPDATE ContactInfo SET %1 WHERE ID = ?").arg(assignments.join(QStringLiteral(", "))));
    for (int f : fields)
        s.bind(values[size_t(f)]);
    return s.bind(id);
}

} // namespace bv::exchange::ImporterSql
