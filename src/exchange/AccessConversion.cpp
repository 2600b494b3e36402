/*
 * Brings an Access database over into a new database that takes its name in the same folder. The
 * records are first imported into a separate work file, and names change only at the end, through
 * two renames that replace nothing. Until the first rename the Access file keeps its name, so an
 * earlier failure only has to clear away the work file and the report. The file identities taken
 * at the start are compared again before the renames, to notice a file that was exchanged during
 * the import. The format and password checks can be called on their own beforehand.
 */
#include "AccessConversion.h"

#include "AccessReaderProcess.h"

#include "access/ReaderProtocol.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/DatabaseFiles.h"
#include "data/PlatformFile.h"

#include <QDir>
#include <QFileInfo>

namespace bv::exchange {
namespace {

namespace proto = access::protocol;
using Outcome = AccessConversion::Result::Outcome;

// The first page of an Access file: 00 01 00 00, the engine's name, and at 0x14 its version.
constexpr qint64 kHeaderBytes = 0x15;
constexpr qsizetype kNameAt = 4;
constexpr qsizetype kVersionAt = 0x14;

// Recognises an Access file by its first 21 bytes and gives a format name for display, or nullopt
// for anything else.
std::optional<QString> formatOf(const QByteArray& head) {
    // The length 4 is needed because the signature begins with a zero byte: read as a C string it
    // would be empty, and every file would start with it. The size check also keeps the read at
    // 0x14, the last of the 21 bytes, in range.
    if (head.size() < kHeaderBytes || !head.startsWith(QByteArray("\x00\x01\x00\x00", 4)))
        return std::nullopt;
    const QByteArray name = head.mid(kNameAt, 15);
    const int version = quint8(head[kVersionAt]);
    // The version byte only tells the two Jet names apart: 0 gives "Jet 3", any other value "Jet
    // 4". It is not looked at for ACE.
    if (name == "Standard Jet DB")
        return version == 0 ? QStringLiteral("Jet 3") : QStringLiteral("Jet 4");
    if (name == "Standard ACE DB")
        return QStringLiteral("ACE");
    return std::nullopt;
}

// The report stays at its default for endings that come before the import has run.
AccessConversion::Result ended(Outcome outcome, const QString& message, const AccessImportReport& report = {}) {
    AccessConversion::Result result;
    result.outcome = outcome;
    result.message = message;
    result.import = report;
    return result;
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Removes the work file and the journal the engine may have left beside it.
void removeWorkFile(const platform::FileHandle& folder) {
    // Pooled handles are let go first, so that none still holds the work file when it is removed.
    releaseDatabaseFiles();
    const QString work = AccessConversion::workFileName();
    // Each name has its own try, so a failure on the work file does not keep the journal from
    // being removed. Errors are dropped because the callers are already returning the outcome that
    // matters.
    for (const QString& name : QStringList{work, work + QStringLiteral("-journal")}) {
        try {
            platform::removeAt(folder, name);
        } catch (const DatabaseError&) {
        }
    }
}

// Removes the report files of an import whose database did not take the database's name.
void removeReport(const platform::FileHandle& folder, const AccessImportReport& report) {
    // Only the file name is taken from each path and resolved against the open folder handle; this
    // works because run() gives the import that same folder for its reports.
    for (const QString& path : {report.reportPath, report.keptPath})
        if (!path.isEmpty())
            platform::removeAt(folder, QFileInfo(path).fileName());
}

} // namespace

// A file that cannot be opened or read gives nullopt just as a file of another kind does, so a
// caller cannot tell the two apart.
std::optional<QString> AccessConversion::accessFormat(const QString& path) {
    try {
        const platform::FileHandle file = platform::openRegular(path);
        return formatOf(platform::readAt(file, 0, kHeaderBytes));
    } catch (const DatabaseError&) {
        return std::nullopt;
    }
}

std::optional<QString> AccessConversion::accessFormatIn(const QString& folder) {
    return accessFormat(QDir(folder).filePath(ConnectionSettings::fileName()));
}

QString AccessConversion::foundText(const QString& folder, const QString& format) {
    // All four values go into one arg() call, which substitutes in a single pass; with chained
    // calls a folder name containing "%2" would itself be filled in.
    return QStringLiteral("The folder \"%1\" holds the earlier program's Access database \"%2\" (%3), not a Brelvane "
                          "database. Its records can be brought over into a new Brelvane database of the same name "
                          "in that folder; the Access file is kept beside it, unchanged, as \"%4\".")
        .arg(shown(folder), ConnectionSettings::fileName(), format, setAsideName());
}

// Starts the reader on the file and looks at its first frame only. An empty result means that the
// password was accepted; any other text is the message to show.
QString AccessConversion::passwordRefusal(const QString& accessPath, const QString& password,
                                          const QString& readerPath) {
    const QString fileName = QFileInfo(accessPath).fileName();
    try {
        AccessReaderProcess reader(readerPath.isEmpty() ? AccessImport::defaultReaderPath() : readerPath, accessPath,
                                   password, {});
        AccessFrame frame;
        reader.next(frame);
        // A header as the first frame shows that the reader got past the password.
        if (quint8(frame.type) == proto::Header)
            return {};
        if (quint8(frame.type) == proto::Failure && frame.texts.value(0) == proto::kFailurePassword)
            return QStringLiteral("The password is not the database password of \"%1\". Nothing was read.")
                .arg(fileName);
        // Any other first frame counts as unreadable. value(1) gives an empty reason when the
        // frame carries fewer texts, where indexing would go out of range.
        return QStringLiteral("\"%1\": this file could not be read (%2).")
            .arg(fileName, QString::fromUtf8(frame.texts.value(1)));
    } catch (const AccessReadError& e) {
        return QStringLiteral("\"%1\": this file could not be read (%2).").arg(fileName, e.reason());
    }
}

AccessConversion::Result AccessConversion::run(const Request& request,
                                               const std::function<void(qint64, qint64)>& progress,
                                               const std::atomic<bool>* cancel) {
    const QString name = ConnectionSettings::fileName();
    // Made absolute once, because the connection, the import, the report folder and the messages
    // all use this path.
    const QString folderPath = QDir(request.folder).absolutePath();
    const QString accessPath = QDir(folderPath).filePath(name);
    platform::FileHandle folder;
    // Held open to the end, so that the file's identity cannot pass to another file while it is read.
    platform::FileHandle access;
    platform::FileIdentity identity;
    unsigned mode = 0;
    try {
        folder = platform::openFolder(folderPath);
        access = platform::openRegularAt(folder, name);
        if (!formatOf(platform::readAt(access, 0, kHeaderBytes)))
            return ended(Outcome::Refused,
                         QStringLiteral("\"%1\" is not the earlier program's Access file; nothing was changed.")
                             .arg(shown(accessPath)));
        const platform::FileFacts facts = platform::facts(access);
        identity = facts.identity;
        // Kept for the new database, which later gets these permissions masked with 0666: 0664
        // stays 0664, while 0755 becomes 0644, without the execute bits.
        mode = facts.mode;
        // Asked before the import so that a long run is not wasted on a name already taken. The
        // rename at the end refuses an existing file again, in case one appears meanwhile.
        if (platform::factsAt(folder, setAsideName()))
            return ended(Outcome::Refused,
                         QStringLiteral("\"%1\" is there already in \"%2\": a file set aside is never replaced. "
                                        "Move it elsewhere first; nothing was changed.")
                             .arg(setAsideName(), shown(folderPath)));
        const QString elsewhere = AccessImport::openElsewhere(accessPath);
        if (!elsewhere.isEmpty())
            return ended(Outcome::Refused, elsewhere);
    } catch (const DatabaseError& e) {
        return ended(Outcome::Refused, e.description());
    }

    // The new database is made under a work name in the folder itself, created here where no file of that name
    // exists (which also keeps a second desktop from converting at the same time) and held open to the end: the
    // engine opens no link at that name, and a file put in its place meanwhile has another identity.
    platform::FileHandle work;
    platform::FileIdentity workIdentity;
    try {
        work = platform::createNewAt(folder, workFileName());
        workIdentity = platform::facts(work).identity;
    } catch (const DatabaseError& e) {
        // The work file is not removed here: when creation failed because the name exists, the
        // file may belong to a conversion running on another desktop.
        return ended(Outcome::Refused,
                     QStringLiteral("The work file \"%1\" could not be made (%2). Another desktop may be bringing "
                                    "the records over now; if none is, remove that file. Nothing was changed.")
                         .arg(workFileName(), e.description()));
    }

    AccessImportReport report;
    try {
        ConnectionSettings settings;
        settings.target = folderPath;
        settings.otherFileName = workFileName();
        settings.password = request.newPassword;
        settings.createIfMissing = true;
        {
            // The inner scope closes and destroys this connection before the import is given the
            // same settings.
            Connection database(settings);
            database.open();
            database.close();
        }
        AccessImportRequest import;
        import.accessPath = accessPath;
        import.password = request.accessPassword;
        import.readerPath = request.readerPath;
        import.reportFolder = folderPath;
        import.dayFirstDates = request.dayFirstDates;
        import.idleLimitMs = request.idleLimitMs;
        import.totalLimitMs = request.totalLimitMs;
        report = AccessImport::run(settings, import, progress, cancel);
        // Only Imported goes on to the checks below; the other outcomes drop the work file and
        // return while the Access file still has its name.
        switch (report.outcome) {
        case AccessImportReport::Outcome::Imported:
            break;
        case AccessImportReport::Outcome::Cancelled:
            removeWorkFile(folder);
            return ended(Outcome::Cancelled, QStringLiteral("Nothing was changed."), report);
        case AccessImportReport::Outcome::Refused:
            removeWorkFile(folder);
            return ended(Outcome::Refused, report.message, report);
        case AccessImportReport::Outcome::Unreadable:
            removeWorkFile(folder);
            return ended(Outcome::Failed, report.message, report);
        }
        // The file read must be the one still under the name, and nobody may have opened it meanwhile.
        const std::optional<platform::FileFacts> now = platform::factsAt(folder, name);
        if (!now || now->identity != identity)
            throw DatabaseError(DatabaseError::Kind::General, 0,
                                QStringLiteral("\"%1\" was replaced while it was read").arg(shown(accessPath)));
        // Asked a second time because the import may take long, and someone may have opened the
        // Access file since the first check.
        const QString elsewhere = AccessImport::openElsewhere(accessPath);
        if (!elsewhere.isEmpty()) {
            removeWorkFile(folder);
            removeReport(folder, report);
            return ended(Outcome::Refused, elsewhere, report);
        }
        // No pooled handle keeps the new database open under the work name once it is renamed.
        releaseDatabaseFiles();
        const std::optional<platform::FileFacts> made = platform::factsAt(folder, workFileName());
        if (!made || made->identity != workIdentity)
            throw DatabaseError(
                DatabaseError::Kind::General, 0,
                QStringLiteral("the work file \"%1\" was replaced while the records were stored").arg(workFileName()));
        // The new database is reached by the office as the Access file was.
        platform::setMode(work, mode & 0666);
    } catch (const DatabaseError& e) {
        // Also reached by the two throws above. If the error came before the import returned, the
        // report is still the default one and names no files to remove.
        removeWorkFile(folder);
        removeReport(folder, report);
        return ended(Outcome::Failed, e.description() + QStringLiteral(". Nothing was changed."), report);
    }

    try {
        // The Access file has to move first, since the second rename does not replace a file that
        // holds the name. Between the two renames no file bears the database's name.
        platform::renameNoReplace(folder, name, folder, setAsideName());
    } catch (const DatabaseError& e) {
        removeWorkFile(folder);
        removeReport(folder, report);
        return ended(Outcome::Failed, e.description() + QStringLiteral(". Nothing was changed."), report);
    }
    try {
        platform::renameNoReplace(folder, workFileName(), folder, name);
    } catch (const DatabaseError& e) {
        // Assumes that the undo below succeeds; the text is replaced by instructions for a rename
        // by hand if it does not.
        QString back = QStringLiteral(" The Access file has its name again.");
        try {
            platform::renameNoReplace(folder, setAsideName(), folder, name);
        } catch (const DatabaseError& undo) {
            back = QStringLiteral(" The Access file could not get its name back (%1): rename \"%2\" to \"%3\" "
                                  "by hand.")
                       .arg(undo.description(), setAsideName(), name);
        }
        // The second rename failed, so the new database is still under its work name and can be
        // removed there, whether or not the undo worked.
        removeWorkFile(folder);
        removeReport(folder, report);
        return ended(Outcome::Failed, e.description() + QLatin1Char('.') + back, report);
    }
    Result result = ended(Outcome::Converted, {}, report);
    // Set only on this path, so the other endings carry no set-aside path from here.
    result.setAsidePath = QDir(folderPath).filePath(setAsideName());
    return result;
}

} // namespace bv::exchange
