#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/DateText.h"
#include "data/PgEngine.h"
#include "data/SqliteEngine.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QLocale>
#include <QTest>

using namespace bv;
using bv::test::TestEnvironment;

class TestConnection : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void createsTablesWithTheirColumnOrder_data();
    void createsTablesWithTheirColumnOrder();
    void fileHoldsNoPlaintext();
    void createdFileIsForItsOwnerOnly();
    void openFailures_data();
    void openFailures();
    void configuredFolderIsNeverCreatedInto();
    void serverDatabaseOfAnotherApplicationIsLeftAlone();
    void unreachableServerKeepsAddressPasswordOut_data();
    void unreachableServerKeepsAddressPasswordOut();
    void fieldsByPositionAndCaselessName();
    void nullReadsAsEmptyText();
    void typedTextIsStoredAsTyped_data();
    void typedTextIsStoredAsTyped();
    void likeIgnoresCaseForEveryLetter_data();
    void likeIgnoresCaseForEveryLetter();
    void orderByIgnoresCase();
    void uniqueIndexIgnoresCase();
    void idsAbove32767();
    void transactionUndoesOnFailure();
    void statementsSentTogether();
    void modifiedIsStoredIsoAndShownInUsersFormat();
    void pooledHandleOfRemovedFileIsNotReused();
    void readOnlyConnectionRunsOnlyReads_data();
    void readOnlyConnectionRunsOnlyReads();
    void serverCancelsOnlyAbandonedReads_data();
    void serverCancelsOnlyAbandonedReads();
};

void TestConnection::initTestCase() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestConnection::createsTablesWithTheirColumnOrder_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");
    QTest::newRow("ContactInfo") << "ContactInfo"
                                 << QStringList{"ID",        "FirstName", "LastName", "Phone1", "Phone2",
                                                "Phone3",    "Phone4",    "Company",  "SiteF",  "Email1f",
                                                "Email2f",   "Address1",  "Address2", "City",   "State",
                                                "ZipCodesF", "Country",   "NoteF",    "Memof",  "Modified"};
    QTest::newRow("LeadInfo") << "LeadInfo" << QStringList{"ID",         "LeadName2", "LeadDescription", "LeadNote",
                                                           "LeadSource", "Modified",  "ContactID"};
    QTest::newRow("QuickLead") << "QuickLead"
                               << QStringList{"ID", "Name", "Phone", "Email", "Lead", "Status", "Modified"};
}

void TestConnection::createsTablesWithTheirColumnOrder() {
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    TestEnvironment env;
    Connection c = env.connection();
    c.open();
    Result r = c.query(Statement(QStringLiteral("select * from ") + table));
    QStringList names;
    for (int i = 0; i < r.fieldCount(); ++i)
        names.append(r.fieldName(i));
    QCOMPARE(names, columns);
}

void TestConnection::fileHoldsNoPlaintext() {
    if (TestEnvironment::isServer())
        QSKIP("a property of the database file");
    TestEnvironment env;
    env.addCustomer(QStringLiteral("Zebediah"), QStringLiteral("Quillfeather"), QStringLiteral("555-0199"));
    SqliteEngine::clearPool();
    QFile file(env.databasePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.size() > 0);
    QVERIFY(!bytes.contains("Quillfeather"));
    QVERIFY(!bytes.contains("ContactInfo"));
    QVERIFY(!bytes.startsWith("SQLite format 3"));
}

void TestConnection::createdFileIsForItsOwnerOnly() {
    if (TestEnvironment::isServer())
        QSKIP("a property of the database file");
    TestEnvironment env;
    QCOMPARE(QFile::permissions(env.databasePath()) & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);
}

