/*
 * Deletes rows from the customer, note and lead tables and checks that they are kept in the
 * DeletedRecords table, come back whole on a restore, and are purged in time. Most tests follow
 * one path: fill the database through m_env, delete through deleteInOneTransaction, read the
 * entries with kept, hand one entry to DeletedRecords::restore, then compare both the tables and
 * the list that is left. Deletes made in one transaction form a batch, and a restored customer
 * takes back the notes of its own batch only. What a database handle does on opening is reached
 * through reopen, which empties the pools, so a change of user, clock or schema is followed by
 * that call before the next delete or listing. A few tests drive the editor and the list window
 * instead, or open the file with plain SQLite calls.
 */
#include "app/RecentlyDeletedWindow.h"
#include "customers/CustomerEditor.h"
#include "data/DatabaseError.h"
#include "data/DateText.h"
#include "data/DeletedRecordsSchema.h"
#include "data/PgEngine.h"
#include "data/SqliteEngine.h"
#include "kit/Prompt.h"
#include "kit/RecordChanges.h"
#include "kit/WindowRegistry.h"
#include "safety/DeletedRecords.h"
#include "settings/Session.h"
#include "support/TestEnvironment.h"
#include "support/WindowDriving.h"

#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <sqlcipher/sqlite3.h>

using namespace bv;
using namespace bv::test;

// Qt Test finds the private slots by name and runs them in this order. A slot ending in _data
// fills the rows for the slot of the same name, and init and cleanup run around each row, so no
// row sees the records of another.
class TestDeletedRecords : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void everyDeleteIsKept_data();
    void everyDeleteIsKept();
    void customerComesBackWithItsNotes();
    void noteDeletedAloneStaysDeleted();
    void noteComesBackWithItsDeletedCustomer();
    void restoreRefusedWhereUniqueIndexClashes();
    void restoredTwiceIsRefused();
    void failedDeleteKeepsNothing();
    void deletesOfTwoDesktopsNameTheirUsers();
    void purgedAfterTheirTime_data();
    void purgedAfterTheirTime();
    void olderDatabaseGetsTheTableWhenOpened();
    void deleteWithoutTheProgramsFunctions();
    void windowListsAndRestores();
    void windowRefusesClash();
    void deletesKeptWhateverColumnsTheTableHas();
    void restoreTrustsOnlyTheColumnTable_data();
    void restoreTrustsOnlyTheColumnTable();
    void deletesRefusedWhereTheyCannotBeKept();
    void fileLackingATableKeepsTheOthersDeletes();

private:
    // Runs statements in one transaction, as the editors' deletes do.
    void deleteInOneTransaction(const QList<Statement>& statements);
    // The entries come in the order of DeletedRecords::list, later deletes first, and some tests
    // index into the list on that ground.
    QList<DeletedRecord> kept();
    // Opens the database anew, as a new desktop would.
    static void reopen();
    // Deletes a customer as another program would: a handle of the engine keyed as the program keys its
    // handles, without the program's SQL functions. Returns the engine's error, empty when the delete went.
    QString deleteWithBareHandle(qint64 customer);
    // The program's customer delete, kept and restored with its notes, then more deletes kept through the
    // handles taken from the pool after the restore and after a re-open.
    void verifyProgramDeletesAreKept(qint64 customer);

    // Owns the database of the running test: made in init and released in cleanup, so it must not
    // be used outside a test.
    std::unique_ptr<TestEnvironment> m_env;
};

void TestDeletedRecords::init() {
    // The desktop user is shared by the whole process and deletesOfTwoDesktopsNameTheirUsers
    // changes it, so it is set again before each test. The checks on deletedBy expect this name.
    DeletedRecordsSchema::setDesktopUser(QStringLiteral("ann"));
    m_env = std::make_unique<TestEnvironment>();
}

void TestDeletedRecords::cleanup() {
    // Windows go first, while the database that they read from still exists.
    WindowRegistry::instance().closeAll();
    m_env.reset();
    // An empty function takes away the clock that purgedAfterTheirTime sets. It is done here
    // because cleanup also runs after a failed check, where the rest of the test body is skipped.
    DateText::setClockForTesting({});
}

void TestDeletedRecords::reopen() {
    // Both pools are emptied whichever engine the run uses, so callers need no branch. The next
    // connection then cannot get an old handle and goes through the steps of opening again.
    SqliteEngine::clearPool();
    PgEngine::clearPool();
}

void TestDeletedRecords::deleteInOneTransaction(const QList<Statement>& statements) {
    Connection c = m_env->connection();
    Connection::Scope scope(c);
    Connection::Transaction t(c);
    // An exception from any statement leaves before the commit, and the transaction ends
    // unfinished. failedDeleteKeepsNothing relies on this undoing the statements that had already
    // succeeded.
    for (const Statement& s : statements)
        c.execute(s);
    t.commit();
}

