#include "Importer.h"

#include "ImportLog.h"
#include "ImportPlan.h"
#include "ImportUndo.h"
#include "ImporterSql.h"

#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/DateText.h"
#include "data/WriteTurns.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace bv::exchange {
namespace {

constexpr int kEntriesPerRow = 1000;
// The statements sent to the database together (EngineSession::queryAll): few enough that their texts and
// answers stay well within what a server connection buffers.
constexpr size_t kStatementsTogether = 100;
// The rows of the file imported as one batch: on the file a statement each, on the server one statement for
// all (ImporterSql), where larger batches wait for the server less often.
constexpr size_t kRowsPerBatch = 100;
constexpr size_t kRowsPerServerBatch = 1000;

struct StoredCustomer {
    qint64 id = 0;
    CustomerValues values;
};

// A row of the file in the batch that imports it.
struct Row {
    CustomerValues values;
    qint64 line = 0;
    bool identifies = false;               // it has a key (a phone or an e-mail address)
    std::optional<StoredCustomer> sameKey; // a row with a key: the stored customer the unique index holds for it
    Result candidates;                     // a row without: the stored customers that may hold exactly its values
    qint64 id = 0;                         // the customer it was added as
    qsizetype sameAs = -1;                 // an earlier row of the batch that holds exactly its values
};

// The eighteen fields of a customer read from `first` on.
CustomerValues storedValues(const Result& match, int first = 1) {
    CustomerValues stored;
    for (int f = 0; f < kCustomerFieldCount; ++f)
        stored[size_t(f)] = match.value(f + first);
    return stored;
}

// One import inside its transaction.
class ImportRun {
public:
    ImportRun(Connection& connection, const ImportRequest& request, QStringList headers)
        : m_connection(connection)
        , m_request(request)
        , m_headers(std::move(headers))
        , m_server(connection.settings().isServer())
        , m_modified(DateText::nowStored()) {}

    void start() {
        ImportLog::ensureTables(m_connection);
        Result r = m_connection.query(
            Statement("INSERT INTO ImportLog (FileName, Started, Added, Updated, Skipped, Problems, Undone) "
                      "VALUES (?, ?, 0, 0, 0, 0, '') RETURNING ID")
                .bind(QFileInfo(m_request.path).fileName())
                .bind(m_modified));
        m_outcome.importId = r.value(0).toLongLong();
    }

