// The import from the earlier program's Access file on a real database (file and server engine): every record
// compared field by field with what mdb-export reads from the same file, IDs kept and the next ones after them,
// a second import, a database that holds records already, refused customers, undo, cancel, a reader that
// crashes or hangs, a wrong password, the earlier program's lock file and the report.
#include "exchange/AccessImport.h"
#include "exchange/ImportUndo.h"

#include "data/DatabaseError.h"

#include "support/AccessFiles.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace bv;
using namespace bv::exchange;
using bv::test::TestEnvironment;
namespace AccessFiles = bv::test::AccessFiles;

// Runs AccessImport on a fresh database for each row and checks both sides of the result: the
// report it returns and the rows that stored() reads back. importFile() is the common entry; it
// fills a request that a test may still adjust. The expected values come from mdb-export run on
// the same file, so they are not typed in here. Report tables are addressed by position: customers
// 0, notes 1, quick leads 2. Tests of damaged input swap the real reader for a shell script, and
// undo is checked by comparing whole tables before and after.
Q_DECLARE_METATYPE(bv::exchange::AccessImportReport::Outcome)

namespace {

using Record = QMap<QString, QString>;

// These names serve both as the SELECT list in stored() and as the keys looked up in mdb-export's
// rows. The lookup is case-sensitive and gives an empty text for an unknown key, so the spelling
// must match the fixture's.
const QStringList kCustomerColumns = {
    QStringLiteral("ID"),       QStringLiteral("FirstName"), QStringLiteral("LastName"), QStringLiteral("Phone1"),
    QStringLiteral("Phone2"),   QStringLiteral("Phone3"),    QStringLiteral("Phone4"),   QStringLiteral("Company"),
    QStringLiteral("SiteF"),    QStringLiteral("Email1f"),   QStringLiteral("Email2f"),  QStringLiteral("Address1"),
    QStringLiteral("Address2"), QStringLiteral("City"),      QStringLiteral("State"),    QStringLiteral("ZipCodesF"),
    QStringLiteral("Country"),  QStringLiteral("NoteF"),     QStringLiteral("Memof"),    QStringLiteral("Modified")};
const QStringList kNoteColumns = {
    QStringLiteral("ID"),       QStringLiteral("LeadName2"),  QStringLiteral("LeadDescription"),
    QStringLiteral("LeadNote"), QStringLiteral("LeadSource"), QStringLiteral("Modified"),
    QStringLiteral("ContactID")};
const QStringList kLeadColumns = {QStringLiteral("ID"),      QStringLiteral("Name"), QStringLiteral("Phone"),
                                  QStringLiteral("Email"),   QStringLiteral("Lead"), QStringLiteral("Status"),
                                  QStringLiteral("Modified")};

// Any name other than the first two gets the quick lead columns, so a further table needs a branch
// of its own.
const QStringList& columnsOf(const QString& table) {
    if (table == QLatin1String("ContactInfo"))
        return kCustomerColumns;
    return table == QLatin1String("LeadInfo") ? kNoteColumns : kLeadColumns;
}

// A fixture with a password must be named here; the others take the default return.
QString password(const QString& fixture) {
    if (fixture == QLatin1String("password.mdb"))
        return QStringLiteral("47kabhi203tqzemxvnro");
    if (fixture == QLatin1String("textdates.mdb"))
        return QString::fromUtf8("Sécret pw");
    return {};
}

} // namespace

// Each test, and each row of its data table, starts with an environment from init() and ends with
// cleanup(), so the tests may run in any order and insert fixed IDs freely.
class TestAccessImport : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void recordsAsMdbExportReadsThem_data();
    void recordsAsMdbExportReadsThem();
    void nextIdsFollowTheHighest();
    void secondImportAddsNothing_data();
    void secondImportAddsNothing();
    void usedIdsGetNewOnesAndNotesFollow();
    void customerTheIndexRefusesIsKept();
    void notesWithoutTheirCustomerKeepTheirContactId();
    void missingTableAndColumnsAreReported();
    void textDateThatCannotBeRead();
    void undoRemovesWhatItStored();
    void cancelLeavesTheDatabaseAsItWas();
    void unreadableFileLeavesTheDatabaseUntouched_data();
    void unreadableFileLeavesTheDatabaseUntouched();
    void lockFileNamesTheMachines_data();
    void lockFileNamesTheMachines();
    void reportIsWrittenForTheOwnerOnly();

private:
    // The path and password suffice for a plain run. The optional parts change the request before
    // it is used, watch the progress, or hand over a flag that stops the import.
    AccessImportReport importFile(const QString& path, const QString& password = {},
                                  const std::function<void(AccessImportRequest&)>& adjust = {},
                                  const std::function<void(qint64, qint64)>& progress = {},
                                  const std::atomic<bool>* cancel = nullptr) const;
    // Every row of the table by ID, each field as stored (Modified in the stored form, server's blank as 'T').
    QMap<qint64, Record> stored(const QString& table) const;
    qint64 count(const QString& table) const;
    QString copyFixture(const QString& fixture, const QString& name) const;
    QString fakeReader(const QString& name, const QString& script) const;

    // Holds the database and the scratch folder; it exists only between init() and cleanup().
    std::unique_ptr<TestEnvironment> m_env;
};

