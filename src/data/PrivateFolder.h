#pragma once

#include "PlatformFile.h"

#include <QDateTime>
#include <QString>

namespace bv {

// The folder "Backups" beside the database file: the program's own place in the shared folder, where it keeps
// the backups and the copies it sets aside, and from which alone it ever writes a file over the database. Every
// user of the share may write into the database's folder, so this one is made readable and writable by its owner
// only and is checked each time it is opened: a folder (not a link), owned by this desktop's user, that nobody
// else may write into. Its files are opened through the folder's descriptor, so that a folder renamed or put in
// its place after the check is never used.
class PrivateFolder {
public:
    // Opens the folder beside `databasePath`, making it owner-only when it is missing and `create` is set.
    // Throws DatabaseError telling what is wrong with the folder and what to do.
    static PrivateFolder open(const QString& databasePath, bool create = true);
    static QString pathFor(const QString& databasePath);
    // Opens the folder at `path` under the same rules (the server's backups, which have no database file to sit
    // beside); the folders above it are made when missing and `create` is set.
    static PrivateFolder openPath(const QString& path, bool create = true);

    const QString& path() const { return m_path; }
    QString pathOf(const QString& name) const;
    const platform::FileHandle& handle() const { return m_folder; }
    // Whether the file at `path` lies in this folder (and not in a folder below it).
    bool contains(const QString& path) const;

    // Whether `opened` (a descriptor opened through a path, by the engine or by another process) is the folder's
    // own file `name`.
    bool holds(const QString& name, const platform::FileHandle& opened) const;
    bool holds(const QString& name, int descriptor) const;

    // Writes `bytes` into a new file of the folder named `name`, owner-only, whole on the disk before it takes
    // its name (a crash in the middle leaves a partial copy, never a damaged file under a kept name).
    void writeCopy(const QString& name, const QByteArray& bytes) const;

    // Names of the copies: "Brelvanedb-2026-12-15-142233.mdb", with an ending after the time for a kind of copy
    // ("-before-restore") and a number for a second copy in the same second; a server's dumps end in ".dump".
    QString freeCopyName(const QDateTime& time, const QString& ending,
                         const QString& extension = QStringLiteral(".mdb")) const;
    static QDateTime takenFromName(const QString& name);
    // The kind of copy a name stands for: empty for a backup, else the ending ("before-restore").
    static QString endingOfName(const QString& name);

private:
    PrivateFolder(QString path, platform::FileHandle folder);

    QString m_path;
    platform::FileHandle m_folder;
};

} // namespace bv
