// The import's benchmark: a CSV file of customers imported by the program beside the engine's own limit for the
// same rows in one transaction (on the file a bare loop of inserts, on the server COPY), taking turns in one run; the
// time the preview of a large file takes; and the peak memory of an import as the file grows (each import in a process
// of its own, so that its peak is its own).
#include "Figures.h"
#include "FreshDatabase.h"
#include "ServerLimit.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/PgEngine.h"
#include "data/SqliteEngine.h"
#include "exchange/CsvReader.h"
#include "exchange/ImportPlan.h"
#include "exchange/Importer.h"
#include "find/FindIndex.h"
#include "safety/Backups.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <sqlcipher/sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace bv;
using namespace bv::exchange;
using bv::bench::median;

namespace {

QTextStream out(stdout);
const QString kPassword = QStringLiteral("bench-password-import");

const char* const kFirst[] = {"Anna", "Bernd",  "Chloé", "Dmitri", "Elif",  "François", "Grace", "Håkon",
                              "Inès", "Jürgen", "Keiko", "Łukasz", "María", "Nils",     "Oğuz",  "Priya"};
const char* const kLast[] = {"Andersson", "Brown",   "Čapek",   "Dubois",  "Eriksen",  "Fernández",
                             "Gruber",    "Horváth", "Ivanova", "Jansen",  "Kowalski", "Lindqvist",
                             "Müller",    "Novak",   "O'Neil",  "Petrović"};
const char* const kCity[] = {"Kraków", "Lyon", "Graz", "Malmö", "Zürich", "Sevilla", "Bergen", "Porto"};

// A customer file as an address book exports it: a header row and one customer per line, every customer its own.
void writeCustomers(const QString& path, int count, int first = 0) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the sample file");
    QByteArray text = "First Name,Last Name,Business Phone,Mobile Phone,E-mail Address,Company,Business Street,"
                      "Business City,Business Postal Code,Business Country/Region,Notes\r\n";
    for (int i = first; i < first + count; ++i) {
        text +=
            QStringLiteral("%1,%2,+49 30 %3,+49 170 %4,%5.%6@example.com,\"Firma %7, GmbH\",Hauptstraße %8,%9,"
                           "%10,Germany,\"Met at the fair; \"\"call\"\" in spring\"\r\n")
                .arg(QString::fromUtf8(kFirst[i % 16]), QString::fromUtf8(kLast[(i / 16) % 16]) + QString::number(i))
                .arg(1000000 + i)
                .arg(2000000 + i)
                .arg(QString::fromUtf8(kFirst[i % 16]).toLower())
                .arg(i)
                .arg(i % 997)
                .arg(i % 200 + 1)
                .arg(QString::fromUtf8(kCity[i % 8]))
                .arg(10000 + i % 89999)
                .toUtf8();
        if (text.size() > (1 << 20)) {
            file.write(text);
            text.clear();
        }
    }
    file.write(text);
}

ConnectionSettings freshDatabase(const QString& folder) {
    return bench::freshDatabase(folder, kPassword);
}

// A new, empty database on the engine: a file in the folder, or the benchmark's import database on the server.
ConnectionSettings freshDatabase(const QString& folder, bool onServer) {
    if (!onServer)
        return freshDatabase(folder);
    const ConnectionSettings settings = bench::server::database(QStringLiteral("brelvane_bench_import"), false);
    PgEngine::clearPool();
    return settings;
}

double importSeconds(const QString& file, const QString& folder, bool onServer = false) {
    const ConnectionSettings settings = freshDatabase(folder, onServer);
    ImportPreview preview;
    QString error;
    if (!previewFile(file, {}, 5, preview, error))
        throw std::runtime_error("cannot preview the sample file");
    QElapsedTimer clock;
    clock.start();
    const ImportOutcome outcome = Importer::run(settings, {file, {}, preview.mapping, DuplicateChoice::Skip});
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (outcome.added == 0)
        throw std::runtime_error("the import added nothing");
    SqliteEngine::clearPool();
    PgEngine::clearPool();
    return seconds;
}

// The file's rows as the import stores them, in the order of kColumns, the time of the change last.
const QStringList kColumns = {"FirstName", "LastName", "Phone1",  "Phone2",   "Phone3",   "Phone4", "Company",
                              "SiteF",     "Email1f",  "Email2f", "Address1", "Address2", "City",   "State",
                              "ZipCodesF", "Country",  "NoteF",   "Memof",    "Modified"};
const QByteArray kModified = "2026-12-15T12:00:00";

std::vector<std::vector<QByteArray>> storedRows(const QString& file) {
    std::vector<std::vector<QByteArray>> rows;
    ImportPreview preview;
    QString error;
    previewFile(file, {}, 1, preview, error);
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    CsvReader reader(&f);
    SourceRow row;
    reader.next(row); // the headers
    while (reader.next(row)) {
        const CustomerValues values = mapRow(row.values, preview.mapping);
        std::vector<QByteArray> bytes;
        for (const QString& v : values)
            bytes.push_back(v.toUtf8());
        bytes.push_back(kModified);
        rows.push_back(std::move(bytes));
    }
    return rows;
}

