#include "FindBench.h"
#include "Figures.h"
#include "ServerLimit.h"

#include "app/FindWindow.h"
#include "data/Connection.h"
#include "data/FindWords.h"
#include "data/Schema.h"
#include "data/ServerFind.h"
#include "find/FindIndex.h"
#include "find/QuickFind.h"
#include "kit/WindowRegistry.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTest>

#include <libpq-fe.h>

#include <algorithm>
#include <vector>

namespace bv::bench {
namespace {

// Two words each, as users type them: a last name and a city (typed without their accents), a first and a last
// name, a name and a word of a note, a street, a mail address's part and a status.
const QStringList kQueries = {"okafor zürich",   "maría kowalski", "ivan springfield", "kenji invoice",
                              "thornbury suite", "nguyen oak",     "quigley meeting",  "gomez malaga"};

constexpr const char* kTables[] = {"ContactInfo", "LeadInfo", "QuickLead"};
constexpr const char* kIndexes[] = {"FindContacts", "FindNotes", "FindLeads"};

// The searchable values of a record joined into one text, as the index holds them.
QString body(int kind) {
    QStringList parts;
    for (const QString& value : Schema::findValues(RecordKind(kind)))
        parts << QStringLiteral("coalesce(%1, '')").arg(value);
    return parts.join(QStringLiteral(" || char(10) || "));
}

// The same search as a LIKE scan: every word somewhere in the record's values, the first 50 in ID order.
int likeScan(Connection& c, const QString& typed) {
    int found = 0;
    const QStringList words = typed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int kind = 0; kind < 3; ++kind) {
        Statement s(QStringLiteral("SELECT r.ID FROM %1 r WHERE 1 = 1").arg(QLatin1String(kTables[kind])));
        for (const QString& w : words)
            s.append(QStringLiteral(" AND (%1) LIKE ?").arg(body(kind)), QLatin1Char('%') + w + QLatin1Char('%'));
        s.append(QStringLiteral(" ORDER BY r.ID LIMIT 50"));
        for (Result r = c.query(s); !r.eof(); r.moveNext())
            ++found;
    }
    return found;
}

int quickFind(Connection& c, const QString& typed) {
    int found = 0;
    for (const auto& kind : QuickFind::search(c, typed))
        found += int(kind.size());
    return found;
}

// As the Find window's worker searches: on a connection opened for the one search.
double ownConnectionMs(const ConnectionSettings& settings, const QString& typed) {
    QElapsedTimer t;
    t.start();
    Connection c(settings);
    c.open();
    quickFind(c, typed);
    c.close();
    return ms(t);
}

void benchSearch(Connection& c, int n, const Report& report, bool eachQuery) {
    std::vector<double> indexed, scanned, own;
    for (const QString& q : kQueries) {
        std::vector<double> a, b;
        int foundIndexed = 0, foundScan = 0;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer t;
            t.start();
            foundIndexed = quickFind(c, q);
            a.push_back(ms(t));
            t.restart();
            foundScan = likeScan(c, q);
            b.push_back(ms(t));
        }
        if (eachQuery)
            report(QStringLiteral("find \"%1\" (against = LIKE scan)").arg(q), n, median(a), median(b),
                   QStringLiteral("ms"), QStringLiteral("%1 found, LIKE %2").arg(foundIndexed).arg(foundScan));
        indexed.push_back(median(a));
        scanned.push_back(median(b));
        std::vector<double> o;
        for (int run = 0; run < 5; ++run)
            o.push_back(ownConnectionMs(c.settings(), q));
        own.push_back(median(o));
    }
    report(QStringLiteral("find, median of the queries' medians (against = LIKE scan)"), n, median(indexed),
           median(scanned), QStringLiteral("ms"), {});
    report(QStringLiteral("find on a connection opened for each search, as the window does"), n, median(own), 0,
           QStringLiteral("ms"), {});
}

// --- the Find window, key by key ------------------------------------------------------------------------

