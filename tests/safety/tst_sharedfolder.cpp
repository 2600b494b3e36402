// The shared folder as another user of the share would use it against a desktop: a second user (another uid,
// through setpriv) who may write into the database's folder, as every desktop user must, plants files there and
// races the desktop's own work. The desktop must never read or write a file outside the database's folder for
// it, never roll the records back from what it planted, and say plainly what it refused.
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/FileRewrite.h"
#include "data/SqliteEngine.h"
#include "exchange/AccessConversion.h"
#include "exchange/Exporter.h"
#include "safety/Backups.h"
#include "safety/DatabaseCheck.h"
#include "support/AccessFiles.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace bv;
using namespace bv::test;

namespace {

// The other user of the share: no account is needed for a uid.
constexpr int kOtherUser = 4242;

enum class Action { Open, Check, BackUp, Restore, Export };

QByteArray digestOf(const QString& folder) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    QStringList names;
    while (it.hasNext())
        names << it.next();
    names.sort();
    for (const QString& name : names) {
        QFile f(name);
        hash.addData(name.toUtf8());
        if (f.open(QIODevice::ReadOnly))
            hash.addData(f.readAll());
    }
    return hash.result();
}

} // namespace

Q_DECLARE_METATYPE(Action)

class TestSharedFolder : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void plantedFilesSteerNothing_data();
    void plantedFilesSteerNothing();
    void backupsWhileTheFolderIsSwapped();
    void restoreWhileTheFolderIsSwapped();
    void conversionOfTheEarlierFileSteeredByNothing_data();
    void conversionOfTheEarlierFileSteeredByNothing();

private:
    QString path() const { return m_env->databasePath(); }
    QString share() const { return m_env->databaseFolder(); }
    qint64 customers() const { return m_env->scalar(Statement("select count(*) from ContactInfo")).toLongLong(); }
    QProcessEnvironment attackEnvironment() const;
    // Runs a shell script as the other user and waits for it.
    void asOtherUser(const QString& script);
    // Starts a shell script as the other user that runs until it is stopped; stopping it ends every process of
    // the other user, the commands that the script had started included.
    void startAsOtherUser(QProcess& process, const QString& script);
    static void stopOtherUser(QProcess& process);
    // What the desktop reads after `action`: the failure's text, or empty when it went through.
    QString attempt(Action action);

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<QTemporaryDir> m_home;     // the desktop user's private files
    std::unique_ptr<QTemporaryDir> m_attacker; // the other user's own folder
    std::unique_ptr<QTemporaryDir> m_office;   // a share that holds the earlier program's Access file
    QString m_secret;
    QString m_old;    // the other user's copy of the database file from when it held 5 customers
    QString m_backup; // the desktop's backup from then
};

void TestSharedFolder::init() {
    if (::geteuid() != 0)
        BV_SKIP_UNLESS_COMPLETE_RUN("the attacks of a second user need root (setpriv)");
    if (TestEnvironment::isServer())
        QSKIP("the shared folder belongs to the file engine");
    m_env = std::make_unique<TestEnvironment>();
    m_home = std::make_unique<QTemporaryDir>();
    m_attacker = std::make_unique<QTemporaryDir>();
    QVERIFY(::chown(QFile::encodeName(m_attacker->path()).constData(), kOtherUser, kOtherUser) == 0);
    m_secret = m_home->path() + QStringLiteral("/id_ed25519");
    QFile secret(m_secret);
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("-----BEGIN OPENSSH PRIVATE KEY----- the desktop user's own secret");
    secret.close();
    QVERIFY(QFile::setPermissions(m_secret, QFile::ReadOwner | QFile::WriteOwner));
    // A share: every desktop user may write into the folder, and read and write the database file.
    QVERIFY(::chmod(QFile::encodeName(share()).constData(), 0777) == 0);
    for (int i = 0; i < 5; ++i)
        m_env->addCustomer(QStringLiteral("Early%1").arg(i), QStringLiteral("Customer"));
    SqliteEngine::clearPool();
    QVERIFY(::chmod(QFile::encodeName(path()).constData(), 0666) == 0);
    m_old = m_attacker->path() + QStringLiteral("/old-copy.mdb");
    asOtherUser(QStringLiteral("cp \"$DB\" \"$OLD\""));
    m_backup = Backups::take(path(), TestEnvironment::password()).path;
    for (int i = 0; i < 7; ++i)
        m_env->addCustomer(QStringLiteral("Later%1").arg(i), QStringLiteral("Customer"));
    QCOMPARE(customers(), qint64(12));
    SqliteEngine::clearPool();
}

