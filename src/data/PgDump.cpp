#include "PgDump.h"

#include "DatabaseError.h"
#include "PgAddress.h"
#include "PgEngine.h"
#include "PgSession.h"
#include "Statement.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <libpq-fe.h>

#include <fcntl.h>
#include <unistd.h>

#include <map>

namespace bv::PgDump {
namespace {

using Kind = DatabaseError::Kind;

// The program's tables whose rows a check counts: customers, notes, leads.
constexpr const char* kCustomers = "ContactInfo";
constexpr const char* kNotes = "LeadInfo";
constexpr const char* kLeads = "QuickLead";

// The advisory lock that a desktop holds while it takes the day's backup of the database.
constexpr int kDailyLock = 4711210;

QMutex testingMutex;
std::function<void(const ToolStart&)> startObserver;
QString toolRootForTesting;

QString toolRoot() {
    const QMutexLocker lock(&testingMutex);
    return toolRootForTesting.isEmpty() ? QStringLiteral("/usr/lib/postgresql") : toolRootForTesting;
}

void observeStart(const ToolStart& start) {
    std::function<void(const ToolStart&)> observer;
    {
        const QMutexLocker lock(&testingMutex);
        observer = startObserver;
    }
    if (observer)
        observer(start);
}

struct ConnDeleter {
    void operator()(PGconn* conn) const { PQfinish(conn); }
};
using ConnPtr = std::unique_ptr<PGconn, ConnDeleter>;

// A value of a libpq connection string: quoted, with its quotes and backslashes escaped.
QString quotedValue(const QString& value) {
    QString escaped = value;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// A name or a text written into a statement, quoted by libpq for the connection's server.
QString quotedBy(PGconn* conn, const QString& text, char* (*escape)(PGconn*, const char*, size_t)) {
    const QByteArray utf8 = text.toUtf8();
    char* quoted = escape(conn, utf8.constData(), size_t(utf8.size()));
    const QString result = QString::fromUtf8(quoted);
    PQfreemem(quoted);
    return result;
}

QString identifier(PGconn* conn, const QString& name) {
    return quotedBy(conn, name, PQescapeIdentifier);
}

QString literal(PGconn* conn, const QString& text) {
    return quotedBy(conn, text, PQescapeLiteral);
}

QString firstValue(PGconn* conn, const QString& sql) {
    const pg::ResultPtr r = pg::run(conn, sql);
    return PQntuples(r.get()) > 0 ? QString::fromUtf8(PQgetvalue(r.get(), 0, 0)) : QString();
}

// The server as the engine reaches it: one connection of its own, and what the tools need to reach the same
// database as the same user with the same TLS mode.
struct Server {
    ConnectionSettings settings;
    ConnPtr conn;
    // The connection's parameters in effect (host, port, user, dbname, sslmode, sslrootcert, ...), without any
    // password: given to the tools behind --dbname=.
    std::map<QString, QString> parameters;
    QString password; // as libpq sent it (the address, ~/.pgpass or the keychain); empty where none was asked
    int major = 0;
    QString database;
    QString user;

    explicit Server(const ConnectionSettings& s)
        : settings(s)
        , conn(pg::connectToServer(s)) {
        // Parameters that the tools set for themselves, or that name a secret or a file of this process.
        static const QStringList skipped{QStringLiteral("password"),
                                         QStringLiteral("passfile"),
                                         QStringLiteral("sslpassword"),
                                         QStringLiteral("application_name"),
                                         QStringLiteral("fallback_application_name"),
                                         QStringLiteral("client_encoding"),
                                         QStringLiteral("service"),
                                         QStringLiteral("replication")};
        if (PQconninfoOption* options = PQconninfo(conn.get())) {
            for (PQconninfoOption* o = options; o->keyword; ++o) {
                const QString key = QString::fromUtf8(o->keyword);
                if (o->val && *o->val && !skipped.contains(key))
                    parameters[key] = QString::fromUtf8(o->val);
            }
            PQconninfoFree(options);
        }
        if (const char* sent = PQpass(conn.get()))
            password = QString::fromUtf8(sent);
        major = PQserverVersion(conn.get()) / 10000;
        database = QString::fromUtf8(PQdb(conn.get()));
        user = QString::fromUtf8(PQuser(conn.get()));
    }

    // The connection string of the database (or of another database of the same server), with extra server
    // options ("-c lock_timeout=10000").
    QString connectionString(const QString& otherDatabase = {}, const QString& extraOptions = {}) const {
        std::map<QString, QString> p = parameters;
        if (!otherDatabase.isEmpty())
            p[QStringLiteral("dbname")] = otherDatabase;
        if (!extraOptions.isEmpty()) {
            QString& options = p[QStringLiteral("options")];
            options = options.isEmpty() ? extraOptions : options + QLatin1Char(' ') + extraOptions;
        }
        QStringList pairs;
        for (const auto& [key, value] : p)
            pairs << key + QLatin1Char('=') + quotedValue(value);
        return pairs.join(QLatin1Char(' '));
    }

    QString shown() const { return PgAddress::display(settings.target); }

    // The text with every password it could hold taken out.
    QString withoutSecrets(QString text) const {
        if (!password.isEmpty())
            text.replace(password, QLatin1String("****"));
        return PgAddress::withoutSecrets(text, settings.target);
    }

    bool mayCreateDatabases() const {
        return firstValue(conn.get(), QStringLiteral("SELECT rolcreatedb OR rolsuper FROM pg_catalog.pg_roles WHERE "
                                                     "rolname = current_user")) == QLatin1String("t");
    }
};

// The tools' folder: that of the server's major version, else the nearest newer one (a newer pg_dump reads an
// older server); an older one cannot dump a newer server.
QString toolFolder(const Server& server) {
    const QDir root(toolRoot());
    int chosen = 0;
    int newestOlder = 0;
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        const int major = name.toInt(&isNumber);
        if (!isNumber || !QFileInfo(root.filePath(name + QStringLiteral("/bin/pg_dump"))).isExecutable() ||
            !QFileInfo(root.filePath(name + QStringLiteral("/bin/pg_restore"))).isExecutable())
            continue;
        if (major >= server.major && (chosen == 0 || major < chosen))
            chosen = major;
        else if (major < server.major)
            newestOlder = std::max(newestOlder, major);
    }
    if (chosen > 0)
        return root.filePath(QString::number(chosen) + QStringLiteral("/bin"));
    if (newestOlder > 0)
        throw DatabaseError(
            Kind::General, 0,
            QStringLiteral("pg_dump and pg_restore of PostgreSQL %1 are installed, but the server %2 runs PostgreSQL "
                           "%3, and the tools of an older version cannot copy a newer server. Install the tools of "
                           "version %3 (Debian: apt install postgresql-client-%3).")
                .arg(newestOlder)
                .arg(server.shown())
                .arg(server.major));
    throw DatabaseError(Kind::General, 0,
                        QStringLiteral("pg_dump and pg_restore of PostgreSQL %1 are not installed (looked for them in "
                                       "\"%2\"). Install them (Debian: apt install postgresql-client) and try again.")
                            .arg(server.major)
                            .arg(QDir::toNativeSeparators(root.path())));
}

// The tools' folder for a piece of work: where the tools are missing or too old, the work's failure says why.
QString toolFolder(const Server& server, const QString& action) {
    try {
        return toolFolder(server);
    } catch (const DatabaseError& e) {
        throw DatabaseError(e.kind(), 0, action + QStringLiteral(": ") + e.description());
    }
}

// A folder of the run's own (owner-only, made by mkdtemp) with the password file in it; both are removed at
// the end of the run.
class RunFolder {
public:
    explicit RunFolder(const QString& password)
        : m_folder(QDir::tempPath() + QStringLiteral("/brelvane-pgdump-XXXXXX")) {
        if (!m_folder.isValid())
            throw DatabaseError(Kind::CannotOpen, 0,
                                QStringLiteral("A private temporary folder for pg_dump could not be made in \"%1\": %2")
                                    .arg(QDir::toNativeSeparators(QDir::tempPath()), m_folder.errorString()));
        QFile::setPermissions(m_folder.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Every host, port, database and user: the file serves this one run, on the connection it names.
        QString escaped = password;
        escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char(':'), QLatin1String("\\:"));
        write(passwordFile(), (QStringLiteral("*:*:*:*:") + escaped + QLatin1Char('\n')).toUtf8());
    }
    QString passwordFile() const { return m_folder.filePath(QStringLiteral("pgpass")); }
    QString filePath(const QString& name) const { return m_folder.filePath(name); }

