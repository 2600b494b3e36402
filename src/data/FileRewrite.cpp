#include "FileRewrite.h"

#include "BareHandle.h"

#include "DatabaseError.h"
#include "SqlCipherKey.h"
#include "SqliteEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlcipher/sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace bv {
namespace {

using Kind = DatabaseError::Kind;

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void failWith(const QString& what, int code = SQLITE_ERROR, Kind kind = Kind::General) {
    throw DatabaseError(kind, code, what);
}

// A bare handle that may write; `extraFlags`: SQLITE_OPEN_CREATE for one that attaches a file to be made.
class Bare : public BareHandle {
public:
    explicit Bare(const QString& path, int extraFlags = 0)
        : BareHandle(path, SQLITE_OPEN_READWRITE | extraFlags) {}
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
        db.column("SELECT count(*) FROM sqlite_master");
        return true;
    } catch (const DatabaseError& e) {
        if (e.kind() == Kind::NotADatabase)
            return false;
        throw;
    }
}

void writeAll(int fd, const char* data, qint64 size, off_t offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(size), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failWith(QString::fromLocal8Bit(std::strerror(errno)), SQLITE_IOERR);
        }
        data += n;
        size -= n;
        offset += n;
    }
}

QByteArray readWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        failWith(file.errorString(), SQLITE_IOERR);
    return file.readAll();
}

// Copies what the descriptor reads into a new file that only its owner can read. The copy is written under a
// name of its own and takes `target`'s name only once it is whole on the disk, so that a crash in the middle
// never leaves a damaged copy under a name that is kept or listed.
void copyAside(int fd, const QString& target) {
    const QString partial = target + QStringLiteral(".partial");
    const QByteArray name = QFile::encodeName(partial);
    if (QFileInfo::exists(target))
        failWith(QStringLiteral("the copy \"%1\" cannot be made: it exists already").arg(native(target)), SQLITE_IOERR);
    const int out = ::open(name.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (out < 0)
        failWith(QStringLiteral("the copy \"%1\" cannot be made: %2")
                     .arg(native(target), QString::fromLocal8Bit(std::strerror(errno))),
                 SQLITE_IOERR);
    try {
        char buffer[1 << 16];
        off_t offset = 0;
        for (;;) {
            const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                failWith(QString::fromLocal8Bit(std::strerror(errno)), SQLITE_IOERR);
            if (n == 0)
                break;
            writeAll(out, buffer, n, offset);
            offset += n;
        }
        if (::fsync(out) != 0 || ::rename(name.constData(), QFile::encodeName(target).constData()) != 0)
            failWith(QString::fromLocal8Bit(std::strerror(errno)), SQLITE_IOERR);
        ::close(out);
    } catch (...) {
        ::close(out);
        QFile::remove(partial);
        throw;
    }
}

// Replaces the file's bytes by `content`. The space is reserved first, so that a full disk stops the
// replacement before the first byte of the old file is overwritten; a write that still fails puts the old
// bytes back.
void overwrite(int fd, const QByteArray& content, const QByteArray& previous) {
    const int reserved = ::posix_fallocate(fd, 0, off_t(content.size()));
    if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL)
        failWith(QString::fromLocal8Bit(std::strerror(reserved)), SQLITE_FULL);
    try {
        writeAll(fd, content.constData(), content.size(), 0);
        if (::ftruncate(fd, off_t(content.size())) != 0 || ::fdatasync(fd) != 0)
            failWith(QString::fromLocal8Bit(std::strerror(errno)), SQLITE_IOERR);
    } catch (...) {
        writeAll(fd, previous.constData(), previous.size(), 0);
        [[maybe_unused]] const int t = ::ftruncate(fd, off_t(previous.size()));
        ::fdatasync(fd);
        throw;
    }
}

// Exports the copy (readable with the current key) into a new file at `target`, keyed for `path` with the new
// password, and checks the new file.
void exportCopy(const QString& copy, const FileRewrite::KeyCurrent& keyCurrent, const QString& target,
                const QString& path, const QString& newPassword) {
    Bare source(copy, SQLITE_OPEN_CREATE);
    keyCurrent(source.get());
    const QString userVersion = source.column("PRAGMA user_version").value(0);
    const std::map<QString, QString> before = rowCounts(source, QStringLiteral("main"));
    // The new key is remembered for `path`, where the new file's bytes will stand.
    QByteArray newKey = sqlcipher::newFileKey(path, newPassword);
    try {
        source.column("ATTACH DATABASE ? AS rewritten KEY ?", {QFile::encodeName(target), newKey});
        sqlcipher::applyFormat(source.get(), "rewritten");
        source.column("SELECT sqlcipher_export('rewritten')");
        source.exec(
            QByteArray("PRAGMA rewritten.user_version = " + QByteArray::number(userVersion.toLongLong())).constData());
        source.exec("DETACH DATABASE rewritten");

        Bare check(target);
        if (sqlite3_key(check.get(), newKey.constData(), int(newKey.size())) != SQLITE_OK)
            check.fail(SQLITE_ERROR);
        sqlcipher::applyFormat(check.get());
        const QString verdict = check.column("PRAGMA quick_check").join(QLatin1Char(' '));
        if (verdict != QLatin1String("ok"))
            failWith(QStringLiteral("the new file does not pass the engine's check: %1").arg(verdict), SQLITE_CORRUPT);
        if (rowCounts(check, QStringLiteral("main")) != before)
            failWith(QStringLiteral("the new file does not hold every row of the old one"), SQLITE_CORRUPT);
    } catch (...) {
        sqlcipher::wipe(newKey);
        throw;
    }
    sqlcipher::wipe(newKey);
}

