#include "FindIndex.h"

#include "QuickFind.h"

#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/Schema.h"
#include "data/TextFolding.h"
#include "data/WriteTurns.h"

#include <QMap>
#include <QRegularExpression>

#include <vector>

namespace bv {
namespace {

// Records per transaction of the build: short enough that a desktop's write waits only a moment.
constexpr qint64 kChunk = 5000;
// The share of the build's progress that filling the index takes; merging its segments takes the rest.
constexpr qint64 kFilledPercent = 90;
constexpr const char* kTables[] = {"ContactInfo", "LeadInfo", "QuickLead"};
constexpr const char* kIndexes[] = {"FindContacts", "FindNotes", "FindLeads"};
constexpr const char* kRecords[] = {"customers", "notes", "quick leads"};

bool isFile(const Connection& connection) {
    return !connection.settings().isServer();
}

// Whether the file holds a table or trigger of that name.
bool tableExists(Connection& connection, const QString& name) {
    const Result r = connection.query(Statement("select count(*) from sqlite_master where name = ?").bind(name));
    return !r.eof() && r.value(0).toInt() > 0;
}

bool tableExists(Connection& connection, const char* name) {
    return tableExists(connection, QString::fromLatin1(name));
}

qint64 highestId(Connection& connection, const char* table) {
    const Result r =
        connection.query(Statement(QStringLiteral("select coalesce(max(ID), 0) from %1").arg(QLatin1String(table))));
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
void mergeSegments(Connection& connection, int kind, const std::atomic<bool>& cancel) {
    const QString index = QLatin1String(kIndexes[kind]);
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
    for (const char* index : kIndexes)
        connection.execute(
            Statement(QStringLiteral("INSERT INTO %1(%1) VALUES ('delete-all')").arg(QLatin1String(index))));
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

// The server's indexes of the search, as the server names them (in lower case), in a list for "in (...)".
QString serverIndexList(const QStringList& names) {
    QStringList quoted;
    for (const QString& name : names)
        quoted << QLatin1Char('\'') + name.toLower() + QLatin1Char('\'');
    return quoted.join(QStringLiteral(", "));
}

// The indexes of the search whose build broke off: the server leaves such an index behind unusable.
QStringList unusableServerIndexes(Connection& connection) {
    QStringList names;
    for (Result r = connection.query(
             Statement(QStringLiteral("select c.relname from pg_index i join pg_class c on c.oid = i.indexrelid "
                                      "where c.relname in (%1) and not (i.indisvalid and i.indisready) order by 1")
                           .arg(serverIndexList(QuickFind::serverIndexNames()))));
         !r.eof(); r.moveNext())
        names << r.value(0);
    return names;
}

// The indexes of earlier versions' searches' form, which no search of this version uses.
QStringList earlierServerIndexes(Connection& connection) {
    QStringList names;
    for (Result r = connection.query(Statement(QStringLiteral("select relname from pg_class where relkind = 'i' and "
                                                              "relname in (%1) order by 1")
                                                   .arg(serverIndexList(QuickFind::earlierServerIndexNames()))));
         !r.eof(); r.moveNext())
        names << r.value(0);
    return names;
}

// The indexes are built concurrently, so that other desktops keep writing meanwhile; one left unusable by a
// build broken off is built again, and those of an earlier searches' form are dropped. A server where the
// extension cannot be created searches without the indexes, with the same results.
void buildOnServer(Connection& connection) {
    try {
        for (const QString& name : unusableServerIndexes(connection) + earlierServerIndexes(connection))
            connection.execute(Statement(QStringLiteral("drop index concurrently if exists %1").arg(name)));
        for (const QString& sql : QuickFind::serverIndexStatements())
            connection.execute(Statement(sql));
    } catch (const DatabaseError&) {
    }
}

// The engine's own check of an index table: its inner structure, since a table without content has no text to
// compare with.
void checkStructure(Connection& connection, int kind, QStringList& problems) {
    const QString index = QLatin1String(kIndexes[kind]);
    try {
        connection.execute(Statement(QStringLiteral("INSERT INTO %1(%1) VALUES ('integrity-check')").arg(index)));
    } catch (const DatabaseError& error) {
        problems << QStringLiteral("The quick-find index of the %1 is damaged (%2).")
                        .arg(QLatin1String(kRecords[kind]), error.description());
    }
}

// Every record has its entry, and every entry its record.
void checkEntries(Connection& connection, int kind, QStringList& problems) {
    const QString table = QLatin1String(kTables[kind]), index = QLatin1String(kIndexes[kind]);
    const QString records = QLatin1String(kRecords[kind]);
    // A record changed since the index last caught up is searched through its note in FindPending.
    const QString pending = QStringLiteral("(SELECT ID FROM FindPending WHERE Kind = %1)").arg(kind);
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

QStringList checkOnServer(Connection& connection) {
    QStringList problems;
    for (const QString& name : unusableServerIndexes(connection))
        problems << QStringLiteral("The quick-find index %1 on the server is not usable; the search checks every "
                                   "record instead.")
                        .arg(name);
    return problems;
}

} // namespace

QStringList FindIndex::check(Connection& connection) {
    if (!isFile(connection))
        return checkOnServer(connection);
    // Nothing to compare before the first build; the build itself makes the index complete.
    if (!tableExists(connection, "FindIndexReady"))
        return {};
    QStringList problems;
    checkTriggers(connection, problems);
    for (int kind = 0; kind < 3; ++kind) {
        if (!tableExists(connection, kIndexes[kind])) {
            problems << QStringLiteral("The quick-find index of the %1 is missing.").arg(QLatin1String(kRecords[kind]));
            continue;
        }
        checkStructure(connection, kind, problems);
        checkEntries(connection, kind, problems);
    }
    return problems;
}

bool FindIndex::isReady(Connection& connection) {
    // A file of an earlier version has its changes noted once the build at its opening has made the table.
    return isFile(connection) && isCompleteAndCurrent(connection) && tableExists(connection, "FindPending");
}

bool FindIndex::needsBuilding(Connection& connection) {
    if (!isFile(connection)) {
        const QStringList names = QuickFind::serverIndexNames();
        const qint64 usable = count(connection, QStringLiteral("select count(*) from pg_index i join pg_class c on "
                                                               "c.oid = i.indexrelid where c.relname in (%1) and "
                                                               "i.indisvalid and i.indisready")
                                                    .arg(serverIndexList(names)));
        return usable < names.size() || !earlierServerIndexes(connection).isEmpty();
    }
    return !isCompleteAndCurrent(connection) || !outdatedTriggers(connection).isEmpty() || pendingCount(connection) > 0;
}

qint64 FindIndex::pendingCount(Connection& connection) {
    if (!isFile(connection) || !tableExists(connection, "FindPending"))
        return 0;
    return count(connection, QStringLiteral("SELECT count(*) FROM FindPending"));
}

void FindIndex::catchUp(Connection& connection) {
    if (!isFile(connection))
        return;
    // Other desktops' saves get in between the chunks.
    WriteTurns turns(connection);
    for (int kind = 0; kind < 3; ++kind) {
        const QStringList steps = Schema::findIndexCatchUpStatements(kind);
        const Statement chunkEnd(QStringLiteral("SELECT max(ID) FROM (SELECT ID FROM FindPending WHERE Kind = %1 "
                                                "ORDER BY ID LIMIT %2)")
                                     .arg(kind)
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

void FindIndex::build(Connection& connection, const std::function<void(int)>& progress,
                      const std::atomic<bool>& cancel) {
    if (!isFile(connection)) {
        buildOnServer(connection);
        progress(100);
        return;
    }
    createTablesAndTriggers(connection);
    // A complete index only takes in what changed since it last caught up; one in an earlier searches' form is
    // filled again.
    if (isCompleteAndCurrent(connection)) {
        catchUp(connection);
        progress(100);
        return;
    }
    if (tableExists(connection, "FindIndexReady"))
        emptyForRefilling(connection);
    qint64 highest[3] = {};
    qint64 total = 0;
    for (int kind = 0; kind < 3; ++kind)
        total += (highest[kind] = highestId(connection, kTables[kind]));
    qint64 done = 0;
    WriteTurns turns(connection);
    for (int kind = 0; kind < 3; ++kind) {
        const QString fill = Schema::findIndexFillStatement(kind);
        for (qint64 first = 1; first <= highest[kind]; first += kChunk) {
            if (cancel)
                return;
            Connection::Transaction t(connection);
            connection.execute(Statement(fill).bind(first).bind(first + kChunk - 1));
            t.commit();
            turns.handOver();
            done += std::min(kChunk, highest[kind] - first + 1);
            progress(int(done * kFilledPercent / std::max<qint64>(total, 1)));
        }
    }
    // What changed during the filling, then complete: searches use it from here on, while its segments are
    // merged.
    catchUp(connection);
    {
        Connection::Transaction t(connection);
        for (const QString& sql : Schema::findIndexReadyStatements())
            connection.execute(Statement(sql));
        t.commit();
    }
    for (int kind = 0; kind < 3; ++kind) {
        mergeSegments(connection, kind, cancel);
        progress(kFilledPercent + (100 - kFilledPercent) * (kind + 1) / 3);
    }
}

} // namespace bv
