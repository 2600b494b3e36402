#include "AdminTool.h"

#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/DatabaseFiles.h"
#include "data/FileRewrite.h"
#include "data/FormatMigration.h"
#include "data/PgAddress.h"
#include "exchange/AccessImport.h"
#include "exchange/Writers.h"
#include "find/FindIndex.h"
#include "safety/Backups.h"
#include "safety/DatabaseCheck.h"
#include "settings/DatabasePassword.h"
#include "settings/ServerPassword.h"
#include "settings/Session.h"
#include "settings/SettingsStore.h"

#include <QFileInfo>
#include <QTextStream>

namespace bv {
namespace {

constexpr int kDone = 0;
constexpr int kFaultsFound = 1;
constexpr int kFailed = 2;

struct Command {
    QString name;
    QString database; // --database: a file, or the folder that holds it
    QStringList rest;
};

Command parse(const QStringList& arguments) {
    Command c;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--database") && i + 1 < arguments.size())
            c.database = arguments.at(++i);
        else if (a.startsWith(QLatin1String("--database=")))
            c.database = a.mid(11);
        else if (c.name.isEmpty())
            c.name = a;
        else
            c.rest << a;
    }
    return c;
}

// The database file: the one named on the command line, or the one the program itself uses.
QString databaseFile(const Command& c) {
    if (!c.database.isEmpty()) {
        const QFileInfo info(c.database);
        return info.isDir() ? QFileInfo(info.absoluteFilePath() + QLatin1Char('/') + ConnectionSettings::fileName())
                                  .absoluteFilePath()
                            : info.absoluteFilePath();
    }
    Session& session = Session::instance();
    session.databaseFolder = SettingsStore::instance().option(QStringLiteral("DBPath"));
    return QFileInfo(session.connectionSettings().databasePath()).absoluteFilePath();
}

// The current password: the keychain, then the settings, then asked for.
QString currentPassword(AdminTool::Io& io) {
    QString password = DatabasePassword::read();
    if (password.isEmpty())
        password = io.askSecret(QStringLiteral("Database password: "));
    return password;
}

ConnectionSettings settingsFor(const QString& file, const QString& password) {
    ConnectionSettings s;
    s.target = QFileInfo(file).absolutePath();
    if (QFileInfo(file).fileName() != ConnectionSettings::fileName())
        s.otherFileName = QFileInfo(file).fileName();
    s.password = password;
    return s;
}

// The database named on the command line, or the program's own, where it is on a server: its address, with the
// server's password from the keychain where the address and ~/.pgpass give none. Empty target otherwise.
ConnectionSettings serverNamed(const Command& c) {
    ConnectionSettings named;
    named.target = c.database.isEmpty() ? SettingsStore::instance().option(QStringLiteral("DBPath")) : c.database;
    if (!named.isServer())
        return {};
    named.serverPassword = ServerPassword::read(named.target);
    return named;
}

int check(const QString& file, AdminTool::Io& io) {
    const QString password = currentPassword(io);
    CheckReport report = DatabaseCheck::checkFile(file, password);
    if (!report.readable) {
        io.err << report.text << '\n';
        return kFailed;
    }
    // The program's own database file also has its quick-find index checked.
    if (report.sound && QFileInfo(file).fileName() == ConnectionSettings::fileName()) {
        Connection connection(settingsFor(file, password));
        DatabaseCheck::addFindIndexCheck(report, connection, FindIndex::check);
    }
    if (report.sound && report.findIndexFaults.isEmpty()) {
        io.out << "ok: " << file << " passes the integrity check and the cipher integrity check\n";
        return kDone;
    }
    io.out << "FAULTS in " << file << ":\n";
    for (const QString& line : report.faults)
        io.out << "  " << line << '\n';
    for (const QString& line : report.findIndexFaults)
        io.out << "  quick-find index: " << line << '\n';
    return kFaultsFound;
}

// The connection settings of the database file, or of the server database.
ConnectionSettings backupSettings(const QString& file, const ConnectionSettings& server, AdminTool::Io& io) {
    return server.isServer() ? server : settingsFor(file, currentPassword(io));
}

int backup(const ConnectionSettings& settings, AdminTool::Io& io) {
    const BackupInfo made = Backups::take(settings);
    io.out << "Backup written and verified: " << made.path << " (" << Backups::describe(made) << ")\n";
    return kDone;
}

int listBackups(const ConnectionSettings& settings, AdminTool::Io& io) {
    const QList<BackupInfo> backups = Backups::list(settings);
    if (backups.isEmpty())
        io.out << "No backups in " << Backups::folderOf(settings) << '\n';
    for (const BackupInfo& b : backups) {
        io.out << b.path << '\t' << b.taken.toString(Qt::ISODate) << '\t';
        if (b.good)
            io.out << b.customers << " customers\t" << b.notes << " notes\t" << b.leads << " leads\tgood\n";
        else
            io.out << "damaged: " << QString(b.problem).replace(QLatin1Char('\n'), QLatin1String("; ")) << '\n';
    }
    return kDone;
}

// The backup named on the command line: a path, or the name of a file in the folder of backups.
QString backupNamed(const ConnectionSettings& settings, const QString& name) {
    const QFileInfo given(name);
    if (given.exists())
        return given.absoluteFilePath();
    return QFileInfo(Backups::folderOf(settings) + QLatin1Char('/') + name).absoluteFilePath();
}

int restore(const QString& file, const ConnectionSettings& server, const QStringList& rest, AdminTool::Io& io) {
    QStringList names = rest;
    const bool confirmed = names.removeAll(QStringLiteral("--yes")) > 0;
    if (names.size() != 1) {
        io.err << "restore takes one backup (see list-backups) and --yes\n";
        return kFailed;
    }
    const ConnectionSettings settings = backupSettings(file, server, io);
    const QString chosen = backupNamed(settings, names.first());
    const BackupInfo backup = Backups::verify(chosen, settings);
    if (!backup.good) {
        io.err << "The backup " << chosen << " cannot be restored: " << backup.problem << '\n';
        return kFailed;
    }
    if (!confirmed) {
        io.err << "This replaces every record of " << (settings.isServer() ? PgAddress::display(settings.target) : file)
               << " by those of the backup of " << Backups::describe(backup) << ". Add --yes to restore it.\n";
        return kFailed;
    }
    const Backups::RestoreOutcome outcome = Backups::restore(settings, chosen);
    (outcome.restored ? io.out : io.err) << outcome.message << '\n';
    return outcome.restored ? kDone : kFailed;
}

int sql(const QString& file, const QStringList& rest, AdminTool::Io& io) {
    QStringList arguments = rest;
    // --raw: every value as stored, for psql's \copy, which would keep the quote that guards a cell.
    const exchange::CsvCells cells =
        arguments.removeAll(QStringLiteral("--raw")) > 0 ? exchange::CsvCells::AsTheyAre : exchange::CsvCells::Guarded;
    if (arguments.size() != 1) {
        io.err << "sql takes one query, in quotes\n";
        return kFailed;
    }
    ConnectionSettings settings = settingsFor(file, currentPassword(io));
    settings.readOnly = true;
    Connection connection(settings);
    Connection::Scope scope(connection);
    Result r = connection.query(Statement(arguments.first()));
    QStringList fields;
    for (int i = 0; i < r.fieldCount(); ++i)
        fields << r.fieldName(i);
    io.out << exchange::csvRecord(fields, QLatin1Char(','), cells);
    // A NULL is written as nothing and an empty text as "", as psql's \copy reads them: a move to a server
    // keeps the two apart, as the file does.
    for (; !r.eof(); r.moveNext()) {
        QString line;
        for (int i = 0; i < r.fieldCount(); ++i) {
            if (i > 0)
                line += QLatin1Char(',');
            if (r.isNull(i))
                continue;
            const QString value = QString::fromUtf8(r.raw(i).data(), qsizetype(r.raw(i).size()));
            line += value.isEmpty() ? QStringLiteral("\"\"") : exchange::csvCell(value, QLatin1Char(','), cells);
        }
        io.out << line << "\r\n";
    }
    return kDone;
}

int migrate(const QString& file, AdminTool::Io& io) {
    const QString password = currentPassword(io);
    releaseDatabaseFiles();
    QStringList renamed;
    if (FormatMigration::upgrade(file, password, &renamed) == FormatMigration::Outcome::NotEarlierFormat) {
        // Either it is of the current format already, or the password is wrong: opening tells which.
        Connection connection(settingsFor(file, password));
        Connection::Scope scope(connection);
        io.out << file << " is of the current format already; nothing was changed\n";
        return kDone;
    }
    io.out << file << " was upgraded; the file as it was is kept beside it with the ending \""
           << FormatMigration::backupSuffix() << "\"\n";
    // Customers that the program's index takes for one, told apart by their last names.
    for (const QString& line : std::as_const(renamed))
        io.out << line << '\n';
    return kDone;
}

// Stores the new password where the old one came from, so that this desktop goes on opening the file.
QString storeNewPassword(const QString& current, const QString& next) {
    SettingsStore& store = SettingsStore::instance();
    if (!store.option(QStringLiteral("DBPassword")).isEmpty() && store.databasePassword() == current) {
        store.setOption(QStringLiteral("DBPassword"), next);
        store.sync();
        return QStringLiteral("The new password replaced the old one in the DBPassword setting of this desktop.");
    }
    if (DatabasePassword::read() == current && DatabasePassword::storeInKeychain(next))
        return QStringLiteral("The new password replaced the old one in this desktop's keychain.");
    return QStringLiteral("Store the new password on this desktop (keychain entry DBPassword of service Brelvane, "
                          "or the DBPassword setting).");
}

int rekey(const QString& file, AdminTool::Io& io) {
    const QString current = currentPassword(io);
    {
        Connection connection(settingsFor(file, current)); // proves the current password first
        Connection::Scope scope(connection);
    }
    const QString next = io.askSecret(QStringLiteral("New password: "));
    if (next.isEmpty()) {
        io.err << "The new password is empty; nothing was changed.\n";
        return kFailed;
    }
    if (io.askSecret(QStringLiteral("Repeat the new password: ")) != next) {
        io.err << "The two entries differ; nothing was changed.\n";
        return kFailed;
    }
    releaseDatabaseFiles();
    FileRewrite::rewrite(file, FileRewrite::keyedWith(file, current), next,
                         FileRewrite::freeNameBeside(file, QStringLiteral(".before-rekey")), false);
    io.out << "The password of " << file << " was changed. " << storeNewPassword(current, next) << '\n'
           << "Every other desktop that uses this file needs the new password too.\n";
    return kDone;
}

// Brings the records of the earlier program's Access file over into the database, keeping their IDs. The Access
// file's password is asked for; an empty answer takes the DBPassword setting, which the earlier program read.
int importAccess(const QString& file, const QStringList& rest, AdminTool::Io& io) {
    if (rest.size() != 1) {
        io.err << "import-access takes the Access file\n";
        return kFailed;
    }
    exchange::AccessImportRequest request;
    request.accessPath = rest.first();
    if (const QString elsewhere = exchange::AccessImport::openElsewhere(request.accessPath); !elsewhere.isEmpty()) {
        io.err << elsewhere << '\n';
        return kFailed;
    }
    const ConnectionSettings settings = settingsFor(file, currentPassword(io));
    request.password = io.askSecret(QStringLiteral("Database password of the Access file (Enter: DBPassword): "));
    if (request.password.isEmpty())
        request.password = SettingsStore::instance().option(QStringLiteral("DBPassword"));
    const exchange::AccessImportReport report = exchange::AccessImport::run(settings, request);
    if (report.outcome != exchange::AccessImportReport::Outcome::Imported) {
        io.err << report.message << '\n';
        return kFailed;
    }
    io.out << report.text();
    if (!report.message.isEmpty())
        io.err << report.message << '\n';
    else
        io.out << "The report is in " << report.reportPath << " (readable by its owner only).\n";
    return kDone;
}

} // namespace