QList<DeletedRecord> TestDeletedRecords::kept() {
    Connection c = m_env->connection();
    return DeletedRecords::list(c);
}

void TestDeletedRecords::everyDeleteIsKept_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("summary");
    // The apostrophe, the accented letters and, in the rows below, the line breaks must come
    // through the kept record unchanged. The summary is the text expected for the whole record,
    // not for the one column named.
    QTest::newRow("customer") << "ContactInfo"
                              << "LastName"
                              << "O'Neil"
                              << "Seán O'Neil, 555-0100, sean@example.com";
    QTest::newRow("note") << "LeadInfo"
                          << "LeadDescription"
                          << "line one\r\nline two"
                          << "Call back, Seán O'Neil";
    QTest::newRow("lead") << "QuickLead"
                          << "Status"
                          << "hot\r\nvery"
                          << "Müller GmbH, 555-0199";
}

void TestDeletedRecords::everyDeleteIsKept() {
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(QString, summary);
    // All three records are made for each row and one is deleted, so the single entry expected
    // below also shows that a delete does not take in its neighbours. For the customer row, the
    // note stays stored while its customer is gone.
    const qint64 customer =
        m_env->addCustomer(QStringLiteral("Seán"), QStringLiteral("O'Neil"), "555-0100", "sean@example.com");
    const qint64 note = m_env->addNote(customer, "Call back", "line one\r\nline two", {}, "Seán O'Neil");
    const qint64 lead = m_env->addLead(QStringLiteral("Müller GmbH"), "555-0199", {}, {}, "hot\r\nvery");
    const qint64 id = table == QLatin1String("ContactInfo") ? customer
                      : table == QLatin1String("LeadInfo")  ? note
                                                            : lead;
    // The whole row is read, so the comparison after the restore covers the columns that the test
    // does not name.
    const QStringList before =
        m_env->rows(Statement(QStringLiteral("select * from %1 where ID = ?").arg(table)).bind(id));

    deleteInOneTransaction({Statement(QStringLiteral("delete from %1 where id = ?").arg(table)).bind(id)});

    const QList<DeletedRecord> records = kept();
    QCOMPARE(records.size(), 1);
    const DeletedRecord& d = records.first();
    QCOMPARE(d.table, table);
    QCOMPARE(d.key, id);
    QCOMPARE(d.values.value(column).toString(), value);
    QCOMPARE(d.deletedBy, QStringLiteral("ann"));
    // Just under ten minutes of difference is accepted either way, which allows for a slow run. A
    // local time stored as if it were UTC would fail in a zone one hour off, with 3600 seconds.
    QVERIFY(qAbs(d.deletedAt.secsTo(QDateTime::currentDateTimeUtc())) < 600);
    QCOMPARE(DeletedRecords::summary(d), summary);

    Connection c = m_env->connection();
    const DeletedRecords::Outcome outcome = DeletedRecords::restore(c, d.entry);
    QVERIFY2(outcome.restored, qPrintable(outcome.message));
    // The same query by the old ID finds the row only if the restore put it back under that ID.
    QCOMPARE(m_env->rows(Statement(QStringLiteral("select * from %1 where ID = ?").arg(table)).bind(id)), before);
    // A restore also takes its entry off the list; otherwise the same record could be offered
    // again.
    QVERIFY(kept().isEmpty());
}

void TestDeletedRecords::customerComesBackWithItsNotes() {
    const qint64 gone = m_env->addCustomer("Pat", "Brien", "555-0101");
    const qint64 other = m_env->addCustomer("Ann", "Lee");
    m_env->addNote(gone, "one");
    m_env->addNote(gone, "two");
    m_env->addNote(other, "stays");
    // The customer editor's delete: the customer and its notes in one transaction.
    deleteInOneTransaction({Statement("delete from contactinfo where id = ?").bind(gone),
                            Statement("delete from leadinfo where contactid = ?").bind(gone)});
    QCOMPARE(m_env->rows(Statement("select LeadName2 from LeadInfo")), QStringList{"stays"});

    const QList<DeletedRecord> records = kept();
    QCOMPARE(records.size(), 3);
    // The customer is looked up by table, since the test does not depend on the order of entries
    // within one batch.
    const auto customer = std::find_if(records.begin(), records.end(),
                                       [](const DeletedRecord& d) { return d.table == QLatin1String("ContactInfo"); });
    QVERIFY(customer != records.end());
    // Counts the notes deleted together with the customer, here "one" and "two". The note of the
    // other customer was not deleted and does not count.
    QCOMPARE(customer->notesWith, 2);
    QCOMPARE(DeletedRecords::summary(*customer), QStringLiteral("Pat Brien, 555-0101 (with 2 notes)"));

    Connection c = m_env->connection();
    const DeletedRecords::Outcome outcome = DeletedRecords::restore(c, customer->entry);
    QVERIFY2(outcome.restored, qPrintable(outcome.message));
    QCOMPARE(outcome.message,
             QStringLiteral("The customer \"Pat Brien\" was restored with its ID %1 and its 2 notes.").arg(gone));
    // Pat was added first and has the old ID again, so Pat sorts before Ann. Under a newly given
    // ID the order would be the reverse and the notes would point to no one.
    QCOMPARE(m_env->rows(Statement("select ID, FirstName from ContactInfo order by ID")),
             (QStringList{QStringLiteral("%1|Pat").arg(gone), QStringLiteral("%1|Ann").arg(other)}));
    QCOMPARE(m_env->rows(Statement("select LeadName2, ContactID from LeadInfo order by LeadName2")),
             (QStringList{QStringLiteral("one|%1").arg(gone), QStringLiteral("stays|%1").arg(other),
                          QStringLiteral("two|%1").arg(gone)}));
    QVERIFY(kept().isEmpty());
}