// The time from one keystroke in the Find window's box to its results shown and painted: the clock stops when
// the window says its results are in and the list has painted them.
double keystrokeToPainted(FindWindow* find, QLineEdit* box, QAbstractItemView* list, QChar key) {
    QEventLoop loop;
    // The window says so within the keystroke when the words did not change.
    bool done = false;
    const auto end = [&] {
        done = true;
        loop.quit();
    };
    const auto shown = QObject::connect(find, &FindWindow::resultsShown, &loop, end);
    const auto failed = QObject::connect(find, &FindWindow::searchFailed, &loop, end);
    QElapsedTimer t;
    t.start();
    // A key of the keyboard's own for ASCII; any other character as the text of an unnamed key, as an input
    // method delivers it.
    if (key.unicode() >= 0x20 && key.unicode() < 0x7f)
        QTest::keyClick(box, key.toLatin1());
    else
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(key), Qt::NoModifier);
    if (!done)
        loop.exec();
    list->viewport()->repaint();
    const double took = ms(t);
    QObject::disconnect(shown);
    QObject::disconnect(failed);
    return took;
}

struct Keystrokes {
    std::vector<double> times; // every keystroke of every run
    double worst = 0;
    QString worstText; // the box's text after the slowest keystroke
};

// Each query typed key by key into the empty box, three times: the Find window as a user meets it.
void benchWindow(int n, const Report& report) {
    auto* find = WindowRegistry::instance().show<FindWindow>();
    auto* box = find->findChild<QLineEdit*>(QStringLiteral("FindBox"));
    auto* list = find->findChild<QAbstractItemView*>(QStringLiteral("FindResults"));
    Keystrokes all;
    for (const QString& q : kQueries) {
        Keystrokes typed;
        for (int run = 0; run < 3; ++run) {
            box->clear();
            QCoreApplication::processEvents();
            for (const QChar key : q) {
                const double took = keystrokeToPainted(find, box, list, key);
                typed.times.push_back(took);
                if (took > typed.worst) {
                    typed.worst = took;
                    typed.worstText = box->text();
                }
            }
        }
        report(QStringLiteral("find window, \"%1\" typed key by key: median keystroke to results painted").arg(q), n,
               median(typed.times), 0, QStringLiteral("ms"),
               QStringLiteral("%1 keystrokes; the slowest %2 ms, at \"%3\"")
                   .arg(typed.times.size())
                   .arg(typed.worst, 0, 'f', 1)
                   .arg(typed.worstText));
        all.times.insert(all.times.end(), typed.times.begin(), typed.times.end());
        if (typed.worst > all.worst) {
            all.worst = typed.worst;
            all.worstText = typed.worstText;
        }
    }
    report(QStringLiteral("find window, every query typed key by key: median keystroke to results painted"), n,
           median(all.times), 0, QStringLiteral("ms"), QStringLiteral("%1 keystrokes").arg(all.times.size()));
    report(QStringLiteral("find window, every query typed key by key: slowest keystroke to results painted"), n,
           all.worst, 0, QStringLiteral("ms"), QStringLiteral("at \"%1\"").arg(all.worstText));
    const auto over = std::count_if(all.times.begin(), all.times.end(), [](double t) { return t > 50.0; });
    report(QStringLiteral("find window, every query typed key by key: keystrokes over 50 ms"), n, double(over), 0,
           QString(), QStringLiteral("of %1").arg(all.times.size()));
    find->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The search alone, on a connection set up as the Find window's, for every text a query passes through as it
// is typed, each three times in a row: the texts whose search takes longest, with what the search found.
void benchPrefixes(const ConnectionSettings& settings, int n, const Report& report) {
    ConnectionSettings searching = settings;
    searching.pageCacheMiB = QuickFind::kPageCacheMiB;
    Connection c(searching);
    c.open();
    struct Prefix {
        QString text;
        double ms;
        int found;
    };
    std::vector<Prefix> prefixes;
    for (const QString& q : kQueries) {
        for (int length = 1; length <= q.size(); ++length) {
            const QString text = q.left(length);
            if (text.endsWith(QLatin1Char(' ')))
                continue; // searches the same words as the text before it
            std::vector<double> runs;
            int found = 0;
            for (int run = 0; run < 3; ++run) {
                QElapsedTimer t;
                t.start();
                found = quickFind(c, text);
                runs.push_back(ms(t));
            }
            prefixes.push_back({text, median(runs), found});
        }
    }
    std::sort(prefixes.begin(), prefixes.end(), [](const Prefix& a, const Prefix& b) { return a.ms > b.ms; });
    std::vector<double> times;
    for (const Prefix& p : prefixes)
        times.push_back(p.ms);
    report(QStringLiteral("find of every text typed on the way, median of three runs each"), n, median(times), 0,
           QStringLiteral("ms"), QStringLiteral("%1 texts").arg(prefixes.size()));
    for (size_t i = 0; i < std::min<size_t>(5, prefixes.size()); ++i)
        report(QStringLiteral("find \"%1\", among the slowest texts typed on the way").arg(prefixes[i].text), n,
               prefixes[i].ms, 0, QStringLiteral("ms"), QStringLiteral("%1 found").arg(prefixes[i].found));
}

// --- writes ---------------------------------------------------------------------------------------------

QStringList customerTriggers() {
    return {QStringLiteral("FindContactInsert"), QStringLiteral("FindContactUpdate"),
            QStringLiteral("FindContactDelete"), QStringLiteral("FindContactRename")};
}

void setTriggers(Connection& c, bool on) {
    if (on) {
        for (const QString& sql : Schema::findIndexStatements())
            c.execute(Statement(sql));
    } else {
        for (const QString& name : customerTriggers())
            c.execute(Statement(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(name)));
    }
}

struct WriteTimes {
    std::vector<double> add, update, rename, save, remove;
};

// The editor's save of a customer whose values did not change: every column written back as it was.
Statement unchangedSave(qint64 id) {
    QStringList columns;
    for (const char* column :
         {"FirstName", "LastName", "Phone1", "Phone2", "Phone3", "Phone4", "Company", "SiteF", "Email1f", "Email2f",
          "Address1", "Address2", "City", "State", "ZipCodesF", "Country", "NoteF", "Memof"})
        columns << QStringLiteral("%1 = %1").arg(QLatin1String(column));
    return Statement(QStringLiteral("update ContactInfo set %1 where ID = ?").arg(columns.join(QStringLiteral(", "))))
        .bind(id);
}

// One round of a customer's writes as the editor makes them, each its own transaction: add a customer, change
// its phone, rename a customer who has notes (and back), save that customer without a change, delete the added
// one.
void writeRound(Connection& c, qint64 withNotes, WriteTimes& times) {
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer t;
        t.start();
        c.execute(Statement("insert into ContactInfo (FirstName, LastName, Phone1, Email1f, City, NoteF) "
                            "values (?, ?, ?, ?, ?, ?)")
                      .bind(QStringLiteral("Bench"))
                      .bind(QStringLiteral("Writer %1").arg(i))
                      .bind(QStringLiteral("(555) 010-%1").arg(1000 + i))
                      .bind(QStringLiteral("bench.writer@example.com"))
                      .bind(QStringLiteral("Springfield"))
                      .bind(QStringLiteral("Asked about the new price list.")));
        const qint64 id = c.lastInsertId();
        times.add.push_back(ms(t));
        t.restart();
        c.execute(Statement("update ContactInfo set Phone1 = ?, City = ? where ID = ?")
                      .bind(QStringLiteral("(555) 020-3000"))
                      .bind(QStringLiteral("Riverton"))
                      .bind(id));
        times.update.push_back(ms(t));
        for (const char* name : {"Renamed", "Okafor"}) {
            t.restart();
            c.execute(Statement("update ContactInfo set LastName = ? where ID = ?")
                          .bind(QLatin1String(name))
                          .bind(withNotes));
            times.rename.push_back(ms(t));
        }
        t.restart();
        c.execute(unchangedSave(withNotes));
        times.save.push_back(ms(t));
        t.restart();
        c.execute(Statement("delete from ContactInfo where ID = ?").bind(id));
        times.remove.push_back(ms(t));
    }
}

