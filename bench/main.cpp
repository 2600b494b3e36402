// Brelvane's benchmarks: how fast the customer list fills, filters and sorts, how fast the program starts,
// and what a long list costs in memory, each beside the engine's own limit for the same work.
#include "EngineLimit.h"
#include "SampleData.h"

#include "data/Connection.h"
#include "data/RecordGrid.h"
#include "data/RecordListModel.h"
#include "data/SqliteEngine.h"
#include "shell/DatabasePassword.h"
#include "shell/FormMenu.h"
#include "shell/Prompt.h"
#include "shell/Session.h"
#include "shell/SettingsStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QLocale>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace bv;
using bv::bench::EngineLimit;

namespace {

QTextStream out(stdout);

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double residentMiB() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

double ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// The customer list's statements, as its window builds them.
const QString kShowAll = QStringLiteral(
    "select    id, FirstName as 'First Name', LastName as 'Last Name', Phone1 as 'Phone 1',  Phone2 as 'Phone 2', "
    "Phone3 as 'Fax Line', Phone4 as 'Mobile #',  Company,  SiteF as 'Web Site', Email1f as 'Email 1', Email2f as "
    "'Email 2',  Address1, Address2, City, State, ZipCodesF as 'Zip Code', Country, NoteF as 'Note', Memof as "
    "'Memo', Modified as 'Date'  from ContactInfo  ");
const QString kShowAllNotes = QStringLiteral(
    "select   a.id, a.FirstName as 'First Name', a.LastName as 'Last Name', a.Phone1 as 'Phone 1',  a.Phone2 as "
    "'Phone 2', a.Phone3 as 'Fax Line', a.Phone4 as 'Mobile #',  a.Company,  a.SiteF as 'Web Site', a.Email1f as "
    "'Email 1', a.Email2f as 'Email 2',  a.Address1, a.Address2, a.City, a.State, a.ZipCodesF as 'Zip Code', "
    "a.Country, a.NoteF as 'Note', a.Memof as 'Memo', a.Modified as 'Date', b.LEadName2 as 'Note Name', "
    "b.LeadDescription as 'Note Description', b.LeadNote as 'Misc Information'  from ContactInfo as a left outer "
    "join LeadInfo as b on a.id = b.contactid ");
const QString kFilterLastName =
    QStringLiteral("select distinct * from ContactInfo  where 1=1  and [LastName] like ? order by 1");

struct FillFigures {
    double firstScreenMs = 0;
    double allRowsMs = 0;
    double longestGapMs = 0;
    int rows = 0;
};

// One fill of the real grid, shown at the customer list's size, timed from the call.
FillFigures timeFill(RecordGrid& grid, const Statement& statement, const QString& wide) {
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
    grid.fill(Session::instance().connectionSettings(), statement, wide);
    loop.exec();
    ticker.stop();
    for (const auto& c : {c1, c2, c3, c4})
        QObject::disconnect(c);
    return f;
}

struct Row {
    QString what;
    int n;
    double program;
    double limit;
    QString unit;
    QString note;
};

std::vector<Row> g_rows;

void report(const QString& what, int n, double program, double limit, const QString& unit, const QString& note = {}) {
    g_rows.push_back({what, n, program, limit, unit, note});
    out << QStringLiteral("  %1: %2 %3").arg(what).arg(program, 0, 'f', 1).arg(unit);
    if (limit > 0)
        out << QStringLiteral(" (limit %1, ratio %2)").arg(limit, 0, 'f', 1).arg(program / limit, 0, 'f', 2);
    if (!note.isEmpty())
        out << "  " << note;
    out << Qt::endl;
}

double engineMedian(EngineLimit& engine, const QString& sql, const QString& bound, int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        engine.run(sql, bound);
        times.push_back(ms(t));
    }
    return median(times);
}

void benchFill(RecordGrid& grid, EngineLimit& engine, int n, const QString& label, const Statement& statement,
               const QString& bound, const QString& wide, int runs, bool reportScreen) {
    // The program and the engine take turns, so that a busy moment of the machine falls on both alike.
    std::vector<double> first, all, gaps, limits;
    int rows = 0;
    for (int i = 0; i < runs; ++i) {
        const FillFigures f = timeFill(grid, statement, wide);
        first.push_back(f.firstScreenMs);
        all.push_back(f.allRowsMs);
        gaps.push_back(f.longestGapMs);
        rows = f.rows;
        limits.push_back(engineMedian(engine, statement.sql, bound, 1));
    }
    const double limit = median(limits);
    report(label + QStringLiteral(", all rows in"), n, median(all), limit, QStringLiteral("ms"),
           QStringLiteral("%1 rows").arg(rows));
    if (reportScreen)
        report(label + QStringLiteral(", first screen"), n, median(first), 0, QStringLiteral("ms"));
    report(label + QStringLiteral(", longest event-loop gap"), n, *std::max_element(gaps.begin(), gaps.end()), 0,
           QStringLiteral("ms"));
}

