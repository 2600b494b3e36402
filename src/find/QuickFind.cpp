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
    const bool indexed = FindIndex::isReady(connection);
    for (int kind = 0; kind < KindCount; ++kind)
        results[size_t(kind)] = read(connection.query(fileSearch(kind, words, typed, indexed, limit), cancel));
    return results;
}

} // namespace bv