    // A new file of the folder, owner-only from its creation.
    void write(const QString& path, const QByteArray& bytes) const {
        const platform::FileHandle file = platform::createNew(path);
        platform::writeAll(file, bytes.constData(), bytes.size(), 0);
    }

private:
    QTemporaryDir m_folder;
};

struct ToolRun {
    int exitCode = -1;
    bool ended = false; // ran to its end (not killed, not unstartable)
    QString errors;     // what it wrote on standard error
};

// Runs one of the tools with an argument list (no shell) and an environment of only what it needs. `input` and
// `output`, where given, become the tool's standard input and output (from their start); `lines`, where given,
// receives each line of its standard output instead.
ToolRun runTool(const Server& server, const RunFolder& run, const QString& program, const QStringList& arguments,
                const platform::FileHandle* input, const platform::FileHandle* output,
                const std::function<void(const QByteArray&)>& lines = {}) {
    QProcess process;
    QStringList environment{QStringLiteral("PGPASSFILE=") + run.passwordFile(), QStringLiteral("LC_ALL=C.UTF-8"),
                            QStringLiteral("LANG=C.UTF-8"), QStringLiteral("PGCONNECT_TIMEOUT=10")};
    // libpq looks for the user's TLS certificates (~/.postgresql) where the address names none.
    if (const QString home = qEnvironmentVariable("HOME"); !home.isEmpty())
        environment << QStringLiteral("HOME=") + home;
    process.setEnvironment(environment);
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    if (output)
        process.setStandardOutputFile(QProcess::nullDevice());
    const int in = input ? input->get() : -1;
    const int out = output ? output->get() : -1;
    // In the child, before the tool starts: the dump's descriptors take the places of its standard input and
    // output, the input read from its start.
    process.setChildProcessModifier([in, out] {
        if (in >= 0) {
            ::dup2(in, STDIN_FILENO);
            ::lseek(STDIN_FILENO, 0, SEEK_SET);
        }
        if (out >= 0)
            ::dup2(out, STDOUT_FILENO);
    });
    process.start();
    if (!process.waitForStarted(-1))
        throw DatabaseError(Kind::General, 0,
                            QStringLiteral("\"%1\" could not be started: %2")
                                .arg(QDir::toNativeSeparators(program), process.errorString()));
    observeStart({program, arguments, environment, process.processId(), run.passwordFile()});
    QByteArray pending;
    const auto takeLines = [&] {
        pending += process.readAllStandardOutput();
        qsizetype start = 0;
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n', start)) {
            lines(pending.mid(start, end - start));
            start = end + 1;
        }
        pending.remove(0, start);
    };
    if (lines) {
        while (process.waitForReadyRead(-1))
            takeLines();
    }
    process.waitForFinished(-1);
    ToolRun result;
    if (lines) {
        takeLines();
        if (!pending.isEmpty())
            lines(pending);
    }
    result.ended = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.errors = server.withoutSecrets(QString::fromUtf8(process.readAllStandardError()).trimmed());
    return result;
}

// The tool's own words, shortened to its first lines, as they end a message.
QString toolWords(const QString& errors) {
    QStringList lines = errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() > 4)
        lines = lines.mid(0, 4) << QStringLiteral("...");
    return lines.join(QStringLiteral("; "));
}