void benchMemory(EngineLimit& engine, int n) {
    Q_UNUSED(engine);
    RecordGrid grid;
    grid.resize(1200, 600);
    grid.show();
    // Warm the pooled connection and its page cache, so that only the rows count.
    timeFill(grid, Statement(kShowAll + QStringLiteral(" where 1 = 0 order by 1")), {});
    malloc_trim(0);
    const double before = residentMiB();
    const FillFigures f = timeFill(grid, Statement(kShowAll + QStringLiteral(" order by 1")), QStringLiteral("Date"));
    QCoreApplication::processEvents();
    const double after = residentMiB();
    const RecordTable& table = grid.records()->table();
    double text = 0;
    for (int r = 0; r < table.rowCount(); ++r)
        for (int c = 0; c < table.columnCount(); ++c)
            text += double(table.cell(r, c).size());
    text /= 1024.0 * 1024.0;
    report(QStringLiteral("show all: memory the rows add (limit = raw text shown)"), n, after - before, text,
           QStringLiteral("MiB"), QStringLiteral("%1 rows").arg(f.rows));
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
            SqliteEngine::clearPool(); // a fresh start opens the file anew
            QElapsedTimer t;
            t.start();
            {
                FormMenu menu;
                menu.start();
                QCoreApplication::processEvents();
                times.push_back(ms(t));
            }
            if (probe) {
                ConnectionSettings settings = Session::instance().connectionSettings();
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

    QList<int> sizes{10000, 100000};
    if (qEnvironmentVariableIsSet("BRELVANE_BENCH_SIZES")) {
        sizes.clear();
        for (const QString& s : qEnvironmentVariable("BRELVANE_BENCH_SIZES").split(QLatin1Char(',')))
            sizes.append(s.toInt());
    }

    QTemporaryDir settingsDir;
    SettingsStore::instance().setRoot(settingsDir.path());
    SettingsStore::instance().setOption(QStringLiteral("DBPassword"), QStringLiteral("bench-%1").arg(getpid()));

    out << "Brelvane benchmarks, " << QThread::idealThreadCount() << " cores" << Qt::endl;
    for (int n : sizes) {
        QTemporaryDir dataDir;
        Session::instance().databaseFolder = dataDir.path();
        ConnectionSettings settings = Session::instance().connectionSettings();
        settings.createIfMissing = true;
        QElapsedTimer build;
        build.start();
        const bench::SampleSize size = bench::createSampleDatabase(settings, n);
        out << Qt::endl
            << "N = " << n << " customers, " << size.notes << " notes, " << size.leads << " quick leads (built in "
            << qRound(ms(build)) << " ms)" << Qt::endl;

        const int runs = n >= 100000 ? 3 : 5;
        bench::EngineLimit engine(settings);
        if (n >= 100000)
            benchMemory(engine, n);

        RecordGrid grid; // the customer list's grid at its designed size
        grid.resize(800, 220);
        grid.show();
        benchFill(grid, engine, n, QStringLiteral("show all"), Statement(kShowAll + QStringLiteral(" order by 1")), {},
                  QStringLiteral("Date"), runs, true);
        benchFill(grid, engine, n, QStringLiteral("show all with notes"),
                  Statement(kShowAllNotes + QStringLiteral(" order by 1")), {}, QStringLiteral("Date"), runs, true);
        const QString onePercent = QLatin1Char('%') + bench::onePercentLastName() + QLatin1Char('%');
        benchFill(grid, engine, n, QStringLiteral("filter last name, ~1% match"),
                  Statement(kFilterLastName).bind(onePercent), onePercent, {}, runs, false);
        const QString none = QLatin1Char('%') + bench::absentText() + QLatin1Char('%');
        benchFill(grid, engine, n, QStringLiteral("filter last name, no match"), Statement(kFilterLastName).bind(none),
                  none, {}, runs, false);
        benchFill(grid, engine, n, QStringLiteral("sort by last name (header click)"),
                  Statement(kShowAll + QStringLiteral(" order by 3")), {}, QStringLiteral("Date"), runs, false);
        if (n == sizes.first())
            benchStartup(dataDir.path(), 5);
        SqliteEngine::clearPool();
    }

    out << Qt::endl
        << "| measure | N | program | engine limit | ratio |" << Qt::endl
        << "|---|---|---|---|---|" << Qt::endl;
    for (const Row& r : g_rows) {
        out << "| " << r.what << " | " << (r.n ? QString::number(r.n) : QStringLiteral("-")) << " | "
            << QString::number(r.program, 'f', 1) << ' ' << r.unit << " | "
            << (r.limit > 0 ? QString::number(r.limit, 'f', 1) + QLatin1Char(' ') + r.unit : QStringLiteral("-"))
            << " | " << (r.limit > 0 ? QString::number(r.program / r.limit, 'f', 2) : QStringLiteral("-")) << " |"
            << Qt::endl;
    }
    return 0;
}