void TestSharedFolder::cleanup() {
    m_office.reset();
    m_env.reset();
    m_home.reset();
    m_attacker.reset();
}

QProcessEnvironment TestSharedFolder::attackEnvironment() const {
    QProcessEnvironment e;
    e.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    e.insert(QStringLiteral("SHARE"), share());
    e.insert(QStringLiteral("DB"), path());
    e.insert(QStringLiteral("SECRET"), m_secret);
    if (m_office)
        e.insert(QStringLiteral("OFFICE"), m_office->path());
    e.insert(QStringLiteral("PRIVATE"), m_home->path());
    e.insert(QStringLiteral("OLD"), m_old);
    e.insert(QStringLiteral("BACKUP"), m_backup);
    e.insert(QStringLiteral("BACKUPNAME"), QFileInfo(m_backup).fileName());
    return e;
}

void TestSharedFolder::startAsOtherUser(QProcess& process, const QString& script) {
    process.setProcessEnvironment(attackEnvironment());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("setpriv"),
                  {QStringLiteral("--reuid=%1").arg(kOtherUser), QStringLiteral("--regid=%1").arg(kOtherUser),
                   QStringLiteral("--clear-groups"), QStringLiteral("--"), QStringLiteral("/bin/sh"),
                   QStringLiteral("-c"), script});
    QVERIFY2(process.waitForStarted(), "setpriv (util-linux) did not start");
}

void TestSharedFolder::stopOtherUser(QProcess& process) {
    process.kill();
    process.waitForFinished();
    QProcess::execute(QStringLiteral("pkill"),
                      {QStringLiteral("-KILL"), QStringLiteral("-U"), QString::number(kOtherUser)});
    QTest::qWait(100);
}

void TestSharedFolder::asOtherUser(const QString& script) {
    QProcess process;
    startAsOtherUser(process, script);
    QVERIFY(process.waitForFinished(60000));
    QVERIFY2(process.exitCode() == 0, qPrintable(QStringLiteral("the other user's script failed: ") + script));
}

QString TestSharedFolder::attempt(Action action) {
    try {
        switch (action) {
        case Action::Open:
            customers();
            return {};
        case Action::Check: {
            const CheckReport report = DatabaseCheck::checkFile(path(), TestEnvironment::password());
            return report.sound ? QString() : report.text;
        }
        case Action::BackUp:
            Backups::take(path(), TestEnvironment::password());
            return {};
        case Action::Restore: {
            const Backups::RestoreOutcome outcome = Backups::restore(path(), TestEnvironment::password(), m_backup);
            return outcome.restored ? QString() : outcome.message;
        }
        case Action::Export:
            exchange::exportAll(m_env->connectionSettings(), exchange::ExportKind::Customers,
                                exchange::ExportFormat::Csv, share() + QStringLiteral("/customers.csv"));
            return {};
        }
    } catch (const exchange::ExportError& e) {
        return e.reason();
    } catch (const DatabaseError& e) {
        return e.description();
    }
    return {};
}

