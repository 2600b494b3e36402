#include "Schema.h"

#include "Columns.h"
#include "DeletedRecordsSchema.h"
#include "Engine.h"
#include "TableStatements.h"
#include "TextFolding.h"

namespace bv {
namespace {

QString qstring(std::string_view text) {
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// IDs are assigned by the database and never reused, so that a note never falls to a later customer who
// happens to get the ID of a deleted one.
QLatin1String columnType(columns::Type type) {
    switch (type) {
    case columns::Type::Key:
        return QLatin1String("INTEGER PRIMARY KEY AUTOINCREMENT");
    case columns::Type::Text:
    case columns::Type::Phone:
        return QLatin1String("TEXT COLLATE NOCASE");
    case columns::Type::DateTime:
        return QLatin1String("DATETIME");
    case columns::Type::Reference:
        break;
    }
    return QLatin1String("INTEGER NOT NULL DEFAULT 0");
}

struct FindKind {
    QString table;       // the record table
    QString index;       // its trigram table
    QString prefix;      // the triggers' names
    QStringList columns; // every text column of the table
    QStringList phones;  // of those, the phone numbers, also indexed with digits only
};

FindKind findKindOf(const columns::Kind& kind) {
    FindKind k{qstring(kind.table->name), qstring(kind.findIndex), qstring(kind.findTriggers), {}, {}};
    for (const columns::Column& column : kind.table->columns) {
        if (column.isText())
            k.columns << qstring(column.name);
        if (column.type == columns::Type::Phone)
            k.phones << qstring(column.name);
    }
    return k;
}

const FindKind& findKind(RecordKind kind) {
    static const FindKind kinds[] = {
        findKindOf(columns::kKinds[0]),
        findKindOf(columns::kKinds[1]),
        findKindOf(columns::kKinds[2]),
    };
    static_assert(std::size(kinds) == kRecordKindCount);
    return kinds[int(kind)];
}

// The kind's number as the file stores it (FindPending.Kind).
int stored(RecordKind kind) {
    return int(kind);
}

// A phone number without the marks people put between its digits: built-in functions only, so that the
// triggers run in any copy of the engine that writes the file.
QString digitsOnly(const QString& value) {
    QString sql = QStringLiteral("coalesce(%1, '')").arg(value);
    for (const char* mark : {" ", "-", "(", ")", ".", "/", "+"})
        sql = QStringLiteral("replace(%1, '%2', '')").arg(sql, QLatin1String(mark));
    return sql;
}

QStringList valuesOf(RecordKind kind, const QString& row) {
    const FindKind& k = findKind(kind);
    QStringList values;
    for (const QString& column : k.columns)
        values << row + QLatin1Char('.') + column;
    for (const QString& phone : k.phones)
        values << digitsOnly(row + QLatin1Char('.') + phone);
    // A note is also found by the name of its customer.
    if (kind == RecordKind::Note)
        for (const char* column : {"FirstName", "LastName"})
            values << QStringLiteral("(SELECT c.%1 FROM ContactInfo c WHERE c.ID = %2.ContactID)")
                          .arg(QLatin1String(column), row);
    return values;
}

// The entry's text in the searches' form, as the words looked up in the index are: the trigrams of "weiss"
// are then found in the entry of "Weiß". Only the program writes entries (its triggers note the records), so
// the entry may use the program's own function.
QString bodyOf(RecordKind kind, const QString& row) {
    QStringList parts;
    for (const QString& value : valuesOf(kind, row))
        parts << QStringLiteral("coalesce(%1, '')").arg(value);
    return QStringLiteral("brelvane_fold(%1)").arg(parts.join(QStringLiteral(" || char(10) || ")));
}

// The columns that a record's entry is made of: its ID, its text values and, for a note, its customer.
QStringList entryColumns(RecordKind kind) {
    QStringList columns{QStringLiteral("ID")};
    columns << findKind(kind).columns;
    if (kind == RecordKind::Note)
        columns << QStringLiteral("ContactID");
    return columns;
}

// Whether an update changed any of the columns, compared byte for byte: the editors write every column back on
// each save, and an entry is rewritten only when what it is made of changed. The columns' own collation would
// take "Müller" and "MÜLLER" for one value.
QString changed(const QStringList& columns) {
    QStringList parts;
    for (const QString& column : columns)
        parts << QStringLiteral("old.%1 IS NOT new.%1 COLLATE BINARY").arg(column);
    return parts.join(QStringLiteral(" OR "));
}

// Notes a record of the kind as changed since the index last caught up: `id` is SQL over the trigger's row.
QString notePending(RecordKind kind, const QString& id) {
    return QStringLiteral("INSERT OR IGNORE INTO FindPending (Kind, ID) VALUES (%1, %2);").arg(stored(kind)).arg(id);
}

// The triggers only note which records changed; the index takes their new text when it catches up, many
// records in one transaction. A write then adds one short row to a table whose last page it shares with the
// writes before it, where writing the index itself added a new segment of the index, its entry in the
// segments' index and the index's structure record to every transaction.
QStringList findTriggers(RecordKind kind) {
    const FindKind& k = findKind(kind);
    const QString table = k.table, prefix = k.prefix;
    QStringList sql;
    sql << QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1Insert AFTER INSERT ON %2 BEGIN %3 END")
               .arg(prefix, table, notePending(kind, QStringLiteral("new.ID")));
    sql << QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1Update AFTER UPDATE ON %2 WHEN %3 BEGIN %4 "
                          "INSERT OR IGNORE INTO FindPending (Kind, ID) SELECT %5, old.ID WHERE old.ID <> new.ID; END")
               .arg(prefix, table, changed(entryColumns(kind)), notePending(kind, QStringLiteral("new.ID")))
               .arg(stored(kind));
    sql << QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1Delete AFTER DELETE ON %2 BEGIN %3 END")
               .arg(prefix, table, notePending(kind, QStringLiteral("old.ID")));
    // A customer's new name reaches the entries of the customer's notes. A deleted customer's name stays in
    // them: the index only narrows a search, which then checks the records themselves.
    if (kind == RecordKind::Customer)
        sql << QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1Rename AFTER UPDATE OF FirstName, LastName "
                              "ON %2 WHEN %3 BEGIN INSERT OR IGNORE INTO FindPending (Kind, ID) "
                              "SELECT %4, n.ID FROM %5 n WHERE n.ContactID = new.ID; END")
                   .arg(prefix, table, changed({QStringLiteral("FirstName"), QStringLiteral("LastName")}))
                   .arg(stored(RecordKind::Note))
                   .arg(findKind(RecordKind::Note).table);
    return sql;
}

} // namespace

