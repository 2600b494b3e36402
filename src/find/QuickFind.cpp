#include "QuickFind.h"

#include "FindIndex.h"

#include "data/Connection.h"
#include "data/FindWords.h"
#include "data/Schema.h"

namespace bv {
namespace {

struct KindSql {
    const char* table;
    const char* index;
    const char* shown; // the found record's texts, over the record (alias r)
};

constexpr KindSql kKinds[] = {
    {"ContactInfo", "FindContacts", "r.FirstName, r.LastName, r.Company, r.Phone1, r.Email1f, r.City"},
    {"LeadInfo", "FindNotes",
     "r.LeadName2, r.LeadDescription, r.LeadNote, r.LeadSource, "
     "(SELECT trim(coalesce(c.FirstName, '') || ' ' || coalesce(c.LastName, '')) FROM ContactInfo c "
     "WHERE c.ID = r.ContactID)"},
    {"QuickLead", "FindLeads", "r.Name, r.Phone, r.Email, r.Lead, r.Status"},
};

// The records of one kind whose values hold every word. With the index, its candidates are read in ID order
// and each is checked until the limit is reached; without it every record is checked.
Statement fileSearch(int kind, const FindWords& words, const QString& typed, bool indexed, int limit) {
    const KindSql& k = kKinds[kind];
    const QString check =
        QStringLiteral("brelvane_find(?, %1)").arg(Schema::findValues(kind).join(QStringLiteral(", ")));
    const QString trigrams = indexed ? words.trigramQuery() : QString();
    Statement s;
    if (trigrams.isEmpty()) {
        s.sql = QStringLiteral("SELECT r.ID, %1 FROM %2 r WHERE %3 ORDER BY r.ID LIMIT ?")
                    .arg(QLatin1String(k.shown), QLatin1String(k.table), check);
        s.bind(typed);
    } else {
        s.sql = QStringLiteral("SELECT r.ID, %1 FROM %2(?) f CROSS JOIN %3 r ON r.ID = f.rowid WHERE %4 "
                               "ORDER BY f.rowid LIMIT ?")
                    .arg(QLatin1String(k.shown), QLatin1String(k.index), QLatin1String(k.table), check);
        s.bind(trigrams).bind(typed);
    }
    s.bind(qint64(limit));
    return s;
}

// --- the server ------------------------------------------------------------------------------------------
// The server compares the values joined into one text, in lower case and with the accents of the Latin letters
// taken off, the same expression that its trigram indexes hold, so that a LIKE of a word finds its candidates
// through them.

QString serverFolded(const QStringList& values) {
    QStringList parts;
    for (const QString& v : values)
        parts << QStringLiteral("coalesce(%1, '')").arg(v);
    // Joined with || rather than concat_ws, which the server does not allow in an index.
    return QStringLiteral("translate(lower(%1), "
                          "'áàâäãåāăąçćčďéèêëēėęěíìîïīįñńňóòôöõōőŕřśšşťţúùûüūůűųýÿźżž', "
                          "'aaaaaaaaacccdeeeeeeeeiiiiiinnnooooooorrssstt"
                          "uuuuuuuuyyzzz')")
        .arg(parts.join(QStringLiteral(" || chr(10) || ")));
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

std::vector<FoundRecord> read(Result rows) {
    std::vector<FoundRecord> found;
    for (; !rows.eof(); rows.moveNext()) {
        FoundRecord record;
        record.id = rows.value(0).toLongLong();
        for (int i = 1; i < rows.fieldCount(); ++i)
            record.texts << rows.value(i);
        found.push_back(std::move(record));
    }
    return found;
}

} // namespace

QStringList QuickFind::serverIndexStatements() {
    QStringList sql{QStringLiteral("create extension if not exists pg_trgm")};
    for (int kind = 0; kind < KindCount; ++kind)
        sql << QStringLiteral("create index concurrently if not exists %1 on %2 using gin ((%3) gin_trgm_ops)")
                   .arg(QLatin1String(kKinds[kind].index), QLatin1String(kKinds[kind].table),
                        serverFolded(ownValues(kind)).replace(QLatin1String("r."), QString()));
    sql << QStringLiteral(
               "create index concurrently if not exists FindCustomerNames on ContactInfo using gin ((%1) gin_trgm_ops)")
               .arg(customerNames().replace(QLatin1String("c."), QString()));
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
    const bool server = connection.settings().isServer();
    const bool indexed = !server && FindIndex::isReady(connection);
    for (int kind = 0; kind < KindCount; ++kind)
        results[size_t(kind)] = read(connection.query(
            server ? serverSearch(kind, words, limit) : fileSearch(kind, words, typed, indexed, limit), cancel));
    return results;
}

} // namespace bv