    // Imports rows of the file as one batch: every row's lookup goes to the engine at once, then every insert
    // (EngineSession::queryAll; on the server one statement for each, ImporterSql), so that a server is waited
    // for twice a batch rather than twice a row. The outcome is the rows' one by one: a stored customer that an
    // earlier row of the batch changed or added is looked up again, a row the same as an earlier one of the batch
    // is named as stored under its ID, and a row the unique index refuses is merged into the customer it clashes
    // with.
    void importRows(const std::vector<SourceRow>& rows, int columnCount) {
        std::vector<Row> batch;
        batch.reserve(rows.size());
        for (const SourceRow& row : rows) {
            QStringList unplaced;
            CustomerValues values = mapRow(row.values, m_request.mapping, &unplaced, m_headers);
            if (!problemOf(row, m_request.mapping, columnCount, values).isEmpty()) {
                ++m_outcome.problems;
                continue;
            }
            unplaced << row.unplaced;
            if (!unplaced.isEmpty() && m_outcome.unplacedRows++ < ImportOutcome::kListedRows)
                m_outcome.unplaced
                    << QStringLiteral("Line %1: %2").arg(row.line).arg(unplaced.join(QStringLiteral("; ")));
            Row r;
            r.identifies = !values[Phone1].isEmpty() || !values[Email1f].isEmpty();
            r.values = std::move(values);
            r.line = row.line;
            batch.push_back(std::move(r));
        }
        if (batch.empty())
            return;

        // The lookup comes first, so that a row already stored uses up no ID.
        lookUp(batch);
        std::vector<size_t> toInsert;
        QSet<qint64> touched;          // stored customers that rows of this batch changed
        QHash<QString, size_t> queued; // the rows without a key queued for adding, by their values
        for (size_t i = 0; i < batch.size(); ++i) {
            Row& r = batch[i];
            m_line = r.line;
            if (r.identifies) {
                if (r.sameKey) {
                    if (touched.contains(r.sameKey->id))
                        mergeIntoStored(r.values);
                    else
                        mergeInto(r.sameKey->id, r.sameKey->values, r.values);
                    touched.insert(r.sameKey->id);
                    continue;
                }
            } else {
                if (const qint64 id = identicalIn(r.candidates, r.values)) {
                    noteAlreadyStored(id, r.values);
                    continue;
                }
                const QString all = QStringList(r.values.begin(), r.values.end()).join(QChar(0));
                if (const auto earlier = queued.constFind(all); earlier != queued.constEnd()) {
                    r.sameAs = qsizetype(*earlier);
                    toInsert.push_back(i);
                    continue;
                }
                queued.insert(all, i);
            }
            toInsert.push_back(i);
        }

        std::vector<size_t> sent;
        for (size_t i : toInsert)
            if (batch[i].sameAs < 0)
                sent.push_back(i);
        insert(batch, sent);

        // In the rows' order, so that the record for Undo Last Import and the lists of the outcome follow the file.
        for (size_t i : toInsert) {
            Row& r = batch[i];
            m_line = r.line;
            if (r.sameAs >= 0) {
                if (const qint64 id = batch[size_t(r.sameAs)].id)
                    noteAlreadyStored(id, r.values);
                else
                    ++m_outcome.problems;
            } else if (r.id) {
                recordAdded(r.id, r.values);
                ++m_outcome.added;
            } else if (!r.identifies || !mergeIntoStored(r.values)) {
                // The index refused the row, but no customer compares equal: cannot happen with the program's
                // tables; counted as a row not stored rather than guessed at.
                ++m_outcome.problems;
            }
        }
    }

    qint64 id() const { return m_outcome.importId; }
    const ImportOutcome& outcome() const { return m_outcome; }

    // Brings the record of the import up to the rows stored so far, for the commit of a turn: an import cut off
    // (the program killed) can be undone as far as it went.
    void checkpoint() {
        flushEntries();
        writeCounts();
    }

    // Makes the record of the import complete; an import that changed nothing leaves no record, so that Undo
    // Last Import still undoes the one before.
    void finish() {
        flushEntries();
        if (m_outcome.added == 0 && m_outcome.updated == 0) {
            m_connection.execute(Statement("DELETE FROM ImportLog WHERE ID = ?").bind(m_outcome.importId));
            m_outcome.importId = 0;
            return;
        }
        writeCounts();
    }

private:
    void writeCounts() {
        m_connection.execute(Statement("UPDATE ImportLog SET Added = ?, Updated = ?, Skipped = ?, Problems = ? "
                                       "WHERE ID = ?")
                                 .bind(m_outcome.added)
                                 .bind(m_outcome.updated)
                                 .bind(m_outcome.unchanged)
                                 .bind(m_outcome.problems)
                                 .bind(m_outcome.importId));
    }

    // The stored customer among the candidates that holds exactly the row's values, or 0; such a row is named as
    // already stored. The candidates are compared to their end.
    static qint64 identicalIn(Result& candidates, const CustomerValues& values) {
        qint64 found = 0;
        for (; !candidates.eof(); candidates.moveNext())
            if (found == 0 && storedValues(candidates) == values)
                found = candidates.value(0).toLongLong();
        return found;
    }

