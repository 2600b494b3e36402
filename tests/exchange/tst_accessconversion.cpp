// Bringing a folder that holds the earlier program's Access file over to a Brelvane database, on copies of the
// committed fixtures in folders of their own: the records land in a new database under the database's name with
// its own password, the Access file is set aside byte for byte, and every refusal or failure leaves the folder as
// it was (the Access file under its name, no new database, no work file, nothing set aside).
#include "exchange/AccessConversion.h"

#include "data/Connection.h"
#include "data/DatabaseError.h"

#include "support/AccessFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace bv;
using namespace bv::exchange;
namespace AccessFiles = bv::test::AccessFiles;

// Drives AccessConversion against a real folder on disk and judges it by what the folder holds
// afterwards. init() gives each run a new temporary directory, folderWith() puts a fixture there
// under the name the conversion looks for, and request() fills in the passwords and the reader.
// The successful run is compared with mdb-export's reading of the set-aside file, the refused ones
// with a snapshot taken by contentsOf() just before the call. The metatype declared here lets the
// data tables carry an Outcome as a column.
Q_DECLARE_METATYPE(bv::exchange::AccessConversion::Result::Outcome)

namespace {

using Outcome = AccessConversion::Result::Outcome;

// Must differ from the fixtures' own passwords: convertsTheFolder() proves the new key is in force
// by failing to open the database with the earlier one.
const QString kNewPassword = QStringLiteral("new database key 42");

// Keeps the data tables down to fixture names. A fixture added with a password needs a branch
// here, or it falls through to the default return and is refused.
QString accessPasswordOf(const QString& fixture) {
    if (fixture == QLatin1String("password.mdb"))
        return QStringLiteral("47kabhi203tqzemxvnro");
    // Decoded with fromUtf8 because the accented letter is more than one byte in the source; taken
    // byte by byte it would become two characters and no longer match.
    if (fixture == QLatin1String("textdates.mdb"))
        return QString::fromUtf8("Sécret pw");
    return {};
}

// A file that cannot be opened gives the same empty result as an empty file, so callers that need
// the difference check existence separately.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Aborts through qFatal because a QVERIFY in here would leave only this helper, and the test would
// go on without the file it planted.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The folder's names with a digest of each file's bytes: what a refused conversion must leave unchanged.
QStringList contentsOf(const QString& folder) {
    QStringList lines;
    const QDir dir(folder);
    // Hidden entries are listed too, so a leftover dot file counts as a change, and sorting by
    // name makes two snapshots comparable as plain lists.
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        lines << name + QLatin1Char(' ') +
                     QString::fromLatin1(
                         QCryptographicHash::hash(bytesOf(dir.filePath(name)), QCryptographicHash::Sha256).toHex());
    return lines;
}

// Opens the database anew with the given password and lets a DatabaseError pass to the caller,
// which convertsTheFolder() uses to see a key refused. The table name is spliced into the text
// because SQL takes no bound parameter in that place.
QStringList ids(const QString& folder, const QString& password, const QString& table) {
    ConnectionSettings settings;
    settings.target = folder;
    settings.password = password;
    Connection connection(settings);
    Connection::Scope scope(connection);
    QStringList found;
    for (Result r = connection.query(Statement(QStringLiteral("SELECT ID FROM %1 ORDER BY ID").arg(table))); !r.eof();
         r.moveNext())
        found << r.value(0);
    return found;
}

// Gives mdb-export's IDs in the shape ids() returns. They are sorted as numbers, since as texts
// \"10\" would come before \"2\" and the lists would differ from the ORDER BY result.
QStringList exportedIds(const QString& file, const QString& table) {
    QList<qint64> numbers;
    for (const QMap<QString, QString>& row : AccessFiles::mdbExport(file, table))
        numbers << row.value(QStringLiteral("ID")).toLongLong();
    std::sort(numbers.begin(), numbers.end());
    QStringList texts;
    for (qint64 n : numbers)
        texts << QString::number(n);
    return texts;
}

} // namespace

