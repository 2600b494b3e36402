// brelvane-admin's commands, run on real database files with the password from the settings or a prompt.
#include "admin/AdminTool.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/FormatMigration.h"
#include "data/SqliteEngine.h"
#include "settings/SettingsStore.h"
#include "support/EarlierFormat.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTextStream>

#include <sqlcipher/sqlite3.h>

using namespace bv;
using namespace bv::test;

namespace {

// What one run of the tool left behind. prompts holds the questions asked, not the answers given.
struct Run {
    int code = -1;
    QString out;
    QString err;
    QStringList prompts;
};

// Runs the tool in this process; `answers` are typed at its prompts, in order.
Run admin(const QStringList& arguments, QStringList answers = {}) {
    Run run;
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    AdminTool::Io io{out, err, [&](const QString& prompt) {
                         run.prompts << prompt;
                         // A prompt beyond the given answers gets an empty text, so an unexpected
                         // question can't keep the test waiting; it shows in prompts instead.
                         return answers.isEmpty() ? QString() : answers.takeFirst();
                     }};
    run.code = AdminTool::run(arguments, io);
    out.flush();
    err.flush();
    return run;
}

// The journal mode the file itself holds, read through a handle of the engine's own (the program's own open
// would switch a file in the write-ahead log back).
QByteArray journalModeOf(const QString& path) {
    sqlite3* db = nullptr;
    // Stays empty when opening, keying or reading fails, so a comparison with "delete" then fails
    // too.
    QByteArray mode;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // An encrypted file needs its key before the first statement, since SQLCipher can't read a
        // page without it.
        SqliteEngine::keyBareHandle(db, path, TestEnvironment::password());
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            mode = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        // The statement is finalized before the handle is closed, or the close would be put off
        // until it is. Finalizing a null statement, left by a failed prepare, does nothing.
        sqlite3_finalize(stmt);
    }
    // Closed even when opening failed, because SQLite usually hands out a handle then too, and it
    // must be released.
    sqlite3_close_v2(db);
    return mode;
}

} // namespace

class TestAdminTool : public QObject {
    Q_OBJECT

private slots:
    void init();
    void checkPassesAGoodFile();
    void checkReportsADamagedFile();
    void checkReportsAQuickFindIndexOutOfStep();
    void sqlPrintsCsv_data();
    void sqlPrintsCsv();
    void sqlRunsOnlyStatementsThatRead_data();
    void sqlRunsOnlyStatementsThatRead();
    void passwordFromAPromptWhenNoneIsStored();
    void rekeyChangesThePasswordAndKeepsEveryRecord();
    void rekeyRefusesDifferingEntries();
    void migrateUpgradesAnEarlierFile();
    void backupListAndRestore();
    void commandsUseTheFileNamed();
    void serverAddressIsToldApart_data();
    void serverAddressIsToldApart();
    void serverBackupListAndRestore();
};

// Runs before each test and skips those that belong to the other engine: on a server all but
// serverBackupListAndRestore, on files that one alone. The test is known by its name, so renaming
// it means changing the text here as well.
void TestAdminTool::init() {
    const bool serverTest = QTest::currentTestFunction() == QLatin1String("serverBackupListAndRestore");
    if (TestEnvironment::isServer() != serverTest)
        QSKIP(serverTest ? "belongs to the server engine" : "the tool's other commands work on database files");
}

void TestAdminTool::checkPassesAGoodFile() {
    TestEnvironment env;
    env.addCustomer(QStringLiteral("Émile"), QStringLiteral("Zola"));
    // The folder is given here and the file itself in the next test; --database takes either.
    const Run run = admin({QStringLiteral("check"), QStringLiteral("--database"), env.databaseFolder()});
    QCOMPARE(run.code, 0);
    QVERIFY2(run.out.startsWith(QLatin1String("ok: ")), qPrintable(QString(run.out + run.err)));
}