void TestAccessImport::init() {
    m_env = std::make_unique<TestEnvironment>();
}

// Runs after a failed test too. The connections the tests open are local to their functions, so
// they are closed before the environment goes.
void TestAccessImport::cleanup() {
    m_env.reset();
}

AccessImportReport TestAccessImport::importFile(const QString& path, const QString& password,
                                                const std::function<void(AccessImportRequest&)>& adjust,
                                                const std::function<void(qint64, qint64)>& progress,
                                                const std::atomic<bool>* cancel) const {
    AccessImportRequest request;
    request.accessPath = path;
    request.password = password;
    request.readerPath = AccessFiles::readerPath();
    request.reportFolder = m_env->scratchFolder();
    // Called after the defaults are set, so a test can override any of them, such as the reader's
    // path or the idle limit.
    if (adjust)
        adjust(request);
    return AccessImport::run(m_env->connectionSettings(), request, progress, cancel);
}

// Opens a connection of its own, so it sees what the import committed rather than its unfinished
// work. Rows are keyed by ID, which lets whole tables be compared with one QCOMPARE.
QMap<qint64, Record> TestAccessImport::stored(const QString& table) const {
    const QStringList& columns = columnsOf(table);
    Connection connection = m_env->connection();
    Connection::Scope scope(connection);
    QMap<qint64, Record> rows;
    Result r = connection.query(
        Statement(QStringLiteral("SELECT %1 FROM %2 ORDER BY ID").arg(columns.join(QStringLiteral(", ")), table)));
    for (; !r.eof(); r.moveNext()) {
        Record record;
        for (int c = 0; c < columns.size(); ++c) {
            // Modified is taken as raw bytes so that the text reaches the comparison in its stored
            // form, including one that is no valid date.
            QString value = columns[c] == QLatin1String("Modified")
                                ? QString::fromUtf8(r.raw(c).data(), qsizetype(r.raw(c).size()))
                                : r.value(c);
            // Levels out the two engines: \"2009-03-14 09:26:53\" has 19 characters with the blank
            // at position 10 and becomes \"2009-03-14T09:26:53\". An unreadable date such as
            // \"3/14/2009 9:26:53 XM\" has 20 characters and stays untouched.
            if (columns[c] == QLatin1String("Modified") && value.size() == 19 && value.at(10) == QLatin1Char(' '))
                value[10] = QLatin1Char('T');
            record.insert(columns[c], value);
        }
        rows.insert(record.value(QStringLiteral("ID")).toLongLong(), record);
    }
    return rows;
}

// The table name goes into the text of the statement, so pass only names fixed in the tests.
qint64 TestAccessImport::count(const QString& table) const {
    return m_env->scalar(Statement(QStringLiteral("SELECT count(*) FROM %1").arg(table))).toLongLong();
}

// Into a folder of its own, as the earlier program's shared folder (the test database may be in the scratch folder).
QString TestAccessImport::copyFixture(const QString& fixture, const QString& name) const {
    const QString folder = m_env->scratchFolder() + QStringLiteral("/earlier");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    // QFile::copy refuses to overwrite, so an older copy is removed first.
    QFile::remove(path);
    if (!QFile::copy(AccessFiles::fixture(fixture), path))
        qFatal("cannot copy the fixture");
    return path;
}

// A stand-in for the reader, for what the real one must never do but a crafted file might make it do.
QString TestAccessImport::fakeReader(const QString& name, const QString& script) const {
    // The script must be executable by its owner to be started like the real reader. Leaving the
    // function closes the file, which also writes out the buffered text before anyone runs it.
    const QString path = m_env->scratchFolder() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n" + script.toUtf8() + "\n") < 0)
        qFatal("cannot write the stand-in reader");
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void TestAccessImport::recordsAsMdbExportReadsThem_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("datesFrom"); // the file whose Date/Time column holds the same dates
    QTest::newRow("no password, Date/Time") << "plain.mdb"
                                            << "plain.mdb";
    QTest::newRow("factory password, Date/Time") << "password.mdb"
                                                 << "password.mdb";
    // Its dates are texts, so the expected stored form is borrowed from password.mdb. That works
    // only while both fixtures hold the same records in the same order.
    QTest::newRow("accented password, text dates") << "textdates.mdb"
                                                   << "password.mdb";
    // No fixture holds these dates as Date/Time, so the test can check no more than that each
    // stored date begins with \"20\".
    QTest::newRow("135 customers, text dates") << "many.mdb"
                                               << "";
}