QString AdminTool::usage() {
    return QStringLiteral("Usage: brelvane-admin COMMAND [--database FILE-OR-FOLDER]\n"
                          "  check          run the integrity check and the cipher integrity check\n"
                          "  sql [--raw] \"QUERY\"\n"
                          "                 run one query that only reads and print its rows as CSV; a cell that a\n"
                          "                 spreadsheet would run as a formula begins with ', except with --raw\n"
                          "                 (every value as stored, for psql's \\copy)\n"
                          "  rekey          change the database password (asks for the new one)\n"
                          "  migrate        upgrade a file written by an earlier version\n"
                          "  backup         make a backup now, in the folder Backups beside the database (on a\n"
                          "                 PostgreSQL server: a pg_dump copy in this user's own folder of backups)\n"
                          "  list-backups   list the backups with their date and their numbers of records\n"
                          "  restore BACKUP --yes\n"
                          "                 replace the records by those of a backup (the file as it was is\n"
                          "                 kept among the backups first; refused while another desktop holds it)\n"
                          "  import-access ACCESS-FILE\n"
                          "                 bring the records of the earlier program's Access file over, keeping\n"
                          "                 their IDs (asks for its password; refused while it is open elsewhere)\n"
                          "Without --database the tool uses the database of the program's settings (DBPath).\n"
                          "The password comes from the keychain, the DBPassword setting, or a prompt.\n");
}