void TestConnection::openFailures_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("descriptionPart");
    QTest::newRow("wrong password") << "wrong password" << int(DatabaseError::Kind::NotADatabase) << "password";
    QTest::newRow("missing file") << "missing file" << int(DatabaseError::Kind::CannotOpen) << "does not exist";
    QTest::newRow("missing folder") << "missing folder" << int(DatabaseError::Kind::CannotOpen) << "folder";
    QTest::newRow("random bytes") << "random bytes" << int(DatabaseError::Kind::NotADatabase)
                                  << "not a Brelvane database";
    QTest::newRow("no password") << "no password" << int(DatabaseError::Kind::NoPassword) << "DBPassword";
}

void TestConnection::openFailures() {
    QFETCH(QString, setup);
    QFETCH(int, kind);
    QFETCH(QString, descriptionPart);
    if (TestEnvironment::isServer() && setup != "wrong password")
        QSKIP("a fault of the database file");
    // A server tells a refused password apart from a database that is none of ours; a file cannot.
    if (TestEnvironment::isServer())
        kind = int(DatabaseError::Kind::AccessRefused);
    TestEnvironment env;
    ConnectionSettings settings = env.connectionSettings();
    SqliteEngine::clearPool();
    if (setup == "wrong password" && TestEnvironment::isServer()) {
        // The server's password from the keychain, where the password file gives none.
        env.setServerPassword(QString());
        settings.serverPassword = QStringLiteral("not-the-password");
    } else if (setup == "wrong password") {
        settings.password = QStringLiteral("not-the-password");
    } else if (setup == "missing file") {
        QVERIFY(QFile::remove(env.databasePath()));
    } else if (setup == "missing folder") {
        settings.target = env.databaseFolder() + QStringLiteral("/nowhere");
    } else if (setup == "random bytes") {
        QFile f(env.databasePath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray noise(8192, '\0');
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919 + 13) % 251);
        f.write(noise);
    } else if (setup == "no password") {
        settings.password.clear();
    }
    Connection c(settings);
    try {
        c.open();
        QFAIL("open succeeded");
    } catch (const DatabaseError& e) {
        QCOMPARE(int(e.kind()), kind);
        QVERIFY2(e.description().contains(descriptionPart), qPrintable(e.description()));
        QVERIFY(!e.description().contains(TestEnvironment::password()));
    }
    QCOMPARE(c.state(), 0);
}

void TestConnection::unreachableServerKeepsAddressPasswordOut_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("shownPart");
    // Port 1 on loopback refuses at once; the others fail before any connection is tried.
    QTest::newRow("refused") << "postgresql://brel:Ab9%40Secret@127.0.0.1:1/brelvane"
                             << "brel@127.0.0.1:1";
    QTest::newRow("password parameter") << "postgresql://127.0.0.1:1/brelvane?password=Ab9%40Secret"
                                        << "127.0.0.1:1/brelvane";
    QTest::newRow("unparseable") << "postgresql://brel:Ab9%40Secret@[::1"
                                 << "postgresql://brel:****@[::1";
    QTest::newRow("bad port") << "postgresql://brel:Ab9%40Secret@localhost:x/brelvane"
                              << "port";
}

// A password written into the server's address is the user's secret as much as the database password: a
// connection failure names the server without it, even where libpq echoes the address it could not parse.
void TestConnection::unreachableServerKeepsAddressPasswordOut() {
    QFETCH(QString, address);
    QFETCH(QString, shownPart);
    if (TestEnvironment::isServer())
        QSKIP("the same on either engine");
    TestEnvironment env(false);
    ConnectionSettings settings = env.connectionSettings();
    settings.target = address;
    Connection c(settings);
    try {
        c.open();
        QFAIL("open succeeded");
    } catch (const DatabaseError& e) {
        const QString shown = e.description();
        QVERIFY2(shown.startsWith(QLatin1String("Cannot connect to the database server")), qPrintable(shown));
        QVERIFY2(shown.contains(shownPart), qPrintable(shown));
        for (const char* secret : {"Ab9%40Secret", "Ab9@Secret", "Secret"})
            QVERIFY2(!shown.contains(QLatin1String(secret)), qPrintable(shown));
        QVERIFY2(!shown.contains(QLatin1Char('\t')), qPrintable(shown));
    }
}

