/*
 * Carries one import from the lock-file check to the written report. run() refuses while a lock
 * file names a machine, then starts the reader process, takes its first frame through readHeader()
 * and opens the database once that frame is accepted. importFrames() hands table and row frames to
 * an AccessImportRun, whose inserts stay in one transaction until run() commits after the end of
 * the stream. A single AccessImportReport collects figures and listed lines along the way, and
 * text() lays it out last. Faults of the file end as an outcome in the report, while a database
 * error during storing goes up to the caller.
 */
#include "AccessImport.h"

#include "AccessImportRun.h"
#include "AccessReaderProcess.h"
#include "Writers.h"

#include "access/ReaderProtocol.h"
#include "data/Columns.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/DateText.h"
#include "data/PlatformFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>

namespace bv::exchange {
namespace {

namespace proto = access::protocol;

// Passed to the open of the lock file as its size bound: 1,048,576 bytes, room for 16,384 slots of
// 64 bytes.
constexpr qint64 kLockFileLimit = 1 << 20;
constexpr int kLockSlot = 64; // per user: the machine's name, then the user's, 32 bytes each
constexpr int kLockName = 32;

AccessImportReport refused(AccessImportReport report, const QString& message) {
    report.outcome = AccessImportReport::Outcome::Refused;
    report.message = message;
    return report;
}

// The reason lands inside the brackets of a full sentence, so callers pass a fragment without a
// full stop.
AccessImportReport unreadable(AccessImportReport report, const QString& reason) {
    report.outcome = AccessImportReport::Outcome::Unreadable;
    report.message = QStringLiteral("\"%1\": this file could not be read (%2). Nothing was imported.")
                         .arg(QFileInfo(report.accessPath).fileName(), reason);
    return report;
}

// Starts from an empty report and keeps just the path: figures and listed lines gathered before
// the cancel describe rows that were not committed.
AccessImportReport cancelled(AccessImportReport report) {
    AccessImportReport nothing;
    nothing.accessPath = report.accessPath;
    nothing.outcome = AccessImportReport::Outcome::Cancelled;
    return nothing;
}

QString folderFor(const ConnectionSettings& settings, const AccessImportRequest& request) {
    if (!request.reportFolder.isEmpty())
        return request.reportFolder;
    if (settings.isServer())
        return QFileInfo(request.accessPath).absolutePath();
    return QFileInfo(settings.databasePath()).absolutePath();
}

// A new file readable by its owner only; a name already taken gets a number.
QString writeNewFile(const QString& folder, const QString& stem, const QString& suffix, const QByteArray& bytes) {
    // Tries the plain name, then "-2", "-3" and so on. At n = 100 a taken name no longer skips the
    // turn, so the search is bounded and createNew() decides what happens.
    for (int n = 1;; ++n) {
        const QString path =
            folder + QLatin1Char('/') + stem + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + suffix;
        if (platform::factsOf(path) && n < 100)
            continue;
        const platform::FileHandle file = platform::createNew(path);
        platform::writeAll(file, bytes.constData(), bytes.size(), 0);
        return path;
    }
}

QByteArray keptCsv(const QList<QStringList>& rows) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    CsvWriter writer(&buffer);
    // The header has the columns of ContactInfo plus the reason. The rows match it because
    // refuseCustomer() appends the reason to the cells in the same order.
    writer.writeRow(AccessImportRun::keptHeaders());
    for (const QStringList& row : rows)
        writer.writeRow(row);
    return bytes;
}

QString text(const QByteArray& bytes) {
    return QString::fromUtf8(bytes);
}

// The stream's frames after the header, into the run; false on a cancel.
bool importFrames(AccessReaderProcess& reader, AccessImportRun& run, AccessImportReport& report,
                  const std::function<void(qint64, qint64)>& progress, const std::atomic<bool>* cancel) {
    AccessFrame frame;
    qint64 total = 0;
    qint64 done = 0;
    for (;;) {
        // next() gives false on a cancel. The flag is looked at again after the frame has arrived,
        // so a cancel set during the wait drops that frame instead of storing it.
        if (!reader.next(frame, cancel) || (cancel && cancel->load()))
            return false;
        switch (quint8(frame.type)) {
        case proto::Counts:
            // The counts are added up into one total, since progress runs over the rows of the
            // tables together. A text that is no number adds 0.
            for (const QByteArray& count : frame.texts)
                total += count.toLongLong();
            break;
        case proto::MissingTable:
            report.structure
                << QStringLiteral("The file has no table %1; nothing of it was read").arg(text(frame.texts.value(0)));
            break;
        case proto::ExtraColumn:
            report.structure << QStringLiteral("%1: the column %2 (%3) has no place in the program; left out")
                                    .arg(text(frame.texts.value(0)), text(frame.texts.value(1)),
                                         text(frame.texts.value(2)));
            break;
        case proto::TableStart:
            run.beginTable(frame);
            break;
        case proto::Row:
            run.row(frame);
            // Reports at rows 256, 512 and so on, which keeps the callback cheap on large files.
            // The total is the file's claim; if more rows arrive than claimed, done takes its
            // place so that the progress does not pass its own end.
            if (progress && (++done % 256) == 0)
                progress(done, std::max(total, done));
            break;
        case proto::TableEnd:
            run.endTable();
            break;
        case proto::End:
            if (progress)
                progress(done, done);
            // The sole way out with true. Without this frame the caller does not get as far as the
            // commit.
            return true;
        case proto::Failure:
            // A failure after the header is thrown, so run() leaves the transaction uncommitted
            // and turns the reason into an Unreadable report.
            throw AccessReadError(text(frame.texts.value(1)));
        default:
            throw AccessReadError(QStringLiteral("the reader sent a frame out of its order"));
        }
    }
}

// The first frame: the file's format, or why the reader refuses it.
std::optional<AccessImportReport> readHeader(AccessReaderProcess& reader, AccessImportReport& report,
                                             const std::atomic<bool>* cancel) {
    // Returns a finished report when the import must stop here, or nothing when the stream may go
    // on. It runs before the database is opened, so a wrong password costs no connection.
    AccessFrame frame;
    if (!reader.next(frame, cancel))
        return cancelled(report);
    if (quint8(frame.type) == proto::Failure) {
        // The first text of a failure frame is its kind, the second the reason in words. A wrong
        // password is told apart because the user can correct it and try again.
        if (frame.texts.value(0) == proto::kFailurePassword)
            return refused(report, QStringLiteral("The password is not the database password of \"%1\". Nothing "
                                                  "was read.")
                                       .arg(QFileInfo(report.accessPath).fileName()));
        return unreadable(report, text(frame.texts.value(1)));
    }
    // The count is checked together with the type because both texts are read by index below.
    if (quint8(frame.type) != proto::Header || frame.texts.size() != 2)
        throw AccessReadError(QStringLiteral("the reader's stream does not start with the file's format"));
    report.fileFormat = text(frame.texts[0]);
    report.filePassword = frame.texts[1] == "set";
    return std::nullopt;
}

void writeReport(AccessImportReport& report, const QString& folder, const QString& stem) {
    try {
        // By now the import is committed, so a failure here must not look like a failed import:
        // the outcome stays as it is and the message tells of the absent report.
        report.reportPath = writeNewFile(folder, stem, QStringLiteral(".txt"), report.text().toUtf8());
    } catch (const DatabaseError& e) {
        report.message = QStringLiteral("The report could not be written beside the database: %1").arg(e.description());
    }
}

} // namespace

