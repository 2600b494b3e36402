/*
 * Takes back what a recorded import did, as far as the data is still as the import left it, and
 * reads the record of the last import. undoLastImport picks the newest row of ImportLog and hands
 * its ID to undoImport, which runs the steps of Undo in a fixed order: notes and quick leads, then
 * added customers, then changed fields. The steps compare the stored data with what the import
 * recorded and share one outcome, where they count what was taken back and list what they left.
 * undoImport relies on its caller's transaction to keep or drop all of this together.
 */
#include "ImportUndo.h"

#include "CustomerColumns.h"
#include "ImportLog.h"
#include "ImporterSql.h"

#include "data/Connection.h"
#include "data/DateText.h"

#include <QHash>

#include <map>
#include <set>

namespace bv::exchange {
namespace {

// Customers are read in spans of this many IDs, so that an import with a wide range of IDs is not
// fetched as one result.
constexpr qint64 kReadSpan = 5000;

QString customerName(qint64 id, const CustomerValues& values) {
    const QString name = QString(values[FirstName] + QLatin1Char(' ') + values[LastName]).trimmed();
    return QStringLiteral("%1 (ID %2)").arg(name.isEmpty() ? values[Company] : name).arg(id);
}

// The inverse of columnName; -1 makes restoreChanged skip the entry.
int fieldOfColumn(const QString& column) {
    for (int f = 0; f < kCustomerFieldCount; ++f)
        if (columnName(f) == column)
            return f;
    return -1;
}

// Serves one undo only, since a second run on the same object would add to the same list of what
// was left.
class Undo {
public:
    explicit Undo(Connection& connection)
        : m_connection(connection) {}

    void removeAdded(qint64 importId) {
        // The import's entries, a later one for an ID replacing an earlier one.
        std::map<qint64, QString> digests;
        Result r = m_connection.query(
            Statement("SELECT Entries FROM ImportAdded WHERE ImportID = ? ORDER BY Seq").bind(importId));
        for (; !r.eof(); r.moveNext())
            for (const QString& entry : r.value(0).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                const qsizetype colon = entry.indexOf(QLatin1Char(':'));
                // The entry "12:ab34" gives ID 12 and digest "ab34". Plain assignment lets the
                // later entry win, which matters when the import added a customer and a later row
                // of the file changed it again: only the last digest fits what is stored.
                digests[entry.left(colon).toLongLong()] = entry.mid(colon + 1);
            }
        r = Result();
        if (digests.empty())
            return;
        // The map is sorted by ID, so its first and last keys bound the range to ask for.
        const std::set<qint64> withNotes = customersWithNotes(digests.begin()->first, digests.rbegin()->first);
        std::vector<qint64> toRemove;
        // With added IDs from 100 to 12000 the spans start at 100, 5100 and 10100. The last one
        // reads up to 15099, which does no harm, as IDs that are not in digests are skipped. An
        // added customer that was deleted since gives no row and is neither counted nor listed.
        for (qint64 first = digests.begin()->first; first <= digests.rbegin()->first; first += kReadSpan) {
            Result rows = m_connection.query(ImporterSql::customersBetween(first, first + kReadSpan - 1));
            for (; !rows.eof(); rows.moveNext()) {
                const qint64 id = rows.value(0).toLongLong();
                const auto it = digests.find(id);
                if (it == digests.end())
                    continue;
                CustomerValues values;
                // Column 0 is the ID, so field f stands in column f + 1. The digest can match only
                // if the fields are in the order in which the import digested them.
                for (int f = 0; f < kCustomerFieldCount; ++f)
                    values[size_t(f)] = rows.value(f + 1);
                // Notes are tested first, so a customer with new notes and changed fields is
                // listed once, with the notes as the reason.
                if (withNotes.count(id))
                    m_outcome.left << customerName(id, values) + QStringLiteral(": notes were added to it since");
                else if (ImportLog::digest(values) != it->second)
                    m_outcome.left << customerName(id, values) + QStringLiteral(": it was changed since");
                else
                    toRemove.push_back(id);
            }
        }
        // The deletions wait until the last span is read, so that no row goes while a result over
        // the customers is still open.
        for (qint64 id : toRemove)
            m_connection.execute(Statement("DELETE FROM ContactInfo WHERE ID = ?").bind(id));
        m_outcome.removed = qint64(toRemove.size());
    }