void TestAccessImport::recordsAsMdbExportReadsThem() {
    QFETCH(QString, fixture);
    QFETCH(QString, datesFrom);
    const AccessImportReport report = importFile(AccessFiles::fixture(fixture), password(fixture));
    QCOMPARE(report.outcome, AccessImportReport::Outcome::Imported);
    // A clean file must give no remarks at all; on failure the remarks themselves are printed.
    QVERIFY2(report.listed.isEmpty(), qPrintable(report.listed.join(QLatin1Char('\n'))));
    // The order must follow the report's tables, because the same index t picks the counts further
    // down.
    const QStringList tables = {QStringLiteral("ContactInfo"), QStringLiteral("LeadInfo"), QStringLiteral("QuickLead")};
    for (int t = 0; t < tables.size(); ++t) {
        const QList<Record> exported = AccessFiles::mdbExport(AccessFiles::fixture(fixture), tables[t]);
        const QList<Record> dates =
            datesFrom.isEmpty() ? QList<Record>() : AccessFiles::mdbExport(AccessFiles::fixture(datesFrom), tables[t]);
        const QMap<qint64, Record> rows = stored(tables[t]);
        QCOMPARE(rows.size(), exported.size());
        QCOMPARE(report.tables[size_t(t)].read, qint64(exported.size()));
        QCOMPARE(report.tables[size_t(t)].stored, qint64(exported.size()));
        for (qsizetype r = 0; r < exported.size(); ++r) {
            const qint64 id = exported[r].value(QStringLiteral("ID")).toLongLong();
            // Needed before the fields are compared: looking up a missing ID in a const map yields
            // an empty record, and its empty fields would match any empty ones in the export.
            QVERIFY2(rows.contains(id), qPrintable(QStringLiteral("%1 ID %2").arg(tables[t]).arg(id)));
            for (const QString& column : columnsOf(tables[t])) {
                // Dates take a path of their own. Without a reference file only the century is
                // checked; with one, row r of the reference is compared with row r of the export;
                // all other columns must equal the export's text exactly.
                if (column == QLatin1String("Modified") && datesFrom.isEmpty())
                    QVERIFY(rows[id].value(column).startsWith(QLatin1String("20")));
                else if (column == QLatin1String("Modified"))
                    QCOMPARE(rows[id].value(column), dates[r].value(column));
                else
                    QCOMPARE(rows[id].value(column), exported[r].value(column));
            }
        }
    }
}

// Imported rows bring their IDs with them, so the database's own numbering has to be moved past
// them. Otherwise the next record a user adds could be given an ID that is already taken.
void TestAccessImport::nextIdsFollowTheHighest() {
    const AccessImportReport report = importFile(AccessFiles::fixture(QStringLiteral("plain.mdb")));
    QCOMPARE(report.outcome, AccessImportReport::Outcome::Imported);
    // Works the expected ID out from the file: if its highest is 12, the insert below must return
    // 13. An empty table would give 0 and so expect 1.
    const auto highest = [](const QString& table) {
        qint64 id = 0;
        for (const Record& r : AccessFiles::mdbExport(AccessFiles::fixture(QStringLiteral("plain.mdb")), table))
            id = std::max(id, r.value(QStringLiteral("ID")).toLongLong());
        return id;
    };
    // One connection serves the three inserts. Each leaves the ID out and reads the number the
    // database chose through RETURNING.
    Connection connection = m_env->connection();
    Connection::Scope scope(connection);
    const qint64 customer = connection
                                .query(Statement("INSERT INTO ContactInfo (FirstName, LastName, Phone1, Email1f) "
                                                 "VALUES ('New', 'One', '', '') RETURNING ID"))
                                .value(0)
                                .toLongLong();
    QCOMPARE(customer, highest(QStringLiteral("ContactInfo")) + 1);
    const qint64 note =
        connection.query(Statement("INSERT INTO LeadInfo (LeadName2, ContactID) VALUES ('n', 0) RETURNING ID"))
            .value(0)
            .toLongLong();
    QCOMPARE(note, highest(QStringLiteral("LeadInfo")) + 1);
    const qint64 lead =
        connection.query(Statement("INSERT INTO QuickLead (Name) VALUES ('l') RETURNING ID")).value(0).toLongLong();
    QCOMPARE(lead, highest(QStringLiteral("QuickLead")) + 1);
}

void TestAccessImport::secondImportAddsNothing_data() {
    QTest::addColumn<QString>("fixture");
    QTest::newRow("Date/Time") << "plain.mdb";
    // The file spells its dates otherwise than the database stores them, so the second import must
    // recognise a record although the two texts differ.
    QTest::newRow("text dates") << "textdates.mdb";
}

// The tables are compared in full after the second run, because equal counts would not show a row
// that was rewritten.
void TestAccessImport::secondImportAddsNothing() {
    QFETCH(QString, fixture);
    const AccessImportReport first = importFile(AccessFiles::fixture(fixture), password(fixture));
    QCOMPARE(first.outcome, AccessImportReport::Outcome::Imported);
    QVERIFY(first.importId > 0);
    const auto customers = stored(QStringLiteral("ContactInfo"));
    const auto notes = stored(QStringLiteral("LeadInfo"));
    const auto leads = stored(QStringLiteral("QuickLead"));
    const AccessImportReport second = importFile(AccessFiles::fixture(fixture), password(fixture));
    QCOMPARE(second.outcome, AccessImportReport::Outcome::Imported);
    // Zero says that no import was recorded, as nothing was stored that could be undone.
    QCOMPARE(second.importId, qint64(0));
    for (const AccessTableCounts& c : second.tables) {
        QCOMPARE(c.stored, qint64(0));
        // Every record read must be recognised as present, so none can have been dropped for
        // another reason.
        QCOMPARE(c.alreadyStored, c.read);
    }
    QCOMPARE(stored(QStringLiteral("ContactInfo")), customers);
    QCOMPARE(stored(QStringLiteral("LeadInfo")), notes);
    QCOMPARE(stored(QStringLiteral("QuickLead")), leads);
}

