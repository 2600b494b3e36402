// The load run (make load): desktops started as processes of their own, each using the database as the program's
// windows do, first twenty on one PostgreSQL server, then four on one encrypted file in a shared folder. Every
// write a desktop was told had been stored is logged by it; at the end the database must hold each of them once,
// with its last acknowledged value, and none of those acknowledged as deleted. The figures: each operation's
// median and 99th percentile time per desktop, the operations in all, and the server connections (or the
// file's open handles) each desktop held at most, beside the pool's bound. The program names every server
// connection "Brelvane", so a desktop's connections are told apart by their client ports: the backends in
// pg_stat_activity whose port is one of the desktop's sockets (/proc/<pid>/fd and /proc/net/tcp).
//
//   brelvane-bench-load [--short]      the coordinator; the server is BRELVANE_TEST_PG_URI with
//                                      BRELVANE_TEST_PG_PASSWORD, as scripts/start-test-postgres prints them
//   brelvane-bench-load desktop <n> <seconds> <target> <log> <times> <think ms> [<import file>]
//
// LOAD_MINUTES (default 4) is the server run's length, LOAD_FILE_MINUTES (default the same) the file run's;
// --short (or LOAD_SHORT=1) runs each for half a minute. LOAD_DESKTOPS and LOAD_FILE_DESKTOPS (20 and 4),
// LOAD_IMPORT_ROWS (3000), LOAD_THINK_MS (100, the mean pause between two operations of one window) and
// LOAD_ENGINES (server,file) change the run; LOAD_RESULTS names a file that gets the markdown tables too.
#include "FreshDatabase.h"
#include "LoadDesktop.h"

#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/PgEngine.h"
#include "data/SqliteEngine.h"
#include "find/FindIndex.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QUrl>

#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <vector>

using namespace bv;
using namespace bv::bench::load;

namespace {

// Buffered text: the messages end in Qt::endl, which flushes them, so they appear while the
// desktops are still at work on the same standard output.
QTextStream out(stdout);

// The server engine keeps at most this many idle connections per process (PgEngine's IdlePool).
constexpr int kPoolIdle = 4;
// One password serves both sides of the file run: coordinate() hands it to freshDatabase(), and
// runOnce() puts it in each desktop's environment.
const QString kPassword = QStringLiteral("load-run-password");
// The name goes into DROP and CREATE DATABASE without quotes and into the sampling query as a text
// compared with datname. It has to stay a plain lower-case word: the server folds unquoted
// capitals to lower case, and the comparison would then match no connection.
const QString kServerDatabase = QStringLiteral("brelvane_load");

// The columns of the figures' tables, in order: what the list thread does, then what the editors do.
const char* const kReads[] = {"list all",   "list with notes", "filter last name", "notes list",
                              "leads list", "quick find",      "index catch-up"};
// The names here and in kReads have to equal, letter for letter, those the desktops write in their
// times files. An operation under a name in neither list is missing from the tables and from the
// count of operations.
const char* const kWrites[] = {"customer add", "customer update", "customer delete", "note add",    "note update",
                               "note delete",  "lead add",        "lead update",     "lead delete", "import"};

// An unset variable, a text that is no number, zero and a negative number all give the fallback.
// With LOAD_DESKTOPS=0 the run has the default 20 desktops, not none.
double envNumber(const char* name, double fallback) {
    bool ok = false;
    const double value = qEnvironmentVariable(name).toDouble(&ok);
    return ok && value > 0 ? value : fallback;
}

// The nearest-rank percentile, so the result is a time that was really measured, never a mean of
// two. The vector comes by value because it is sorted here, while callers keep theirs in order. p
// must be above 0: at 0 the rank wraps around and the largest value is returned.
double percentile(std::vector<double> v, double p) {
    // Without this, v.size() - 1 below would wrap around and the index would lie outside the
    // vector.
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // For 10 times and p = 0.5 this is ceil(5) - 1 = 4, the fifth smallest; for p = 0.99 it is
    // ceil(9.9) - 1 = 9, the largest. With fewer than 100 times the 99th percentile is thus the
    // slowest one.
    const size_t rank = size_t(std::ceil(p * double(v.size()))) - 1;
    return v[std::min(rank, v.size() - 1)];
}

// Keeps table cells short: 4.26 becomes "4.3" and 123.4 becomes "123".
QString msText(double ms) {
    return ms >= 100 ? QString::number(ms, 'f', 0) : QString::number(ms, 'f', 1);
}

// --- the server's administration: a database of its own for the run, and the sampling of its connections ------

struct PgConnection {
    // Owned by this object from the constructor to the destructor.
    PGconn* conn = nullptr;
    // Blocks until the connection stands or has failed, and does not throw: callers ask ok() and
    // take the reason from error().
    explicit PgConnection(const QString& uri, const QString& password) {
        const QByteArray address = uri.toUtf8();
        const QByteArray secret = password.toUtf8();
        // libpq takes the keywords in order and a later one wins, so with dbname first, "require"
        // replaces any sslmode in the address. The two arrays run in parallel and both end in a
        // null pointer.
        const char* keys[] = {"dbname", "password", "sslmode", "application_name", nullptr};
        const char* values[] = {address.constData(), secret.constData(), "require", "brelvane-load-monitor", nullptr};
        // The 1 lets libpq expand dbname as a whole connection address; with 0 the address would
        // be taken for the name of a database. The byte arrays above have to live until this call
        // returns, since values only points into them.
        conn = PQconnectdbParams(keys, values, 1);
    }
    // libpq wants PQfinish for a connection that failed too, as the object it returned still holds
    // memory.
    ~PgConnection() { PQfinish(conn); }
    // A copy would hold the same pointer, and the second destructor would finish a connection
    // already freed.
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;
    bool ok() const { return PQstatus(conn) == CONNECTION_OK; }
    QString error() const { return QString::fromUtf8(PQerrorMessage(conn)).trimmed(); }
    // The rows as "a|b" texts; an empty list with error set on failure.
    QStringList rows(const QString& sql, QString* error = nullptr) {
        PGresult* r = PQexec(conn, sql.toUtf8().constData());
        QStringList rows;
        const ExecStatusType status = PQresultStatus(r);
        // CREATE and DROP answer with PGRES_COMMAND_OK and no rows, so their list is empty just as
        // it is after a failure. Only the error text tells the two apart.
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            // Written on failure only and not emptied on success. Callers use this to run several
            // statements with one error text and look at it once at the end.
            if (error)
                *error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        } else {
            for (int i = 0; i < PQntuples(r); ++i) {
                QStringList fields;
                for (int j = 0; j < PQnfields(r); ++j)
                    fields << QString::fromUtf8(PQgetvalue(r, i, j));
                rows << fields.join(QLatin1Char('|'));
            }
        }
        // The result is the caller's to free whether the statement succeeded or not, so both
        // branches come through here.
        PQclear(r);
        return rows;
    }
};

