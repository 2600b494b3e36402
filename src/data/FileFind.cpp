#include "FileFind.h"

#include "Columns.h"
#include "Connection.h"
#include "DatabaseError.h"
#include "FindWords.h"
#include "Schema.h"
#include "TextFolding.h"
#include "WriteTurns.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <iterator>
#include <vector>

namespace bv {
namespace {

// Records per transaction of the build: short enough that a desktop's write waits only a moment.
constexpr qint64 kChunk = 5000;
// The share of the build's progress that filling the index takes; merging its segments takes the rest.
constexpr qint64 kFilledPercent = 90;
// How the index's problems name the records of a kind.
constexpr const char* kRecords[] = {"customers", "notes", "quick leads"};

QString qstring(std::string_view text) {
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

QString tableOf(RecordKind kind) {
    return qstring(columns::table(kind).name);
}

// The kind's trigram table.
QString indexOf(RecordKind kind) {
    return qstring(columns::kind(kind).findIndex);
}

// Whether the file holds a table or trigger of that name.
bool tableExists(Connection& connection, const QString& name) {
    const Result r = connection.query(Statement("select count(*) from sqlite_master where name = ?").bind(name));
    return !r.eof() && r.value(0).toInt() > 0;
}

bool tableExists(Connection& connection, const char* name) {
    return tableExists(connection, QString::fromLatin1(name));
}

qint64 highestId(Connection& connection, RecordKind kind) {
    const Result r =
        connection.query(Statement(QStringLiteral("select coalesce(max(ID), 0) from %1").arg(tableOf(kind))));
    return r.eof() ? 0 : r.value(0).toLongLong();
}

qint64 count(Connection& connection, const QString& sql) {
    const Result r = connection.query(Statement(sql));
    return r.eof() ? 0 : r.value(0).toLongLong();
}

// Pages of merging work per transaction in the tidying after a build: a few hundred milliseconds of lock.
constexpr int kMergePages = 300;

// A built index lies in many segments, each of which a search must look into. Merging them into one, in short
// transactions, makes a search several times faster; the engine's own merging keeps it so as records change.
// The engine's rule: a merge step that changed fewer than two rows had nothing left to do.
void mergeSegments(Connection& connection, RecordKind kind, const std::atomic<bool>& cancel) {
    const QString index = indexOf(kind);
    const Statement step(QStringLiteral("INSERT INTO %1(%1, rank) VALUES ('merge', ?)").arg(index));
    while (!cancel) {
        Connection::Transaction t(connection);
        const qint64 before = count(connection, QStringLiteral("SELECT total_changes()"));
        connection.execute(Statement(step).bind(qint64(-kMergePages)));
        const qint64 after = count(connection, QStringLiteral("SELECT total_changes()"));
        t.commit();
        if (after - before < 2)
            return;
    }
}

// The triggers that keep the index current, by name, each with the statement that makes it.
std::vector<std::pair<QString, QString>> triggerStatements() {
    static const QRegularExpression trigger(QStringLiteral("^CREATE TRIGGER IF NOT EXISTS (\\w+)"));
    std::vector<std::pair<QString, QString>> triggers;
    for (const QString& sql : Schema::findIndexStatements()) {
        const QRegularExpressionMatch m = trigger.match(sql);
        if (m.hasMatch())
            triggers.emplace_back(m.captured(1), sql);
    }
    return triggers;
}

// The triggers of the file that are missing or differ from this version's: an earlier version's, say, which
// rewrote an entry on every save. The engine keeps a trigger's statement as written, less "IF NOT EXISTS".
QStringList outdatedTriggers(Connection& connection) {
    QMap<QString, QString> stored;
    for (Result r = connection.query(Statement("select name, sql from sqlite_master where type = 'trigger'")); !r.eof();
         r.moveNext())
        stored.insert(r.value(0), r.value(1));
    QStringList outdated;
    for (const auto& [name, sql] : triggerStatements()) {
        const QString kept =
            QString(sql).replace(QLatin1String("CREATE TRIGGER IF NOT EXISTS "), QLatin1String("CREATE TRIGGER "));
        if (stored.value(name) != kept)
            outdated << name;
    }
    return outdated;
}

// Whether the file's index is complete and its entries are in this version's searches' form.
bool isCompleteAndCurrent(Connection& connection) {
    return tableExists(connection, "FindIndexReady") &&
           count(connection, QLatin1String(Schema::findIndexFoldingQuery())) == text::kSearchFoldingVersion;
}

// An index whose entries are in another version's searches' form is emptied, to be filled again: its marker
// goes first, so that no desktop searches through it meanwhile, each desktop checking every record instead.
void emptyForRefilling(Connection& connection) {
    Connection::Transaction t(connection);
    connection.execute(Statement("DROP TABLE IF EXISTS FindIndexReady"));
    for (RecordKind kind : kRecordKinds)
        connection.execute(Statement(QStringLiteral("INSERT INTO %1(%1) VALUES ('delete-all')").arg(indexOf(kind))));
    t.commit();
}

// Makes the index tables that are missing and replaces the outdated triggers, in one transaction so that no
// write falls between an old trigger and its replacement.
void createTablesAndTriggers(Connection& connection) {
    Connection::Transaction t(connection);
    const QStringList outdated = outdatedTriggers(connection);
    for (const QString& name : outdated)
        connection.execute(Statement(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(name)));
    for (const QString& sql : Schema::findIndexStatements())
        connection.execute(Statement(sql));
    t.commit();
}

// The engine's own check of an index table: its inner structure, since a table without content has no text to
// compare with.
void checkStructure(Connection& connection, RecordKind kind, QStringList& problems) {
    const QString index = indexOf(kind);
    try {
        connection.execute(Statement(QStringLiteral("INSERT INTO %1(%1) VALUES ('integrity-check')").arg(index)));
    } catch (const DatabaseError& error) {
        problems << QStringLiteral("The quick-find index of the %1 is damaged (%2).")
                        .arg(QLatin1String(kRecords[int(kind)]), error.description());
    }
}

// Every record has its entry, and every entry its record.
void checkEntries(Connection& connection, RecordKind kind, QStringList& problems) {
    const QString table = tableOf(kind), index = indexOf(kind);
    const QString records = QLatin1String(kRecords[int(kind)]);
    // A record changed since the index last caught up is searched through its note in FindPending.
    const QString pending = QStringLiteral("(SELECT ID FROM FindPending WHERE Kind = %1)").arg(int(kind));
    const qint64 missing = count(connection, QStringLiteral("SELECT count(*) FROM %1 WHERE ID NOT IN (SELECT rowid "
                                                            "FROM %2) AND ID NOT IN %3")
                                                 .arg(table, index, pending));
    if (missing > 0)
        problems << QStringLiteral("%1 of the %2 are missing from the quick-find index: Find does not show them.")
                        .arg(missing)
                        .arg(records);
    const qint64 stale = count(connection, QStringLiteral("SELECT count(*) FROM %2 WHERE rowid NOT IN (SELECT ID FROM "
                                                          "%1) AND rowid NOT IN %3")
                                               .arg(table, index, pending));
    if (stale > 0)
        problems << QStringLiteral("The quick-find index of the %1 holds %2 entries of records that no longer exist.")
                        .arg(records)
                        .arg(stale);
}

void checkTriggers(Connection& connection, QStringList& problems) {
    for (const auto& [name, sql] : triggerStatements())
        if (!tableExists(connection, name))
            problems << QStringLiteral("The trigger %1, which keeps the quick-find index current, is missing: "
                                       "later changes do not reach the index.")
                            .arg(name);
}

// What the file's check of a record reads besides the record (Schema::findCheckValues): a note's customer.
QString checkJoin(RecordKind kind) {
    return kind == RecordKind::Note ? QStringLiteral(" LEFT JOIN ContactInfo c ON c.ID = r.ContactID") : QString();
}

QString fileCheck(RecordKind kind) {
    const Schema::FindCheck check = Schema::findCheckValues(kind);
    return QStringLiteral("brelvane_find(?, %1, %2)").arg(check.phones).arg(check.values.join(QStringLiteral(", ")));
}

// The records of one kind whose values hold every word. With the index, its candidates are read in ID order
// and each is checked until the limit is reached; without it every record is checked.
Statement fileSearch(RecordKind kind, const QString& trigrams, const QString& typed, int limit) {
    const QString shown = FindEngine::shownValues(kind), table = tableOf(kind), join = checkJoin(kind);
    const QString check = fileCheck(kind);
    Statement s;
    if (trigrams.isEmpty()) {
        s.sql =
            QStringLiteral("SELECT r.ID, %1 FROM %2 r%3 WHERE %4 ORDER BY r.ID LIMIT ?").arg(shown, table, join, check);
        s.bind(typed);
    } else {
        s.sql = QStringLiteral("SELECT r.ID, %1 FROM %2(?) f CROSS JOIN %3 r ON r.ID = f.rowid%4 WHERE %5 "
                               "ORDER BY f.rowid LIMIT ?")
                    .arg(shown, indexOf(kind), table, join, check);
        s.bind(trigrams).bind(typed);
    }
    s.bind(qint64(limit));
    return s;
}

// The records of one kind changed since the index last caught up, each checked: the index may not hold their
// new text yet.
Statement pendingSearch(RecordKind kind, const QString& typed, int limit) {
    Statement s(QStringLiteral("SELECT r.ID, %1 FROM FindPending p CROSS JOIN %2 r ON r.ID = p.ID%3 WHERE p.Kind = %4 "
                               "AND %5 ORDER BY r.ID LIMIT ?")
                    .arg(FindEngine::shownValues(kind), tableOf(kind), checkJoin(kind))
                    .arg(int(kind))
                    .arg(fileCheck(kind)));
    s.bind(typed).bind(qint64(limit));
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

} // namespace

QStringList FileFind::check() {
    Connection& connection = m_connection;
    // Nothing to compare before the first build; the build itself makes the index complete.
    if (!tableExists(connection, "FindIndexReady"))
        return {};
    QStringList problems;
    checkTriggers(connection, problems);
    for (RecordKind kind : kRecordKinds) {
        if (!tableExists(connection, indexOf(kind))) {
            problems
                << QStringLiteral("The quick-find index of the %1 is missing.").arg(QLatin1String(kRecords[int(kind)]));
            continue;
        }
        checkStructure(connection, kind, problems);
        checkEntries(connection, kind, problems);
    }
    return problems;
}

bool FileFind::isReady() {
    // A file of an earlier version has its changes noted once the build at its opening has made the table.
    return isCompleteAndCurrent(m_connection) && tableExists(m_connection, "FindPending");
}

bool FileFind::needsBuilding() {
    return !isCompleteAndCurrent(m_connection) || !outdatedTriggers(m_connection).isEmpty() || pendingCount() > 0;
}

qint64 FileFind::pendingCount() {
    if (!tableExists(m_connection, "FindPending"))
        return 0;
    return count(m_connection, QStringLiteral("SELECT count(*) FROM FindPending"));
}

void FileFind::catchUp() {
    Connection& connection = m_connection;
    // Other desktops' saves get in between the chunks.
    WriteTurns turns(connection);
    for (RecordKind kind : kRecordKinds) {
        const QStringList steps = Schema::findIndexCatchUpStatements(kind);
        const Statement chunkEnd(QStringLiteral("SELECT max(ID) FROM (SELECT ID FROM FindPending WHERE Kind = %1 "
                                                "ORDER BY ID LIMIT %2)")
                                     .arg(int(kind))
                                     .arg(kChunk));
        for (;;) {
            Connection::Transaction t(connection);
            qint64 last = 0;
            {
                const Result end = connection.query(chunkEnd);
                if (end.eof() || end.isNull(0))
                    break;
                last = end.value(0).toLongLong();
            }
            for (const QString& sql : steps)
                connection.execute(Statement(sql).bind(last));
            t.commit();
            turns.handOver();
        }
    }
}

void FileFind::build(const std::function<void(int)>& progress, const std::atomic<bool>& cancel) {
    Connection& connection = m_connection;
    createTablesAndTriggers(connection);
    // A complete index only takes in what changed since it last caught up; one in an earlier searches' form is
    // filled again.
    if (isCompleteAndCurrent(connection)) {
        catchUp();
        progress(100);
        return;
    }
    if (tableExists(connection, "FindIndexReady"))
        emptyForRefilling(connection);
    qint64 highest[kRecordKindCount] = {};
    qint64 total = 0;
    for (RecordKind kind : kRecordKinds)
        total += (highest[int(kind)] = highestId(connection, kind));
    qint64 done = 0;
    WriteTurns turns(connection);
    for (RecordKind kind : kRecordKinds) {
        const QString fill = Schema::findIndexFillStatement(kind);
        for (qint64 first = 1; first <= highest[int(kind)]; first += kChunk) {
            if (cancel)
                return;
            Connection::Transaction t(connection);
            connection.execute(Statement(fill).bind(first).bind(first + kChunk - 1));
            t.commit();
            turns.handOver();
            done += std::min(kChunk, highest[int(kind)] - first + 1);
            progress(int(done * kFilledPercent / std::max<qint64>(total, 1)));
        }
    }
    // What changed during the filling, then complete: searches use it from here on, while its segments are
    // merged.
    catchUp();
    {
        Connection::Transaction t(connection);
        for (const QString& sql : Schema::findIndexReadyStatements())
            connection.execute(Statement(sql));
        t.commit();
    }
    for (RecordKind kind : kRecordKinds) {
        mergeSegments(connection, kind, cancel);
        progress(int(kFilledPercent + (100 - kFilledPercent) * (int(kind) + 1) / kRecordKindCount));
    }
}

FoundRecords FileFind::search(const QString& typed, const FindWords& words, const std::atomic<bool>* cancel,
                              int limit) {
    FoundRecords results;
    // One read of the file for all of it: the index catching up in between would otherwise take a record out of
    // the changed ones after its kind's index was read without it.
    Connection::Transaction read(m_connection);
    const QString trigrams = isReady() ? words.trigramQuery() : QString();
    for (RecordKind kind : kRecordKinds) {
        std::vector<FoundRecord>& found = results[size_t(kind)];
        found = rows(m_connection.query(fileSearch(kind, trigrams, typed, limit), cancel));
        if (!trigrams.isEmpty())
            found =
                merged(std::move(found), rows(m_connection.query(pendingSearch(kind, typed, limit), cancel)), limit);
    }
    read.commit();
    return results;
}

} // namespace bv
