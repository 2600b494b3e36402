#include "Schema.h"

#include "DeletedRecordsSchema.h"
#include "Engine.h"

namespace bv {
namespace {

// IDs are assigned by the database and never reused, so that a note never falls to a later customer who
// happens to get the ID of a deleted one.
constexpr const char* kTables[] = {
    R"(CREATE TABLE IF NOT EXISTS ContactInfo (
        ID INTEGER PRIMARY KEY AUTOINCREMENT,
        FirstName TEXT COLLATE NOCASE,
        LastName TEXT COLLATE NOCASE,
        Phone1 TEXT COLLATE NOCASE,
        Phone2 TEXT COLLATE NOCASE,
        Phone3 TEXT COLLATE NOCASE,
        Phone4 TEXT COLLATE NOCASE,
        Company TEXT COLLATE NOCASE,
        SiteF TEXT COLLATE NOCASE,
        Email1f TEXT COLLATE NOCASE,
        Email2f TEXT COLLATE NOCASE,
        Address1 TEXT COLLATE NOCASE,
        Address2 TEXT COLLATE NOCASE,
        City TEXT COLLATE NOCASE,
        State TEXT COLLATE NOCASE,
        ZipCodesF TEXT COLLATE NOCASE,
        Country TEXT COLLATE NOCASE,
        NoteF TEXT COLLATE NOCASE,
        Memof TEXT COLLATE NOCASE,
        Modified DATETIME))",
    R"(CREATE UNIQUE INDEX IF NOT EXISTS ContactInfoUnique
        ON ContactInfo (FirstName, LastName, Phone1, Email1f))",
    R"(CREATE TABLE IF NOT EXISTS LeadInfo (
        ID INTEGER PRIMARY KEY AUTOINCREMENT,
        LeadName2 TEXT COLLATE NOCASE,
        LeadDescription TEXT COLLATE NOCASE,
        LeadNote TEXT COLLATE NOCASE,
        LeadSource TEXT COLLATE NOCASE,
        Modified DATETIME,
        ContactID INTEGER NOT NULL DEFAULT 0))",
    // The customer list joins every customer to its notes.
    R"(CREATE INDEX IF NOT EXISTS LeadInfoContact ON LeadInfo (ContactID))",
    R"(CREATE TABLE IF NOT EXISTS QuickLead (
        ID INTEGER PRIMARY KEY AUTOINCREMENT,
        Name TEXT COLLATE NOCASE,
        Phone TEXT COLLATE NOCASE,
        Email TEXT COLLATE NOCASE,
        Lead TEXT COLLATE NOCASE,
        Status TEXT COLLATE NOCASE,
        Modified DATETIME))",
};

struct FindKind {
    const char* table;   // the record table
    const char* index;   // its trigram table
    const char* prefix;  // the triggers' names
    QStringList columns; // searchable text columns
    QStringList phones;  // of those, the phone numbers, also indexed with digits only
};

const FindKind& findKind(int kind) {
    static const FindKind kinds[] = {
        {"ContactInfo",
         "FindContacts",
         "FindContact",
         {"FirstName", "LastName", "Phone1", "Phone2", "Phone3", "Phone4", "Company", "SiteF", "Email1f", "Email2f",
          "Address1", "Address2", "City", "State", "ZipCodesF", "Country", "NoteF", "Memof"},
         {"Phone1", "Phone2", "Phone3", "Phone4"}},
        {"LeadInfo", "FindNotes", "FindNote", {"LeadName2", "LeadDescription", "LeadNote", "LeadSource"}, {}},
        {"QuickLead", "FindLeads", "FindLead", {"Name", "Phone", "Email", "Lead", "Status"}, {"Phone"}},
    };
    return kinds[kind];
}

// A phone number without the marks people put between its digits: built-in functions only, so that the
// triggers run in any copy of the engine that writes the file.
QString digitsOnly(const QString& value) {
    QString sql = QStringLiteral("coalesce(%1, '')").arg(value);
    for (const char* mark : {" ", "-", "(", ")", ".", "/", "+"})
        sql = QStringLiteral("replace(%1, '%2', '')").arg(sql, QLatin1String(mark));
    return sql;
}