AccessImportReport AccessImport::run(const ConnectionSettings& settings, const AccessImportRequest& request,
                                     const std::function<void(qint64, qint64)>& progress,
                                     const std::atomic<bool>* cancel) {
    AccessImportReport report;
    report.accessPath = QFileInfo(request.accessPath).absoluteFilePath();
    const QString fileName = QFileInfo(request.accessPath).fileName();
    try {
        // Done before the reader starts, so a file in use is not opened at all. A lock file that
        // cannot be read counts as a refusal too, since nobody can then tell whether the file is
        // free.
        const QString elsewhere = openElsewhere(request.accessPath);
        if (!elsewhere.isEmpty())
            return refused(report, elsewhere);
    } catch (const DatabaseError& e) {
        return refused(report, e.description());
    }
    const QString folder = folderFor(settings, request);
    // Made once and shared by the report and the CSV file, so the two files of one import carry
    // the same time in their names.
    const QString stem =
        QStringLiteral("Brelvane-access-import-") + DateText::now().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    // AccessReadError and std::invalid_argument mean a bad file or stream and become Unreadable.
    // DatabaseError is not caught here, nor is the plain std::logic_error of
    // storeOtherWithNewId(); both leave run() before the commit.
    try {
        AccessReaderProcess reader(request.readerPath.isEmpty() ? defaultReaderPath() : request.readerPath,
                                   request.accessPath, request.password, {request.idleLimitMs, request.totalLimitMs});
        if (std::optional<AccessImportReport> early = readHeader(reader, report, cancel))
            return *early;
        Connection connection(settings);
        Connection::Scope scope(connection);
        Connection::Transaction transaction(connection);
        AccessImportRun run(connection, report, request.dayFirstDates);
        run.start(fileName);
        // A cancel returns before commit(), so the log entry and the rows inserted so far are not
        // kept.
        if (!importFrames(reader, run, report, progress, cancel))
            return cancelled(report);
        // The reader is finished while the transaction is still open: should this throw, the
        // commit below is not reached. run.finish() then settles importId, which the report text
        // depends on.
        reader.finish();
        run.finish();
        // The customers not stored are written before the commit: without their file, nothing is stored.
        if (!run.keptCustomers().isEmpty())
            report.keptPath = writeNewFile(folder, stem + QStringLiteral("-customers-not-stored"),
                                           QStringLiteral(".csv"), keptCsv(run.keptCustomers()));
        transaction.commit();
    } catch (const AccessReadError& e) {
        return unreadable(report, e.reason());
    } catch (const std::invalid_argument& e) {
        return unreadable(report, QString::fromUtf8(e.what()));
    }
    // Comes after the commit and after keptPath is set, because the text names the kept file and
    // says whether there is something to undo.
    writeReport(report, folder, stem);
    return report;
}

