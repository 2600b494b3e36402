#include "Backups.h"

#include "data/BareFile.h"
#include "data/DatabaseError.h"
#include "data/DatabaseFiles.h"
#include "data/DateText.h"
#include "data/FileRewrite.h"
#include "data/PgDump.h"
#include "data/PlatformFile.h"
#include "data/PrivateFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <functional>

namespace bv {
namespace {

using Kind = DatabaseError::Kind;
using platform::FileHandle;
using Depth = FileRewrite::Depth;

constexpr int kDailyKept = 7;
constexpr int kWeeklyKept = 4;
// Copies set aside (before a restore, from a restore cut off) are kept this many days.
constexpr int kSetAsideDays = 30;

const QString& userAsked() {
    static const QString ending = QStringLiteral("manual");
    return ending;
}

// Held by the desktop that takes the day's backup, from before it looks for one of the day until it has made it.
const QString& dailyLockName() {
    static const QString name = QStringLiteral(".daily-backup");
    return name;
}

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void failWith(const QString& what, Kind kind = Kind::General) {
    throw DatabaseError(kind, 0, what);
}

// The ending of the copies each engine makes: database files on the file, dumps on the server.
QString copyExtension(bool server) {
    return server ? QStringLiteral(".dump") : QStringLiteral(".mdb");
}

// The copies of the folder that the engine makes.
QList<BackupInfo> backupFiles(const PrivateFolder& folder, bool server) {
    const QString extension = copyExtension(server);
    QList<BackupInfo> files;
    for (const QString& name : platform::namesIn(folder.handle())) {
        if (!name.endsWith(extension))
            continue;
        BackupInfo b;
        b.taken = PrivateFolder::takenFromName(name);
        if (!b.taken.isValid())
            continue;
        b.path = folder.pathOf(name);
        b.ending = PrivateFolder::endingOfName(name);
        files << b;
    }
    std::sort(files.begin(), files.end(), [](const BackupInfo& a, const BackupInfo& b) {
        return a.taken != b.taken ? a.taken > b.taken : a.path > b.path;
    });
    return files;
}

qint64 countOf(BareHandle& file, const char* table) {
    return file.column(QByteArray("SELECT count(*) FROM ").append(table).constData()).value(0).toLongLong();
}

// Verifies the folder's copy `name`; with `bytes`, also reads its bytes through the handle that verified it.
BackupInfo verifyIn(const PrivateFolder& folder, const QString& name, const QString& databasePath,
                    const QString& password, Depth depth, QByteArray* bytes = nullptr) {
    BackupInfo info;
    info.path = folder.pathOf(name);
    info.taken = PrivateFolder::takenFromName(name);
    info.ending = PrivateFolder::endingOfName(name);
    FileRewrite::CheckedCopy checked =
        FileRewrite::checkCopy(folder, name, databasePath, password, depth, bytes != nullptr, [&](BareHandle& file) {
            if (depth != Depth::QuickCheck)
                return;
            info.customers = countOf(file, "ContactInfo");
            info.notes = countOf(file, "LeadInfo");
            info.leads = countOf(file, "QuickLead");
        });
    info.good = checked.good;
    info.problem = checked.problem;
    if (bytes)
        *bytes = std::move(checked.bytes);
    return info;
}

// Removes what is past keeping: of the backups, the newest of each of the last 7 days that have one (and every
// backup the user asked for on those days) and then the newest of each of the 4 weeks before those are kept;
// copies set aside go after 30 days. Only backups that open with the database's key are counted and removed, and
// none dated after now: a file that is not a backup of this database, or comes from a clock that runs ahead,
// neither takes the place of a backup nor is removed.
// `isOfThisDatabase` tells whether a copy of the folder is a backup of this database.
QStringList prune(const PrivateFolder& folder, bool server, const std::function<bool(const QString&)>& isOfThisDatabase,
                  const QString& justTaken) {
    const QDateTime now = DateText::now();
    QSet<QDate> days;
    QSet<int> weeks;
    QDate oldestDaily;
    QStringList removed;
    const auto remove = [&](const BackupInfo& b) {
        if (platform::removeAt(folder.handle(), QFileInfo(b.path).fileName()))
            removed << b.path;
    };
    for (const BackupInfo& b : backupFiles(folder, server)) {
        const QString name = QFileInfo(b.path).fileName();
        if (!Backups::isBackup(b)) {
            if (b.taken.daysTo(now) > kSetAsideDays)
                remove(b);
            continue;
        }
        if (b.taken > now && name != justTaken)
            continue;
        if (name != justTaken && !isOfThisDatabase(name))
            continue;
        const QDate day = b.taken.date();
        int weekYear = 0;
        const int week = day.weekNumber(&weekYear) + weekYear * 100;
        bool keep = name == justTaken;
        if (days.size() < kDailyKept && !days.contains(day)) {
            days.insert(day);
            oldestDaily = day;
            keep = true;
        } else if (day < oldestDaily && weeks.size() < kWeeklyKept && !weeks.contains(week)) {
            weeks.insert(week);
            keep = true;
        } else if (b.ending == userAsked() && days.contains(day)) {
            keep = true;
        }
        if (!keep)
            remove(b);
    }
    // What a backup cut off by a crash left behind: a partial copy nobody holds, once it is a minute old (a
    // backup starting this moment has made its copy but may not hold it yet), and any after an hour.
    for (const QString& name : platform::namesIn(folder.handle())) {
        if (!name.endsWith(QLatin1String(".partial")))
            continue;
        const std::optional<platform::FileFacts> f = platform::factsAt(folder.handle(), name);
        if (!f || !f->regular)
            continue;
        bool held = false;
        if (f->modifiedSecondsAgo <= 3600) {
            try {
                held = platform::firstByteHeld(platform::openRegularAt(folder.handle(), name));
            } catch (const DatabaseError&) {
                continue;
            }
        }
        if (f->modifiedSecondsAgo > 3600 || (f->modifiedSecondsAgo > 60 && !held))
            platform::removeAt(folder.handle(), name);
    }
    return removed;
}

void removeFrom(const PrivateFolder& folder, const BackupInfo& backup) {
    const QString name = QFileInfo(backup.path).fileName();
    if (!folder.contains(backup.path) || !PrivateFolder::takenFromName(name).isValid())
        failWith(QStringLiteral("\"%1\" is not in the folder of backups.").arg(native(backup.path)));
    if (!platform::removeAt(folder.handle(), name) && platform::factsAt(folder.handle(), name))
        failWith(QStringLiteral("\"%1\" could not be removed.").arg(native(backup.path)));
}

// The server's backups sit in the user's own folder of backups, in a folder for each server and database; both
// are private and checked each time.
PrivateFolder openServerFolder(const ConnectionSettings& settings, bool create) {
    const QString path = PgDump::backupFolder(settings);
    if (create)
        PrivateFolder::openPath(QFileInfo(path).absolutePath(), true);
    return PrivateFolder::openPath(path, create);
}

bool isDumpOfThisDatabase(const PrivateFolder& folder, const QString& name, const ConnectionSettings& settings) {
    try {
        return PgDump::isDumpOfThisDatabase(settings, platform::openRegularAt(folder.handle(), name));
    } catch (const DatabaseError&) {
        return false;
    }
}

BackupInfo infoOf(const PrivateFolder& folder, const QString& name, const PgDump::Checked& checked) {
    BackupInfo info;
    info.path = folder.pathOf(name);
    info.taken = PrivateFolder::takenFromName(name);
    info.ending = PrivateFolder::endingOfName(name);
    info.good = checked.good;
    info.problem = checked.problem;
    info.customers = checked.counts.customers;
    info.notes = checked.counts.notes;
    info.leads = checked.counts.leads;
    return info;
}

// Reads the dump `name` of the folder whole and counts its rows.
BackupInfo readServerCopy(const PrivateFolder& folder, const QString& name, const ConnectionSettings& settings) {
    try {
        return infoOf(folder, name, PgDump::checkByReading(settings, platform::openRegularAt(folder.handle(), name)));
    } catch (const DatabaseError& e) {
        return infoOf(folder, name, {false, e.description(), {}});
    }
}

// Dumps the database into a new copy of the folder named by the time and `ending`; with `verified`, restores it
// into a scratch database (or reads it whole) first and refuses a copy that does not pass. The copy is partial,
// and held, until it has passed; a failure removes it.
QString dumpInto(const PrivateFolder& folder, const ConnectionSettings& settings, const QString& ending,
                 BackupInfo* verified) {
    const QString name = folder.freeCopyName(DateText::now(), ending, copyExtension(true));
    const QString partial = name + QStringLiteral(".partial");
    const FileHandle copy = platform::createNewAt(folder.handle(), partial);
    platform::holdFirstByte(copy);
    try {
        PgDump::dump(settings, copy);
        if (verified) {
            *verified = infoOf(folder, name, PgDump::checkByRestoring(settings, copy));
            if (!verified->good)
                failWith(QStringLiteral("The backup of the database on the server did not pass its check, so it was "
                                        "not kept and the backups before it stay: %1")
                             .arg(verified->problem),
                         Kind::NotADatabase);
        }
        platform::renameAt(folder.handle(), partial, name);
    } catch (...) {
        platform::removeAt(folder.handle(), partial);
        throw;
    }
    return name;
}

BackupInfo takeOnServer(const ConnectionSettings& settings, Backups::Asked asked) {
    std::optional<PrivateFolder> folder;
    try {
        folder.emplace(openServerFolder(settings, true));
    } catch (const DatabaseError& e) {
        throw DatabaseError(e.kind(), e.code(),
                            QStringLiteral("The backup of the database could not be made in \"%1\" (%2).")
                                .arg(native(PgDump::backupFolder(settings)), e.description()));
    }
    BackupInfo info;
    const QString name =
        dumpInto(*folder, settings, asked == Backups::Asked::ByTheUser ? userAsked() : QString(), &info);
    prune(
        *folder, true, [&](const QString& older) { return isDumpOfThisDatabase(*folder, older, settings); }, name);
    return info;
}
} // namespace

QString Backups::folderOf(const QString& databasePath) {
    return PrivateFolder::pathFor(databasePath);
}

BackupInfo Backups::take(const QString& databasePath, const QString& password, Asked asked) {
    BackupInfo info;
    try {
        const PrivateFolder folder = PrivateFolder::open(databasePath);
        const QString ending = asked == Asked::ByTheUser ? userAsked() : QString();
        const QString name = folder.freeCopyName(DateText::now(), ending, copyExtension(false));
        const QString partial = name + QStringLiteral(".partial");
        // The partial copy is held by a lock on its first byte from its creation until it is named or removed;
        // the system lets go of that lock when the writer ends, however it ends, so a partial copy that nobody
        // holds was left by a backup cut off. (The engine, which checks the copy while it is held, locks only
        // bytes far beyond the first.)
        const FileHandle copy = platform::createNewAt(folder.handle(), partial);
        platform::holdFirstByte(copy);
        try {
            {
                BareFile source(databasePath, databasePath, password, BareFile::Mode::ReadWrite);
                source.copyUnderSharedLock(copy);
            }
            info = verifyIn(folder, partial, databasePath, password, Depth::QuickCheck);
            if (!info.good)
                failWith(QStringLiteral("the copy did not pass the check: %1").arg(info.problem), Kind::NotADatabase);
            platform::renameAt(folder.handle(), partial, name);
        } catch (...) {
            platform::removeAt(folder.handle(), partial);
            throw;
        }
        info.path = folder.pathOf(name);
        info.taken = PrivateFolder::takenFromName(name);
        info.ending = ending;
        prune(
            folder, false,
            [&](const QString& older) { return verifyIn(folder, older, databasePath, password, Depth::Opens).good; },
            name);
    } catch (const DatabaseError& e) {
        throw DatabaseError(e.kind(), e.code(),
                            QStringLiteral("The backup of the database could not be made in \"%1\" (%2).")
                                .arg(native(folderOf(databasePath)), e.description()));
    }
    return info;
}

std::optional<BackupInfo> Backups::takeDailyIfDue(const QString& databasePath, const QString& password) {
    // A database that does not exist yet (a first start) has nothing to back up.
    if (!platform::factsOf(databasePath))
        return std::nullopt;
    std::optional<PrivateFolder> folder;
    FileHandle claim;
    try {
        folder.emplace(PrivateFolder::open(databasePath));
        claim = platform::openOrCreateAt(folder->handle(), dailyLockName());
    } catch (const DatabaseError& e) {
        throw DatabaseError(e.kind(), e.code(),
                            QStringLiteral("The backup of the day could not be started in \"%1\" (%2).")
                                .arg(native(folderOf(databasePath)), e.description()));
    }
    // Another desktop holds the lock: it is taking the day's backup now.
    if (!platform::lockWhole(claim, 0))
        return std::nullopt;
    const QDateTime now = DateText::now();
    for (const BackupInfo& b : backupFiles(*folder, false))
        if (isBackup(b) && b.taken.date() == now.date() && b.taken <= now &&
            verifyIn(*folder, QFileInfo(b.path).fileName(), databasePath, password, Depth::Opens).good)
            return std::nullopt;
    return take(databasePath, password);
}

QList<BackupInfo> Backups::list(const QString& databasePath, const QString& password) {
    if (!platform::factsOf(folderOf(databasePath)))
        return {};
    const PrivateFolder folder = PrivateFolder::open(databasePath, false);
    QList<BackupInfo> backups = backupFiles(folder, false);
    for (BackupInfo& b : backups)
        b = verifyIn(folder, QFileInfo(b.path).fileName(), databasePath, password, Depth::QuickCheck);
    return backups;
}

BackupInfo Backups::verify(const QString& backupPath, const QString& databasePath, const QString& password) {
    BackupInfo info;
    info.path = backupPath;
    info.taken = PrivateFolder::takenFromName(backupPath);
    try {
        const PrivateFolder folder = PrivateFolder::open(databasePath, false);
        if (!folder.contains(backupPath)) {
            info.problem = QStringLiteral("it is not in the folder of backups \"%1\"").arg(native(folder.path()));
            return info;
        }
        return verifyIn(folder, QFileInfo(backupPath).fileName(), databasePath, password, Depth::QuickCheck);
    } catch (const DatabaseError& e) {
        info.problem = e.description();
    }
    return info;
}

Backups::RestoreOutcome Backups::restore(const QString& databasePath, const QString& password,
                                         const QString& backupPath) {
    const PrivateFolder folder = PrivateFolder::open(databasePath, false);
    const QString name = QFileInfo(backupPath).fileName();
    const auto refused = [&](const QString& why) {
        return RestoreOutcome{
            false, QStringLiteral("The backup \"%1\" cannot be restored: %2.").arg(native(backupPath), why), {}};
    };
    if (!folder.contains(backupPath) || !PrivateFolder::takenFromName(name).isValid())
        return refused(QStringLiteral("only the backups in the folder of backups \"%1\" can be restored")
                           .arg(native(folder.path())));
    QByteArray image;
    const BackupInfo chosen = verifyIn(folder, name, databasePath, password, Depth::QuickCheck, &image);
    if (!chosen.good)
        return refused(chosen.problem);
    releaseDatabaseFiles();
    BareFile held(databasePath, databasePath, password, BareFile::Mode::ReadWrite);
    bool locked = false;
    try {
        held.lockExclusively();
        locked = true;
    } catch (const DatabaseError& e) {
        if (e.kind() == Kind::Busy)
            return {false,
                    QStringLiteral("Another desktop is using the database file \"%1\" right now, so the backup was not "
                                   "restored and nothing was changed. Try again when the other desktops are idle.")
                        .arg(native(databasePath)),
                    {}};
        // A file whose first page cannot be read is of no use to any desktop: it is replaced without the lock.
        if (e.kind() != Kind::NotADatabase)
            throw;
    }
    QString safetyCopy;
    try {
        // Read and written through the engine's own descriptor, which holds the lock.
        const QByteArray current = platform::readAll(held.fileDescriptor());
        const QString safetyName =
            folder.freeCopyName(DateText::now(), QStringLiteral("before-restore"), copyExtension(false));
        folder.writeCopy(safetyName, current);
        safetyCopy = folder.pathOf(safetyName);
        // Without the lock a journal left by a crash would be played back into the restored file.
        if (!locked)
            BareFile::discardJournal(databasePath);
        FileRewrite::overwriteFrom(held, databasePath, name, image, current);
    } catch (...) {
        if (locked)
            held.unlock();
        throw;
    }
    if (locked)
        held.unlock();
    releaseDatabaseFiles();
    return {true,
            QStringLiteral("The backup of %1 was restored. The database as it was before is kept among the backups "
                           "as \"%2\".")
                .arg(describe(chosen), QFileInfo(safetyCopy).fileName()),
            safetyCopy};
}

bool Backups::isBackup(const BackupInfo& backup) {
    return backup.ending.isEmpty() || backup.ending == userAsked();
}

QString Backups::kindText(const BackupInfo& backup) {
    if (backup.ending.isEmpty())
        return QStringLiteral("backup");
    if (backup.ending == userAsked())
        return QStringLiteral("Back Up Now");
    if (backup.ending == QLatin1String("before-restore"))
        return QStringLiteral("before a restore");
    if (backup.ending == QLatin1String("interrupted-restore"))
        return QStringLiteral("from a restore cut off");
    return backup.ending;
}

void Backups::remove(const QString& databasePath, const BackupInfo& backup) {
    removeFrom(PrivateFolder::open(databasePath, false), backup);
}

void Backups::remove(const ConnectionSettings& settings, const BackupInfo& backup) {
    if (!settings.isServer())
        return remove(settings.databasePath(), backup);
    removeFrom(openServerFolder(settings, false), backup);
}

QString Backups::describe(const BackupInfo& backup) {
    return QStringLiteral("%1, %2 customers, %3 notes, %4 leads")
        .arg(DateText::general(backup.taken))
        .arg(backup.customers)
        .arg(backup.notes)
        .arg(backup.leads);
}

QString Backups::folderOf(const ConnectionSettings& settings) {
    return settings.isServer() ? PgDump::backupFolder(settings) : folderOf(settings.databasePath());
}

BackupInfo Backups::take(const ConnectionSettings& settings, Asked asked) {
    return settings.isServer() ? takeOnServer(settings, asked)
                               : take(settings.databasePath(), settings.password, asked);
}

std::optional<BackupInfo> Backups::takeDailyIfDue(const ConnectionSettings& settings) {
    if (!settings.isServer())
        return takeDailyIfDue(settings.databasePath(), settings.password);
    // The desktop that holds the server's claim looks for the day's record and takes the backup; the others leave
    // it to that one. The day is done once one desktop has taken a backup that passed.
    std::optional<PgDump::DailyClaim> claim;
    try {
        claim.emplace(settings);
    } catch (const DatabaseError& e) {
        throw DatabaseError(e.kind(), e.code(),
                            QStringLiteral("The backup of the day could not be started (%1).").arg(e.description()));
    }
    const QDate today = DateText::now().date();
    if (!claim->held() || claim->dayDone(today))
        return std::nullopt;
    BackupInfo made = takeOnServer(settings, Asked::ByTheProgram);
    claim->markDone(today);
    return made;
}

QList<BackupInfo> Backups::list(const ConnectionSettings& settings) {
    if (!settings.isServer())
        return list(settings.databasePath(), settings.password);
    if (!platform::factsOf(PgDump::backupFolder(settings)))
        return {};
    const PrivateFolder folder = openServerFolder(settings, false);
    QList<BackupInfo> backups = backupFiles(folder, true);
    for (BackupInfo& b : backups)
        b = readServerCopy(folder, QFileInfo(b.path).fileName(), settings);
    return backups;
}

BackupInfo Backups::verify(const QString& backupPath, const ConnectionSettings& settings) {
    if (!settings.isServer())
        return verify(backupPath, settings.databasePath(), settings.password);
    BackupInfo info;
    info.path = backupPath;
    info.taken = PrivateFolder::takenFromName(backupPath);
    try {
        const PrivateFolder folder = openServerFolder(settings, false);
        if (!folder.contains(backupPath) || !info.taken.isValid()) {
            info.problem = QStringLiteral("it is not in the folder of backups \"%1\"").arg(native(folder.path()));
            return info;
        }
        return readServerCopy(folder, QFileInfo(backupPath).fileName(), settings);
    } catch (const DatabaseError& e) {
        info.problem = e.description();
    }
    return info;
}

Backups::RestoreOutcome Backups::restore(const ConnectionSettings& settings, const QString& backupPath) {
    if (!settings.isServer())
        return restore(settings.databasePath(), settings.password, backupPath);
    const QString name = QFileInfo(backupPath).fileName();
    const auto refused = [&](const QString& why) {
        return RestoreOutcome{
            false, QStringLiteral("The backup \"%1\" cannot be restored: %2.").arg(native(backupPath), why), {}};
    };
    const QString folderPath = PgDump::backupFolder(settings);
    if (QFileInfo(backupPath).absolutePath() != QFileInfo(folderPath).absoluteFilePath() ||
        !PrivateFolder::takenFromName(name).isValid())
        return refused(
            QStringLiteral("only the backups in the folder of backups \"%1\" can be restored").arg(native(folderPath)));
    const PrivateFolder folder = openServerFolder(settings, false);
    // What is checked and restored is the file opened here, whatever takes its name meanwhile.
    const FileHandle chosenFile = platform::openRegularAt(folder.handle(), name);
    const BackupInfo chosen = infoOf(folder, name, PgDump::checkByReading(settings, chosenFile));
    if (!chosen.good)
        return refused(chosen.problem);
    const QString safetyName = dumpInto(folder, settings, QStringLiteral("before-restore"), nullptr);
    try {
        PgDump::restore(settings, chosenFile);
    } catch (const DatabaseError& e) {
        return {false,
                e.description() +
                    QStringLiteral(" The database as it was is also kept among the backups as \"%1\".").arg(safetyName),
                folder.pathOf(safetyName)};
    }
    return {true,
            QStringLiteral("The backup of %1 was restored. The database as it was before is kept among the backups "
                           "as \"%2\".")
                .arg(describe(chosen), safetyName),
            folder.pathOf(safetyName)};
}

} // namespace bv
