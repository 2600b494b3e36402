#include "Backups.h"

#include "BareFile.h"

#include "data/ConnectionSettings.h"
#include "data/DatabaseError.h"
#include "data/DateText.h"
#include "data/FileRewrite.h"
#include "data/SqliteEngine.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <sqlcipher/sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace bv {
namespace {

using Kind = DatabaseError::Kind;

constexpr int kDailyKept = 7;
constexpr int kWeeklyKept = 4;

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString baseName() {
    return QFileInfo(ConnectionSettings::fileName()).completeBaseName();
}

// "Brelvanedb-2026-12-15-142233.mdb", with an ending after the time for a second copy in the same second or
// for the copy kept before a restore.
const QRegularExpression& namePattern() {
    static const QRegularExpression pattern(QStringLiteral("^%1-(\\d{4}-\\d{2}-\\d{2}-\\d{6})(-[a-z0-9-]+)?\\.mdb$")
                                                .arg(QRegularExpression::escape(baseName())));
    return pattern;
}

QDateTime takenFromName(const QString& path) {
    const auto match = namePattern().match(QFileInfo(path).fileName());
    return match.hasMatch() ? QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd-HHmmss"))
                            : QDateTime();
}

QString freeName(const QString& folder, const QDateTime& time, const QString& ending) {
    const QString stem = folder + QLatin1Char('/') + baseName() + QLatin1Char('-') +
                         time.toString(QStringLiteral("yyyy-MM-dd-HHmmss")) + ending;
    QString name = stem + QStringLiteral(".mdb");
    // A backup cut off in the same second may have left its partial copy under the name.
    const auto taken = [](const QString& path) {
        return QFileInfo::exists(path) || QFileInfo::exists(path + QStringLiteral(".partial"));
    };
    for (int n = 2; taken(name); ++n)
        name = stem + QLatin1Char('-') + QString::number(n) + QStringLiteral(".mdb");
    return name;
}

[[noreturn]] void failWith(const QString& what, Kind kind = Kind::General) {
    throw DatabaseError(kind, 0, what);
}

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The folder of backups, made owner-only where the program makes it.
QString ensureFolder(const QString& databasePath) {
    const QString folder = Backups::folderOf(databasePath);
    if (!QFileInfo(folder).isDir() && ::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        failWith(
            QStringLiteral("The folder for backups \"%1\" cannot be made: %2.").arg(native(folder), systemError()));
    return folder;
}

// A copy being written, owner-only, held by a lock on its own open file from its creation until the copy is
// named or removed. The system lets go of that lock when the writer ends, however it ends, so a partial copy
// that nobody holds was left by a backup cut off.
class PartialCopy {
public:
    explicit PartialCopy(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600)) {
        if (m_fd < 0)
            failWith(QStringLiteral("\"%1\" cannot be written: %2.").arg(native(path), systemError()));
        // A folder whose file system has no locks leaves the copy to the rule of age below.
        struct flock lock = heldByte();
        ::fcntl(m_fd, F_OFD_SETLK, &lock);
    }
    ~PartialCopy() { ::close(m_fd); }
    PartialCopy(const PartialCopy&) = delete;
    PartialCopy& operator=(const PartialCopy&) = delete;

    // Whether the partial copy at `path` is held by a backup still writing it.
    static bool isHeld(const QString& path) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct flock lock = heldByte();
        const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
        ::close(fd);
        return held;
    }

private:
    // The first byte: the engine, which checks the copy while it is held, locks only bytes far beyond it.
    static struct flock heldByte() {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        lock.l_len = 1;
        return lock;
    }

    int m_fd;
};