void TestConnection::configuredFolderIsNeverCreatedInto() {
    if (TestEnvironment::isServer())
        QSKIP("a property of the database file");
    TestEnvironment env(false);
    Connection c(env.connectionSettings(false));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, c.open());
    QVERIFY(!QFile::exists(env.databasePath()));
}

// An address that names another application's database: the program reports it and creates nothing there.
void TestConnection::serverDatabaseOfAnotherApplicationIsLeftAlone() {
    if (!TestEnvironment::isServer())
        QSKIP("a property of server databases");
    TestEnvironment env(false);
    env.serverDatabaseCommand(QStringLiteral("CREATE TABLE invoices (n integer)"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        PgEngine::clearPool();
        try {
            env.connection().open();
            QFAIL("the program opened another application's database");
        } catch (const DatabaseError& e) {
            QVERIFY2(e.description().contains(QLatin1String("holds tables, but not Brelvane's")),
                     qPrintable(e.description()));
        }
    }
    env.serverDatabaseCommand(QStringLiteral("DROP TABLE invoices"));
    PgEngine::clearPool();
    env.connection().open(); // an empty database gets the tables
    QCOMPARE(env.scalar(Statement("select count(*) from ContactInfo")), QStringLiteral("0"));
}

void TestConnection::fieldsByPositionAndCaselessName() {
    TestEnvironment env;
    env.addCustomer(QStringLiteral("Anna"), QStringLiteral("Lind"));
    Connection c = env.connection();
    c.open();
    Result r = c.query(Statement("select ID, FirstName as 'First Name', LastName from ContactInfo"));
    QVERIFY(!r.eof());
    QCOMPARE(r.value(QStringLiteral("LAstName")), QStringLiteral("Lind"));
    QCOMPARE(r.value(1), QStringLiteral("Anna"));
    QCOMPARE(r.fieldName(1).remove(QLatin1Char('\'')), QStringLiteral("First Name"));
    QCOMPARE(r.value(QStringLiteral("no such field")), QString());
    r.moveNext();
    QVERIFY(r.eof());
}

void TestConnection::nullReadsAsEmptyText() {
    TestEnvironment env;
    env.execute(Statement("insert into QuickLead (Name) values ('x')"));
    Connection c = env.connection();
    c.open();
    Result r = c.query(Statement("select Phone, Modified from QuickLead"));
    QVERIFY(r.isNull(0));
    QCOMPARE(r.value(0), QString());
    QCOMPARE(r.value(1), QString());
}

void TestConnection::typedTextIsStoredAsTyped_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("apostrophe") << "O'Neil";
    QTest::newRow("doubled quotes") << "O''Neil \"quoted\"";
    QTest::newRow("injection") << "'; drop table ContactInfo; --";
    QTest::newRow("wildcards") << "100% _sure_ [x]";
    QTest::newRow("backslashes") << "C:\\Data\\";
    QTest::newRow("emoji and rtl") << "🙂 שלום مرحبا";
    QTest::newRow("combining") << QString::fromUtf8("e\u0301");
    QTest::newRow("control") << QString::fromUtf8("a\tb\r\nc\x01");
    QTest::newRow("leading blank") << " x ";
    QTest::newRow("empty") << "";
}

void TestConnection::typedTextIsStoredAsTyped() {
    QFETCH(QString, text);
    TestEnvironment env;
    const Statement tables =
        TestEnvironment::isServer()
            ? Statement("select string_agg(table_name, ',' order by table_name) from information_schema.tables "
                        "where table_schema = 'public'")
            : Statement("select group_concat(name) from (select name from sqlite_master where type = 'table' "
                        "order by name)");
    const QString before = env.scalar(tables);
    QVERIFY(before.contains(QLatin1String("ContactInfo")));
    const qint64 id = env.addCustomer(text, QStringLiteral("L"));
    QCOMPARE(env.scalar(Statement("select FirstName from ContactInfo where ID = ?").bind(id)), text);
    QCOMPARE(env.scalar(Statement("select count(*) from ContactInfo where [FirstName] like ?")
                            .bind(QStringLiteral("%") + text + QStringLiteral("%"))),
             QStringLiteral("1"));
    QCOMPARE(env.scalar(tables), before); // no table made or dropped by the text
}

