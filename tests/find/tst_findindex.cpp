// The quick-find index of the database file: kept current by the database's own triggers, and built once for a
// database made before it existed.
#include "data/Connection.h"
#include "data/FindWords.h"
#include "data/PgEngine.h"
#include "data/Schema.h"
#include "data/ServerFind.h"
#include "find/FindIndex.h"
#include "find/QuickFind.h"
#include "support/TestEnvironment.h"

#include <QRegularExpression>
#include <QTest>

using namespace bv;
using namespace bv::test;

// Each test makes its own TestEnvironment, changes records with plain SQL and then looks at the
// index from two sides: through FindIndex (pendingCount, needsBuilding, isReady, check) and by
// reading the index tables or catalogues directly. The environment runs on either a database file
// or a server, and the two keep their indexes differently: a file has full-text tables with
// triggers and a list of changed records, a server has trigram indexes of its own. Each test
// therefore skips itself on the kind it is not about.
class TestFindIndex : public QObject {
    Q_OBJECT

private slots:
    void writesReachTheIndex_data();
    void writesReachTheIndex();
    void olderDatabaseIsBuiltOnceWithProgress();
    void catchingUpGoesInChunks();
    void unchangedSaveLeavesTheIndexAlone_data();
    void unchangedSaveLeavesTheIndexAlone();
    void triggersOfAnEarlierVersionAreReplaced();
    void checkReportsDamage_data();
    void checkReportsDamage();
    void serverIndexLeftUnusableIsBuiltAgain();
    void fileIndexInAnEarlierFormIsFilledAgain();
    void serverIndexesOfAnEarlierFormAreReplaced();
    void serverSearchesGoThroughTheTrigramIndexes_data();
    void serverSearchesGoThroughTheTrigramIndexes();

private:
    // The IDs that the index gives for a word, as "table:id" entries.
    static QStringList indexed(const TestEnvironment& env, const QString& index, const QString& word) {
        // The word goes through FindWords as a search does, so "núñez" and "nunez" ask for the
        // same thing. "Table(?)" is the full-text engine's short form of a MATCH. A table name
        // cannot be bound, hence the arg(). The result is bare row IDs in ascending order, ready
        // to compare with QString::number(id).
        const QString query = FindWords(word).trigramQuery();
        return env.rows(Statement(QStringLiteral("select rowid from %1(?) order by rowid").arg(index)).bind(query));
    }
    // Everything an index table holds, to tell whether a write touched it.
    static QString contents(const TestEnvironment& env, const QString& index) {
        // The full-text engine keeps its index as blobs in a companion table named after the index
        // with "_data" added. Hex makes them comparable as text, and the ordered inner select
        // keeps the sequence steady between two calls. Even a rewrite that leaves every search
        // result the same changes this string.
        return env.scalar(Statement(QStringLiteral("select group_concat(id || ':' || hex(block), ' ') from "
                                                   "(select id, block from %1_data order by id)")
                                        .arg(index)));
    }
    // Has the index take in the records noted as changed, as the program does at an opening or after searches.
    static void catchUp(const TestEnvironment& env) {
        Connection c = env.connection();
        Connection::Scope open(c);
        FindIndex::catchUp(c);
    }
    // Counts the list of changed records straight from its table, without FindIndex, so that a
    // test can see whether a trigger noted a write.
    static qint64 pending(const TestEnvironment& env) {
        return env.scalar(Statement("select count(*) from FindPending")).toLongLong();
    }
    // Brings the file to the state before the index existed. The triggers sit on the record tables
    // and would not go with the index tables; left in place they would write to a table that is
    // gone. Each row reads like "table FindContacts" and becomes "drop table FindContacts". The
    // companion tables of a full-text index are not named here, as they go when the index is
    // dropped.
    static void dropIndex(const TestEnvironment& env) {
        const QStringList objects = env.rows(
            Statement("select type || ' ' || name from sqlite_master where (type = 'trigger' and name like 'Find%') "
                      "or name in ('FindContacts', 'FindNotes', 'FindLeads', 'FindIndexReady', 'FindPending')"));
        for (const QString& object : objects)
            env.execute(Statement(QStringLiteral("drop %1").arg(object)));
    }
};