    // Looks every row of the batch up: a row with a key by the key (on the server all of them in one statement),
    // a row without by its values.
    void lookUp(std::vector<Row>& batch) {
        std::vector<Statement> lookups;
        std::vector<const CustomerValues*> keyed; // the rows the server looks up together
        std::vector<size_t> keyedRows;
        for (size_t i = 0; i < batch.size(); ++i) {
            if (m_server && batch[i].identifies) {
                keyed.push_back(&batch[i].values);
                keyedRows.push_back(i);
            }
        }
        if (!keyed.empty())
            lookups.push_back(ImporterSql::sameCustomersOnServer(keyed));
        for (const Row& r : batch)
            if (!(m_server && r.identifies))
                lookups.push_back(r.identifies ? ImporterSql::sameCustomer(r.values, m_server)
                                               : ImporterSql::identicalCandidates(r.values, m_server));
        std::vector<Result> found = queryTogether(lookups);
        size_t next = 0;
        if (!keyed.empty()) {
            for (Result& match = found[next++]; !match.eof(); match.moveNext())
                batch[keyedRows[size_t(match.value(0).toLongLong() - 1)]].sameKey =
                    StoredCustomer{match.value(1).toLongLong(), storedValues(match, 2)};
        }
        for (Row& r : batch) {
            if (m_server && r.identifies)
                continue;
            Result& match = found[next++];
            if (!r.identifies)
                r.candidates = std::move(match);
            else if (!match.eof())
                r.sameKey = StoredCustomer{match.value(0).toLongLong(), storedValues(match)};
        }
    }

    // Inserts the rows `sent` of the batch, each unless the unique index holds it by now, and keeps the IDs of
    // those added. The server takes them in one statement without that check, which is the most of what it adds
    // to an insert, and gives their IDs in their order; when a row clashes all the same (with another row of the
    // batch that the lookup could not see, or with a customer another desktop stored since), that statement is
    // taken back and the rows go one by one.
    void insert(std::vector<Row>& batch, const std::vector<size_t>& sent) {
        if (sent.empty())
            return;
        if (m_server) {
            std::vector<const CustomerValues*> rows;
            std::vector<bool> emptyKeyAsNull;
            for (size_t i : sent) {
                rows.push_back(&batch[i].values);
                emptyKeyAsNull.push_back(!batch[i].identifies);
            }
            const QString savepoint = QStringLiteral("brelvane_import_rows");
            m_connection.execute(Statement(QStringLiteral("SAVEPOINT ") + savepoint));
            try {
                // The server numbers the rows as it inserts them, in their order.
                std::vector<qint64> ids;
                for (Result added =
                         m_connection.query(ImporterSql::insertAllOnServer(rows, emptyKeyAsNull, m_modified));
                     !added.eof(); added.moveNext())
                    ids.push_back(added.value(0).toLongLong());
                std::sort(ids.begin(), ids.end());
                for (size_t k = 0; k < sent.size() && k < ids.size(); ++k)
                    batch[sent[k]].id = ids[k];
                m_connection.execute(Statement(QStringLiteral("RELEASE SAVEPOINT ") + savepoint));
                return;
            } catch (const DatabaseError& error) {
                if (error.kind() != DatabaseError::Kind::UniqueViolation)
                    throw;
                m_connection.execute(Statement(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint));
                m_connection.execute(Statement(QStringLiteral("RELEASE SAVEPOINT ") + savepoint));
            }
        }
        std::vector<Statement> inserts;
        for (size_t i : sent)
            inserts.push_back(ImporterSql::insertUnlessPresent(batch[i].values, m_modified, !batch[i].identifies));
        std::vector<Result> inserted = queryTogether(inserts);
        for (size_t k = 0; k < sent.size(); ++k)
            if (!inserted[k].eof())
                batch[sent[k]].id = inserted[k].value(0).toLongLong();
    }