// Swaps only the path of the address, which names the database; user, host, port and query stay.
// The same server can so be reached as "postgres" for administration and as the run's own
// database.
QString serverAddress(const QString& uri, const QString& database) {
    QUrl url(uri);
    url.setPath(QLatin1Char('/') + database);
    return url.toString();
}

// What a process's descriptors stand for: "socket:[inode]" for a socket, the path for a file.
QStringList descriptorTargets(qint64 pid) {
    QStringList targets;
    const QByteArray folder = QByteArray("/proc/") + QByteArray::number(pid) + "/fd";
    // QDir::System keeps the sockets in the listing, which are the entries the server run needs.
    // For a process that has ended the folder is gone and the list is empty.
    for (const QString& name :
         QDir(QString::fromLatin1(folder)).entryList(QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        // readlink adds no terminating zero, so the length it returns has to go along to fromUtf8
        // below.
        const ssize_t length = readlink(QByteArray(folder + '/' + name.toLatin1()).constData(), target, sizeof target);
        // A descriptor can be closed between the listing and this call; readlink then returns -1
        // and the entry is skipped.
        if (length > 0)
            targets << QString::fromUtf8(target, length);
    }
    return targets;
}

// The local ports of the machine's TCP connections to the port, by their sockets' inodes (/proc/net/tcp).
QHash<QString, int> connectionsTo(int port) {
    // Keyed by the same "socket:[inode]" text that descriptorTargets() returns, so a process's
    // descriptors can be looked up here directly.
    QHash<QString, int> byInode;
    // A connection made over IPv6 is listed in the second table only.
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        // On a machine without IPv6 the second table may not exist; the first one is enough then.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> f = lines[i].simplified().split(' ');
            // The empty piece after the last line break ends here, as would a line too short to
            // have an inode.
            if (f.size() < 10)
                continue;
            bool ok = false;
            // Field 2 is the remote address with its port in hexadecimal after the colon: port
            // 5432 stands there as 1538. Matching the remote side picks the clients' ends of the
            // connections; the server's own ends have 5432 as the local port.
            if (f[2].mid(f[2].lastIndexOf(':') + 1).toInt(&ok, 16) != port || !ok)
                continue;
            // Field 9 is the inode and field 1 the local address, whose port is what the server
            // reports as client_port.
            byInode.insert(QStringLiteral("socket:[%1]").arg(QString::fromLatin1(f[9])),
                           f[1].mid(f[1].lastIndexOf(':') + 1).toInt(nullptr, 16));
        }
    }
    return byInode;
}

// --- one run -----------------------------------------------------------------------------------------------------

struct Run {
    // Also the name of the run's folder below the scratch folder, and what picks the heading of
    // its tables.
    QString engine; // "server" or "file"
    int desktops = 0;
    double seconds = 0;
    QString target;           // what the desktops are given
    // Its isServer() also decides how connections are counted and which integrity check is made.
    ConnectionSettings check; // what the coordinator reads the database with
    // A resolved path, since it is compared as text with the links in /proc; empty in a server
    // run.
    QString databasePath;     // the file's, for its handles
    QString serverUri;
    QString serverPassword;
    QString folder; // logs, times, the import file
};

struct Desktop {
    int number = 0;
    // Held by pointer because a QProcess cannot be copied or moved, while a Desktop has to fit in
    // a vector.
    std::unique_ptr<QProcess> process;
    QString log;
    QString times;
    // The most seen in any one sample of runOnce(), so a peak shorter than the pause between two
    // samples can be missed.
    int maxConnections = 0;
    // False only for a desktop that had to be killed; its exit code is then not looked at.
    bool ended = false;
    int exitCode = 0;
};

// Filled in stages: runOnce() sets the run's data and the connection figures, check() the counts
// and the faults, and timesTable() adds up the operations. The markdown is put together last, from
// all of them.
struct Outcome {
    QString engine;
    int desktops = 0;
    double seconds = 0;
    double wallSeconds = 0;
    qint64 operations = 0;
    int acknowledged = 0;
    // Counts a record that is stored under another ID than the acknowledged one too, as well as
    // the missing ones.
    int lost = 0;
    int duplicated = 0;
    int stale = 0;       // present, with an older value than the last acknowledged one
    int resurrected = 0; // acknowledged as deleted, still there
    int unacknowledged = 0;
    // Refusals that the run provokes on purpose; they are shown in the table but do not make the
    // run fail.
    int expectedDuplicates = 0;
    // The "err" lines of the desktops' logs. A single one makes the run end with status 1.
    QStringList failures;
    QStringList faults; // what the check found wrong, each named
    QString importLine;
    QString integrity = QStringLiteral("not checked");
    QString findIndex = QStringLiteral("not checked");
    QString stored; // what the database holds at the end
    int connectionBound = 0;
    int maxTotalConnections = 0;
    QString markdown;
};