    // The notes and quick leads the import added, before its customers: a customer whose notes all came with it
    // is then free to go.
    void removeAddedRecords(qint64 importId) {
        m_outcome.removedNotes =
            removeAddedOf(importId, QStringLiteral("LeadInfo"), ImportLog::noteDigestColumns(), QStringLiteral("note"));
        m_outcome.removedLeads = removeAddedOf(importId, QStringLiteral("QuickLead"), ImportLog::leadDigestColumns(),
                                               QStringLiteral("quick lead"));
    }

    void restoreChanged(qint64 importId) {
        // Per customer and field: the value before the first change and after the last.
        std::map<std::pair<qint64, QString>, std::pair<QString, QString>> changes;
        Result r = m_connection.query(Statement("SELECT ContactID, Field, OldValue, NewValue FROM ImportChange "
                                                "WHERE ImportID = ? ORDER BY Seq")
                                          .bind(importId));
        for (; !r.eof(); r.moveNext()) {
            const auto key = std::make_pair(r.value(0).toLongLong(), r.value(1));
            auto it = changes.find(key);
            // If one row of the file changed a field from A to B and a later row from B to C, the
            // pair ends as A and C: the customer must still hold C, and then gets A back.
            if (it == changes.end())
                changes.emplace(key, std::make_pair(r.value(2), r.value(3)));
            else
                it->second.second = r.value(3);
        }
        r = Result();
        for (const auto& [key, values] : changes) {
            const int field = fieldOfColumn(key.second);
            if (field < 0)
                continue; // never written by the program: a column name is never taken from the table as SQL
            // Each field is judged by itself, so one that was edited since does not keep the
            // customer's other fields from being restored.
            restoreField(key.first, field, values.first, values.second);
        }
    }

    UndoOutcome& outcome() { return m_outcome; }

private:
    // The table is one of the program's own names, never a text taken from the database.
    qint64 removeAddedOf(qint64 importId, const QString& table, const QStringList& columns, const QString& kind) {
        std::map<qint64, QString> digests;
        Result r = m_connection.query(Statement("SELECT Entries FROM ImportAddedRecord WHERE ImportID = ? AND "
                                                "TableName = ? ORDER BY Seq")
                                          .bind(importId)
                                          .bind(table));
        for (; !r.eof(); r.moveNext())
            for (const QString& entry : r.value(0).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                const qsizetype colon = entry.indexOf(QLatin1Char(':'));
                digests[entry.left(colon).toLongLong()] = entry.mid(colon + 1);
            }
        r = Result();
        // Table and column names cannot be bound as parameters, so they go into the text and only
        // the ID is bound. The values come back in the order of the list, and the digest below is
        // taken over them in that order.
        const QString select =
            QStringLiteral("SELECT %1 FROM %2 WHERE ID = ?").arg(columns.join(QStringLiteral(", ")), table);
        const QString remove = QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(table);
        qint64 removed = 0;
        for (const auto& [id, digest] : digests) {
            Result row = m_connection.query(Statement(select).bind(id));
            if (row.eof())
                continue; // deleted since
            QStringList values;
            for (int c = 0; c < columns.size(); ++c)
                values << row.value(c);
            // The result is dropped before the DELETE on the same table. As each record has a
            // query of its own, it can be deleted at once, without the second pass that
            // removeAdded needs.
            row = Result();
            if (ImportLog::digest(values) != digest) {
                m_outcome.left << QStringLiteral("The %1 with ID %2: it was changed since").arg(kind).arg(id);
                continue;
            }
            m_connection.execute(Statement(remove).bind(id));
            ++removed;
        }
        return removed;
    }

    // Asks once for the whole range instead of once per customer. The set may also hold customers
    // the import did not add; the caller looks up only IDs it has in its digests.
    std::set<qint64> customersWithNotes(qint64 first, qint64 last) {
        std::set<qint64> ids;
        Result r =
            m_connection.query(Statement("SELECT DISTINCT ContactID FROM LeadInfo WHERE ContactID BETWEEN ? AND ?")
                                   .bind(first)
                                   .bind(last));
        for (; !r.eof(); r.moveNext())
            ids.insert(r.value(0).toLongLong());
        return ids;
    }

