#include "FileRewrite.h"

#include "BareFile.h"
#include "BareHandle.h"
#include "ConnectionSettings.h"
#include "DatabaseError.h"
#include "DateText.h"
#include "PlatformFile.h"
#include "PrivateFolder.h"
#include "SqlCipherKey.h"
#include "SqliteEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlcipher/sqlite3.h>

#include <map>

namespace bv {
namespace {

using Kind = DatabaseError::Kind;
using platform::FileHandle;

// A marker names one copy; anything longer was not written by the program.
constexpr qint64 kMarkerLimit = 4096;

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void failWith(const QString& what, int code = SQLITE_ERROR, Kind kind = Kind::General) {
    throw DatabaseError(kind, code, what);
}

// A bare handle that may write.
class Bare : public BareHandle {
public:
    explicit Bare(const QString& path)
        : BareHandle(path, SQLITE_OPEN_READWRITE) {}
};

// The number of rows of every table of a schema, by table name.
std::map<QString, QString> rowCounts(Bare& db, const QString& schema) {
    std::map<QString, QString> counts;
    const QByteArray s = schema.toUtf8();
    const QStringList tables = db.column(QByteArray("SELECT name FROM " + s +
                                                    ".sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                                    "'sqlite\\_%' ESCAPE '\\' ORDER BY name")
                                             .constData());
    for (const QString& table : tables) {
        QString quoted = table;
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        counts[table] =
            db.column(QByteArray("SELECT count(*) FROM " + s + ".\"" + quoted.toUtf8() + "\"").constData()).value(0);
    }
    return counts;
}

bool readsSchema(Bare& db) {
    try {
        db.readSchema();
        return true;
    } catch (const DatabaseError& e) {
        if (e.kind() == Kind::NotADatabase)
            return false;
        throw;
    }
}

bool sameFile(const FileHandle& file, int descriptor) {
    const std::optional<platform::FileIdentity> opened = platform::identityOf(descriptor);
    return opened && *opened == platform::facts(file).identity;
}

// A work file of a rewrite, beside the database in the shared folder: created by this process where no file of
// its name existed, and held open, so that the engine's handles on it are checked to be on this very file (a user
// of the share may rename it and put another file in its place). Removed at the end of its scope unless kept.
class WorkFile {
public:
    explicit WorkFile(QString path)
        : m_path(std::move(path))
        , m_file(platform::createNew(m_path)) {}
    ~WorkFile() {
        if (!m_kept) {
            QFile::remove(m_path);
            QFile::remove(m_path + QStringLiteral("-journal"));
        }
    }
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;

    const QString& path() const { return m_path; }
    const FileHandle& handle() const { return m_file; }

    void checkOpenedBy(const BareHandle& db) const {
        if (!sameFile(m_file, db.fileDescriptor()))
            failWith(QStringLiteral("\"%1\" was replaced by another file while it was in use").arg(native(m_path)),
                     SQLITE_IOERR);
    }
    // Gives the file the name `name` for good.
    void keepAs(const QString& name) {
        if (QFileInfo::exists(name) || !platform::renamePath(m_path, name))
            failWith(QStringLiteral("the copy \"%1\" cannot be made").arg(native(name)), SQLITE_IOERR);
        m_path = name;
        m_kept = true;
    }

private:
    QString m_path;
    FileHandle m_file;
    bool m_kept = false;
};

// Exports the copy (readable with the current key) into the new file `target`, keyed for `path` with the new
// password, checks it, and returns its bytes as they were checked.
QByteArray exportCopy(const WorkFile& copy, const FileRewrite::KeyCurrent& keyCurrent, const WorkFile& target,
                      const QString& path, const QString& newPassword, const FileRewrite::Adjust& adjust) {
    Bare source(copy.path());
    copy.checkOpenedBy(source);
    keyCurrent(source.get());
    const QString userVersion = source.column("PRAGMA user_version").value(0);
    const std::map<QString, QString> before = rowCounts(source, QStringLiteral("main"));
    // The new key is remembered for `path`, where the new file's bytes will stand.
    QByteArray newKey = sqlcipher::newFileKey(path, newPassword);
    try {
        source.column("ATTACH DATABASE ? AS rewritten KEY ?", {QFile::encodeName(target.path()), newKey});
        sqlcipher::applyFormat(source.get(), "rewritten");
        // A new file needs no journal: a failure throws it away.
        source.column("PRAGMA rewritten.journal_mode = OFF");
        source.column("SELECT sqlcipher_export('rewritten')");
        source.exec(
            QByteArray("PRAGMA rewritten.user_version = " + QByteArray::number(userVersion.toLongLong())).constData());
        // What the adjustment changed may add rows, never take any away.
        std::map<QString, QString> expected = before;
        if (adjust) {
            adjust(source);
            expected = rowCounts(source, QStringLiteral("rewritten"));
            for (const auto& [table, count] : before)
                if (expected[table].toLongLong() < count.toLongLong())
                    failWith(QStringLiteral("the new file lost rows of the table %1").arg(table), SQLITE_CORRUPT);
        }
        source.exec("DETACH DATABASE rewritten");

        Bare check(target.path());
        target.checkOpenedBy(check);
        if (sqlite3_key(check.get(), newKey.constData(), int(newKey.size())) != SQLITE_OK)
            check.fail(SQLITE_ERROR);
        sqlcipher::applyFormat(check.get());
        const QString verdict = check.column("PRAGMA quick_check").join(QLatin1Char(' '));
        if (verdict != QLatin1String("ok"))
            failWith(QStringLiteral("the new file does not pass the engine's check: %1").arg(verdict), SQLITE_CORRUPT);
        // The export copies index entries as they stand: entries sorted by another collation than the program's
        // would pass the quick check and break the unique index.
        const QString indexes = check.column("PRAGMA integrity_check(ContactInfo)").join(QStringLiteral("; "));
        if (indexes != QLatin1String("ok"))
            failWith(QStringLiteral("the new file's customers do not pass the check: %1").arg(indexes), SQLITE_CORRUPT);
        if (rowCounts(check, QStringLiteral("main")) != expected)
            failWith(QStringLiteral("the new file does not hold every row of the old one"), SQLITE_CORRUPT);
    } catch (...) {
        sqlcipher::wipe(newKey);
        throw;
    }
    sqlcipher::wipe(newKey);
    return platform::readAll(target.handle());
}

[[noreturn]] void refuseMarker(const QString& marker, const QString& reason) {
    failWith(QStringLiteral("The file \"%1\" asks for the database to be overwritten by a backup, but %2. Nothing was "
                            "overwritten and the database was not opened. The program leaves that file only when a "
                            "restore on this desktop is cut off; if none was, somebody else put it there: move it out "
                            "of the database's folder, and tell whoever looks after the office's computers.")
                 .arg(native(marker), reason),
             SQLITE_CANTOPEN, Kind::CannotOpen);
}

} // namespace

FileRewrite::KeyCurrent FileRewrite::keyedWith(const QString& path, const QString& password) {
    return [path, password](sqlite3* db) { SqliteEngine::keyBareHandle(db, path, password); };
}

QString FileRewrite::overwriteMarker(const QString& path) {
    return path + QStringLiteral("-overwrite");
}

FileRewrite::CheckedCopy FileRewrite::checkCopy(const PrivateFolder& folder, const QString& name,
                                                const QString& databasePath, const QString& password, Depth depth,
                                                bool keepBytes, const std::function<void(BareHandle&)>& alsoRead) {
    CheckedCopy checked;
    try {
        const FileHandle entry = platform::openRegularAt(folder.handle(), name);
        BareFile file(folder.pathOf(name), databasePath, password, BareFile::Mode::ReadOnly);
        if (!sameFile(entry, file.fileDescriptor())) {
            checked.problem = QStringLiteral("it was replaced by another file while it was read");
            return checked;
        }
        // One read transaction: what is checked, counted and read is one state of the file.
        file.exec("BEGIN");
        if (depth == Depth::QuickCheck) {
            // The quick check of a handle that knows the quick-find index's module also rebuilds that index's
            // inverted lists in memory to compare them, which takes twice as long as checking every page of the
            // file. A copy is checked page by page and table by table, the index's tables included; the index's
            // own lists are compared by Check Database.
            sqlite3_drop_modules(file.get(), nullptr);
            // The quick check reads every page but does not compare an index with its rows; the customers'
            // unique index is compared in full, with the program's collation.
            QStringList verdict = file.column("PRAGMA quick_check");
            if (verdict == QStringList{QStringLiteral("ok")})
                verdict = file.column("PRAGMA integrity_check(ContactInfo)");
            if (verdict != QStringList{QStringLiteral("ok")}) {
                checked.problem = QStringLiteral("the engine's check found damage (%1)")
                                      .arg(verdict.mid(0, 3).join(QStringLiteral("; ")));
                return checked;
            }
        } else {
            // An empty file is an empty database to the engine: a copy of this database holds its tables.
            if (file.column("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'ContactInfo'")
                    .value(0) != QLatin1String("1")) {
                checked.problem = QStringLiteral("it holds no Brelvane tables");
                return checked;
            }
            const qint64 pages = file.column("PRAGMA page_count").value(0).toLongLong();
            if (pages * sqlcipher::kPageSize != platform::facts(entry).size) {
                checked.problem = QStringLiteral("it is not as long as its pages say (it was cut off)");
                return checked;
            }
        }
        if (alsoRead)
            alsoRead(file);
        if (keepBytes)
            checked.bytes = platform::readAll(entry);
        file.exec("COMMIT");
        checked.good = true;
    } catch (const DatabaseError& e) {
        checked.problem = e.kind() == Kind::NotADatabase
                              ? QStringLiteral("it does not open with the database's password (it may be from before "
                                               "a change of the password) or it is damaged")
                              : e.description();
        checked.bytes.clear();
    }
    return checked;
}

void FileRewrite::overwriteFrom(BareHandle& held, const QString& path, const QString& imageName,
                                const QByteArray& image, const QByteArray& previous) {
    const QString markerPath = overwriteMarker(path);
    FileHandle marker = platform::createNew(markerPath);
    try {
        if (!platform::lockWhole(marker, 0))
            failWith(QStringLiteral("\"%1\" is held by another process").arg(native(markerPath)), SQLITE_BUSY);
        const QByteArray name = imageName.toUtf8() + '\n';
        platform::writeAll(marker, name.constData(), name.size(), 0);
        platform::sync(marker);
        platform::replaceContent(held.fileDescriptor(), image, previous);
    } catch (...) {
        QFile::remove(markerPath);
        throw;
    }
    QFile::remove(markerPath);
}

void FileRewrite::finishInterruptedOverwrite(const QString& path, const QString& password) {
    const QString markerPath = overwriteMarker(path);
    if (!platform::factsOf(markerPath))
        return;
    FileHandle marker;
    try {
        marker = platform::openRegular(markerPath, true, kMarkerLimit);
    } catch (const DatabaseError& e) {
        if (!platform::factsOf(markerPath))
            return; // the overwrite ended and took its marker away meanwhile
        refuseMarker(markerPath, QStringLiteral("it is not a file the program wrote (%1)").arg(e.description()));
    }
    if (platform::facts(marker).owner != platform::currentUser())
        refuseMarker(markerPath, QStringLiteral("it belongs to another user"));
    // The overwrite may still be going on in another process, which holds the marker's lock until it ends.
    if (!platform::lockWhole(marker, ConnectionSettings::busyTimeout()))
        throw DatabaseError(Kind::Busy, SQLITE_BUSY,
                            DatabaseError::busyDescription(ConnectionSettings::busyTimeout(),
                                                           QStringLiteral("a restore is being written")));
    const std::optional<platform::FileFacts> now = platform::factsOf(markerPath);
    if (!now || now->identity != platform::facts(marker).identity)
        return; // it ended while this waited
    const QString imageName = QString::fromUtf8(platform::readAll(marker)).trimmed();
    if (!PrivateFolder::takenFromName(imageName).isValid() || imageName.contains(QLatin1Char('/')))
        refuseMarker(markerPath, QStringLiteral("it does not name a backup"));
    std::optional<PrivateFolder> folder;
    try {
        folder.emplace(PrivateFolder::open(path, false));
    } catch (const DatabaseError& e) {
        refuseMarker(markerPath, e.description());
    }
    const CheckedCopy image = checkCopy(*folder, imageName, path, password, Depth::QuickCheck, true);
    if (!image.good)
        refuseMarker(markerPath,
                     QStringLiteral("the backup it names, \"%1\", cannot be used: %2").arg(imageName, image.problem));
    const FileHandle database = platform::openRegular(path, true);
    const QByteArray current = platform::readAll(database);
    folder->writeCopy(folder->freeCopyName(DateText::now(), QStringLiteral("interrupted-restore")), current);
    platform::replaceContent(database.get(), image.bytes, current);
    // A journal beside the file belongs to the bytes that were replaced.
    QFile::remove(path + QStringLiteral("-journal"));
    QFile::remove(markerPath);
}

QString FileRewrite::freeNameBeside(const QString& path, const QString& suffix) {
    QString name = path + suffix;
    for (int n = 2; platform::factsOf(name) || platform::factsOf(name + QStringLiteral(".partial")); ++n)
        name = path + suffix + QLatin1Char('-') + QString::number(n);
    return name;
}

FileRewrite::Outcome FileRewrite::rewrite(const QString& path, const KeyCurrent& keyCurrent, const QString& newPassword,
                                          const QString& backupPath, bool keepBackup, const Adjust& adjust) {
    Bare held(path);
    keyCurrent(held.get());
    if (!readsSchema(held))
        return Outcome::NotInThatForm;
    // Another desktop may have rewritten the file between that read and the lock: it is read again inside.
    try {
        held.exec("BEGIN EXCLUSIVE");
    } catch (const DatabaseError& e) {
        if (e.kind() == Kind::NotADatabase)
            return Outcome::NotInThatForm;
        throw;
    }
    if (!readsSchema(held)) {
        held.exec("ROLLBACK");
        return Outcome::NotInThatForm;
    }
    bool named = false;
    try {
        // Read through the engine's own descriptor of the locked file: closing any other descriptor of it would
        // drop every lock this process holds on it.
        const int fd = held.fileDescriptor();
        const QByteArray original = platform::readAll(fd);
        WorkFile copy(backupPath + QStringLiteral(".partial"));
        platform::writeAll(copy.handle(), original.constData(), original.size(), 0);
        platform::sync(copy.handle());
        WorkFile target(freeNameBeside(path, QStringLiteral("-rewrite")));
        const QByteArray rewritten = exportCopy(copy, keyCurrent, target, path, newPassword, adjust);
        // The copy takes its name before the file is written, so that a crash in the middle leaves it.
        copy.keepAs(backupPath);
        named = true;
        platform::replaceContent(fd, rewritten, original);
        if (!keepBackup)
            QFile::remove(backupPath);
    } catch (...) {
        held.exec("ROLLBACK");
        if (named && !keepBackup)
            QFile::remove(backupPath);
        throw;
    }
    held.exec("ROLLBACK");
    return Outcome::Rewritten;
}

} // namespace bv