// The last acknowledged state of one record, from the desktops' logs.
struct Expected {
    qint64 id = 0;
    QString value;
    // Lets the deletion of a customer mark its notes as deleted too; empty for customers and quick
    // leads.
    QString customer; // a note's customer marker
    bool deleted = false;
    int desktop = 0;
};

struct Stored {
    qint64 id = 0;
    QString value;
};

// What the database holds: by marker, every row that carries it.
QHash<QString, std::vector<Stored>> storedRows(Connection& c, const char* sql) {
    QHash<QString, std::vector<Stored>> rows;
    Result r = c.query(Statement(sql));
    while (!r.eof()) {
        // Rows with the same marker are collected side by side instead of replacing each other;
        // that is how compare() can see a record stored twice.
        rows[r.value(0)].push_back({r.value(1).toLongLong(), r.value(2)});
        r.moveNext();
    }
    return rows;
}

// Goes from the logs to the database, so it finds what is missing or wrong but not rows that no
// log knows; check() looks for those itself. Each record falls into one case at most: still there,
// lost, duplicated, another ID, or an old value.
void compare(const QHash<QString, Expected>& expected, const QHash<QString, std::vector<Stored>>& stored,
             const QString& kind, Outcome& o) {
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // A marker that is not stored gives an empty vector, without an entry being added.
        const std::vector<Stored> rows = stored.value(it.key());
        const Expected& e = it.value();
        // Has to come first: for a deleted record the absence of rows is the right result, which
        // the next test would count as lost.
        if (e.deleted) {
            if (!rows.empty()) {
                ++o.resurrected;
                o.faults << QStringLiteral("%1 %2 deleted and still there").arg(kind, it.key());
            }
            continue;
        }
        if (rows.empty()) {
            ++o.lost;
            o.faults << QStringLiteral("%1 %2 (ID %3) lost").arg(kind, it.key()).arg(e.id);
        } else if (rows.size() > 1) {
            // Only the surplus counts: a record stored 3 times adds 2. Which copy holds the right
            // value is not examined.
            o.duplicated += int(rows.size()) - 1;
            o.faults << QStringLiteral("%1 %2 stored %3 times").arg(kind, it.key()).arg(rows.size());
        } else if (rows.front().id != e.id) {
            // The row that was acknowledged is gone even though another one carries its marker, so
            // this is a loss and not an old value.
            ++o.lost;
            o.faults << QStringLiteral("%1 %2 acknowledged as ID %3, stored as ID %4")
                            .arg(kind, it.key())
                            .arg(e.id)
                            .arg(rows.front().id);
        } else if (rows.front().value != e.value) {
            ++o.stale;
            o.faults << QStringLiteral("%1 %2 holds \"%3\", its last acknowledged value is \"%4\"")
                            .arg(kind, it.key(), rows.front().value, e.value);
        }
    }
}