void TestFindIndex::writesReachTheIndex_data() {
    // A skip in a data function skips the whole test, so no row is run on a server.
    if (TestEnvironment::isServer())
        QSKIP("the index of the database file");
    // "write" is a key into the map of statements in the test. "none" is not in that map, so those
    // rows look at the records as they were just added.
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("found");

    QTest::newRow("new customer, accents ignored") << "none"
                                                   << "FindContacts"
                                                   << "nunez" << true;
    QTest::newRow("new customer, city") << "none"
                                        << "FindContacts"
                                        << "KRAKOW" << true;
    // The customer's phone is stored as "(0349) 551-2"; its digits alone make 03495512, so
    // brackets, space and hyphen must not stand in the way.
    QTest::newRow("phone by its digits") << "none"
                                         << "FindContacts"
                                         << "03495512" << true;
    QTest::newRow("changed customer, new name") << "rename"
                                                << "FindContacts"
                                                << "zielinska" << true;
    QTest::newRow("changed customer, old name gone") << "rename"
                                                     << "FindContacts"
                                                     << "nunez" << false;
    QTest::newRow("deleted customer") << "delete customer"
                                      << "FindContacts"
                                      << "nunez" << false;
    QTest::newRow("note by its own text") << "none"
                                          << "FindNotes"
                                          << "brochure" << true;
    // A note's entry also holds the name of its customer, which is why a write to ContactInfo has
    // to reach FindNotes as well.
    QTest::newRow("note by its customer's name") << "none"
                                                 << "FindNotes"
                                                 << "núñez" << true;
    // Only the customer is updated here, not the note. The entry follows only if the change of a
    // name also marks the notes of that customer.
    QTest::newRow("note by its customer's new name") << "rename"
                                                     << "FindNotes"
                                                     << "zielinska" << true;
    QTest::newRow("changed note") << "change note"
                                  << "FindNotes"
                                  << "catalogue" << true;
    // The row expects an empty result: the entry has to go with its record, or Find would offer a
    // note that can no longer be opened.
    QTest::newRow("deleted note") << "delete note"
                                  << "FindNotes"
                                  << "brochure" << false;
    QTest::newRow("lead phone by its digits") << "none"
                                              << "FindLeads"
                                              << "0221345" << true;
    QTest::newRow("changed lead") << "change lead"
                                  << "FindLeads"
                                  << "closed" << true;
    QTest::newRow("deleted lead") << "delete lead"
                                  << "FindLeads"
                                  << "0221345" << false;
}

void TestFindIndex::writesReachTheIndex() {
    QFETCH(QString, write);
    QFETCH(QString, index);
    QFETCH(QString, word);
    QFETCH(bool, found);

    TestEnvironment env;
    const qint64 customer = env.addCustomer(QStringLiteral("Ana"), QStringLiteral("Núñez"),
                                            QStringLiteral("(0349) 551-2"), {}, QStringLiteral("Kraków"));
    const qint64 note = env.addNote(customer, QStringLiteral("Send brochure"));
    const qint64 lead =
        env.addLead(QStringLiteral("Bo Lind"), QStringLiteral("022 13-45"), {}, {}, QStringLiteral("Hot"));
    // Built inside the test, since the IDs to bind are known only after the records are added.
    const QMap<QString, Statement> writes{
        {"rename", Statement("update ContactInfo set LastName = 'Zielińska' where ID = ?").bind(customer)},
        {"delete customer", Statement("delete from ContactInfo where ID = ?").bind(customer)},
        {"change note", Statement("update LeadInfo set LeadNote = 'Catalogue' where ID = ?").bind(note)},
        {"delete note", Statement("delete from LeadInfo where ID = ?").bind(note)},
        {"change lead", Statement("update QuickLead set Status = 'Closed' where ID = ?").bind(lead)},
        {"delete lead", Statement("delete from QuickLead where ID = ?").bind(lead)},
    };
    if (writes.contains(write))
        env.execute(writes.value(write));

    // The expected ID belongs to the index asked, not to the record written: renaming the customer
    // and looking in FindNotes must give the note's ID.
    const qint64 id = index == QLatin1String("FindContacts") ? customer
                      : index == QLatin1String("FindNotes")  ? note
                                                             : lead;
    // The triggers note the record as changed; the index takes it in when it catches up, and the check finds
    // nothing amiss in between.
    Connection connection = env.connection();
    connection.open();
    // At least the three inserts are waiting here, whatever the row's own write was.
    QVERIFY(FindIndex::pendingCount(connection) > 0);
    QCOMPARE(FindIndex::check(connection), QStringList());
    // Waiting records alone make needsBuilding() true, even though the index exists, so whoever
    // acts on it also gets them taken in.
    QVERIFY(FindIndex::needsBuilding(connection));
    FindIndex::catchUp(connection);
    QCOMPARE(FindIndex::pendingCount(connection), 0);
    QVERIFY(!FindIndex::needsBuilding(connection));
    QCOMPARE(FindIndex::check(connection), QStringList());
    // The whole list is compared, so an entry too many fails just like a missing one. For a
    // renamed or deleted record the list must be empty: the old words may not linger.
    QCOMPARE(indexed(env, index, word), found ? QStringList{QString::number(id)} : QStringList());
}

