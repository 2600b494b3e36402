/*
 * Finds or makes the "Backups" folder beside a database, refuses it unless this user owns it and
 * nobody else may write there, and names and writes copies inside it. openPath checks the folder
 * by name, opens it and checks it again; the object then keeps the path for texts and comparisons
 * and the descriptor for the file operations. freeCopyName builds names that takenFromName and
 * endingOfName take apart through namePattern, so the two forms must change together.
 */
#include "PrivateFolder.h"

#include "ConnectionSettings.h"
#include "DatabaseError.h"
#include "SqliteEngine.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace bv {
namespace {

using platform::FileHandle;

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void refuse(const QString& text) {
    throw DatabaseError(DatabaseError::Kind::CannotOpen, 0, text);
}

QString baseName() {
    return QFileInfo(ConnectionSettings::fileName()).completeBaseName();
}

// Built once, at the first call. Group 1 is the time and group 2 the optional ending with any
// counter, such as "import-2". An ending with capitals or underscores, or an extension other than
// .mdb and .dump, does not match, and the name is then not recognised.
const QRegularExpression& namePattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^%1-(\\d{4}-\\d{2}-\\d{2}-\\d{6})(?:-([a-z0-9-]+))?\\.(?:mdb|dump)$")
            .arg(QRegularExpression::escape(baseName())));
    return pattern;
}

// Only this desktop's user may have written into the folder: its owner, and nobody else with the right to write.
void checkOwnFolder(const QString& path, const platform::FileFacts& facts) {
    if (!facts.folder)
        refuse(QStringLiteral("The folder for backups \"%1\" is not a folder. Move the file of that name out of the "
                              "way; the program then makes the folder.")
                   .arg(native(path)));
    if (facts.owner != platform::currentUser())
        refuse(QStringLiteral("The folder for backups \"%1\" belongs to another user, so the program keeps no "
                              "backups there and restores none from it: whoever owns it could change them. Move it "
                              "out of the way (its owner or an administrator can); the program then makes a folder of "
                              "its own there.")
                   .arg(native(path)));
    // Only the right to write counts: 0755 passes, 0775 is refused.
    if (facts.mode & (S_IWGRP | S_IWOTH))
        refuse(QStringLiteral("The folder for backups \"%1\" can be written by other users, so the program keeps no "
                              "backups there and restores none from it: they could change them. Make it writable by "
                              "its owner only (chmod 700 \"%1\"), or move it out of the way.")
                   .arg(native(path)));
}

} // namespace

PrivateFolder::PrivateFolder(QString path, FileHandle folder)
    : m_path(std::move(path))
    , m_folder(std::move(folder)) {}

// The database's file name is dropped: if openablePath gives /srv/data/a.mdb, the folder is
// /srv/data/Backups.
QString PrivateFolder::pathFor(const QString& databasePath) {
    return QFileInfo(SqliteEngine::openablePath(databasePath)).absolutePath() + QStringLiteral("/Backups");
}

PrivateFolder PrivateFolder::open(const QString& databasePath, bool create) {
    return openPath(pathFor(databasePath), create);
}