// Works in two steps: it replays the logs into the state the database ought to have, then reads
// the database and compares. It must run after every desktop has ended, since a desktop still
// writing would change both sides. What it finds goes into the counts of o and, in words, into
// o.faults.
void check(const Run& run, const std::vector<Desktop>& desktops, int importRows, Outcome& o) {
    QHash<QString, Expected> customers;
    QHash<QString, Expected> notes;
    QHash<QString, Expected> leads;
    int clashes = 0;
    for (const Desktop& d : desktops) {
        QFile file(d.log);
        if (!file.open(QIODevice::ReadOnly)) {
            o.faults << QStringLiteral("desktop %1 wrote no log").arg(d.number);
            continue;
        }
        // The lines are replayed in the order they were written, so a later update or deletion
        // overrides what came before. The empty piece after the last line break matches no keyword
        // and does nothing.
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw);
            // Fields are parted by single spaces, so markers and values have to be single words.
            // p.value() gives an empty text for a field that is not there, where p[i] would be out
            // of range.
            const QStringList p = line.split(QLatin1Char(' '));
            const QString& what = p.value(0);
            if (what == QLatin1String("cadd")) {
                // The line reads "cadd <marker> <ID> <value>"; the updates below carry no ID and
                // only replace the value.
                customers[p.value(1)] = {p.value(2).toLongLong(), p.value(3), {}, false, d.number};
                ++o.acknowledged;
            } else if (what == QLatin1String("cupd")) {
                // Without an earlier "cadd" this makes an entry with ID 0 instead of being
                // dropped, and compare() then judges it like any other record.
                customers[p.value(1)].value = p.value(2);
                ++o.acknowledged;
            } else if (what == QLatin1String("cdel")) {
                // The entry stays in the map with a mark, because compare() needs it to notice a
                // deleted row that is still stored.
                customers[p.value(1)].deleted = true;
                // The editor's Delete takes the customer's notes with it.
                for (Expected& n : notes)
                    if (n.customer == p.value(1))
                        n.deleted = true;
                ++o.acknowledged;
            } else if (what == QLatin1String("nadd")) {
                // Here the note's customer stands before the value: "nadd <marker> <ID> <customer>
                // <value>", hence field 4 for the value and field 3 for the customer.
                notes[p.value(1)] = {p.value(2).toLongLong(), p.value(4), p.value(3), false, d.number};
                ++o.acknowledged;
            } else if (what == QLatin1String("nupd")) {
                notes[p.value(1)].value = p.value(2);
                ++o.acknowledged;
            } else if (what == QLatin1String("ndel")) {
                notes[p.value(1)].deleted = true;
                ++o.acknowledged;
            } else if (what == QLatin1String("ladd")) {
                leads[p.value(1)] = {p.value(2).toLongLong(), p.value(3), {}, false, d.number};
                ++o.acknowledged;
            } else if (what == QLatin1String("lupd")) {
                leads[p.value(1)].value = p.value(2);
                ++o.acknowledged;
            } else if (what == QLatin1String("ldel")) {
                leads[p.value(1)].deleted = true;
                ++o.acknowledged;
            } else if (what == QLatin1String("clash")) {
                // Counted over all desktops, as only one of them may ever be told that its save of
                // the shared customer was stored.
                ++clashes;
                ++o.acknowledged;
            } else if (what == QLatin1String("dup")) {
                // A refused save stored nothing, so it is not among the acknowledged writes.
                ++o.expectedDuplicates;
            } else if (what == QLatin1String("err")) {
                // mid(4) drops "err " and keeps the spaces within the message, which the split
                // fields would have lost.
                o.failures << QStringLiteral("desktop %1: %2").arg(d.number).arg(line.mid(4));
            } else if (what == QLatin1String("import")) {
                // The five fields are added, updated, unchanged, problems and a 1 if cancelled.
                // "import 3000 0 0 0 0" becomes "added 3000, updated 0, unchanged 0, problems 0".
                o.importLine = QStringLiteral("added %1, updated %2, unchanged %3, problems %4%5")
                                   .arg(p.value(1), p.value(2), p.value(3), p.value(4),
                                        p.value(5) == QLatin1String("1") ? QStringLiteral(", cancelled") : QString());
                ++o.acknowledged;
                // Every row of the file is a customer of its own, so each has to be told as added;
                // one told as updated or unchanged lowers the first number and shows here.
                if (p.value(1).toInt() != importRows || p.value(5) == QLatin1String("1"))
                    o.faults << QStringLiteral("the import of %1 new customers told: %2").arg(importRows).arg(line);
            }
        }
        // Asked before the exit code, so that a killed desktop is reported once, as late, and not
        // a second time for its status.
        if (!d.ended)
            o.faults << QStringLiteral("desktop %1 did not end in time and was killed").arg(d.number);
        else if (d.exitCode != 0)
            o.faults << QStringLiteral("desktop %1 ended with status %2").arg(d.number).arg(d.exitCode);
    }

    // When reading fails, the comparisons not yet made leave their counts at 0. The fault added in
    // the handler is what keeps such a run from passing.
    try {
        Connection c(run.check);
        Connection::Scope open(c);
        // The third column is the one the desktops change with their updates: City for customers,
        // LeadDescription for notes and Status for quick leads.
        const auto storedCustomers = storedRows(c, "select FirstName, ID, City from ContactInfo");
        const auto storedNotes = storedRows(c, "select LeadName2, ID, LeadDescription from LeadInfo");
        const auto storedLeads = storedRows(c, "select Name, ID, Status from QuickLead");
        // Counts rows, not markers, so duplicates are in the figure.
        const auto count = [](const QHash<QString, std::vector<Stored>>& rows) {
            qsizetype n = 0;
            for (const auto& r : rows)
                n += qsizetype(r.size());
            return n;
        };
        o.stored = QStringLiteral("%1 customers, %2 notes, %3 quick leads")
                       .arg(count(storedCustomers))
                       .arg(count(storedNotes))
                       .arg(count(storedLeads));
        compare(customers, storedCustomers, QStringLiteral("customer"), o);
        compare(notes, storedNotes, QStringLiteral("note"), o);
        compare(leads, storedLeads, QStringLiteral("lead"), o);
        // Records that no desktop was told had been stored: a save that failed and stayed all the same.
        const auto unacknowledged = [&](const QHash<QString, std::vector<Stored>>& stored,
                                        const QHash<QString, Expected>& known, const QString& prefix) {
            // Looks only at markers with the prefix of the desktops' own records. The shared
            // customer "Clash" does not begin with "cu" (the comparison minds case) and has its
            // own check below.
            for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                if (it.key().startsWith(prefix) && !known.contains(it.key())) {
                    ++o.unacknowledged;
                    o.faults << QStringLiteral("%1 stored without being acknowledged").arg(it.key());
                }
        };
        unacknowledged(storedCustomers, customers, QStringLiteral("cu"));
        unacknowledged(storedNotes, notes, QStringLiteral("no"));
        unacknowledged(storedLeads, leads, QStringLiteral("le"));
        // Found by the first name alone, which is the key of storedCustomers.
        const size_t clashRows = storedCustomers.value(QLatin1String(kClashFirstName)).size();
        // Three acknowledgements mean that two desktops too many were told they had saved the
        // customer, whatever the table holds.
        if (clashes > 1) {
            o.duplicated += clashes - 1;
            o.faults << QStringLiteral("the shared customer was acknowledged %1 times").arg(clashes);
        }
        // No acknowledgement calls for no row, and one or more call for exactly one row.
        if (clashRows != size_t(std::min(clashes, 1))) {
            o.faults << QStringLiteral("the shared customer is stored %1 times, acknowledged %2 times")
                            .arg(clashRows)
                            .arg(clashes);
            // With no acknowledgement and 1 row, 1 is stored without acknowledgement; with 1
            // acknowledgement and no row, 1 is lost.
            if (clashRows > size_t(clashes))
                o.unacknowledged += int(clashRows) - clashes;
            else
                o.lost += clashes - int(clashRows);
        }
        // The rows are looked up one by one only if the import reported its end, since without
        // that line nothing about them was acknowledged.
        if (!o.importLine.isEmpty()) {
            int imported = 0;
            for (int i = 0; i < importRows; ++i) {
                const size_t n = storedCustomers.value(importMarker(i)).size();
                // Counts markers found rather than rows, so a row stored twice cannot make up for
                // one that is missing.
                imported += n > 0 ? 1 : 0;
                if (n > 1) {
                    o.duplicated += int(n) - 1;
                    o.faults << QStringLiteral("imported %1 stored %2 times").arg(importMarker(i)).arg(n);
                }
            }
            if (imported != importRows) {
                o.lost += importRows - imported;
                o.faults << QStringLiteral("%1 of the %2 imported customers are stored").arg(imported).arg(importRows);
            }
        }
        if (!run.check.isServer()) {
            const Result r = c.query(Statement("PRAGMA integrity_check"));
            o.integrity = r.eof() ? QStringLiteral("no answer") : r.value(0);
        }
        // The quick-find index: every record with its entry, no entry without its record.
        const QStringList problems = FindIndex::check(c);
        // Each problem is listed as a fault too, so a damaged index makes the run fail.
        o.findIndex = problems.isEmpty() ? QStringLiteral("sound") : problems.join(QStringLiteral("; "));
        for (const QString& problem : problems)
            o.faults << QStringLiteral("quick-find index: ") + problem;
    } catch (const DatabaseError& e) {
        o.faults << QStringLiteral("the check could not read the database: ") + e.description();
    }
    if (run.check.isServer()) {
        // amcheck: every index in order and every row of the tables in its indexes.
        PgConnection admin(run.check.target, run.serverPassword);
        // One text for all the statements below. As rows() does not empty it on success, a failed
        // CREATE EXTENSION is still there when the result is put together.
        QString error;
        admin.rows(QStringLiteral("CREATE EXTENSION IF NOT EXISTS amcheck"), &error);
        const QStringList indexes =
            admin.rows(QStringLiteral("SELECT i.indexrelid::regclass::text FROM pg_index i JOIN pg_class t ON t.oid = "
                                      "i.indrelid JOIN pg_class c ON c.oid = i.indexrelid JOIN pg_am a ON a.oid = "
                                      "c.relam WHERE a.amname = 'btree' AND t.relname IN ('ContactInfo', 'LeadInfo', "
                                      "'QuickLead')"),
                       &error);
        // Stops at the first index that fails, so its message is the one reported and no later
        // failure overwrites it.
        for (const QString& index : indexes) {
            // The name arrives as the server prints it, with double quotes around names in mixed
            // case. It is put inside a text literal here, so single quotes in it have to be
            // doubled.
            QString indexLiteral = index;
            indexLiteral.replace(QLatin1Char('\''), QLatin1String("''"));
            admin.rows(QStringLiteral("SELECT bt_index_check('%1'::regclass, true)").arg(indexLiteral), &error);
            if (!error.isEmpty())
                break;
        }
        o.integrity = !error.isEmpty()    ? QStringLiteral("amcheck: ") + error
                      : indexes.isEmpty() ? QStringLiteral("no index found to check")
                                          : QStringLiteral("ok (amcheck of %1 indexes)").arg(indexes.size());
    }
}

