/*
 * Runs the engine's checks on a database and turns what they find, or the exception that stopped
 * them, into a CheckReport. The file check opens its own read-only handle, while the server check
 * works through the caller's connection. The quick-find check is a second step that extends a
 * report already made, so it must come after one of the other two.
 */
#include "DatabaseCheck.h"

#include "data/BareFile.h"
#include "data/DatabaseError.h"
#include "data/PgAddress.h"
#include "data/PgCheck.h"

#include <QDir>

#include <memory>

namespace bv {
namespace {

QString faultCount(const QStringList& faults) {
    return faults.size() == 1 ? QStringLiteral("1 fault") : QStringLiteral("%1 faults").arg(faults.size());
}

// For faults found in a database that did open: readable and openable stay true, and only sound is
// false. One fault reads "1 fault", three read "3 faults".
CheckReport damaged(const QString& where, const QStringList& faults) {
    return {false,  true, true, QStringLiteral("%1 is damaged: the checks found %2.").arg(where, faultCount(faults)),
            faults, {}};
}

} // namespace

CheckReport DatabaseCheck::checkFile(const QString& databasePath, const QString& password) {
    const QString where = QStringLiteral("The database file \"%1\"").arg(QDir::toNativeSeparators(databasePath));
    std::unique_ptr<BareFile> file;
    try {
        file = std::make_unique<BareFile>(databasePath, databasePath, password, BareFile::Mode::ReadOnly);
        // Setting a key does not show whether it is right; a wrong password comes out only when a
        // page is first read. Reading the schema here keeps that case apart from the faults of the
        // checks below.
        file->readSchema();
    } catch (const DatabaseError& e) {
        // Only this kind of error clears openable as well. Any other failure leaves it true, as
        // the file was there to open but could not be read.
        if (e.kind() == DatabaseError::Kind::CannotOpen)
            return {false, false, false, e.description(), {e.description()}, {}};
        return {false,
                false,
                true,
                QStringLiteral("%1 cannot be read: it is damaged, or the password is wrong (%2).")
                    .arg(where, e.description()),
                {e.description()},
                {}};
    }
    // A check may also stop at the first page it cannot read: that is a fault found as well.
    const QStringList faults = file->integrityFaults() + file->cipherFaults();
    if (!faults.isEmpty())
        return damaged(where, faults);
    return {true,
            true,
            true,
            QStringLiteral("%1 is sound: the engine's integrity check and the cipher's check of every page found no "
                           "fault.")
                .arg(where),
            {},
            {}};
}

CheckReport DatabaseCheck::checkServer(Connection& connection) {
    const QString where = QStringLiteral("The database %1").arg(PgAddress::display(connection.settings().target));
    try {
        Connection::Scope scope(connection);
        qint64 rows = 0;
        for (const char* table : {"ContactInfo", "LeadInfo", "QuickLead", "DeletedRecords"})
            rows += PgCheck::readEveryRow(connection, QLatin1String(table));
        QString indexes;
        // Without a count the indexes went unchecked. The report is still sound then, and its text
        // says what was left out.
        if (const std::optional<int> checked = PgCheck::checkIndexes(connection)) {
            indexes = QStringLiteral("amcheck found each of the %1 indexes of the tables in order and holding every "
                                     "row, and ")
                          .arg(*checked);
        } else {
            indexes = QStringLiteral("the indexes were not checked, because the server's amcheck extension is not "
                                     "installed in this database and could not be (its administrator can install it "
                                     "with CREATE EXTENSION amcheck); ");
        }
        return {true,
                true,
                true,
                QStringLiteral("%1 passed the check: %2all %3 rows of the program's tables were read without an "
                               "error. The server keeps its own files; their backups are the server's business.")
                    .arg(where, indexes)
                    .arg(rows),
                {},
                {}};
    } catch (const DatabaseError& e) {
        return damaged(where, {e.description()});
    }
}

void DatabaseCheck::addFindIndexCheck(CheckReport& report, Connection& connection, const FindIndexCheck& check) {
    // An unsound report is left as it is, since the closing sentence added below says that the
    // records are sound.
    if (!report.sound)
        return;
    try {
        Connection::Scope open(connection);
        report.findIndexFaults = check(connection);
    } catch (const DatabaseError& e) {
        // A check that fails counts as one more fault of the index. It leaves sound unchanged,
        // because the index holds no records of its own.
        report.findIndexFaults << e.description();
    }
    if (report.findIndexFaults.isEmpty())
        return;
    report.text += QStringLiteral("\n\nThe quick-find index is out of step with the records (%1), so Find may miss "
                                  "records. The records themselves are sound.")
                       .arg(faultCount(report.findIndexFaults));
}

} // namespace bv
