// The import from the earlier program's Access file, side by side with mdb-export reading the same three tables
// to /dev/null, taking turns in one run: 100,000 customers with their notes (about 220,000) and quick leads.
// The file is made at bench time by the access-fixture tool beside the project (Java); without Java or the
// tool the benchmark says so and measures nothing.
#include "Figures.h"
#include "FreshDatabase.h"
#include "data/Connection.h"
#include "data/SqliteEngine.h"
#include "exchange/AccessImport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <stdexcept>
#include <vector>

using namespace bv;
using namespace bv::exchange;
using bv::bench::median;

namespace {

QTextStream out(stdout);
const QString kPassword = QStringLiteral("bench-password-access");
// 111,112 customers written, every tenth deleted again by the tool: 100,001 remain.
constexpr int kCustomersWritten = 111112;
// With an odd number of turns the median is a time that was really measured: 4.0, 9.0 and 5.0 s
// give 5.0, so one disturbed turn does not move the result.
constexpr int kTurns = 3;

QString loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    // The first three space-separated fields are the 1, 5 and 15 minute averages: "0.52 0.58 0.59
    // 1/467 12345" becomes "0.52 0.58 0.59".
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2)
                                       : QStringLiteral("unknown");
}

// Returns true only when the tool exits with 0 and the file exists afterwards. Both prerequisites
// are checked first, so a machine without them gets a message instead of a failed process start.
bool makeAccessFile(const QString& path) {
    const QString jar = QStringLiteral(BRELVANE_ACCESS_FIXTURE_TOOL);
    if (QStandardPaths::findExecutable(QStringLiteral("java")).isEmpty() || !QFileInfo::exists(jar)) {
        out << "The Access benchmark needs Java and the access-fixture tool (" << jar
            << "); one or both are missing, so nothing was measured." << Qt::endl;
        return false;
    }
    QProcess java;
    // The tool's errors go straight to this process's stderr; only its standard output is kept, to
    // be printed once it has ended.
    java.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    java.start(QStringLiteral("java"),
               {QStringLiteral("-jar"), jar, path, QString(), QString::number(kCustomersWritten)});
    // -1 switches off QProcess's default limit of 30 seconds, which writing a large file could
    // exceed.
    java.waitForFinished(-1);
    out << java.readAllStandardOutput();
    return java.exitCode() == 0 && QFileInfo::exists(path);
}

// Runs one mdb-export process per table, one after another, so the time returned includes three
// process starts as well as the reading.
double mdbExportSeconds(const QString& file) {
    QElapsedTimer clock;
    clock.start();
    for (const char* table : {"ContactInfo", "LeadInfo", "QuickLead"}) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(QStringLiteral("mdb-export"), {file, QString::fromLatin1(table)});
        // waitForFinished is also false when the program could not be started, so a missing
        // mdb-export ends here rather than counting as a very quick run.
        if (!p.waitForFinished(-1) || p.exitCode() != 0)
            throw std::runtime_error("mdb-export failed (Debian package mdbtools)");
    }
    return double(clock.nsecsElapsed()) / 1e9;
}

ConnectionSettings freshDatabase(const QString& folder) {
    return bench::freshDatabase(folder, kPassword);
}

// Only the import itself is timed: the database is prepared before the clock starts, and the
// outcome is checked after it is read. The caller's report is overwritten on each call.
double importSeconds(const QString& file, const QString& folder, AccessImportReport& report) {
    const ConnectionSettings settings = freshDatabase(folder);
    AccessImportRequest request;
    request.accessPath = file;
    request.readerPath = QStringLiteral(BRELVANE_ACCESS_READER);
    request.reportFolder = folder;
    QElapsedTimer clock;
    clock.start();
    report = AccessImport::run(settings, request);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (report.outcome != AccessImportReport::Outcome::Imported)
        throw std::runtime_error(report.message.toStdString());
    SqliteEngine::clearPool();
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // A path given as the first argument is used as it is if the file exists, and is otherwise
    // where the new file is made. Without an argument the file lives in the temporary folder,
    // which is removed at exit.
    const QString file = app.arguments().size() > 1 ? app.arguments().at(1) : dir.filePath(QStringLiteral("big.mdb"));
    if (!QFileInfo::exists(file) && !makeAccessFile(file))
        return 0;
    out << "Access file: " << QFileInfo(file).size() / 1e6 << " MB; load average before: " << loadAverage() << Qt::endl;
    std::vector<double> program, limit;
    AccessImportReport report;
    for (int t = 0; t < kTurns; ++t) {
        // Each turn times both programs back to back, so a slow change in the machine's load
        // affects both alike.
        limit.push_back(mdbExportSeconds(file));
        program.push_back(importSeconds(file, dir.filePath(QStringLiteral("program")), report));
        out << QStringLiteral("turn %1: mdb-export %2 s, import %3 s")
                   .arg(t + 1)
                   .arg(limit.back(), 0, 'f', 2)
                   .arg(program.back(), 0, 'f', 2)
            << Qt::endl;
    }
    const double p = median(program), l = median(limit);
    // The counts come from the last turn's report, while the times are medians over the turns. A
    // ratio of 1.50 means the import took half as long again as mdb-export.
    out << QStringLiteral("import of %1 customers, %2 notes, %3 quick leads: program %4 s, mdb-export of the same "
                          "tables %5 s, ratio %6 (target <= 2; median of %7); load average after: %8")
               .arg(report.tables[0].stored)
               .arg(report.tables[1].stored)
               .arg(report.tables[2].stored)
               .arg(p, 0, 'f', 2)
               .arg(l, 0, 'f', 2)
               .arg(p / l, 0, 'f', 2)
               .arg(kTurns)
               .arg(loadAverage())
        << Qt::endl;
    return 0;
}