void TestDeletedRecords::noteDeletedAloneStaysDeleted() {
    const qint64 customer = m_env->addCustomer("Pat", "Brien");
    m_env->addNote(customer, "deleted first");
    m_env->addNote(customer, "deleted with the customer");
    // This transaction is separate from the next one, so the first note gets a batch of its own
    // although it belongs to the same customer.
    deleteInOneTransaction(
        {Statement("delete from LeadInfo where LeadName2 = ?").bind(QStringLiteral("deleted first"))});
    deleteInOneTransaction({Statement("delete from contactinfo where id = ?").bind(customer),
                            Statement("delete from leadinfo where contactid = ?").bind(customer)});
    const QList<DeletedRecord> records = kept();
    QCOMPARE(records.size(), 3);
    Connection c = m_env->connection();
    // Later deletes come first, so the customer and the note deleted with it are entries 0 and 1
    // in either order, and the lone note is entry 2. The condition picks whichever of the first
    // two is the customer.
    QVERIFY(DeletedRecords::restore(c, records.at(1).table == QLatin1String("ContactInfo") ? records.at(1).entry
                                                                                           : records.at(0).entry)
                .restored);
    QCOMPARE(m_env->rows(Statement("select LeadName2 from LeadInfo")), QStringList{"deleted with the customer"});
    // The note that was deleted on purpose before the customer must not return with it; its entry
    // stays and can still be restored by itself.
    QCOMPARE(kept().size(), 1);
    QCOMPARE(kept().first().values.value(QStringLiteral("LeadName2")).toString(), QStringLiteral("deleted first"));
}

// A note deleted on its own, then its customer: the note restored first brings its customer back with it, not a
// note that belongs to no one; a note whose customer is gone for good is refused.
void TestDeletedRecords::noteComesBackWithItsDeletedCustomer() {
    const qint64 customer = m_env->addCustomer("Pat", "Brien");
    m_env->addNote(customer, "deleted first");
    deleteInOneTransaction(
        {Statement("delete from LeadInfo where LeadName2 = ?").bind(QStringLiteral("deleted first"))});
    // Only the customer is deleted here, in a second transaction, so note and customer are linked
    // by the customer's ID and not by a shared batch.
    deleteInOneTransaction({Statement("delete from contactinfo where id = ?").bind(customer)});
    const QList<DeletedRecord> records = kept();
    const auto note = std::find_if(records.begin(), records.end(),
                                   [](const DeletedRecord& d) { return d.table == QLatin1String("LeadInfo"); });
    QVERIFY(note != records.end());

    Connection c = m_env->connection();
    const DeletedRecords::Outcome outcome = DeletedRecords::restore(c, note->entry);
    QVERIFY2(outcome.restored, qPrintable(outcome.message));
    QCOMPARE(outcome.message, QStringLiteral("The note \"deleted first\" was restored with its ID %1, and its "
                                             "customer \"Pat Brien\" with it.")
                                  .arg(note->key));
    // The join gives a row only when the note's ContactID matches a stored customer, so it proves
    // that the two belong together again.
    QCOMPARE(m_env->rows(Statement("select c.FirstName, n.LeadName2 from LeadInfo n join ContactInfo c on "
                                   "c.ID = n.ContactID")),
             QStringList{"Pat|deleted first"});
    QVERIFY(kept().isEmpty());

    // The customer deleted again and its record dropped from the deleted records: the note stays deleted.
    deleteInOneTransaction({Statement("delete from LeadInfo where ContactID = ?").bind(customer)});
    deleteInOneTransaction({Statement("delete from contactinfo where id = ?").bind(customer)});
    // With the customer's entry removed, the note's entry is the only one left, which is why the
    // first entry can be used below without a search.
    m_env->execute(Statement("delete from \"DeletedRecords\" where \"TableName\" = 'ContactInfo'"));
    const DeletedRecords::Outcome refused = DeletedRecords::restore(c, kept().first().entry);
    QVERIFY(!refused.restored);
    QVERIFY2(refused.message.contains(QLatin1String("neither stored nor among the deleted records")),
             qPrintable(refused.message));
    QCOMPARE(m_env->scalar(Statement("select count(*) from LeadInfo")), QStringLiteral("0"));
}