// What a tool's failure means, in plain words: `action` says what was being done ("The backup of the database
// on the server X could not be made").
[[noreturn]] void failWith(const Server& server, const QString& action, const ToolRun& run) {
    const QString& e = run.errors;
    const QString words = toolWords(e);
    const auto has = [&e](const char* text) { return e.contains(QLatin1String(text), Qt::CaseInsensitive); };
    Kind kind = Kind::General;
    QString cause;
    if (!run.ended) {
        cause = QStringLiteral("the tool was stopped before it ended");
    } else if (has("permission denied") || has("must be owner") || has("must be superuser")) {
        kind = Kind::AccessRefused;
        cause = QStringLiteral("the server's user \"%1\" lacks a right that this needs: a backup reads every table, "
                               "sequence and function of the database, and a restore replaces them. Ask the server's "
                               "administrator to grant the user those rights (or to make it the owner of the "
                               "database's tables), or use a server user that has them. The server said: %2")
                    .arg(server.user, words);
    } else if (has("lock timeout") || has("could not obtain lock") || has("deadlock detected")) {
        kind = Kind::Busy;
        cause = QStringLiteral("another desktop is using the database right now, and nothing was changed. Try again "
                               "when the other desktops are idle. (%1)")
                    .arg(words);
    } else if (has("password authentication failed") || has("no password supplied")) {
        kind = Kind::AccessRefused;
        cause = QStringLiteral("the server refused the user name or the password (%1)").arg(words);
    } else if (has("server does not support SSL")) {
        kind = Kind::CannotOpen;
        cause = QStringLiteral("the server does not offer an encrypted connection (TLS), so nothing was sent to it");
    } else if (has("could not connect") || has("connection to server") || has("could not translate host name") ||
               has("timeout expired")) {
        kind = Kind::CannotOpen;
        cause = QStringLiteral("the server could not be reached (%1)").arg(words);
    } else if (has("server version mismatch")) {
        cause = QStringLiteral("the installed pg_dump is older than the server (%1); install the tools of the "
                               "server's version")
                    .arg(words);
    } else if (has("input file") || has("magic string") || has("end of file") || has("uncompress") || has("corrupt") ||
               has("unsupported version") || has("block id") || has("not a valid archive") || has("unexpected")) {
        kind = Kind::NotADatabase;
        cause = QStringLiteral("the file is not a whole dump of the database (%1)").arg(words);
    } else {
        cause = words.isEmpty() ? QStringLiteral("the tool ended with code %1").arg(run.exitCode) : words;
    }
    throw DatabaseError(kind, 0, action + QStringLiteral(": ") + cause);
}