void TestFindIndex::olderDatabaseIsBuiltOnceWithProgress() {
    if (TestEnvironment::isServer())
        QSKIP("the index of the database file");
    TestEnvironment env;
    const qint64 customer =
        env.addCustomer(QStringLiteral("Ana"), QStringLiteral("Núñez"), {}, {}, QStringLiteral("Kraków"));
    env.addNote(customer, QStringLiteral("Send brochure"));
    env.addLead(QStringLiteral("Bo Lind"), QStringLiteral("022 13-45"));
    // The records are added first and the index is dropped after, list of changed records
    // included. Nothing then says what is missing, and the build has to read the record tables
    // themselves.
    dropIndex(env);

    Connection c = env.connection();
    Connection::Scope open(c);
    QVERIFY(FindIndex::needsBuilding(c));
    QVERIFY(!FindIndex::isReady(c));
    QList<int> progress;
    // The build takes the flag by reference; it stays false, so the build runs to its end.
    const std::atomic<bool> cancel{false};
    FindIndex::build(
        c, [&](int percent) { progress << percent; }, cancel);
    QVERIFY(FindIndex::isReady(c));
    QVERIFY(!FindIndex::needsBuilding(c));
    // Checked before last(), which must not be called on an empty list.
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last(), 100);
    // Percentages may repeat but may not go back.
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));

    QCOMPARE(indexed(env, "FindContacts", "krakow"), QStringList{QString::number(customer)});
    // The note's text has no such word; it is found by its customer's name, so the build must join
    // the two tables as the catching up does.
    QCOMPARE(indexed(env, "FindNotes", "nunez").size(), 1);
    QCOMPARE(indexed(env, "FindLeads", "0221345").size(), 1);
    // The triggers came with the build: a later write is indexed too.
    const qint64 later = env.addCustomer(QStringLiteral("Ola"), QStringLiteral("Kraków"));
    catchUp(env);
    QCOMPARE(indexed(env, "FindContacts", "krakow"), (QStringList{QString::number(customer), QString::number(later)}));
}

// More changed records than one transaction of the catching up takes: every one of them reaches the index.
void TestFindIndex::catchingUpGoesInChunks() {
    if (TestEnvironment::isServer())
        QSKIP("the index of the database file");
    TestEnvironment env;
    Connection c = env.connection();
    Connection::Scope open(c);
    {
        // One transaction around all inserts spares a commit for each of the 5100 rows.
        Connection::Transaction t(c);
        // The numbers run from "077 100000" to "077 105099". The two searches at the end ask for
        // the digits of the first and the last, so a catching up that stopped after one chunk, or
        // began too late, would miss one of them.
        for (int i = 0; i < 5100; ++i)
            c.execute(Statement("insert into QuickLead (Name, Phone) values (?, ?)")
                          .bind(QStringLiteral("Lead %1").arg(i))
                          .bind(QStringLiteral("077 %1").arg(100000 + i)));
        t.commit();
    }
    // Each insert is noted once, so the list is exactly as long as the number of new leads.
    QCOMPARE(FindIndex::pendingCount(c), 5100);
    FindIndex::catchUp(c);
    QCOMPARE(FindIndex::pendingCount(c), 0);
    QCOMPARE(FindIndex::check(c), QStringList());
    // With nothing noted as changed any more, a search finds them through the index alone.
    for (const char* phone : {"077100000", "077105099"})
        QCOMPARE(QuickFind::search(c, QLatin1String(phone))[QuickFind::Leads].size(), size_t(1));
}