QString AccessImport::defaultReaderPath() {
    // Beside the program in the build tree; in an installation among the helpers of the program's prefix
    // (lib/../libexec/brelvane), where no user runs it by name.
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/brelvane-access-reader");
    if (QFileInfo(beside).isExecutable())
        return beside;
    // Returned without a check that it exists, so an absent reader shows when the process is
    // started.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../libexec/brelvane/brelvane-access-reader");
}

QStringList AccessImport::lockingMachines(const QString& accessPath) {
    const QFileInfo info(accessPath);
    // Access names its lock file after the database: .laccdb beside an .accdb file, .ldb beside
    // the older formats. completeBaseName() drops just the last suffix, so "a.b.mdb" gives
    // "a.b.ldb".
    const bool accdb = info.suffix().compare(QLatin1String("accdb"), Qt::CaseInsensitive) == 0;
    const QString lockName = info.completeBaseName() + (accdb ? QStringLiteral(".laccdb") : QStringLiteral(".ldb"));
    // The share may have been written by Windows, which does not keep the case of names apart.
    const platform::FileHandle folder = platform::openFolder(info.absolutePath());
    QString found;
    for (const QString& name : platform::namesIn(folder))
        if (name.compare(lockName, Qt::CaseInsensitive) == 0)
            found = name;
    if (found.isEmpty())
        return {};
    const QByteArray bytes = platform::readAll(platform::openRegularAt(folder, found, false, kLockFileLimit));
    QStringList machines;
    // Steps from slot to slot and reads the machine's half of each. In a file of 128 bytes the
    // names are at 0 to 31 and 64 to 95; the users' names between them are skipped.
    for (qsizetype at = 0; at < bytes.size(); at += kLockSlot) {
        QByteArray name = bytes.mid(at, kLockName);
        const qsizetype end = name.indexOf('\0');
        // The name ends at its first zero byte, and what follows in the field is not part of it.
        // Padding blanks are trimmed below, an empty slot is passed over, and a machine with
        // several users is listed once.
        if (end >= 0)
            name.truncate(end);
        const QString machine = QString::fromLatin1(name).trimmed();
        if (!machine.isEmpty() && !machines.contains(machine))
            machines << machine;
    }
    return machines;
}