// Customer 3, note 5 and lead 2 of the file find their IDs taken by records of the database's own.
void TestAccessImport::usedIdsGetNewOnesAndNotesFollow() {
    // The own records differ in content from the file's, so the import has to see a taken ID and
    // not a record that it stored before.
    m_env->execute(Statement("INSERT INTO ContactInfo (ID, FirstName, LastName, Phone1, Email1f) VALUES "
                             "(3, 'Own', 'Customer', '1', 'own@example.com')"));
    m_env->execute(Statement("INSERT INTO LeadInfo (ID, LeadName2, ContactID) VALUES (5, 'own note', 3)"));
    m_env->execute(Statement("INSERT INTO QuickLead (ID, Name) VALUES (2, 'own lead')"));
    const QString file = AccessFiles::fixture(QStringLiteral("plain.mdb"));
    const AccessImportReport report = importFile(file);
    QCOMPARE(report.outcome, AccessImportReport::Outcome::Imported);
    QCOMPARE(report.tables[0].renumbered, qint64(1));
    QCOMPARE(report.tables[1].renumbered, qint64(1));
    QCOMPARE(report.tables[2].renumbered, qint64(1));

    const auto customers = stored(QStringLiteral("ContactInfo"));
    QCOMPARE(customers[3].value(QStringLiteral("FirstName")), QStringLiteral("Own"));
    // Picked by position in the export; the next check confirms that the third row really is
    // customer 3.
    const Record fileCustomer3 = AccessFiles::mdbExport(file, QStringLiteral("ContactInfo"))[2];
    QCOMPARE(fileCustomer3.value(QStringLiteral("ID")), QStringLiteral("3"));
    // Finds the renumbered customer by its e-mail address, since its new ID cannot be known
    // beforehand. It stays 0 when no row matches, which the check after the loop rejects, as it
    // does the old ID 3.
    qint64 newId = 0;
    for (auto it = customers.cbegin(); it != customers.cend(); ++it)
        if (it.value().value(QStringLiteral("Email1f")) == fileCustomer3.value(QStringLiteral("Email1f")))
            newId = it.key();
    QVERIFY(newId > 12);
    QVERIFY(report.listed.join(QLatin1Char('\n')).contains(QStringLiteral("ContactInfo ID 3: the ID is used")));

    // The file's notes of customer 3 follow it to its new ID; the database's own note 5 stays with its own.
    const auto notes = stored(QStringLiteral("LeadInfo"));
    QCOMPARE(notes[5].value(QStringLiteral("LeadName2")), QStringLiteral("own note"));
    QCOMPARE(notes[5].value(QStringLiteral("ContactID")), QStringLiteral("3"));
    // Counts by adding the comparison results, true being 1. The file's notes naming customer 3
    // must be as many as the stored ones naming newId; if two notes name 3 in the file, two must
    // name the new ID.
    int fileNotesOf3 = 0;
    for (const Record& note : AccessFiles::mdbExport(file, QStringLiteral("LeadInfo")))
        fileNotesOf3 += note.value(QStringLiteral("ContactID")) == QLatin1String("3");
    int followed = 0;
    for (const Record& note : notes)
        followed += note.value(QStringLiteral("ContactID")) == QString::number(newId);
    QCOMPARE(followed, fileNotesOf3);
    // Without this, a file with no notes for customer 3 would pass as 0 equal to 0.
    QVERIFY(followed > 0);

    // Renumbered records sit under IDs the file does not know, so a comparison by ID alone would
    // store them a second time here.
    const AccessImportReport second = importFile(file);
    for (const AccessTableCounts& c : second.tables)
        QCOMPARE(c.stored, qint64(0));
    QCOMPARE(stored(QStringLiteral("LeadInfo")).size(), notes.size());
}