void TestFindIndex::unchangedSaveLeavesTheIndexAlone_data() {
    if (TestEnvironment::isServer())
        QSKIP("the index of the database file");
    // "save" is SQL text with :customer, :note or :lead standing for an ID that only the running
    // test knows. "word" finds the one record in question, before and after the save.
    QTest::addColumn<QString>("save");
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("word");

    // The editors write every column back on each save.
    QTest::newRow("customer saved as it was")
        << "update ContactInfo set FirstName = FirstName, LastName = LastName, Phone1 = Phone1, City = City, "
           "Modified = Modified where ID = :customer"
        << "FindContacts"
        << "krakow";
    // The notes' entries depend on the customer's name, so a trigger that fires on any write to
    // these columns would redo all the customer's notes. It has to compare the values and not just
    // see that the columns were assigned.
    QTest::newRow("customer's name saved as it was, notes") << "update ContactInfo set FirstName = FirstName, "
                                                               "LastName = LastName where ID = :customer"
                                                            << "FindNotes"
                                                            << "nunez";
    // Here a value does change, but one that is no part of the entry: the time of change cannot be
    // searched for.
    QTest::newRow("customer's time of change only") << "update ContactInfo set Modified = '2026-01-02 03:04:05' "
                                                       "where ID = :customer"
                                                    << "FindContacts"
                                                    << "03495512";
    QTest::newRow("note saved as it was") << "update LeadInfo set LeadName2 = LeadName2, LeadNote = LeadNote, "
                                             "ContactID = ContactID where ID = :note"
                                          << "FindNotes"
                                          << "brochure";
    QTest::newRow("note's time of change only") << "update LeadInfo set Modified = '2026-01-02 03:04:05' "
                                                   "where ID = :note"
                                                << "FindNotes"
                                                << "brochure";
    QTest::newRow("lead saved as it was") << "update QuickLead set Name = Name, Phone = Phone, Status = Status "
                                             "where ID = :lead"
                                          << "FindLeads"
                                          << "0221345";
}

void TestFindIndex::unchangedSaveLeavesTheIndexAlone() {
    QFETCH(QString, save);
    QFETCH(QString, index);
    QFETCH(QString, word);

    TestEnvironment env;
    const qint64 customer = env.addCustomer(QStringLiteral("Ana"), QStringLiteral("Núñez"),
                                            QStringLiteral("(0349) 551-2"), {}, QStringLiteral("Kraków"));
    const qint64 note = env.addNote(customer, QStringLiteral("Send brochure"));
    const qint64 lead = env.addLead(QStringLiteral("Bo Lind"), QStringLiteral("022 13-45"));
    // Takes in the three new records first. Without this the list of changed records would not be
    // empty after the save, and the content would change for a reason other than the save.
    catchUp(env);
    const QStringList before = indexed(env, index, word);
    QCOMPARE(before.size(), 1);
    const QString untouched = contents(env, index);

    // Each row's text has just one of the three names, so binding by position would not fit them
    // all. Numbers put in as text need no quoting.
    env.execute(Statement(save.replace(QLatin1String(":customer"), QString::number(customer))
                              .replace(QLatin1String(":note"), QString::number(note))
                              .replace(QLatin1String(":lead"), QString::number(lead))));
    // The save must not even be noted. Checked before the catching up, which would empty the list
    // and hide a needless entry.
    QCOMPARE(pending(env), 0);
    catchUp(env);
    // Compares the stored blocks, not the search results: a rewrite with the same words would
    // still find the record, but would cost writing on every save.
    QCOMPARE(contents(env, index), untouched);
    QCOMPARE(indexed(env, index, word), before);
}