void removeDatabaseFile(const QString& path) {
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

} // namespace

void FileRewrite::copyAside(int fd, const QString& target) {
    bv::copyAside(fd, target);
}

void FileRewrite::overwrite(int fd, const QByteArray& content, const QByteArray& previous) {
    bv::overwrite(fd, content, previous);
}

QByteArray FileRewrite::readWhole(const QString& path) {
    return bv::readWhole(path);
}

namespace {

QString overwriteMarker(const QString& path) {
    return path + QStringLiteral("-overwrite");
}

// Holds a write lock on the whole marker file (a lock of its own, apart from the engine's locks on the
// database file) while the overwrite it names goes on.
bool lockWhole(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    int rc;
    while ((rc = ::fcntl(fd, F_SETLKW, &lock)) != 0 && errno == EINTR) {
    }
    return rc == 0;
}

} // namespace

void FileRewrite::overwriteFrom(int fd, const QString& path, const QString& image, const QString& previousImage) {
    const QByteArray marker = QFile::encodeName(overwriteMarker(path));
    const int markerFd = ::open(marker.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (markerFd < 0)
        failWith(QString::fromLocal8Bit(std::strerror(errno)), SQLITE_IOERR);
    try {
        const QByteArray name = QFile::encodeName(QFileInfo(image).absoluteFilePath());
        if (!lockWhole(markerFd) || ::ftruncate(markerFd, 0) != 0)
            failWith(QString::fromLocal8Bit(std::strerror(errno)), SQLITE_IOERR);
        writeAll(markerFd, name.constData(), name.size(), 0);
        if (::fsync(markerFd) != 0)
            failWith(QString::fromLocal8Bit(std::strerror(errno)), SQLITE_IOERR);
        bv::overwrite(fd, bv::readWhole(image), bv::readWhole(previousImage));
    } catch (...) {
        ::unlink(marker.constData());
        ::close(markerFd);
        throw;
    }
    ::unlink(marker.constData());
    ::close(markerFd);
}

void FileRewrite::finishInterruptedOverwrite(const QString& path) {
    const QByteArray marker = QFile::encodeName(overwriteMarker(path));
    if (::access(marker.constData(), F_OK) != 0)
        return;
    const int markerFd = ::open(marker.constData(), O_RDWR | O_CLOEXEC);
    if (markerFd < 0)
        return;
    struct stat opened {
    }, current{};
    // The overwrite may have ended (and its marker gone) while this waited for the lock.
    if (!lockWhole(markerFd) || ::fstat(markerFd, &opened) != 0 || ::stat(marker.constData(), &current) != 0 ||
        opened.st_ino != current.st_ino) {
        ::close(markerFd);
        return;
    }
    QFile named;
    QByteArray image;
    if (named.open(markerFd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        image = named.readAll();
    named.close();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    try {
        if (fd >= 0 && !image.isEmpty() && QFileInfo::exists(QFile::decodeName(image))) {
            const QByteArray content = bv::readWhole(QFile::decodeName(image));
            writeAll(fd, content.constData(), content.size(), 0);
            if (::ftruncate(fd, off_t(content.size())) == 0 && ::fdatasync(fd) == 0)
                ::unlink(marker.constData());
        }
    } catch (const DatabaseError&) {
        // Left for the next open.
    }
    if (fd >= 0)
        ::close(fd);
    ::close(markerFd);
}

QString FileRewrite::freeNameBeside(const QString& path, const QString& suffix) {
    QString name = path + suffix;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = path + suffix + QLatin1Char('-') + QString::number(n);
    return name;
}

FileRewrite::Outcome FileRewrite::rewrite(const QString& path, const KeyCurrent& keyCurrent, const QString& newPassword,
                                          const QString& backupPath, bool keepBackup) {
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
    // This descriptor stays open until the lock is let go: closing any descriptor of a file drops every lock
    // that the process holds on it.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        failWith(QString::fromLocal8Bit(std::strerror(errno)), SQLITE_CANTOPEN, Kind::CannotOpen);
    const QString target = freeNameBeside(path, QStringLiteral("-rewrite"));
    bool backupMade = false;
    try {
        copyAside(fd, backupPath);
        backupMade = true;
        exportCopy(backupPath, keyCurrent, target, path, newPassword);
        overwrite(fd, readWhole(target), readWhole(backupPath));
    } catch (...) {
        held.exec("ROLLBACK");
        ::close(fd);
        removeDatabaseFile(target);
        if (backupMade)
            removeDatabaseFile(backupPath);
        throw;
    }
    held.exec("ROLLBACK");
    ::close(fd);
    removeDatabaseFile(target);
    if (!keepBackup)
        removeDatabaseFile(backupPath);
    return Outcome::Rewritten;
}

} // namespace bv
