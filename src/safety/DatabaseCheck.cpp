#include "DatabaseCheck.h"

#include "data/BareFile.h"
#include "data/PgAddress.h"

#include "data/DatabaseError.h"
#include "data/PgEngine.h"
#include "find/FindIndex.h"

#include <QDir>

#include <memory>

namespace bv {
namespace {

QString faultCount(const QStringList& faults) {
    return faults.size() == 1 ? QStringLiteral("1 fault") : QStringLiteral("%1 faults").arg(faults.size());
}

CheckReport damaged(const QString& where, const QStringList& faults) {
    return {false,  true, true, QStringLiteral("%1 is damaged: the checks found %2.").arg(where, faultCount(faults)),
            faults, {}};
}

QStringList column(Connection& connection, const QString& sql) {
    QStringList values;
    for (Result r = connection.query(Statement(sql)); !r.eof(); r.moveNext())
        values << r.value(0);
    return values;
}

bool serverHasAmcheck(Connection& connection) {
    if (column(connection, QStringLiteral("SELECT count(*) FROM pg_extension WHERE extname = 'amcheck'")).value(0) !=
        QLatin1String("0"))
        return true;
    try {
        connection.execute(Statement("CREATE EXTENSION IF NOT EXISTS amcheck"));
        return true;
    } catch (const DatabaseError&) {
        return false; // the server user may not install extensions
    }
}

} // namespace

CheckReport DatabaseCheck::checkFile(const QString& databasePath, const QString& password) {
    const QString where = QStringLiteral("The database file \"%1\"").arg(QDir::toNativeSeparators(databasePath));
    std::unique_ptr<BareFile> file;
    try {
        file = std::make_unique<BareFile>(databasePath, databasePath, password, BareFile::Mode::ReadOnly);
        file->column("SELECT count(*) FROM sqlite_master");
    } catch (const DatabaseError& e) {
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
    QStringList faults;
    try {
        for (const QString& line : file->column("PRAGMA integrity_check"))
            if (line != QLatin1String("ok"))
                faults << line;
    } catch (const DatabaseError& e) {
        faults << e.description();
    }
    try {
        faults << file->column("PRAGMA cipher_integrity_check");
    } catch (const DatabaseError& e) {
        faults << e.description();
    }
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
        const bool amcheck = serverHasAmcheck(connection);
        qint64 rows = 0;
        for (const char* table : {"ContactInfo", "LeadInfo", "QuickLead", "DeletedRecords"})
            rows += column(connection, QStringLiteral("SELECT count(*) FROM (SELECT length(t::text) FROM \"%1\" t) "
                                                      "AS every_row")
                                           .arg(QLatin1String(table)))
                        .value(0)
                        .toLongLong();
        QString indexes;
        if (amcheck) {
            const QStringList checked = column(
                connection,
                QStringLiteral("SELECT c.relname, bt_index_check(c.oid, true) FROM pg_index i JOIN pg_class c ON c.oid "
                               "= i.indexrelid "
                               "JOIN pg_am a ON a.oid = c.relam WHERE a.amname = 'btree' AND i.indrelid IN "
                               "('\"ContactInfo\"'::regclass, '\"LeadInfo\"'::regclass, '\"QuickLead\"'::regclass, "
                               "'\"DeletedRecords\"'::regclass)"));
            indexes = QStringLiteral("amcheck found each of the %1 indexes of the tables in order and holding every "
                                     "row, and ")
                          .arg(checked.size());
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

void DatabaseCheck::addFindIndexCheck(CheckReport& report, Connection& connection) {
    if (!report.sound)
        return;
    try {
        Connection::Scope open(connection);
        report.findIndexFaults = FindIndex::check(connection);
    } catch (const DatabaseError& e) {
        report.findIndexFaults << e.description();
    }
    if (report.findIndexFaults.isEmpty())
        return;
    report.text += QStringLiteral("\n\nThe quick-find index is out of step with the records (%1), so Find may miss "
                                  "records. The records themselves are sound.")
                       .arg(faultCount(report.findIndexFaults));
}

} // namespace bv
