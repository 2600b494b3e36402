// The backups of a server database through pg_dump and pg_restore: taken, checked, listed and restored, the
// password kept off every command line, the day's backup taken once, and the failures told in plain words.
#include "data/DatabaseError.h"
#include "data/DateText.h"
#include "data/PgDump.h"
#include "data/PgEngine.h"
#include "safety/Backups.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

using namespace bv;
using namespace bv::test;

class TestServerBackups : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void roundTrip_data();
    void roundTrip();
    void passwordStaysInAPrivateFileGoneAfterwards();
    void userWithoutRightsIsToldPlainly();
    void backupOutsideTheFolderIsRefused();
    void cutOffDumpIsRefusedAndPrunesNothing();
    void toolsMissingOrOlderAreNamed_data();
    void toolsMissingOrOlderAreNamed();
    void dayBackupOncePerDayBetweenDesktops();

private:
    ConnectionSettings settings() const { return m_env->connectionSettings(); }
    QStringList customers() const { return m_env->rows(Statement("select FirstName from ContactInfo order by ID")); }
    BackupInfo takeAt(const QDateTime& time, Backups::Asked asked = Backups::Asked::ByTheProgram);
    // A folder of tools (<root>/<major>/bin) whose pg_dump is `dumpScript` and whose pg_restore is the system's.
    QString fakeTools(int major, const QByteArray& dumpScript) const;

    std::unique_ptr<TestEnvironment> m_env;
};

void TestServerBackups::init() {
    if (!TestEnvironment::isServer())
        QSKIP("belongs to the server engine (the file's backups are in tst_backups)");
    m_env = std::make_unique<TestEnvironment>();
}

void TestServerBackups::cleanup() {
    PgDump::setToolStartObserverForTesting({});
    PgDump::setToolRootForTesting({});
    m_env.reset();
    DateText::setClockForTesting({});
}

BackupInfo TestServerBackups::takeAt(const QDateTime& time, Backups::Asked asked) {
    DateText::setClockForTesting([time] { return time; });
    return Backups::take(settings(), asked);
}

QString TestServerBackups::fakeTools(int major, const QByteArray& dumpScript) const {
    const QString bin = m_env->scratchFolder() + QStringLiteral("/tools/%1/bin").arg(major);
    QDir().mkpath(bin);
    QFile dump(bin + QStringLiteral("/pg_dump"));
    dump.open(QIODevice::WriteOnly);
    dump.write("#!/bin/sh\n" + dumpScript + "\n");
    dump.close();
    dump.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::link(QStringLiteral("/usr/lib/postgresql/15/bin/pg_restore"), bin + QStringLiteral("/pg_restore"));
    return m_env->scratchFolder() + QStringLiteral("/tools");
}

void TestServerBackups::roundTrip_data() {
    QTest::addColumn<bool>("byTheUser");
    QTest::addColumn<QString>("ending");
    QTest::newRow("the program's backup") << false << QString();
    QTest::newRow("Back Up Now") << true << QStringLiteral("manual");
}

