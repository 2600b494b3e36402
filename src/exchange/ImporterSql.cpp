/*
 * Builds the parameterised SQL statements with which an import looks up, inserts and updates
 * customers in ContactInfo; nothing is executed here. Each function returns a Statement whose
 * bound values must follow the order of the question marks in its text, so text and binding loops
 * walk the same field order. Texts that do not depend on the row are built once and kept in
 * statics, while those that vary with the values or the chosen fields are put together on each
 * call. The batch functions pass one array per column instead of one value per field.
 */
#include "ImporterSql.h"

#include "data/EngineSql.h"

#include <QStringList>

#include <algorithm>

namespace bv::exchange::ImporterSql {
namespace {

// The columns come in field order from 0 up, which is the order the insert loops bind in and the
// order in which a result holds the fields after the ID.
QString fieldList(const QString& prefix = {}) {
    QStringList names;
    for (int f = 0; f < kCustomerFieldCount; ++f)
        names << prefix + columnName(f);
    return names.join(QStringLiteral(", "));
}

QStringList numbered(const QString& prefix, int count) {
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << prefix + QString::number(i);
    return names;
}

bool isKeyField(int f) {
    return std::find(kKeyFields.begin(), kKeyFields.end(), f) != kKeyFields.end();
}

// The field's values of the rows as one bound array.
QString fieldArray(const std::vector<const CustomerValues*>& rows, int f, const std::vector<bool>* emptyAsNull = {}) {
    // Entry i belongs to rows[i] in each column's array, so an empty value must still take its
    // place, as a null pointer or as an empty text; leaving it out would shift later rows' values
    // onto other customers.
    std::vector<const QString*> values;
    values.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const QString& v = (*rows[i])[size_t(f)];
        values.push_back(emptyAsNull && (*emptyAsNull)[i] && v.isEmpty() ? nullptr : &v);
    }
    return EngineSql::serverTextArray(values);
}

} // namespace

Statement insertUnlessPresent(const CustomerValues& values, const QString& modified, bool emptyKeyAsNull) {
    static const QString sql = [] {
        QStringList marks;
        // The loop runs one step past the last field, because the extra mark is for Modified: 18
        // fields give 19 marks.
        for (int f = 0; f <= kCustomerFieldCount; ++f)
            marks << QStringLiteral("?");
        return QStringLiteral("INSERT INTO ContactInfo (%1, Modified) VALUES (%2) ON CONFLICT DO NOTHING RETURNING ID")
            .arg(fieldList(), marks.join(QStringLiteral(", ")));
    }();
    Statement s(sql);
    for (int f = 0; f < kCustomerFieldCount; ++f) {
        const QString& v = values[size_t(f)];
        // Only key fields turn into null; an empty field outside the key is still bound as an
        // empty text.
        if (emptyKeyAsNull && isKeyField(f) && v.isEmpty())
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
        const bool key = isKeyField(f);
        if (values[size_t(f)].isEmpty()) {
            // The key's own columns as the index can narrow them: the file engine's index holds the column, the
            // server's a digest of it.
            conditions << (key ? EngineSql::keyColumnEmpty(name, server)
                               : QStringLiteral("coalesce(%1, '') = ''").arg(name));
            // The emptiness test has no mark, so nothing may be bound for it. A row with only two
            // filled fields gives eighteen conditions but two bound values.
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
    static const auto text = [](bool server) {
        QStringList conditions;
        for (int f : kKeyFields)
            conditions << EngineSql::keyColumnEquals(columnName(f), server);
        return QStringLiteral("SELECT ID, %1 FROM ContactInfo WHERE %2")
            .arg(fieldList(), conditions.join(QStringLiteral(" AND ")));
    };
    // The two texts differ in how the key columns are compared, so each engine keeps its own.
    static const QString onFile = text(false), onServer = text(true);
    Statement s(server ? onServer : onFile);
    for (int f : kKeyFields)
        s.bind(values[size_t(f)]);
    return s;
}

Statement sameCustomersOnServer(const std::vector<const CustomerValues*>& rows) {
    static const QString sql = [] {
        const QStringList keys = numbered(QStringLiteral("k"), int(kKeyFields.size()));
        QStringList conditions;
        for (size_t k = 0; k < kKeyFields.size(); ++k)
            conditions << EngineSql::serverKeyColumnEqualsExpression(QStringLiteral("c.") + columnName(kKeyFields[k]),
                                                                     QStringLiteral("b.") + keys[qsizetype(k)]);
        // A lookup of each row on its own (LATERAL, kept apart by its LIMIT), so that the server goes through the
        // unique index: as one join of the two sets it prices the digests of the lowered texts so low that it
        // reads and digests the whole table for every batch.
        return QStringLiteral("SELECT b.ord, c.* FROM %2 CROSS JOIN LATERAL (SELECT ID, %1 FROM ContactInfo c "
                              "WHERE %3 LIMIT 1) c")
            .arg(fieldList(QStringLiteral("c.")), EngineSql::serverRowsOfArrays(keys, QStringLiteral("b")),
                 conditions.join(QStringLiteral(" AND ")));
    }();
    Statement s(sql);
    // Array k must hold the field kKeyFields[k], as the conditions pair that column with b.k0,
    // b.k1 and so on. A row without a stored match yields no result row, so results are matched to
    // rows by ord and not by counting.
    for (int f : kKeyFields)
        s.bind(fieldArray(rows, f));
    return s;
}

Statement insertAllOnServer(const std::vector<const CustomerValues*>& rows, const std::vector<bool>& emptyKeyAsNull,
                            const QString& modified) {
    static const QString sql = [] {
        const QStringList values = numbered(QStringLiteral("v"), kCustomerFieldCount);
        return QStringLiteral("INSERT INTO ContactInfo (%1, Modified) SELECT %2, CAST(? AS timestamp(0)) FROM %3 "
                              "ORDER BY b.ord RETURNING ID")
            .arg(fieldList(), values.join(QStringLiteral(", ")),
                 EngineSql::serverRowsOfArrays(values, QStringLiteral("b")));
    }();
    Statement s(sql);
    // Modified is bound first here, unlike in insertUnlessPresent, since its mark stands in the
    // select list ahead of the arrays in FROM.
    s.bind(modified);
    for (int f = 0; f < kCustomerFieldCount; ++f)
        s.bind(fieldArray(rows, f, isKeyField(f) ? &emptyKeyAsNull : nullptr));
    return s;
}

Statement customersBetween(qint64 first, qint64 last) {
    return Statement(
               QStringLiteral("SELECT ID, %1 FROM ContactInfo WHERE ID BETWEEN ? AND ? ORDER BY ID").arg(fieldList()))
        .bind(first)
        .bind(last);
}

// The list must name at least one field, as SET without an assignment is not valid SQL. For fields
// {2, 5} the marks take values[2], values[5] and then the ID.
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
