#include "ServerFind.h"

#include "Columns.h"
#include "Connection.h"
#include "DatabaseError.h"
#include "FindWords.h"
#include "PgDialect.h"
#include "Schema.h"
#include "TextFolding.h"

namespace bv {
namespace {

QString qstring(std::string_view text) {
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// The server compares the values joined into one text, in the searches' form, the same expression that its
// trigram indexes hold, so that a LIKE of a word finds its candidates through them.
QString serverFolded(const QStringList& values) {
    QStringList parts;
    for (const QString& v : values)
        parts << QStringLiteral("coalesce(%1, '')").arg(v);
    // Joined with || rather than concat_ws, which the server does not allow in an index.
    return PgDialect::searchFolded(parts.join(QStringLiteral(" || chr(10) || ")));
}

// The names of the server's indexes, by the version of the searches' form their expressions hold: the first
// version's carry no number. One for each kind of record, then the customers' names.
QStringList indexNamesOf(int foldingVersion) {
    QStringList bases;
    for (const columns::Kind& kind : columns::kKinds)
        bases << qstring(kind.findIndex);
    bases << qstring(columns::kFindCustomerNamesIndex);
    QStringList names;
    for (const QString& base : bases)
        names << (foldingVersion == 1 ? base : QStringLiteral("%1Fold%2").arg(base).arg(foldingVersion));
    return names;
}

QStringList ownValues(RecordKind kind) {
    QStringList values = Schema::findValues(kind);
    if (kind == RecordKind::Note)
        values = values.mid(0, 4); // the customer's name is compared through the customers' own names
    return values;
}

QString customerNames() {
    return serverFolded({QStringLiteral("c.FirstName"), QStringLiteral("c.LastName")});
}

// The word anywhere in a text, as a pattern of the server's LIKE: its '%', '_' and '\' stand for themselves
// (the backslash is LIKE's escape character where the statement names no other).
QString containsPattern(const QString& folded) {
    QString escaped = folded;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('%'), QStringLiteral("\\%"))
        .replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// One word's condition: its folded form, or its digits, occurs in the record's text (for a note, also in its
// customer's name). The comparison is the server's LIKE that keeps case (~~): both sides are in the searches' form,
// lower case already, and the dialect's LIKE (ILIKE) would lower the record's whole text again for every record the
// index leaves to check. The customers whose names hold the word are looked up once, as an array, so that the
// server can join the notes of those customers (their ContactID's index) to the notes that hold it themselves
// (the trigram index) in one bitmap; a subquery per note in the OR would make it read every note.
void appendServerWord(Statement& s, RecordKind kind, const QString& folded, const QString& digits) {
    const QString text = serverFolded(ownValues(kind));
    QStringList forms{folded};
    if (!digits.isEmpty())
        forms << digits;
    QStringList alternatives;
    for (const QString& form : forms) {
        alternatives << QStringLiteral("%1 ~~ ?").arg(text);
        s.values.emplace_back(containsPattern(form));
        if (kind == RecordKind::Note) {
            alternatives << QStringLiteral("r.ContactID = any(array(select c.ID from ContactInfo c where %1 ~~ ?))")
                                .arg(customerNames());
            s.values.emplace_back(containsPattern(form));
        }
    }
    s.sql += QStringLiteral(" and (%1)").arg(alternatives.join(QStringLiteral(" or ")));
}

qint64 count(Connection& connection, const QString& sql) {
    const Result r = connection.query(Statement(sql));
    return r.eof() ? 0 : r.value(0).toLongLong();
}

// The server's indexes of the search, as the server names them (in lower case), in a list for "in (...)".
QString indexList(const QStringList& names) {
    QStringList quoted;
    for (const QString& name : names)
        quoted << QLatin1Char('\'') + name.toLower() + QLatin1Char('\'');
    return quoted.join(QStringLiteral(", "));
}

// The indexes of the search whose build broke off: the server leaves such an index behind unusable.
QStringList unusableIndexes(Connection& connection) {
    QStringList names;
    for (Result r = connection.query(
             Statement(QStringLiteral("select c.relname from pg_index i join pg_class c on c.oid = i.indexrelid "
                                      "where c.relname in (%1) and not (i.indisvalid and i.indisready) order by 1")
                           .arg(indexList(ServerFind::indexNames()))));
         !r.eof(); r.moveNext())
        names << r.value(0);
    return names;
}

// The indexes of earlier versions' searches' form, which no search of this version uses.
QStringList earlierIndexes(Connection& connection) {
    QStringList names;
    for (Result r = connection.query(Statement(QStringLiteral("select relname from pg_class where relkind = 'i' and "
                                                              "relname in (%1) order by 1")
                                                   .arg(indexList(ServerFind::earlierIndexNames()))));
         !r.eof(); r.moveNext())
        names << r.value(0);
    return names;
}

} // namespace

QStringList ServerFind::indexNames() {
    return indexNamesOf(text::kSearchFoldingVersion);
}

QStringList ServerFind::earlierIndexNames() {
    QStringList names;
    for (int version = 1; version < text::kSearchFoldingVersion; ++version)
        names << indexNamesOf(version);
    return names;
}

QStringList ServerFind::indexStatements() {
    const QStringList names = indexNames();
    QStringList sql{QStringLiteral("create extension if not exists pg_trgm")};
    for (RecordKind kind : kRecordKinds)
        sql << QStringLiteral("create index concurrently if not exists %1 on %2 using gin ((%3) gin_trgm_ops)")
                   .arg(names.at(int(kind)), qstring(columns::table(kind).name),
                        serverFolded(ownValues(kind)).replace(QLatin1String("r."), QString()));
    sql << QStringLiteral("create index concurrently if not exists %1 on ContactInfo using gin ((%2) gin_trgm_ops)")
               .arg(names.at(kRecordKindCount), customerNames().replace(QLatin1String("c."), QString()));
    return sql;
}

bool ServerFind::needsBuilding() {
    const QStringList names = indexNames();
    const qint64 usable = count(m_connection, QStringLiteral("select count(*) from pg_index i join pg_class c on "
                                                             "c.oid = i.indexrelid where c.relname in (%1) and "
                                                             "i.indisvalid and i.indisready")
                                                  .arg(indexList(names)));
    return usable < names.size() || !earlierIndexes(m_connection).isEmpty();
}

// The indexes are built concurrently, so that other desktops keep writing meanwhile; one left unusable by a
// build broken off is built again, and those of an earlier searches' form are dropped. A server where the
// extension cannot be created searches without the indexes, with the same results.
void ServerFind::build(const std::function<void(int)>& progress, const std::atomic<bool>&) {
    try {
        for (const QString& name : unusableIndexes(m_connection) + earlierIndexes(m_connection))
            m_connection.execute(Statement(QStringLiteral("drop index concurrently if exists %1").arg(name)));
        for (const QString& sql : indexStatements())
            m_connection.execute(Statement(sql));
    } catch (const DatabaseError&) {
    }
    progress(100);
}

QStringList ServerFind::check() {
    QStringList problems;
    for (const QString& name : unusableIndexes(m_connection))
        problems << QStringLiteral("The quick-find index %1 on the server is not usable; the search checks every "
                                   "record instead.")
                        .arg(name);
    return problems;
}

Statement ServerFind::searchStatement(RecordKind kind, const FindWords& words, int limit) {
    Statement s(QStringLiteral("select r.ID, %1 from %2 r where 1 = 1")
                    .arg(shownValues(kind), qstring(columns::table(kind).name)));
    for (const auto& [folded, digits] : words.foldedWords())
        appendServerWord(s, kind, folded, digits);
    s.sql += QStringLiteral(" order by r.ID limit ?");
    s.bind(qint64(limit));
    return s;
}

FoundRecords ServerFind::search(const QString&, const FindWords& words, const std::atomic<bool>* cancel, int limit) {
    FoundRecords results;
    for (RecordKind kind : kRecordKinds)
        results[size_t(kind)] = rows(m_connection.query(searchStatement(kind, words, limit), cancel));
    return results;
}

} // namespace bv
