// brelvane-admin's commands, run on real database files with the password from the settings or a prompt.
#include "admin/AdminTool.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/FormatMigration.h"
#include "data/SqliteEngine.h"
#include "kit/SettingsStore.h"
#include "support/EarlierFormat.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTextStream>

using namespace bv;
using namespace bv::test;

namespace {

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
                         return answers.isEmpty() ? QString() : answers.takeFirst();
                     }};
    run.code = AdminTool::run(arguments, io);
    out.flush();
    err.flush();
    return run;
}

} // namespace

class TestAdminTool : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void checkPassesAGoodFile();
    void checkReportsADamagedFile();
    void checkReportsAQuickFindIndexOutOfStep();
    void sqlPrintsCsvAndRefusesWrites_data();
    void sqlPrintsCsvAndRefusesWrites();
    void passwordFromAPromptWhenNoneIsStored();
    void rekeyChangesThePasswordAndKeepsEveryRecord();
    void rekeyRefusesDifferingEntries();
    void migrateUpgradesAnEarlierFile();
    void backupListAndRestore();
};

void TestAdminTool::initTestCase() {
    if (TestEnvironment::isServer())
        QSKIP("the tool works on database files");
}

void TestAdminTool::checkPassesAGoodFile() {
    TestEnvironment env;
    env.execute(Statement("insert into ContactInfo (FirstName, LastName) values ('Émile', 'Zola')"));
    const Run run = admin({QStringLiteral("check"), QStringLiteral("--database"), env.databaseFolder()});
    QCOMPARE(run.code, 0);
    QVERIFY2(run.out.startsWith(QLatin1String("ok: ")), qPrintable(QString(run.out + run.err)));
}

void TestAdminTool::checkReportsADamagedFile() {
    TestEnvironment env;
    for (int i = 0; i < 200; ++i)
        env.execute(Statement(QStringLiteral("insert into ContactInfo (FirstName, LastName, NoteF) values (?, ?, ?)"))
                        .bind(QStringLiteral("F%1").arg(i))
                        .bind(QStringLiteral("L%1").arg(i))
                        .bind(QString(300, u'x')));
    SqliteEngine::clearPool();
    {
        QFile f(env.databasePath());
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.size() > 8 * 4096);
        f.seek(6 * 4096 + 100); // a page in the middle of the table
        f.write(QByteArray(64, '\x5a'));
    }
    const Run run = admin({QStringLiteral("check"), QStringLiteral("--database"), env.databasePath()});
    QVERIFY2(run.code != 0, qPrintable(run.out));
    QVERIFY2(!run.out.startsWith(QLatin1String("ok")), qPrintable(run.out));
    QVERIFY(!QString(run.out + run.err).trimmed().isEmpty());
}

void TestAdminTool::checkReportsAQuickFindIndexOutOfStep() {
    TestEnvironment env;
    env.execute(Statement("insert into ContactInfo (FirstName, LastName) values ('Ana', 'Núñez')"));
    env.execute(Statement("delete from FindContacts"));
    env.execute(Statement("delete from FindPending"));
    const Run run = admin({QStringLiteral("check"), QStringLiteral("--database"), env.databasePath()});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.out.contains(QLatin1String("quick-find index: 1 of the customers are missing")), qPrintable(run.out));
}

void TestAdminTool::sqlPrintsCsvAndRefusesWrites_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("output");
    QTest::newRow("select") << "select FirstName, LastName, NoteF from ContactInfo order by ID" << 0
                            << "FirstName,LastName,NoteF\r\nO'Neil,\"Smith, Jr.\",\"say \"\"hi\"\"\nline\"\r\n";
    QTest::newRow("delete") << "delete from ContactInfo" << 2 << "";
    QTest::newRow("update with a select after it") << "update ContactInfo set LastName = 'x'; select 1" << 2 << "";
    QTest::newRow("drop") << "drop table ContactInfo" << 2 << "";
}

void TestAdminTool::sqlPrintsCsvAndRefusesWrites() {
    QFETCH(QString, query);
    QFETCH(int, code);
    QFETCH(QString, output);
    TestEnvironment env;
    env.execute(Statement(QStringLiteral("insert into ContactInfo (FirstName, LastName, NoteF) values (?, ?, ?)"))
                    .bind(QStringLiteral("O'Neil"))
                    .bind(QStringLiteral("Smith, Jr."))
                    .bind(QStringLiteral("say \"hi\"\nline")));
    const Run run = admin({QStringLiteral("sql"), query, QStringLiteral("--database"), env.databaseFolder()});
    QCOMPARE(run.code, code);
    QCOMPARE(run.out, output);
    QCOMPARE(env.rows(Statement("select LastName from ContactInfo")), QStringList{QStringLiteral("Smith, Jr.")});
    QVERIFY(!QString(run.out + run.err).contains(TestEnvironment::password()));
}

void TestAdminTool::passwordFromAPromptWhenNoneIsStored() {
    TestEnvironment env;
    SettingsStore::instance().removeKey(QLatin1String(SettingsStore::optionsApp),
                                        QLatin1String(SettingsStore::optionsSection), QStringLiteral("DBPassword"));
    const Run run = admin({QStringLiteral("check"), QStringLiteral("--database"), env.databaseFolder()},
                          {TestEnvironment::password()});
    QCOMPARE(run.prompts, QStringList{QStringLiteral("Database password: ")});
    QCOMPARE(run.code, 0);
    QVERIFY(!QString(run.out + run.err).contains(TestEnvironment::password()));
}