void TestDeletedRecords::restoreRefusedWhereUniqueIndexClashes() {
    const qint64 gone = m_env->addCustomer("Pat", "Brien", "555-0101", "pat@example.com");
    m_env->addNote(gone, "one");
    deleteInOneTransaction({Statement("delete from contactinfo where id = ?").bind(gone),
                            Statement("delete from leadinfo where contactid = ?").bind(gone)});
    // The same customer was typed in again meanwhile, in another case.
    const qint64 again = m_env->addCustomer("PAT", "brien", "555-0101", "PAT@example.com");
    const QList<DeletedRecord> records = kept();
    const auto customer = std::find_if(records.begin(), records.end(),
                                       [](const DeletedRecord& d) { return d.table == QLatin1String("ContactInfo"); });
    Connection c = m_env->connection();
    const DeletedRecords::Outcome outcome = DeletedRecords::restore(c, customer->entry);
    QVERIFY(!outcome.restored);
    QCOMPARE(outcome.message,
             QStringLiteral("The customer \"Pat Brien\" cannot be restored: the customer with ID %1 has the same first "
                            "name, last name, phone 1 and email 1, and no two customers may share them. Change or "
                            "delete that customer, then restore this one.")
                 .arg(again));
    // The refusal covers the whole batch. The one customer counted is the one typed in again, the
    // note is not brought back without its customer, and both entries stay for a later try.
    QCOMPARE(m_env->scalar(Statement("select count(*) from ContactInfo")), QStringLiteral("1"));
    QCOMPARE(m_env->scalar(Statement("select count(*) from LeadInfo")), QStringLiteral("0"));
    QCOMPARE(kept().size(), 2);
}

void TestDeletedRecords::restoredTwiceIsRefused() {
    const qint64 lead = m_env->addLead("Lead one");
    deleteInOneTransaction({Statement("delete from QuickLead where id = ?").bind(lead)});
    // The entry number is taken before the first restore, because the list no longer holds it
    // afterwards.
    const qint64 entry = kept().first().entry;
    Connection c = m_env->connection();
    QVERIFY(DeletedRecords::restore(c, entry).restored);
    // The second call finds no entry and reports that in its outcome, without an exception. The
    // count below shows that no second lead was made.
    const DeletedRecords::Outcome second = DeletedRecords::restore(c, entry);
    QVERIFY(!second.restored);
    QVERIFY(second.message.startsWith(QLatin1String("This record is no longer among the deleted records")));
    QCOMPARE(m_env->scalar(Statement("select count(*) from QuickLead")), QStringLiteral("1"));
}

void TestDeletedRecords::failedDeleteKeepsNothing() {
    const qint64 customer = m_env->addCustomer("Pat", "Brien");
    m_env->addNote(customer, "one");
    m_env->refuseWrites(QStringLiteral("LeadInfo"), QStringLiteral("no writes here"));
    // The customer's delete runs first and succeeds; the refused write to LeadInfo then fails the
    // second statement. Both the customer's delete and the entry kept for it must be undone, or
    // the list would offer a customer that is still stored.
    QVERIFY_THROWS_EXCEPTION(
        DatabaseError, deleteInOneTransaction({Statement("delete from contactinfo where id = ?").bind(customer),
                                               Statement("delete from leadinfo where contactid = ?").bind(customer)}));
    m_env->allowWrites(QStringLiteral("LeadInfo"));
    QVERIFY(kept().isEmpty());
    QCOMPARE(m_env->scalar(Statement("select count(*) from ContactInfo")), QStringLiteral("1"));
}

void TestDeletedRecords::deletesOfTwoDesktopsNameTheirUsers() {
    const qint64 first = m_env->addCustomer("Pat", "Brien");
    const qint64 second = m_env->addCustomer("Ann", "Lee");
    DeletedRecordsSchema::setDesktopUser(QStringLiteral("pat"));
    // The pools are emptied after the name is set, so the delete runs on a handle opened under
    // that name, as it would on another desktop.
    reopen();
    deleteInOneTransaction({Statement("delete from contactinfo where id = ?").bind(first)});
    DeletedRecordsSchema::setDesktopUser(QStringLiteral("bob"));
    reopen();
    deleteInOneTransaction({Statement("delete from contactinfo where id = ?").bind(second)});
    QStringList who;
    for (const DeletedRecord& d : kept())
        who << QStringLiteral("%1 %2").arg(d.key).arg(d.deletedBy);
    // Bob's delete came last and is listed first. Both names are right only if each entry holds
    // the user at the time of its delete, not the user at the time of listing.
    QCOMPARE(who, (QStringList{QStringLiteral("%1 bob").arg(second), QStringLiteral("%1 pat").arg(first)}));
}

