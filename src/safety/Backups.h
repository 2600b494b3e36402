#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace bv {

// One backup of the database file, as the folder of backups holds it.
struct BackupInfo {
    QString path;
    QDateTime taken;   // local time, from its name
    bool good = false; // it opens with the database's password and passes the engine's quick check
    QString problem;   // why it is not good
    qint64 customers = 0;
    qint64 notes = 0;
    qint64 leads = 0;
};

// The backups of a database file (file engine only): copies of one moment, made under the engine's shared lock
// while the database stays in use (other desktops read on; a commit waits for the copy), encrypted with the same
// key, in the folder "Backups" beside the database and named by their date and time. Every copy is verified before
// anything older is removed; the last 7 daily and 4 weekly copies are kept. The windows and brelvane-admin use this one
// set of rules.
class Backups {
public:
    static QString folderOf(const QString& databasePath);

    // Takes a backup now and verifies it, then removes those past keeping. Throws DatabaseError, saying what
    // failed, when the copy cannot be made or does not pass; no partial copy is left behind.
    static BackupInfo take(const QString& databasePath, const QString& password);

    // The backup of the day, taken when the database is first opened: at most one a day, between all the
    // desktops that share the file (the first to claim the day takes it). Empty when none was due here.
    static std::optional<BackupInfo> takeDailyIfDue(const QString& databasePath, const QString& password);

    // The backups, newest first, each verified and counted.
    static QList<BackupInfo> list(const QString& databasePath, const QString& password);
    static BackupInfo verify(const QString& backupPath, const QString& databasePath, const QString& password);

    // Removes the backups past keeping (the newest of each of the last 7 days that have one, then the newest of
    // each of the 4 weeks before those are kept). Returns the files removed.
    static QStringList prune(const QString& folder);

    struct RestoreOutcome {
        bool restored = false;
        QString message;
        QString safetyCopy; // the database as it was before, kept among the backups
    };
    // Writes the backup's records over the database file, in place, while holding the engine's exclusive lock
    // on it, after keeping the file as it was among the backups. Refuses while another desktop holds the file,
    // and for a backup that does not pass.
    static RestoreOutcome restore(const QString& databasePath, const QString& password, const QString& backupPath);

    // "15/12/2026 14:22:33, 120 customers, 340 notes, 12 leads"
    static QString describe(const BackupInfo& backup);
};

} // namespace bv