void TestAdminTool::checkReportsADamagedFile() {
    TestEnvironment env;
    // 200 notes of 300 characters are 60000 characters, well over the 8 * 4096 = 32768 bytes that
    // the size check below asks for, so the damaged place lies inside the file.
    for (int i = 0; i < 200; ++i)
        env.addCustomer({{"FirstName", QStringLiteral("F%1").arg(i)},
                         {"LastName", QStringLiteral("L%1").arg(i)},
                         {"NoteF", QString(300, u'x')}});
    // Done before the file is changed behind the engine's back, so that the check doesn't go
    // through a connection opened on the undamaged file.
    SqliteEngine::clearPool();
    {
        QFile f(env.databasePath());
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.size() > 8 * 4096);
        // The 64 bytes start at offset 24676, in the seventh page when pages are 4096 bytes.
        f.seek(6 * 4096 + 100); // a page in the middle of the table
        f.write(QByteArray(64, '\x5a'));
    }
    const Run run = admin({QStringLiteral("check"), QStringLiteral("--database"), env.databasePath()});
    // How the damage is worded, and on which stream, is left open: the run must fail, must not
    // begin with "ok" and must say something.
    QVERIFY2(run.code != 0, qPrintable(run.out));
    QVERIFY2(!run.out.startsWith(QLatin1String("ok")), qPrintable(run.out));
    QVERIFY(!QString(run.out + run.err).trimmed().isEmpty());
}

void TestAdminTool::checkReportsAQuickFindIndexOutOfStep() {
    TestEnvironment env;
    env.addCustomer(QStringLiteral("Ana"), QStringLiteral("Núñez"));
    // Both quick-find tables are emptied while the customer stays in ContactInfo, so exactly 1
    // customer is missing from the index.
    env.execute(Statement("delete from FindContacts"));
    env.execute(Statement("delete from FindPending"));
    const Run run = admin({QStringLiteral("check"), QStringLiteral("--database"), env.databasePath()});
    // A fault found in the file ends with 1; the commands that these tests see refused end with 2.
    QCOMPARE(run.code, 1);
    QVERIFY2(run.out.contains(QLatin1String("quick-find index: 1 of the customers are missing")), qPrintable(run.out));
}

void TestAdminTool::sqlPrintsCsv_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("output");
    // One value for each case: a column name starting with @, texts starting with =, + and an
    // apostrophe, and a negative number. In SQL '''=x' is the text '=x.
    const QString guarded = QStringLiteral("select '=1+1' as \"@sum\", '+49 30 1234' as phone, '''=x' as q, -5 as n");
    // A cell holding a comma, a quote or a line break is put in quotes, with its own quotes
    // doubled; the apostrophe in O'Neil needs none. Records end in \r\n, while the line break
    // inside the note stays \n.
    QTest::newRow("select") << QStringList{"select FirstName, LastName, NoteF from ContactInfo order by ID"}
                            << "FirstName,LastName,NoteF\r\nO'Neil,\"Smith, Jr.\",\"say \"\"hi\"\"\nline\"\r\n";
    // Each of the five gets an apostrophe in front and is quoted, the header's @sum and the number
    // -5 among them. '=x, which starts with an apostrophe already, gets a second one.
    QTest::newRow("cells a spreadsheet would run as formulas")
        << QStringList{guarded} << "\"'@sum\",phone,q,n\r\n\"'=1+1\",\"'+49 30 1234\",\"''=x\",\"'-5\"\r\n";
    // With --raw the same values come out unchanged, for a program that would take the added
    // apostrophes as data.
    QTest::newRow("--raw, for psql") << QStringList{QStringLiteral("--raw"), guarded}
                                     << "@sum,phone,q,n\r\n=1+1,+49 30 1234,'=x,-5\r\n";
    // psql's \copy reads an empty cell as NULL and "" as the empty text.
    QTest::newRow("NULL and the empty text kept apart")
        << QStringList{QStringLiteral("--raw"), QStringLiteral("select NULL as n, '' as e, 'x' as x from ContactInfo")}
        << "n,e,x\r\n,\"\",x\r\n";
}

void TestAdminTool::sqlPrintsCsv() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    TestEnvironment env;
    // This is the record that the first row prints, and the one that makes the select of NULL and
    // the empty text give a single line.
    env.addCustomer({{"FirstName", "O'Neil"}, {"LastName", "Smith, Jr."}, {"NoteF", "say \"hi\"\nline"}});
    const Run run =
        admin(QStringList{QStringLiteral("sql")} + arguments + QStringList{"--database", env.databaseFolder()});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QCOMPARE(run.out, output);
    // The password must not turn up on either stream.
    QVERIFY(!QString(run.out + run.err).contains(TestEnvironment::password()));
}