    // The statements' results, the statements sent kStatementsTogether at a time.
    std::vector<Result> queryTogether(const std::vector<Statement>& statements) {
        std::vector<Result> results;
        results.reserve(statements.size());
        for (size_t first = 0; first < statements.size(); first += kStatementsTogether) {
            const auto from = statements.begin() + qsizetype(first);
            const auto to = statements.begin() + qsizetype(std::min(statements.size(), first + kStatementsTogether));
            for (Result& r : m_connection.queryAll(std::vector<Statement>(from, to)))
                results.push_back(std::move(r));
        }
        return results;
    }

    void noteAlreadyStored(qint64 id, const CustomerValues& stored) {
        if (m_outcome.unchanged++ >= ImportOutcome::kListedRows)
            return;
        QStringList shown;
        const QString name = QString(stored[FirstName] + QLatin1Char(' ') + stored[LastName]).trimmed();
        for (const QString& part : {name, stored[Company], stored[Phone1], stored[Phone4], stored[Email1f]})
            if (!part.isEmpty())
                shown << part;
        m_outcome.alreadyStored << QStringLiteral("Line %1: stored as ID %2 (%3)")
                                       .arg(m_line)
                                       .arg(id)
                                       .arg(shown.join(QStringLiteral(", ")));
    }

    // Applies the choice for customers already stored to the stored customer the row matches; false when no
    // stored customer matches.
    bool mergeIntoStored(const CustomerValues& values) {
        Result match = m_connection.query(ImporterSql::sameCustomer(values, m_server));
        if (match.eof())
            return false;
        const qint64 id = match.value(0).toLongLong();
        const CustomerValues stored = storedValues(match);
        match = Result();
        mergeInto(id, stored, values);
        return true;
    }

    void mergeInto(qint64 id, const CustomerValues& stored, const CustomerValues& values) {
        const QList<int> fields = fieldsToChange(stored, values);
        if (fields.isEmpty()) {
            noteAlreadyStored(id, stored);
            return;
        }
        CustomerValues after = stored;
        for (int f : fields)
            after[size_t(f)] = values[size_t(f)];
        m_connection.execute(ImporterSql::update(id, fields, after));
        if (wasAdded(id)) {
            // A customer that this import added and now changes again: undo removes it all the same.
            recordAdded(id, after, false);
            return;
        }
        for (int f : fields)
            m_connection.execute(Statement("INSERT INTO ImportChange (ImportID, Seq, ContactID, Field, OldValue, "
                                           "NewValue) VALUES (?, ?, ?, ?, ?, ?)")
                                     .bind(m_outcome.importId)
                                     .bind(++m_changeSeq)
                                     .bind(id)
                                     .bind(columnName(f))
                                     .bind(stored[size_t(f)])
                                     .bind(after[size_t(f)]));
        ++m_outcome.updated;
    }

    QList<int> fieldsToChange(const CustomerValues& stored, const CustomerValues& file) const {
        QList<int> fields;
        if (m_request.duplicates == DuplicateChoice::Skip)
            return fields;
        for (int f = 0; f < kCustomerFieldCount; ++f) {
            const QString& old = stored[size_t(f)];
            const QString& now = file[size_t(f)];
            // An empty cell (or a field no column fills) says nothing about the customer: it leaves the stored
            // value under either choice.
            if (old == now || now.isEmpty())
                continue;
            if (m_request.duplicates == DuplicateChoice::Overwrite || old.isEmpty())
                fields << f;
        }
        return fields;
    }

    void recordAdded(qint64 id, const CustomerValues& values, bool isNew = true) {
        m_entries << QString::number(id) + QLatin1Char(':') + ImportLog::digest(values);
        if (isNew) {
            if (!m_runs.empty() && m_runs.back().second + 1 == id)
                m_runs.back().second = id;
            else
                m_runs.emplace_back(id, id);
        }
        if (m_entries.size() >= kEntriesPerRow)
            flushEntries();
    }