void TestAdminTool::rekeyChangesThePasswordAndKeepsEveryRecord() {
    TestEnvironment env;
    for (int i = 0; i < 50; ++i)
        env.execute(Statement(QStringLiteral("insert into ContactInfo (FirstName, LastName) values (?, ?)"))
                        .bind(QStringLiteral("F%1").arg(i))
                        .bind(QStringLiteral("L%1").arg(i)));
    const QStringList before = env.rows(Statement("select * from ContactInfo order by ID"));
    const QString next = QStringLiteral("a new password, with 'quotes'");
    const Run run = admin({QStringLiteral("rekey"), QStringLiteral("--database"), env.databaseFolder()}, {next, next});
    QVERIFY2(run.code == 0, qPrintable(QString(run.out + run.err)));
    QVERIFY(!QString(run.out + run.err).contains(next));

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
    for (Result r = c.query(Statement("select * from ContactInfo order by ID")); !r.eof(); r.moveNext()) {
        QStringList fields;
        for (int i = 0; i < r.fieldCount(); ++i)
            fields << r.value(i);
        after << fields.join(QLatin1Char('|'));
    }
    QCOMPARE(after, before);
    QCOMPARE(QDir(env.databaseFolder()).entryList(QDir::Files), QStringList{ConnectionSettings::fileName()});
}

void TestAdminTool::rekeyRefusesDifferingEntries() {
    TestEnvironment env;
    SqliteEngine::clearPool();
    QFile f(env.databasePath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    const Run run = admin({QStringLiteral("rekey"), QStringLiteral("--database"), env.databaseFolder()},
                          {QStringLiteral("one"), QStringLiteral("two")});
    QCOMPARE(run.code, 2);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    QCOMPARE(env.scalar(Statement("select count(*) from ContactInfo")), QStringLiteral("0"));
}

void TestAdminTool::migrateUpgradesAnEarlierFile() {
    TestEnvironment env(false);
    QVERIFY(EarlierFormat::write(env.databasePath(), TestEnvironment::password(), 40));
    Run run = admin({QStringLiteral("migrate"), QStringLiteral("--database"), env.databaseFolder()});
    QVERIFY2(run.code == 0, qPrintable(QString(run.out + run.err)));
    QVERIFY(run.out.contains(QLatin1String("was upgraded")));
    QVERIFY(QFile::exists(env.databasePath() + FormatMigration::backupSuffix()));
    QCOMPARE(env.scalar(Statement("select count(*) from ContactInfo")), QStringLiteral("40"));

    run = admin({QStringLiteral("migrate"), QStringLiteral("--database"), env.databaseFolder()});
    QCOMPARE(run.code, 0);
    QVERIFY(run.out.contains(QLatin1String("current format already")));
    QCOMPARE(admin({QStringLiteral("check"), QStringLiteral("--database"), env.databaseFolder()}).code, 0);
}

void TestAdminTool::backupListAndRestore() {
    TestEnvironment env;
    env.addCustomer(QStringLiteral("Ann"), QStringLiteral("Lee"));
    const QString database = QStringLiteral("--database=") + env.databaseFolder();
    Run run = admin({QStringLiteral("backup"), database});
    QCOMPARE(run.code, 0);
    QVERIFY2(run.out.startsWith(QLatin1String("Backup written and verified: ")), qPrintable(run.out + run.err));
    const QStringList made =
        QDir(env.databaseFolder() + QStringLiteral("/Backups")).entryList({QStringLiteral("*.mdb")});
    QCOMPARE(made.size(), 1);
    env.addCustomer(QStringLiteral("Bob"), QStringLiteral("Ray"));

    run = admin({QStringLiteral("list-backups"), database});
    QCOMPARE(run.code, 0);
    QVERIFY2(run.out.contains(made.first()) &&
                 run.out.contains(QLatin1String("\t1 customers\t0 notes\t0 leads\tgood\n")),
             qPrintable(run.out));

    run = admin({QStringLiteral("restore"), made.first(), database});
    QCOMPARE(run.code, 2);
    QVERIFY2(run.err.contains(QLatin1String("Add --yes to restore it.")), qPrintable(run.err));
    QCOMPARE(env.rows(Statement("select FirstName from ContactInfo order by ID")), (QStringList{"Ann", "Bob"}));

    run = admin({QStringLiteral("restore"), made.first(), QStringLiteral("--yes"), database});
    QCOMPARE(run.code, 0);
    QVERIFY2(run.out.startsWith(QLatin1String("The backup of ")), qPrintable(run.out + run.err));
    QCOMPARE(env.rows(Statement("select FirstName from ContactInfo order by ID")), QStringList{"Ann"});
    QVERIFY(!QString(run.out + run.err).contains(TestEnvironment::password()));

    run = admin({QStringLiteral("restore"), QStringLiteral("no-such-backup.mdb"), QStringLiteral("--yes"), database});
    QCOMPARE(run.code, 2);
    QVERIFY(run.err.startsWith(QLatin1String("The backup ")));
}

QTEST_GUILESS_MAIN(TestAdminTool)
#include "tst_admintool.moc"