void TestConnection::likeIgnoresCaseForEveryLetter_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::newRow("umlaut") << "Müller"
                            << "müller";
    QTest::newRow("capital umlaut") << "müller"
                                    << "MÜLLER";
    QTest::newRow("accented capital") << "Émile"
                                      << "émile";
    QTest::newRow("cyrillic") << "Иванов"
                              << "иванов";
}

void TestConnection::likeIgnoresCaseForEveryLetter() {
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    TestEnvironment env;
    env.addCustomer(stored, QStringLiteral("x"));
    QCOMPARE(env.scalar(Statement("select FirstName from ContactInfo where [FirstName] like ?")
                            .bind(QStringLiteral("%") + typed + QStringLiteral("%"))),
             stored);
}

void TestConnection::orderByIgnoresCase() {
    TestEnvironment env;
    for (const char* name : {"zoe", "Émile", "Adam", "emile", "beth", "Ölaf"})
        env.addCustomer(QString::fromUtf8(name), QStringLiteral("x"));
    const QStringList sorted = env.rows(Statement("select FirstName from ContactInfo order by 1"));
    QCOMPARE(sorted, (QStringList{"Adam", "beth", "emile", "Émile", "Ölaf", "zoe"}));
}

void TestConnection::uniqueIndexIgnoresCase() {
    TestEnvironment env;
    env.addCustomer(QStringLiteral("Jörg"), QStringLiteral("Smith"), QStringLiteral("1"), QStringLiteral("j@x"));
    try {
        env.addCustomer(QStringLiteral("JÖRG"), QStringLiteral("smith"), QStringLiteral("1"), QStringLiteral("J@X"));
        QFAIL("duplicate accepted");
    } catch (const DatabaseError& e) {
        QCOMPARE(e.kind(), DatabaseError::Kind::UniqueViolation);
    }
    env.addCustomer(QStringLiteral("Jorg"), QStringLiteral("Smith"), QStringLiteral("1"), QStringLiteral("j@x"));
    QCOMPARE(env.scalar(Statement("select count(*) from ContactInfo")), QStringLiteral("2"));
}

void TestConnection::idsAbove32767() {
    TestEnvironment env;
    env.addCustomer({{"FirstName", "big"}}, 5000000000LL);
    if (TestEnvironment::isServer()) // the server's numbering goes on from where it is told
        env.scalar(Statement("select setval(pg_get_serial_sequence('\"ContactInfo\"', 'ID'), 5000000000)"));
    const qint64 next = env.addCustomer(QStringLiteral("next"), QStringLiteral("x"));
    QCOMPARE(next, Q_INT64_C(5000000001));
    QCOMPARE(env.scalar(Statement("select FirstName from ContactInfo where ID = ?").bind(next)),
             QStringLiteral("next"));
}

void TestConnection::transactionUndoesOnFailure() {
    TestEnvironment env;
    const qint64 id = env.addCustomer(QStringLiteral("A"), QStringLiteral("B"));
    env.addNote(id, QStringLiteral("note"));
    Connection c = env.connection();
    c.open();
    try {
        Connection::Transaction t(c);
        c.execute(Statement("delete from LeadInfo where ContactID = ?").bind(id));
        c.execute(Statement("delete from NoSuchTable"));
        t.commit();
        QFAIL("statement on a missing table succeeded");
    } catch (const DatabaseError&) {
    }
    c.close();
    QCOMPARE(env.scalar(Statement("select count(*) from LeadInfo")), QStringLiteral("1"));
}