// The server's own limit: the same rows, already in memory, sent by COPY in one transaction.
double copySeconds(const QString& file) {
    const auto rows = storedRows(file);
    const ConnectionSettings settings = freshDatabase({}, true);
    return bench::server::copyMilliseconds(settings, QStringLiteral("ContactInfo"), kColumns, rows) / 1000.0;
}

// The engine's own limit: the rows already in memory, one prepared insert bound and stepped per row, one
// transaction, on a bare handle with the program's key, collation and the import's page cache. With
// lookUpFirst, each insert comes after a lookup of the row's key through the unique index, as the import looks
// up every row before it adds it: the floor of an import that finds which rows are stored before it adds.
double bareLoopSeconds(const QString& file, const QString& folder, bool lookUpFirst = false) {
    const ConnectionSettings settings = freshDatabase(folder);
    // The same rows, as the import stores them, read before the clock starts.
    const auto rows = storedRows(file);
    sqlite3* db = nullptr;
    const QByteArray path = QFile::encodeName(settings.databasePath());
    sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    SqliteEngine::keyBareHandle(db, settings.databasePath(), settings.password);
    SqliteEngine::registerCaselessText(db);
    sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
    // The page cache the import's connection has.
    sqlite3_exec(db,
                 QByteArray("PRAGMA cache_size = " + QByteArray::number(-Importer::kPageCacheMiB * 1024)).constData(),
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
    QElapsedTimer clock;
    clock.start();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    const char* sql = "INSERT INTO ContactInfo (FirstName, LastName, Phone1, Phone2, Phone3, Phone4, Company, SiteF, "
                      "Email1f, Email2f, Address1, Address2, City, State, ZipCodesF, Country, NoteF, Memof, Modified) "
                      "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_stmt* lookup = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT ID FROM ContactInfo WHERE FirstName = ? AND LastName = ? AND Phone1 = ? AND "
                           "Email1f = ?",
                           -1, &lookup, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    for (const auto& row : rows) {
        if (lookUpFirst) {
            int k = 0;
            for (int i : {0, 1, 2, 8}) // the key: first and last name, phone 1, e-mail 1
                sqlite3_bind_text(lookup, ++k, row[size_t(i)].constData(), int(row[size_t(i)].size()), SQLITE_STATIC);
            if (sqlite3_step(lookup) == SQLITE_ROW)
                throw std::runtime_error("a row of the sample file is stored already");
            sqlite3_reset(lookup);
        }
        for (int i = 0; i < 19; ++i)
            sqlite3_bind_text(stmt, i + 1, row[size_t(i)].constData(), int(row[size_t(i)].size()), SQLITE_STATIC);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db));
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_finalize(lookup);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    sqlite3_close_v2(db);
    return seconds;
}

// Another desktop's saves while this one works in the background: a thread with a connection of its own stores a
// quick lead every 20 ms and times each save. The longest is the longest the work held the file.
struct SaveWaits {
    double longestMs = 0;
    int saves = 0;
    int failed = 0;
};