// The table of one group of operations: p50/p99 in milliseconds and the count, per desktop and over all.
QString timesTable(const char* const* operations, size_t count,
                   const std::vector<std::map<QString, std::vector<double>>>& perDesktop, Outcome& o) {
    // Called once for the reads and once for the writes. Besides building the table it adds the
    // number of times to o.operations, so a second call with the same names would count them
    // twice.
    QString t = QStringLiteral("| desktop |");
    QString rule = QStringLiteral("|---|");
    for (size_t i = 0; i < count; ++i) {
        t += QStringLiteral(" %1 |").arg(QLatin1String(operations[i]));
        rule += QStringLiteral("---:|");
    }
    t += QLatin1Char('\n') + rule + QLatin1Char('\n');
    // Gathers the times themselves for the last row. The percentiles of all desktops cannot be had
    // from the percentiles of each.
    std::map<QString, std::vector<double>> all;
    // The times 1, 2 and 9 give "2.0 / 9.0 (3)"; an operation that a desktop never did gets a dash
    // instead of a zero.
    const auto cell = [](const std::vector<double>& v) {
        return v.empty() ? QStringLiteral(" – |")
                         : QStringLiteral(" %1 / %2 (%3) |")
                               .arg(msText(percentile(v, 0.5)), msText(percentile(v, 0.99)))
                               .arg(v.size());
    };
    for (size_t d = 0; d < perDesktop.size(); ++d) {
        // The position in the vector plus one is the desktop's number, as runOnce() numbers them
        // in the same order.
        t += QStringLiteral("| %1 |").arg(d + 1);
        for (size_t i = 0; i < count; ++i) {
            const QString op = QLatin1String(operations[i]);
            // The map is const here, and operator[] would have to add an entry; so a missing
            // operation is looked up and read as an empty list.
            const auto found = perDesktop[d].find(op);
            const std::vector<double> v = found == perDesktop[d].end() ? std::vector<double>() : found->second;
            all[op].insert(all[op].end(), v.begin(), v.end());
            o.operations += qint64(v.size());
            t += cell(v);
        }
        t += QLatin1Char('\n');
    }
    t += QStringLiteral("| **all** |");
    for (size_t i = 0; i < count; ++i)
        t += cell(all[QLatin1String(operations[i])]);
    return t + QLatin1Char('\n');
}