void TestAdminTool::sqlRunsOnlyStatementsThatRead_data() {
    QTest::addColumn<QString>("query");  // %1 is the database's folder
    QTest::addColumn<QString>("output"); // empty where the statement is refused
    QTest::newRow("a pragma that reads a table's columns") << "select count(*) from pragma_table_info('ContactInfo')"
                                                           << "count(*)\r\n20\r\n";
    QTest::newRow("delete") << "delete from ContactInfo"
                            << "";
    // The select at the end must not carry the update before it through.
    QTest::newRow("update with a select after it") << "update ContactInfo set LastName = 'x'; select 1"
                                                   << "";
    QTest::newRow("drop") << "drop table ContactInfo"
                          << "";
    QTest::newRow("rekey") << "PRAGMA rekey = 'another password'"
                           << "";
    QTest::newRow("key") << "PRAGMA key = 'another password'"
                         << "";
    QTest::newRow("journal mode set") << "PRAGMA journal_mode = WAL"
                                      << "";
    // Asking for the mode is refused as well, even without a value to set, and so is the same
    // question put as a select in the next row.
    QTest::newRow("journal mode read") << "PRAGMA journal_mode"
                                       << "";
    QTest::newRow("journal mode through a table-valued function") << "select * from pragma_journal_mode"
                                                                  << "";
    QTest::newRow("writable schema") << "PRAGMA writable_schema = ON"
                                     << "";
    // This statement and the attach below name a file in the database's own folder, where the
    // listing at the end of the test would show it.
    QTest::newRow("vacuum into a file") << "VACUUM INTO '%1/copy.mdb'"
                                        << "";
    QTest::newRow("vacuum") << "VACUUM"
                            << "";
    QTest::newRow("attach") << "ATTACH '%1/other.mdb' AS other"
                            << "";
    // This begins with select like a harmless query, so the first word of a statement can't decide
    // whether it is refused.
    QTest::newRow("the cipher's export") << "select sqlcipher_export('main')"
                                         << "";
}

void TestAdminTool::sqlRunsOnlyStatementsThatRead() {
    QFETCH(QString, query);
    QFETCH(QString, output);
    TestEnvironment env;
    env.addCustomer(QStringLiteral("Ann"), QStringLiteral("Lee"));
    // Taken before the run, to show afterwards that a refused statement changed no record.
    const QStringList before = env.rows(Statement("select * from ContactInfo"));
    const QString folder = env.databaseFolder();
    // Only the queries that name a file contain %1; the others pass through the replacement
    // unchanged.
    const Run run = admin({QStringLiteral("sql"), QString(query).replace(QStringLiteral("%1"), folder),
                           QStringLiteral("--database"), folder});
    // For a refused statement the expected output is empty, so not even a CSV header may be
    // printed.
    QCOMPARE(run.out, output);
    if (output.isEmpty()) {
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.contains(QLatin1String(" was refused: this connection runs only statements that read")),
                 qPrintable(run.err));
    } else {
        QVERIFY2(run.code == 0, qPrintable(run.err));
    }

    // The file is as it was: in the rollback journal, the same records under the same password, and nothing
    // written beside it.
    SqliteEngine::clearPool();
    // "delete" is SQLite's name for the usual rollback journal, the mode that the WAL row tries to
    // change.
    QCOMPARE(journalModeOf(env.databasePath()), QByteArray("delete"));
    QCOMPARE(env.rows(Statement("select * from ContactInfo")), before);
    // The database must be the only file left: no journal, no log and no copy.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{ConnectionSettings::fileName()});
}

void TestAdminTool::passwordFromAPromptWhenNoneIsStored() {
    TestEnvironment env;
    // Removed only after the environment has set up its database, so the file still has the
    // password but the tool finds none stored and has to ask.
    SettingsStore::instance().removeKey(QLatin1String(SettingsStore::optionsApp),
                                        QLatin1String(SettingsStore::optionsSection), QStringLiteral("DBPassword"));
    const Run run = admin({QStringLiteral("check"), QStringLiteral("--database"), env.databaseFolder()},
                          {TestEnvironment::password()});
    // Asked exactly once, and with nothing else asked before or after.
    QCOMPARE(run.prompts, QStringList{QStringLiteral("Database password: ")});
    QCOMPARE(run.code, 0);
    QVERIFY(!QString(run.out + run.err).contains(TestEnvironment::password()));
}