// Copies the database file's bytes as the engine stores them (its pages encrypted, with the file's salt, so the
// copy opens with the same key) while holding the engine's shared lock through the engine's own handle on the
// file: no desktop can commit meanwhile, a crashed writer's journal has been played back before, and no other
// descriptor of the file is opened and closed, which would drop the locks that this process holds on it.
void copyFileUnderSharedLock(BareFile& source, const QString& target) {
    source.exec("BEGIN");
    try {
        source.column("SELECT count(*) FROM sqlite_master");
        sqlite3_file* file = nullptr;
        if (sqlite3_file_control(source.get(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
            !file->pMethods)
            failWith(QStringLiteral("the engine gave no handle on the database file"));
        sqlite3_int64 size = 0;
        if (file->pMethods->xFileSize(file, &size) != SQLITE_OK)
            failWith(QStringLiteral("the size of the database file cannot be read"));
        const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (out < 0)
            failWith(QStringLiteral("\"%1\" cannot be written: %2.").arg(native(target), systemError()));
        try {
            QByteArray buffer(1 << 20, Qt::Uninitialized);
            for (sqlite3_int64 offset = 0; offset < size; offset += buffer.size()) {
                const int amount = int(std::min<sqlite3_int64>(buffer.size(), size - offset));
                if (file->pMethods->xRead(file, buffer.data(), amount, offset) != SQLITE_OK)
                    failWith(QStringLiteral("the database file cannot be read"));
                for (qint64 written = 0; written < amount;) {
                    const ssize_t n =
                        ::pwrite(out, buffer.constData() + written, size_t(amount - written), off_t(offset + written));
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n < 0)
                        failWith(QStringLiteral("\"%1\" cannot be written: %2.").arg(native(target), systemError()));
                    written += n;
                }
            }
            if (::fsync(out) != 0)
                failWith(QStringLiteral("\"%1\" cannot be written: %2.").arg(native(target), systemError()));
        } catch (...) {
            ::close(out);
            throw;
        }
        ::close(out);
    } catch (...) {
        source.exec("ROLLBACK");
        throw;
    }
    source.exec("COMMIT");
}

QList<BackupInfo> backupFiles(const QString& folder) {
    QList<BackupInfo> files;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files, QDir::Name | QDir::Reversed);
    for (const QFileInfo& entry : entries) {
        BackupInfo b;
        b.path = entry.absoluteFilePath();
        b.taken = takenFromName(b.path);
        if (b.taken.isValid())
            files << b;
    }
    std::stable_sort(files.begin(), files.end(),
                     [](const BackupInfo& a, const BackupInfo& b) { return a.taken > b.taken; });
    return files;
}

qint64 countOf(BareFile& file, const char* table) {
    return file.column(QByteArray("SELECT count(*) FROM ").append(table).constData()).value(0).toLongLong();
}

void removeFile(const QString& path) {
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

} // namespace

QString Backups::folderOf(const QString& databasePath) {
    return QFileInfo(databasePath).absolutePath() + QStringLiteral("/Backups");
}

BackupInfo Backups::take(const QString& databasePath, const QString& password) {
    const QString folder = ensureFolder(databasePath);
    const QString target = freeName(folder, DateText::now(), {});
    const QString partial = target + QStringLiteral(".partial");
    BackupInfo info;
    std::optional<PartialCopy> held;
    try {
        held.emplace(partial);
        {
            BareFile source(databasePath, databasePath, password, BareFile::Mode::ReadWrite);
            copyFileUnderSharedLock(source, partial);
        }
        info = verify(partial, databasePath, password);
        if (!info.good)
            failWith(QStringLiteral("the copy did not pass the check: %1").arg(info.problem), Kind::NotADatabase);
        if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0)
            failWith(systemError());
    } catch (const DatabaseError& e) {
        if (held)
            removeFile(partial);
        throw DatabaseError(e.kind(), e.code(),
                            QStringLiteral("The backup of the database could not be made in \"%1\" (%2).")
                                .arg(native(folder), e.description()));
    }
    info.path = target;
    info.taken = takenFromName(target);
    prune(folder);
    return info;
}