void TestDeletedRecords::purgedAfterTheirTime_data() {
    QTest::addColumn<int>("daysLater");
    QTest::addColumn<int>("left");
    QTest::newRow("same day") << 0 << 1;
    // The two late rows lie on either side of the limit: an entry is still there after 29 days and
    // gone after 31. The exact moment between them is not tested.
    QTest::newRow("29 days later") << 29 << 1;
    QTest::newRow("31 days later") << 31 << 0;
}

void TestDeletedRecords::purgedAfterTheirTime() {
    QFETCH(int, daysLater);
    QFETCH(int, left);
    const qint64 lead = m_env->addLead("Lead one");
    deleteInOneTransaction({Statement("delete from QuickLead where id = ?").bind(lead)});
    // Shows that the entry was there at first, so that an empty list in the last row comes from
    // the purge and not from a delete that was never kept.
    QCOMPARE(kept().size(), 1);
    const QDateTime later = QDateTime::currentDateTime().addDays(daysLater);
    // The time is worked out once and captured by value, so the clock stands still. It must be set
    // before the re-open, so that opening the database judges the age of the entries by the later
    // time.
    DateText::setClockForTesting([later] { return later; });
    reopen();
    QCOMPARE(kept().size(), left);
}

void TestDeletedRecords::olderDatabaseGetsTheTableWhenOpened() {
    const qint64 lead = m_env->addLead("Lead one");
    // The server keeps the triggers in the database; a file has none of its own.
    if (TestEnvironment::isServer())
        for (const QString& table : DeletedRecordsSchema::keptTables())
            m_env->execute(Statement(QStringLiteral("DROP TRIGGER \"KeepDeleted%1\" ON \"%1\"").arg(table)));
    m_env->execute(Statement("DROP TABLE \"DeletedRecords\""));
    // The new handle has to make the table again before the delete below, which would otherwise
    // have nowhere to keep the lead.
    reopen();
    deleteInOneTransaction({Statement("delete from QuickLead where id = ?").bind(lead)});
    QCOMPARE(kept().size(), 1);
}

// A desktop of the earlier version, or any tool of the engine, deletes records on a file that this version
// opens: its deletes must go on succeeding. They are not kept; the program's own still are.
void TestDeletedRecords::deleteWithoutTheProgramsFunctions() {
    if (TestEnvironment::isServer())
        QSKIP("The server keeps deletes with its own functions, present in every session.");
    const qint64 pat = m_env->addCustomer("Pat", "Brien", "555-0101");
    m_env->addNote(pat, "one");
    m_env->addNote(pat, "two");
    const qint64 other = m_env->addCustomer("Ann", "Lee");
    QCOMPARE(m_env->scalar(Statement("select count(*) from ContactInfo")), QStringLiteral("2"));

    // An empty string means that the engine accepted the delete. The row is then really gone, as
    // the next check shows, and no entry was made for it.
    QCOMPARE(deleteWithBareHandle(other), QString());
    QCOMPARE(m_env->rows(Statement("select ID from ContactInfo")), QStringList{QString::number(pat)});
    // In SQLite sqlite_master lists what is stored in the file, while the temporary triggers of a
    // handle are listed elsewhere. A stored trigger would also fire for other programs, and their
    // deletes would fail if it called a function that their handle lacks.
    QCOMPARE(m_env->scalar(Statement("select count(*) from sqlite_master where type = 'trigger' and name like "
                                     "'KeepDeleted%'")),
             QStringLiteral("0"));
    QVERIFY(kept().isEmpty());

    // Run after the foreign delete on the same file, to show that it did not disturb the keeping
    // of the program's own deletes.
    verifyProgramDeletesAreKept(pat);
}

QString TestDeletedRecords::deleteWithBareHandle(qint64 customer) {
    sqlite3* db = nullptr;
    const QString path = m_env->databasePath();
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // SQLite usually gives a handle back even when opening fails, so it has to be closed here
        // too; closing a null handle does nothing.
        sqlite3_close(db);
        return QStringLiteral("cannot open");
    }
    // The key has to be set before the first statement, since SQLCipher cannot read the encrypted
    // pages without it.
    SqliteEngine::keyBareHandle(db, path, TestEnvironment::password());
    // The ID is a number, so its text can be joined to the statement without quoting or binding.
    const QByteArray sql = QByteArray("delete from ContactInfo where ID = ") + QByteArray::number(customer);
    char* message = nullptr;
    QString error;
    // The engine may give no message, for example when memory is short. The fallback word keeps
    // the result from being empty, which the caller would read as success.
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &message) != SQLITE_OK)
        error = QString::fromUtf8(message ? message : "failed");
    // The message was allocated by SQLite and must be released by it; a null pointer is accepted.
    sqlite3_free(message);
    sqlite3_close(db);
    return error;
}

