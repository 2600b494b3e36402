#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The file operations of the program's own, for the files beside the database: the markers and side files in the
// shared folder, the copies set aside and the backups. The shared folder is written by every user of the share,
// so every file there is opened without following a link at its name, is checked to be a regular file before it
// is read, is created only where no file of that name exists, and is used through the descriptor that was
// checked. Failures throw DatabaseError with the file's name and the system's reason.
namespace bv::platform {

// One open file or folder, closed at the end of its scope.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd)
        : m_fd(fd) {}
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    void close();
    // Gives the descriptor up to a new owner (a QFile that closes it).
    int release();

private:
    int m_fd = -1;
};

// Which file a name or a descriptor stands for.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

struct FileFacts {
    FileIdentity identity;
    bool regular = false;
    bool folder = false;
    bool link = false;
    unsigned owner = 0;
    unsigned mode = 0; // the permission bits
    qint64 size = 0;
    qint64 modifiedSecondsAgo = 0;
};

// The user this process runs as, and its login name (empty where the system names none).
unsigned currentUser();
QString currentUserName();

// An existing regular file, for reading (or for reading and writing). A link, a folder, a pipe or a device at the
// name is refused; so is a file above `sizeLimit` bytes where one is given.
FileHandle openRegular(const QString& path, bool write = false, qint64 sizeLimit = -1);
// The same for a file of the folder open as `folder`.
FileHandle openRegularAt(const FileHandle& folder, const QString& name, bool write = false, qint64 sizeLimit = -1);
// A new file, readable and writable by its owner only; fails when anything of that name exists.
FileHandle createNew(const QString& path);
FileHandle createNewAt(const FileHandle& folder, const QString& name);
// An existing folder, not a link.
FileHandle openFolder(const QString& path);
// Makes the folder readable and writable by its owner only; false where it could not be made (or exists).
bool makeOwnerOnlyFolder(const QString& path);
// Whether this process may write the file at `path`.
bool mayWrite(const QString& path);
// Makes a file's permission bits `mode` (of FileFacts::mode); false where the system refused.
bool setMode(const FileHandle& file, unsigned mode);

// A file the user named for writing (an export, which may go into a folder that others can write): created
// readable and writable by its owner only where missing; where a file stands, it is used only when it is a
// regular file of this user's, emptied and made owner-only before the first byte. A link at the name is not
// followed and a pipe or a device is not written to.
struct OwnFileForWriting {
    enum class Refusal { None, Link, NotRegular, OtherUsers, CannotWrite, CannotMakePrivate };
    FileHandle file;
    Refusal refusal = Refusal::None;
    QString reason; // the system's words, for CannotWrite and CannotMakePrivate
};
OwnFileForWriting openOwnFileForWriting(const QString& path);

FileFacts facts(const FileHandle& file);
// Which file the descriptor (one the engine opened) stands for; empty when it is no open descriptor.
std::optional<FileIdentity> identityOf(int descriptor);
// The facts of a name, without following a link; empty when nothing has that name.
std::optional<FileFacts> factsOf(const QString& path);
std::optional<FileFacts> factsAt(const FileHandle& folder, const QString& name);
QStringList namesIn(const FileHandle& folder);

QByteArray readAll(const FileHandle& file);
QByteArray readAll(int fd);
// Up to `size` bytes from `offset`; fewer at the file's end.
QByteArray readAt(const FileHandle& file, qint64 offset, qint64 size);
QByteArray readAt(int fd, qint64 offset, qint64 size);
void writeAll(const FileHandle& file, const char* data, qint64 size, qint64 offset);
void sync(const FileHandle& file);
// Replaces the file's bytes by `content`. The space is reserved first, so that a full disk stops the replacement
// before the first byte of the old file is overwritten; a write that still fails puts `previous` back.
void replaceContent(int fd, const QByteArray& content, const QByteArray& previous);

// Copies every byte that `from` reads into `to`, then makes the copy durable.
void copyContent(int from, const FileHandle& to);
// An existing regular file of the folder for reading and writing, or a new one when there is none.
FileHandle openOrCreateAt(const FileHandle& folder, const QString& name);

// Renames and removes within a folder; a link is renamed or removed itself, never followed.
void renameAt(const FileHandle& folder, const QString& from, const QString& to);
bool removeAt(const FileHandle& folder, const QString& name);
// Gives the file at `from` the name `to`, replacing what is there; false where the system refused.
bool renamePath(const QString& from, const QString& to);
// Moves `from` of one folder to `to` of another (or the same) folder, never replacing anything at `to`: fails when
// a file, folder or link of that name exists there. Where the file system cannot rename without replacing, the file
// gets its new name as a second link first and loses the old name after.
void renameNoReplace(const FileHandle& fromFolder, const QString& from, const FileHandle& toFolder, const QString& to);

// A write lock on the whole file, apart from the engine's locks. `waitMs`: how long to wait for another holder
// (0: not at all). Held until the descriptor is closed.
bool lockWhole(const FileHandle& file, int waitMs);
// A lock on the file's first byte that lives with this descriptor, and whether another descriptor holds one.
bool holdFirstByte(const FileHandle& file);
bool firstByteHeld(const FileHandle& file);

// Turns the echo of the terminal off for its scope where standard input is a terminal, so that a secret typed
// there never reaches the screen.
class StandardInputEchoOff {
public:
    StandardInputEchoOff();
    ~StandardInputEchoOff();
    StandardInputEchoOff(const StandardInputEchoOff&) = delete;
    StandardInputEchoOff& operator=(const StandardInputEchoOff&) = delete;
    // Whether standard input is a terminal whose echo this turned off.
    bool onTerminal() const { return m_saved != nullptr; }

private:
    struct Saved;
    std::unique_ptr<Saved> m_saved;
};

} // namespace bv::platform