// Qt Test calls init() before each test function and again before each data row, so no row sees
// files another one left. A slot ending in _data fills the table for the slot of the same name.
class TestAccessConversion : public QObject {
    Q_OBJECT
private slots:
    void init();
    void recognisesTheAccessFileByItsHeader();
    void passwordIsCheckedAgainstTheFile_data();
    void passwordIsCheckedAgainstTheFile();
    void convertsTheFolder_data();
    void convertsTheFolder();
    void refusalOrFailureLeavesTheFolderAsItWas_data();
    void refusalOrFailureLeavesTheFolderAsItWas();
    void fileReplacedWhileReadIsNotSetAside();

private:
    // A folder of the test's own holding the fixture as Brelvanedb.mdb.
    QString folderWith(const QString& fixture);
    AccessConversion::Request request(const QString& folder, const QString& accessPassword) const;

    // Owns the directory; the folders the helpers hand out lie inside it and vanish when init()
    // puts the next one in its place.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Assigning the new directory destroys the previous one, and QTemporaryDir removes its content
// with it.
void TestAccessConversion::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Returns the folder, not the file. Calling it again within a test replaces the Access file but
// leaves anything else in the folder. It aborts on failure because QVERIFY returns without a value
// and cannot be used in a function that returns one.
QString TestAccessConversion::folderWith(const QString& fixture) {
    const QString folder = m_dir->filePath(QStringLiteral("office"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/Brelvanedb.mdb");
    // QFile::copy does not overwrite, so a file left from an earlier call has to go first.
    QFile::remove(path);
    if (!QFile::copy(AccessFiles::fixture(fixture), path))
        qFatal("cannot copy the fixture");
    // A copy takes over the fixture's permissions, which may be read-only. Setting them gives a
    // writable file with a known mode, group access included, that the new database is later
    // expected to share.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
    return folder;
}

// Keeps the two passwords apart: the one given opens the Access file, while kNewPassword goes to
// the database that is created.
AccessConversion::Request TestAccessConversion::request(const QString& folder, const QString& accessPassword) const {
    AccessConversion::Request r;
    r.folder = folder;
    r.accessPassword = accessPassword;
    r.newPassword = kNewPassword;
    r.readerPath = AccessFiles::readerPath();
    return r;
}

void TestAccessConversion::recognisesTheAccessFileByItsHeader() {
    const QString folder = folderWith(QStringLiteral("plain.mdb"));
    QCOMPARE(AccessConversion::accessFormatIn(folder), std::optional<QString>(QStringLiteral("Jet 4")));
    // A Jet 3 file differs in its version byte only.
    QByteArray jet3 = bytesOf(AccessFiles::fixture(QStringLiteral("plain.mdb")));
    // Changes one byte of the real fixture, so the different answer below can come from that byte
    // alone.
    jet3[0x14] = 0;
    writeFile(m_dir->filePath(QStringLiteral("jet3.mdb")), jet3);
    QCOMPARE(AccessConversion::accessFormat(m_dir->filePath(QStringLiteral("jet3.mdb"))),
             std::optional<QString>(QStringLiteral("Jet 3")));
    // A link to an Access file is not followed; a Brelvane database and a folder are no Access files.
    QVERIFY(QFile::link(folder + QStringLiteral("/Brelvanedb.mdb"), m_dir->filePath(QStringLiteral("link.mdb"))));
    QCOMPARE(AccessConversion::accessFormat(m_dir->filePath(QStringLiteral("link.mdb"))), std::nullopt);
    QCOMPARE(AccessConversion::accessFormat(m_dir->path()), std::nullopt);
    ConnectionSettings settings;
    settings.target = m_dir->filePath(QStringLiteral("brelvane"));
    settings.password = kNewPassword;
    // A real database has to stand in the folder; without one, the nullopt at the end would say no
    // more than that an empty folder holds no Access file.
    settings.createIfMissing = true;
    Connection database(settings);
    database.open();
    database.close();
    QCOMPARE(AccessConversion::accessFormatIn(settings.target), std::nullopt);
}

void TestAccessConversion::passwordIsCheckedAgainstTheFile_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("opens");
    QTest::newRow("factory password") << "password.mdb" << accessPasswordOf(QStringLiteral("password.mdb")) << true;
    QTest::newRow("accented password") << "textdates.mdb" << accessPasswordOf(QStringLiteral("textdates.mdb")) << true;
    // Differs from the right password only in the case of its last letter, so a check that ignored
    // case or compared just the beginning would wrongly accept it.
    QTest::newRow("wrong password") << "password.mdb"
                                    << "47kabhi203tqzemxvnrO" << false;
    QTest::newRow("none given where one is set") << "password.mdb"
                                                 << "" << false;
}

// An empty refusal means that the password opens the file. Otherwise the whole sentence is
// compared, so both refused rows must give the same text, with the file's bare name and not its
// folder.
void TestAccessConversion::passwordIsCheckedAgainstTheFile() {
    QFETCH(QString, fixture);
    QFETCH(QString, password);
    QFETCH(bool, opens);
    const QString file = folderWith(fixture) + QStringLiteral("/Brelvanedb.mdb");
    const QString refusal = AccessConversion::passwordRefusal(file, password, AccessFiles::readerPath());
    if (opens)
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
    else
        QCOMPARE(refusal,
                 QStringLiteral("The password is not the database password of \"Brelvanedb.mdb\". Nothing was read."));
}

// Only the fixture is a column; the test looks its password up with accessPasswordOf().
void TestAccessConversion::convertsTheFolder_data() {
    QTest::addColumn<QString>("fixture");
    QTest::newRow("no password") << "plain.mdb";
    QTest::newRow("factory password") << "password.mdb";
    QTest::newRow("accented password, text dates") << "textdates.mdb";
    QTest::newRow("135 customers") << "many.mdb";
}

void TestAccessConversion::convertsTheFolder() {
    QFETCH(QString, fixture);
    const QString folder = folderWith(fixture);
    // Read from the committed fixture rather than the folder's copy, so the later comparison does
    // not depend on anything the conversion touched.
    const QByteArray original = bytesOf(AccessFiles::fixture(fixture));
    // Starts below zero; the check after the run demands more than zero, so it fails both when
    // progress is never reported and when it stays at 0.
    qint64 lastDone = -1;
    const AccessConversion::Result result = AccessConversion::run(request(folder, accessPasswordOf(fixture)),
                                                                  [&](qint64 done, qint64) { lastDone = done; });
    QVERIFY2(result.outcome == Outcome::Converted, qPrintable(result.message));
    QVERIFY(lastDone > 0);

    // The Access file is set aside as it was, and nothing else of the folder was replaced.
    QCOMPARE(result.setAsidePath, folder + QStringLiteral("/Brelvanedb.mdb.access"));
    QCOMPARE(bytesOf(result.setAsidePath), original);
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/Brelvanedb.mdb.converting")));
    QCOMPARE(AccessConversion::accessFormatIn(folder), std::nullopt);
    // The new database opens with its own password, holds every record of the file under its ID, and is reached as
    // the Access file was.
    for (const QString& table :
         {QStringLiteral("ContactInfo"), QStringLiteral("LeadInfo"), QStringLiteral("QuickLead")})
        QCOMPARE(ids(folder, kNewPassword, table), exportedIds(result.setAsidePath, table));
    // Compares the user, group and other bits and masks out Qt's separate owner bits above them.
    // People who could open the shared Access file must be able to open the database that took its
    // name.
    QCOMPARE(QFile::permissions(folder + QStringLiteral("/Brelvanedb.mdb")) & 0x0FFF,
             QFile::permissions(result.setAsidePath) & 0x0FFF);
    // The flag is needed because ids() returning normally is the failure here; without it a
    // database that still took the old password would pass unnoticed.
    bool refusedWithTheEarlierPassword = false;
    try {
        ids(folder, accessPasswordOf(fixture), QStringLiteral("ContactInfo"));
    } catch (const DatabaseError&) {
        refusedWithTheEarlierPassword = true;
    }
    QVERIFY(refusedWithTheEarlierPassword);
    // The report stands beside the database.
    QCOMPARE(QFileInfo(result.import.reportPath).absolutePath(), QFileInfo(folder).absoluteFilePath());
    QVERIFY(QFile::exists(result.import.reportPath));
    // A positive number means that the records were stored as a recorded import.
    QVERIFY(result.import.importId > 0);
}

// Refused rows stop at a condition found around the file, while the Failed row has a file whose
// damage ends the reading. The message column holds just a fragment, so the rest of the wording
// may change.
void TestAccessConversion::refusalOrFailureLeavesTheFolderAsItWas_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("plant"); // what the folder gets before the conversion
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("message"); // a part of the message
    const QString factory = accessPasswordOf(QStringLiteral("password.mdb"));
    QTest::newRow("lock file lists machines")
        << "password.mdb" << factory << "lock" << false << Outcome::Refused << "open on FRONT-DESK, BACK-OFFICE";
    QTest::newRow("wrong password") << "password.mdb"
                                    << "not the password"
                                    << "" << false << Outcome::Refused
                                    << "The password is not the database password of \"Brelvanedb.mdb\"";
    QTest::newRow("file cut short") << "plain.mdb"
                                    << ""
                                    << "cut" << false << Outcome::Failed << "this file could not be read";
    QTest::newRow("set-aside name taken")
        << "plain.mdb"
        << ""
        << "setaside" << false << Outcome::Refused << "\"Brelvanedb.mdb.access\" is there already";
    // The planted work file stands for another desktop's running conversion; it must be neither
    // overwritten nor cleaned away.
    QTest::newRow("another conversion under way")
        << "plain.mdb"
        << ""
        << "work" << false << Outcome::Refused << "Another desktop may be bringing the records over now";
    QTest::newRow("cancelled") << "plain.mdb"
                               << ""
                               << "" << true << Outcome::Cancelled << "Nothing was changed.";
}

void TestAccessConversion::refusalOrFailureLeavesTheFolderAsItWas() {
    QFETCH(QString, fixture);
    QFETCH(QString, password);
    QFETCH(QString, plant);
    QFETCH(bool, cancel);
    QFETCH(Outcome, outcome);
    QFETCH(QString, message);
    const QString folder = folderWith(fixture);
    const QString file = folder + QStringLiteral("/Brelvanedb.mdb");
    if (plant == QLatin1String("lock")) {
        // Two 64-byte entries, each with the machine name in its first half and the user name from
        // byte 32 on. Every replacement is as long as what it replaces, so BACK-OFFICE stays at 64
        // and the size at 128.
        QByteArray lock(128, '\0');
        lock.replace(0, 10, "FRONT-DESK");
        lock.replace(32, 5, "admin");
        lock.replace(64, 11, "BACK-OFFICE");
        writeFile(folder + QStringLiteral("/Brelvanedb.ldb"), lock);
    } else if (plant == QLatin1String("cut")) {
        // The header at the start survives the cut, so the file is still recognised as an Access
        // file before and after the run.
        QVERIFY(QFile::resize(file, 100000));
    } else if (plant == QLatin1String("setaside")) {
        writeFile(folder + QStringLiteral("/Brelvanedb.mdb.access"), "set aside by hand");
    } else if (plant == QLatin1String("work")) {
        writeFile(folder + QStringLiteral("/Brelvanedb.mdb.converting"), "left by a change-over stopped hard");
    }
    // Taken after planting, so the lock, set-aside or work file is itself part of what must come
    // through unchanged.
    const QStringList before = contentsOf(folder);
    // Set before the run starts, so the cancelled row needs no timing. The other rows pass a null
    // pointer instead.
    const std::atomic<bool> cancelled{cancel};
    const AccessConversion::Result result =
        AccessConversion::run(request(folder, password), {}, cancel ? &cancelled : nullptr);
    QCOMPARE(result.outcome, outcome);
    QVERIFY2(result.message.contains(message), qPrintable(result.message));
    QCOMPARE(contentsOf(folder), before);
    QVERIFY(AccessConversion::accessFormatIn(folder).has_value());
}

// Another file takes the Access file's name while its records are read: the records read are not put in its
// place.
void TestAccessConversion::fileReplacedWhileReadIsNotSetAside() {
    const QString folder = folderWith(QStringLiteral("plain.mdb"));
    const QString file = folder + QStringLiteral("/Brelvanedb.mdb");
    const QByteArray original = bytesOf(file);
    const AccessConversion::Result result =
        AccessConversion::run(request(folder, QString()), [&](qint64 done, qint64 total) {
            // The last progress call is the moment when the records have been read but the files
            // have not yet changed places. Removing first makes a new file under the name, and
            // since its bytes are identical, a comparison of contents could not reveal the
            // exchange.
            if (done == total) {
                QFile::remove(file);
                writeFile(file, original);
            }
        });
    QCOMPARE(result.outcome, Outcome::Failed);
    QVERIFY2(result.message.contains(QStringLiteral("was replaced while it was read")), qPrintable(result.message));
    // The single name left shows that neither a work file, a set-aside copy nor a report stays
    // behind.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Brelvanedb.mdb")});
    QCOMPARE(bytesOf(file), original);
}

// Supplies main() with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestAccessConversion)
#include "tst_accessconversion.moc"
