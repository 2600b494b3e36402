#pragma once

#include "data/Connection.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace bv {

// One record kept in the table of deleted records.
struct DeletedRecord {
    qint64 entry = 0;   // its row in the table of deleted records
    QString table;      // ContactInfo, LeadInfo or QuickLead
    qint64 key = 0;     // the record's own ID
    QJsonObject values; // every column of the record, by column name
    QDateTime deletedAt;
    QString deletedBy;
    QString batch;     // the transaction that deleted it
    int notesWith = 0; // a customer's notes deleted in the same transaction, restored with it
};

// The deleted records of a database, newest first, and their restoring. Both engines.
class DeletedRecords {
public:
    // Every record kept, newest first; the connection is opened and closed around the read.
    static QList<DeletedRecord> list(Connection& connection);

    struct Outcome {
        bool restored = false;
        // What the user reads: what came back, or why nothing did.
        QString message;
        // The tables that got records back (a customer's notes come back with it).
        QStringList tables;
    };
    // Puts the record back with its original ID (a customer with the notes deleted with it) and takes it out
    // of the deleted records, in one transaction. Refuses, changing nothing, where the customers' unique
    // index would be broken or the ID is taken.
    static Outcome restore(Connection& connection, qint64 entry);

    // "Customer", "Note" or "Lead".
    static QString kindName(const QString& table);
    // The values a user knows the record by, e.g. "Ann Smith, Acme, 555-0100".
    static QString summary(const DeletedRecord& record);
};

} // namespace bv
