// The backups of the database file, its restore and its check, at the data level and from the File menu.
#include "app/MainMenu.h"
#include "app/RestoreBackupWindow.h"
#include "app/SafetyCommands.h"
#include "data/DatabaseError.h"
#include "data/DateText.h"
#include "data/SqliteEngine.h"
#include "kit/Prompt.h"
#include "kit/WindowRegistry.h"
#include "safety/Backups.h"
#include "safety/DatabaseCheck.h"
#include "settings/SettingsStore.h"
#include "support/TestEnvironment.h"
#include "support/WindowDriving.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace bv;
using namespace bv::test;

// Drives the backup code on a scratch database, both by direct calls to Backups and DatabaseCheck
// and through the menu, the Restore window and the recorded prompts. A typical test adds
// customers, takes a backup at a chosen time, changes or damages the database, and then compares
// the customers' names, the files in the backup folder and the messages shown. A new environment
// is made before a test and dropped after it, while the test clock and the busy timeout outlive
// the environment and are put back in cleanup. Answers to prompts must be queued before the action
// that asks. Results of background work are awaited with the QTRY macros.
class TestBackups : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void backupIsAnEncryptedCheckedCopy();
    void keepsSevenDailyAndFourWeekly();
    void oneDailyBackupBetweenTwoDesktops();
    void noDailyBackupWhileAnotherDesktopTakesIt();
    void filesThatLookLikeTheDaysBackupSkipNothing();
    void pruningCountsOnlyRealBackupsOfThePast();
    void restoreBringsBackTheBackupsRecords();
    void restoreRefusedWhileAnotherDesktopHoldsTheFile();
    void interruptedRestoreIsFinishedAtTheNextOpen();
    void checkFindsHandMadeDamage();
    void failedBackupSaysWhy();
    void backUpNowFromTheMenu();
    void restoreFromTheMenu();
    void checkDatabaseOffersTheNewestGoodBackup();
    void checkDatabaseOnTheServer();
    void dailyBackupFailureIsToldOnce();
    void partialCopiesOfCutOffBackupsAreRemoved();
    void copiesSetAsideAndBackUpNowOutliveTheDailyRules();
    void damagedFileAtStartIsOfferedItsBackup_data();
    void damagedFileAtStartIsOfferedItsBackup();
    void dailyBackupOfADamagedFileSaysSo();
    void noDailyBackupBeforeTheDatabaseExists();
    void restoreWindowFollowsTheFolder();

private:
    // Asks the environment afresh, so it is valid only between init and cleanup.
    QString path() const { return m_env->databasePath(); }
    // Ordering by ID gives the names in the order they were added, which is what the comparisons
    // in the tests rely on. The query also opens the database, and one test uses that to set off
    // the completion of an interrupted restore.
    QStringList customers() const { return m_env->rows(Statement("select FirstName from ContactInfo order by ID")); }
    // Leaves the test clock standing at the given time after it returns, so whatever the test does
    // next happens at that same moment until the clock is set again.
    BackupInfo takeAt(const QDateTime& time);
    // Writes bytes over a page in the middle of the customers' table.
    void damageTheFile();
    // The action is found by its object name, not by its visible text.
    static void trigger(MainMenu& menu, const char* action);

    std::unique_ptr<TestEnvironment> m_env;
};

// Has to be a macro: QSKIP returns from the function it stands in, and that must be the test
// itself. Used as the first statement of a test, before anything touches the file.
#define FILE_ENGINE_ONLY()                                                                                             \
    if (TestEnvironment::isServer())                                                                                   \
    QSKIP("belongs to the file engine")

// Qt Test calls this before each test function and before each row of a data-driven one, so no
// records or backups carry over from one to the next.
void TestBackups::init() {
    m_env = std::make_unique<TestEnvironment>();
}

// Runs after failed and skipped tests too, which is why the clock and the timeout are put back
// here and not only at the end of the tests that change them. The windows are closed first, while
// the database they show still exists.
void TestBackups::cleanup() {
    WindowRegistry::instance().closeAll();
    m_env.reset();
    DateText::setClockForTesting({});
    ConnectionSettings::setBusyTimeout(10000);
}

// Goes through the connection settings instead of a path and password, so it also serves tests
// that are not limited to the file engine. The lambda holds its own copy of the time because it is
// called long after this function has returned.
BackupInfo TestBackups::takeAt(const QDateTime& time) {
    DateText::setClockForTesting([time] { return time; });
    return Backups::take(m_env->connectionSettings());
}

// The rows added here stay in the database. A test that later finds only its own customers
// therefore knows that a backup was restored.
void TestBackups::damageTheFile() {
    // 200 names of 300 characters come to at least 60,000 bytes of text, which takes the file past
    // the 12 pages (49,152 bytes) required below.
    for (int i = 0; i < 200; ++i)
        m_env->addCustomer(QStringLiteral("F%1").arg(i), QString(300, u'x'));
    // The file is about to be changed behind the engine's back, so connections kept for reuse are
    // dropped first.
    SqliteEngine::clearPool();
    QFile f(path());
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.size() > 12 * 4096);
    // 6 * 4096 + 100 is byte 24,676. The 64 bytes written end at 24,739, well inside the seventh
    // page, so the first page stays whole and the file can still be opened. ReadWrite mode keeps
    // the rest of the file, where WriteOnly would have emptied it.
    f.seek(6 * 4096 + 100);
    f.write(QByteArray(64, '\x5a'));
}

// Triggering runs the directly connected handlers before it returns. Work that a handler leaves to
// the background is not finished by then, so callers wait for its result.
void TestBackups::trigger(MainMenu& menu, const char* action) {
    QAction* a = menu.findChild<QAction*>(QLatin1String(action));
    QVERIFY(a);
    a->trigger();
}