void TestDeletedRecords::verifyProgramDeletesAreKept(qint64 customer) {
    deleteInOneTransaction({Statement("delete from contactinfo where id = ?").bind(customer),
                            Statement("delete from leadinfo where contactid = ?").bind(customer)});
    QList<DeletedRecord> records = kept();
    QCOMPARE(records.size(), 3);
    for (const DeletedRecord& d : std::as_const(records)) {
        QCOMPARE(d.deletedBy, QStringLiteral("ann"));
        // The three entries come from one transaction and must share one batch that is not empty,
        // since that is how the restore below finds the two notes.
        QVERIFY(!d.batch.isEmpty());
        QCOMPARE(d.batch, records.first().batch);
    }
    const auto found = std::find_if(records.begin(), records.end(),
                                    [](const DeletedRecord& d) { return d.table == QLatin1String("ContactInfo"); });
    QVERIFY(found != records.end());
    Connection c = m_env->connection();
    const DeletedRecords::Outcome outcome = DeletedRecords::restore(c, found->entry);
    QCOMPARE(outcome.message,
             QStringLiteral("The customer \"Pat Brien\" was restored with its ID %1 and its 2 notes.").arg(customer));
    // The two notes must be stored again, because the deletes that follow pick them by name.
    QCOMPARE(m_env->scalar(Statement("select count(*) from LeadInfo where ContactID = ?").bind(customer)),
             QStringLiteral("2"));

    // The pooled handle that restored keeps the next delete; so does the handle of a re-open.
    deleteInOneTransaction({Statement("delete from LeadInfo where LeadName2 = ?").bind(QStringLiteral("one"))});
    reopen();
    deleteInOneTransaction({Statement("delete from LeadInfo where LeadName2 = ?").bind(QStringLiteral("two"))});
    records = kept();
    // The restore took the first three entries off the list, so only the two later deletes are
    // counted. Each ran in its own transaction and therefore has its own batch.
    QCOMPARE(records.size(), 2);
    QVERIFY(records.at(0).batch != records.at(1).batch);
    for (const DeletedRecord& d : std::as_const(records))
        QCOMPARE(d.deletedBy, QStringLiteral("ann"));
}

void TestDeletedRecords::windowListsAndRestores() {
    const qint64 gone = m_env->addCustomer("Pat", "Brien", "555-0101");
    m_env->addNote(gone, "one");
    // The selection is set before the editor is shown, so that the editor opens on this customer.
    Session::instance().selectedCustomerID = gone;
    auto* editor = WindowRegistry::instance().show<CustomerEditor>();
    // The answer has to be waiting before the click, because the editor asks for confirmation
    // while it handles the click.
    Prompt::queueAnswer(Prompt::Answer::Yes);
    QTest::mouseClick(child<QPushButton>(editor, "Command4"), Qt::LeftButton);
    // This check is repeated while events are handled, so the delete may finish after the click
    // returns. Once the customer is gone the note can be checked at once, as both go in one
    // transaction.
    QTRY_COMPARE(m_env->scalar(Statement("select count(*) from ContactInfo")), QStringLiteral("0"));
    QCOMPARE(m_env->scalar(Statement("select count(*) from LeadInfo")), QStringLiteral("0"));
    // Forgets the prompts of the editor, so that the list compared below holds the message of the
    // restore alone.
    Prompt::clearShown();

    auto* window = WindowRegistry::instance().show<RecentlyDeletedWindow>();
    auto* list = child<QTableWidget>(window, "DeletedList");
    // The customer and its note each have a row, although restoring the customer brings back both.
    // The note stands in row 0 and the customer in row 1.
    QCOMPARE(list->rowCount(), 2);
    QCOMPARE(list->item(1, 0)->text(), QStringLiteral("Customer"));
    QCOMPARE(list->item(1, 1)->text(), QStringLiteral("Pat Brien, 555-0101 (with 1 note)"));
    QCOMPARE(list->item(1, 3)->text(), QStringLiteral("ann"));
    QCOMPARE(list->item(0, 0)->text(), QStringLiteral("Note"));

    // The spy starts after the delete, so the changes announced by the editor are not counted.
    QSignalSpy changes(&RecordChanges::instance(), &RecordChanges::changed);
    list->selectRow(1);
    QTest::mouseClick(child<QPushButton>(window, "RestoreButton"), Qt::LeftButton);
    QCOMPARE(
        Prompt::shown(),
        QStringList{QStringLiteral("The customer \"Pat Brien\" was restored with its ID %1 and its note.").arg(gone)});
    QCOMPARE(m_env->rows(Statement("select ID from ContactInfo")), QStringList{QString::number(gone)});
    QCOMPARE(m_env->scalar(Statement("select count(*) from LeadInfo where ContactID = ?").bind(gone)),
             QStringLiteral("1"));
    // Restoring the customer's row also used up the note's entry, so the window must drop both
    // rows without being opened again.
    QCOMPARE(list->rowCount(), 0);
    QList<RecordKind> announced;
    for (const QList<QVariant>& signal : std::as_const(changes))
        announced << signal.at(0).value<RecordKind>();
    // One signal for each kind of record is expected, the customer before its note, so that other
    // windows can refresh both.
    QCOMPARE(announced, (QList<RecordKind>{RecordKind::Customer, RecordKind::Note}));
}