void TestServerBackups::roundTrip() {
    QFETCH(bool, byTheUser);
    QFETCH(QString, ending);
    const Backups::Asked asked = byTheUser ? Backups::Asked::ByTheUser : Backups::Asked::ByTheProgram;
    const qint64 ann = m_env->addCustomer("Ann", "Lee");
    m_env->addCustomer("Bob", "Ray");
    m_env->addNote(ann, "first call");
    m_env->addLead("lead one");
    m_env->addLead("lead two");
    const BackupInfo made = takeAt(QDateTime(QDate(2026, 5, 4), QTime(8, 0)), asked);
    QVERIFY2(made.good, qPrintable(made.problem));
    QCOMPARE((QList<qint64>{made.customers, made.notes, made.leads}), (QList<qint64>{2, 1, 2}));
    QCOMPARE(made.ending, ending);
    QVERIFY2(QFileInfo(made.path).fileName().startsWith(QLatin1String("Brelvanedb-2026-05-04-080000")) &&
                 made.path.endsWith(QLatin1String(".dump")),
             qPrintable(made.path));
    // In the user's own folder of backups, a folder for this server and database, both owner-only.
    const QString folder = QFileInfo(made.path).absolutePath();
    QCOMPARE(QFileInfo(folder).absolutePath(), m_env->dataHome() + QStringLiteral("/Brelvane/Backups"));
    QVERIFY2(QFileInfo(folder).fileName().contains(m_env->serverDatabase()), qPrintable(folder));
    for (const QString& f : {folder, QFileInfo(folder).absolutePath()}) {
        struct stat facts {};
        QCOMPARE(::stat(QFile::encodeName(f).constData(), &facts), 0);
        QCOMPARE(facts.st_mode & 0777, 0700u);
    }
    // The scratch database of the check is gone.
    QCOMPARE(m_env->rows(Statement("select datname from pg_database where datname like 'brelvane_check_%'")),
             QStringList());

    // A change after the backup is undone by its restore.
    m_env->addCustomer("Cid", "Moe");
    m_env->execute(Statement("delete from QuickLead"));
    m_env->execute(Statement("update ContactInfo set City = 'Oslo' where ID = ?").bind(ann));
    const QList<BackupInfo> listed = Backups::list(settings());
    QCOMPARE(listed.size(), 1);
    QVERIFY2(listed.first().good, qPrintable(listed.first().problem));
    QCOMPARE((QList<qint64>{listed.first().customers, listed.first().notes, listed.first().leads}),
             (QList<qint64>{2, 1, 2}));
    DateText::setClockForTesting([] { return QDateTime(QDate(2026, 5, 4), QTime(9, 0)); });
    const Backups::RestoreOutcome outcome = Backups::restore(settings(), made.path);
    QVERIFY2(outcome.restored, qPrintable(outcome.message));
    QCOMPARE(customers(), (QStringList{"Ann", "Bob"}));
    QCOMPARE(m_env->scalar(Statement("select count(*) from QuickLead")), QStringLiteral("2"));
    QCOMPARE(m_env->scalar(Statement("select count(*) from LeadInfo")), QStringLiteral("1"));
    QCOMPARE(m_env->scalar(Statement("select City from ContactInfo where ID = ?").bind(ann)), QString());
    // New records go on from the restored numbering.
    QVERIFY(m_env->addCustomer("Dan", "Poe") > ann);
    // The database as it was before is kept among the backups, and holds the change.
    QVERIFY(QFileInfo(outcome.safetyCopy).fileName().contains(QLatin1String("-before-restore")));
    const BackupInfo before = Backups::verify(outcome.safetyCopy, settings());
    QVERIFY2(before.good, qPrintable(before.problem));
    QCOMPARE((QList<qint64>{before.customers, before.notes, before.leads}), (QList<qint64>{3, 1, 0}));
    QVERIFY(outcome.message.contains(QFileInfo(outcome.safetyCopy).fileName()));
    QCOMPARE(Backups::list(settings()).size(), 2);
}