    void restoreField(qint64 id, int field, const QString& before, const QString& after) {
        // The whole customer is read although one field is compared, because the line for a field
        // left behind names the customer.
        Result r = m_connection.query(ImporterSql::customersBetween(id, id));
        if (r.eof())
            return; // removed since: nothing to give back
        CustomerValues values;
        for (int f = 0; f < kCustomerFieldCount; ++f)
            values[size_t(f)] = r.value(f + 1);
        r = Result();
        // If the import put "Bonn" in place of "Ulm", a stored "Bonn" becomes "Ulm" again, while a
        // stored "Kiel" is somebody's later edit and stays.
        if (values[size_t(field)] != after) {
            m_outcome.left << customerName(id, values) +
                                  QStringLiteral(": %1 was changed since").arg(headerName(field));
            return;
        }
        CustomerValues restored = values;
        restored[size_t(field)] = before;
        m_connection.execute(ImporterSql::update(id, {field}, restored));
        ++m_outcome.restored;
    }

    Connection& m_connection;
    UndoOutcome m_outcome;
};

} // namespace

ImportRecord lastImport(const ConnectionSettings& settings) {
    Connection connection(settings);
    Connection::Scope scope(connection);
    ImportRecord record;
    {
        // The tables are committed before the query, so that a database without an import so far
        // gives an empty result, and exists stays false, instead of an error about a missing
        // table.
        Connection::Transaction transaction(connection);
        ImportLog::ensureTables(connection);
        transaction.commit();
    }
    // The highest ID counts as the last import. undoLastImport chooses the same way, so the
    // question put to the user is about the import that will be undone, unless another one was
    // recorded in between.
    Result r = connection.query(
        Statement("SELECT FileName, Started, Added, Updated, Undone FROM ImportLog ORDER BY ID DESC LIMIT 1"));
    if (r.eof())
        return record;
    record.exists = true;
    record.fileName = r.value(0);
    record.started = r.value(1);
    record.added = r.value(2).toLongLong();
    record.updated = r.value(3).toLongLong();
    // The importer writes an empty text here and undoImport the time of the undo, so a text of any
    // kind means undone.
    record.undone = !r.value(4).isEmpty();
    return record;
}

// Importer::run also calls this, to take back the turns already committed when an import is
// cancelled or fails. The file name is left empty in the outcome; undoLastImport fills it in.
UndoOutcome undoImport(Connection& connection, qint64 importId) {
    Undo undo(connection);
    undo.removeAddedRecords(importId);
    undo.removeAdded(importId);
    undo.restoreChanged(importId);
    // The import is marked even when something was left, so what was left is not tried again:
    // undoLastImport stops at the mark.
    connection.execute(
        Statement("UPDATE ImportLog SET Undone = ? WHERE ID = ?").bind(DateText::nowStored()).bind(importId));
    UndoOutcome outcome = undo.outcome();
    outcome.state = UndoOutcome::State::Undone;
    return outcome;
}

UndoOutcome undoLastImport(const ConnectionSettings& settings) {
    Connection connection(settings);
    Connection::Scope scope(connection);
    Connection::Transaction transaction(connection);
    ImportLog::ensureTables(connection);
    Result last = connection.query(Statement("SELECT ID, FileName, Undone FROM ImportLog ORDER BY ID DESC LIMIT 1"));
    UndoOutcome outcome;
    // The default state says that there is nothing to undo. The transaction ends without a commit
    // here and in the next return, as nothing has been undone that would need keeping.
    if (last.eof())
        return outcome;
    const qint64 importId = last.value(0).toLongLong();
    const QString fileName = last.value(1);
    // The mark is read again here, because another desktop may have undone the import after
    // lastImport was asked.
    if (!last.value(2).isEmpty()) {
        outcome.state = UndoOutcome::State::AlreadyUndone;
        outcome.fileName = fileName;
        return outcome;
    }
    last = Result();
    outcome = undoImport(connection, importId);
    transaction.commit();
    // Set only now, because the assignment from undoImport replaced the whole outcome.
    outcome.fileName = fileName;
    return outcome;
}

} // namespace bv::exchange
