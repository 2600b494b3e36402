#include "QuickFind.h"

#include "FindIndex.h"

#include "data/Connection.h"
#include "data/FindWords.h"
#include "data/PgDialect.h"
#include "data/Schema.h"
#include "data/TextFolding.h"

#include <algorithm>
#include <iterator>

namespace bv {
namespace {

struct KindSql {
    const char* table;
    const char* index;
    const char* shown;     // the found record's texts, over the record (alias r)
    const char* checkJoin; // what the file's check of a record reads besides the record (Schema::findCheckValues)
};

constexpr KindSql kKinds[] = {
    {"ContactInfo", "FindContacts", "r.FirstName, r.LastName, r.Company, r.Phone1, r.Email1f, r.City", ""},
    {"LeadInfo", "FindNotes",
     "r.LeadName2, r.LeadDescription, r.LeadNote, r.LeadSource, "
     "(SELECT trim(coalesce(owner.FirstName, '') || ' ' || coalesce(owner.LastName, '')) FROM ContactInfo owner "
     "WHERE owner.ID = r.ContactID)",
     " LEFT JOIN ContactInfo c ON c.ID = r.ContactID"},
    {"QuickLead", "FindLeads", "r.Name, r.Phone, r.Email, r.Lead, r.Status", ""},
};

QString fileCheck(int kind) {
    const Schema::FindCheck check = Schema::findCheckValues(kind);
    return QStringLiteral("brelvane_find(?, %1, %2)").arg(check.phones).arg(check.values.join(QStringLiteral(", ")));
}

// The records of one kind whose values hold every word. With the index, its candidates are read in ID order
// and each is checked until the limit is reached; without it every record is checked.
Statement fileSearch(int kind, const QString& trigrams, const QString& typed, int limit) {
    const KindSql& k = kKinds[kind];
    const QString check = fileCheck(kind);
    Statement s;
    if (trigrams.isEmpty()) {
        s.sql = QStringLiteral("SELECT r.ID, %1 FROM %2 r%3 WHERE %4 ORDER BY r.ID LIMIT ?")
                    .arg(QLatin1String(k.shown), QLatin1String(k.table), QLatin1String(k.checkJoin), check);
        s.bind(typed);
    } else {
        s.sql = QStringLiteral("SELECT r.ID, %1 FROM %2(?) f CROSS JOIN %3 r ON r.ID = f.rowid%4 WHERE %5 "
                               "ORDER BY f.rowid LIMIT ?")
                    .arg(QLatin1String(k.shown), QLatin1String(k.index), QLatin1String(k.table),
                         QLatin1String(k.checkJoin), check);
        s.bind(trigrams).bind(typed);
    }
    s.bind(qint64(limit));
    return s;
}

// The records of one kind changed since the index last caught up, each checked: the index may not hold their
// new text yet.
Statement pendingSearch(int kind, const QString& typed, int limit) {
    const KindSql& k = kKinds[kind];
    Statement s(QStringLiteral("SELECT r.ID, %1 FROM FindPending p CROSS JOIN %2 r ON r.ID = p.ID%3 WHERE p.Kind = %4 "
                               "AND %5 ORDER BY r.ID LIMIT ?")
                    .arg(QLatin1String(k.shown), QLatin1String(k.table), QLatin1String(k.checkJoin))
                    .arg(kind)
                    .arg(fileCheck(kind)));
    s.bind(typed).bind(qint64(limit));
    return s;
}

// --- the server ------------------------------------------------------------------------------------------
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
// version's carry no number.
constexpr const char* kServerIndexBases[] = {"FindContacts", "FindNotes", "FindLeads", "FindCustomerNames"};

QStringList serverIndexNamesOf(int foldingVersion) {
    QStringList names;
    for (const char* base : kServerIndexBases)
        names << (foldingVersion == 1 ? QLatin1String(base)
                                      : QStringLiteral("%1Fold%2").arg(QLatin1String(base)).arg(foldingVersion));
    return names;
}

QStringList ownValues(int kind) {
    QStringList values = Schema::findValues(kind);
    if (kind == QuickFind::Notes)
        values = values.mid(0, 4); // the customer's name is compared through the customers' own names
    return values;
}

QString customerNames() {
    return serverFolded({QStringLiteral("c.FirstName"), QStringLiteral("c.LastName")});
}

QString likePattern(const QString& folded) {
    return QLatin1Char('%') + folded + QLatin1Char('%');
}

// One word's condition: its folded form, or its digits, occurs in the record's text (for a note, also in its
// customer's name). A typed '%' or '_' would be a wildcard of LIKE: the position check keeps them literal.
void appendServerWord(Statement& s, int kind, const QString& folded, const QString& digits) {
    const QString text = serverFolded(ownValues(kind));
    QStringList forms{folded};
    if (!digits.isEmpty())
        forms << digits;
    QStringList alternatives;
    for (const QString& form : forms) {
        alternatives << QStringLiteral("(%1 like ? and strpos(%1, ?) > 0)").arg(text);
        s.values.emplace_back(likePattern(form));
        s.values.emplace_back(form);
        if (kind == QuickFind::Notes) {
            alternatives << QStringLiteral("r.ContactID in (select c.ID from ContactInfo c where %1 like ? and "
                                           "strpos(%1, ?) > 0)")
                                .arg(customerNames());
            s.values.emplace_back(likePattern(form));
            s.values.emplace_back(form);
        }
    }
    s.sql += QStringLiteral(" and (%1)").arg(alternatives.join(QStringLiteral(" or ")));
}

Statement serverSearch(int kind, const FindWords& words, int limit) {
    const KindSql& k = kKinds[kind];
    Statement s(
        QStringLiteral("select r.ID, %1 from %2 r where 1 = 1").arg(QLatin1String(k.shown), QLatin1String(k.table)));
    for (const auto& [folded, digits] : words.foldedWords())
        appendServerWord(s, kind, folded, digits);
    s.sql += QStringLiteral(" order by r.ID limit ?");
    s.bind(qint64(limit));
    return s;
}

// The first `limit` records of two lists in ID order, each record once.
std::vector<FoundRecord> merged(std::vector<FoundRecord> a, std::vector<FoundRecord> b, int limit) {
    std::vector<FoundRecord> all;
    all.reserve(a.size() + b.size());
    std::merge(std::make_move_iterator(a.begin()), std::make_move_iterator(a.end()), std::make_move_iterator(b.begin()),
               std::make_move_iterator(b.end()), std::back_inserter(all),
               [](const FoundRecord& x, const FoundRecord& y) { return x.id < y.id; });
    all.erase(
        std::unique(all.begin(), all.end(), [](const FoundRecord& x, const FoundRecord& y) { return x.id == y.id; }),
        all.end());
    if (all.size() > size_t(limit))
        all.resize(size_t(limit));
    return all;
}

std::vector<FoundRecord> rows(Result result) {
    std::vector<FoundRecord> found;
    for (; !result.eof(); result.moveNext()) {
        FoundRecord record;
        record.id = result.value(0).toLongLong();
        for (int i = 1; i < result.fieldCount(); ++i)
            record.texts << result.value(i);
        found.push_back(std::move(record));
    }
    return found;
}

} // namespace

QStringList QuickFind::serverIndexNames() {
    return serverIndexNamesOf(text::kSearchFoldingVersion);
}

QStringList QuickFind::earlierServerIndexNames() {
    QStringList names;
    for (int version = 1; version < text::kSearchFoldingVersion; ++version)
        names << serverIndexNamesOf(version);
    return names;
}

QStringList QuickFind::serverIndexStatements() {
    const QStringList names = serverIndexNames();
    QStringList sql{QStringLiteral("create extension if not exists pg_trgm")};
    for (int kind = 0; kind < KindCount; ++kind)
        sql << QStringLiteral("create index concurrently if not exists %1 on %2 using gin ((%3) gin_trgm_ops)")
                   .arg(names.at(kind), QLatin1String(kKinds[kind].table),
                        serverFolded(ownValues(kind)).replace(QLatin1String("r."), QString()));
    sql << QStringLiteral("create index concurrently if not exists %1 on ContactInfo using gin ((%2) gin_trgm_ops)")
               .arg(names.at(KindCount), customerNames().replace(QLatin1String("c."), QString()));
    return sql;
}

QStringList QuickFind::columns(Kind kind) {
    switch (kind) {
    case Customers:
        return {QStringLiteral("First Name"), QStringLiteral("Last Name"), QStringLiteral("Company"),
                QStringLiteral("Phone 1"),    QStringLiteral("Email 1"),   QStringLiteral("City")};
    case Notes:
        return {QStringLiteral("Name"), QStringLiteral("Description"), QStringLiteral("Misc"), QStringLiteral("Source"),
                QStringLiteral("Customer")};
    case Leads:
        return {QStringLiteral("Name"), QStringLiteral("Phone"), QStringLiteral("Email"), QStringLiteral("Description"),
                QStringLiteral("Status")};
    case KindCount:
        break;
    }
    return {};
}

QuickFind::Results QuickFind::search(Connection& connection, const QString& typed, const std::atomic<bool>* cancel,
                                     int limit) {
    Results results;
    const FindWords words(typed);
    if (words.isEmpty())
        return results;
    if (connection.settings().isServer()) {
        for (int kind = 0; kind < KindCount; ++kind)
            results[size_t(kind)] = rows(connection.query(serverSearch(kind, words, limit), cancel));
        return results;
    }
    // One read of the file for all of it: the index catching up in between would otherwise take a record out of
    // the changed ones after its kind's index was read without it.
    Connection::Transaction read(connection);
    const QString trigrams = FindIndex::isReady(connection) ? words.trigramQuery() : QString();
    for (int kind = 0; kind < KindCount; ++kind) {
        results[size_t(kind)] = rows(connection.query(fileSearch(kind, trigrams, typed, limit), cancel));
        if (!trigrams.isEmpty())
            results[size_t(kind)] = merged(std::move(results[size_t(kind)]),
                                           rows(connection.query(pendingSearch(kind, typed, limit), cancel)), limit);
    }
    read.commit();
    return results;
}

} // namespace bv