void TestFindIndex::triggersOfAnEarlierVersionAreReplaced() {
    if (TestEnvironment::isServer())
        QSKIP("the index of the database file");
    TestEnvironment env;
    const qint64 ana = env.addCustomer(QStringLiteral("Ana"), QStringLiteral("Núñez"));
    const qint64 bo = env.addCustomer(QStringLiteral("Bo"), QStringLiteral("Lindqvist"));
    const qint64 note = env.addNote(ana, QStringLiteral("Send brochure"));
    catchUp(env);
    // The earlier version had no table of changed records, and its triggers wrote the index on every write.
    for (const QString& trigger :
         env.rows(Statement("select name from sqlite_master where type = 'trigger' and name like 'Find%'")))
        env.execute(Statement(QStringLiteral("drop trigger %1").arg(trigger)));
    // Goes after the triggers, which write to this table; the records are already in the index, so
    // nothing waiting is lost.
    env.execute(Statement("drop table FindPending"));
    // Stands in for the earlier triggers: it writes to the index at once, on any update, with no
    // comparison of old and new values.
    env.execute(
        Statement("create trigger FindContactUpdate after update on ContactInfo begin insert or replace "
                  "into FindContacts (rowid, body) values (new.ID, new.FirstName || ' ' || new.LastName); end"));
    QString untouched = contents(env, QStringLiteral("FindContacts"));
    env.execute(Statement("update ContactInfo set LastName = LastName where ID = ?").bind(ana));
    // Shows that contents() notices a needless rewrite. Without this step, the equal contents
    // after the build would prove little.
    QVERIFY(contents(env, QStringLiteral("FindContacts")) != untouched);

    Connection c = env.connection();
    Connection::Scope open(c);
    // Until the build at the opening has made the table of changed records, searches read every record.
    QVERIFY(!FindIndex::isReady(c));
    QVERIFY(FindIndex::needsBuilding(c));
    QList<int> progress;
    const std::atomic<bool> cancel{false};
    FindIndex::build(
        c, [&](int percent) { progress << percent; }, cancel);
    // The build reports exactly once, with 100, so a caller waiting for the end of the progress
    // gets it here too.
    QCOMPARE(progress, QList<int>{100});
    QVERIFY(FindIndex::isReady(c));
    QVERIFY(!FindIndex::needsBuilding(c));
    QCOMPARE(FindIndex::check(c), QStringList());

    // Read again, because the trigger and the build may have changed the index since the first
    // reading. The same unchanged save as before must now leave it alone and note nothing.
    untouched = contents(env, QStringLiteral("FindContacts"));
    env.execute(Statement("update ContactInfo set LastName = LastName where ID = ?").bind(ana));
    QCOMPARE(pending(env), 0);
    QCOMPARE(contents(env, QStringLiteral("FindContacts")), untouched);
    // What the entries are made of still reaches them: a new name, and a note moved to another customer.
    env.execute(Statement("update ContactInfo set LastName = 'Zielińska' where ID = ?").bind(ana));
    catchUp(env);
    QCOMPARE(indexed(env, "FindContacts", "zielinska"), QStringList{QString::number(ana)});
    QCOMPARE(indexed(env, "FindNotes", "zielinska"), QStringList{QString::number(note)});
    // Moves the note from Ana to Bo without touching either customer. The note's entry must take
    // up the new name and lose the old one, so a change of ContactID alone has to count as a
    // change of the entry.
    env.execute(Statement("update LeadInfo set ContactID = ? where ID = ?").bind(bo).bind(note));
    catchUp(env);
    QCOMPARE(indexed(env, "FindNotes", "lindqvist"), QStringList{QString::number(note)});
    QCOMPARE(indexed(env, "FindNotes", "zielinska"), QStringList());
}

void TestFindIndex::checkReportsDamage_data() {
    if (TestEnvironment::isServer())
        QSKIP("the index of the database file");
    // "damage" is one statement run on an index that has caught up, and "problems" is the full
    // list of messages the check should give for it.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QStringList>("problems");

    QTest::newRow("sound index") << "" << QStringList();
    // The record stays and only its entry goes, which is the case where Find silently shows too
    // little. One of thirty entries is removed, so the message counts 1.
    QTest::newRow("entry of a customer removed")
        << "delete from FindContacts where rowid = (select min(ID) from ContactInfo)"
        << QStringList{"1 of the customers are missing from the quick-find index: Find does not show them."};
    // With thirty leads in a new database, no lead has the ID 9999, so this entry points to
    // nothing.
    QTest::newRow("entry without its lead") << "insert into FindLeads (rowid, body) values (9999, 'ghost')"
                                            << QStringList{"The quick-find index of the quick leads holds 1 entries "
                                                           "of records that no longer exist."};
    // The entries are all still right at this point. The check has to look for the trigger itself,
    // since the harm would show only after the next change.
    QTest::newRow("trigger dropped") << "drop trigger FindNoteUpdate"
                                     << QStringList{"The trigger FindNoteUpdate, which keeps the quick-find index "
                                                    "current, is missing: later changes do not reach the index."};
    // Takes blocks away behind the full-text engine's back, so the index refers to content that is
    // gone and reading it fails.
    QTest::newRow("index pages damaged")
        << "delete from FindContacts_data where id > 10"
        << QStringList{"The quick-find index of the customers is damaged (database disk image is malformed)."};
}

