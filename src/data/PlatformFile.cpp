/*
 * Opens, creates, reads, writes, renames and locks files through POSIX calls, and turns a refusal
 * into a DatabaseError or into a false or empty result. Opening or creating by path and within an
 * open folder meet in openChecked and createChecked, where a plain path goes in with AT_FDCWD as
 * its folder. The FileHandle or descriptor obtained there is then handed to the functions that
 * read, write, sync and lock. Content moves by pread and pwrite at explicit offsets, so the
 * descriptor's own position is neither used nor changed.
 */
#include "PlatformFile.h"

#include "DatabaseError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace bv::platform {
namespace {

// SQLite's codes for the same failures: an I/O error, a full disk.
constexpr int kIoError = 10;
constexpr int kDiskFull = 13;

// The default argument is evaluated at each call, so a plain systemError() reads errno at that
// moment. Code that makes another system call before it reports must save errno first and pass it
// in.
QString systemError(int error = errno) {
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void failOn(const QString& name, const QString& reason) {
    throw DatabaseError(DatabaseError::Kind::General, kIoError,
                        QStringLiteral("\"%1\": %2").arg(QDir::toNativeSeparators(name), reason));
}

QByteArray encoded(const QString& name) {
    return QFile::encodeName(name);
}

// `link` can be true for factsOf and factsAt because they ask about the name without following it.
FileFacts factsFrom(const struct stat& st) {
    FileFacts f;
    f.identity = {quint64(st.st_dev), quint64(st.st_ino)};
    f.regular = S_ISREG(st.st_mode);
    f.folder = S_ISDIR(st.st_mode);
    f.link = S_ISLNK(st.st_mode);
    f.owner = st.st_uid;
    // The mask drops the file type and keeps the permission bits with set-user-ID, set-group-ID
    // and sticky: 0100644 becomes 0644.
    f.mode = st.st_mode & 07777;
    f.size = st.st_size;
    // The age is measured against this machine's clock, so it is negative for a file whose time
    // lies ahead of it.
    f.modifiedSecondsAgo = QDateTime::currentSecsSinceEpoch() - qint64(st.st_mtime);
    return f;
}

// O_NONBLOCK: opening a pipe planted under the name returns at once instead of waiting for a writer.
FileHandle openChecked(int folder, const QString& name, const QString& shownName, bool write, qint64 sizeLimit) {
    // O_NOFOLLOW concerns the last part of the name only. O_CLOEXEC keeps the descriptor out of
    // programs started from here, and O_NOCTTY keeps a terminal device from becoming the
    // controlling terminal before the type check refuses it.
    const int flags = (write ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    FileHandle file(::openat(folder, encoded(name).constData(), flags));
    if (!file.isOpen())
        failOn(shownName, errno == ELOOP ? QStringLiteral("it is a link, not a file") : systemError());
    // The facts come from the descriptor, not the name, so they stay true of what the caller uses
    // even if the name is given to another file meanwhile.
    const FileFacts f = facts(file);
    if (!f.regular)
        failOn(shownName, QStringLiteral("it is not a regular file"));
    // A negative limit means none. A file of exactly the limit passes: with 1000, a file of 1000
    // bytes opens and one of 1001 is refused.
    if (sizeLimit >= 0 && f.size > sizeLimit)
        failOn(shownName, QStringLiteral("it is larger than such a file can be"));
    // Reads and writes of a regular file wait as usual.
    ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK & O_ACCMODE);
    return file;
}

// O_EXCL makes the look for the name and the creation one step: of two processes creating the same
// name, one gets the file and the other EEXIST.
FileHandle createChecked(int folder, const QString& name, const QString& shownName) {
    FileHandle file(
        ::openat(folder, encoded(name).constData(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.isOpen())
        failOn(shownName, errno == EEXIST ? QStringLiteral("a file of that name exists already") : systemError());
    return file;
}

// Asks /proc for the path behind the folder's descriptor, so a message names where the folder is
// now, even after it was moved. Where that fails the bare name has to do. The result serves
// messages, not file access.
QString shownAt(const FileHandle& folder, const QString& name) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", folder.get());
    char target[4096];
    // readlink writes no terminating zero, so the length it returns bounds the text.
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? QFile::decodeName(QByteArray(target, int(n))) + QLatin1Char('/') + name : name;
}

// pwrite may take fewer bytes than asked, so the loop goes on with the rest: of 10 bytes for
// offset 100, if 4 are written, the next call writes 6 at offset 104.
void writeAllTo(int fd, const char* data, qint64 size, qint64 offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw DatabaseError(DatabaseError::Kind::General, kIoError, systemError());
        data += n;
        size -= n;
        offset += n;
    }
}

// These locks belong to the open file description, not to the process: two handles opened
// separately exclude each other even within one process, and closing one does not drop the other's
// lock. A `length` of 0 reaches to the file's end, however far it grows. False means a conflicting
// lock or a failed call alike.
bool setLock(int fd, short type, off_t length, bool wait) {
    // The zeroing is needed: the kernel demands an l_pid of 0 for this kind of lock, and l_start 0
    // begins the range at the first byte.
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_len = length;
    int rc;
    while ((rc = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock)) != 0 && errno == EINTR) {
    }
    return rc == 0;
}

} // namespace