void benchWrites(Connection& c, int n, const Report& report) {
    const Result r = c.query(Statement("select min(ContactID) from LeadInfo l join ContactInfo c on c.ID = l.ContactID "
                                       "where c.LastName = 'Okafor'"));
    const qint64 withNotes = r.value(0).toLongLong();
    WriteTimes with, without;
    for (int round = 0; round < 10; ++round) {
        writeRound(c, withNotes, with);
        setTriggers(c, false);
        writeRound(c, withNotes, without);
        setTriggers(c, true);
    }
    const auto line = [&](const QString& what, const std::vector<double>& a, const std::vector<double>& b) {
        report(QStringLiteral("customer %1 (against = without the index's triggers)").arg(what), n, median(a),
               median(b), QStringLiteral("ms"), QStringLiteral("%1 writes each").arg(a.size()));
    };
    line(QStringLiteral("add"), with.add, without.add);
    line(QStringLiteral("update"), with.update, without.update);
    line(QStringLiteral("rename, with its notes"), with.rename, without.rename);
    line(QStringLiteral("save without change, with its notes"), with.save, without.save);
    line(QStringLiteral("delete"), with.remove, without.remove);

    // The triggers only noted the changed records: the index takes them in when it catches up, which a desktop
    // does at its opening and after a search that found 200 or more of them. Timed here for 200 customers added
    // (and noted) since the last catching up, as a desktop's search would find them.
    FindIndex::catchUp(c);
    {
        Connection::Transaction t(c);
        for (int i = 0; i < 200; ++i)
            c.execute(Statement("insert into ContactInfo (FirstName, LastName, Phone1, City) values (?, ?, ?, ?)")
                          .bind(QStringLiteral("Noted"))
                          .bind(QStringLiteral("Customer %1").arg(i))
                          .bind(QStringLiteral("(555) 030-%1").arg(1000 + i))
                          .bind(QStringLiteral("Springfield")));
        t.commit();
    }
    // Until then each search also checks each of them.
    std::vector<double> searches;
    for (int i = 0; i < 11; ++i) {
        QElapsedTimer s;
        s.start();
        QuickFind::search(c, QStringLiteral("okafor zürich"));
        searches.push_back(ms(s));
    }
    report(QStringLiteral("find \"okafor zürich\" with 200 customers noted as changed"), n, median(searches), 0,
           QStringLiteral("ms"), {});
    QElapsedTimer t;
    t.start();
    FindIndex::catchUp(c);
    const double caughtUp = ms(t);
    report(QStringLiteral("index catching up with 200 added customers"), n, caughtUp, 0, QStringLiteral("ms"),
           QStringLiteral("one transaction, %1 ms a customer").arg(caughtUp / 200.0, 0, 'f', 3));
    c.execute(Statement("delete from ContactInfo where FirstName = 'Noted'"));
    FindIndex::catchUp(c);
}