void TestFindIndex::checkReportsDamage() {
    QFETCH(QString, damage);
    QFETCH(QStringList, problems);

    TestEnvironment env;
    // Thirty records of each kind, with one note for each customer, so that the counts in the
    // messages can tell one bad entry from a whole index.
    for (int i = 0; i < 30; ++i) {
        const qint64 customer = env.addCustomer(QStringLiteral("Ana %1").arg(i), QStringLiteral("Núñez"),
                                                QStringLiteral("(0349) 551-%1").arg(i), {}, QStringLiteral("Kraków"));
        env.addNote(customer, QStringLiteral("Send brochure %1").arg(i));
        env.addLead(QStringLiteral("Bo Lind %1").arg(i), QStringLiteral("022 13-45"));
    }
    catchUp(env);
    if (!damage.isEmpty())
        env.execute(Statement(damage));

    Connection c = env.connection();
    Connection::Scope open(c);
    const QStringList found = FindIndex::check(c);
    // Both sizes are tested before first() is called. Only the row of damaged pages has a text
    // with this ending; the others go on to the exact comparison.
    if (found.size() == 1 && problems.size() == 1 && problems.first().endsWith(QLatin1String("malformed)."))) {
        // The engine words the damage in its own way; the check names the index and passes the words on.
        QVERIFY2(found.first().startsWith(QLatin1String("The quick-find index of the customers is damaged (")),
                 qPrintable(found.first()));
        return;
    }
    // Comparing whole lists also shows that one damage gives one message and that the other
    // indexes are not blamed for it.
    QCOMPARE(found, problems);
}

void TestFindIndex::serverIndexLeftUnusableIsBuiltAgain() {
    if (!TestEnvironment::isServer())
        QSKIP("the indexes of the server");
    TestEnvironment env;
    env.addCustomer(QStringLiteral("Ana"), QStringLiteral("Núñez"));
    Connection c = env.connection();
    Connection::Scope open(c);
    const std::atomic<bool> cancel{false};
    // Makes the indexes on the server. The progress is not looked at here, so the callback does
    // nothing.
    FindIndex::build(
        c, [](int) {}, cancel);
    QVERIFY(!FindIndex::needsBuilding(c));
    QCOMPARE(FindIndex::check(c), QStringList());

    // What a concurrent build broken off leaves behind.
    const QString notes = QStringLiteral("findnotesfold2");
    // An index marked as not valid keeps its name and its place, but the planner passes it over.
    // Searches still give the right result, only slower, so nothing but the check would show it.
    env.serverDatabaseCommand(
        QStringLiteral("update pg_index set indisvalid = false where indexrelid = '%1'::regclass").arg(notes));
    QCOMPARE(FindIndex::check(c), QStringList{QStringLiteral("The quick-find index %1 on the server is not usable; the "
                                                             "search checks every record instead.")
                                                  .arg(notes)});
    QVERIFY(FindIndex::needsBuilding(c));
    // The name is still taken, so making only the indexes that are absent would leave this one as
    // it is. The build has to notice the mark and make the index anew.
    FindIndex::build(
        c, [](int) {}, cancel);
    QVERIFY(!FindIndex::needsBuilding(c));
    QCOMPARE(FindIndex::check(c), QStringList());
}