// The database holds file customer 1 already, typed in another case under another ID: the unique index refuses
// the file's customer; it is listed with the customer it collides with and kept in a file; its notes keep
// their ContactID.
void TestAccessImport::customerTheIndexRefusesIsKept() {
    // The file's first customer is read from the export, so the colliding record follows the
    // fixture if that changes.
    const QString file = AccessFiles::fixture(QStringLiteral("plain.mdb"));
    const Record first = AccessFiles::mdbExport(file, QStringLiteral("ContactInfo"))[0];
    QCOMPARE(first.value(QStringLiteral("ID")), QStringLiteral("1"));
    // ID 500 leaves ID 1 free, so the refusal can only come from the index on the names, phone and
    // e-mail. Changing the case of three of the values shows that the index ignores case.
    m_env->execute(Statement("INSERT INTO ContactInfo (ID, FirstName, LastName, Phone1, Email1f) VALUES "
                             "(500, ?, ?, ?, ?)")
                       .bind(first.value(QStringLiteral("FirstName")).toLower())
                       .bind(first.value(QStringLiteral("LastName")).toUpper())
                       .bind(first.value(QStringLiteral("Phone1")))
                       .bind(first.value(QStringLiteral("Email1f")).toUpper()));
    const AccessImportReport report = importFile(file);
    QCOMPARE(report.outcome, AccessImportReport::Outcome::Imported);
    QCOMPARE(report.tables[0].notStored, qint64(1));
    // Just the one customer is lost: with 12 read, 11 must be stored.
    QCOMPARE(report.tables[0].stored, report.tables[0].read - 1);
    const QString listed = report.listed.join(QLatin1Char('\n'));
    QVERIFY2(listed.contains(QStringLiteral("ContactInfo ID 1: not stored")), qPrintable(listed));
    QVERIFY(listed.contains(QStringLiteral("ID 500")));
    // ID 1 stays empty; the file's customer is not merged into the existing one, whose ID the
    // report gives.
    QVERIFY(!stored(QStringLiteral("ContactInfo")).contains(1));

    QVERIFY(!report.keptPath.isEmpty());
    // The refused record must be recoverable from this file. The address is checked as well as the
    // e-mail because the address was not part of the collision.
    QFile kept(report.keptPath);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    const QString keptText = QString::fromUtf8(kept.readAll());
    QVERIFY(keptText.contains(first.value(QStringLiteral("Email1f"))));
    QVERIFY(keptText.contains(first.value(QStringLiteral("Address1"))));
    // The file holds personal data, so the group and other bits must be clear; comparing with an
    // empty set fails if even one of them is set.
    QCOMPARE(kept.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());

    // The notes are still stored and still name ID 1, although no such customer is in the
    // database, so the link can be restored by hand. Counting on both sides shows that none was
    // dropped or redirected.
    int notesOf1 = 0;
    for (const Record& note : AccessFiles::mdbExport(file, QStringLiteral("LeadInfo")))
        notesOf1 += note.value(QStringLiteral("ContactID")) == QLatin1String("1");
    int kept1 = 0;
    for (const Record& note : stored(QStringLiteral("LeadInfo")))
        kept1 += note.value(QStringLiteral("ContactID")) == QLatin1String("1");
    QCOMPARE(kept1, notesOf1);
    QVERIFY(listed.contains(QStringLiteral("its customer, ID 1, was not stored")));
}

// A file whose customer table is gone: every note names a customer the file does not hold.
void TestAccessImport::notesWithoutTheirCustomerKeepTheirContactId() {
    const QString file = m_env->scratchFolder() + QStringLiteral("/nocustomers.mdb");
    // Changes the name in the file's UTF-16 text. Both names have eleven characters, so the bytes
    // that follow keep their positions and the file stays readable.
    AccessFiles::editedCopy(
        AccessFiles::fixture(QStringLiteral("plain.mdb")), file,
        {{AccessFiles::utf16(QStringLiteral("ContactInfo")), AccessFiles::utf16(QStringLiteral("ContactInfX"))}});
    const AccessImportReport report = importFile(file);
    QCOMPARE(report.outcome, AccessImportReport::Outcome::Imported);
    QVERIFY(report.structure.join(QLatin1Char('\n')).contains(QStringLiteral("no table ContactInfo")));
    const QList<Record> exported = AccessFiles::mdbExport(file, QStringLiteral("LeadInfo"));
    const auto notes = stored(QStringLiteral("LeadInfo"));
    QCOMPARE(notes.size(), exported.size());
    // A note with ContactID 0 names no customer and is not counted. Any other ContactID is an
    // orphan here, since no customer was imported, and the report must list exactly that many.
    qint64 orphans = 0;
    qint64 highestContact = 0;
    for (const Record& note : exported) {
        const qint64 id = note.value(QStringLiteral("ID")).toLongLong();
        QCOMPARE(notes[id].value(QStringLiteral("ContactID")), note.value(QStringLiteral("ContactID")));
        if (note.value(QStringLiteral("ContactID")) != QLatin1String("0"))
            ++orphans;
        highestContact = std::max(highestContact, note.value(QStringLiteral("ContactID")).toLongLong());
    }
    // Keeps the comparison of the counts from passing on a file with no such notes.
    QVERIFY(orphans > 0);
    QCOMPARE(report.tables[1].listed, orphans);
    // A customer added later does not take the ID that orphaned notes name.
    const qint64 next = m_env
                            ->scalar(Statement("INSERT INTO ContactInfo (FirstName, LastName, Phone1, Email1f) "
                                               "VALUES ('New', 'One', '', '') RETURNING ID"))
                            .toLongLong();
    // With no customers stored, plain numbering would begin low and hand the new customer somebody
    // else's notes. If the highest ContactID named is 12, the next customer must get 13.
    QCOMPARE(next, highestContact + 1);
}