// --- size and build -------------------------------------------------------------------------------------

qint64 scalar(Connection& c, const QString& sql) {
    const Result r = c.query(Statement(sql));
    return r.eof() ? 0 : r.value(0).toLongLong();
}

// Bytes the file uses: its pages less the free ones.
double usedMiB(Connection& c) {
    const qint64 pages =
        scalar(c, QStringLiteral("PRAGMA page_count")) - scalar(c, QStringLiteral("PRAGMA freelist_count"));
    return double(pages * scalar(c, QStringLiteral("PRAGMA page_size"))) / (1024.0 * 1024.0);
}

double coveredTextMiB(Connection& c) {
    qint64 bytes = 0;
    for (int kind = 0; kind < 3; ++kind)
        bytes += scalar(c, QStringLiteral("SELECT sum(length(CAST((%1) AS BLOB))) FROM %2 r")
                               .arg(body(kind), QLatin1String(kTables[kind])));
    return double(bytes) / (1024.0 * 1024.0);
}

void dropIndex(Connection& c) {
    QStringList objects;
    for (Result r = c.query(Statement("select type || ' ' || name from sqlite_master where (type = 'trigger' and "
                                      "name like 'Find%') or name in ('FindContacts', 'FindNotes', 'FindLeads', "
                                      "'FindIndexReady')"));
         !r.eof(); r.moveNext())
        objects << r.value(0);
    for (const QString& object : objects)
        c.execute(Statement(QStringLiteral("DROP %1").arg(object)));
}