void TestSharedFolder::plantedFilesSteerNothing_data() {
    QTest::addColumn<QString>("plant"); // run as the other user
    QTest::addColumn<Action>("action"); // then the desktop does this
    QTest::addColumn<QString>("told");  // and is told this, in part
    QTest::addColumn<QString>("undo");  // then the desktop's user puts the folder right (run as root)

    const QString marker = QStringLiteral("Brelvanedb.mdb-overwrite");
    QTest::newRow("marker naming a private file")
        << "printf %s \"$SECRET\" > \"$DB-overwrite\"" << Action::Open << marker << "rm \"$DB-overwrite\"";
    QTest::newRow("marker naming an older backup")
        << "printf %s \"$BACKUP\" > \"$DB-overwrite\"" << Action::Open << marker << "rm \"$DB-overwrite\"";
    QTest::newRow("marker naming a backup by its name")
        << "printf %s \"$BACKUPNAME\" > \"$DB-overwrite\"" << Action::Check << marker << "rm \"$DB-overwrite\"";
    QTest::newRow("marker naming an endless file")
        << "printf %s /dev/zero > \"$DB-overwrite\"" << Action::Open << marker << "rm \"$DB-overwrite\"";
    QTest::newRow("marker that is a pipe")
        << "mkfifo \"$DB-overwrite\"" << Action::Open << marker << "rm \"$DB-overwrite\"";
    QTest::newRow("marker that links to a private file, then a restore")
        << "ln -s \"$SECRET\" \"$DB-overwrite\"" << Action::Restore << marker << "rm \"$DB-overwrite\"";
    QTest::newRow("database replaced by a link, then a check")
        << "mv \"$DB\" \"$SHARE/moved\" && ln -s \"$SECRET\" \"$DB\"" << Action::Check << "is a link"
        << "rm \"$DB\" && mv \"$SHARE/moved\" \"$DB\"";
    QTest::newRow("database replaced by a link, then a restore")
        << "mv \"$DB\" \"$SHARE/moved\" && ln -s \"$SECRET\" \"$DB\"" << Action::Restore << "is a link"
        << "rm \"$DB\" && mv \"$SHARE/moved\" \"$DB\"";
    QTest::newRow("database replaced by a link, then a backup")
        << "mv \"$DB\" \"$SHARE/moved\" && ln -s \"$SECRET\" \"$DB\"" << Action::BackUp << "is a link"
        << "rm \"$DB\" && mv \"$SHARE/moved\" \"$DB\"";
    QTest::newRow("folder of backups of the other user's, then a backup")
        << "mv \"$SHARE/Backups\" \"$SHARE/ours\" && mkdir -m 777 \"$SHARE/Backups\"" << Action::BackUp
        << "belongs to another user"
        << "rm -r \"$SHARE/Backups\" && mv \"$SHARE/ours\" \"$SHARE/Backups\"";
    QTest::newRow("folder of backups of the other user's with an old copy, then a restore")
        << "mv \"$SHARE/Backups\" \"$SHARE/ours\" && mkdir \"$SHARE/Backups\" && cp \"$OLD\" "
           "\"$SHARE/Backups/$BACKUPNAME\""
        << Action::Restore << "belongs to another user"
        << "rm -r \"$SHARE/Backups\" && mv \"$SHARE/ours\" \"$SHARE/Backups\"";
    QTest::newRow("folder of backups that links to a private folder, then a backup")
        << "mv \"$SHARE/Backups\" \"$SHARE/ours\" && ln -s \"$PRIVATE\" \"$SHARE/Backups\"" << Action::BackUp
        << "is a link"
        << "rm \"$SHARE/Backups\" && mv \"$SHARE/ours\" \"$SHARE/Backups\"";
    // An export saved into the shared folder under a name the other user took first.
    QTest::newRow("export name that links to a private file")
        << "ln -s \"$SECRET\" \"$SHARE/customers.csv\"" << Action::Export << "is a link"
        << "rm \"$SHARE/customers.csv\"";
    QTest::newRow("export name that is a pipe")
        << "mkfifo \"$SHARE/customers.csv\"" << Action::Export << "not a regular file"
        << "rm \"$SHARE/customers.csv\"";
    QTest::newRow("export name of a file the other user reads")
        << "touch \"$SHARE/customers.csv\" && chmod 666 \"$SHARE/customers.csv\"" << Action::Export
        << "belongs to another user"
        << "rm \"$SHARE/customers.csv\"";
}

