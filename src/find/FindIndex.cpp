#include "FindIndex.h"

#include "QuickFind.h"

#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/Schema.h"

namespace bv {
namespace {

// Records per transaction of the build: short enough that a desktop's write waits only a moment.
constexpr qint64 kChunk = 5000;
constexpr const char* kTables[] = {"ContactInfo", "LeadInfo", "QuickLead"};

bool isFile(const Connection& connection) {
    return !connection.settings().isServer();
}

bool tableExists(Connection& connection, const char* name) {
    const Result r = connection.query(
        Statement("select count(*) from sqlite_master where name = ?").bind(QString::fromLatin1(name)));
    return !r.eof() && r.value(0).toInt() > 0;
}

qint64 highestId(Connection& connection, const char* table) {
    const Result r =
        connection.query(Statement(QStringLiteral("select coalesce(max(ID), 0) from %1").arg(QLatin1String(table))));
    return r.eof() ? 0 : r.value(0).toLongLong();
}

// A server where the extension cannot be created searches without the indexes, with the same results.
void buildOnServer(Connection& connection) {
    try {
        for (const QString& sql : QuickFind::serverIndexStatements())
            connection.execute(Statement(sql));
    } catch (const DatabaseError&) {
    }
}

} // namespace

bool FindIndex::isReady(Connection& connection) {
    return isFile(connection) && tableExists(connection, "FindIndexReady");
}

bool FindIndex::needsBuilding(Connection& connection) {
    if (!isFile(connection)) {
        const Result r =
            connection.query(Statement("select count(*) from pg_indexes where indexname = 'findcontacts'"));
        return r.eof() || r.value(0).toInt() == 0;
    }
    return !tableExists(connection, "FindIndexReady");
}

void FindIndex::build(Connection& connection, const std::function<void(int)>& progress,
                      const std::atomic<bool>& cancel) {
    if (!isFile(connection)) {
        buildOnServer(connection);
        progress(100);
        return;
    }
    {
        Connection::Transaction t(connection);
        for (const QString& sql : Schema::findIndexStatements())
            connection.execute(Statement(sql));
        t.commit();
    }
    qint64 highest[3] = {};
    qint64 total = 0;
    for (int kind = 0; kind < 3; ++kind)
        total += (highest[kind] = highestId(connection, kTables[kind]));
    qint64 done = 0;
    for (int kind = 0; kind < 3; ++kind) {
        const QString fill = Schema::findIndexFillStatement(kind);
        for (qint64 first = 1; first <= highest[kind]; first += kChunk) {
            if (cancel)
                return;
            Connection::Transaction t(connection);
            connection.execute(Statement(fill).bind(first).bind(first + kChunk - 1));
            t.commit();
            done += std::min(kChunk, highest[kind] - first + 1);
            progress(int(done * 100 / std::max<qint64>(total, 1)));
        }
    }
    connection.execute(Statement(Schema::findIndexReadyStatement()));
    progress(100);
}

} // namespace bv