QStringList Schema::findIndexStatements() {
    QStringList sql;
    // Contentless with detail=none keeps the index small: it records which records hold each trigram, not
    // where. A word is looked up as the set of its trigrams and every candidate is checked against the record.
    for (RecordKind kind : kRecordKinds)
        sql << QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS %1 USING fts5(body, tokenize = 'trigram "
                              "remove_diacritics 1', content = '', contentless_delete = 1, detail = none)")
                   .arg(findKind(kind).index);
    // The records changed since the index last caught up, by kind (the number of RecordKind).
    sql << QStringLiteral("CREATE TABLE IF NOT EXISTS FindPending (Kind INTEGER NOT NULL, ID INTEGER NOT NULL, "
                          "PRIMARY KEY (Kind, ID)) WITHOUT ROWID");
    for (RecordKind kind : kRecordKinds)
        sql << findTriggers(kind);
    return sql;
}

QStringList Schema::findIndexReadyStatements() {
    return {QStringLiteral("CREATE TABLE IF NOT EXISTS FindIndexReady (Done INTEGER)"),
            QStringLiteral("DELETE FROM FindIndexReady"),
            QStringLiteral("INSERT INTO FindIndexReady (Done) VALUES (%1)").arg(text::kSearchFoldingVersion)};
}

const char* Schema::findIndexFoldingQuery() {
    // A marker without a row belongs to an index in the first version's form, which noted no version.
    return "SELECT coalesce(max(Done), 1) FROM FindIndexReady";
}

QString Schema::findIndexFillStatement(RecordKind kind) {
    const FindKind& k = findKind(kind);
    return QStringLiteral("INSERT OR REPLACE INTO %1 (rowid, body) SELECT r.ID, %2 FROM %3 r "
                          "WHERE r.ID BETWEEN ? AND ?")
        .arg(k.index, bodyOf(kind, QStringLiteral("r")), k.table);
}

QStringList Schema::findIndexCatchUpStatements(RecordKind kind) {
    const FindKind& k = findKind(kind);
    const QString index = k.index;
    const QString noted =
        QStringLiteral("SELECT p.ID FROM FindPending p WHERE p.Kind = %1 AND p.ID <= ?").arg(stored(kind));
    return {QStringLiteral("INSERT OR REPLACE INTO %1 (rowid, body) SELECT r.ID, %2 FROM %3 r WHERE r.ID IN (%4)")
                .arg(index, bodyOf(kind, QStringLiteral("r")), k.table, noted),
            QStringLiteral("DELETE FROM %1 WHERE rowid IN (%3 AND NOT EXISTS (SELECT 1 FROM %2 r WHERE r.ID = p.ID))")
                .arg(index, k.table, noted),
            QStringLiteral("DELETE FROM FindPending WHERE Kind = %1 AND ID <= ?").arg(stored(kind))};
}

QStringList Schema::findValues(RecordKind kind) {
    return valuesOf(kind, QStringLiteral("r"));
}

Schema::FindCheck Schema::findCheckValues(RecordKind kind) {
    const FindKind& k = findKind(kind);
    FindCheck check;
    for (const QString& column : k.columns)
        if (!k.phones.contains(column))
            check.values << QStringLiteral("r.") + column;
    if (kind == RecordKind::Note)
        check.values << QStringLiteral("c.FirstName") << QStringLiteral("c.LastName");
    for (const QString& phone : k.phones)
        check.values << QStringLiteral("r.") + phone;
    check.phones = int(k.phones.size());
    return check;
}

QStringList Schema::statements() {
    static const TableDialect file{qstring, columnType, [](const QString& column) { return column; }};
    return tableStatements(file);
}

void Schema::create(EngineSession& session) {
    for (const QString& sql : statements() + findIndexStatements())
        session.execute(Statement(sql));
    for (const QString& sql : findIndexReadyStatements())
        session.execute(Statement(sql));
    DeletedRecordsSchema::create(session);
}

} // namespace bv
