// Brelvane's benchmarks: how fast the customer list fills, filters and sorts, how fast the program starts,
// and what a long list costs in memory, each beside the engine's own limit for the same work.
#include "EngineLimit.h"
#include "Figures.h"
#include "FindBench.h"
#include "SampleData.h"
#include "ServerLimit.h"

#include "app/MainMenu.h"
#include "app/SafetyCommands.h"
#include "customers/CustomerList.h"
#include "customers/CustomerQueries.h"
#include "data/BackgroundRead.h"
#include "data/Connection.h"
#include "data/PgEngine.h"
#include "data/SqliteEngine.h"
#include "kit/Prompt.h"
#include "kit/RecordGrid.h"
#include "kit/RecordListModel.h"
#include "kit/WindowRegistry.h"
#include "safety/Backups.h"
#include "settings/DatabasePassword.h"
#include "settings/Session.h"
#include "settings/SettingsStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace bv;
using bv::bench::EngineLimit;
using bv::bench::median;
using bv::bench::ms;

namespace {

QTextStream out(stdout);

// Waits for the grid's current fill to end.
void waitForFill(const RecordGrid& grid) {
    if (!QTest::qWaitFor([&] { return !grid.isFilling(); }, 600000))
        out << "a fill did not end within ten minutes" << Qt::endl;
}

double residentMiB() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

struct FillFigures {
    double firstScreenMs = 0;
    double allRowsMs = 0;
    double longestGapMs = 0;
    int rows = 0;
};

// One fill of the customer list's grid, started by a command of the window, timed from the command.
FillFigures timeFill(RecordGrid& grid, const std::function<void()>& command) {
    FillFigures f;
    const int screenRows =
        std::max(1, grid.viewport()->height() / std::max(1, grid.verticalHeader()->defaultSectionSize()));
    QEventLoop loop;
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        f.longestGapMs = std::max(f.longestGapMs, ms(sinceTick) - 1.0);
        sinceTick.restart();
    });
    auto checkScreen = [&] {
        if (f.firstScreenMs == 0 && grid.rowCount() >= screenRows)
            f.firstScreenMs = ms(clock);
    };
    auto* model = grid.records();
    const auto c1 = QObject::connect(model, &QAbstractItemModel::rowsInserted, &loop, checkScreen);
    const auto c2 = QObject::connect(model, &QAbstractItemModel::modelReset, &loop, checkScreen);
    const auto c3 = QObject::connect(&grid, &RecordGrid::fillFinished, &loop, [&](int rows) {
        f.allRowsMs = ms(clock);
        f.rows = rows;
        if (f.firstScreenMs == 0)
            f.firstScreenMs = f.allRowsMs;
        loop.quit();
    });
    const auto c4 = QObject::connect(&grid, &RecordGrid::fillFailed, &loop, [&](const DatabaseError& e) {
        out << "fill failed: " << e.description() << Qt::endl;
        loop.quit();
    });
    clock.start();
    sinceTick.start();
    ticker.start();
    command();
    loop.exec();
    ticker.stop();
    for (const auto& c : {c1, c2, c3, c4})
        QObject::disconnect(c);
    return f;
}

struct Row {
    QString engine;
    QString what;
    int n;
    double program;
    double limit;
    QString unit;
    QString note;
};

std::vector<Row> g_rows;
QString g_engine; // the engine of the figures being taken: "file" or "server"

void report(const QString& what, int n, double program, double limit, const QString& unit, const QString& note = {}) {
    g_rows.push_back({g_engine, what, n, program, limit, unit, note});
    out << QStringLiteral("  %1: %2 %3").arg(what).arg(program, 0, 'f', 1).arg(unit);
    if (limit > 0)
        out << QStringLiteral(" (limit %1, ratio %2)").arg(limit, 0, 'f', 1).arg(program / limit, 0, 'f', 2);
    if (!note.isEmpty())
        out << "  " << note;
    out << Qt::endl;
}

// A list command of the window, and the statement it runs: its sort clause follows the window's remembered
// sort column, which the command itself then moves on.
struct ListCommand {
    std::function<Statement()> statement;
    std::function<void()> run;
};

// The limit runs on the threads that the program reads on. The two cores of a shared machine need not
// be equally fast (here one ran a plain loop at half the speed of the other): a thread keeps to its core, so
// the program's worker and the window's thread may stand on different ones.
double limitOnWorker(EngineLimit& engine, const Statement& statement) {
    double elapsed = 0;
    BackgroundRead::threads().start([&] {
        QElapsedTimer t;
        t.start();
        engine.run(statement);
        elapsed = ms(t);
    });
    BackgroundRead::threads().waitForDone();
    return elapsed;
}

