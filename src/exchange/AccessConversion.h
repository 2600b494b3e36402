#pragma once

#include "AccessImport.h"

#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace bv::exchange {

// Turns a database folder that holds the earlier program's Access file (Brelvanedb.mdb) into a Brelvane database
// folder: the records are brought into a new database of the same name, and the Access file is set aside beside
// it as Brelvanedb.mdb.access, unchanged.
//
// The steps keep the folder whole at every point of failure. The new database is made, with its own password,
// under a work name created for this conversion alone (Brelvanedb.mdb.converting, which also keeps a second
// desktop from converting at the same time). The import reads the Access file to its end and commits there.
// Only then, the work file checked to be the one created, is the Access file renamed to Brelvanedb.mdb.access and
// the new database to Brelvanedb.mdb, neither rename replacing anything; when the second rename fails, the first
// is undone. Until the first rename, a failure removes the work file and leaves the folder as it was; the Access
// file is only ever read.
class AccessConversion {
public:
    struct Request {
        QString folder;         // the database folder that holds the Access file
        QString accessPassword; // the earlier file's database password
        QString newPassword;    // the key of the new database
        QString readerPath;     // empty: AccessImport::defaultReaderPath()
        bool dayFirstDates = false;
        int idleLimitMs = 60'000;
        qint64 totalLimitMs = 3'600'000;
    };

    struct Result {
        enum class Outcome {
            Converted, // the new database stands under the database's name, the Access file beside it
            Refused,   // nothing was read or changed: the message says why
            Cancelled, // the user stopped it: the folder holds what it held before
            Failed,    // the folder is as it was before: the message says why
        };
        Outcome outcome = Outcome::Failed;
        QString message;
        AccessImportReport import; // the import's figures and report (for Converted)
        QString setAsidePath;      // the Access file under its new name (for Converted)
    };

    static Result run(const Request& request, const std::function<void(qint64, qint64)>& progress = {},
                      const std::atomic<bool>* cancel = nullptr);

    // The format of the earlier program's Access file ("Jet 3", "Jet 4", "ACE"), recognised by its first bytes
    // read through a descriptor that follows no link, or nothing when the file is something else (a Brelvane
    // database among them) or cannot be read.
    static std::optional<QString> accessFormat(const QString& path);
    // The same for the database file of a folder.
    static std::optional<QString> accessFormatIn(const QString& folder);

    // Why the password does not open the Access file (the reader checks it against the file's header and reads
    // nothing more), or an empty text when it does.
    static QString passwordRefusal(const QString& accessPath, const QString& password, const QString& readerPath = {});

    // What the folder holds, said to the user, with the offer to bring the records over.
    static QString foundText(const QString& folder, const QString& format);

    static QString setAsideName() { return ConnectionSettings::fileName() + QStringLiteral(".access"); }
    static QString workFileName() { return ConnectionSettings::fileName() + QStringLiteral(".converting"); }
};

} // namespace bv::exchange