std::optional<BackupInfo> Backups::takeDailyIfDue(const QString& databasePath, const QString& password) {
    const QString folder = ensureFolder(databasePath);
    const QDate today = DateText::now().date();
    for (const BackupInfo& b : backupFiles(folder))
        if (b.taken.date() == today)
            return std::nullopt;
    // The first desktop to make the day's marker takes the day's backup; the others leave it to that one.
    const QString marker = folder + QStringLiteral("/.daily-") + today.toString(Qt::ISODate);
    const int fd = ::open(QFile::encodeName(marker).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return std::nullopt;
        failWith(QStringLiteral("The backup of the day could not be started in \"%1\": %2.")
                     .arg(native(folder), systemError()));
    }
    ::close(fd);
    const QFileInfoList markers = QDir(folder).entryInfoList({QStringLiteral(".daily-*")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& old : markers)
        if (old.absoluteFilePath() != QFileInfo(marker).absoluteFilePath())
            QFile::remove(old.absoluteFilePath());
    try {
        return take(databasePath, password);
    } catch (...) {
        // A later start, here or on another desktop, tries again.
        QFile::remove(marker);
        throw;
    }
}

QList<BackupInfo> Backups::list(const QString& databasePath, const QString& password) {
    QList<BackupInfo> backups = backupFiles(folderOf(databasePath));
    for (BackupInfo& b : backups)
        b = verify(b.path, databasePath, password);
    return backups;
}

BackupInfo Backups::verify(const QString& backupPath, const QString& databasePath, const QString& password) {
    BackupInfo info;
    info.path = backupPath;
    info.taken = takenFromName(backupPath);
    try {
        BareFile file(backupPath, databasePath, password, BareFile::Mode::ReadOnly);
        // The quick check of a handle that knows the quick-find index's module also rebuilds that index's
        // inverted lists in memory to compare them, which takes twice as long as checking every page of the
        // file. A copy is checked page by page and table by table, the index's tables included; the index's own
        // lists are compared by Check Database.
        sqlite3_drop_modules(file.get(), nullptr);
        const QStringList verdict = file.column("PRAGMA quick_check");
        if (verdict != QStringList{QStringLiteral("ok")}) {
            info.problem = QStringLiteral("the engine's check found damage (%1)")
                               .arg(verdict.mid(0, 3).join(QStringLiteral("; ")));
            return info;
        }
        info.customers = countOf(file, "ContactInfo");
        info.notes = countOf(file, "LeadInfo");
        info.leads = countOf(file, "QuickLead");
        info.good = true;
    } catch (const DatabaseError& e) {
        info.problem = e.kind() == Kind::NotADatabase
                           ? QStringLiteral("it does not open with the database's password (it may be from before a "
                                            "change of the password) or it is damaged")
                           : e.description();
    }
    return info;
}

QStringList Backups::prune(const QString& folder) {
    const QList<BackupInfo> files = backupFiles(folder);
    QSet<QDate> days;
    QSet<int> weeks;
    QDate oldestDaily;
    QStringList removed;
    for (const BackupInfo& b : files) {
        const QDate day = b.taken.date();
        int weekYear = 0;
        const int week = day.weekNumber(&weekYear) + weekYear * 100;
        bool keep = false;
        if (days.size() < kDailyKept && !days.contains(day)) {
            days.insert(day);
            oldestDaily = day;
            keep = true;
        } else if (day < oldestDaily && weeks.size() < kWeeklyKept && !weeks.contains(week)) {
            weeks.insert(week);
            keep = true;
        }
        if (!keep && QFile::remove(b.path))
            removed << b.path;
    }
    // What a backup cut off by a crash left behind: a partial copy nobody holds, once it is a minute old (a
    // backup starting this moment has made its copy but may not hold it yet), and any after an hour.
    const QFileInfoList partial = QDir(folder).entryInfoList({QStringLiteral("*.partial")}, QDir::Files);
    for (const QFileInfo& p : partial) {
        const qint64 age = p.lastModified().secsTo(QDateTime::currentDateTime());
        if (age > 3600 || (age > 60 && !PartialCopy::isHeld(p.absoluteFilePath())))
            QFile::remove(p.absoluteFilePath());
    }
    return removed;
}

Backups::RestoreOutcome Backups::restore(const QString& databasePath, const QString& password,
                                         const QString& backupPath) {
    const BackupInfo chosen = verify(backupPath, databasePath, password);
    if (!chosen.good)
        return {false,
                QStringLiteral("The backup \"%1\" cannot be restored: %2.").arg(native(backupPath), chosen.problem),
                {}};
    SqliteEngine::clearPool();
    BareFile held(databasePath, databasePath, password, BareFile::Mode::ReadWrite);
    bool locked = false;
    try {
        held.exec("BEGIN EXCLUSIVE");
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
    // This descriptor stays open until the lock is let go: closing any descriptor of a file drops every lock
    // that the process holds on it.
    const int fd = ::open(QFile::encodeName(databasePath).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        failWith(QStringLiteral("\"%1\" cannot be written: %2.").arg(native(databasePath), systemError()),
                 Kind::CannotOpen);
    const QString safetyCopy = freeName(ensureFolder(databasePath), DateText::now(), QStringLiteral("-before-restore"));
    try {
        FileRewrite::copyAside(fd, safetyCopy);
        // Without the lock a journal left by a crash would be played back into the restored file.
        if (!locked)
            QFile::remove(databasePath + QStringLiteral("-journal"));
        FileRewrite::overwriteFrom(fd, databasePath, backupPath, safetyCopy);
    } catch (...) {
        if (locked)
            held.exec("ROLLBACK");
        ::close(fd);
        throw;
    }
    if (locked)
        held.exec("ROLLBACK");
    ::close(fd);
    SqliteEngine::clearPool();
    return {true,
            QStringLiteral("The backup of %1 was restored. The database as it was before is kept among the backups "
                           "as \"%2\".")
                .arg(describe(chosen), QFileInfo(safetyCopy).fileName()),
            safetyCopy};
}

QString Backups::describe(const BackupInfo& backup) {
    return QStringLiteral("%1, %2 customers, %3 notes, %4 leads")
        .arg(DateText::general(backup.taken))
        .arg(backup.customers)
        .arg(backup.notes)
        .arg(backup.leads);
}

} // namespace bv