// Statements sent together (the server's pipeline) give each its own rows in their order; one that fails stops
// the rest, its error comes out as such, and the connection serves the next statements after the rollback.
void TestConnection::statementsSentTogether() {
    TestEnvironment env;
    env.addCustomer(QStringLiteral("Jörg"), QStringLiteral("Smith"), QStringLiteral("1"), QStringLiteral("j@x"));
    Connection c = env.connection();
    Connection::Scope open(c);
    const Statement insert("insert into ContactInfo (FirstName, LastName, Phone1, Email1f) values (?, ?, ?, ?) "
                           "returning ID");
    {
        Connection::Transaction t(c);
        std::vector<Result> results = c.queryAll(
            {Statement("select FirstName, Modified from ContactInfo"),
             Statement(insert).bind(QStringLiteral("Ann")).bind(QStringLiteral("Lee")).bind(QString()).bind(QString()),
             Statement("select count(*) from ContactInfo where FirstName = ?").bind(QStringLiteral("ann"))});
        QCOMPARE(results.size(), size_t(3));
        QCOMPARE(results[0].value(0), QStringLiteral("Jörg"));
        QVERIFY(!results[1].eof());
        QVERIFY(results[1].value(0).toLongLong() > 0);
        QCOMPARE(results[2].value(0), QStringLiteral("1"));
        results.clear();
        t.commit();
    }
    try {
        Connection::Transaction t(c);
        c.queryAll(
            {Statement(insert).bind(QStringLiteral("Bo")).bind(QStringLiteral("Ek")).bind(QString()).bind(QString()),
             Statement(insert)
                 .bind(QStringLiteral("JÖRG"))
                 .bind(QStringLiteral("smith"))
                 .bind(QStringLiteral("1"))
                 .bind(QStringLiteral("J@X")),
             Statement(insert).bind(QStringLiteral("Cy")).bind(QStringLiteral("Ek")).bind(QString()).bind(QString())});
        t.commit();
        QFAIL("a duplicate among statements sent together was accepted");
    } catch (const DatabaseError& e) {
        QCOMPARE(e.kind(), DatabaseError::Kind::UniqueViolation);
    }
    QCOMPARE(c.query(Statement("select count(*) from ContactInfo")).value(0), QStringLiteral("2"));
    QCOMPARE(c.queryAll({}).size(), size_t(0));
}

void TestConnection::modifiedIsStoredIsoAndShownInUsersFormat() {
    TestEnvironment env;
    const QDateTime when(QDate(2026, 3, 4), QTime(14, 5, 9));
    env.execute(Statement("insert into QuickLead (Name, Modified) values ('x', ?)").bind(DateText::stored(when)));
    QCOMPARE(env.scalar(Statement("select cast(Modified as text) || '' from QuickLead")),
             TestEnvironment::isServer() ? QStringLiteral("2026-03-04 14:05:09")
                                         : QStringLiteral("2026-03-04T14:05:09"));
    QCOMPARE(env.scalar(Statement("select Modified from QuickLead")), QStringLiteral("3/4/2026 2:05:09 PM"));
    QCOMPARE(DateText::general(QDateTime(QDate(2026, 3, 4), QTime(0, 0))), QStringLiteral("3/4/2026"));
}

void TestConnection::pooledHandleOfRemovedFileIsNotReused() {
    if (TestEnvironment::isServer())
        QSKIP("a property of the database file");
    TestEnvironment env;
    env.addCustomer(QStringLiteral("before"), QStringLiteral("x"));
    // A handle is pooled now; the file goes away underneath it.
    QVERIFY(QFile::remove(env.databasePath()));
    Connection c = env.connection();
    QVERIFY_THROWS_EXCEPTION(DatabaseError, c.open());
}

