#pragma once

#include "data/ConnectionSettings.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace bv {

// One backup of the database file, as the folder of backups holds it.
struct BackupInfo {
    QString path;
    QDateTime taken; // local time, from its name
    QString ending;  // what kind of copy: empty for a backup taken by the program, "manual" for one the user asked for,
                     // the kind of a copy set aside otherwise ("before-restore", "interrupted-restore")
    bool good = false; // it opens with the database's password and passes the engine's quick check (a server's
                       // dump: pg_restore reads it whole)
    QString problem;   // why it is not good
    qint64 customers = 0;
    qint64 notes = 0;
    qint64 leads = 0;
};

// The backups of a database file: copies of one moment, made under the engine's shared lock
// while the database stays in use (other desktops read on; a commit waits for the copy), encrypted with the same
// key, in the folder "Backups" beside the database (the program's private folder, checked each time) and named by
// their date and time. Every copy is verified before anything older is removed; the last 7 daily and 4 weekly
// copies are kept, counting only copies that open with the database's key and are not dated after now. The windows
// and brelvane-admin use this one set of rules.
//
// The backups of a server database follow the same rules with pg_dump's copies (PgDump): taken in the custom
// format into a folder of this desktop's user (PgDump::backupFolder, private and checked as the file's is), named
// by date and time with the ending ".dump", restored into a scratch database (or, where the server's user may
// not create one, read whole) and counted before anything older is removed. The day's backup is taken by one
// desktop a day, the one that holds the server's claim on it. The functions that take ConnectionSettings serve
// either engine.
class Backups {
public:
    static QString folderOf(const ConnectionSettings& settings);
    enum class Asked { ByTheProgram, ByTheUser };
    static BackupInfo take(const ConnectionSettings& settings, Asked asked = Asked::ByTheProgram);
    static std::optional<BackupInfo> takeDailyIfDue(const ConnectionSettings& settings);
    static QList<BackupInfo> list(const ConnectionSettings& settings);
    static BackupInfo verify(const QString& backupPath, const ConnectionSettings& settings);

    static QString folderOf(const QString& databasePath);

    // Takes a backup now and verifies it, then removes those past keeping. Throws DatabaseError, saying what
    // failed, when the copy cannot be made or does not pass; no partial copy is left behind. A backup the user
    // asked for stays as long as its day is kept, whatever was taken after it that day.
    static BackupInfo take(const QString& databasePath, const QString& password, Asked asked = Asked::ByTheProgram);

    // The backup of the day, taken when the database is first opened: at most one a day, between all the
    // desktops that share the file (the one that holds the day's lock takes it, the others leave it to that one).
    // A day counts as done only through a backup of that day that opens with the key. Empty when none was due
    // here.
    static std::optional<BackupInfo> takeDailyIfDue(const QString& databasePath, const QString& password);

    // The backups, newest first, each verified and counted.
    static QList<BackupInfo> list(const QString& databasePath, const QString& password);
    // A backup of the folder of backups, verified: it opens with the database's password and passes the engine's
    // quick check.
    static BackupInfo verify(const QString& backupPath, const QString& databasePath, const QString& password);

    struct RestoreOutcome {
        bool restored = false;
        QString message;
        QString safetyCopy; // the database as it was before, kept among the backups
    };
    // Writes the backup's records over the database file, in place, while holding the engine's exclusive lock
    // on it, after keeping the file as it was among the backups. Refuses while another desktop holds the file,
    // for a backup that does not pass, and for a file outside the folder of backups. What is written is what was
    // checked: the bytes are read through the handle that checked them.
    static RestoreOutcome restore(const QString& databasePath, const QString& password, const QString& backupPath);
    // On the server: keeps a dump of the database as it is among the backups, then replaces the objects that the
    // backup holds by the backup's in one transaction, so that a restore cut off or refused (another desktop
    // holding a table longer than the wait allows) leaves the database whole.
    static RestoreOutcome restore(const ConnectionSettings& settings, const QString& backupPath);

    // "15/12/2026 14:22:33, 120 customers, 340 notes, 12 leads"
    static QString describe(const BackupInfo& backup);
    // Whether it is a backup (taken by the program or asked for by the user), not a copy set aside.
    static bool isBackup(const BackupInfo& backup);
    // "backup", "Back Up Now", "before a restore", "from a restore cut off"
    static QString kindText(const BackupInfo& backup);
    // Removes one backup or copy of the folder of backups, at the user's asking.
    static void remove(const QString& databasePath, const BackupInfo& backup);
    static void remove(const ConnectionSettings& settings, const BackupInfo& backup);
};

} // namespace bv
