// The embedded engine's build and file format: the engine's versions, the pinned format, the key derived once
// per run, and the upgrade of files written by earlier versions.
#include "data/BareHandle.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/FormatMigration.h"
#include "data/SqlCipherKey.h"
#include "data/SqliteEngine.h"
#include "safety/Backups.h"
#include "safety/DatabaseCheck.h"
#include "support/EarlierFormat.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sqlcipher/sqlite3.h>

#include <sys/mount.h>

#include <thread>

using namespace bv;
using namespace bv::test;

class TestFileFormat : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void engineVersionsAndFeatures();
    void fileOpensWithTheEnginesOwnDerivationOfThePinnedFormat();
    void keyIsDerivedOncePerRunAndFile();
    void earlierFormatIsUpgradedOnceWithEveryRecord();
    void upgradeWaitsForAnOlderDesktopsWriteAndKeepsIt();
    void wrongPasswordOnEarlierFormatLeavesItUntouched();
    void upgradeOnAFullDiskLeavesTheFileAsItWas();
    void upgradeKeepsCustomersThatDifferOnlyInTheCaseOfOtherLetters();
    void backupOfAFileWithABrokenUniqueIndexIsNotGood();
    void fileLeftInTheWriteAheadLogIsBroughtBack();

private:
    static QStringList customersOf(TestEnvironment& env) {
        return env.rows(Statement("select FirstName, LastName, City from ContactInfo order by ID"));
    }
    static QByteArray bytesOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

void TestFileFormat::initTestCase() {
    if (TestEnvironment::isServer())
        QSKIP("properties of the database file");
}

void TestFileFormat::engineVersionsAndFeatures() {
    TestEnvironment env;
    QCOMPARE(env.scalar(Statement("select sqlite_version()")), QStringLiteral("3.51.3"));
    QVERIFY2(env.scalar(Statement("PRAGMA cipher_version")).startsWith(QLatin1String("4.14.0")),
             qPrintable(env.scalar(Statement("PRAGMA cipher_version"))));
    QCOMPARE(env.scalar(Statement("PRAGMA cipher_provider")), QStringLiteral("openssl"));
    // What the features to come rely on: FTS5 with the trigram tokenizer, UPSERT with RETURNING.
    Connection c = env.connection();
    Connection::Scope scope(c);
    c.execute(Statement("CREATE VIRTUAL TABLE temp.t USING fts5(x, tokenize = 'trigram remove_diacritics 1')"));
    c.execute(Statement("INSERT INTO temp.t (x) VALUES ('Núñez from Kraków')"));
    QCOMPARE(c.query(Statement("SELECT count(*) FROM temp.t WHERE t MATCH 'nunez'")).value(0), QStringLiteral("1"));
    c.execute(Statement("CREATE TEMP TABLE u (k TEXT PRIMARY KEY, n INTEGER)"));
    c.execute(Statement("INSERT INTO u VALUES ('a', 1)"));
    Result r = c.query(Statement("INSERT INTO u VALUES ('a', 1) ON CONFLICT (k) DO UPDATE SET n = n + 1 RETURNING n"));
    QCOMPARE(r.value(0), QStringLiteral("2"));
}

// The program derives the key itself and opens with the raw key; the file must still be exactly what the engine
// writes for the pinned SQLCipher 4 settings and the password, so any SQLCipher 4 opens it with the password.
void TestFileFormat::fileOpensWithTheEnginesOwnDerivationOfThePinnedFormat() {
    TestEnvironment env;
    env.addCustomer(QStringLiteral("Pinned"), QStringLiteral("Format"));
    SqliteEngine::clearPool();
    QCOMPARE(QFileInfo(env.databasePath()).size() % sqlcipher::kPageSize, 0);

    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(env.databasePath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
             SQLITE_OK);
    const QByteArray password = TestEnvironment::password().toUtf8();
    sqlite3_key(db, password.constData(), int(password.size()));
    // SQLCipher 4's published defaults, spelled out rather than taken from this build.
    QCOMPARE(
        sqlite3_exec(db,
                     "PRAGMA cipher_page_size = 4096; PRAGMA kdf_iter = 256000;"
                     "PRAGMA cipher_hmac_algorithm = HMAC_SHA512; PRAGMA cipher_kdf_algorithm = PBKDF2_HMAC_SHA512;",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db, "select LastName from ContactInfo", -1, &stmt, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_step(stmt), SQLITE_ROW);
    QCOMPARE(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))), QStringLiteral("Format"));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