void TestServerBackups::passwordStaysInAPrivateFileGoneAfterwards() {
    m_env->addCustomer("Ann", "Lee");
    const QString password = TestEnvironment::serverPassword();
    QList<PgDump::ToolStart> starts;
    QStringList problems;
    PgDump::setToolStartObserverForTesting([&](const PgDump::ToolStart& start) {
        starts << start;
        struct stat file {
        }, folder{};
        if (::stat(QFile::encodeName(start.passwordFile).constData(), &file) != 0 ||
            ::stat(QFile::encodeName(QFileInfo(start.passwordFile).absolutePath()).constData(), &folder) != 0) {
            problems << QStringLiteral("no password file while %1 runs").arg(start.program);
            return;
        }
        if ((file.st_mode & 0777) != 0600 || (folder.st_mode & 0777) != 0700)
            problems << QStringLiteral("password file or folder not owner-only");
        QFile f(start.passwordFile);
        f.open(QIODevice::ReadOnly);
        if (!f.readAll().contains(password.toUtf8()))
            problems << QStringLiteral("the password file lacks the password");
        // What the running child was given, as the system shows it to every user.
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(start.pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(password.toUtf8()))
            problems << QStringLiteral("the password is on the command line");
        QFile environ(QStringLiteral("/proc/%1/environ").arg(start.pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().contains("PGPASSWORD"))
            problems << QStringLiteral("PGPASSWORD is in the environment");
    });
    const BackupInfo made = Backups::take(settings());
    QVERIFY2(made.good, qPrintable(made.problem));
    QVERIFY(Backups::restore(settings(), made.path).restored);
    QCOMPARE(problems, QStringList());
    QVERIFY(starts.size() >= 4); // the dump, its check, the copy before the restore, the restore
    for (const PgDump::ToolStart& start : std::as_const(starts)) {
        QVERIFY2(!start.arguments.join(QLatin1Char(' ')).contains(password), qPrintable(start.program));
        QVERIFY(!start.environment.join(QLatin1Char(' ')).contains(password));
        QVERIFY(!start.environment.join(QLatin1Char(' ')).contains(QLatin1String("PGPASSWORD")));
        QVERIFY2(start.environment.size() <= 6, qPrintable(start.environment.join(QLatin1Char(' '))));
        // The database is named inside the connection string, never as an argument of its own.
        QVERIFY(std::all_of(start.arguments.begin(), start.arguments.end(),
                            [](const QString& a) { return a.startsWith(QLatin1String("--")); }));
        QVERIFY(!QFileInfo::exists(start.passwordFile));
        QVERIFY(!QFileInfo::exists(QFileInfo(start.passwordFile).absolutePath()));
    }
}

void TestServerBackups::userWithoutRightsIsToldPlainly() {
    m_env->addCustomer("Ann", "Lee");
    const QString role = QStringLiteral("bv_backup_reader");
    const QString secret = QStringLiteral("reader-secret-5521");
    const QString dropRole = QStringLiteral("DO $$BEGIN IF EXISTS (SELECT FROM pg_roles WHERE rolname = '%1') THEN "
                                            "DROP OWNED BY %1; DROP ROLE %1; END IF; END$$")
                                 .arg(role);
    m_env->serverAdminCommand(dropRole);
    m_env->serverAdminCommand(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(role, secret));
    m_env->serverAdminCommand(QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2").arg(m_env->serverDatabase(), role));
    // The role reaches the database with the keychain's password, and may read nothing of it.
    ConnectionSettings reader = settings();
    reader.target.replace(QLatin1String("postgresql://postgres@"), QStringLiteral("postgresql://%1@").arg(role));
    reader.serverPassword = secret;
    QString message;
    try {
        Backups::take(reader);
    } catch (const DatabaseError& e) {
        message = e.description();
        QCOMPARE(e.kind(), DatabaseError::Kind::AccessRefused);
    }
    PgEngine::clearPool();
    m_env->serverAdminCommand(dropRole);
    QVERIFY2(message.contains(QStringLiteral("the server's user \"%1\" lacks a right").arg(role)) &&
                 message.contains(QLatin1String("permission denied")),
             qPrintable(message));
    QVERIFY(!message.contains(secret));
    // Nothing is left of the copy.
    QCOMPARE(QDir(Backups::folderOf(reader)).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestServerBackups::backupOutsideTheFolderIsRefused() {
    m_env->addCustomer("Ann", "Lee");
    const BackupInfo made = Backups::take(settings());
    QVERIFY2(made.good, qPrintable(made.problem));
    const QString outside = m_env->scratchFolder() + QLatin1Char('/') + QFileInfo(made.path).fileName();
    QVERIFY(QFile::copy(made.path, outside));
    m_env->addCustomer("Bob", "Ray");
    const Backups::RestoreOutcome outcome = Backups::restore(settings(), outside);
    QVERIFY(!outcome.restored);
    QVERIFY2(outcome.message.contains(QLatin1String("only the backups in the folder of backups")),
             qPrintable(outcome.message));
    QVERIFY(!Backups::verify(outside, settings()).good);
    QCOMPARE(customers(), (QStringList{"Ann", "Bob"}));
}

void TestServerBackups::cutOffDumpIsRefusedAndPrunesNothing() {
    m_env->addCustomer("Ann", "Lee");
    // Twelve days of backups, more than the keeping rules keep.
    for (int day = 1; day <= 12; ++day)
        QVERIFY(takeAt(QDateTime(QDate(2026, 3, day), QTime(8, 0))).good);
    const QStringList kept = QDir(Backups::folderOf(settings())).entryList(QDir::Files);
    QVERIFY(kept.size() < 12);
    // A dump cut short: the real pg_dump's output without its end.
    PgDump::setToolRootForTesting(fakeTools(15, "/usr/lib/postgresql/15/bin/pg_dump \"$@\" | head -c 1500"));
    QString message;
    try {
        takeAt(QDateTime(QDate(2026, 5, 20), QTime(8, 0)));
    } catch (const DatabaseError& e) {
        message = e.description();
    }
    QVERIFY2(message.contains(QLatin1String("did not pass its check")), qPrintable(message));
    QCOMPARE(QDir(Backups::folderOf(settings())).entryList(QDir::Files), kept);
    // A cut-off copy put into the folder does not pass either, and is not restored.
    PgDump::setToolRootForTesting({});
    const QString cut = Backups::folderOf(settings()) + QStringLiteral("/Brelvanedb-2026-05-21-080000.dump");
    QFile whole(Backups::folderOf(settings()) + QLatin1Char('/') + kept.last());
    QVERIFY(whole.open(QIODevice::ReadOnly));
    QFile part(cut);
    QVERIFY(part.open(QIODevice::WriteOnly));
    part.write(whole.read(whole.size() / 2));
    part.close();
    QVERIFY(!Backups::verify(cut, settings()).good);
    m_env->addCustomer("Bob", "Ray");
    QVERIFY(!Backups::restore(settings(), cut).restored);
    QCOMPARE(customers(), (QStringList{"Ann", "Bob"}));
}

void TestServerBackups::toolsMissingOrOlderAreNamed_data() {
    QTest::addColumn<int>("installed");
    QTest::addColumn<QString>("told");
    QTest::newRow("none") << 0 << QStringLiteral("are not installed");
    QTest::newRow("older than the server") << 13 << QStringLiteral("are installed, but the server");
}

void TestServerBackups::toolsMissingOrOlderAreNamed() {
    QFETCH(int, installed);
    QFETCH(QString, told);
    QString root = m_env->scratchFolder() + QStringLiteral("/no-tools");
    QDir().mkpath(root);
    if (installed > 0)
        root = fakeTools(installed, "exit 0");
    PgDump::setToolRootForTesting(root);
    QString message;
    try {
        Backups::take(settings());
    } catch (const DatabaseError& e) {
        message = e.description();
    }
    QVERIFY2(message.contains(told) && message.contains(QLatin1String("postgresql-client")), qPrintable(message));
}

void TestServerBackups::dayBackupOncePerDayBetweenDesktops() {
    m_env->addCustomer("Ann", "Lee");
    DateText::setClockForTesting([] { return QDateTime(QDate(2026, 6, 1), QTime(8, 0)); });
    {
        // Another desktop holds the claim: this one leaves the day's backup to it.
        const PgDump::DailyClaim other(settings());
        QVERIFY(other.held());
        QVERIFY(!Backups::takeDailyIfDue(settings()));
    }
    const std::optional<BackupInfo> first = Backups::takeDailyIfDue(settings());
    QVERIFY(first && first->good);
    // A second desktop, with a folder of its own, finds the day done.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_env->scratchFolder() + QStringLiteral("/second-desktop")));
    QVERIFY(!Backups::takeDailyIfDue(settings()));
    QVERIFY(!QFileInfo::exists(Backups::folderOf(settings())));
    DateText::setClockForTesting([] { return QDateTime(QDate(2026, 6, 2), QTime(8, 0)); });
    QVERIFY(Backups::takeDailyIfDue(settings()));
    QVERIFY(QFileInfo::exists(Backups::folderOf(settings())));
}

QTEST_MAIN(TestServerBackups)
#include "tst_serverbackups.moc"