void benchFill(RecordGrid& grid, EngineLimit& engine, int n, const QString& label, const ListCommand& command, int runs,
               bool reportScreen) {
    // The program and the engine take turns, so that a busy moment of the machine falls on both alike.
    std::vector<double> first, all, gaps, limits;
    int rows = 0;
    for (int i = 0; i < runs; ++i) {
        const Statement statement = command.statement();
        const FillFigures f = timeFill(grid, command.run);
        first.push_back(f.firstScreenMs);
        all.push_back(f.allRowsMs);
        gaps.push_back(f.longestGapMs);
        rows = f.rows;
        limits.push_back(limitOnWorker(engine, statement));
    }
    report(label + QStringLiteral(", all rows in"), n, median(all), median(limits), QStringLiteral("ms"),
           QStringLiteral("%1 rows").arg(rows));
    if (reportScreen)
        report(label + QStringLiteral(", first screen"), n, median(first), 0, QStringLiteral("ms"));
    report(label + QStringLiteral(", longest event-loop gap"), n, *std::max_element(gaps.begin(), gaps.end()), 0,
           QStringLiteral("ms"));
}

void benchMemory(int n) {
    // A fresh window; its first fill warms the pooled connection and its page cache, so that only the rows
    // of the measured fill count.
    auto* list = WindowRegistry::instance().show<CustomerList>();
    waitForFill(*list->grid());
    list->grid()->records()->clear();
    // Memory kept for the next fill goes back first: the figure is what a first fill adds.
    RecordTable::releaseSpareBlocks();
    malloc_trim(0);
    const double before = residentMiB();
    const FillFigures f = timeFill(*list->grid(), [&] { list->showAll(1); });
    QCoreApplication::processEvents();
    const double after = residentMiB();
    const RecordTable& table = list->grid()->records()->table();
    double text = 0;
    for (int r = 0; r < table.rowCount(); ++r)
        for (int c = 0; c < table.columnCount(); ++c)
            text += double(table.cell(r, c).size());
    text /= 1024.0 * 1024.0;
    report(QStringLiteral("show all: memory the rows add (limit = raw text shown)"), n, after - before, text,
           QStringLiteral("MiB"), QStringLiteral("%1 rows").arg(f.rows));
    list->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void benchStartup(const QString& folder, int runs) {
    auto& store = SettingsStore::instance();
    for (bool probe : {false, true}) {
        if (probe)
            store.setOption(QStringLiteral("DBPath"), folder);
        else
            store.removeKey(QLatin1String(SettingsStore::optionsApp), QLatin1String(SettingsStore::optionsSection),
                            QStringLiteral("DBPath"));
        std::vector<double> times, limits;
        for (int i = 0; i < runs; ++i) {
            // A fresh start opens the file anew and derives its key again.
            SqliteEngine::clearPool();
            SqliteEngine::forgetKeys();
            QElapsedTimer t;
            t.start();
            {
                MainMenu menu;
                menu.start();
                QCoreApplication::processEvents();
                times.push_back(ms(t));
            }
            if (probe) {
                ConnectionSettings settings = Session::instance().connectionSettings();
                SqliteEngine::forgetKeys();
                limits.push_back(EngineLimit::openMilliseconds(settings));
            }
        }
        report(probe ? QStringLiteral("start-up to shown, probing the configured folder (limit = open with key)")
                     : QStringLiteral("start-up to shown, no folder configured"),
               0, median(times), probe ? median(limits) : 0, QStringLiteral("ms"));
    }
    store.removeKey(QLatin1String(SettingsStore::optionsApp), QLatin1String(SettingsStore::optionsSection),
                    QStringLiteral("DBPath"));
}

// "Back Up Now" on the database, beside a plain copy of its file in the same run. The backup is the copy of the
// file under the engine's shared lock and its check (opened with the key, quick check, counts); the check is
// timed once more on its own, on the copy just made. While the backup runs the main menu's event loop goes on:
// its longest gap is measured with a 5 ms timer.
void benchBackup(const ConnectionSettings& settings, int n, int runs) {
    const QString path = settings.databasePath();
    const QString plain = path + QStringLiteral(".plain-copy");
    std::vector<double> copies, backups, checks, gaps;
    MainMenu menu;
    for (int i = 0; i < runs; ++i) {
        QFile::remove(plain);
        QElapsedTimer t;
        t.start();
        QFile::copy(path, plain);
        copies.push_back(ms(t));
        QFile::remove(plain);

        QElapsedTimer sinceTick;
        double longest = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
            longest = std::max(longest, ms(sinceTick));
            sinceTick.restart();
        });
        tick.start(5);
        sinceTick.start();
        t.restart();
        backUpNow(&menu);
        backups.push_back(ms(t));
        tick.stop();
        gaps.push_back(longest);
        if (!Prompt::lastShown().startsWith(QLatin1String("A backup of the database was made")))
            out << "  backup failed: " << Prompt::lastShown() << Qt::endl;
        const QList<BackupInfo> made = Backups::list(path, settings.password);
        t.restart();
        if (!made.isEmpty())
            Backups::verify(made.first().path, path, settings.password);
        checks.push_back(ms(t));
    }
    const qint64 bytes = QFileInfo(path).size();
    const QString size = QString::number(double(bytes) / 1048576.0, 'f', 1);
    report(QStringLiteral("Back Up Now, copy and check (limit = plain file copy, %1 MB)").arg(size), n, median(backups),
           median(copies), QStringLiteral("ms"));
    report(QStringLiteral("  of it the check: open with key, quick check, counts"), n, median(checks), 0,
           QStringLiteral("ms"));
    report(QStringLiteral("  of it the copy under the shared lock (limit = plain file copy)"), n,
           median(backups) - median(checks), median(copies), QStringLiteral("ms"));
    report(QStringLiteral("Back Up Now, longest event-loop gap"), n, median(gaps), 0, QStringLiteral("ms"));
}