void TestAdminTool::rekeyChangesThePasswordAndKeepsEveryRecord() {
    TestEnvironment env;
    for (int i = 0; i < 50; ++i)
        env.addCustomer(QStringLiteral("F%1").arg(i), QStringLiteral("L%1").arg(i));
    const QStringList before = env.rows(Statement("select * from ContactInfo order by ID"));
    // The apostrophes would end an SQL text early if the password were put into a statement
    // unquoted.
    const QString next = QStringLiteral("a new password, with 'quotes'");
    // The new password is given twice, as entry and repetition. The old one comes from the
    // settings, so no answer is queued for it.
    const Run run = admin({QStringLiteral("rekey"), QStringLiteral("--database"), env.databaseFolder()}, {next, next});
    QVERIFY2(run.code == 0, qPrintable(QString(run.out + run.err)));
    QVERIFY(!QString(run.out + run.err).contains(next));

    // Lets go of connections from before the change, so that the opens below have to key the file
    // afresh.
    SqliteEngine::clearPool();
    ConnectionSettings old = env.connectionSettings();
    QVERIFY_THROWS_EXCEPTION(DatabaseError, Connection(old).open());
    // The desktop's setting follows, so the test environment (which reads it) opens with the new password.
    QCOMPARE(SettingsStore::instance().databasePassword(), next);
    ConnectionSettings renewed = old;
    renewed.password = next;
    Connection c(renewed);
    Connection::Scope scope(c);
    QStringList after;
    // The records are read over a connection given the new password explicitly. Fields are joined
    // with '|' as env.rows() joins them, so the two lists can be compared.
    for (Result r = c.query(Statement("select * from ContactInfo order by ID")); !r.eof(); r.moveNext()) {
        QStringList fields;
        for (int i = 0; i < r.fieldCount(); ++i)
            fields << r.value(i);
        after << fields.join(QLatin1Char('|'));
    }
    QCOMPARE(after, before);
    // Changing the password must leave no second copy of the database in the folder.
    QCOMPARE(QDir(env.databaseFolder()).entryList(QDir::Files), QStringList{ConnectionSettings::fileName()});
}