// A file whose index holds its entries as an earlier version made them (no version in its marker, the texts
// as stored): the opening's build fills it again, in the searches' form of this version.
void TestFindIndex::fileIndexInAnEarlierFormIsFilledAgain() {
    if (TestEnvironment::isServer())
        QSKIP("the index of the database file");
    TestEnvironment env;
    const qint64 weiss =
        env.addCustomer(QStringLiteral("Anna"), QStringLiteral("Weiß"), {}, {}, QStringLiteral("Łódź"));
    const qint64 lind = env.addCustomer(QStringLiteral("Bo"), QStringLiteral("Lind"));
    // Empties the list of changed records. Otherwise needsBuilding() would be true because of
    // them, and the test would not show that the marker is looked at.
    catchUp(env);
    // Without its marker the index counts as not ready, although the tables, the triggers and the
    // entries are all there.
    env.execute(Statement("delete from FindIndexReady"));
    // Puts the stored text in place of the entry in the searches' form. A search for "weiss lodz"
    // looks for "ss" and plain "l" and "o", which "Weiß" and "Łódź" do not have, so the index
    // alone would miss this customer.
    env.execute(Statement("insert or replace into FindContacts (rowid, body) values (?, ?)")
                    .bind(weiss)
                    .bind(QStringLiteral("Anna\nWeiß\nŁódź")));

    Connection c = env.connection();
    Connection::Scope open(c);
    QVERIFY(FindIndex::needsBuilding(c));
    QVERIFY(!FindIndex::isReady(c));
    // Until it is filled again, a search checks every record.
    QCOMPARE(QuickFind::search(c, QStringLiteral("weiss lodz"))[QuickFind::Customers].size(), size_t(1));
    QList<int> progress;
    const std::atomic<bool> cancel{false};
    FindIndex::build(
        c, [&](int percent) { progress << percent; }, cancel);
    QVERIFY(FindIndex::isReady(c));
    QVERIFY(!FindIndex::needsBuilding(c));
    QCOMPARE(progress.last(), 100);
    // Two words from two columns, last name and city, have to meet in the one entry that was made
    // over.
    QCOMPARE(indexed(env, "FindContacts", "weiss lodz"), QStringList{QString::number(weiss)});
    // The other customer's entry was in the right form all along; filling the index again must
    // neither lose nor double it.
    QCOMPARE(indexed(env, "FindContacts", "lind"), QStringList{QString::number(lind)});
    QCOMPARE(FindIndex::check(c), QStringList());
}

// A server with the trigram indexes of an earlier version's form: the build replaces them with this version's.
void TestFindIndex::serverIndexesOfAnEarlierFormAreReplaced() {
    if (!TestEnvironment::isServer())
        QSKIP("the indexes of the server");
    TestEnvironment env;
    env.addCustomer(QStringLiteral("Anna"), QStringLiteral("Weiß"));
    // An earlier version's database has no function of the searches' form either: a new connection makes it.
    env.serverDatabaseCommand(QStringLiteral("drop function if exists brelvane_search_form_2(text)"));
    // A pooled connection has its setup behind it and would be handed out again without making the
    // dropped function. Emptying the pool forces a new connection.
    PgEngine::clearPool();
    // The operator class in the next statement comes from this extension, so the extension has to
    // be there first.
    env.serverDatabaseCommand(QStringLiteral("create extension if not exists pg_trgm"));
    // The unquoted index name is folded to "findcontacts", while the quoted table and column keep
    // their capitals. The index holds the lowered last name only, an expression that the present
    // search does not use.
    env.serverDatabaseCommand(QStringLiteral("create index FindContacts on \"ContactInfo\" using gin "
                                             "((lower(\"LastName\")) gin_trgm_ops)"));
    Connection c = env.connection();
    Connection::Scope open(c);
    QVERIFY(FindIndex::needsBuilding(c));
    const std::atomic<bool> cancel{false};
    FindIndex::build(
        c, [](int) {}, cancel);
    QVERIFY(!FindIndex::needsBuilding(c));
    QCOMPARE(FindIndex::check(c), QStringList());
    // Asks the server's catalogue for every valid index whose name starts with "find". The list
    // has the four present ones and no "findcontacts", so the earlier index was really removed and
    // not just left beside them.
    QCOMPARE(env.rows(Statement("select c.relname from pg_index i join pg_class c on c.oid = i.indexrelid where "
                                "c.relname like 'find%' and i.indisvalid order by 1")),
             (QStringList{"findcontactsfold2", "findcustomernamesfold2", "findleadsfold2", "findnotesfold2"}));
    // "ß" is found by "ss", which lower() alone would not give, so the search form's function is
    // back as well.
    QCOMPARE(QuickFind::search(c, QStringLiteral("weiss"))[QuickFind::Customers].size(), size_t(1));
}