void TestConnection::readOnlyConnectionRunsOnlyReads_data() {
    QTest::addColumn<QStringList>("statements"); // the last one is checked; those before it may fail
    QTest::addColumn<bool>("reads");
    QTest::newRow("select") << QStringList{"select count(*) from ContactInfo"} << true;
    QTest::newRow("insert") << QStringList{"insert into ContactInfo (FirstName) values ('Bo')"} << false;
    QTest::newRow("update") << QStringList{"update ContactInfo set LastName = 'Lee'"} << false;
    QTest::newRow("delete") << QStringList{"delete from ContactInfo"} << false;
    QTest::newRow("create table") << QStringList{"create table Extra (A integer)"} << false;
    QTest::newRow("drop table") << QStringList{"drop table QuickLead"} << false;
    QTest::newRow("a write after a commit")
        << QStringList{"commit", "insert into ContactInfo (FirstName) values ('Bo')"} << false;
    QTest::newRow("a write after asking for writes")
        << QStringList{"set session characteristics as transaction read write", "commit", "delete from ContactInfo"}
        << false;
}

void TestConnection::readOnlyConnectionRunsOnlyReads() {
    QFETCH(QStringList, statements);
    QFETCH(bool, reads);
    TestEnvironment env;
    env.addCustomer(QStringLiteral("Ann"), QStringLiteral("Smith"));
    ConnectionSettings settings = env.connectionSettings();
    settings.readOnly = true;
    Connection c(settings);
    Connection::Scope scope(c);
    const QString last = statements.takeLast();
    for (const QString& before : std::as_const(statements)) {
        try {
            c.execute(Statement(before));
        } catch (const DatabaseError&) {
        }
    }
    if (reads) {
        QCOMPARE(c.query(Statement(last)).value(0), QStringLiteral("1"));
    } else {
        try {
            c.execute(Statement(last));
            QFAIL("the write was run");
        } catch (const DatabaseError& e) {
            QCOMPARE(e.kind(), DatabaseError::Kind::Refused);
            QVERIFY2(e.description().contains(QLatin1String("this connection runs only statements that read")),
                     qPrintable(e.description()));
        }
    }
    c.close();
    QCOMPARE(env.rows(Statement("select FirstName, LastName from ContactInfo")), QStringList{"Ann|Smith"});
    QCOMPARE(env.scalar(Statement("select count(*) from QuickLead")), QStringLiteral("0"));
}

void TestConnection::serverCancelsOnlyAbandonedReads_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("abandoned"); // the reader sets its cancel flag after the first row
    QTest::addColumn<int>("cancels");
    QTest::newRow("insert's new ID, dropped after its row")
        << "INSERT INTO QuickLead (Name, Phone, Email, Lead, Status) VALUES ('n', 'p', 'e', 'l', 's') RETURNING ID"
        << false << 0;
    QTest::newRow("lookup dropped after its first row") << "SELECT ID FROM ContactInfo ORDER BY ID" << false << 0;
    QTest::newRow("long read abandoned by its reader") << "SELECT generate_series(1, 5000000)" << true << 1;
}

// A result dropped before its end is read to its end, unless its reader abandoned it: only then does the
// server get a cancel request (a connection of its own). The session serves the next statement either way.
void TestConnection::serverCancelsOnlyAbandonedReads() {
    QFETCH(QString, sql);
    QFETCH(bool, abandoned);
    QFETCH(int, cancels);
    if (!TestEnvironment::isServer())
        QSKIP("the file engine has no cancel requests");
    TestEnvironment env;
    for (const char* name : {"Ada", "Bo", "Cy"})
        env.addCustomer(QString::fromLatin1(name), QStringLiteral("Lane"));
    Connection c = env.connection();
    c.open();
    const int before = PgEngine::cancelRequestsSent();
    {
        std::atomic<bool> cancel{false};
        Result r = c.query(Statement(sql), &cancel);
        QVERIFY(!r.eof());
        if (abandoned) {
            cancel = true;
            QVERIFY_THROWS_EXCEPTION(DatabaseError, r.moveNext());
        }
    }
    QCOMPARE(PgEngine::cancelRequestsSent() - before, cancels);
    QCOMPARE(c.query(Statement("SELECT count(*) FROM ContactInfo")).value(0), QStringLiteral("3"));
}

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