// Checks one backup from several sides: its counts, its place and name, the permissions, the
// encryption, and that nothing else is left in the folder.
void TestBackups::backupIsAnEncryptedCheckedCopy() {
    FILE_ENGINE_ONLY();
    const qint64 id = m_env->addCustomer("Zoë", "Quennell-Backup");
    m_env->addNote(id, "note");
    m_env->addLead("lead");
    const BackupInfo made = Backups::take(path(), TestEnvironment::password());
    QVERIFY2(made.good, qPrintable(made.problem));
    QCOMPARE(QFileInfo(made.path).absolutePath(), QFileInfo(path()).absolutePath() + QStringLiteral("/Backups"));
    QVERIFY(QFileInfo(made.path).fileName().startsWith(QLatin1String("Brelvanedb-")));
    // One customer, one note and one lead were added above, so each count has to be 1.
    QCOMPARE((QList<qint64>{made.customers, made.notes, made.leads}), (QList<qint64>{1, 1, 1}));
    struct stat folder {
    }, file{};
    QCOMPARE(::stat(QFile::encodeName(Backups::folderOf(path())).constData(), &folder), 0);
    // The mask removes the file type bits from st_mode and leaves the permissions. 0700 on the
    // folder and 0600 on the copy keep both to the owner.
    QCOMPARE(folder.st_mode & 0777, 0700u);
    QCOMPARE(::stat(QFile::encodeName(made.path).constData(), &file), 0);
    QCOMPARE(file.st_mode & 0777, 0600u);
    QFile raw(made.path);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    // An unencrypted SQLite file holds short text values and the table definitions as readable
    // bytes, so finding the surname or the table's name here would mean the copy was written in
    // the clear.
    QVERIFY(!bytes.contains("Quennell-Backup"));
    QVERIFY(!bytes.contains("ContactInfo"));
    // The copy must be bound to the password: the same check that accepts it with the right one
    // has to turn it down with another.
    QVERIFY(!Backups::verify(made.path, path(), QStringLiteral("another password")).good);
    // Hidden files are included, so a leftover partial copy or journal beside the backup would
    // fail the comparison.
    QCOMPARE(QDir(Backups::folderOf(path())).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(made.path).fileName()});
    // The database goes on as before.
    m_env->addCustomer("After", "Backup");
    QCOMPARE(customers(), (QStringList{"Zoë", "After"}));
}

// Works through the retention rule on 35 backups, of which 11 stay. The daily ones are 29 March to
// 4 April, and on 4 April the one at ten replaces the one at nine. Before them, the weeks from
// Monday to Sunday keep their newest remaining day: 8, 15, 22 and 28 March.
void TestBackups::keepsSevenDailyAndFourWeekly() {
    FILE_ENGINE_ONLY();
    // Monday 2 March 2026 to Saturday 4 April, one backup a day at nine, and a second one on the last day.
    const QDateTime first(QDate(2026, 3, 2), QTime(9, 0));
    // Days 0 to 33 make 34 backups, since 2 March plus 33 days is 4 April. Pruning happens as part
    // of taking a backup, so no separate call is needed.
    for (int day = 0; day <= 33; ++day)
        QVERIFY(takeAt(first.addDays(day)).good);
    takeAt(first.addDays(33).addSecs(3600));
    // The date and time in the names are padded with zeros and run from year to second, so sorting
    // by name is sorting by time.
    QStringList left = QDir(Backups::folderOf(path())).entryList({QStringLiteral("*.mdb")}, QDir::Files, QDir::Name);
    QCOMPARE(left, (QStringList{// the newest of each of the four weeks before the daily ones
                                "Brelvanedb-2026-03-08-090000.mdb", "Brelvanedb-2026-03-15-090000.mdb",
                                "Brelvanedb-2026-03-22-090000.mdb",
                                "Brelvanedb-2026-03-28-090000.mdb", // Saturday: the week's Sunday is a daily one
                                                                    // the last seven days, the newest of each
                                "Brelvanedb-2026-03-29-090000.mdb", "Brelvanedb-2026-03-30-090000.mdb",
                                "Brelvanedb-2026-03-31-090000.mdb", "Brelvanedb-2026-04-01-090000.mdb",
                                "Brelvanedb-2026-04-02-090000.mdb", "Brelvanedb-2026-04-03-090000.mdb",
                                "Brelvanedb-2026-04-04-100000.mdb"}));
}