QString AccessImport::openElsewhere(const QString& accessPath) {
    const QStringList machines = lockingMachines(accessPath);
    if (machines.isEmpty())
        return {};
    return QStringLiteral("The earlier program still has \"%1\" open on %2 (its lock file lists %3). Close it "
                          "there first; nothing was read.")
        .arg(QFileInfo(accessPath).fileName(), machines.join(QStringLiteral(", ")),
             machines.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
}

QString AccessImportReport::text() const {
    QStringList lines;
    lines << QStringLiteral("Brelvane: records brought over from the earlier program's Access file");
    lines << QStringLiteral("File: %1").arg(accessPath);
    lines << QStringLiteral("Format: %1; database password: %2")
                 .arg(fileFormat, filePassword ? QStringLiteral("set") : QStringLiteral("none"));
    // importId is 0 after AccessImportRun::finish() found nothing stored, and otherwise the ID of
    // the import's log entry.
    lines << (importId > 0 ? QStringLiteral("Undo Last Import removes what this import stored.")
                           : QStringLiteral("Nothing was stored: every record was stored already."));
    lines << QString();
    // The widths here and in the rows below must stay the same or the columns drift apart. A
    // negative width aligns to the left, a positive one to the right.
    lines << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                 .arg(QStringLiteral("Table"), -12)
                 .arg(QStringLiteral("read"), 9)
                 .arg(QStringLiteral("stored"), 9)
                 .arg(QStringLiteral("new ID"), 9)
                 .arg(QStringLiteral("already"), 9)
                 .arg(QStringLiteral("not stored"), 11)
                 .arg(QStringLiteral("listed"), 9);
    for (size_t t = 0; t < tables.size(); ++t) {
        // The figures are kept in the order of columns::kTables, so one index serves for both the
        // name and the counts.
        const std::string_view name = columns::kTables[t]->name;
        const AccessTableCounts& c = tables[t];
        lines << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                     .arg(QString::fromLatin1(name.data(), qsizetype(name.size())), -12)
                     .arg(c.read, 9)
                     .arg(c.stored, 9)
                     .arg(c.renumbered, 9)
                     .arg(c.alreadyStored, 9)
                     .arg(c.notStored, 11)
                     .arg(c.listed, 9);
    }
    if (!structure.isEmpty()) {
        lines << QString() << QStringLiteral("Tables and columns:");
        for (const QString& line : structure)
            lines << QStringLiteral("  ") + line;
    }
    if (!listed.isEmpty()) {
        lines << QString() << QStringLiteral("Rows listed (%1):").arg(listed.size());
        for (const QString& line : listed)
            lines << QStringLiteral("  ") + line;
    }
    if (!keptPath.isEmpty())
        lines << QString() << QStringLiteral("The customers not stored are kept in %1.").arg(keptPath);
    lines << QString()
          << QStringLiteral("This report and the file of customers not stored hold records in the clear; they are "
                            "readable by their owner only (0600).");
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace bv::exchange
