/*
 * Gives each test a program state of its own and puts the user's back afterwards. The constructor
 * points the database target, settings, session, data folder and server password at test
 * locations, and the destructor undoes this after windows and background reads have ended. Whether
 * the database is a file or a PostgreSQL server comes from the environment, and the methods branch
 * on isServer() where the two differ. Helpers such as execute(), rows() and addCustomer() go
 * through the program's own Connection, while serverCommand() and serverRows() use libpq directly.
 * Connection pools are cleared whenever the target or the password may have changed.
 */
#include "TestEnvironment.h"

#include "app/Program.h"
#include "app/RecordWindows.h"
#include "data/BackgroundRead.h"
#include "data/Columns.h"
#include "data/DatabaseError.h"
#include "data/DateText.h"
#include "data/PgEngine.h"
#include "data/SqliteEngine.h"
#include "kit/Prompt.h"
#include "kit/RecordGrid.h"
#include "kit/WindowRegistry.h"
#include "settings/DatabasePassword.h"
#include "settings/Session.h"
#include "settings/SettingsStore.h"

#include <QFile>
#include <QTest>
#include <QThreadPool>
#include <QUrl>
#include <algorithm>

#include <libpq-fe.h>

namespace bv::test {
namespace {

QString serverUri() {
    return qEnvironmentVariable("BRELVANE_TEST_PG_URI");
}

// Runs one statement on the server outside the program's data layer (creating and emptying databases).
void serverCommand(const QString& database, const QString& sql) {
    const QByteArray uri = (serverUri() + QLatin1Char('/') + database).toUtf8();
    const QByteArray password = TestEnvironment::serverPassword().toUtf8();
    // The last argument of PQconnectdbParams lets dbname hold a whole URI. The password comes
    // after it in the list and so overrides one given in the URI.
    const char* keys[] = {"dbname", "password", nullptr};
    const char* values[] = {uri.constData(), password.constData(), nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 1);
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString error = QString::fromUtf8(PQerrorMessage(conn));
        PQfinish(conn);
        qFatal("cannot reach the test server: %s", qPrintable(error));
    }
    PGresult* r = PQexec(conn, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(r);
    // Copied into a QByteArray before PQclear() frees the result it points into.
    const QByteArray state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    PQclear(r);
    PQfinish(conn);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && state != "42P04") // 42P04: it exists
        qFatal("test server refused %s (%s)", qPrintable(sql), state.constData());
}

// Runs a select on the server outside the program's data layer; each row's fields joined by '|'. A refused
// statement gives the server's message as the text of *error (and no rows).
QStringList serverRows(const QString& database, const QString& sql, QString* error) {
    const QByteArray uri = (serverUri() + QLatin1Char('/') + database).toUtf8();
    const QByteArray password = TestEnvironment::serverPassword().toUtf8();
    const char* keys[] = {"dbname", "password", nullptr};
    const char* values[] = {uri.constData(), password.constData(), nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 1);
    QStringList rows;
    if (PQstatus(conn) != CONNECTION_OK) {
        *error = QString::fromUtf8(PQerrorMessage(conn));
        PQfinish(conn);
        return rows;
    }
    PGresult* r = PQexec(conn, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(r);
    if (status == PGRES_TUPLES_OK) {
        // PQgetvalue() gives an empty string for a null, so null and empty look alike in these
        // rows.
        for (int row = 0; row < PQntuples(r); ++row) {
            QStringList fields;
            for (int f = 0; f < PQnfields(r); ++f)
                fields.append(QString::fromUtf8(PQgetvalue(r, row, f)));
            rows.append(fields.join(QLatin1Char('|')));
        }
    } else if (status != PGRES_COMMAND_OK) {
        *error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
    }
    PQclear(r);
    PQfinish(conn);
    return rows;
}

// One database per test program, so that programs running side by side never meet.
QString serverDatabaseName() {
    // The name goes unquoted into CREATE DATABASE, hence small letters and no punctuation: an
    // application called Load-Test gets bvtest_load_test.
    QString name = QStringLiteral("bvtest_") + QCoreApplication::applicationName().toLower();
    for (QChar& c : name)
        if (!c.isLetterOrNumber())
            c = QLatin1Char('_');
    return name;
}

} // namespace

bool TestEnvironment::isServer() {
    if (qEnvironmentVariable("BRELVANE_TEST_ENGINE") != QLatin1String("postgresql"))
        return false;
    // A server run without a server would test the file a second time and pass.
    if (serverUri().isEmpty())
        qFatal("BRELVANE_TEST_ENGINE=postgresql, but BRELVANE_TEST_PG_URI gives no server address");
    return true;
}

bool TestEnvironment::isCompleteRun() {
    return qEnvironmentVariable("BRELVANE_TEST_COMPLETE") == QLatin1String("1");
}

QString TestEnvironment::password() {
    return QStringLiteral("test-password-7f3a");
}

QString TestEnvironment::serverPassword() {
    return qEnvironmentVariable("BRELVANE_TEST_PG_PASSWORD");
}

void TestEnvironment::setServerPassword(const QString& password) const {
    // libpq reads the file named by PGPASSFILE in place of ~/.pgpass, and only when it is for its owner alone.
    QFile file(serverPasswordFile());
    // The permissions are narrowed while the file is still empty, before the password goes in.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        qFatal("cannot write the test's server password file");
    // In a file run, or with an empty password, the file stays empty and libpq finds no password
    // in it.
    if (isServer() && !password.isEmpty()) {
        const QUrl server(serverUri());
        // One line in the form host:port:database:user:password. The asterisk matches any
        // database, and 5432 is used when the URI names no port.
        file.write(QStringLiteral("%1:%2:*:%3:%4\n")
                       .arg(server.host())
                       .arg(server.port(5432))
                       .arg(server.userName(), password)
                       .toUtf8());
    }
    file.close();
    // Comes after close(), so that the password is on disk before a new connection looks for it.
    // Pooled connections were opened with the former password and would hide the change.
    PgEngine::clearPool();
}

TestEnvironment::TestEnvironment(bool createDatabase)
    : m_target(m_data.path()) {
    // Drops connections an earlier environment may have left, since they belong to another target.
    SqliteEngine::clearPool();
    PgEngine::clearPool();
    if (isServer()) {
        const QString database = serverDatabaseName();
        // serverCommand() accepts "already exists", so a database left by an earlier test is used
        // again and emptied by the DROP below.
        serverCommand(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1").arg(database));
        serverCommand(
            database,
            QStringLiteral(
                "SET client_min_messages TO warning; "
                "DROP TABLE IF EXISTS \"ContactInfo\", \"LeadInfo\", \"QuickLead\", "
                "\"DeletedRecords\", \"BackupDays\", importlog, importadded, importchange, importaddedrecord"));
        m_target = serverUri() + QLatin1Char('/') + database;
    }
    WindowRegistry::instance().closeAll();
    provideRecordWindows();
    // Kept for the destructor. qgetenv() gives a null array for an unset variable and an empty one
    // for a variable set to nothing.
    m_userDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
    // The server's password comes from a password file of the test's own, as an office's desktop has it in
    // ~/.pgpass; the database password (DBPassword) is the file's key, which no server gets.
    m_userPasswordFile = qgetenv("PGPASSFILE");
    // The password file is written before PGPASSFILE names it.
    setServerPassword(serverPassword());
    qputenv("PGPASSFILE", QFile::encodeName(serverPasswordFile()));
    // The root is moved before any option is set, so that DBPassword lands in the test's own
    // settings folder and not in the user's.
    SettingsStore::instance().setRoot(m_settings.path());
    // The user's own keychain stays out of the tests; the keychain test turns it on in a keyring of its own.
    DatabasePassword::setKeychainEnabled(false);
    SettingsStore::instance().setOption(QStringLiteral("DBPassword"), password());
    Session::instance().reset();
    Session::instance().databaseFolder = m_target;
    Prompt::setScripted(true);
    Program::resetEnd();
    // An empty handler takes the place of the program's end, so the test goes on when the code it
    // runs asks to end.
    Program::setEndHandler([](int) {});
    if (createDatabase) {
        // Opening with createIfMissing set makes the database. The connection is released at the
        // end of this block.
        Connection c(connectionSettings(true));
        c.open();
    }
}

// The order matters: windows close first, then background reads finish, then objects waiting for
// deletion are deleted. After that the pools are emptied and the settings and session go back, so
// no late read meets a changed session.
TestEnvironment::~TestEnvironment() {
    WindowRegistry::instance().closeAll();
    BackgroundRead::threads().waitForDone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SqliteEngine::clearPool();
    PgEngine::clearPool();
    SettingsStore::instance().setRoot(QString());
    Session::instance().reset();
    Session::setProgramFolderForTesting(QString());
    // A variable that was unset is removed again; one that was set, even to nothing, gets its old
    // value back.
    if (m_userDataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", m_userDataHome);
    if (m_userPasswordFile.isNull())
        qunsetenv("PGPASSFILE");
    else
        qputenv("PGPASSFILE", m_userPasswordFile);
    DateText::setClockForTesting({});
    Program::setEndHandler({});
}

QString TestEnvironment::databasePath() const {
    return isServer() ? QString() : connectionSettings().databasePath();
}

// Runs in the database `postgres`, so the command can concern the test's own database from
// outside, where the server allows no such change from within.
void TestEnvironment::serverAdminCommand(const QString& sql) const {
    Q_ASSERT(isServer());
    serverCommand(QStringLiteral("postgres"), sql);
}

void TestEnvironment::serverDatabaseCommand(const QString& sql) const {
    Q_ASSERT(isServer());
    serverCommand(serverDatabaseName(), sql);
}

// Returns a text beginning with "ok" when the indexes pass, and otherwise the reason they do not.
// `error` is shared by the calls and stays empty as long as they succeed, so it is looked at after
// each one.
QString TestEnvironment::serverIntegrity() const {
    Q_ASSERT(isServer());
    const QString database = serverDatabaseName();
    QString error;
    // amcheck is a contrib extension of the server; creating it needs the superuser, which the test user is.
    serverRows(database, QStringLiteral("CREATE EXTENSION IF NOT EXISTS amcheck"), &error);
    if (!error.isEmpty())
        return QStringLiteral("amcheck unavailable: ") + error;
    // Each row is an index's name and t or f for unique, joined by '|'.
    const QStringList indexes =
        serverRows(database,
                   QStringLiteral("SELECT i.indexrelid::regclass::text, i.indisunique FROM pg_index i "
                                  "JOIN pg_class t ON t.oid = i.indrelid JOIN pg_class c ON c.oid = i.indexrelid "
                                  "JOIN pg_am a ON a.oid = c.relam WHERE a.amname = 'btree' AND t.relname IN "
                                  "('ContactInfo', 'LeadInfo', 'QuickLead') ORDER BY 1"),
                   &error);
    if (!error.isEmpty())
        return QStringLiteral("indexes not listed: ") + error;
    QStringList checked;
    bool unique = false;
    for (const QString& row : indexes) {
        const QString index = row.section(QLatin1Char('|'), 0, 0);
        unique = unique || row.section(QLatin1Char('|'), 1) == QLatin1String("t");
        // Checks the index's order and that every row of its table has its entry in it.
        QString indexLiteral = index;
        // The index name goes into a text literal, so single quotes are doubled. Double quotes
        // that regclass puts around mixed-case names must stay for the cast back.
        indexLiteral.replace(QLatin1Char('\''), QLatin1String("''"));
        serverRows(
            database,
            QStringLiteral("SELECT bt_index_check(index => '%1'::regclass, heapallindexed => true)").arg(indexLiteral),
            &error);
        if (!error.isEmpty())
            return QStringLiteral("damaged index %1: %2").arg(index, error);
        checked.append(index);
    }
    // Without this, tables that had lost their indexes would pass, since the loop would have found
    // nothing to check. At least four indexes, one of them unique, must have been seen.
    if (!unique || checked.size() < 4)
        return QStringLiteral("expected indexes missing, found only: ") + checked.join(QStringLiteral(", "));
    return QStringLiteral("ok (indexes checked: %1)").arg(checked.join(QStringLiteral(", ")));
}

QString TestEnvironment::serverDatabase() const {
    return isServer() ? serverDatabaseName() : QString();
}

// password() is the key of the database file. A server's password is not passed here but comes
// from the password file.
ConnectionSettings TestEnvironment::connectionSettings(bool createIfMissing) const {
    ConnectionSettings s;
    s.target = m_target;
    s.password = password();
    s.createIfMissing = createIfMissing;
    return s;
}

// Opens a connection for this one statement, so nothing such as an open transaction carries over
// from one call to the next.
qint64 TestEnvironment::execute(const Statement& statement) const {
    Connection c = connection();
    c.open();
    return c.execute(statement);
}

// No row gives a null string, which a test can tell from an empty one by isNull().
QString TestEnvironment::scalar(const Statement& statement) const {
    Connection c = connection();
    c.open();
    Result r = c.query(statement);
    return r.eof() ? QString() : r.value(0);
}

// Fields are joined by '|' without escaping, so callers that split a row again need values free of
// that character.
QStringList TestEnvironment::rows(const Statement& statement) const {
    Connection c = connection();
    c.open();
    QStringList out;
    for (Result r = c.query(statement); !r.eof(); r.moveNext()) {
        QStringList fields;
        for (int i = 0; i < r.fieldCount(); ++i)
            fields.append(r.value(i));
        out.append(fields.join(QLatin1Char('|')));
    }
    return out;
}

// Makes any insert, update or delete on the table fail with the given message until allowWrites()
// is called, so that tests can see how the program takes a refused write.
void TestEnvironment::refuseWrites(const QString& table, const QString& message) const {
    QString quotedMessage = message;
    quotedMessage.replace(QLatin1Char('\''), QLatin1String("''"));
    if (isServer()) {
        // The target is the server's URI, a slash and the database name, so the last section is
        // the name.
        const QString database = m_target.section(QLatin1Char('/'), -1);
        serverCommand(database,
                      QStringLiteral("CREATE OR REPLACE FUNCTION refuse_%1() RETURNS trigger LANGUAGE plpgsql "
                                     "AS $$ BEGIN RAISE EXCEPTION '%2'; END $$; "
                                     "CREATE TRIGGER refuse_%1 BEFORE INSERT OR UPDATE OR DELETE ON \"%3\" "
                                     "FOR EACH ROW EXECUTE FUNCTION refuse_%1()")
                          .arg(table.toLower(), quotedMessage, table));
        return;
    }
    // An SQLite trigger answers to one kind of action, so three are made, named like
    // refuse_insert_LeadInfo. raise(abort) undoes the statement and reports the message.
    for (const char* action : {"insert", "update", "delete"})
        execute(Statement(QStringLiteral("create trigger refuse_%1_%2 before %1 on %3 begin select raise(abort, '%4'); "
                                         "end")
                              .arg(QLatin1String(action), table, table, quotedMessage)));
}

// Removes the triggers by the names refuseWrites() gave them, so the two must change together. On
// a server the function stays behind, and the next refuseWrites() replaces it.
void TestEnvironment::allowWrites(const QString& table) const {
    if (isServer()) {
        const QString database = m_target.section(QLatin1Char('/'), -1);
        serverCommand(database,
                      QStringLiteral("DROP TRIGGER IF EXISTS refuse_%1 ON \"%2\"").arg(table.toLower(), table));
        return;
    }
    for (const char* action : {"insert", "update", "delete"})
        execute(Statement(QStringLiteral("drop trigger if exists refuse_%1_%2").arg(QLatin1String(action), table)));
}

// Builds the insert from the columns given. Names and bound values are appended in step, because
// the question marks match them by position alone. An id above 0 is stored as given; otherwise the
// database assigns one.
qint64 TestEnvironment::addCustomer(const CustomerColumns& columns, qint64 id, const QString& modified) const {
    QStringList names;
    Statement s;
    if (id > 0) {
        names.append(QStringLiteral("ID"));
        s.bind(id);
    }
    for (const auto& [column, value] : columns) {
        // Column names are caseless in SQL; the table's own spelling goes into the statement.
        const auto known = std::find_if(
            columns::kContactInfo.columns.begin(), columns::kContactInfo.columns.end(), [&](const columns::Column& c) {
                return c.isText() &&
                       column.compare(QLatin1String(c.name.data(), qsizetype(c.name.size())), Qt::CaseInsensitive) == 0;
            });
        // An unknown or non-text column ends the run at once, so a misspelled name in a test
        // cannot pass unnoticed.
        if (known == columns::kContactInfo.columns.end())
            qFatal("addCustomer: %s is no text column of ContactInfo", qPrintable(column));
        names.append(QString::fromLatin1(known->name.data(), qsizetype(known->name.size())));
        s.bind(value);
    }
    names.append(QStringLiteral("Modified"));
    // Without a date given, the row counts as modified now, in the form the program stores.
    s.bind(modified.isEmpty() ? DateText::nowStored() : modified);
    QStringList marks;
    // One mark for each name: two columns without an id make three, as Modified is always added.
    marks.fill(QStringLiteral("?"), names.size());
    s.sql = QStringLiteral("insert into ContactInfo (") + names.join(QLatin1Char(',')) + QStringLiteral(") values (") +
            marks.join(QLatin1Char(',')) + QStringLiteral(")");
    Connection c = connection();
    c.open();
    c.execute(s);
    // The new ID is asked of the same connection that did the insert, since it is that
    // connection's last one.
    return id > 0 ? id : c.lastInsertId();
}

qint64 TestEnvironment::addCustomer(const QString& first, const QString& last, const QString& phone1,
                                    const QString& email1, const QString& city) const {
    return addCustomer(CustomerColumns{
        {QStringLiteral("FirstName"), first},
        {QStringLiteral("LastName"), last},
        {QStringLiteral("Phone1"), phone1},
        {QStringLiteral("Email1f"), email1},
        {QStringLiteral("City"), city},
    });
}

qint64 TestEnvironment::addNote(qint64 contactId, const QString& name, const QString& description, const QString& misc,
                                const QString& source) const {
    // The values are bound in the order of the column list: `misc` goes into LeadNote, and the
    // customer's ID comes last.
    Connection c = connection();
    c.open();
    c.execute(Statement("insert into LeadInfo (LeadName2, LeadDescription, LeadNote, LeadSource, Modified, "
                        "ContactID) values (?, ?, ?, ?, ?, ?)")
                  .bind(name)
                  .bind(description)
                  .bind(misc)
                  .bind(source)
                  .bind(DateText::nowStored())
                  .bind(contactId));
    return c.lastInsertId();
}

qint64 TestEnvironment::addLead(const QString& name, const QString& phone, const QString& email, const QString& lead,
                                const QString& status) const {
    Connection c = connection();
    c.open();
    // Status and Modified are bound last, matching the column list. The time is the current one,
    // as for notes.
    c.execute(Statement("insert into QuickLead (Name, Phone, Email, Lead, Status, Modified) "
                        "values (?, ?, ?, ?, ?, ?)")
                  .bind(name)
                  .bind(phone)
                  .bind(email)
                  .bind(lead)
                  .bind(status)
                  .bind(DateText::nowStored()));
    return c.lastInsertId();
}

bool waitForFill(RecordGrid* grid, int timeoutMs) {
    if (!grid)
        return false;
    // qWaitFor() keeps handling events while it waits, so the grid can go on filling. It returns
    // false if the grid is still filling when the time is up.
    return QTest::qWaitFor([&] { return !grid->isFilling(); }, timeoutMs);
}

} // namespace bv::test