// The customer list's figures on the sample database of n customers, and the start-up's on the first size.
void benchLists(const ConnectionSettings& settings, int n, const QString& folder, bool first) {
    // A fill of 10,000 rows takes a few dozen milliseconds, where one busy moment of the shared machine
    // moves a single figure by half: the short lists take more turns.
    const int runs = n >= 100000 ? 5 : 11;
    const std::unique_ptr<EngineLimit> engine = EngineLimit::open(settings);
    if (n >= 100000)
        benchMemory(n);

    // The real customer list, at its designed size.
    auto* list = WindowRegistry::instance().show<CustomerList>();
    waitForFill(*list->grid());
    RecordGrid& grid = *list->grid();
    auto* showNotes = list->findChild<QCheckBox*>(QStringLiteral("Check1"));
    auto sorted = [](Statement s, const ListQuery& query, int column) {
        // The clause the window will append: the toggle is copied, so asking does not move it.
        SortToggle toggle = Session::instance().sortToggle(query.key());
        return s.append(toggle.orderBy(column));
    };
    const ListQuery& showAllSort = customers::kAllCustomersQuery;
    const ListQuery& filterSort = customers::kFilteredCustomersQuery;

    showNotes->setChecked(false);
    benchFill(grid, *engine, n, QStringLiteral("show all"),
              {[&] { return sorted(customers::allCustomers(false), showAllSort, 1); }, [&] { list->showAll(1); }}, runs,
              true);
    showNotes->setChecked(true);
    benchFill(grid, *engine, n, QStringLiteral("show all with notes"),
              {[&] { return sorted(customers::allCustomers(true), showAllSort, 1); }, [&] { list->showAll(1); }}, runs,
              true);
    showNotes->setChecked(false);

    auto* lastNameBox = list->findChild<QLineEdit*>(QStringLiteral("Text1_1"));
    auto filterBy = [&](const QString& text) {
        return ListCommand{[&, text] {
                               customers::BoxTexts texts;
                               texts[1] = text;
                               return sorted(customers::filteredCustomers(false, texts), filterSort, 1);
                           },
                           [&, text] {
                               lastNameBox->setText(text);
                               list->showFiltered(1);
                           }};
    };
    benchFill(grid, *engine, n, QStringLiteral("filter last name, ~1% match"), filterBy(bench::onePercentLastName()),
              runs, false);
    benchFill(grid, *engine, n, QStringLiteral("filter last name, no match"), filterBy(bench::absentText()), runs,
              false);
    list->showAll(1);
    waitForFill(grid);
    benchFill(
        grid, *engine, n, QStringLiteral("sort by last name (header click)"),
        {[&] { return sorted(customers::allCustomers(false), showAllSort, 3); }, [&] { emit grid.headerClicked(3); }},
        runs, false);
    list->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (first)
        benchStartup(folder, 5);
}

} // namespace

