/*
 * Lists the records kept in the DeletedRecords table and puts them back into their own tables.
 * Rows are read into DeletedRecord values, whose JSON object supplies both the texts shown to the
 * user and the values of the insert. A restore gathers the record with the customer or notes that
 * belong to it, asks obstacle about each of them, and only then inserts them and deletes their
 * entries. All of this happens in one transaction, and a refusal returns before the commit.
 */
#include "DeletedRecords.h"

#include "data/Columns.h"
#include "data/DatabaseError.h"
#include "data/DeletedRecordsSchema.h"

#include <QJsonDocument>

namespace bv {
namespace {

// readRecord takes these columns by position, so the order here and the indexes there must change
// together. Callers append their own WHERE or ORDER BY.
constexpr const char* kSelect = R"(SELECT "ID", "TableName", "RecordKey", "Record", "DeletedAt", "DeletedBy", "Batch"
                                   FROM "DeletedRecords")";

DeletedRecord readRecord(const Result& r) {
    DeletedRecord d;
    d.entry = r.value(0).toLongLong();
    d.table = r.value(1);
    d.key = r.value(2).toLongLong();
    const std::string_view json = r.raw(3);
    d.values = QJsonDocument::fromJson(QByteArray(json.data(), qsizetype(json.size()))).object();
    d.deletedAt = QDateTime::fromString(QString::fromUtf8(r.raw(4).data(), qsizetype(r.raw(4).size())), Qt::ISODate);
    d.deletedBy = r.value(5);
    d.batch = r.value(6);
    return d;
}

QList<DeletedRecord> readAll(Connection& connection, const Statement& statement) {
    QList<DeletedRecord> records;
    for (Result r = connection.query(statement); !r.eof(); r.moveNext())
        records << readRecord(r);
    return records;
}

// The batch ties a note to the same deletion as its customer, and ContactID ties it to this
// customer among others deleted in that batch. An empty batch matches nothing, otherwise unrelated
// records without a batch would be joined.
bool isNoteOf(const DeletedRecord& note, const DeletedRecord& customer) {
    return note.table == QLatin1String("LeadInfo") && customer.table == QLatin1String("ContactInfo") &&
           !customer.batch.isEmpty() && note.batch == customer.batch &&
           note.values.value(QLatin1String("ContactID")).toInteger() == customer.key;
}

QString text(const DeletedRecord& d, const char* column) {
    return d.values.value(QLatin1String(column)).toString();
}

QString nameOf(const DeletedRecord& d) {
    // Trimming drops the space left by a missing name: an empty first name with "Smith" gives
    // "Smith", not " Smith".
    if (d.table == QLatin1String("ContactInfo"))
        return QStringList{text(d, "FirstName"), text(d, "LastName")}.join(QLatin1Char(' ')).trimmed();
    if (d.table == QLatin1String("LeadInfo"))
        return text(d, "LeadName2");
    return text(d, "Name");
}

// JSON numbers are bound as whole numbers and strings as text. Everything else, including a column
// absent from the record, becomes a default Value.
Statement::Value valueOf(const QJsonValue& v) {
    if (v.isDouble())
        return Statement::Value(v.toInteger());
    if (v.isString())
        return Statement::Value(v.toString());
    return Statement::Value();
}

QString sqlName(std::string_view name) {
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// The program's table that the stored record names. The name is read from the database, so it is checked against
// the column table before it reaches any SQL; a record naming another table is refused.
const columns::Table& tableOf(const DeletedRecord& d) {
    const columns::Table* table = columns::tableNamed(d.table.toStdString());
    if (!table)
        throw DatabaseError(DatabaseError::Kind::General, 0,
                            QStringLiteral("The deleted record names an unknown table \"%1\".").arg(d.table));
    return *table;
}

// The record's insert with its original ID: the stored values of the columns that the program's table has; a
// name stored in the record that is none of them is left out.
Statement insertOf(const DeletedRecord& d) {
    const columns::Table& table = tableOf(d);
    QStringList names, marks;
    Statement s;
    // Names, marks and values grow together, so the nth mark always belongs to the nth name. A
    // column that the stored record lacks is left out of the insert: with values for FirstName and
    // LastName alone, the statement names two columns and has two marks.
    for (const columns::Column& column : table.columns) {
        const auto value = d.values.constFind(sqlName(column.name));
        if (value == d.values.constEnd())
            continue;
        names << QLatin1Char('"') + sqlName(column.name) + QLatin1Char('"');
        marks << QStringLiteral("?");
        s.values.push_back(valueOf(*value));
    }
    s.sql = QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                .arg(sqlName(table.name), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    return s;
}

QString article(const DeletedRecord& d) {
    return DeletedRecords::kindName(d.table).toLower();
}

// Why the record cannot come back, or empty when nothing stands in its way.
QString obstacle(Connection& connection, const DeletedRecord& d) {
    // The count is compared as text, because value returns a string. The table name is put into
    // the SQL only after tableOf has accepted it.
    const QString taken =
        connection
            .query(
                Statement(QStringLiteral("SELECT count(*) FROM \"%1\" WHERE \"ID\" = ?").arg(sqlName(tableOf(d).name)))
                    .bind(d.key))
            .value(0);
    if (taken != QLatin1String("0"))
        return QStringLiteral("The %1 \"%2\" cannot be restored: a %1 with its ID %3 exists already.")
            .arg(article(d), nameOf(d))
            .arg(d.key);
    // Only customers have the second rule, on four columns that must be unique together; notes and
    // leads need just a free ID.
    if (d.table != QLatin1String("ContactInfo"))
        return {};
    Statement same("SELECT ID FROM ContactInfo WHERE FirstName = ? AND LastName = ? AND Phone1 = ? AND Email1f = ?");
    // The order of these names must follow the order of the marks in the statement above.
    for (const char* column : {"FirstName", "LastName", "Phone1", "Email1f"})
        same.values.push_back(valueOf(d.values.value(QLatin1String(column))));
    const Result clash = connection.query(same);
    if (clash.eof())
        return {};
    return QStringLiteral("The customer \"%1\" cannot be restored: the customer with ID %2 has the same first name, "
                          "last name, phone 1 and email 1, and no two customers may share them. Change or delete "
                          "that customer, then restore this one.")
        .arg(nameOf(d), clash.value(0));
}

// For a customer "Ann Smith" with ID 7 and two notes this gives: The customer "Ann Smith" was
// restored with its ID 7 and its 2 notes.
QString restoredText(const DeletedRecord& d, int notes) {
    QString message = QStringLiteral("The %1 \"%2\" was restored with its ID %3").arg(article(d), nameOf(d)).arg(d.key);
    if (notes == 1)
        message += QStringLiteral(" and its note");
    else if (notes > 1)
        message += QStringLiteral(" and its %1 notes").arg(notes);
    return message + QLatin1Char('.');
}

} // namespace

QList<DeletedRecord> DeletedRecords::list(Connection& connection) {
    Connection::Scope scope(connection);
    QList<DeletedRecord> all =
        readAll(connection, Statement(QString::fromUtf8(kSelect) + QStringLiteral(" ORDER BY \"ID\" DESC")));
    // Notes are counted on their customer but stay in the list as entries of their own, so each
    // can also be restored alone.
    for (DeletedRecord& customer : all)
        for (const DeletedRecord& note : std::as_const(all))
            if (isNoteOf(note, customer))
                ++customer.notesWith;
    return all;
}

DeletedRecords::Outcome DeletedRecords::restore(Connection& connection, qint64 entry) {
    Connection::Scope scope(connection);
    Connection::Transaction transaction(connection);
    const QList<DeletedRecord> found =
        readAll(connection, Statement(QString::fromUtf8(kSelect) + QStringLiteral(" WHERE \"ID\" = ?")).bind(entry));
    if (found.isEmpty())
        return {false,
                QStringLiteral("This record is no longer among the deleted records: another desktop may have "
                               "restored it, or it was older than %1 days.")
                    .arg(DeletedRecordsSchema::keptDays),
                {}};
    const DeletedRecord& record = found.first();
    if (record.table == QLatin1String("LeadInfo")) {
        // A note belongs to a customer: where its customer is deleted too, the customer comes back with it.
        const qint64 customerId = record.values.value(QLatin1String("ContactID")).toInteger();
        if (connection.query(Statement("SELECT count(*) FROM ContactInfo WHERE ID = ?").bind(customerId)).value(0) ==
            QLatin1String("0")) {
            // Several entries may hold the same customer ID; descending order puts the latest
            // deletion first, and that one is used.
            const QList<DeletedRecord> customers = readAll(
                connection, Statement(QString::fromUtf8(kSelect) +
                                      QStringLiteral(" WHERE \"TableName\" = 'ContactInfo' AND \"RecordKey\" = ? "
                                                     "ORDER BY \"ID\" DESC"))
                                .bind(customerId));
            if (customers.isEmpty())
                return {false,
                        QStringLiteral("The note \"%1\" cannot be restored: its customer (ID %2) is neither stored "
                                       "nor among the deleted records, and a note shows only with its customer.")
                            .arg(nameOf(record))
                            .arg(customerId),
                        {}};
            // The customer comes back with this one note only. Other notes deleted with it stay
            // among the deleted records and can be restored later, now that their customer exists.
            const DeletedRecord& customer = customers.first();
            // Both records are tested before either is written.
            for (const DeletedRecord& d : {customer, record})
                if (const QString why = obstacle(connection, d); !why.isEmpty())
                    return {false, why, {}};
            // The customer goes in first, so that the note never refers to a customer that is not
            // there.
            for (const DeletedRecord& d : {customer, record}) {
                connection.execute(insertOf(d));
                connection.execute(Statement(R"(DELETE FROM "DeletedRecords" WHERE "ID" = ?)").bind(d.entry));
            }
            transaction.commit();
            // The text ends in a full stop, which chopped(1) removes so that the sentence can go
            // on with the customer's name.
            return {true,
                    restoredText(record, 0).chopped(1) +
                        QStringLiteral(", and its customer \"%1\" with it.").arg(nameOf(customer)),
                    {QStringLiteral("ContactInfo"), QStringLiteral("LeadInfo")}};
        }
    }
    // Reached by leads, customers, and notes whose customer is still stored. The list stays empty
    // for all but a customer with a batch.
    QList<DeletedRecord> notes;
    if (record.table == QLatin1String("ContactInfo") && !record.batch.isEmpty())
        for (const DeletedRecord& d :
             readAll(connection,
                     Statement(QString::fromUtf8(kSelect) + QStringLiteral(" WHERE \"Batch\" = ?")).bind(record.batch)))
            if (isNoteOf(d, record))
                notes << d;
    // One blocked note refuses the whole restore, so a customer does not come back with only part
    // of the notes deleted with it.
    for (const DeletedRecord& d : QList<DeletedRecord>{record} + notes)
        if (const QString why = obstacle(connection, d); !why.isEmpty())
            return {false, why, {}};
    Outcome outcome{true, restoredText(record, int(notes.size())), {record.table}};
    if (!notes.isEmpty())
        outcome.tables << QStringLiteral("LeadInfo");
    // The customer leads the list and is inserted before its notes. Each entry is deleted beside
    // its insert, so a record is not left both restored and listed as deleted.
    for (const DeletedRecord& d : QList<DeletedRecord>{record} + notes) {
        connection.execute(insertOf(d));
        connection.execute(Statement(R"(DELETE FROM "DeletedRecords" WHERE "ID" = ?)").bind(d.entry));
    }
    transaction.commit();
    return outcome;
}

QString DeletedRecords::kindName(const QString& table) {
    if (table == QLatin1String("ContactInfo"))
        return QStringLiteral("Customer");
    if (table == QLatin1String("LeadInfo"))
        return QStringLiteral("Note");
    // Any table name other than the two above is called a lead.
    return QStringLiteral("Lead");
}

QString DeletedRecords::summary(const DeletedRecord& d) {
    QStringList parts{nameOf(d)};
    if (d.table == QLatin1String("ContactInfo"))
        parts << text(d, "Company") << text(d, "Phone1") << text(d, "Email1f");
    else if (d.table == QLatin1String("LeadInfo"))
        parts << text(d, "LeadSource");
    else
        parts << text(d, "Phone") << text(d, "Email");
    // Empty values are dropped before joining, so no stray commas appear: a customer without a
    // company but with two notes reads "Ann Smith, 555-0100 (with 2 notes)".
    parts.removeAll(QString());
    QString summary = parts.join(QStringLiteral(", "));
    if (d.notesWith > 0)
        summary += QStringLiteral(" (with %1 note%2)")
                       .arg(d.notesWith)
                       .arg(d.notesWith == 1 ? QString() : QStringLiteral("s"));
    return summary;
}

} // namespace bv