void TestFindIndex::serverSearchesGoThroughTheTrigramIndexes_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("indexes");
    // The names are in the order of RecordKind, so a kind serves as the position of its index. The
    // place after the last kind, kRecordKindCount, holds the index on customers' names that a
    // search of notes needs in addition.
    const QStringList names = ServerFind::indexNames();
    // The server folds unquoted names to lower case and prints them so in a plan; the names are
    // lowered to match.
    const auto lowered = [&](std::initializer_list<int> which) {
        QStringList list;
        for (int i : which)
            list << names.at(i).toLower();
        return list;
    };
    // The enum values go into an int column as numbers, and the test turns them back with
    // RecordKind(kind).
    const int customers = int(RecordKind::Customer), notes = int(RecordKind::Note), leads = int(RecordKind::Lead);
    QTest::newRow("customers, two words") << customers << QStringLiteral("ana nunez") << lowered({customers});
    QTest::newRow("customers, a phone's digits") << customers << QStringLiteral("555-0142") << lowered({customers});
    // A note is found by its own text or by its customer's name: both go through an index.
    QTest::newRow("notes") << notes << QStringLiteral("invoice") << lowered({notes, kRecordKindCount});
    QTest::newRow("leads") << leads << QStringLiteral("quote") << lowered({leads});
}

// The search's conditions are the expressions the trigram indexes hold, so that the server can answer a search
// of a large table from them. With plain scans of the table and of its primary key priced out, a plan that
// still reads the table through a Seq Scan shows a condition no index can serve.
void TestFindIndex::serverSearchesGoThroughTheTrigramIndexes() {
    // The data function has no skip of its own, so on a database file the skip happens here, once
    // for each row.
    if (!TestEnvironment::isServer())
        QSKIP("the indexes of the server");
    QFETCH(int, kind);
    QFETCH(QString, typed);
    QFETCH(QStringList, indexes);
    TestEnvironment env;
    // One record of each kind is enough, as the test reads the plan and measures no time. With
    // tables this small the planner would prefer to read them whole, though, and has to be
    // steered.
    const qint64 id = env.addCustomer(QStringLiteral("Ana"), QStringLiteral("Núñez"), QStringLiteral("555-0142"));
    env.addNote(id, QStringLiteral("Call"), QStringLiteral("Invoice sent"));
    env.addLead(QStringLiteral("Ana Núñez"), {}, {}, QStringLiteral("Quote asked"));
    Connection c = env.connection();
    Connection::Scope open(c);
    const std::atomic<bool> cancel{false};
    FindIndex::build(
        c, [](int) {}, cancel);
    QVERIFY(!FindIndex::needsBuilding(c));

    const Statement search = ServerFind::searchStatement(RecordKind(kind), FindWords(typed), 50);
    // "set local" lasts until the transaction ends, so the settings, the explain and the search
    // have to share one. They are then gone before the connection is used for anything else.
    Connection::Transaction t(c);
    c.execute(Statement("set local enable_seqscan = off"));
    // Bitmap scans have a switch of their own and stay allowed. A GIN index is read only through
    // them, so this leaves the trigram indexes as the way in.
    c.execute(Statement("set local enable_indexscan = off"));
    // A copy, so that the plan is asked for with the same text and the same bound values, while
    // the search itself stays as it is for the last step.
    Statement explain = search;
    explain.sql.prepend(QStringLiteral("explain "));
    QStringList plan;
    // The server sends the plan as rows of one column, a line each; the lines are joined so that
    // one text can be searched and shown on failure.
    for (Result r = c.query(explain); !r.eof(); r.moveNext())
        plan << r.value(0);
    const QString text = plan.join(QLatin1Char('\n'));
    // For notes both indexes must appear. If one half of the "own text or customer's name"
    // condition had no index, the server would have to read the whole table for it.
    for (const QString& index : indexes)
        QVERIFY2(text.contains(QStringLiteral("Bitmap Index Scan on %1").arg(index)), qPrintable(text));
    // Switching sequential scans off only makes them dear, so the server still uses one where it
    // has no other way. Its absence here is what proves that each condition has its index.
    QVERIFY2(!text.contains(QLatin1String("Seq Scan")), qPrintable(text));
    // The search itself finds the record through them.
    QCOMPARE(c.query(search).eof(), false);
}

QTEST_GUILESS_MAIN(TestFindIndex)
#include "tst_findindex.moc"