void TestFileFormat::keyIsDerivedOncePerRunAndFile() {
    TestEnvironment env;
    SqliteEngine::forgetKeys();
    SqliteEngine::clearPool();
    const int before = sqlcipher::derivationCount();
    for (int i = 0; i < 5; ++i) {
        SqliteEngine::clearPool(); // every open makes a new handle
        QCOMPARE(env.scalar(Statement("select count(*) from ContactInfo")), QStringLiteral("0"));
    }
    QCOMPARE(sqlcipher::derivationCount() - before, 1);

    // A file replaced by another (a new salt) gets a derivation of its own.
    QFile::remove(env.databasePath());
    SqliteEngine::clearPool();
    Connection(env.connectionSettings(true)).open();
    QCOMPARE(sqlcipher::derivationCount() - before, 2);
}

void TestFileFormat::earlierFormatIsUpgradedOnceWithEveryRecord() {
    TestEnvironment env(false);
    const QString path = env.databasePath();
    QVERIFY(EarlierFormat::write(path, TestEnvironment::password(), 300));
    const QByteArray original = bytesOf(path);

    QCOMPARE(customersOf(env), EarlierFormat::customers(300));
    QCOMPARE(env.scalar(Statement("select count(*) from LeadInfo")), QStringLiteral("300"));
    QCOMPARE(env.scalar(Statement("select count(*) from QuickLead")), QStringLiteral("100"));
    QCOMPARE(env.scalar(Statement("select LeadDescription from LeadInfo where ID = 7")),
             QStringLiteral("Line one\r\nline two"));
    // The unique index now compares with the program's caseless collation.
    QVERIFY_THROWS_EXCEPTION(DatabaseError,
                             env.execute(Statement("insert into ContactInfo (FirstName, LastName, Phone1, Email1f) "
                                                   "values ('FIRST10', 'NÚÑEZ10', '(0349) 551-10', "
                                                   "'C10@EXAMPLE.COM')")));
    QCOMPARE(env.scalar(Statement("PRAGMA integrity_check")), QStringLiteral("ok"));

    // The file as it was stays beside it, still readable by the earlier engine; the upgraded file is not.
    const QString backup = path + FormatMigration::backupSuffix();
    QCOMPARE(bytesOf(backup), original);
    QCOMPARE(QFileInfo(backup).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    QVERIFY(EarlierFormat::run(backup, TestEnvironment::password(), QStringLiteral("select count(*) from ContactInfo;"))
                .contains(QLatin1String("300")));
    QVERIFY(EarlierFormat::run(path, TestEnvironment::password(), QStringLiteral("select count(*) from ContactInfo;"))
                .contains(QLatin1String("not a database")));
    QVERIFY(!QFile::exists(path + QStringLiteral("-rewrite")));

    // Once only: the next run opens it as it is.
    SqliteEngine::clearPool();
    SqliteEngine::forgetKeys();
    const QByteArray upgraded = bytesOf(path);
    QCOMPARE(customersOf(env).size(), 300);
    QCOMPARE(bytesOf(path), upgraded);
    QCOMPARE(QDir(env.databaseFolder()).entryList(QDir::Files).size(), 2);
}

// An older desktop that is writing when the upgrade starts: the upgrade waits for the engine's lock, so the
// write lands in the upgraded file, and the older desktop then fails with its own "not a database" instead of
// writing into a file it cannot read.
void TestFileFormat::upgradeWaitsForAnOlderDesktopsWriteAndKeepsIt() {
    TestEnvironment env(false);
    const QString path = env.databasePath();
    QVERIFY(EarlierFormat::write(path, TestEnvironment::password(), 20));

    QProcess older;
    older.setProcessChannelMode(QProcess::MergedChannels);
    // Unbuffered, so that its answer arrives while it still holds the lock.
    older.start(QStringLiteral("stdbuf"), {QStringLiteral("-o0"), EarlierFormat::tool(), path});
    QVERIFY(older.waitForStarted());
    // The earlier program waited up to ten seconds for a busy file, as the tool does with this timeout.
    older.write(QStringLiteral(".timeout 10000\nPRAGMA key = '%1';\nBEGIN IMMEDIATE;\n"
                               "INSERT INTO ContactInfo (FirstName, LastName) VALUES ('Written', 'Meanwhile');\n"
                               "SELECT 'inserted', changes();\n")
                    .arg(TestEnvironment::password())
                    .toUtf8());
    QByteArray answer;
    QTRY_VERIFY_WITH_TIMEOUT((answer += older.readAll()).contains("inserted|1") || older.state() != QProcess::Running,
                             10000);
    QVERIFY2(older.state() == QProcess::Running, answer.constData());

    ConnectionSettings::setBusyTimeout(20000);
    FormatMigration::Outcome outcome = FormatMigration::Outcome::NotEarlierFormat;
    QString failure;
    std::thread upgrading([&] {
        try {
            outcome = FormatMigration::upgrade(path, TestEnvironment::password());
        } catch (const DatabaseError& e) {
            failure = e.description();
        }
    });
    older.write("COMMIT;\n.quit\n");
    older.closeWriteChannel();
    QVERIFY(older.waitForFinished(20000));
    answer += older.readAll();
    upgrading.join();
    QVERIFY2(!answer.contains("Error"), answer.constData()); // its commit went through
    ConnectionSettings::setBusyTimeout(10000);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(outcome, FormatMigration::Outcome::Upgraded);

    QCOMPARE(env.scalar(Statement("select count(*) from ContactInfo where LastName = 'Meanwhile'")),
             QStringLiteral("1"));
    QCOMPARE(env.scalar(Statement("select count(*) from ContactInfo")), QStringLiteral("21"));
    const QString again =
        EarlierFormat::run(path, TestEnvironment::password(),
                           QStringLiteral("INSERT INTO ContactInfo (FirstName, LastName) VALUES ('Too', 'Late');"));
    QVERIFY2(again.contains(QLatin1String("not a database")), qPrintable(again));
    QCOMPARE(env.scalar(Statement("PRAGMA integrity_check")), QStringLiteral("ok"));
}

void TestFileFormat::wrongPasswordOnEarlierFormatLeavesItUntouched() {
    TestEnvironment env(false);
    const QString path = env.databasePath();
    QVERIFY(EarlierFormat::write(path, QStringLiteral("another-password"), 5));
    const QByteArray original = bytesOf(path);
    try {
        env.scalar(Statement("select count(*) from ContactInfo"));
        QFAIL("a file with another password opened");
    } catch (const DatabaseError& e) {
        QCOMPARE(e.kind(), DatabaseError::Kind::NotADatabase);
        QVERIFY2(e.description().contains(QLatin1String("the password is wrong")), qPrintable(e.description()));
    }
    QCOMPARE(bytesOf(path), original);
    QCOMPARE(QDir(env.databaseFolder()).entryList(QDir::Files), QStringList{ConnectionSettings::fileName()});
}

// A disk that holds the file and its copy but not the upgraded file: the upgrade stops before the file is
// touched, says so, and leaves nothing behind; once there is room, the next open upgrades it.
void TestFileFormat::upgradeOnAFullDiskLeavesTheFileAsItWas() {
    TestEnvironment env(false);
    QTemporaryDir elsewhere;
    const QString made = elsewhere.filePath(QStringLiteral("made.mdb"));
    QVERIFY(EarlierFormat::write(made, TestEnvironment::password(), 300));
    const QByteArray original = bytesOf(made);
    const qint64 room = 2 * original.size() + 8192;

    const QString small = env.databaseFolder();
    const QByteArray where = QFile::encodeName(small);
    if (::mount("tmpfs", where.constData(), "tmpfs", 0, QByteArray("size=" + QByteArray::number(room)).constData()) !=
        0)
        BV_SKIP_UNLESS_COMPLETE_RUN("this machine cannot make a full disk (mounting needs the right to mount)");
    struct Unmount {
        QByteArray where;
        ~Unmount() { ::umount2(where.constData(), MNT_DETACH); }
    } unmount{where};
    QVERIFY(QFile::copy(made, env.databasePath()));

    try {
        env.scalar(Statement("select count(*) from ContactInfo"));
        QFAIL("the upgrade went through on a full disk");
    } catch (const DatabaseError& e) {
        QVERIFY2(e.description().contains(QLatin1String("could not be upgraded; it was left as it was")),
                 qPrintable(e.description()));
    }
    QCOMPARE(bytesOf(env.databasePath()), original);
    QCOMPARE(QDir(small).entryList(QDir::Files), QStringList{ConnectionSettings::fileName()});

    const QByteArray larger = "size=" + QByteArray::number(4 * room);
    QCOMPARE(::mount("tmpfs", where.constData(), "tmpfs", MS_REMOUNT, larger.constData()), 0);
    SqliteEngine::clearPool();
    QCOMPARE(customersOf(env), EarlierFormat::customers(300));
}

// The earlier engine compared without regard to the case of ASCII letters only: its files may hold customers
// that the program's unique index takes for one. Both stay, the later one told apart by its last name and a note.
void TestFileFormat::upgradeKeepsCustomersThatDifferOnlyInTheCaseOfOtherLetters() {
    TestEnvironment env(false);
    const QString path = env.databasePath();
    QVERIFY(EarlierFormat::write(path, TestEnvironment::password(), 3));
    const QString written = EarlierFormat::run(
        path, TestEnvironment::password(),
        QStringLiteral(
            "INSERT INTO ContactInfo (FirstName, LastName, Phone1, Email1f) VALUES ('Łukasz', 'Żak', '', ''), "
            "('łukasz', 'żak', '', ''), ('Łukasz', 'żak', '', ''); SELECT 'in', count(*) FROM ContactInfo;"));
    QVERIFY2(written.contains(QLatin1String("in|6")), qPrintable(written));

    QStringList renamed;
    QCOMPARE(FormatMigration::upgrade(path, TestEnvironment::password(), &renamed), FormatMigration::Outcome::Upgraded);
    QCOMPARE(renamed.size(), 2);
    QVERIFY2(renamed.first().contains(QStringLiteral("\"łukasz żak (2)\"")), qPrintable(renamed.first()));
    QCOMPARE(env.rows(Statement("select FirstName, LastName from ContactInfo where ID > 3 order by ID")),
             (QStringList{"Łukasz|Żak", "łukasz|żak (2)", "Łukasz|żak (3)"}));
    QCOMPARE(env.rows(Statement("select ContactID, LeadDescription from LeadInfo where ContactID > 3 order by ID")),
             (QStringList{"5|Name changed at the upgrade", "6|Name changed at the upgrade"}));
    QVERIFY(DatabaseCheck::checkFile(path, TestEnvironment::password()).sound);
    QVERIFY(Backups::take(path, TestEnvironment::password()).good);
}

// A unique index whose entries were sorted by another collation passes the engine's quick check; a backup of such a
// file must not be called good.
void TestFileFormat::backupOfAFileWithABrokenUniqueIndexIsNotGood() {
    TestEnvironment env;
    env.addCustomer(QStringLiteral("Émile"), QStringLiteral("Zola"));
    SqliteEngine::clearPool();
    // A tool with the engine's own ASCII-only NOCASE lets in a customer the program takes for the same.
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(env.databasePath()).constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
             SQLITE_OK);
    SqliteEngine::keyBareHandle(db, env.databasePath(), TestEnvironment::password());
    QCOMPARE(sqlite3_exec(db,
                          "INSERT INTO ContactInfo (FirstName, LastName, Phone1, Email1f) VALUES ('émile', 'zola', '', "
                          "'')",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    sqlite3_close(db);
    try {
        const BackupInfo made = Backups::take(env.databasePath(), TestEnvironment::password());
        QFAIL(qPrintable(QStringLiteral("a backup was made and called good: ") + made.path));
    } catch (const DatabaseError& e) {
        QVERIFY2(e.description().contains(QLatin1String("index")), qPrintable(e.description()));
    }
}

// A file that another tool left in write-ahead-log mode is brought back to the rollback journal at open, its
// logged records written into the file, so that a backup (a copy of the file alone) holds them.
void TestFileFormat::fileLeftInTheWriteAheadLogIsBroughtBack() {
    TestEnvironment env;
    const QString path = env.databasePath();
    SqliteEngine::clearPool();
    {
        // Another tool switches the file to the write-ahead log, stores leads and ends without writing the log
        // into the file.
        BareHandle other(path, SQLITE_OPEN_READWRITE);
        SqliteEngine::keyBareHandle(other.get(), path, TestEnvironment::password());
        QCOMPARE(sqlite3_db_config(other.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
        other.exec("PRAGMA journal_mode = WAL");
        other.exec("PRAGMA wal_autocheckpoint = 0");
        other.exec("INSERT INTO QuickLead (Name) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                   "WHERE i < 50) SELECT 'Lead ' || i FROM n");
    }
    QVERIFY2(QFileInfo(path + QStringLiteral("-wal")).size() > 0, "the leads are not in the log alone");

    QCOMPARE(env.scalar(Statement("select count(*) from QuickLead")), QStringLiteral("50"));
    // The program's handle, still open in the pool, has the file back in the rollback journal.
    QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
    {
        BareHandle look(path, SQLITE_OPEN_READONLY);
        SqliteEngine::keyBareHandle(look.get(), path, TestEnvironment::password());
        QCOMPARE(look.column("PRAGMA journal_mode"), QStringList{QStringLiteral("delete")});
    }
    const BackupInfo backup = Backups::take(path, TestEnvironment::password());
    QVERIFY2(backup.good, qPrintable(backup.problem));
    QCOMPARE(backup.leads, qint64(50));
}

QTEST_GUILESS_MAIN(TestFileFormat)
#include "tst_fileformat.moc"