void benchSizeAndBuild(Connection& c, int n, const Report& report) {
    const double text = coveredTextMiB(c);
    dropIndex(c);
    c.execute(Statement("VACUUM"));
    const double without = usedMiB(c);
    QElapsedTimer t;
    t.start();
    const std::atomic<bool> cancel{false};
    FindIndex::build(
        c, [](int) {}, cancel);
    const double buildMs = ms(t);
    const double with = usedMiB(c);
    report(QStringLiteral("find index size (against = the text it covers)"), n, with - without, text,
           QStringLiteral("MiB"), QStringLiteral("file %1 MiB without it").arg(without, 0, 'f', 1));
    report(QStringLiteral("find index build of an older database"), n, buildMs, 0, QStringLiteral("ms"), {});
    const QStringList problems = FindIndex::check(c);
    if (!problems.isEmpty())
        report(QStringLiteral("find index check after the build: ") + problems.join(QLatin1Char(' ')), n, 0, 0, {}, {});
}

} // namespace

void benchFind(const ConnectionSettings& settings, int n, const Report& report) {
    Connection c(settings);
    c.open();
    // As the program does when it opens a database: an index of an earlier version is brought up to date.
    if (FindIndex::needsBuilding(c)) {
        const std::atomic<bool> cancel{false};
        FindIndex::build(
            c, [](int) {}, cancel);
    }
    benchSearch(c, n, report, true);
    benchPrefixes(c.settings(), n, report);
    benchWindow(n, report);
    benchWrites(c, n, report);
    benchSizeAndBuild(c, n, report);
    // The search again, on the index as a build of an older database leaves it.
    const Report afterBuild = [&](const QString& what, int n, double a, double b, const QString& unit,
                                  const QString& note) {
        report(what + QStringLiteral(", after the build"), n, a, b, unit, note);
    };
    benchSearch(c, n, afterBuild, false);
    c.close();
}

void benchServerFind(const ConnectionSettings& settings, int n, const Report& report) {
    Connection c(settings);
    c.open();
    const std::atomic<bool> cancel{false};
    FindIndex::build(
        c, [](int) {}, cancel);
    // The server's autovacuum analyses a table soon after many rows came in; the run does not wait for it.
    c.execute(Statement("analyze"));
    pg_conn* raw = server::connect(settings);
    constexpr int kRuns = 11;
    std::vector<double> program, limits;
    for (const QString& q : kQueries) {
        quickFind(c, q); // the pages of the records it finds read once, as psql's first round does
        std::vector<double> times;
        int found = 0;
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer t;
            t.start();
            found = quickFind(c, q);
            times.push_back(ms(t));
        }
        QStringList statements;
        for (RecordKind kind : kRecordKinds)
            statements << server::withLiterals(raw, ServerFind::searchStatement(kind, FindWords(q), QuickFind::kLimit));
        const double limit = server::psqlMilliseconds(settings, statements, kRuns + 1);
        report(QStringLiteral("find \"%1\" (limit = the same selects in psql)").arg(q), n, median(times), limit,
               QStringLiteral("ms"), QStringLiteral("%1 found").arg(found));
        program.push_back(median(times));
        limits.push_back(limit);
        if (qEnvironmentVariableIsSet("BRELVANE_BENCH_EXPLAIN")) {
            for (const QString& sql : statements) {
                PGresult* r = PQexec(raw, ("explain (analyze, buffers) " + sql).toUtf8().constData());
                for (int i = 0; i < PQntuples(r); ++i)
                    fprintf(stderr, "%s\n", PQgetvalue(r, i, 0));
                PQclear(r);
            }
        }
    }
    PQfinish(raw);
    report(QStringLiteral("find, median of the queries' medians (limit = psql)"), n, median(program), median(limits),
           QStringLiteral("ms"), {});
}

} // namespace bv::bench