QString tool(const QString& folder, const char* name) {
    return folder + QLatin1Char('/') + QLatin1String(name);
}

// One entry of pg_restore's table of contents ("215; 1259 16390 TABLE public ContactInfo owner").
struct TocEntry {
    QString line;
    QString type;
    QString name;
};

struct Toc {
    QString database; // the database the dump was taken of
    QList<TocEntry> entries;
    bool holdsData(const char* table) const {
        return std::any_of(entries.begin(), entries.end(), [table](const TocEntry& e) {
            return e.type == QLatin1String("TABLE DATA") && e.name == QLatin1String(table);
        });
    }
};

Toc readToc(const Server& server, const RunFolder& run, const QString& folder, const platform::FileHandle& input,
            const QString& action) {
    static const QRegularExpression entry(
        QStringLiteral("^\\d+; \\d+ \\d+ (TABLE DATA|SEQUENCE SET|COMMENT|[A-Z]+(?: [A-Z]+)?) (\\S+) (.*?)\\s*$"));
    static const QRegularExpression dbname(QStringLiteral("^;\\s+dbname:\\s+(.*?)\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    Toc toc;
    const ToolRun listed =
        runTool(server, run, tool(folder, "pg_restore"), {QStringLiteral("--list")}, &input, nullptr,
                [&toc](const QByteArray& raw) {
                    const QString line = QString::fromUtf8(raw);
                    if (const auto m = dbname.match(line); m.hasMatch()) {
                        toc.database = m.captured(1);
                    } else if (const auto e = entry.match(line); e.hasMatch()) {
                        // The name is followed by the owner, apart from an extension's entries, which name none.
                        QString name = e.captured(3);
                        if (e.captured(1) != QLatin1String("EXTENSION"))
                            name = name.section(QLatin1Char(' '), 0, -2);
                        toc.entries << TocEntry{line, e.captured(1), name.isEmpty() ? e.captured(3) : name};
                    }
                });
    if (!listed.ended || listed.exitCode != 0)
        failWith(server, action, listed);
    return toc;
}

// The list of what pg_restore restores: everything but the extensions (which belong to the server's
// administrator; the database keeps its own).
QString restoreList(const RunFolder& run, const Toc& toc) {
    QByteArray list;
    for (const TocEntry& e : toc.entries) {
        const bool extension = e.type == QLatin1String("EXTENSION") ||
                               (e.type == QLatin1String("COMMENT") && e.line.contains(QLatin1String(" EXTENSION ")));
        list += (extension ? ";" : "") + e.line.toUtf8() + '\n';
    }
    const QString path = run.filePath(QStringLiteral("restore.list"));
    run.write(path, list);
    return path;
}

QStringList extensionsOf(const Toc& toc) {
    QStringList names;
    for (const TocEntry& e : toc.entries)
        if (e.type == QLatin1String("EXTENSION"))
            names << e.name;
    return names;
}

QString problemOf(const DatabaseError& e) {
    return e.description();
}

Counts countRows(PGconn* conn) {
    const pg::ResultPtr r =
        pg::run(conn, QStringLiteral("SELECT (SELECT count(*) FROM \"%1\"), (SELECT count(*) FROM \"%2\"), "
                                     "(SELECT count(*) FROM \"%3\")")
                          .arg(QLatin1String(kCustomers), QLatin1String(kNotes), QLatin1String(kLeads)));
    return {QByteArray(PQgetvalue(r.get(), 0, 0)).toLongLong(), QByteArray(PQgetvalue(r.get(), 0, 1)).toLongLong(),
            QByteArray(PQgetvalue(r.get(), 0, 2)).toLongLong()};
}

// A database of the check's own, dropped at the end whatever happens.
class ScratchDatabase {
public:
    explicit ScratchDatabase(const Server& server)
        : m_server(server)
        , m_name(QStringLiteral("brelvane_check_%1")
                     .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'))) {
        PGconn* conn = server.conn.get();
        const pg::ResultPtr r = pg::run(conn, QStringLiteral("SELECT pg_encoding_to_char(encoding), datcollate, "
                                                             "datctype FROM pg_catalog.pg_database WHERE datname = "
                                                             "current_database()"));
        pg::run(conn, QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING %2 LC_COLLATE %3 LC_CTYPE %4")
                          .arg(identifier(conn, m_name), literal(conn, QString::fromUtf8(PQgetvalue(r.get(), 0, 0))),
                               literal(conn, QString::fromUtf8(PQgetvalue(r.get(), 0, 1))),
                               literal(conn, QString::fromUtf8(PQgetvalue(r.get(), 0, 2)))));
    }
    ~ScratchDatabase() {
        PQclear(PQexec(m_server.conn.get(), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)")
                                                .arg(identifier(m_server.conn.get(), m_name))
                                                .toUtf8()
                                                .constData()));
    }
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    const QString& name() const { return m_name; }
    ConnPtr connect() const {
        const QByteArray conninfo = m_server.connectionString(m_name).toUtf8();
        const QByteArray password = m_server.password.toUtf8();
        const char* keys[] = {"dbname", "password", nullptr};
        const char* values[] = {conninfo.constData(), password.isEmpty() ? nullptr : password.constData(), nullptr};
        ConnPtr conn(PQconnectdbParams(keys, values, 1));
        if (PQstatus(conn.get()) != CONNECTION_OK)
            throw DatabaseError(Kind::CannotOpen, 0,
                                QStringLiteral("the scratch database for the check could not be reached: %1")
                                    .arg(m_server.withoutSecrets(pg::serverMessage(PQerrorMessage(conn.get())))));
        return conn;
    }

private:
    const Server& m_server;
    QString m_name;
};

Checked checkByReadingOn(const Server& server, const RunFolder& run, const QString& folder,
                         const platform::FileHandle& input) {
    Checked checked;
    try {
        const QString action = QStringLiteral("The dump could not be read");
        const Toc toc = readToc(server, run, folder, input, action);
        if (toc.database != server.database) {
            checked.problem =
                QStringLiteral("it is a dump of the database \"%1\", not of \"%2\"").arg(toc.database, server.database);
            return checked;
        }
        for (const char* table : {kCustomers, kNotes, kLeads})
            if (!toc.holdsData(table)) {
                checked.problem = QStringLiteral("it holds no rows of the table %1").arg(QLatin1String(table));
                return checked;
            }
        std::map<QByteArray, qint64> rows;
        QByteArray table;
        bool inRows = false;
        const ToolRun read = runTool(server, run, tool(folder, "pg_restore"),
                                     {QStringLiteral("--data-only"), QStringLiteral("--file=-")}, &input, nullptr,
                                     [&](const QByteArray& line) {
                                         if (inRows) {
                                             if (line == "\\.")
                                                 inRows = false;
                                             else
                                                 ++rows[table];
                                         } else if (line.startsWith("COPY ")) {
                                             const qsizetype end = line.indexOf(" (");
                                             table = line.mid(5, end - 5);
                                             table = table.mid(table.lastIndexOf('.') + 1).replace('"', "");
                                             inRows = true;
                                         }
                                     });
        if (!read.ended || read.exitCode != 0)
            failWith(server, action, read);
        checked.counts = {rows[kCustomers], rows[kNotes], rows[kLeads]};
        checked.good = true;
    } catch (const DatabaseError& e) {
        checked.problem = problemOf(e);
    }
    return checked;
}

} // namespace