// Starts the desktops, samples their connections until all have ended or time is up, checks the
// database and writes the report. The order matters: the check needs finished logs, and the report
// needs the check's counts. The database has to exist already, and faults are returned in the
// outcome rather than thrown.
Outcome runOnce(const Run& run, int importRows, double thinkMs) {
    Outcome o;
    o.engine = run.engine;
    o.desktops = run.desktops;
    o.seconds = run.seconds;
    const QString importFile = run.folder + QStringLiteral("/import.csv");
    // Written before any desktop starts, so that the importing one finds it complete.
    writeImportFile(importFile, importRows);
    // The desktops are this same program, started again with "desktop" as its first argument;
    // main() sends them to runDesktop().
    const QString program = QCoreApplication::applicationFilePath();

    std::vector<Desktop> desktops(size_t(run.desktops));
    QElapsedTimer wall;
    // Started before the first process, so wallSeconds and the time limit cover the starting of
    // the desktops too.
    wall.start();
    for (int i = 0; i < run.desktops; ++i) {
        Desktop& d = desktops[size_t(i)];
        d.number = i + 1;
        d.log = run.folder + QStringLiteral("/desktop-%1.log").arg(d.number);
        d.times = run.folder + QStringLiteral("/desktop-%1.times").arg(d.number);
        d.process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The passwords travel in the environment, where runDesktop() expects them, and not among
        // the arguments, which other users of the machine can commonly read in the process list.
        environment.insert(QStringLiteral("BRELVANE_LOAD_PASSWORD"), kPassword);
        environment.insert(QStringLiteral("BRELVANE_LOAD_SERVER_PASSWORD"), run.serverPassword);
        d.process->setProcessEnvironment(environment);
        // The desktops' output goes straight to the coordinator's own. With the default pipes it
        // would only pile up in the QProcess objects, as nobody reads it there.
        d.process->setProcessChannelMode(QProcess::ForwardedChannels);
        // The order is fixed by main(), which reads these arguments by position.
        QStringList arguments{QStringLiteral("desktop"),
                              QString::number(d.number),
                              QString::number(run.seconds),
                              run.target,
                              d.log,
                              d.times,
                              QString::number(thinkMs)};
        // The first desktop imports the file a quarter into its run.
        if (d.number == 1)
            arguments << importFile;
        // Returns without waiting for the process, so the desktops start close together. One that
        // cannot be started is later found not running and without a log, which check() reports.
        d.process->start(program, arguments);
    }

    // Stays null in a file run; the loop below takes that as the sign to count file handles
    // instead.
    std::unique_ptr<PgConnection> monitor;
    // An address without a port means 5432, PostgreSQL's default. In a file run the number is not
    // used.
    const int serverPort = QUrl(run.serverUri).port(5432);
    if (run.check.isServer())
        monitor = std::make_unique<PgConnection>(serverAddress(run.serverUri, QStringLiteral("postgres")),
                                                 run.serverPassword);
    // Three minutes of grace beyond the working time: a run of 30 s may take 210 s. A desktop
    // counts its time from its first open of the database, and its last operation and its files
    // come after that.
    const qint64 limitMs = qint64(run.seconds * 1000) + 180000;
    while (wall.elapsed() < limitMs) {
        // QProcess learns of ended children through the event loop. Without this the state() calls
        // below would keep saying Running until the limit.
        QCoreApplication::processEvents();
        bool running = false;
        // A desktop's server connections: the backends of the run's database whose client port is one of the
        // desktop's sockets (the program names every connection "Brelvane", whatever its address says).
        QSet<int> backendPorts;
        if (monitor && monitor->ok())
            for (const QString& row :
                 monitor->rows(QStringLiteral("SELECT client_port FROM pg_stat_activity WHERE datname = '%1' AND "
                                              "backend_type = 'client backend'")
                                   .arg(kServerDatabase)))
                backendPorts.insert(row.toInt());
        // Read anew for each sample, as connections and their ports come and go.
        const QHash<QString, int> sockets = monitor ? connectionsTo(serverPort) : QHash<QString, int>();
        int total = 0;
        for (Desktop& d : desktops) {
            if (d.process->state() == QProcess::NotRunning)
                continue;
            running = true;
            int n = 0;
            for (const QString& target : descriptorTargets(d.process->processId())) {
                // A descriptor that is no connection to the server gets -1, which is no TCP port.
                // A connection counts only if both the kernel's table and the server know its
                // port, so one just closing may be left out.
                if (monitor)
                    n += backendPorts.contains(sockets.value(target, -1)) ? 1 : 0;
                else
                    n += target == run.databasePath ? 1 : 0;
            }
            d.maxConnections = std::max(d.maxConnections, n);
            total += n;
        }
        // The highest sum within one sample, which can be lower than the sum of the desktops' own
        // maxima, as these may come from different moments.
        o.maxTotalConnections = std::max(o.maxTotalConnections, total);
        if (!running)
            break;
        QThread::msleep(200);
    }
    for (Desktop& d : desktops) {
        // The state is asked first because waitForFinished() returns false for a process that has
        // already ended.
        d.ended = d.process->state() == QProcess::NotRunning || d.process->waitForFinished(1000);
        if (!d.ended) {
            d.process->kill();
            // Waits for the killed process to be gone before its log is read and the database is
            // checked.
            d.process->waitForFinished(5000);
        }
        d.exitCode = d.process->exitCode();
    }
    // Taken before the check, so the time spent reading the database is not in it.
    o.wallSeconds = double(wall.elapsed()) / 1000;
    check(run, desktops, importRows, o);

    // The figures.
    std::vector<std::map<QString, std::vector<double>>> perDesktop(desktops.size());
    for (size_t i = 0; i < desktops.size(); ++i) {
        QFile file(desktops[i].times);
        // A desktop that was killed or failed early may have no times file; its row then holds
        // dashes.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : file.readAll().split('\n')) {
            // The names of operations contain spaces themselves, so the time is what follows the
            // last one: "list with notes 12.5" gives "list with notes" and 12.5.
            const qsizetype space = line.lastIndexOf(' ');
            // An empty line has no space and gives -1; it is passed over.
            if (space > 0)
                perDesktop[i][QString::fromUtf8(line.left(space))].push_back(line.mid(space + 1).toDouble());
        }
    }
    QString& m = o.markdown;
    m += QStringLiteral("#### %1 desktops on %2, %3 s each (%4 s from the first start to the last end)\n\n")
             .arg(run.desktops)
             .arg(run.engine == QLatin1String("server") ? QStringLiteral("one PostgreSQL server (loopback, TLS)")
                                                        : QStringLiteral("one shared encrypted file"))
             .arg(run.seconds)
             .arg(o.wallSeconds, 0, 'f', 0);
    m += QStringLiteral("Milliseconds, p50 / p99 (count). The list thread of each desktop:\n\n");
    m += timesTable(kReads, std::size(kReads), perDesktop, o);
    m += QStringLiteral("\nIts editor thread (and the first desktop's import of %1 rows):\n\n").arg(importRows);
    m += timesTable(kWrites, std::size(kWrites), perDesktop, o);

    // Each desktop runs two threads that hold a session at a time (three while the first one imports); a
    // closed session's connection goes back to the pool, which keeps at most kPoolIdle of them.
    o.connectionBound = 3 + kPoolIdle;
    m += QStringLiteral("\n| desktop | most %1 at once |\n|---|---:|\n")
             .arg(run.check.isServer() ? QStringLiteral("server connections (pg_stat_activity by client port)")
                                       : QStringLiteral("open handles of the file (/proc/<pid>/fd)"));
    // The most held by any one desktop; it is shown only in the server run, beside the bound.
    int most = 0;
    for (const Desktop& d : desktops) {
        m += QStringLiteral("| %1 | %2 |\n").arg(d.number).arg(d.maxConnections);
        most = std::max(most, d.maxConnections);
        // The file run has no such bound here: its handles are shown but not judged.
        if (run.check.isServer() && d.maxConnections > o.connectionBound)
            o.faults << QStringLiteral("desktop %1 held %2 server connections, more than the bound %3")
                            .arg(d.number)
                            .arg(d.maxConnections)
                            .arg(o.connectionBound);
    }
    m += QStringLiteral("| **all desktops at once** | %1 |\n\n").arg(o.maxTotalConnections);
    if (run.check.isServer())
        m += QStringLiteral("Bound per desktop: its threads that hold a session at a time (2, and 3 while it "
                            "imports) plus the %1 idle connections the pool keeps; the most any desktop held: %2.\n\n")
                 .arg(kPoolIdle)
                 .arg(most);

    m += QStringLiteral("| check | result |\n|---|---:|\n");
    // Comes after both calls of timesTable(), which add up the operations. The rate is over the
    // planned working time, not the wall time: 48000 operations in a run of 240 s are 200.0 a
    // second.
    m += QStringLiteral("| operations in all | %1 (%2 a second) |\n")
             .arg(o.operations)
             .arg(double(o.operations) / run.seconds, 0, 'f', 1);
    m += QStringLiteral("| acknowledged writes | %1 |\n").arg(o.acknowledged);
    m += QStringLiteral("| stored at the end (the lists grow from none) | %1 |\n").arg(o.stored);
    m += QStringLiteral("| lost | %1 |\n| duplicated | %2 |\n| older value than acknowledged | %3 |\n")
             .arg(o.lost)
             .arg(o.duplicated)
             .arg(o.stale);
    m += QStringLiteral("| deleted and still there | %1 |\n| stored without acknowledgement | %2 |\n")
             .arg(o.resurrected)
             .arg(o.unacknowledged);
    m += QStringLiteral("| saves refused with the duplicate message | %1 |\n").arg(o.expectedDuplicates);
    m += QStringLiteral("| other failures | %1 |\n").arg(o.failures.size());
    m += QStringLiteral("| import | %1 |\n").arg(o.importLine.isEmpty() ? QStringLiteral("did not end") : o.importLine);
    m += QStringLiteral("| integrity | %1 |\n").arg(o.integrity);
    m += QStringLiteral("| quick-find index (FindIndex::check) | %1 |\n\n").arg(o.findIndex);
    if (!o.failures.isEmpty()) {
        m += QStringLiteral("Failures other than the duplicate message:\n\n");
        for (const QString& f : o.failures)
            m += QStringLiteral("- %1\n").arg(f);
        m += QLatin1Char('\n');
    }
    if (!o.faults.isEmpty()) {
        m += QStringLiteral("Found wrong:\n\n");
        // At most 50 are written out, so that one broken table does not fill the report with
        // thousands of lines; of 53 faults the last 3 are only counted.
        for (qsizetype i = 0; i < o.faults.size() && i < 50; ++i)
            m += QStringLiteral("- %1\n").arg(o.faults[i]);
        if (o.faults.size() > 50)
            m += QStringLiteral("- and %1 more\n").arg(o.faults.size() - 50);
        m += QLatin1Char('\n');
    }
    return o;
}

