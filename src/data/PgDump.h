#pragma once

#include "ConnectionSettings.h"
#include "PlatformFile.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The server engine's copies of a database: pg_dump and pg_restore of the server's major version (Debian's
// postgresql-client, /usr/lib/postgresql/<major>/bin), in the custom format, run without a shell and given only
// what they need. Their connection is the engine's own (the same server, user, database and TLS mode) written as
// a connection string behind --dbname=, so that nothing typed into the address can become an option. The
// password never goes on a command line or into the environment: it is written into a password file of the run's
// own (PGPASSFILE, owner-only, in an owner-only temporary folder) that is removed when the tool ends. The dump is
// written to and read from descriptors of the program's private folder, never through its name.
namespace bv::PgDump {

struct Counts {
    qint64 customers = 0;
    qint64 notes = 0;
    qint64 leads = 0;
};

// The folder of this desktop's copies of the server database: "Backups" in the user's data folder (where the
// default database and its backups live), in a folder of its own for each server, port and database, so that the
// copies of two servers never mix. A server database has no file beside which its copies could sit, and the
// shared folder is no place for them: they hold every record unencrypted.
QString backupFolder(const ConnectionSettings& settings);

// Writes a dump of the whole database, in the custom format, into `output` (a new, empty file). Throws
// DatabaseError with the cause in plain words: the tool missing or too old, the server unreachable, a right the
// server's user lacks.
void dump(const ConnectionSettings& settings, const platform::FileHandle& output);

// What a check of a dump found.
struct Checked {
    bool good = false;
    QString problem; // why it is not good
    Counts counts;
};
// Whether the dump is a whole dump of this database that the server takes back: restored into a scratch
// database that is dropped again, where the server's user may create databases; otherwise read whole by
// pg_restore (every block of every table) with its rows counted. The counts come from the restored tables or
// from the rows read.
Checked checkByRestoring(const ConnectionSettings& settings, const platform::FileHandle& input);
// Reads the dump whole (pg_restore's table of contents, then every block of data turned into rows) and counts
// the rows of the program's tables: a dump cut short or damaged does not pass.
Checked checkByReading(const ConnectionSettings& settings, const platform::FileHandle& input);
// Whether pg_restore reads the dump's table of contents and finds it a dump of this database: the cheap check
// that keeps foreign files out of the keeping rules.
bool isDumpOfThisDatabase(const ConnectionSettings& settings, const platform::FileHandle& input);

// Replaces the database's objects that the dump holds by the dump's, in one transaction (pg_restore --clean
// --if-exists --single-transaction): a restore that fails at any point leaves the database as it was. It waits
// for other desktops' work as long as a statement waits for a record (ConnectionSettings::busyTimeout) and then
// gives up with Kind::Busy. The extensions (pg_trgm, amcheck) stay as they are. Throws DatabaseError saying why
// it failed.
void restore(const ConnectionSettings& settings, const platform::FileHandle& input);

// The backup of the day between all the desktops of a server database: a desktop holds the claim (an advisory
// lock of the server) while it looks for the day's record and takes the backup; the record (a row of the table
// BackupDays) says that one was taken that day, whichever desktop took it.
class DailyClaim {
public:
    explicit DailyClaim(const ConnectionSettings& settings);
    ~DailyClaim();
    DailyClaim(const DailyClaim&) = delete;
    DailyClaim& operator=(const DailyClaim&) = delete;
    // False when another desktop holds the claim now.
    bool held() const;
    bool dayDone(const QDate& day) const;
    void markDone(const QDate& day) const;

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
    bool m_held = false;
    bool m_recorded = false; // the table of the days is there
};

// One start of pg_dump or pg_restore, as the tests see it: the program, its arguments and its environment, the
// child's process ID while it runs, and the password file it was given.
struct ToolStart {
    QString program;
    QStringList arguments;
    QStringList environment;
    qint64 pid = 0;
    QString passwordFile;
};
// Tests: called on every start of a tool, while the tool runs; empty to stop.
void setToolStartObserverForTesting(std::function<void(const ToolStart&)> observer);
// Tests: the folder that holds the PostgreSQL versions' folders (<root>/<major>/bin); empty for the system's.
void setToolRootForTesting(const QString& root);

} // namespace bv::PgDump