FileHandle::~FileHandle() {
    close();
}

FileHandle::FileHandle(FileHandle&& other) noexcept
    : m_fd(other.m_fd) {
    // The source gives up the descriptor, so its destructor closes nothing and the descriptor
    // keeps a single owner.
    other.m_fd = -1;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    // Without this test, assigning a handle to itself would close its file and leave it at -1.
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

void FileHandle::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    // A second close() then does nothing; the old number may by then belong to another file.
    m_fd = -1;
}

int FileHandle::release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

unsigned currentUser() {
    return ::geteuid();
}

QString currentUserName() {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    // The call returns 0 with `found` null when the user has no entry, so both are tested. The
    // name lies in `buffer` and is copied into the QString before that goes.
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return {};
}

FileHandle openRegular(const QString& path, bool write, qint64 sizeLimit) {
    return openChecked(AT_FDCWD, path, path, write, sizeLimit);
}

FileHandle openRegularAt(const FileHandle& folder, const QString& name, bool write, qint64 sizeLimit) {
    return openChecked(folder.get(), name, shownAt(folder, name), write, sizeLimit);
}

FileHandle createNew(const QString& path) {
    return createChecked(AT_FDCWD, path, path);
}

FileHandle createNewAt(const FileHandle& folder, const QString& name) {
    return createChecked(folder.get(), name, shownAt(folder, name));
}