void TestAccessImport::missingTableAndColumnsAreReported() {
    const QString file = m_env->scratchFolder() + QStringLiteral("/renamed.mdb");
    // Three edits of equal length: a column with an unknown name, a column that differs in case
    // only, and a table with an unknown name. The first and last must be reported, the second must
    // not.
    AccessFiles::editedCopy(
        AccessFiles::fixture(QStringLiteral("plain.mdb")), file,
        {{AccessFiles::utf16(QStringLiteral("Phone4")), AccessFiles::utf16(QStringLiteral("Phonex"))},
         {AccessFiles::utf16(QStringLiteral("LastName")), AccessFiles::utf16(QStringLiteral("lASTnAME"))},
         {AccessFiles::utf16(QStringLiteral("QuickLead")), AccessFiles::utf16(QStringLiteral("QuickLeaf"))}});
    const AccessImportReport report = importFile(file);
    QCOMPARE(report.outcome, AccessImportReport::Outcome::Imported);
    const QString structure = report.structure.join(QLatin1Char('\n'));
    QVERIFY2(structure.contains(QStringLiteral("no table QuickLead")), qPrintable(structure));
    QVERIFY(structure.contains(QStringLiteral("no column Phone4")));
    // One renamed column shows up twice, as a column that is missing and as one that cannot be
    // placed, so its data is not lost without a word.
    QVERIFY(structure.contains(QStringLiteral("the column Phonex (Text) has no place")));
    // Searched without regard to case, so neither spelling may appear: the column was matched in
    // spite of its case.
    QVERIFY(!structure.contains(QStringLiteral("LastName"), Qt::CaseInsensitive));
    QCOMPARE(count(QStringLiteral("QuickLead")), qint64(0));
    const QList<Record> exported = AccessFiles::mdbExport(file, QStringLiteral("ContactInfo"));
    const auto customers = stored(QStringLiteral("ContactInfo"));
    for (const Record& r : exported) {
        // Reading from a const map returns a copy; binding it to a const reference keeps that copy
        // alive for the loop body.
        const Record& s = customers[r.value(QStringLiteral("ID")).toLongLong()];
        // The export uses the spelling found in the edited file, so the two sides need different
        // keys.
        QCOMPARE(s.value(QStringLiteral("LastName")), r.value(QStringLiteral("lASTnAME")));
        QCOMPARE(s.value(QStringLiteral("Phone4")), QString());
    }
    QVERIFY(report.text().contains(QStringLiteral("no table QuickLead")));
}

void TestAccessImport::textDateThatCannotBeRead() {
    const QString file = m_env->scratchFolder() + QStringLiteral("/baddate.mdb");
    // Alters only the end of the text, AM to XM, so the date keeps its length and its familiar
    // look but can no longer be read as a time.
    AccessFiles::editedCopy(AccessFiles::fixture(QStringLiteral("textdates.mdb")), file,
                            {{AccessFiles::utf16(QStringLiteral("3/14/2009 9:26:53 AM")),
                              AccessFiles::utf16(QStringLiteral("3/14/2009 9:26:53 XM"))}});
    const AccessImportReport report = importFile(file, password(QStringLiteral("textdates.mdb")));
    QCOMPARE(report.outcome, AccessImportReport::Outcome::Imported);
    int bad = 0;
    for (const QString& table : {QStringLiteral("ContactInfo"), QStringLiteral("QuickLead")}) {
        const auto rows = stored(table);
        for (const Record& r : AccessFiles::mdbExport(file, table)) {
            if (r.value(QStringLiteral("Modified")) != QLatin1String("3/14/2009 9:26:53 XM"))
                continue;
            ++bad;
            const QString id = r.value(QStringLiteral("ID"));
            // The two engines part here: the file database keeps the text as it came, while the
            // server stores no date. In both cases the record itself is stored and the report
            // quotes the text.
            QCOMPARE(rows[id.toLongLong()].value(QStringLiteral("Modified")),
                     TestEnvironment::isServer() ? QString() : QStringLiteral("3/14/2009 9:26:53 XM"));
            QVERIFY(report.listed.join(QLatin1Char('\n'))
                        .contains(QStringLiteral("%1 ID %2: Modified \"3/14/2009 9:26:53 XM\"").arg(table, id)));
        }
    }
    QVERIFY(bad > 0);
    // Exactly one remark for each bad date. This also covers the notes table, which the loop does
    // not visit: a remark about it would make the list longer.
    QCOMPARE(report.listed.size(), bad);
}

void TestAccessImport::undoRemovesWhatItStored() {
    // Taking ID 3, and note ID 5 below, forces the import to renumber. Undo must therefore go by
    // the IDs that were really stored; removing by the file's IDs would delete these own records.
    m_env->execute(Statement("INSERT INTO ContactInfo (ID, FirstName, LastName, Phone1, Email1f) VALUES "
                             "(3, 'Own', 'Customer', '1', 'own@example.com')"));
    m_env->execute(Statement("INSERT INTO LeadInfo (ID, LeadName2, ContactID) VALUES (5, 'own note', 3)"));
    const auto customers = stored(QStringLiteral("ContactInfo"));
    const auto notes = stored(QStringLiteral("LeadInfo"));
    const AccessImportReport report = importFile(AccessFiles::fixture(QStringLiteral("plain.mdb")));
    QCOMPARE(report.outcome, AccessImportReport::Outcome::Imported);
    // More than the one own note must be present, or the undo would have nothing to prove.
    QVERIFY(count(QStringLiteral("LeadInfo")) > 1);
    const UndoOutcome undo = undoLastImport(m_env->connectionSettings());
    QCOMPARE(undo.state, UndoOutcome::State::Undone);
    // Nothing may be reported as left behind, since no imported record was changed in between.
    QVERIFY2(undo.left.isEmpty(), qPrintable(undo.left.join(QLatin1Char('\n'))));
    // The counts removed are held against those the import reported as stored, table by table.
    QCOMPARE(undo.removed, report.tables[0].stored);
    QCOMPARE(undo.removedNotes, report.tables[1].stored);
    QCOMPARE(undo.removedLeads, report.tables[2].stored);
    // Comparing whole tables shows that the own records came through both steps with each field
    // unchanged.
    QCOMPARE(stored(QStringLiteral("ContactInfo")), customers);
    QCOMPARE(stored(QStringLiteral("LeadInfo")), notes);
    QCOMPARE(count(QStringLiteral("QuickLead")), qint64(0));
}