// Keeps the first three fields, the averages over 1, 5 and 15 minutes: "0.52 0.58 0.59 1/389 4211"
// gives "0.52 0.58 0.59".
QString loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2)
                                       : QStringLiteral("unknown");
}

// Prepares the runs first and then makes them one after the other, so they do not compete for the
// machine. Returns 0 only if no run has a lost, doubled, old or unexpected record, a failure or a
// fault; a server that cannot be reached or prepared ends it at once with 1.
int coordinate(const QStringList& args) {
    const bool brief = args.contains(QStringLiteral("--short")) || qEnvironmentVariableIntValue("LOAD_SHORT") == 1;
    const double minutes = brief ? 0.5 : envNumber("LOAD_MINUTES", 4);
    // Falls back to the server run's length: LOAD_MINUTES=10 alone makes both runs ten minutes
    // long.
    const double fileMinutes = brief ? 0.5 : envNumber("LOAD_FILE_MINUTES", minutes);
    const int serverDesktops = int(envNumber("LOAD_DESKTOPS", 20));
    const int fileDesktops = int(envNumber("LOAD_FILE_DESKTOPS", 4));
    const int importRows = int(envNumber("LOAD_IMPORT_ROWS", 3000));
    // envNumber() gives its fallback for 0, so with a fallback of 100 a run without pauses could
    // not be asked for. The unset variable is handled apart, and LOAD_THINK_MS=0 gives 0.
    const double thinkMs = qEnvironmentVariable("LOAD_THINK_MS").isEmpty() ? 100 : envNumber("LOAD_THINK_MS", 0);
    const QString engines = qEnvironmentVariable("LOAD_ENGINES", QStringLiteral("server,file"));

    // Holds the shared database file, the logs and the import file, and is removed with all of
    // them when this function returns. Only the printed report and the file of LOAD_RESULTS
    // remain.
    QTemporaryDir scratch;
    QString markdown = QStringLiteral("### Load run of %1\n\n")
                           .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    markdown += QStringLiteral("`make load%1` on %2 (%3, %4 cores), Release build; load average before the run "
                               "%5; the mean pause between two operations of a window %6 ms.\n\n")
                    .arg(brief ? QStringLiteral(" LOAD_SHORT=1") : QString(), QSysInfo::machineHostName(),
                         QSysInfo::prettyProductName())
                    .arg(QThread::idealThreadCount())
                    .arg(loadAverage())
                    .arg(thinkMs);
    bool clean = true;
    std::vector<Run> runs;
    if (engines.contains(QLatin1String("server"))) {
        Run run;
        run.engine = QStringLiteral("server");
        run.desktops = serverDesktops;
        run.seconds = minutes * 60;
        run.serverUri = qEnvironmentVariable("BRELVANE_TEST_PG_URI");
        run.serverPassword = qEnvironmentVariable("BRELVANE_TEST_PG_PASSWORD");
        if (run.serverUri.isEmpty()) {
            out << "BRELVANE_TEST_PG_URI is not set: start the server with scripts/start-test-postgres" << Qt::endl;
            return 1;
        }
        // Connects to "postgres" because a database cannot be dropped over a connection to itself,
        // and because the run's own one may not exist yet.
        PgConnection admin(serverAddress(run.serverUri, QStringLiteral("postgres")), run.serverPassword);
        if (!admin.ok()) {
            out << "cannot reach the server: " << admin.error() << Qt::endl;
            return 1;
        }
        QString error;
        // FORCE ends connections that an earlier run may have left open, which would otherwise
        // make the DROP fail.
        admin.rows(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(kServerDatabase), &error);
        admin.rows(QStringLiteral("CREATE DATABASE %1").arg(kServerDatabase), &error);
        // Sees a failure of either statement, since a CREATE that succeeds does not empty the text
        // of a failed DROP.
        if (!error.isEmpty()) {
            out << "cannot make the run's database: " << error << Qt::endl;
            return 1;
        }
        run.check.target = serverAddress(run.serverUri, kServerDatabase);
        run.check.serverPassword = run.serverPassword;
        run.target = run.check.target;
        runs.push_back(run);
    }
    if (engines.contains(QLatin1String("file"))) {
        Run run;
        run.engine = QStringLiteral("file");
        run.desktops = fileDesktops;
        run.seconds = fileMinutes * 60;
        run.target = scratch.path() + QStringLiteral("/shared");
        run.check = bench::freshDatabase(run.target, kPassword);
        run.check.createIfMissing = false;
        // The links in /proc/<pid>/fd show resolved paths. If the temporary folder were reached
        // through a symbolic link, the plain path would match no handle and the count would stay
        // 0. The file has to exist by now, as canonicalFilePath() is empty for one that does not.
        run.databasePath = QFileInfo(run.check.databasePath()).canonicalFilePath();
        runs.push_back(run);
    }
    for (Run& run : runs) {
        // A folder for each run, because the logs and times files have the same names in both.
        run.folder = scratch.path() + QLatin1Char('/') + run.engine;
        QDir().mkpath(run.folder);
        if (run.check.isServer()) {
            // The tables are made once, before the desktops start.
            try {
                Connection c(run.check);
                // Done by one process alone, so the desktops do not all try to make the tables in
                // the same moment.
                c.open();
                c.close();
                PgEngine::clearPool();
            } catch (const DatabaseError& e) {
                out << "cannot open the run's database: " << e.description() << Qt::endl;
                return 1;
            }
        }
        out << "The load run on the " << run.engine << ": " << run.desktops << " desktops for " << run.seconds << " s …"
            << Qt::endl;
        Outcome o = runOnce(run, importRows, thinkMs);
        // Closes the idle connections that this process's own check left in the pools before the
        // next run begins.
        PgEngine::clearPool();
        SqliteEngine::clearPool();
        markdown += o.markdown;
        // Once false it stays false, so a good second run does not hide a bad first one. Refused
        // duplicates are left out, as they are expected.
        clean = clean && o.lost == 0 && o.duplicated == 0 && o.stale == 0 && o.resurrected == 0 &&
                o.unacknowledged == 0 && o.failures.isEmpty() && o.faults.isEmpty();
    }
    out << '\n' << markdown << Qt::endl;
    if (const QString path = qEnvironmentVariable("LOAD_RESULTS"); !path.isEmpty()) {
        QFile file(path);
        // Replaces what the file held before. If it cannot be opened, the report is on the
        // standard output all the same.
        if (file.open(QIODevice::WriteOnly))
            file.write(markdown.toUtf8());
    }
    out << (clean ? "The load run found nothing wrong." : "The load run found faults: see above.") << Qt::endl;
    return clean ? 0 : 1;
}

} // namespace

// Both roles of the program begin here: with "desktop" as its first argument it is one desktop of
// a run, with anything else the coordinator.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("desktop")) {
        // The program's name, "desktop" and six values make 8 entries. The import file would be
        // the ninth and may be absent.
        if (args.size() < 8) {
            fprintf(stderr, "usage: brelvane-bench-load desktop <n> <seconds> <target> <log> <times> <think ms> "
                            "[<import file>]\n");
            return 2;
        }
        DesktopOrder order;
        order.number = args[2].toInt();
        order.seconds = args[3].toDouble();
        order.target = args[4];
        order.logPath = args[5];
        order.timesPath = args[6];
        order.thinkMs = args[7].toInt();
        // value() gives an empty text when the argument is absent, which means that this desktop
        // imports nothing.
        order.importFile = args.value(8);
        return runDesktop(order);
    }
    return coordinate(args);
}
