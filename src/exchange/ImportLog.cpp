/*
 * Creates the import log's tables in the SQL form that suits the connection, and condenses a
 * record's fields into a short hash text for comparing records.
 */
#include "ImportLog.h"

#include "data/Connection.h"
#include "data/EngineSql.h"

namespace bv::exchange::ImportLog {
namespace {

template <class Values> QString fnvDigest(const Values& values) {
    // FNV-1a over the UTF-16 text of each field, a separator after each.
    quint64 hash = 1469598103934665603ull;
    // Mixes whole 16-bit units, not bytes, so the result differs from a bytewise FNV-1a of the
    // same text.
    auto mix = [&hash](quint16 unit) {
        hash ^= unit;
        hash *= 1099511628211ull;
    };
    for (const QString& value : values) {
        for (QChar c : value)
            mix(c.unicode());
        // Without the separator, the fields "ab", "c" and "a", "bc" would give the same digest.
        mix(0xFFFF);
    }
    return QString::number(hash, 16);
}

} // namespace

void ensureTables(Connection& connection) {
    for (const QString& sql : EngineSql::importLogTables(connection.settings().isServer()))
        connection.execute(Statement(sql));
}

QString digest(const CustomerValues& values) {
    return fnvDigest(values);
}

QString digest(const QStringList& values) {
    return fnvDigest(values);
}

// The digest depends on the order of the values, so reordering this list changes it.
QStringList noteDigestColumns() {
    return {QStringLiteral("LeadName2"), QStringLiteral("LeadDescription"), QStringLiteral("LeadNote"),
            QStringLiteral("LeadSource"), QStringLiteral("ContactID")};
}

QStringList leadDigestColumns() {
    return {QStringLiteral("Name"), QStringLiteral("Phone"), QStringLiteral("Email"), QStringLiteral("Lead"),
            QStringLiteral("Status")};
}

} // namespace bv::exchange::ImportLog