QString backupFolder(const ConnectionSettings& settings) {
    // The folder's name says which server and database it serves; a digest of the full address (without its
    // password) keeps two addresses apart that read the same once their odd characters are replaced.
    QString entry = PgAddress::passwordEntry(settings.target);
    if (entry.isEmpty())
        entry = PgAddress::withoutPassword(settings.target);
    QString name = entry.section(QStringLiteral("://"), 1);
    name = name.section(QLatin1Char('@'), -1);
    static const QRegularExpression odd(QStringLiteral("[^A-Za-z0-9._-]+"));
    name.replace(odd, QStringLiteral("-"));
    const QByteArray digest =
        QCryptographicHash::hash(PgAddress::withoutPassword(settings.target).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(8);
    const QString data = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                         QStringLiteral("/Brelvane"));
    return data + QStringLiteral("/Backups/") + name.left(80) + QLatin1Char('-') + QString::fromLatin1(digest);
}

void dump(const ConnectionSettings& settings, const platform::FileHandle& output) {
    const Server server(settings);
    const QString action =
        QStringLiteral("The backup of the database on the server %1 could not be made").arg(server.shown());
    const QString folder = toolFolder(server, action);
    const RunFolder run(server.password);
    const ToolRun dumped = runTool(server, run, tool(folder, "pg_dump"),
                                   {QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
                                    QStringLiteral("--lock-wait-timeout=%1").arg(ConnectionSettings::busyTimeout()),
                                    QStringLiteral("--dbname=") + server.connectionString()},
                                   nullptr, &output);
    if (!dumped.ended || dumped.exitCode != 0)
        failWith(server, action, dumped);
    platform::sync(output);
}