// Uses real processes, so that the desktops compete through the file system and share no memory
// with each other or with the test.
void TestBackups::oneDailyBackupBetweenTwoDesktops() {
    FILE_ENGINE_ONLY();
    m_env->addCustomer("Pat", "Brien");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BRELVANE_LOAD_PASSWORD"), TestEnvironment::password());
    // Held by shared pointers because a QProcess cannot be copied into a list.
    QList<std::shared_ptr<QProcess>> desktops;
    for (int n = 0; n < 3; ++n) {
        auto p = std::make_shared<QProcess>();
        p->setProcessEnvironment(environment);
        // All three are started before any is waited for, so that their attempts can overlap. They
        // write to one log, which is read once they have ended.
        p->start(QCoreApplication::applicationDirPath() + QStringLiteral("/brelvane-loadworker"),
                 {QStringLiteral("daily"), QString::number(n), QStringLiteral("1"),
                  m_env->scratchFolder() + QStringLiteral("/daily.log"), m_env->databaseFolder()});
        desktops << p;
    }
    for (const auto& p : desktops)
        QVERIFY(p->waitForFinished(120000));
    QFile log(m_env->scratchFolder() + QStringLiteral("/daily.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // One of the three takes the backup. The other two must report that none is due, which is not
    // counted as an error.
    QCOMPARE(text.count(QLatin1String("daily taken ")), 1);
    QCOMPARE(text.count(QLatin1String("daily not due")), 2);
    QCOMPARE(QDir(Backups::folderOf(path())).entryList({QStringLiteral("*.mdb")}, QDir::Files).size(), 1);
    // Later the same day: none; the next day: one.
    QVERIFY(!Backups::takeDailyIfDue(path(), TestEnvironment::password()));
    // The time is fixed once and captured, so both calls below see the same moment and the second
    // finds the backup made by the first. The test clock applies to this process only.
    const QDateTime tomorrow = QDateTime::currentDateTime().addDays(1);
    DateText::setClockForTesting([tomorrow] { return tomorrow; });
    QVERIFY(Backups::takeDailyIfDue(path(), TestEnvironment::password()));
    QVERIFY(!Backups::takeDailyIfDue(path(), TestEnvironment::password()));
    QCOMPARE(QDir(Backups::folderOf(path())).entryList({QStringLiteral("*.mdb")}, QDir::Files).size(), 2);
}

// Plays the other desktop inside the test's own process, by holding the lock file that
// takeDailyIfDue respects.
void TestBackups::noDailyBackupWhileAnotherDesktopTakesIt() {
    FILE_ENGINE_ONLY();
    m_env->addCustomer("Pat", "Brien");
    // Another desktop holds the day's lock: it is taking the day's backup now.
    QVERIFY(QDir().mkdir(Backups::folderOf(path())));
    // The folder is made by hand here, so it is given the same owner-only permissions as one made
    // by a backup.
    QVERIFY(QFile::setPermissions(Backups::folderOf(path()), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString lockPath = Backups::folderOf(path()) + QStringLiteral("/.daily-backup");
    const int other = ::open(QFile::encodeName(lockPath).constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    QVERIFY(other >= 0);
    // Zeroed fields matter: a start and length of 0 cover the whole file, and F_OFD_SETLK requires
    // l_pid to be 0.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // An open file description lock conflicts with other opens of the file even within one
    // process. An ordinary F_SETLK lock belongs to the process and would not hold back the call
    // below.
    QCOMPARE(::fcntl(other, F_OFD_SETLK, &lock), 0);
    QVERIFY(!Backups::takeDailyIfDue(path(), TestEnvironment::password()));
    // The trailing asterisk also matches names ending in ".mdb.partial", so not even a started
    // copy may be there.
    QVERIFY(QDir(Backups::folderOf(path())).entryList({QStringLiteral("*.mdb*")}, QDir::Files).isEmpty());
    // A desktop that ends before its backup is made lets go of the lock: the next one takes the backup.
    ::close(other);
    QVERIFY(Backups::takeDailyIfDue(path(), TestEnvironment::password()));
}

// Only a backup of the day that opens with the key counts as the day's backup: files that only look like one
// (the day's marker of an older scheme, an empty file named like a backup) do not skip the day.
void TestBackups::filesThatLookLikeTheDaysBackupSkipNothing() {
    FILE_ENGINE_ONLY();
    m_env->addCustomer("Pat", "Brien");
    const QString folder = Backups::folderOf(path());
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // The second name carries the time 00:00:01, which makes it an early backup of today and not
    // one dated in the future. Opening the files for writing is enough to create them empty.
    for (const QString& name : QStringList{QStringLiteral(".daily-") + today,
                                           QStringLiteral("Brelvanedb-") + today + QStringLiteral("-000001.mdb")}) {
        QFile f(folder + QLatin1Char('/') + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const std::optional<BackupInfo> taken = Backups::takeDailyIfDue(path(), TestEnvironment::password());
    // takeDailyIfDue returns an empty optional when no backup is due, so a value here means that
    // neither file was taken for the day's backup.
    QVERIFY(taken);
    QVERIFY(taken->good);
    // Now a real backup of today exists, and the same call finds nothing to do.
    QVERIFY(!Backups::takeDailyIfDue(path(), TestEnvironment::password()));
}

// Pruning counts only backups of this database and none dated after now: empty files named like backups of
// days to come, or backups of a desktop whose clock ran years ahead, take no place of a real backup, and the
// real ones stay.
void TestBackups::pruningCountsOnlyRealBackupsOfThePast() {
    FILE_ENGINE_ONLY();
    m_env->addCustomer("Ann", "Lee");
    const QDateTime first(QDate(2026, 3, 2), QTime(9, 0));
    for (int day = 0; day < 3; ++day)
        QVERIFY(takeAt(first.addDays(day)).good);
    const QString folder = Backups::folderOf(path());
    // Twelve days would be more than enough to fill the seven daily places if empty files counted.
    for (int day = 1; day <= 12; ++day) {
        QFile planted(folder + QStringLiteral("/Brelvanedb-2031-01-%1-090000.mdb").arg(day, 2, 10, QLatin1Char('0')));
        QVERIFY(planted.open(QIODevice::WriteOnly));
    }
    // A desktop whose clock ran five years ahead left real backups dated then.
    const QString real = folder + QStringLiteral("/Brelvanedb-2026-03-04-090000.mdb");
    // These eight are true copies of the backup of 4 March and open with the key, so only their
    // date can rule them out.
    for (int day = 2; day < 10; ++day)
        QVERIFY(QFile::copy(
            real, folder + QStringLiteral("/Brelvanedb-2031-03-%1-090000.mdb").arg(day, 2, 10, QLatin1Char('0'))));
    // This backup sets off the pruning with 20 files of 2031 in the folder. Had those been counted
    // as the newest, the four of March 2026 would have lost their places.
    QVERIFY(takeAt(first.addDays(3)).good);
    const QStringList left = QDir(folder).entryList({QStringLiteral("Brelvanedb-2026-*.mdb")}, QDir::Files, QDir::Name);
    QCOMPARE(left, (QStringList{"Brelvanedb-2026-03-02-090000.mdb", "Brelvanedb-2026-03-03-090000.mdb",
                                "Brelvanedb-2026-03-04-090000.mdb", "Brelvanedb-2026-03-05-090000.mdb"}));
    // 12 empty files and 8 copies: pruning does not count them, and it does not delete them
    // either.
    QCOMPARE(QDir(folder).entryList({QStringLiteral("Brelvanedb-2031-*.mdb")}, QDir::Files).size(), 20);
}

// The backup holds Ann and Bob. Afterwards Cid is added and Ann deleted, so the restore has to
// bring one record back and take another away.
void TestBackups::restoreBringsBackTheBackupsRecords() {
    FILE_ENGINE_ONLY();
    const qint64 ann = m_env->addCustomer("Ann", "Lee");
    m_env->addCustomer("Bob", "Ray");
    const BackupInfo backup = Backups::take(path(), TestEnvironment::password());
    m_env->addCustomer("Cid", "Moe");
    m_env->execute(Statement("delete from ContactInfo where ID = ?").bind(ann));
    // Another desktop's connection, open before the restore, reads the restored records after it.
    Connection other = m_env->connection();
    other.open();

    const Backups::RestoreOutcome outcome = Backups::restore(path(), TestEnvironment::password(), backup.path);
    QVERIFY2(outcome.restored, qPrintable(outcome.message));
    QCOMPARE(customers(), (QStringList{"Ann", "Bob"}));
    QCOMPARE(other.query(Statement("select count(*) from ContactInfo")).value(0), QStringLiteral("2"));
    other.close();
    // The restore first keeps a copy of the state it replaces. That copy must itself pass the
    // check as a backup, so that a restore can be undone.
    const BackupInfo before = Backups::verify(outcome.safetyCopy, path(), TestEnvironment::password());
    QVERIFY2(before.good, qPrintable(before.problem));
    QCOMPARE(before.customers, qint64(2)); // Bob and Cid
    QVERIFY(outcome.message.contains(QFileInfo(outcome.safetyCopy).fileName()));
    QVERIFY(DatabaseCheck::checkFile(path(), TestEnvironment::password()).sound);
    // The marker beside the database exists only while a restore is writing. If it stayed, the
    // next open would take the restore for an interrupted one.
    QVERIFY(!QFileInfo::exists(path() + QStringLiteral("-overwrite")));
}

// A restore that cannot have the file to itself must change nothing: the database stays the same
// byte for byte, and no extra copy appears in the folder.
void TestBackups::restoreRefusedWhileAnotherDesktopHoldsTheFile() {
    FILE_ENGINE_ONLY();
    m_env->addCustomer("Ann", "Lee");
    const BackupInfo backup = Backups::take(path(), TestEnvironment::password());
    m_env->addCustomer("Bob", "Ray");
    SqliteEngine::clearPool();
    QProcess locker;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BRELVANE_LOAD_PASSWORD"), TestEnvironment::password());
    locker.setProcessEnvironment(environment);
    const QString log = m_env->scratchFolder() + QStringLiteral("/locker.log");
    locker.start(QCoreApplication::applicationDirPath() + QStringLiteral("/brelvane-loadworker"),
                 {QStringLiteral("locker"), QStringLiteral("0"), QStringLiteral("60"), log, m_env->databaseFolder()});
    // The worker starts in its own time, so the test waits until its log says that the lock is
    // held. A restore tried earlier could succeed.
    QVERIFY(QTest::qWaitFor(
        [&] {
            QFile f(log);
            return f.open(QIODevice::ReadOnly) && f.readAll().contains("locked");
        },
        60000));
    QFile before(path());
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    // Shortened so that the refusal comes soon and does not use up the usual waiting time.
    ConnectionSettings::setBusyTimeout(300);

    const Backups::RestoreOutcome outcome = Backups::restore(path(), TestEnvironment::password(), backup.path);
    QVERIFY(!outcome.restored);
    QVERIFY2(outcome.message.startsWith(QLatin1String("Another desktop is using the database file")),
             qPrintable(outcome.message));
    QFile after(path());
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), bytes);
    // Only the backup taken at the start: a refused restore leaves no safety copy behind.
    QCOMPARE(QDir(Backups::folderOf(path())).entryList({QStringLiteral("*.mdb")}, QDir::Files).size(), 1);
    locker.kill();
    // The system frees the locks of a process when it ends, so the file is read again only after
    // the worker is gone.
    locker.waitForFinished();
    ConnectionSettings::setBusyTimeout(10000);
    QCOMPARE(customers(), (QStringList{"Ann", "Bob"}));
}

// Builds by hand the state that a restore leaves when it is cut off, then opens the database in
// the ordinary way and expects the restore to be completed.
void TestBackups::interruptedRestoreIsFinishedAtTheNextOpen() {
    FILE_ENGINE_ONLY();
    m_env->addCustomer("Ann", "Lee");
    const BackupInfo backup = Backups::take(path(), TestEnvironment::password());
    // Makes the database differ clearly from the backup. None of these hundred customers may be
    // left once the restore is finished.
    for (int i = 0; i < 100; ++i)
        m_env->addCustomer(QStringLiteral("Later%1").arg(i), QString(200, u'y'));
    SqliteEngine::clearPool();
    // A restore cut off in the middle of writing: the marker names the backup, half of the file is written.
    {
        QFile marker(path() + QStringLiteral("-overwrite"));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        // The marker holds the bare file name of the backup, without its folder.
        marker.write(QFile::encodeName(QFileInfo(backup.path).fileName()));
        QFile image(backup.path);
        QVERIFY(image.open(QIODevice::ReadOnly));
        QFile file(path());
        QVERIFY(file.open(QIODevice::ReadWrite));
        // ReadWrite does not shorten the file, so the first half of the backup now lies over the
        // newer database, whose remaining bytes stay behind it. The closing brace then closes the
        // files, which puts the written bytes in place before the next open.
        file.write(image.read(image.size() / 2));
    }
    // This query is the next open: it finds the marker, completes the restore and only then reads.
    QCOMPARE(customers(), QStringList{"Ann"});
    QVERIFY(!QFileInfo::exists(path() + QStringLiteral("-overwrite")));
    QVERIFY(DatabaseCheck::checkFile(path(), TestEnvironment::password()).sound);
    // The half-written file was set aside before it was overwritten.
    QCOMPARE(QDir(Backups::folderOf(path())).entryList({QStringLiteral("*-interrupted-restore.mdb")}).size(), 1);
}

void TestBackups::checkFindsHandMadeDamage() {
    FILE_ENGINE_ONLY();
    m_env->addCustomer("Émile", "Zola");
    const CheckReport good = DatabaseCheck::checkFile(path(), TestEnvironment::password());
    QVERIFY(good.sound);
    QCOMPARE(good.text, QStringLiteral("The database file \"%1\" is sound: the engine's integrity check and the "
                                       "cipher's check of every page found no fault.")
                            .arg(QDir::toNativeSeparators(path())));
    damageTheFile();
    const CheckReport bad = DatabaseCheck::checkFile(path(), TestEnvironment::password());
    QVERIFY(!bad.sound);
    // Damaged but readable is a state of its own: a page in the middle is bad, yet the file still
    // opens and its faults can be listed.
    QVERIFY(bad.readable);
    QVERIFY(!bad.faults.isEmpty());
    QVERIFY2(bad.text.startsWith(QStringLiteral("The database file \"%1\" is damaged: the checks found ")
                                     .arg(QDir::toNativeSeparators(path()))),
             qPrintable(bad.text));
}

void TestBackups::failedBackupSaysWhy() {
    FILE_ENGINE_ONLY();
    m_env->addCustomer("Ann", "Lee");
    // A file stands where the folder of backups belongs.
    QFile blocker(Backups::folderOf(path()));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A backup that cannot be written is reported by an exception, not by a BackupInfo marked as
    // bad, so returning normally is the failure here.
    try {
        Backups::take(path(), TestEnvironment::password());
        QFAIL("the backup was reported made");
    } catch (const DatabaseError& e) {
        QVERIFY2(e.description().contains(QDir::toNativeSeparators(Backups::folderOf(path()))),
                 qPrintable(e.description()));
    }
    // "Backups" is the blocking file itself, listed because it is no folder. Beside the database
    // there must be no half-made copy.
    QCOMPARE(QDir(m_env->databaseFolder()).entryList(QDir::Files), (QStringList{"Backups", "Brelvanedb.mdb"}));
    QCOMPARE(customers(), QStringList{"Ann"});
}

// Not limited to the file engine: the backup is listed through the connection settings. The
// message is already there when the action returns, so nothing is awaited.
void TestBackups::backUpNowFromTheMenu() {
    MainMenu menu;
    trigger(menu, "BackUpNowM");
    QCOMPARE(Prompt::shown().size(), 1);
    QVERIFY2(Prompt::lastShown().startsWith(QLatin1String("A backup of the database was made and checked: ")),
             qPrintable(Prompt::lastShown()));
    QCOMPARE(Prompt::shownIcons(), QList<Prompt::Icon>{Prompt::Icon::Information});
    const QList<BackupInfo> backups = Backups::list(m_env->connectionSettings());
    QCOMPARE(backups.size(), 1);
    QVERIFY(backups.first().good);
    QCOMPARE(Backups::kindText(backups.first()), QStringLiteral("Back Up Now"));
}

// Goes through the window as a user would, first declining the question and then accepting it. Cid
// is added after both backups and is in neither.
void TestBackups::restoreFromTheMenu() {
    MainMenu menu;
    m_env->addCustomer("Ann", "Lee");
    takeAt(QDateTime(QDate(2026, 5, 4), QTime(8, 0)));
    m_env->addCustomer("Bob", "Ray");
    m_env->addLead("lead");
    takeAt(QDateTime(QDate(2026, 5, 5), QTime(8, 0)));
    m_env->addCustomer("Cid", "Moe");

    trigger(menu, "RestoreFromBackupM");
    auto* window = WindowRegistry::instance().find<RestoreBackupWindow>();
    QVERIFY(window);
    auto* list = child<QTableWidget>(window, "BackupList");
    // The window fills its list after it has opened, so the rows are awaited before their cells
    // are read.
    QTRY_COMPARE(list->rowCount(), 2);
    QStringList rows;
    for (int row = 0; row < 2; ++row)
        rows << QStringList{list->item(row, 1)->text(), list->item(row, 2)->text(), list->item(row, 3)->text(),
                            list->item(row, 4)->text()}
                    .join(QLatin1Char(' '));
    // The columns are customers, notes, leads and state, with the newest backup first: "2 0 1
    // good" is Ann and Bob, no notes and one lead.
    QCOMPARE(rows, (QStringList{"2 0 1 good", "1 0 0 good"}));
    QCOMPARE(list->item(1, 0)->text(), DateText::general(QDateTime(QDate(2026, 5, 4), QTime(8, 0))));

    list->selectRow(1);
    Prompt::clearShown();
    // With No, the restore must not touch the records, as the next comparison shows.
    Prompt::queueAnswer(Prompt::Answer::No);
    QTest::mouseClick(child<QPushButton>(window, "RestoreBackupButton"), Qt::LeftButton);
    QCOMPARE(customers(), (QStringList{"Ann", "Bob", "Cid"}));
    Prompt::queueAnswer(Prompt::Answer::Yes);
    QTest::mouseClick(child<QPushButton>(window, "RestoreBackupButton"), Qt::LeftButton);
    QTRY_COMPARE(customers(), QStringList{"Ann"});
    // Counted since clearShown: the question declined, the question accepted, and the report of
    // the finished restore.
    QCOMPARE(Prompt::shown().size(), 3);
    QVERIFY(Prompt::shown().at(0).startsWith(QLatin1String("Restore the backup of ")));
    QVERIFY2(Prompt::shown().at(2).startsWith(QLatin1String("The backup of ")), qPrintable(Prompt::shown().at(2)));
    // The list now shows the copy kept before the restore as well.
    QTRY_COMPARE(list->rowCount(), 3);
}

void TestBackups::checkDatabaseOffersTheNewestGoodBackup() {
    FILE_ENGINE_ONLY();
    m_env->addCustomer("Ann", "Lee");
    // This backup holds Ann alone, which gives the "1 customers, 0 notes, 0 leads" expected in the
    // message below.
    const BackupInfo backup = takeAt(QDateTime(QDate(2026, 5, 4), QTime(8, 0)));
    m_env->addCustomer("Bob", "Ray");
    // A restore's copy of what it replaced is newer than the backup, but it is not what a damaged file is offered.
    DateText::setClockForTesting([] { return QDateTime(QDate(2026, 5, 4), QTime(8, 30)); });
    // Taken back to Ann alone, and at 8:30 a copy with Ann and Bob is set aside. That copy is the
    // "other 1" the message mentions.
    QVERIFY(Backups::restore(path(), TestEnvironment::password(), backup.path).restored);
    DateText::setClockForTesting({});
    damageTheFile();
    MainMenu menu;
    Prompt::queueAnswer(Prompt::Answer::Yes);
    trigger(menu, "CheckDatabaseM");
    // The check runs in the background. The first prompt offers the backup and is answered by the
    // queued Yes, the second reports the restore.
    QTRY_COMPARE(Prompt::shown().size(), 2);
    QVERIFY2(Prompt::shown().at(0).contains(QLatin1String("is damaged")) &&
                 Prompt::shown().at(0).contains(
                     QStringLiteral("The newest good backup is of %1.")
                         .arg(DateText::general(backup.taken) + QStringLiteral(", 1 customers, 0 notes, 0 leads"))) &&
                 Prompt::shown().at(0).contains(QLatin1String("The other 1 backups and copies are listed")),
             qPrintable(Prompt::shown().at(0)));
    // The engine's own lines stand behind "Show Details...", not in the box's text.
    QVERIFY(Prompt::shown().at(0).size() < 600);
    QVERIFY(!Prompt::shownDetails().at(0).isEmpty());
    // Compares only the first line of the details, which is enough to show that the engine's lines
    // were not repeated in the text.
    QVERIFY(!Prompt::shown().at(0).contains(Prompt::shownDetails().at(0).section(QLatin1Char('\n'), 0, 0)));
    QCOMPARE(Prompt::shownIcons().at(0), Prompt::Icon::Question);
    QVERIFY(Prompt::shown().at(1).startsWith(QLatin1String("The backup of ")));
    QCOMPARE(customers(), QStringList{"Ann"});
    Prompt::clearShown();
    // The restored file is sound, so the second check ends with a single message and no offer.
    trigger(menu, "CheckDatabaseM");
    QTRY_COMPARE(Prompt::shown().size(), 1);
    QVERIFY2(Prompt::lastShown().contains(QLatin1String("is sound")), qPrintable(Prompt::lastShown()));
}

// The counterpart on the server engine, where the check is done by amcheck and the report is a
// plain information box.
void TestBackups::checkDatabaseOnTheServer() {
    if (!TestEnvironment::isServer())
        QSKIP("belongs to the server engine");
    m_env->addCustomer("Ann", "Lee");
    MainMenu menu;
    trigger(menu, "CheckDatabaseM");
    QTRY_COMPARE(Prompt::shown().size(), 1);
    QVERIFY2(Prompt::lastShown().contains(QLatin1String("passed the check: amcheck found each of the ")),
             qPrintable(Prompt::lastShown()));
    QCOMPARE(Prompt::shownIcons(), QList<Prompt::Icon>{Prompt::Icon::Information});
}

void TestBackups::dailyBackupFailureIsToldOnce() {
    FILE_ENGINE_ONLY();
    QFile blocker(Backups::folderOf(path()));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    MainMenu menu;
    // Returns before the backup is done, so the warning is awaited.
    startDailyBackup(&menu);
    QTRY_COMPARE(Prompt::shown().size(), 1);
    QVERIFY2(Prompt::lastShown().startsWith(QLatin1String("The backup of the day was not made; your work goes on as "
                                                          "usual.")),
             qPrintable(Prompt::lastShown()));
    QCOMPARE(Prompt::shownIcons(), QList<Prompt::Icon>{Prompt::Icon::Warning});
    startDailyBackup(&menu);
    // The background object is a child of the menu and goes away when its work ends. Without this
    // wait, the count below could be read before the second failure had any chance to show a
    // prompt.
    QTRY_VERIFY(!menu.findChild<QObject*>(QStringLiteral("BackgroundBackup")));
    m_env->addCustomer("Work", "Goes On");
    QCOMPARE(Prompt::shown().size(), 1);
}

// A backup killed in the middle of its copy leaves a partial copy that nobody holds any more; a backup still
// writing holds its copy with a lock on the copy's first byte.
void TestBackups::partialCopiesOfCutOffBackupsAreRemoved() {
    FILE_ENGINE_ONLY();
    m_env->addCustomer("Ann", "Lee");
    Backups::take(path(), TestEnvironment::password());
    const QString folder = Backups::folderOf(path());
    // Uses qFatal because QVERIFY contains a return without a value and cannot stand in a lambda
    // that returns a string. The flush comes before the file time is set, since a later write
    // would bring the time up to date again.
    const auto partial = [&](const char* name, int secondsOld) {
        const QString file = folder + QLatin1Char('/') + QLatin1String(name);
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write("half a copy") < 0 || !f.flush() ||
            !f.setFileTime(QDateTime::currentDateTime().addSecs(-secondsOld), QFileDevice::FileModificationTime))
            qFatal("cannot write the partial copy");
        return file;
    };
    // The three names differ by a second each, so age and lock decide: 120 seconds old and
    // unlocked is removed, 5 seconds old is left as possibly just started, and 120 seconds old but
    // locked is left as still being written.
    const QString cutOff = partial("Brelvanedb-2026-12-14-101010.mdb.partial", 120);
    const QString justStarted = partial("Brelvanedb-2026-12-14-101011.mdb.partial", 5);
    const QString stillWriting = partial("Brelvanedb-2026-12-14-101012.mdb.partial", 120);
    const int writer = ::open(QFile::encodeName(stillWriting).constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(writer >= 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // A length of 1 locks the first byte only; 0 would mean the whole file.
    lock.l_len = 1;
    QCOMPARE(::fcntl(writer, F_OFD_SETLK, &lock), 0);

    Backups::take(path(), TestEnvironment::password());
    QVERIFY(!QFile::exists(cutOff));
    QVERIFY(QFile::exists(justStarted));
    QVERIFY(QFile::exists(stillWriting));

    ::close(writer);
    // Closing the descriptor gave up the lock, so the same file now counts as cut off and this
    // backup clears it away.
    Backups::take(path(), TestEnvironment::password());
    QVERIFY(!QFile::exists(stillWriting));

    // A backup in the same second as one cut off takes the next name.
    partial("Brelvanedb-2026-12-14-101013.mdb.partial", 0);
    const BackupInfo next = takeAt(QDateTime(QDate(2026, 12, 14), QTime(10, 10, 13)));
    // The partial copy already occupies the name for 10:10:13, so the new backup gets "-2" before
    // the extension and does not write over it.
    QCOMPARE(QFileInfo(next.path).fileName(), QStringLiteral("Brelvanedb-2026-12-14-101013-2.mdb"));
}

// Copies set aside by a restore are not backups of their day: later backups leave them (they go after 30 days,
// or when the user deletes them); a backup the user asked for stays as long as its day is kept.
void TestBackups::copiesSetAsideAndBackUpNowOutliveTheDailyRules() {
    FILE_ENGINE_ONLY();
    const QDate day(2026, 5, 4);
    // Moves the clock without taking a backup, for the steps that call Backups directly.
    const auto at = [&](int hour, int minute = 0) {
        const QDateTime time(day, QTime(hour, minute));
        DateText::setClockForTesting([time] { return time; });
    };
    m_env->addCustomer("Ann", "Lee");
    const BackupInfo first = takeAt(QDateTime(day, QTime(8, 0)));
    m_env->addCustomer("Bob", "Ray");
    at(8, 30);
    QVERIFY(Backups::restore(path(), TestEnvironment::password(), first.path).restored);
    at(9);
    // The ending becomes part of the file name, and it is how a backup the user asked for is told
    // apart from a daily one.
    QCOMPARE(Backups::take(path(), TestEnvironment::password(), Backups::Asked::ByTheUser).ending, QString("manual"));
    takeAt(QDateTime(day, QTime(10, 0)));
    takeAt(QDateTime(day, QTime(11, 0)));
    const auto left = [&] {
        return QDir(Backups::folderOf(path())).entryList({QStringLiteral("*.mdb")}, QDir::Files, QDir::Name);
    };
    // Of the plain backups at 8, 10 and 11 only the last one stays for the day. The copy set aside
    // at 8:30 and the manual one at 9 are not replaced by it.
    QCOMPARE(left(), (QStringList{"Brelvanedb-2026-05-04-083000-before-restore.mdb",
                                  "Brelvanedb-2026-05-04-090000-manual.mdb", "Brelvanedb-2026-05-04-110000.mdb"}));
    // 32 days after 4 May is 5 June. That is past the 30 days of the copy set aside, which goes,
    // while 4 May itself is still kept and the manual backup with it.
    takeAt(QDateTime(day.addDays(32), QTime(9, 0)));
    QCOMPARE(left(), (QStringList{"Brelvanedb-2026-05-04-090000-manual.mdb", "Brelvanedb-2026-05-04-110000.mdb",
                                  "Brelvanedb-2026-06-05-090000.mdb"}));

    // The Restore window tells the kinds apart and deletes one at the user's asking.
    MainMenu menu;
    trigger(menu, "RestoreFromBackupM");
    auto* window = WindowRegistry::instance().find<RestoreBackupWindow>();
    QVERIFY(window);
    auto* list = child<QTableWidget>(window, "BackupList");
    QTRY_COMPARE(list->rowCount(), 3);
    // Newest first, so row 0 is 5 June, row 1 is 4 May at 11:00 and row 2 is the manual one at
    // 9:00.
    QCOMPARE(list->item(2, 5)->text(), QStringLiteral("Back Up Now"));
    QCOMPARE(list->item(0, 5)->text(), QStringLiteral("backup"));
    list->selectRow(2);
    Prompt::queueAnswer(Prompt::Answer::Yes);
    QTest::mouseClick(child<QPushButton>(window, "DeleteBackupButton"), Qt::LeftButton);
    QTRY_COMPARE(list->rowCount(), 2);
    QVERIFY(Prompt::shown().last().startsWith(QLatin1String("Delete the Back Up Now of ")));
    QCOMPARE(left(), (QStringList{"Brelvanedb-2026-05-04-110000.mdb", "Brelvanedb-2026-06-05-090000.mdb"}));
}

// Runs the test once for each answer to the offer. Each row has its own database, because init and
// cleanup run around each of them.
void TestBackups::damagedFileAtStartIsOfferedItsBackup_data() {
    QTest::addColumn<bool>("restore");
    QTest::newRow("restored") << true;
    QTest::newRow("declined") << false;
}

// Damage in the file's first page makes the start's probe fail: a good backup beside it is offered before the
// folder is forgotten.
void TestBackups::damagedFileAtStartIsOfferedItsBackup() {
    FILE_ENGINE_ONLY();
    QFETCH(bool, restore);
    m_env->addCustomer("Ann", "Lee");
    Backups::take(path(), TestEnvironment::password());
    SqliteEngine::clearPool();
    {
        // Bytes 100 to 163 lie in the first page, which the engine must read to open the file at
        // all. The block closes the file again, so the damage is on the disk before the menu
        // starts.
        QFile f(path());
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek(100);
        f.write(QByteArray(64, '\x5a'));
    }
    // Names the folder explicitly, so that the test can tell whether the start kept it or forgot
    // it.
    SettingsStore::instance().setOption(QStringLiteral("DBPath"), m_env->databaseFolder());
    // start() asks its question before it returns, so the answer has to be waiting.
    Prompt::queueAnswer(restore ? Prompt::Answer::Yes : Prompt::Answer::No);
    MainMenu menu;
    // The start succeeds only if the offer is accepted, so its result equals the row's value.
    QCOMPARE(menu.start(), restore);
    QVERIFY2(Prompt::shown().first().contains(QLatin1String("The newest good backup is of ")),
             qPrintable(Prompt::shown().first()));
    if (restore) {
        QCOMPARE(customers(), QStringList{"Ann"});
        QCOMPARE(SettingsStore::instance().option(QStringLiteral("DBPath")), m_env->databaseFolder());
    } else {
        QVERIFY(Prompt::lastShown().endsWith(QLatin1String("DB Location is reset back to default location")));
        QVERIFY(SettingsStore::instance().option(QStringLiteral("DBPath")).isEmpty());
    }
}

// Damage gets a message of its own: it sends the user to Check Database and leaves out the
// assurance that work goes on as usual, which a missing folder would bring.
void TestBackups::dailyBackupOfADamagedFileSaysSo() {
    FILE_ENGINE_ONLY();
    m_env->addCustomer("Ann", "Lee");
    damageTheFile();
    MainMenu menu;
    startDailyBackup(&menu);
    QTRY_COMPARE(Prompt::shown().size(), 1);
    QVERIFY2(Prompt::lastShown().startsWith(QLatin1String("The backup of the day was not made: the database is "
                                                          "damaged")) &&
                 Prompt::lastShown().contains(QLatin1String("Check Database")) &&
                 !Prompt::lastShown().contains(QLatin1String("goes on as usual")),
             qPrintable(Prompt::lastShown()));
}

// A first start with a password already set up: the database is made only when the first window opens it.
void TestBackups::noDailyBackupBeforeTheDatabaseExists() {
    FILE_ENGINE_ONLY();
    SqliteEngine::clearPool();
    // The environment has already made a database, so it is removed to get the state of a first
    // start.
    QVERIFY(QFile::remove(path()));
    MainMenu menu;
    startDailyBackup(&menu);
    // Waits for the background work to end. Otherwise the two checks below would pass simply
    // because nothing had happened yet.
    QTRY_VERIFY(!menu.findChild<QObject*>(QStringLiteral("BackgroundBackup")));
    QCOMPARE(Prompt::shown(), QStringList());
    QVERIFY(!QFileInfo::exists(Backups::folderOf(path())));
}

// Another desktop (or brelvane-admin) removes and takes backups while the Restore window is open.
void TestBackups::restoreWindowFollowsTheFolder() {
    FILE_ENGINE_ONLY();
    m_env->addCustomer("Ann", "Lee");
    const BackupInfo older = takeAt(QDateTime(QDate(2026, 5, 4), QTime(8, 0)));
    takeAt(QDateTime(QDate(2026, 5, 5), QTime(8, 0)));
    MainMenu menu;
    trigger(menu, "RestoreFromBackupM");
    auto* window = WindowRegistry::instance().find<RestoreBackupWindow>();
    auto* list = child<QTableWidget>(window, "BackupList");
    QTRY_COMPARE(list->rowCount(), 2);
    // Deleted behind the window's back: the list still shows two rows, and row 1 is the one that
    // has gone.
    QVERIFY(QFile::remove(older.path));
    list->selectRow(1);
    QTest::mouseClick(child<QPushButton>(window, "RestoreBackupButton"), Qt::LeftButton);
    // No answer is queued, because the window notices the missing file before it asks anything. It
    // also reads the folder again, which leaves one row.
    QVERIFY2(Prompt::lastShown().startsWith(QLatin1String("That backup is no longer there")),
             qPrintable(Prompt::lastShown()));
    QCOMPARE(list->rowCount(), 1);
    takeAt(QDateTime(QDate(2026, 5, 6), QTime(8, 0)));
    // Switching to the menu and back makes the window active again, and that is when it picks up
    // the backup taken meanwhile.
    QApplication::setActiveWindow(&menu);
    QApplication::setActiveWindow(window);
    QTRY_COMPARE(list->rowCount(), 2);
}

// Makes a QApplication, which the windows and widgets need. The moc output is included after it
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestBackups)
#include "tst_backups.moc"
