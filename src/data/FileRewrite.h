#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

struct sqlite3;

namespace bv {

class BareHandle;
class PrivateFolder;

// Rewrites a database file into the program's pinned format under a new key, in place, while holding the
// engine's exclusive lock on it for the whole time: no other desktop reads or writes the file meanwhile, and
// the first access of any desktop after it meets the new file. It serves the upgrade of files of the earlier
// format and the change of the password.
//
// The steps: take the exclusive lock; read the file through the engine's own descriptor and copy it aside
// (`backupPath`); export that copy into a new file with the new key; verify the new file (it opens, passes the
// engine's quick check and the check of the customers' indexes with the program's collation, and every table
// has as many rows as before); then write the new file's bytes over the old ones. Until that last step the original is
// untouched, and a failure before it leaves the file as it was. The lock is that of the engine itself, so an older
// version of the program waits for it like for any writer, then fails to read the new format with its own "not a
// database" message instead of damaging the file.
//
// The work files lie in the shared folder, where other users may rename or replace them: each is created where no
// file of its name exists, and the engine's handle on it is checked to be on the file that was created before
// anything read through it is used.
class FileRewrite {
public:
    // Keys a bare handle so that it reads a file in its current form.
    using KeyCurrent = std::function<void(sqlite3*)>;
    // Changes the new file's records where they must change to fit it, through a handle that has it attached as
    // "rewritten", before the new file is checked.
    using Adjust = std::function<void(BareHandle&)>;

    enum class Outcome {
        Rewritten,
        NotInThatForm, // the file does not open with the current key: another desktop rewrote it already, or
                       // the key is wrong
    };

    // Keys a bare handle on the file at `path` with `password`, as the program's own handles are keyed.
    static KeyCurrent keyedWith(const QString& path, const QString& password);

    // Throws DatabaseError when the file is in that form but the rewrite fails; the file is then unchanged.
    static Outcome rewrite(const QString& path, const KeyCurrent& keyCurrent, const QString& newPassword,
                           const QString& backupPath, bool keepBackup, const Adjust& adjust = {});

    // A name beside `path` for a copy that does not exist yet: `path` + `suffix`, or with a number after it.
    static QString freeNameBeside(const QString& path, const QString& suffix);

    // A copy of the database in the private folder, checked: it opens with the database's key and passes the
    // engine's quick check (`Depth::QuickCheck`) or reads its schema and is as long as its pages
    // (`Depth::Opens`). `alsoRead` runs on the same handle inside the same read transaction; the bytes, when
    // kept, are read through the very descriptor that was checked.
    struct CheckedCopy {
        bool good = false;
        QString problem; // why it is not good
        QByteArray bytes;
    };
    enum class Depth { Opens, QuickCheck };
    static CheckedCopy checkCopy(const PrivateFolder& folder, const QString& name, const QString& databasePath,
                                 const QString& password, Depth depth, bool keepBytes,
                                 const std::function<void(BareHandle&)>& alsoRead = {});

    // Writes `image`, the checked bytes of the private folder's copy `imageName`, over the database file at `path`
    // through `held`, the engine's handle that holds the file's exclusive lock. A crash in the middle does not
    // leave the file damaged: until the last byte is written, a marker beside the file names the copy, and the
    // next open of the file writes it again. A failure puts `previous` back.
    static void overwriteFrom(BareHandle& held, const QString& path, const QString& imageName, const QByteArray& image,
                              const QByteArray& previous);

    // Finishes an overwrite that a crash interrupted; every open of a database file calls it first. Waits while
    // the overwrite is still going on in another process. The marker lies in the shared folder, so it is
    // followed only when this desktop's user wrote it and the copy it names lies in the private folder and passes
    // the check; the database as it stands is set aside among the backups first. Any other marker is refused:
    // DatabaseError names it and nothing is written.
    static void finishInterruptedOverwrite(const QString& path, const QString& password);
    static QString overwriteMarker(const QString& path);
};

} // namespace bv