Checked checkByReading(const ConnectionSettings& settings, const platform::FileHandle& input) {
    try {
        const Server server(settings);
        const RunFolder run(server.password);
        return checkByReadingOn(server, run, toolFolder(server), input);
    } catch (const DatabaseError& e) {
        return {false, problemOf(e), {}};
    }
}

bool isDumpOfThisDatabase(const ConnectionSettings& settings, const platform::FileHandle& input) {
    try {
        const Server server(settings);
        const RunFolder run(server.password);
        return readToc(server, run, toolFolder(server), input, QString()).database == server.database;
    } catch (const DatabaseError&) {
        return false;
    }
}

Checked checkByRestoring(const ConnectionSettings& settings, const platform::FileHandle& input) {
    Checked checked;
    try {
        const Server server(settings);
        const RunFolder run(server.password);
        const QString folder = toolFolder(server);
        // Without the right to make a database, the dump is read whole instead: pg_restore cannot put a dump's
        // objects into another schema of the live database, as every object names its schema.
        if (!server.mayCreateDatabases())
            return checkByReadingOn(server, run, folder, input);
        const QString action = QStringLiteral("The dump could not be restored into a scratch database");
        const Toc toc = readToc(server, run, folder, input, action);
        if (toc.database != server.database)
            return {
                false,
                QStringLiteral("it is a dump of the database \"%1\", not of \"%2\"").arg(toc.database, server.database),
                {}};
        const ScratchDatabase scratch(server);
        {
            // The extensions the tables need (pg_trgm for the quick find's indexes), where the user may add them;
            // one that is missing makes the restore below fail and say so.
            const ConnPtr conn = scratch.connect();
            for (const QString& extension : extensionsOf(toc))
                PQclear(PQexec(conn.get(), QStringLiteral("CREATE EXTENSION IF NOT EXISTS %1")
                                               .arg(identifier(conn.get(), extension))
                                               .toUtf8()
                                               .constData()));
        }
        const ToolRun restored =
            runTool(server, run, tool(folder, "pg_restore"),
                    {QStringLiteral("--no-password"), QStringLiteral("--exit-on-error"),
                     QStringLiteral("--single-transaction"), QStringLiteral("--no-owner"),
                     QStringLiteral("--no-privileges"), QStringLiteral("--use-list=") + restoreList(run, toc),
                     QStringLiteral("--dbname=") + server.connectionString(scratch.name())},
                    &input, nullptr);
        if (!restored.ended || restored.exitCode != 0)
            failWith(server, action, restored);
        const ConnPtr conn = scratch.connect();
        checked.counts = countRows(conn.get());
        checked.good = true;
    } catch (const DatabaseError& e) {
        checked.problem = problemOf(e);
    }
    return checked;
}