void TestAdminTool::rekeyRefusesDifferingEntries() {
    TestEnvironment env;
    SqliteEngine::clearPool();
    QFile f(env.databasePath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The whole file is kept, so that the comparison after the refusal is byte for byte and would
    // show even a rewrite that left the records alone.
    const QByteArray before = f.readAll();
    f.close();
    const Run run = admin({QStringLiteral("rekey"), QStringLiteral("--database"), env.databaseFolder()},
                          {QStringLiteral("one"), QStringLiteral("two")});
    QCOMPARE(run.code, 2);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    // The environment can still read the database after the refusal; the count is 0 because this
    // test adds no customer.
    QCOMPARE(env.scalar(Statement("select count(*) from ContactInfo")), QStringLiteral("0"));
}

void TestAdminTool::migrateUpgradesAnEarlierFile() {
    TestEnvironment env(false);
    // The earlier file starts with 40 customers; the two added below make the 42 counted after the
    // upgrade.
    QVERIFY(EarlierFormat::write(env.databasePath(), TestEnvironment::password(), 40));
    // Two customers that the earlier engine, comparing the case of ASCII letters only, held apart.
    EarlierFormat::run(env.databasePath(), TestEnvironment::password(),
                       QStringLiteral("INSERT INTO ContactInfo (FirstName, LastName, Phone1, Email1f) VALUES "
                                      "('Øystein', 'Ås', '', ''), ('øystein', 'ås', '', '');"));
    Run run = admin({QStringLiteral("migrate"), QStringLiteral("--database"), env.databaseFolder()});
    QVERIFY2(run.code == 0, qPrintable(QString(run.out + run.err)));
    QVERIFY(run.out.contains(QLatin1String("was upgraded")));
    // The two names are the same once the case of Ø and Å is disregarded too, so the second
    // customer is kept under a name with (2) added, and the tool tells the user of it.
    QVERIFY2(run.out.contains(QStringLiteral("\"øystein ås (2)\"")), qPrintable(run.out));
    // The upgrade leaves a backup beside the database, under its name with the suffix added.
    QVERIFY(QFile::exists(env.databasePath() + FormatMigration::backupSuffix()));
    QCOMPARE(env.scalar(Statement("select count(*) from ContactInfo")), QStringLiteral("42"));

    // A second run finds nothing to do and counts as a success, so the command can be repeated.
    run = admin({QStringLiteral("migrate"), QStringLiteral("--database"), env.databaseFolder()});
    QCOMPARE(run.code, 0);
    QVERIFY(run.out.contains(QLatin1String("current format already")));
    QCOMPARE(admin({QStringLiteral("check"), QStringLiteral("--database"), env.databaseFolder()}).code, 0);
}

void TestAdminTool::backupListAndRestore() {
    TestEnvironment env;
    env.addCustomer(QStringLiteral("Ann"), QStringLiteral("Lee"));
    // Here the option and its value are one argument joined by =; other tests pass them as two.
    // The tool takes both forms.
    const QString database = QStringLiteral("--database=") + env.databaseFolder();
    Run run = admin({QStringLiteral("backup"), database});
    QCOMPARE(run.code, 0);
    QVERIFY2(run.out.startsWith(QLatin1String("Backup written and verified: ")), qPrintable(run.out + run.err));
    const QStringList made =
        QDir(env.databaseFolder() + QStringLiteral("/Backups")).entryList({QStringLiteral("*.mdb")});
    QCOMPARE(made.size(), 1);
    // Added after the backup was made, so a restore shows by Bob's absence.
    env.addCustomer(QStringLiteral("Bob"), QStringLiteral("Ray"));

    run = admin({QStringLiteral("list-backups"), database});
    QCOMPARE(run.code, 0);
    // The counts are those of the backup, 1 customer, although the database holds 2 by now.
    QVERIFY2(run.out.contains(made.first()) &&
                 run.out.contains(QLatin1String("\t1 customers\t0 notes\t0 leads\tgood\n")),
             qPrintable(run.out));

    // Without --yes nothing is restored: the run ends with 2, says what to add, and both customers
    // are still there.
    run = admin({QStringLiteral("restore"), made.first(), database});
    QCOMPARE(run.code, 2);
    QVERIFY2(run.err.contains(QLatin1String("Add --yes to restore it.")), qPrintable(run.err));
    QCOMPARE(env.rows(Statement("select FirstName from ContactInfo order by ID")), (QStringList{"Ann", "Bob"}));

    run = admin({QStringLiteral("restore"), made.first(), QStringLiteral("--yes"), database});
    QCOMPARE(run.code, 0);
    QVERIFY2(run.out.startsWith(QLatin1String("The backup of ")), qPrintable(run.out + run.err));
    QCOMPARE(env.rows(Statement("select FirstName from ContactInfo order by ID")), QStringList{"Ann"});
    QVERIFY(!QString(run.out + run.err).contains(TestEnvironment::password()));

    // Confirming doesn't help when there is no such backup; the run fails with a message that
    // names the backup.
    run = admin({QStringLiteral("restore"), QStringLiteral("no-such-backup.mdb"), QStringLiteral("--yes"), database});
    QCOMPARE(run.code, 2);
    QVERIFY(run.err.startsWith(QLatin1String("The backup ")));
}

// A file named on the command line is the one used, whatever its name, not the program's own file beside it; a
// backup that fails its check is told on its one line of the list.
void TestAdminTool::commandsUseTheFileNamed() {
    TestEnvironment env;
    env.addCustomer(QStringLiteral("Ann"), QStringLiteral("Lee"));
    // Called before the copy is made, so that the file isn't copied while the engine still holds a
    // connection to it.
    SqliteEngine::clearPool();
    const QString copy = env.databaseFolder() + QStringLiteral("/copy-of-monday.mdb");
    QVERIFY(QFile::copy(env.databasePath(), copy));
    // Bob goes only into the program's own file. The count of 1 below therefore shows that the
    // copy was read; the file beside it would give 2.
    env.addCustomer(QStringLiteral("Bob"), QStringLiteral("Ray"));
    Run run = admin({QStringLiteral("sql"), QStringLiteral("select count(*) from ContactInfo"),
                     QStringLiteral("--database"), copy});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QCOMPARE(run.out, QStringLiteral("count(*)\r\n1\r\n"));

    const QString database = QStringLiteral("--database=") + env.databaseFolder();
    QCOMPARE(admin({QStringLiteral("backup"), database}).code, 0);
    const QDir backups(env.databaseFolder() + QStringLiteral("/Backups"));
    // value(0) gives an empty name when there is no backup, and the copy below then fails the test
    // instead of reading past the end of the list.
    const QString good = backups.entryList({QStringLiteral("*.mdb")}).value(0);
    // A second backup of the day whose pages were overwritten in the middle.
    const QString damaged = backups.filePath(QString(good).replace(QStringLiteral(".mdb"), QStringLiteral("-1.mdb")));
    QVERIFY(QFile::copy(backups.filePath(good), damaged));
    QFile f(damaged);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // The 12288 bytes written from offset 4196 reach from the second page into the fifth, and the
    // first page stays as it was.
    QVERIFY(f.seek(4096 + 100));
    f.write(QByteArray(3 * 4096, 'x'));
    f.close();
    run = admin({QStringLiteral("list-backups"), database});
    // A damaged backup in the list doesn't make the command itself fail.
    QCOMPARE(run.code, 0);
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(lines.size() == 2, qPrintable(run.out));
    // Each line must start with the folder's path: a message that ran over several lines would
    // leave some that don't, and would raise their number above two.
    for (const QString& line : lines)
        QVERIFY2(line.startsWith(backups.absolutePath()), qPrintable(run.out));
}

void TestAdminTool::serverAddressIsToldApart_data() {
    QTest::addColumn<QString>("address");
    // The two rows cover both spellings of the scheme, one with a user name, the other with a port
    // and an option after the question mark.
    QTest::newRow("postgresql://") << "postgresql://brelvane@dbhost/brelvane";
    QTest::newRow("postgres://, TLS named") << "postgres://dbhost:5433/office?sslmode=verify-full";
}

// A server's address is the server's, whatever form it takes; the file commands say so instead of looking for a
// file of that name.
void TestAdminTool::serverAddressIsToldApart() {
    QFETCH(QString, address);
    TestEnvironment env;
    const Run run = admin({QStringLiteral("check"), QStringLiteral("--database"), address});
    // The address is recognised before any file is looked for, so the message speaks of a server
    // and not of a missing file.
    QCOMPARE(run.code, 2);
    QVERIFY2(run.err.contains(QLatin1String("PostgreSQL server")), qPrintable(run.err));
}

// On a server's address the tool backs up, lists and restores through pg_dump and pg_restore, as the program does.
void TestAdminTool::serverBackupListAndRestore() {
    TestEnvironment env;
    env.addCustomer(QStringLiteral("Ann"), QStringLiteral("Lee"));
    // In this test the environment's databaseFolder() gives the server's address, which goes to
    // --database just as a folder would.
    const QStringList database{QStringLiteral("--database"), env.databaseFolder()};
    const Run made = admin(QStringList{QStringLiteral("backup")} + database);
    QVERIFY2(made.code == 0 && made.out.startsWith(QLatin1String("Backup written and verified: ")) &&
                 made.out.contains(QLatin1String("1 customers")),
             qPrintable(QString(made.out + made.err)));
    QVERIFY(made.prompts.isEmpty()); // the database file's password is no business of the server
    // As with files, the customer added after the backup is what tells the restored state from the
    // one before it.
    env.addCustomer(QStringLiteral("Bob"), QStringLiteral("Ray"));
    const Run listed = admin(QStringList{QStringLiteral("list-backups")} + database);
    QCOMPARE(listed.code, 0);
    const QStringList lines = listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().endsWith(QLatin1String("1 customers\t0 notes\t0 leads\tgood")), qPrintable(listed.out));
    // The first field of a line, up to the tab, is the backup's full path. restore is given the
    // bare file name, which it looks up in the folder of backups.
    const QString backup = QFileInfo(lines.first().section(QLatin1Char('\t'), 0, 0)).fileName();
    const Run unconfirmed = admin(QStringList{QStringLiteral("restore"), backup} + database);
    QCOMPARE(unconfirmed.code, 2);
    // The refused restore must leave both customers in place.
    QCOMPARE(env.scalar(Statement("select count(*) from ContactInfo")), QStringLiteral("2"));
    const Run restored = admin(QStringList{QStringLiteral("restore"), backup, QStringLiteral("--yes")} + database);
    QVERIFY2(restored.code == 0, qPrintable(restored.err));
    QCOMPARE(env.rows(Statement("select FirstName from ContactInfo")), QStringList{"Ann"});
    QVERIFY2(restored.out.contains(QLatin1String("-before-restore")), qPrintable(restored.out));
    // A file outside the folder of backups is refused.
    const QString outside = env.scratchFolder() + QLatin1Char('/') + backup;
    // The file is a copy of a good backup under the same name, and --yes is given below, so only
    // its place can be the reason for the refusal.
    QVERIFY(QFile::copy(lines.first().section(QLatin1Char('\t'), 0, 0), outside));
    const Run refused = admin(QStringList{QStringLiteral("restore"), outside, QStringLiteral("--yes")} + database);
    QCOMPARE(refused.code, 2);
    QVERIFY2(refused.err.contains(QLatin1String("not in the folder of backups")), qPrintable(refused.err));
}

QTEST_GUILESS_MAIN(TestAdminTool)
#include "tst_admintool.moc"