void TestAccessImport::cancelLeavesTheDatabaseAsItWas() {
    std::atomic<bool> cancel{false};
    qint64 seen = 0;
    const AccessImportReport report = importFile(
        AccessFiles::fixture(QStringLiteral("many.mdb")), {}, {},
        [&](qint64 done, qint64 total) {
            // The first report of progress sets the flag, so the import is stopped from within
            // while it is running and the test needs no second thread or timer.
            seen = done;
            // A failure here returns from the lambda only, before the flag is set; the import then
            // runs on, but the test is still marked as failed.
            QVERIFY(total >= done);
            cancel = true;
        },
        &cancel);
    QCOMPARE(report.outcome, AccessImportReport::Outcome::Cancelled);
    // Shows that the import had got as far as reading records, so the empty tables below are the
    // result of taking work back and not of never starting.
    QVERIFY(seen > 0);
    QCOMPARE(count(QStringLiteral("ContactInfo")), qint64(0));
    QCOMPARE(count(QStringLiteral("LeadInfo")), qint64(0));
    // No trace of an import may remain, or a later undo would offer to remove one that never took
    // place.
    QCOMPARE(lastImport(m_env->connectionSettings()).exists, false);
}

void TestAccessImport::unreadableFileLeavesTheDatabaseUntouched_data() {
    QTest::addColumn<QString>("fixture"); // a file made from the fixture, or empty for the stand-in reader's
    QTest::addColumn<int>("cutAt");       // the file (or the stand-in reader's stream) cut after this many bytes
    QTest::addColumn<QString>("then");    // what the stand-in reader does after writing the stream
    QTest::newRow("file cut in a page") << "plain.mdb" << 100000 << "";
    QTest::newRow("random bytes") << "" << 0 << "random";
    // $$ is the shell's own process number, so the script ends itself by a signal after passing on
    // part of a genuine stream.
    QTest::newRow("reader crashes after some rows") << "" << 6000 << "kill -SEGV $$";
    // exec puts sleep in the shell's place, so stopping the reader stops the sleep as well and no
    // child process is left running.
    QTest::newRow("reader hangs after some rows") << "" << 6000 << "exec sleep 30";
    // An exit code of 0 must not be taken for success: the stream breaks off, and that alone has
    // to make the file unreadable.
    QTest::newRow("reader exits before the end") << "" << 6000 << "exit 0";
    QTest::newRow("reader writes what is not its stream") << "" << 0 << "garbage";
}

// Each row spoils either the file or the reader and leaves the other as it is. Whatever the cause,
// the outcome and the message must be the same, and rows already received before the break must
// not be found in the tables.
void TestAccessImport::unreadableFileLeavesTheDatabaseUntouched() {
    QFETCH(QString, fixture);
    QFETCH(int, cutAt);
    QFETCH(QString, then);
    QString file = AccessFiles::fixture(QStringLiteral("plain.mdb"));
    QString reader = AccessFiles::readerPath();
    // Returns the path for use as the import's file or the script's input. The file is closed on
    // leaving, so its bytes are on disk before another process reads them.
    const auto write = [this](const QString& name, const QByteArray& bytes) {
        const QString path = m_env->scratchFolder() + QLatin1Char('/') + name;
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            qFatal("cannot write the test file");
        return path;
    };
    if (!fixture.isEmpty()) {
        QFile in(AccessFiles::fixture(fixture));
        QVERIFY(in.open(QIODevice::ReadOnly));
        file = write(QStringLiteral("cut.mdb"), in.readAll().left(cutAt));
    } else if (then == QLatin1String("random")) {
        QByteArray bytes(64 * 1024, '\0');
        // A fixed formula rather than a random generator, so each run meets the same bytes: the
        // first is 13, the second (7919 + 13) % 251 = 151.
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7919 + 13) % 251);
        file = write(QStringLiteral("random.mdb"), bytes);
    } else {
        // Except in the garbage row, the real reader is run first and the beginning of its output
        // kept, so the import receives valid rows before the break.
        const QByteArray stream = then == QLatin1String("garbage")
                                      ? QByteArray("MZ\x90\0 not a stream at all")
                                      : AccessFiles::runReader(file, QString()).first.left(cutAt);
        const QString streamFile = write(QStringLiteral("stream.bin"), stream);
        // The script prints the prepared bytes and then does what the row says. The quotes around
        // the path keep a blank in the scratch folder's name from splitting it.
        reader = fakeReader(
            QStringLiteral("reader.sh"),
            QStringLiteral("cat '%1'\n%2").arg(streamFile, then == QLatin1String("garbage") ? QString() : then));
    }
    const AccessImportReport report = importFile(file, {}, [&](AccessImportRequest& request) {
        request.readerPath = reader;
        // Shortened so that the hanging reader is given up after half a second; its sleep of 30
        // seconds is far longer, so the limit and not the script's end decides that row.
        request.idleLimitMs = 500;
    });
    QCOMPARE(report.outcome, AccessImportReport::Outcome::Unreadable);
    QVERIFY2(report.message.contains(QStringLiteral("this file could not be read")), qPrintable(report.message));
    QCOMPARE(count(QStringLiteral("ContactInfo")), qint64(0));
    QCOMPARE(count(QStringLiteral("LeadInfo")), qint64(0));
    QCOMPARE(count(QStringLiteral("QuickLead")), qint64(0));
    QCOMPARE(lastImport(m_env->connectionSettings()).exists, false);
}