void restore(const ConnectionSettings& settings, const platform::FileHandle& input) {
    const Server server(settings);
    const QString action =
        QStringLiteral("The backup was not restored into the database on the server %1, and nothing was changed")
            .arg(server.shown());
    const QString folder = toolFolder(server, action);
    const RunFolder run(server.password);
    const Toc toc = readToc(server, run, folder, input, action);
    const ToolRun restored = runTool(
        server, run, tool(folder, "pg_restore"),
        {QStringLiteral("--no-password"), QStringLiteral("--exit-on-error"), QStringLiteral("--single-transaction"),
         QStringLiteral("--clean"), QStringLiteral("--if-exists"),
         QStringLiteral("--use-list=") + restoreList(run, toc),
         QStringLiteral("--dbname=") +
             server.connectionString({}, QStringLiteral("-c lock_timeout=%1").arg(ConnectionSettings::busyTimeout()))},
        &input, nullptr);
    if (!restored.ended || restored.exitCode != 0)
        failWith(server, action, restored);
    // The pooled connections start afresh on the restored tables.
    PgEngine::clearPool();
}

struct DailyClaim::Connection {
    ConnPtr conn;
};

DailyClaim::DailyClaim(const ConnectionSettings& settings)
    : m_connection(std::make_unique<Connection>()) {
    m_connection->conn.reset(pg::connectToServer(settings));
    PGconn* conn = m_connection->conn.get();
    m_held = pg::firstIsTrue(pg::run(conn, QStringLiteral("SELECT pg_try_advisory_lock(%1)").arg(kDailyLock)));
    if (!m_held)
        return;
    // A server user that may not create the table still takes the day's backup; the desktops then cannot tell
    // each other that it was taken.
    try {
        pg::run(conn, QStringLiteral("CREATE TABLE IF NOT EXISTS \"BackupDays\" (\"Day\" text PRIMARY KEY, "
                                     "\"TakenAt\" timestamptz NOT NULL DEFAULT now())"));
        m_recorded = true;
    } catch (const DatabaseError&) {
        m_recorded = pg::firstIsTrue(pg::run(conn, QStringLiteral("SELECT to_regclass('\"BackupDays\"') IS NOT NULL")));
    }
}

DailyClaim::~DailyClaim() = default; // the server lets go of the lock with the connection

bool DailyClaim::held() const {
    return m_held;
}

bool DailyClaim::dayDone(const QDate& day) const {
    if (!m_recorded)
        return false;
    Statement select(R"(SELECT count(*) > 0 FROM "BackupDays" WHERE "Day" = $1)");
    select.bind(day.toString(Qt::ISODate));
    return pg::firstIsTrue(pg::run(m_connection->conn.get(), select.sql, &select));
}

void DailyClaim::markDone(const QDate& day) const {
    if (!m_recorded)
        return;
    Statement insert(R"(INSERT INTO "BackupDays" ("Day") VALUES ($1) ON CONFLICT DO NOTHING)");
    insert.bind(day.toString(Qt::ISODate));
    pg::run(m_connection->conn.get(), insert.sql, &insert);
}

void setToolStartObserverForTesting(std::function<void(const ToolStart&)> observer) {
    const QMutexLocker lock(&testingMutex);
    startObserver = std::move(observer);
}

void setToolRootForTesting(const QString& root) {
    const QMutexLocker lock(&testingMutex);
    toolRootForTesting = root;
}

} // namespace bv::PgDump