FileHandle openFolder(const QString& path) {
    FileHandle folder(::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // With O_DIRECTORY and O_NOFOLLOW together a link may be reported as ENOTDIR as well as ELOOP,
    // so both codes get the same words.
    if (!folder.isOpen())
        failOn(path, errno == ELOOP || errno == ENOTDIR ? QStringLiteral("it is a link or a file, not a folder")
                                                        : systemError());
    return folder;
}

bool makeOwnerOnlyFolder(const QString& path) {
    return ::mkdir(encoded(path).constData(), 0700) == 0;
}

bool mayWrite(const QString& path) {
    return ::access(encoded(path).constData(), W_OK) == 0;
}

bool setMode(const FileHandle& file, unsigned mode) {
    return ::fchmod(file.get(), mode_t(mode)) == 0;
}

// The order protects what stands at the name: the open goes without O_TRUNC, type and owner are
// checked, and only then is the file emptied. A refused file of another user's thus keeps its
// content. Refusals are returned, not thrown.
OwnFileForWriting openOwnFileForWriting(const QString& path) {
    using Refusal = OwnFileForWriting::Refusal;
    OwnFileForWriting opened;
    opened.file = FileHandle(
        ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!opened.file.isOpen()) {
        const int error = errno;
        // ENXIO: a pipe that nobody reads.
        opened.refusal = error == ELOOP ? Refusal::Link : error == ENXIO ? Refusal::NotRegular : Refusal::CannotWrite;
        opened.reason = systemError(error);
        return opened;
    }
    // errno passed as an argument is read before the body runs, so close() cannot overwrite it.
    // The move is needed because `opened` is captured by reference and a FileHandle cannot be
    // copied.
    const auto refuse = [&](Refusal refusal, int error = 0) {
        opened.file.close();
        opened.refusal = refusal;
        opened.reason = error ? systemError(error) : QString();
        return std::move(opened);
    };
    struct stat st {};
    if (::fstat(opened.file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return refuse(Refusal::NotRegular);
    // A file of another user's would stay theirs to read, whatever its rights are set to here.
    if (st.st_uid != ::geteuid())
        return refuse(Refusal::OtherUsers);
    // Setting the flags to 0 clears O_NONBLOCK; the access mode is not affected by F_SETFL.
    if (::fcntl(opened.file.get(), F_SETFL, 0) != 0 || ::ftruncate(opened.file.get(), 0) != 0)
        return refuse(Refusal::CannotWrite, errno);
    // A file that stood there keeps its rights through O_CREAT: they are narrowed before the first byte.
    if (::fchmod(opened.file.get(), S_IRUSR | S_IWUSR) != 0)
        return refuse(Refusal::CannotMakePrivate, errno);
    return opened;
}

std::optional<FileIdentity> identityOf(int descriptor) {
    struct stat st {};
    if (descriptor < 0 || ::fstat(descriptor, &st) != 0)
        return std::nullopt;
    return FileIdentity{quint64(st.st_dev), quint64(st.st_ino)};
}

FileFacts facts(const FileHandle& file) {
    struct stat st {};
    if (::fstat(file.get(), &st) != 0)
        failOn(QStringLiteral("descriptor %1").arg(file.get()), systemError());
    return factsFrom(st);
}

std::optional<FileFacts> factsOf(const QString& path) {
    struct stat st {};
    if (::lstat(encoded(path).constData(), &st) != 0)
        return std::nullopt;
    return factsFrom(st);
}

std::optional<FileFacts> factsAt(const FileHandle& folder, const QString& name) {
    struct stat st {};
    if (::fstatat(folder.get(), encoded(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return factsFrom(st);
}

QStringList namesIn(const FileHandle& folder) {
    // The listing gets a descriptor of its own: reading a folder moves its position.
    const int copy = ::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // On success the DIR owns `copy` and closedir closes it; on failure it is still ours to close.
    DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!dir) {
        if (copy >= 0)
            ::close(copy);
        failOn(shownAt(folder, QString()), systemError());
    }
    // Names come in the file system's order, unsorted, and include folders, links and hidden
    // files.
    QStringList names;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names << name;
    }
    ::closedir(dir);
    return names;
}

QByteArray readAll(const FileHandle& file) {
    return readAll(file.get());
}

QByteArray readAll(int fd) {
    struct stat st {};
    QByteArray bytes;
    // The size only serves to reserve memory. The loop below reads until pread returns 0, so a
    // file that grows meanwhile, or reports a size of 0, is still read to its end.
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        bytes.reserve(qsizetype(st.st_size));
    char buffer[1 << 16];
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw DatabaseError(DatabaseError::Kind::General, kIoError, systemError());
        if (n == 0)
            return bytes;
        bytes.append(buffer, qsizetype(n));
        offset += n;
    }
}

QByteArray readAt(const FileHandle& file, qint64 offset, qint64 size) {
    return readAt(file.get(), offset, size);
}

QByteArray readAt(int fd, qint64 offset, qint64 size) {
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    ssize_t n;
    while ((n = ::pread(fd, bytes.data(), size_t(size), off_t(offset))) < 0 && errno == EINTR) {
    }
    if (n < 0)
        throw DatabaseError(DatabaseError::Kind::General, kIoError, systemError());
    // Cuts the array to what was read: 20 bytes asked at offset 90 of a 100-byte file give 10, and
    // an offset at or past the end gives an empty array.
    bytes.truncate(qsizetype(n));
    return bytes;
}

void writeAll(const FileHandle& file, const char* data, qint64 size, qint64 offset) {
    writeAllTo(file.get(), data, size, offset);
}

void sync(const FileHandle& file) {
    if (::fsync(file.get()) != 0)
        throw DatabaseError(DatabaseError::Kind::General, kIoError, systemError());
}

void replaceContent(int fd, const QByteArray& content, const QByteArray& previous) {
    // posix_fallocate returns its error and does not set errno, hence systemError(reserved) below.
    const int reserved = ::posix_fallocate(fd, 0, off_t(content.size()));
    // The two codes let through come from file systems that cannot reserve, and EINVAL also from a
    // length of 0, as with empty content. The write then goes ahead without a reservation.
    if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL)
        throw DatabaseError(DatabaseError::Kind::General, kDiskFull, systemError(reserved));
    try {
        writeAllTo(fd, content.constData(), content.size(), 0);
        // The cut comes after the write: when 60 bytes replace 100, the first 60 are overwritten
        // and then the old last 40 are dropped.
        if (::ftruncate(fd, off_t(content.size())) != 0 || ::fdatasync(fd) != 0)
            throw DatabaseError(DatabaseError::Kind::General, kIoError, systemError());
    } catch (...) {
        // A failure while putting the old bytes back is swallowed, so that the rethrow below
        // reports the first error. The old length is set back in either case.
        try {
            writeAllTo(fd, previous.constData(), previous.size(), 0);
        } catch (const DatabaseError&) {
        }
        [[maybe_unused]] const int t = ::ftruncate(fd, off_t(previous.size()));
        ::fdatasync(fd);
        throw;
    }
}

// Nothing here shortens `to`, so a longer file would keep its tail: hand in a new or empty one.
void copyContent(int from, const FileHandle& to) {
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(from, buffer.data(), size_t(buffer.size()), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw DatabaseError(DatabaseError::Kind::General, kIoError, systemError());
        if (n == 0)
            break;
        writeAllTo(to.get(), buffer.constData(), n, offset);
        offset += n;
    }
    sync(to);
}

FileHandle openOrCreateAt(const FileHandle& folder, const QString& name) {
    // If another process creates the file between this look and the creation, the creation fails
    // and the code falls through to opening what is there. A link counts as present and is refused
    // by openRegularAt.
    if (!factsAt(folder, name)) {
        FileHandle made(::openat(folder.get(), encoded(name).constData(),
                                 O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (made.isOpen())
            return made;
    }
    return openRegularAt(folder, name, true);
}

// Replaces a file at `to`. A caller that must not do so looks first, as PrivateFolder::writeCopy
// does, or uses renameNoReplace.
void renameAt(const FileHandle& folder, const QString& from, const QString& to) {
    if (::renameat(folder.get(), encoded(from).constData(), folder.get(), encoded(to).constData()) != 0)
        failOn(shownAt(folder, to), systemError());
}

bool renamePath(const QString& from, const QString& to) {
    return ::rename(encoded(from).constData(), encoded(to).constData()) == 0;
}

bool removeAt(const FileHandle& folder, const QString& name) {
    return ::unlinkat(folder.get(), encoded(name).constData(), 0) == 0;
}

void renameNoReplace(const FileHandle& fromFolder, const QString& from, const FileHandle& toFolder, const QString& to) {
    const QByteArray fromName = encoded(from);
    const QByteArray toName = encoded(to);
    if (::renameat2(fromFolder.get(), fromName.constData(), toFolder.get(), toName.constData(), RENAME_NOREPLACE) == 0)
        return;
    if (errno == EEXIST)
        failOn(shownAt(toFolder, to), QStringLiteral("a file of that name is there already"));
    // File systems that cannot rename without replacing (network shares among them) refuse the flag itself.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        failOn(shownAt(fromFolder, from), systemError());
    // linkat fails with EEXIST when the name is taken, so this way does not replace anything
    // either. Until the unlink below the file has both names.
    if (::linkat(fromFolder.get(), fromName.constData(), toFolder.get(), toName.constData(), 0) != 0)
        failOn(shownAt(toFolder, to),
               errno == EEXIST ? QStringLiteral("a file of that name is there already") : systemError());
    if (::unlinkat(fromFolder.get(), fromName.constData(), 0) != 0) {
        // Saved before the new name is taken back, since that call may change errno. The file is
        // then left under its old name.
        const int error = errno;
        ::unlinkat(toFolder.get(), toName.constData(), 0);
        failOn(shownAt(fromFolder, from), systemError(error));
    }
}

bool lockWhole(const FileHandle& file, int waitMs) {
    if (setLock(file.get(), F_WRLCK, 0, false))
        return true;
    // Tries again every 50 ms, blocking the thread: a waitMs of 120 gives tries at about 0, 50,
    // 100 and 150 ms, so the wait rounds up to the next 50.
    for (int waited = 0; waited < waitMs; waited += 50) {
        QThread::msleep(50);
        if (setLock(file.get(), F_WRLCK, 0, false))
            return true;
    }
    return false;
}

// The file must be open for writing, or the system refuses the write lock and this returns false.
bool holdFirstByte(const FileHandle& file) {
    return setLock(file.get(), F_WRLCK, 1, false);
}

bool firstByteHeld(const FileHandle& file) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_len = 1;
    // The query sets l_type to F_UNLCK when the lock could be had. A lock held through this same
    // descriptor does not conflict and is not reported; a failed query counts as held.
    return ::fcntl(file.get(), F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
}

// Defined here so that the header needs no termios.h. The destructor follows it because unique_ptr
// needs the full type to delete it.
struct StandardInputEchoOff::Saved {
    termios settings{};
};

StandardInputEchoOff::StandardInputEchoOff() {
    auto saved = std::make_unique<Saved>();
    // With a pipe or file as input m_saved stays empty, and the destructor then changes nothing.
    if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &saved->settings) != 0)
        return;
    termios quiet = saved->settings;
    // Only the echo goes; line editing and the interrupt key work as before. TCSAFLUSH, here and
    // in the destructor, also discards input typed but not yet read.
    quiet.c_lflag &= ~tcflag_t(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    m_saved = std::move(saved);
}

StandardInputEchoOff::~StandardInputEchoOff() {
    if (m_saved)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved->settings);
}

} // namespace bv::platform