QStringList valuesOf(int kind, const QString& row) {
    const FindKind& k = findKind(kind);
    QStringList values;
    for (const QString& column : k.columns)
        values << row + QLatin1Char('.') + column;
    for (const QString& phone : k.phones)
        values << digitsOnly(row + QLatin1Char('.') + phone);
    // A note is also found by the name of its customer.
    if (kind == 1)
        for (const char* column : {"FirstName", "LastName"})
            values << QStringLiteral("(SELECT c.%1 FROM ContactInfo c WHERE c.ID = %2.ContactID)")
                          .arg(QLatin1String(column), row);
    return values;
}

QString bodyOf(int kind, const QString& row) {
    QStringList parts;
    for (const QString& value : valuesOf(kind, row))
        parts << QStringLiteral("coalesce(%1, '')").arg(value);
    return parts.join(QStringLiteral(" || char(10) || "));
}

QStringList findTriggers(int kind) {
    const FindKind& k = findKind(kind);
    const QString table = QLatin1String(k.table), index = QLatin1String(k.index), prefix = QLatin1String(k.prefix);
    QStringList sql;
    sql << QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1Insert AFTER INSERT ON %2 BEGIN "
                          "INSERT OR REPLACE INTO %3 (rowid, body) VALUES (new.ID, %4); END")
               .arg(prefix, table, index, bodyOf(kind, QStringLiteral("new")));
    sql << QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1Update AFTER UPDATE ON %2 BEGIN "
                          "DELETE FROM %3 WHERE rowid = old.ID AND old.ID <> new.ID; "
                          "INSERT OR REPLACE INTO %3 (rowid, body) VALUES (new.ID, %4); END")
               .arg(prefix, table, index, bodyOf(kind, QStringLiteral("new")));
    sql << QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1Delete AFTER DELETE ON %2 BEGIN "
                          "DELETE FROM %3 WHERE rowid = old.ID; END")
               .arg(prefix, table, index);
    // A customer's new name reaches the entries of the customer's notes. A deleted customer's name stays in
    // them: the index only narrows a search, which then checks the records themselves.
    if (kind == 0)
        sql << QStringLiteral("CREATE TRIGGER IF NOT EXISTS FindContactRename AFTER UPDATE OF FirstName, LastName "
                              "ON ContactInfo BEGIN INSERT OR REPLACE INTO FindNotes (rowid, body) SELECT n.ID, %1 "
                              "FROM LeadInfo n WHERE n.ContactID = new.ID; END")
                   .arg(bodyOf(1, QStringLiteral("n")));
    return sql;
}

} // namespace

QStringList Schema::findIndexStatements() {
    QStringList sql;
    // Contentless with detail=none keeps the index small: it records which records hold each trigram, not
    // where. A word is looked up as the set of its trigrams and every candidate is checked against the record.
    for (int kind = 0; kind < 3; ++kind)
        sql << QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS %1 USING fts5(body, tokenize = 'trigram "
                              "remove_diacritics 1', content = '', contentless_delete = 1, detail = none)")
                   .arg(QLatin1String(findKind(kind).index));
    for (int kind = 0; kind < 3; ++kind)
        sql << findTriggers(kind);
    return sql;
}

const char* Schema::findIndexReadyStatement() {
    return "CREATE TABLE IF NOT EXISTS FindIndexReady (Done INTEGER)";
}

QString Schema::findIndexFillStatement(int kind) {
    const FindKind& k = findKind(kind);
    return QStringLiteral("INSERT OR REPLACE INTO %1 (rowid, body) SELECT r.ID, %2 FROM %3 r "
                          "WHERE r.ID BETWEEN ? AND ?")
        .arg(QLatin1String(k.index), bodyOf(kind, QStringLiteral("r")), QLatin1String(k.table));
}

QStringList Schema::findValues(int kind) {
    return valuesOf(kind, QStringLiteral("r"));
}

QStringList Schema::statements() {
    QStringList list;
    for (const char* sql : kTables)
        list << QString::fromUtf8(sql);
    return list;
}

void Schema::create(EngineSession& session) {
    for (const QString& sql : statements() + findIndexStatements())
        session.execute(Statement(sql));
    session.execute(Statement(findIndexReadyStatement()));
    DeletedRecordsSchema::create(session);
}

} // namespace bv