void TestDeletedRecords::windowRefusesClash() {
    const qint64 gone = m_env->addCustomer("Pat", "Brien", "555-0101");
    deleteInOneTransaction({Statement("delete from contactinfo where id = ?").bind(gone)});
    // The same name and phone are entered again under a new ID, which takes the place of the
    // deleted customer in the unique index.
    const qint64 again = m_env->addCustomer("Pat", "Brien", "555-0101");
    auto* window = WindowRegistry::instance().show<RecentlyDeletedWindow>();
    auto* list = child<QTableWidget>(window, "DeletedList");
    QCOMPARE(list->rowCount(), 1);
    list->selectRow(0);
    QSignalSpy changes(&RecordChanges::instance(), &RecordChanges::changed);
    QTest::mouseClick(child<QPushButton>(window, "RestoreButton"), Qt::LeftButton);
    // A refusal is shown as a warning and names the customer that stands in the way, so that the
    // user can find it.
    QCOMPARE(Prompt::shownIcons(), QList<Prompt::Icon>{Prompt::Icon::Warning});
    QVERIFY(Prompt::lastShown().contains(QStringLiteral("the customer with ID %1 has the same").arg(again)));
    // Nothing was stored, so no change is announced, and the row stays in the list for another
    // try.
    QCOMPARE(changes.count(), 0);
    QCOMPARE(list->rowCount(), 1);
}

// A column that the program does not know, whatever its name, leaves the keeping of deletes as it is.
void TestDeletedRecords::deletesKeptWhateverColumnsTheTableHas() {
    const qint64 customer = m_env->addCustomer("Pat", "Brien", "555-0101");
    // The single quote in the name would end a string literal if the name were put into a
    // statement as it is. After the re-open, the handle that keeps the delete meets the table with
    // this column in it.
    m_env->execute(Statement("ALTER TABLE ContactInfo ADD COLUMN \"Odd'Name\" TEXT"));
    reopen();
    deleteInOneTransaction({Statement("delete from ContactInfo where ID = ?").bind(customer)});
    const QList<DeletedRecord> records = kept();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().values.value(QLatin1String("LastName")).toString(), QStringLiteral("Brien"));
    Connection c = m_env->connection();
    QVERIFY(DeletedRecords::restore(c, records.first().entry).restored);
    QCOMPARE(m_env->rows(Statement("select ID, FirstName, Phone1 from ContactInfo")),
             QStringList{QStringLiteral("%1|Pat|555-0101").arg(customer)});
}

void TestDeletedRecords::restoreTrustsOnlyTheColumnTable_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("refusal"); // empty where the record comes back
    // The ID agrees with the record key 900 that the test inserts. QuickLead starts empty, so this
    // lead is its only row after a restore.
    const QString lead = QStringLiteral("{\"ID\": 900, \"Name\": \"Kept lead\", \"Phone\": \"555\"}");
    // Placed between double quotes, the quote inside this name would end it and the rest would be
    // read as SQL. The name must be refused as a whole and quoted in full in the message.
    QTest::newRow("a table name holding a quote")
        << "QuickLead\" WHERE 0 --" << lead << "The deleted record names an unknown table \"QuickLead\" WHERE 0 --\".";
    QTest::newRow("the engine's own table")
        << "sqlite_schema" << lead << "The deleted record names an unknown table \"sqlite_schema\".";
    // This table belongs to the program, but being known is not enough: only tables whose deletes
    // are kept can be restored into.
    QTest::newRow("a table whose deletes are not kept")
        << "DeletedRecords" << lead << "The deleted record names an unknown table \"DeletedRecords\".";
    // An unknown column does not stop the restore. Its value is left out and the other columns
    // come back, so the expected refusal is empty.
    QTest::newRow("a column the table has not")
        << "QuickLead"
        << "{\"ID\": 900, \"Name\": \"Kept lead\", \"Phone\": \"555\", \"Evil\": \"x\"}"
        << "";
    // After the C++ and the JSON escapes are undone, the column name reads a") -- with a real
    // double quote in it. It is left out like any other unknown column.
    QTest::newRow("a column name holding a quote")
        << "QuickLead"
        << "{\"ID\": 900, \"Name\": \"Kept lead\", \"Phone\": \"555\", \"a\\\") --\": \"x\"}"
        << "";
}