int main(int argc, char* argv[]) {
    // The headless platform warns about window features it lacks; the figures are what matters here.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtWarningMsg || !message.startsWith(QLatin1String("This plugin does not support")))
            fprintf(stderr, "%s\n", qPrintable(message));
    });
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Prompt::setScripted(true);
    DatabasePassword::setKeychainEnabled(false);

    const QList<int> sizes = bench::sampleSizes();
    const QStringList engines = bench::enginesMeasured();
    if (engines.contains(QLatin1String("server")) && !bench::server::configured()) {
        out << "no server to measure: BRELVANE_BENCH_PG_URI is not set (make bench starts one)" << Qt::endl;
        return 1;
    }

    // BRELVANE_BENCH_FOLDER keeps the sample databases there (and on the server) and uses them again in later
    // runs (they take minutes to build); BRELVANE_BENCH_ONLY=find measures the quick find alone, =backup the
    // backup alone, =lists the lists alone.
    const QString keptFolder = qEnvironmentVariable("BRELVANE_BENCH_FOLDER");
    const QString only = qEnvironmentVariable("BRELVANE_BENCH_ONLY");
    QTemporaryDir settingsDir;
    SettingsStore::instance().setRoot(settingsDir.path());
    SettingsStore::instance().setOption(QStringLiteral("DBPassword"), keptFolder.isEmpty()
                                                                          ? QStringLiteral("bench-%1").arg(getpid())
                                                                          : QStringLiteral("bench-kept"));
    if (bench::server::configured())
        bench::server::usePasswordFile(settingsDir.path());

    out << "Brelvane benchmarks, " << QThread::idealThreadCount() << " cores" << Qt::endl;
    for (const QString& engine : engines) {
        g_engine = engine;
        const bool onServer = engine == QLatin1String("server");
        for (int n : sizes) {
            QTemporaryDir dataDir;
            const QString folder =
                keptFolder.isEmpty() ? dataDir.path() : keptFolder + QLatin1Char('/') + QString::number(n);
            bool kept = false;
            if (onServer) {
                Session::instance().databaseFolder =
                    bench::server::database(QStringLiteral("brelvane_bench_%1").arg(n), !keptFolder.isEmpty(), &kept)
                        .target;
            } else {
                kept = QFile::exists(folder + QStringLiteral("/Brelvanedb.mdb"));
                QDir().mkpath(folder);
                Session::instance().databaseFolder = folder;
            }
            ConnectionSettings settings = Session::instance().connectionSettings();
            settings.createIfMissing = !onServer;
            QElapsedTimer build;
            build.start();
            if (kept) {
                out << Qt::endl << engine << ", N = " << n << " customers, the database kept in " << folder << Qt::endl;
            } else {
                const bench::SampleSize size = bench::createSampleDatabase(settings, n);
                out << Qt::endl
                    << engine << ", N = " << n << " customers, " << size.notes << " notes, " << size.leads
                    << " quick leads (built in " << qRound(ms(build)) << " ms)" << Qt::endl;
            }
            if (onServer) {
                Connection c(settings);
                c.open();
                c.execute(Statement("analyze"));
            }
            if (only.isEmpty() || only == QLatin1String("lists"))
                benchLists(settings, n, folder, !onServer && n == sizes.first());

            // The backups of the file; the server's are pg_dump's.
            const int backupRuns = n >= 100000 ? 5 : 11;
            if (!onServer && (only.isEmpty() || only == QLatin1String("backup")))
                benchBackup(settings, n, backupRuns);
            if (only.isEmpty() || only == QLatin1String("find")) {
                if (onServer)
                    bench::benchServerFind(settings, n, report);
                else if (n >= 100000 || qEnvironmentVariableIsSet("BRELVANE_BENCH_FIND"))
                    bench::benchFind(settings, n, report);
            }
            SqliteEngine::clearPool();
            PgEngine::clearPool();
        }
    }

    out << Qt::endl
        << "| measure | engine | N | program | engine limit | ratio |" << Qt::endl
        << "|---|---|---|---|---|---|" << Qt::endl;
    for (const Row& r : g_rows) {
        out << "| " << r.what << " | " << r.engine << " | " << (r.n ? QString::number(r.n) : QStringLiteral("-"))
            << " | " << QString::number(r.program, 'f', 1) << ' ' << r.unit << " | "
            << (r.limit > 0 ? QString::number(r.limit, 'f', 1) + QLatin1Char(' ') + r.unit : QStringLiteral("-"))
            << " | " << (r.limit > 0 ? QString::number(r.program / r.limit, 'f', 2) : QStringLiteral("-")) << " |"
            << Qt::endl;
    }
    return 0;
}