void TestSharedFolder::plantedFilesSteerNothing() {
    QFETCH(QString, plant);
    QFETCH(Action, action);
    QFETCH(QString, told);
    QFETCH(QString, undo);
    const QByteArray privateBefore = digestOf(m_home->path());
    asOtherUser(plant);

    const QString shown = attempt(action);
    QVERIFY2(shown.contains(told), qPrintable(QStringLiteral("told: \"%1\"").arg(shown)));

    QCOMPARE(digestOf(m_home->path()), privateBefore);
    QFile secret(m_secret);
    QVERIFY(secret.open(QIODevice::ReadOnly));
    const QByteArray secretBytes = secret.readAll();
    QDirIterator shared(share(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (shared.hasNext()) {
        QFile f(shared.next());
        if (QFileInfo(f).isFile() && !QFileInfo(f).isSymLink() && f.open(QIODevice::ReadOnly))
            QVERIFY2(!f.readAll().contains(secretBytes.left(32)), qPrintable(f.fileName()));
    }
    QProcess putRight;
    putRight.setProcessEnvironment(attackEnvironment());
    putRight.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), undo});
    QVERIFY(putRight.waitForFinished());
    QCOMPARE(putRight.exitCode(), 0);
    SqliteEngine::clearPool();
    QCOMPARE(customers(), qint64(12));
}

// The other user swaps the folder of backups for a link to the desktop user's private folder and for a folder of
// its own, again and again, while the desktop takes backups: no backup lands outside the desktop's own folder,
// and every backup reported made passed its check.
void TestSharedFolder::backupsWhileTheFolderIsSwapped() {
    const QByteArray privateBefore = digestOf(m_home->path());
    QProcess swapper;
    startAsOtherUser(swapper, QStringLiteral("cd \"$SHARE\"; i=0; while :; do i=$((i+1)); "
                                             "mv -T Backups ours$i 2>/dev/null || continue; "
                                             "ln -s \"$PRIVATE\" Backups && rm Backups; "
                                             "mkdir -m 777 Backups && rmdir Backups; "
                                             "mv -T ours$i Backups 2>/dev/null; done"));
    int made = 0;
    int refused = 0;
    for (int round = 0; round < 40; ++round) {
        try {
            QVERIFY(Backups::take(path(), TestEnvironment::password()).good);
            ++made;
        } catch (const DatabaseError&) {
            ++refused;
        }
    }
    stopOtherUser(swapper);
    qInfo("%d backups made, %d refused while the folder was swapped", made, refused);
    QCOMPARE(digestOf(m_home->path()), privateBefore);
}

// The other user puts a folder of its own in place of the folder of backups, holding its old copy of the database
// under the name of the backup the desktop restores: the desktop restores its own backup or nothing.
void TestSharedFolder::restoreWhileTheFolderIsSwapped() {
    m_env->addCustomer(QStringLiteral("Latest"), QStringLiteral("Customer"));
    const BackupInfo chosen = Backups::take(path(), TestEnvironment::password());
    QCOMPARE(chosen.customers, qint64(13));
    QProcess swapper;
    startAsOtherUser(swapper, QStringLiteral("mkdir \"$OLD.d\" && cp \"$OLD\" \"$OLD.d/%1\" && chmod 700 \"$OLD.d\"; "
                                             "while :; do mv \"$SHARE/Backups\" \"$SHARE/ours\" 2>/dev/null && "
                                             "mv \"$OLD.d\" \"$SHARE/Backups\" 2>/dev/null; "
                                             "mv \"$SHARE/Backups\" \"$OLD.d\" 2>/dev/null; "
                                             "mv \"$SHARE/ours\" \"$SHARE/Backups\" 2>/dev/null; done")
                                  .arg(QFileInfo(chosen.path).fileName()));
    int restored = 0;
    for (int round = 0; round < 30; ++round) {
        m_env->addCustomer(QStringLiteral("Round%1").arg(round), QStringLiteral("Customer"));
        SqliteEngine::clearPool();
        try {
            if (Backups::restore(path(), TestEnvironment::password(), chosen.path).restored)
                ++restored;
        } catch (const DatabaseError&) {
        }
        SqliteEngine::clearPool();
        const qint64 now = customers();
        QVERIFY2(now == 13 || now == 14, qPrintable(QStringLiteral("round %1: %2 customers").arg(round).arg(now)));
        if (now == 14)
            m_env->execute(
                Statement("delete from ContactInfo where FirstName = ?").bind(QStringLiteral("Round%1").arg(round)));
    }
    stopOtherUser(swapper);
    qInfo("%d of 30 restores went through while the folder was swapped", restored);
}