// The table and column names of a deleted record are read from the database: they are checked against the
// program's column table before any of them reaches SQL.
void TestDeletedRecords::restoreTrustsOnlyTheColumnTable() {
    QFETCH(QString, table);
    QFETCH(QString, record);
    QFETCH(QString, refusal);
    // The entry is written directly, since no delete made by the program could yield such names.
    // The three bound values fill the table name, the record and the time; the present time keeps
    // the entry from being purged as old.
    m_env->execute(Statement("INSERT INTO \"DeletedRecords\" (\"TableName\", \"RecordKey\", \"Record\", \"DeletedAt\", "
                             "\"DeletedBy\", \"Batch\") VALUES (?, 900, ?, ?, 'ann', 'b1')")
                       .bind(table)
                       .bind(record)
                       .bind(DeletedRecordsSchema::storedTime(QDateTime::currentDateTimeUtc())));
    const QList<DeletedRecord> records = kept();
    QCOMPARE(records.size(), 1);
    Connection c = m_env->connection();
    QString message;
    // An unknown table is reported by an exception, unlike a clash or a missing entry, which come
    // back as an outcome. The message stays empty when nothing is thrown, and the check after the
    // block relies on that.
    try {
        const DeletedRecords::Outcome outcome = DeletedRecords::restore(c, records.first().entry);
        QVERIFY2(outcome.restored, qPrintable(outcome.message));
    } catch (const DatabaseError& e) {
        message = e.description();
    }
    QVERIFY2(refusal.isEmpty() ? message.isEmpty() : message.contains(refusal), qPrintable(message));
    // A refused entry must leave QuickLead empty and stay in the list; an accepted one gives
    // exactly the three known columns and leaves the list.
    QCOMPARE(m_env->rows(Statement("select ID, Name, Phone from QuickLead")),
             refusal.isEmpty() ? QStringList{QStringLiteral("900|Kept lead|555")} : QStringList{});
    QCOMPARE(kept().size(), refusal.isEmpty() ? 0 : 1);
}

// A handle that could delete without keeping the record is not used: here the file holds a view where the table
// of deleted records belongs, so the table cannot be made.
void TestDeletedRecords::deletesRefusedWhereTheyCannotBeKept() {
    if (TestEnvironment::isServer())
        QSKIP("The server's triggers are made once, in the database; the file's by every handle.");
    const qint64 customer = m_env->addCustomer("Pat", "Brien");
    // The table has to go first, because a view cannot be made under a name that is in use. The
    // view then blocks the table from being made again at the next opening.
    m_env->execute(Statement("DROP TABLE DeletedRecords"));
    m_env->execute(Statement("CREATE VIEW DeletedRecords AS SELECT 1 AS ID"));
    reopen();
    // The error may come while the handle is being opened or from the delete itself; both happen
    // inside the helper, so both are caught here.
    try {
        deleteInOneTransaction({Statement("delete from ContactInfo where ID = ?").bind(customer)});
        QFAIL("the customer was deleted without being kept");
    } catch (const DatabaseError& e) {
        QVERIFY2(e.description().contains(QLatin1String("The deleted records cannot be kept in this database")),
                 qPrintable(e.description()));
    }
    // The customer is still there, as a handle of the engine's own reads it.
    sqlite3* db = nullptr;
    // The program's own connections are refused in this state, so the count is read through a
    // separate handle, opened for reading only.
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(m_env->databasePath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
             SQLITE_OK);
    SqliteEngine::keyBareHandle(db, m_env->databasePath(), TestEnvironment::password());
    sqlite3_stmt* stmt = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db, "select count(*) from ContactInfo", -1, &stmt, nullptr), SQLITE_OK);
    // A count yields one row even for an empty table, so the value in the next check decides
    // whether the customer survived.
    QCOMPARE(sqlite3_step(stmt), SQLITE_ROW);
    QCOMPARE(sqlite3_column_int(stmt, 0), 1);
    // The statement is finalized before its handle is closed, so that the handle is released at
    // once.
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
}

// A file that lacks one of the program's tables (damaged, or being mended) still opens; the deletes of the other
// tables are kept.
void TestDeletedRecords::fileLackingATableKeepsTheOthersDeletes() {
    if (TestEnvironment::isServer())
        QSKIP("The server engine opens no database that lacks one of the program's tables.");
    const qint64 customer = m_env->addCustomer("Pat", "Brien");
    // After the rename there is no table under the name that the program looks for, while the file
    // is otherwise whole. Opening it must pass over the lacking table and still set up the keeping
    // for ContactInfo.
    m_env->execute(Statement("ALTER TABLE QuickLead RENAME TO QuickLeadGone"));
    reopen();
    deleteInOneTransaction({Statement("delete from ContactInfo where ID = ?").bind(customer)});
    QCOMPARE(kept().size(), 1);
}

// Supplies main and the application object that the window tests need. The moc output is included
// after it because the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(TestDeletedRecords)
#include "tst_deletedrecords.moc"