    // The IDs this import added, as runs of consecutive IDs in the order the engine gave them (rising).
    bool wasAdded(qint64 id) const {
        auto it = std::upper_bound(m_runs.begin(), m_runs.end(), id,
                                   [](qint64 v, const std::pair<qint64, qint64>& run) { return v < run.first; });
        return it != m_runs.begin() && id <= std::prev(it)->second;
    }

    void flushEntries() {
        if (m_entries.isEmpty())
            return;
        m_connection.execute(Statement("INSERT INTO ImportAdded (ImportID, Seq, Entries) VALUES (?, ?, ?)")
                                 .bind(m_outcome.importId)
                                 .bind(++m_entrySeq)
                                 .bind(m_entries.join(QLatin1Char(';'))));
        m_entries.clear();
    }

    Connection& m_connection;
    const ImportRequest& m_request;
    QStringList m_headers;
    bool m_server;
    qint64 m_line = 0;
    QString m_modified;
    ImportOutcome m_outcome;
    QStringList m_entries;
    std::vector<std::pair<qint64, qint64>> m_runs;
    qint64 m_entrySeq = 0;
    qint64 m_changeSeq = 0;
};

} // namespace

ImportOutcome Importer::run(const ConnectionSettings& settings, const ImportRequest& request,
                            const std::function<void(qint64, qint64)>& progress, const std::atomic<bool>* cancel) {
    QString error;
    const std::unique_ptr<ImportSource> source = ImportSource::open(request.path, request.source, error);
    if (!source)
        throw ImportError(error);
    const int columnCount = int(source->headers().size());

    ConnectionSettings importSettings = settings;
    importSettings.pageCacheMiB = Importer::kPageCacheMiB;
    Connection connection(importSettings);
    Connection::Scope scope(connection);
    ImportRun run(connection, request, source->headers());
    {
        Connection::Transaction transaction(connection);
        run.start();
        transaction.commit();
    }
    // The rows go in turns (WriteTurns), each committed with its record for Undo Last Import, so that the other
    // desktops' saves get in between. A cancel or a failure takes back what the turns before stored.
    const auto takeBack = [&] {
        Connection::Transaction transaction(connection);
        undoImport(connection, run.id());
        connection.execute(Statement("DELETE FROM ImportAdded WHERE ImportID = ?").bind(run.id()));
        connection.execute(Statement("DELETE FROM ImportChange WHERE ImportID = ?").bind(run.id()));
        connection.execute(Statement("DELETE FROM ImportLog WHERE ID = ?").bind(run.id()));
        transaction.commit();
    };
    WriteTurns turns(connection);
    const size_t rowsPerBatch = settings.isServer() ? kRowsPerServerBatch : kRowsPerBatch;
    std::vector<SourceRow> batch;
    bool more = true;
    bool cancelled = false;
    try {
        while (more && !cancelled) {
            Connection::Transaction transaction(connection);
            while (!turns.due() && more) {
                if ((cancelled = cancel && cancel->load()))
                    break;
                batch.clear();
                SourceRow row;
                while (batch.size() < rowsPerBatch && (more = source->next(row)))
                    batch.push_back(row);
                run.importRows(batch, columnCount);
                if (progress)
                    progress(source->bytesRead(), source->size());
            }
            if (cancelled)
                break; // the turn is rolled back on the way out
            if (!more && !source->refusal().isEmpty())
                throw ImportError(source->refusal());
            if (more)
                run.checkpoint();
            else
                run.finish();
            transaction.commit();
            turns.handOver();
        }
    } catch (...) {
        // The turn that failed is rolled back on the way here; the turns before it are taken back, unless the
        // database itself fails again, when Undo Last Import still can.
        try {
            takeBack();
        } catch (const DatabaseError&) {
        }
        throw;
    }
    if (cancelled) {
        takeBack();
        ImportOutcome outcome;
        outcome.cancelled = true;
        return outcome;
    }
    if (progress)
        progress(source->size(), source->size());
    return run.outcome();
}

} // namespace bv::exchange