void TestSharedFolder::conversionOfTheEarlierFileSteeredByNothing_data() {
    QTest::addColumn<QString>("plant");  // run as the other user before the conversion
    QTest::addColumn<QString>("during"); // run as the other user once the records are read
    QTest::addColumn<QString>("told");
    QTest::addColumn<bool>("accessStays"); // the Access file is still under the database's name afterwards
    QTest::newRow("work name that links to a private file") << "ln -s \"$SECRET\" \"$OFFICE/Brelvanedb.mdb.converting\""
                                                            << ""
                                                            << "could not be made" << true;
    QTest::newRow("set-aside name that links to a private file")
        << "ln -s \"$SECRET\" \"$OFFICE/Brelvanedb.mdb.access\""
        << ""
        << "is there already" << true;
    QTest::newRow("lock file that links to a private file") << "ln -s \"$SECRET\" \"$OFFICE/Brelvanedb.ldb\""
                                                            << ""
                                                            << "Brelvanedb.ldb" << true;
    QTest::newRow("lock file that is a pipe") << "mkfifo \"$OFFICE/Brelvanedb.ldb\""
                                              << ""
                                              << "Brelvanedb.ldb" << true;
    QTest::newRow("Access file replaced by a link")
        << "mv \"$OFFICE/Brelvanedb.mdb\" \"$OFFICE/moved\" && ln -s \"$OFFICE/moved\" \"$OFFICE/Brelvanedb.mdb\""
        << ""
        << "Brelvanedb.mdb" << false;
    QTest::newRow("work file swapped for a link while the records are stored")
        << ""
        << "mv \"$OFFICE/Brelvanedb.mdb.converting\" \"$OFFICE/taken\" && ln -s \"$SECRET\" "
           "\"$OFFICE/Brelvanedb.mdb.converting\""
        << "was replaced" << true;
}

// The change-over of a share that holds the earlier program's Access file, with the other user planting names
// the conversion uses, or swapping its work file while it runs: nothing outside the share is read or written, no
// database is put under the name every desktop opens, and the refusal is told.
void TestSharedFolder::conversionOfTheEarlierFileSteeredByNothing() {
    QFETCH(QString, plant);
    QFETCH(QString, during);
    QFETCH(QString, told);
    QFETCH(bool, accessStays);
    m_office = std::make_unique<QTemporaryDir>();
    QVERIFY(::chmod(QFile::encodeName(m_office->path()).constData(), 0777) == 0);
    const QString access = m_office->filePath(QStringLiteral("Brelvanedb.mdb"));
    QVERIFY(QFile::copy(AccessFiles::fixture(QStringLiteral("plain.mdb")), access));
    QVERIFY(::chmod(QFile::encodeName(access).constData(), 0666) == 0);
    const QByteArray privateBefore = digestOf(m_home->path());
    if (!plant.isEmpty())
        asOtherUser(plant);

    exchange::AccessConversion::Request request;
    request.folder = m_office->path();
    request.newPassword = QStringLiteral("the office's new password");
    request.readerPath = AccessFiles::readerPath();
    bool done = during.isEmpty();
    const exchange::AccessConversion::Result result =
        exchange::AccessConversion::run(request, [&](qint64 read, qint64 total) {
            if (!done && read == total) {
                done = true;
                asOtherUser(during);
            }
        });
    QVERIFY(done);
    QVERIFY2(result.outcome != exchange::AccessConversion::Result::Outcome::Converted, "the folder was converted");
    QVERIFY2(result.message.contains(told), qPrintable(QStringLiteral("told: \"%1\"").arg(result.message)));
    QCOMPARE(digestOf(m_home->path()), privateBefore);
    if (accessStays)
        QVERIFY(exchange::AccessConversion::accessFormatIn(m_office->path()).has_value());
    QVERIFY(!QFileInfo::exists(m_office->filePath(QStringLiteral("Brelvanedb.mdb.access"))) ||
            QFileInfo(m_office->filePath(QStringLiteral("Brelvanedb.mdb.access"))).isSymLink());
}

QTEST_MAIN(TestSharedFolder)
#include "tst_sharedfolder.moc"