template <class Work> SaveWaits savesBeside(const ConnectionSettings& settings, Work&& work) {
    std::atomic<bool> done{false};
    SaveWaits waits;
    std::thread other([&] {
        Connection c(settings);
        Connection::Scope scope(c);
        while (!done) {
            QElapsedTimer clock;
            clock.start();
            try {
                c.execute(Statement("INSERT INTO QuickLead (Name, Phone, Email, Lead, Status) VALUES ('bench', '', "
                                    "'', '', '')"));
                ++waits.saves;
            } catch (const DatabaseError&) {
                ++waits.failed;
            }
            waits.longestMs = std::max(waits.longestMs, double(clock.nsecsElapsed()) / 1e6);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    work();
    done = true;
    other.join();
    return waits;
}

void printWaits(const QString& work, const SaveWaits& waits) {
    out << QStringLiteral("another desktop's saves during %1: longest %2 ms over %3 saves, %4 failed")
               .arg(work)
               .arg(waits.longestMs, 0, 'f', 1)
               .arg(waits.saves)
               .arg(waits.failed)
        << Qt::endl;
}

// The holds of the file by background work at 100,000 customers: an import of 40,000 more, the backup after
// it, and the quick find's index filled for all of them.
void measureHolds(const QString& stored, const QTemporaryDir& dir) {
    const ConnectionSettings settings = freshDatabase(dir.filePath(QStringLiteral("holds")));
    ImportPreview preview;
    QString error;
    if (!previewFile(stored, {}, 5, preview, error))
        throw std::runtime_error("cannot preview the sample file");
    Importer::run(settings, {stored, {}, preview.mapping, DuplicateChoice::Skip});
    const QString more = dir.filePath(QStringLiteral("customers-more.csv"));
    writeCustomers(more, 40000, 100000);
    printWaits(QStringLiteral("an import of 40,000 customers into 100,000"), savesBeside(settings, [&] {
                   Importer::run(settings, {more, {}, preview.mapping, DuplicateChoice::Skip});
               }));
    printWaits(QStringLiteral("a backup of 140,000 customers"),
               savesBeside(settings, [&] { Backups::take(settings.databasePath(), settings.password); }));
    printWaits(QStringLiteral("the quick find's index filled for 140,000 customers"), savesBeside(settings, [&] {
                   Connection c(settings);
                   Connection::Scope scope(c);
                   std::atomic<bool> cancel{false};
                   FindIndex::build(
                       c, [](int) {}, cancel);
               }));
    SqliteEngine::clearPool();
}

double peakRssOfImport(const QString& program, const QString& file, const QString& folder) {
    QProcess child;
    child.start(program, {QStringLiteral("--import-rss"), file, folder});
    child.waitForFinished(-1);
    return child.readAllStandardOutput().trimmed().toDouble();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--import-rss")) {
        importSeconds(args[2], args[3]);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        out << double(usage.ru_maxrss) / 1024.0 << Qt::endl;
        return 0;
    }
    QTemporaryDir dir;
    // --holds: the holds of background work alone.
    if (args.size() == 2 && args[1] == QLatin1String("--holds")) {
        writeCustomers(dir.filePath(QStringLiteral("customers-100000.csv")), 100000);
        measureHolds(dir.filePath(QStringLiteral("customers-100000.csv")), dir);
        SqliteEngine::forgetKeys();
        return 0;
    }
    const QList<int> sizes = bench::sampleSizes();
    const QStringList engines = bench::enginesMeasured();
    if (engines.contains(QLatin1String("server"))) {
        if (!bench::server::configured()) {
            out << "no server to measure: BRELVANE_BENCH_PG_URI is not set (make bench starts one)" << Qt::endl;
            return 1;
        }
        bench::server::usePasswordFile(dir.path());
    }
    for (const QString& engine : engines) {
        const bool onServer = engine == QLatin1String("server");
        for (int n : sizes) {
            const QString file = dir.filePath(QStringLiteral("customers-%1.csv").arg(n));
            if (!QFile::exists(file))
                writeCustomers(file, n);
            const int turns = n >= 100000 ? 3 : 5;
            std::vector<double> program, limit, withLookups;
            for (int t = 0; t < turns; ++t) {
                limit.push_back(onServer ? copySeconds(file)
                                         : bareLoopSeconds(file, dir.filePath(QStringLiteral("limit"))));
                if (!onServer)
                    withLookups.push_back(bareLoopSeconds(file, dir.filePath(QStringLiteral("limit")), true));
                program.push_back(importSeconds(file, dir.filePath(QStringLiteral("program")), onServer));
            }
            const double p = median(program), l = median(limit);
            out << QStringLiteral("%1: import %2 customers (%3 MB): program %4 s, %5 %6 s, ratio %7 (median of %8)")
                       .arg(engine)
                       .arg(n)
                       .arg(double(QFileInfo(file).size()) / 1e6, 0, 'f', 1)
                       .arg(p, 0, 'f', 2)
                       .arg(onServer ? QStringLiteral("COPY") : QStringLiteral("bare loop"))
                       .arg(l, 0, 'f', 2)
                       .arg(p / l, 0, 'f', 2)
                       .arg(turns)
                << Qt::endl;
            if (!withLookups.empty())
                out << QStringLiteral("%1: bare loop with a lookup of each row first %2 s (%3 times the bare loop); "
                                      "program %4 times it")
                           .arg(engine)
                           .arg(median(withLookups), 0, 'f', 2)
                           .arg(median(withLookups) / l, 0, 'f', 2)
                           .arg(p / median(withLookups), 0, 'f', 2)
                    << Qt::endl;
        }
    }
    if (!engines.contains(QLatin1String("file")))
        return 0;
    measureHolds(dir.filePath(QStringLiteral("customers-100000.csv")), dir);
    // The preview of a large file: a million customers.
    const QString large = dir.filePath(QStringLiteral("customers-1000000.csv"));
    writeCustomers(large, 1000000);
    std::vector<double> previews;
    for (int t = 0; t < 21; ++t) {
        QElapsedTimer clock;
        clock.start();
        ImportPreview preview;
        QString error;
        previewFile(large, {}, 20, preview, error);
        previews.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    out << QStringLiteral("preview of a file of 1,000,000 customers (%1 MB): %2 ms (median of 21, worst %3 ms)")
               .arg(double(QFileInfo(large).size()) / 1e6, 0, 'f', 0)
               .arg(median(previews), 0, 'f', 2)
               .arg(*std::max_element(previews.begin(), previews.end()), 0, 'f', 2)
        << Qt::endl;
    QFile::remove(large);
    // Peak memory of one import, each in a process of its own.
    for (int n : sizes) {
        const double mib = peakRssOfImport(args[0], dir.filePath(QStringLiteral("customers-%1.csv").arg(n)),
                                           dir.filePath(QStringLiteral("rss-%1").arg(n)));
        out << QStringLiteral("peak resident memory of an import of %1 customers: %2 MiB").arg(n).arg(mib, 0, 'f', 1)
            << Qt::endl;
    }
    SqliteEngine::forgetKeys();
    return 0;
}
