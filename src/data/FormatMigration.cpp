/*
 * Upgrades a database file of the earlier format by handing FileRewrite a way to key the old file
 * and a step that mends the new one before it is checked. The mending is needed because the
 * program's collation can take two customers for equal that the earlier engine kept apart, and the
 * unique index cannot hold both. The renames are collected during that step and reach the caller
 * only once the rewrite has returned without an error.
 */
#include "FormatMigration.h"

#include "BareHandle.h"
#include "Columns.h"
#include "DatabaseError.h"
#include "DateText.h"
#include "FileRewrite.h"

#include <QDir>

#include <sqlcipher/sqlite3.h>

namespace bv {

namespace {

// Gives every customer of the attached file "rewritten" that the program's collation takes for an earlier one a
// last name of its own, and a note saying so; returns a line for each customer renamed.
QStringList keepCaselessTwins(BareHandle& db) {
    QStringList renamed;
    // The unique index holds the twins in the earlier engine's order, which the program's collation reads as out
    // of order: the table is read without it, and it is made anew once the twins are told apart.
    QStringList key;
    for (std::string_view column : columns::kContactInfo.uniqueColumns())
        key << QString::fromLatin1(column.data(), qsizetype(column.size()));
    // GROUP BY compares by the columns' own collation, so each row is one set of customers equal
    // in all the key columns, as a list of IDs such as "12,7".
    const QStringList groups = db.column(QStringLiteral("SELECT group_concat(ID, ',') FROM (SELECT ID, %1 FROM "
                                                        "rewritten.ContactInfo NOT INDEXED) GROUP BY %1 "
                                                        "HAVING count(*) > 1")
                                             .arg(key.join(QStringLiteral(", ")))
                                             .toUtf8()
                                             .constData());
    if (groups.isEmpty())
        return renamed;
    // The indexes go before the first rename, as an UPDATE would have to find its entries in an
    // index whose order the collation contradicts.
    for (const columns::Index& index : columns::kContactInfo.indexes)
        db.exec(QByteArray("DROP INDEX IF EXISTS rewritten.\"" +
                           QByteArray(index.name.data(), qsizetype(index.name.size())) + "\"")
                    .constData());
    const QByteArray now = DateText::nowStored().toUtf8();
    for (const QString& group : groups) {
        QStringList ids = group.split(QLatin1Char(','));
        // group_concat promises no order, and as text "12" would sort before "7".
        std::sort(ids.begin(), ids.end(),
                  [](const QString& a, const QString& b) { return a.toLongLong() < b.toLongLong(); });
        // Starts at 1, so the lowest ID keeps its name: of customers 7, 12 and 30, 12 gets " (2)"
        // after the last name and 30 gets " (3)".
        for (int n = 1; n < ids.size(); ++n) {
            const QByteArray id = ids.at(n).toUtf8();
            const QByteArray first = ids.first().toUtf8();
            const QString before =
                db.column("SELECT FirstName || ' ' || LastName FROM rewritten.ContactInfo WHERE ID = ?", {id}).value(0);
            db.column("UPDATE rewritten.ContactInfo SET LastName = LastName || ? WHERE ID = ?",
                      {QStringLiteral(" (%1)").arg(n + 1).toUtf8(), id});
            const QString after =
                db.column("SELECT FirstName || ' ' || LastName FROM rewritten.ContactInfo WHERE ID = ?", {id}).value(0);
            const QString why = QStringLiteral("Brelvane changed this customer's name from \"%1\" to \"%2\" when it "
                                               "upgraded the database: the customer with ID %3 differs from it only "
                                               "in the case of some letters, and no two customers may share first "
                                               "name, last name, phone 1 and email 1. Change the name back once the "
                                               "two are told apart.")
                                    .arg(before, after, ids.first());
            // The note belongs to the renamed customer, not to the one that kept its name.
            db.column("INSERT INTO rewritten.LeadInfo (LeadName2, LeadDescription, LeadNote, LeadSource, Modified, "
                      "ContactID) VALUES (?, 'Name changed at the upgrade', ?, 'Brelvane', ?, ?)",
                      {after.toUtf8(), why.toUtf8(), now, id});
            renamed << QStringLiteral("customer %1: \"%2\" is now \"%3\" (it differed from customer %4 only in the "
                                      "case of some letters)")
                           .arg(QString::fromUtf8(id), before, after, QString::fromUtf8(first));
        }
    }
    // Comes after the last rename, since a unique index cannot be created while two rows are equal
    // in its columns. No collation is named, so each column brings the table's own.
    for (const columns::Index& index : columns::kContactInfo.indexes) {
        QStringList names;
        for (std::string_view column : index.columns)
            names << QLatin1Char('"') + QString::fromLatin1(column.data(), qsizetype(column.size())) + QLatin1Char('"');
        db.exec(QStringLiteral("CREATE %1INDEX rewritten.\"%2\" ON \"ContactInfo\" (%3)")
                    .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(),
                         QString::fromLatin1(index.name.data(), qsizetype(index.name.size())),
                         names.join(QStringLiteral(", ")))
                    .toUtf8()
                    .constData());
    }
    return renamed;
}

} // namespace

FormatMigration::Outcome FormatMigration::upgrade(const QString& path, const QString& password, QStringList* renamed) {
    const auto keyEarlierFormat = [&password](sqlite3* db) {
        QByteArray secret = password.toUtf8();
        sqlite3_key(db, secret.constData(), int(secret.size()));
        secret.fill('\0');
        // Must follow the key and precede the first read, as SQLCipher derives the key with the
        // settings in force when it first needs a page. A wrong password therefore shows at that
        // read, not here.
        sqlite3_exec(db, "PRAGMA cipher_compatibility = 3", nullptr, nullptr, nullptr);
    };
    try {
        QStringList changes;
        // The same password opens the old file and keys the new one: only the format changes. The
        // backup is kept, under a name not yet taken.
        const auto outcome =
            FileRewrite::rewrite(path, keyEarlierFormat, password, FileRewrite::freeNameBeside(path, backupSuffix()),
                                 true, [&changes](BareHandle& db) { changes = keepCaselessTwins(db); });
        if (renamed)
            *renamed = changes;
        return outcome == FileRewrite::Outcome::Rewritten ? Outcome::Upgraded : Outcome::NotEarlierFormat;
    } catch (const DatabaseError& e) {
        // A busy file passes through as it is, so the caller can tell a lock held elsewhere from
        // an upgrade that failed.
        if (e.kind() == DatabaseError::Kind::Busy)
            throw;
        throw DatabaseError(e.kind(), e.code(),
                            QStringLiteral("The database file \"%1\" was written by an earlier version of Brelvane "
                                           "and could not be upgraded; it was left as it was (%2).")
                                .arg(QDir::toNativeSeparators(path), e.description()));
    }
}

} // namespace bv
