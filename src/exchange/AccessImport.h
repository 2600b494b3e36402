#pragma once

#include "data/ConnectionSettings.h"

#include <QStringList>

#include <array>
#include <atomic>
#include <functional>

namespace bv::exchange {

// What to bring over from the earlier program's Access database.
struct AccessImportRequest {
    QString accessPath;
    // The earlier file's database password (the earlier program's DBPassword); checked against the file first.
    QString password;
    // brelvane-access-reader; empty: the one beside the program (AccessImport::defaultReaderPath()).
    QString readerPath;
    // Where the report and the file of the customers not stored go; empty: the database's folder, or for a
    // database on a server the Access file's folder.
    QString reportFolder;
    // Dates written as text read day first ("14/3/2009") instead of month first ("3/14/2009").
    bool dayFirstDates = false;
    // The reader is stopped when it gives nothing for this long, or runs longer than the total.
    int idleLimitMs = 60'000;
    qint64 totalLimitMs = 3'600'000;
};

// One table's figures.
struct AccessTableCounts {
    qint64 read = 0;          // rows the file holds
    qint64 stored = 0;        // stored now, with their own ID or a new one
    qint64 renumbered = 0;    // of those, with a new ID (their own was used)
    qint64 alreadyStored = 0; // the same record was stored already (an earlier import of the file)
    qint64 notStored = 0;     // customers the unique index refused, kept in the file beside the report
    qint64 listed = 0;        // rows listed in the report with a reason (stored or not)
};

struct AccessImportReport {
    enum class Outcome {
        Imported,   // the import is committed (possibly with rows listed)
        Cancelled,  // Cancel: nothing was written
        Refused,    // the file is open in the earlier program, or the password is wrong: nothing was read
        Unreadable, // "this file could not be read": nothing was written
    };
    Outcome outcome = Outcome::Imported;
    QString message; // for Refused and Unreadable: the sentence to show
    QString accessPath;
    QString fileFormat;
    bool filePassword = false;
    // ContactInfo, LeadInfo, QuickLead.
    std::array<AccessTableCounts, 3> tables;
    QStringList listed;    // a line per row listed: table, ID and the reason
    QStringList structure; // tables and columns missing, columns the program has no place for
    qint64 importId = 0;   // the import's record for Undo Last Import; 0 when it added nothing
    QString reportPath;    // the report, readable by its owner only
    QString keptPath;      // the customers not stored, as CSV, readable by its owner only; empty when none

    // The report as written to reportPath.
    QString text() const;
};

// Brings the customers, notes and quick leads of the earlier program's Access file into the database, keeping
// their IDs, in one transaction.
//
// The file is read by brelvane-access-reader in a process of its own, which checks the password first; while
// the earlier program's lock file beside the Access file lists a machine, nothing is read. A customer whose ID
// is used by another record gets a new ID and its notes follow it; a customer that the unique index refuses is
// listed with the customer it collides with and kept in a CSV file beside the report; a note whose customer is
// not in the file keeps its ContactID and is listed. A record already stored the same (a second import of the
// file) is not stored again. The next IDs follow the highest of the file. The import is recorded for Undo Last
// Import. The report is also written as a text file readable by its owner only.
//
// progress gets the rows done and the rows the file claims to hold; cancel is polled between rows. A database
// failure is thrown as DatabaseError (nothing written); every outcome about the file is in the report.
class AccessImport {
public:
    static AccessImportReport run(const ConnectionSettings& settings, const AccessImportRequest& request,
                                  const std::function<void(qint64, qint64)>& progress = {},
                                  const std::atomic<bool>* cancel = nullptr);

    // brelvane-access-reader beside the running program.
    static QString defaultReaderPath();

    // The machines that the earlier program's lock file beside the Access file (Brelvanedb.ldb beside
    // Brelvanedb.mdb) lists as having the file open; empty when there is no lock file.
    static QStringList lockingMachines(const QString& accessPath);
    // The refusal while the lock file lists machines (naming them), or an empty text when the file is free.
    // Throws DatabaseError when the lock file cannot be read safely.
    static QString openElsewhere(const QString& accessPath);
};

} // namespace bv::exchange