void TestAccessImport::lockFileNamesTheMachines_data() {
    QTest::addColumn<QByteArray>("lock");
    QTest::addColumn<QStringList>("machines");
    // Builds one 64-byte entry: \"DESK-01\" has 7 bytes and gets 25 zeros, \"Admin\" has 5 and
    // gets 27. Names must not exceed 32 bytes, or the padding length turns negative. The return
    // type is written out so that the sum becomes a QByteArray even where Qt builds it lazily.
    const auto slot = [](const QByteArray& machine, const QByteArray& user) -> QByteArray {
        return machine + QByteArray(32 - machine.size(), '\0') + user + QByteArray(32 - user.size(), '\0');
    };
    QTest::newRow("two desktops") << slot("DESK-01", "Admin") + slot("FRONT-PC", "Admin")
                                  << QStringList{QStringLiteral("DESK-01"), QStringLiteral("FRONT-PC")};
    // The name is padded with blanks instead of zeros, and the user half is blank too; the padding
    // must not become part of the machine's name.
    QTest::newRow("one desktop, blank padded")
        << QByteArray("OFFICE          ").leftJustified(64, ' ') << QStringList{QStringLiteral("OFFICE")};
    // A lock file with no entries names nobody, so it must not keep the import from running.
    QTest::newRow("left empty") << QByteArray() << QStringList();
}

void TestAccessImport::lockFileNamesTheMachines() {
    QFETCH(QByteArray, lock);
    QFETCH(QStringList, machines);
    const QString file = copyFixture(QStringLiteral("password.mdb"), QStringLiteral("Brelvanedb.mdb"));
    // The lock file has the database's base name and lies in the same folder, which is why the
    // fixture is copied under its usual name first.
    QFile lockFile(QFileInfo(file).absolutePath() + QStringLiteral("/Brelvanedb.ldb"));
    QVERIFY(lockFile.open(QIODevice::WriteOnly));
    lockFile.write(lock);
    // Closed at once so that the entries are on disk before the import looks for them.
    lockFile.close();
    // An exception leaving a test function would end the whole run; caught here, it fails this row
    // with the database's own description.
    try {
        QCOMPARE(AccessImport::lockingMachines(file), machines);
    } catch (const DatabaseError& e) {
        QFAIL(qPrintable(e.description()));
    }
    const AccessImportReport report = importFile(file, password(QStringLiteral("password.mdb")));
    // Two endings share this test: without machines the import goes through, otherwise it is
    // refused, each machine is named in the message and no customer is stored.
    if (machines.isEmpty()) {
        QCOMPARE(report.outcome, AccessImportReport::Outcome::Imported);
        return;
    }
    QCOMPARE(report.outcome, AccessImportReport::Outcome::Refused);
    for (const QString& machine : machines)
        QVERIFY2(report.message.contains(machine), qPrintable(report.message));
    QCOMPARE(count(QStringLiteral("ContactInfo")), qint64(0));
}

void TestAccessImport::reportIsWrittenForTheOwnerOnly() {
    const AccessImportReport wrong =
        importFile(AccessFiles::fixture(QStringLiteral("password.mdb")), QStringLiteral("not the password"));
    // A wrong password counts as refused and not as unreadable, so the user is told to correct the
    // password rather than to suspect the file.
    QCOMPARE(wrong.outcome, AccessImportReport::Outcome::Refused);
    QVERIFY2(wrong.message.contains(QStringLiteral("The password is not the database password")),
             qPrintable(wrong.message));
    QCOMPARE(count(QStringLiteral("ContactInfo")), qint64(0));

    // Runs on the same database as the refused attempt, which shows that a wrong password does not
    // stand in the way of a second try.
    const AccessImportReport report =
        importFile(AccessFiles::fixture(QStringLiteral("password.mdb")), password(QStringLiteral("password.mdb")));
    QCOMPARE(report.outcome, AccessImportReport::Outcome::Imported);
    QVERIFY(report.filePassword);
    // Compares the report's folder with the scratch folder itself, both as absolute paths, so a
    // relative form of either would not matter.
    QVERIFY(QFileInfo(report.reportPath).absolutePath() == QFileInfo(m_env->scratchFolder()).absoluteFilePath());
    QFile file(report.reportPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The group and other bits must all be clear, because the report can quote customer records.
    QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    const QString text = QString::fromUtf8(file.readAll());
    // The file must hold the same text that the program can show from the report object, so the
    // two cannot drift apart.
    QCOMPARE(text, report.text());
    QVERIFY(text.contains(QStringLiteral("ContactInfo")));
    QVERIFY(text.contains(QStringLiteral("readable by their owner only")));
}

// Provides main() with a QCoreApplication and no display. The generated moc source is included
// after it because the test class is declared in this file and not in a header.
QTEST_GUILESS_MAIN(TestAccessImport)
#include "tst_accessimport.moc"