PrivateFolder PrivateFolder::openPath(const QString& path, bool create) {
    const QByteArray name = QFile::encodeName(path);
    // The folders above it, where missing, are made as the user's data folder is; the folder itself is made for
    // its owner alone and checked like every folder of backups.
    if (create && !platform::factsOf(path)) {
        const QString parent = QFileInfo(path).absolutePath();
        if (!platform::factsOf(parent))
            QDir().mkpath(parent);
    }
    // EEXIST is let through because another process may have made the folder since the look;
    // whatever stands there meets the same checks below. Passing 0700 to mkdir means the folder is
    // at no moment open to others.
    if (create && !platform::factsOf(path) && ::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        refuse(QStringLiteral("The folder for backups \"%1\" cannot be made: %2.")
                   .arg(native(path), QString::fromLocal8Bit(std::strerror(errno))));
    const std::optional<platform::FileFacts> named = platform::factsOf(path);
    if (!named)
        refuse(QStringLiteral("There is no folder for backups \"%1\".").arg(native(path)));
    // Tested before checkOwnFolder, which would take the link for something that is not a folder
    // and give the wrong advice.
    if (named->link)
        refuse(QStringLiteral("The folder for backups \"%1\" is a link, not a folder, so the program keeps no backups "
                              "through it. Move the link out of the way; the program then makes the folder.")
                   .arg(native(path)));
    checkOwnFolder(path, *named);
    FileHandle folder = platform::openFolder(path);
    // The checks again, on what was opened: the name may have been given to another folder meanwhile.
    checkOwnFolder(path, platform::facts(folder));
    return PrivateFolder(path, std::move(folder));
}

QString PrivateFolder::pathOf(const QString& name) const {
    return m_path + QLatin1Char('/') + name;
}

// Compares paths as text and opens nothing, so it does not tell whether the file exists. A file in
// a subfolder does not count.
bool PrivateFolder::contains(const QString& path) const {
    return QFileInfo(SqliteEngine::openablePath(path)).absolutePath() == m_path;
}

bool PrivateFolder::holds(const QString& name, const FileHandle& opened) const {
    return holds(name, opened.get());
}

bool PrivateFolder::holds(const QString& name, int descriptor) const {
    const std::optional<platform::FileIdentity> opened = platform::identityOf(descriptor);
    if (!opened)
        return false;
    const std::optional<platform::FileFacts> entry = platform::factsAt(m_folder, name);
    // Device and inode together tell whether the name still leads to the opened file. A name that
    // was removed, given to another file or turned into a link gives false.
    return entry && entry->regular && entry->identity == *opened;
}

// The bytes go to a ".partial" file, are synced and only then get the final name, so a copy cut
// off midway does not appear under it.
void PrivateFolder::writeCopy(const QString& name, const QByteArray& bytes) const {
    const QString partial = name + QStringLiteral(".partial");
    // Stands before the try: when a partial file of that name exists already, this throws and the
    // other file is not removed by the handler below.
    FileHandle file = platform::createNewAt(m_folder, partial);
    try {
        platform::writeAll(file, bytes.constData(), bytes.size(), 0);
        platform::sync(file);
        // renameAt would replace an existing file. The refusal is thrown inside the try, so the
        // partial copy is removed then too.
        if (platform::factsAt(m_folder, name))
            refuse(QStringLiteral("The copy \"%1\" cannot be made: a file of that name exists already.")
                       .arg(native(pathOf(name))));
        platform::renameAt(m_folder, partial, name);
    } catch (...) {
        platform::removeAt(m_folder, partial);
        throw;
    }
}

// The name is free only at the time of the look; writeCopy checks again when it creates the file.
QString PrivateFolder::freeCopyName(const QDateTime& time, const QString& ending, const QString& extension) const {
    const QString stem = baseName() + QLatin1Char('-') + time.toString(QStringLiteral("yyyy-MM-dd-HHmmss")) +
                         (ending.isEmpty() ? QString() : QLatin1Char('-') + ending);
    QString name = stem + extension;
    // A copy cut off in the same second may have left its partial copy under the name.
    const auto taken = [this](const QString& candidate) {
        return platform::factsAt(m_folder, candidate) ||
               platform::factsAt(m_folder, candidate + QStringLiteral(".partial"));
    };
    // Counting starts at 2: for a stem S the candidates are S.mdb, S-2.mdb, S-3.mdb and so on.
    for (int n = 2; taken(name); ++n)
        name = stem + QLatin1Char('-') + QString::number(n) + extension;
    return name;
}

// Gives an invalid QDateTime when the name does not match, and also when its digits make no real
// date, such as a month of 13.
QDateTime PrivateFolder::takenFromName(const QString& name) {
    const auto match = namePattern().match(QFileInfo(name).fileName());
    return match.hasMatch() ? QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd-HHmmss"))
                            : QDateTime();
}

QString PrivateFolder::endingOfName(const QString& name) {
    // Strips the counter that freeCopyName adds: "import-2" becomes "import" and a bare "2"
    // becomes empty. An ending that itself closes with a hyphen and digits would lose them too.
    static const QRegularExpression number(QStringLiteral("(^|-)\\d+$"));
    QString ending = namePattern().match(QFileInfo(name).fileName()).captured(2);
    ending.remove(number);
    return ending;
}

} // namespace bv
