#pragma once

#include <QString>

#include <functional>

struct sqlite3;

namespace bv {

// Rewrites a database file into the program's pinned format under a new key, in place, while holding the
// engine's exclusive lock on it for the whole time: no other desktop reads or writes the file meanwhile, and
// the first access of any desktop after it meets the new file. It serves the upgrade of files of the earlier
// format and the change of the password.
//
// The steps: take the exclusive lock; copy the file aside (`backupPath`); export that copy into a new file with
// the new key; verify the new file (it opens, passes the engine's quick check, and every table has as many
// rows as before); then write the new file's bytes over the old ones. Until that last step the original is
// untouched, and a failure before it leaves the file as it was. The lock is that of the engine itself, so an
// older version of the program waits for it like for any writer, then fails to read the new format with its
// own "not a database" message instead of damaging the file.
class FileRewrite {
public:
    // Keys a bare handle so that it reads a file in its current form.
    using KeyCurrent = std::function<void(sqlite3*)>;

    enum class Outcome {
        Rewritten,
        NotInThatForm, // the file does not open with the current key: another desktop rewrote it already, or
                       // the key is wrong
    };

    // Throws DatabaseError when the file is in that form but the rewrite fails; the file is then unchanged.
    static Outcome rewrite(const QString& path, const KeyCurrent& keyCurrent, const QString& newPassword,
                           const QString& backupPath, bool keepBackup);

    // A name beside `path` for a copy that does not exist yet: `path` + `suffix`, or with a number after it.
    static QString freeNameBeside(const QString& path, const QString& suffix);

    // The steps of the rewrite, for other work done under the engine's exclusive lock (a restore from a
    // backup). `fd` is a descriptor of the locked file that stays open until the lock is let go.
    // Copies the file's bytes into a new file, `target`, that only its owner can read.
    static void copyAside(int fd, const QString& target);
    // Replaces the file's bytes by `content`; a failure puts `previous` back.
    static void overwrite(int fd, const QByteArray& content, const QByteArray& previous);
    static QByteArray readWhole(const QString& path);
    // Writes the bytes of the file `image` over the file at `path` (open as `fd`) so that a crash in the middle
    // does not leave it damaged: until the last byte is written, a marker beside the file names the image, and
    // the next open of the file writes it again. A failure puts the bytes of `previousImage` back.
    static void overwriteFrom(int fd, const QString& path, const QString& image, const QString& previousImage);
    // Finishes an overwrite that a crash interrupted; opening a database file calls it first. Waits while the
    // overwrite is still going on in another process.
    static void finishInterruptedOverwrite(const QString& path);
};

} // namespace bv