int AdminTool::run(const QStringList& arguments, Io& io) {
    const Command c = parse(arguments);
    if (c.name.isEmpty() || c.name == QLatin1String("help") || c.name == QLatin1String("--help")) {
        io.out << usage();
        return c.name.isEmpty() ? kFailed : kDone;
    }
    // On a server, the backups are made, listed and restored with pg_dump and pg_restore; the file's other
    // commands have the server's own tools.
    const ConnectionSettings server = serverNamed(c);
    const bool backupCommand = c.name == QLatin1String("backup") || c.name == QLatin1String("list-backups") ||
                               c.name == QLatin1String("restore");
    if (server.isServer() && !backupCommand) {
        io.err << "The database is on a PostgreSQL server; use the server's own tools (psql, amcheck) there.\n";
        return kFailed;
    }
    const QString file = server.isServer() ? QString() : databaseFile(c);
    try {
        if (c.name == QLatin1String("check"))
            return check(file, io);
        if (c.name == QLatin1String("sql"))
            return sql(file, c.rest, io);
        if (c.name == QLatin1String("rekey"))
            return rekey(file, io);
        if (c.name == QLatin1String("migrate"))
            return migrate(file, io);
        if (c.name == QLatin1String("backup"))
            return backup(backupSettings(file, server, io), io);
        if (c.name == QLatin1String("list-backups"))
            return listBackups(backupSettings(file, server, io), io);
        if (c.name == QLatin1String("restore"))
            return restore(file, server, c.rest, io);
        if (c.name == QLatin1String("import-access"))
            return importAccess(file, c.rest, io);
    } catch (const DatabaseError& e) {
        io.err << e.description() << '\n';
        return kFailed;
    }
    io.err << "Unknown command \"" << c.name << "\".\n" << usage();
    return kFailed;
}

} // namespace bv
